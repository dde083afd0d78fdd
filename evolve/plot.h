// The plot of an evolution: the best and the median score of every
// generation, drawn into a PNG file without any drawing library, so that
// the arena tool needs none for it and the same scores give the same bytes
// on every machine (the pixels are computed in integers, and the file is
// written uncompressed in a 16-colour palette).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvirlan {

// The PNG bytes of the plot: Series holds, per generation from the first,
// the best score and twice the median score (a median of an even number of
// scores can end in .5); MaxScore is the most a program can score. Given,
// in an arms race, holds the best's score against the opponents given in
// every generation, drawn too, and the rest of its score, against the hall.
std::string EvolutionPlot(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& Series,
                          std::uint64_t MaxScore,
                          const std::vector<std::uint64_t>* Given = nullptr);

// The picture of a map of strategies: a grid of Rows (top to bottom) by
// Columns (left to right), with their labels; cell Row * Columns + Column
// of Scores coloured by its score as a share of MaxScore in eighths, from
// pale to dark, an empty cell white.
std::string MapPicture(const std::vector<std::string>& Rows,
                       const std::vector<std::string>& Columns,
                       const std::map<int, std::uint64_t>& Scores, std::uint64_t MaxScore);

// A PNG file of 4-bit palette pixels, Pixels[y * Width + x] each 0..15, the
// palette's colours 0xRRGGBB. Exposed for the tests, which decode it.
std::string PalettePng(int Width, int Height, const std::vector<std::uint8_t>& Pixels,
                       const std::vector<std::uint32_t>& Palette);

} // namespace kvirlan
