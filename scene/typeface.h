// The game's one typeface, Liberation Sans, compiled into the program and
// read from there rather than through the machine's font configuration, so
// that text looks the same on every machine; and its tables, from which the
// canvas paints text character by character.
#pragma once

#include <QImage>
#include <QRawFont>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace kvirlan {

// The typeface at a size in points, as a 96-dpi screen shows them (8 points
// are 11 pixels).
QRawFont GameFont(int Points = 8);

// The typeface at one size, with every character of code page 1251
// rendered once on its own: its advance and its painted pixels, as runs
// along its rows. A text of these characters is painted glyph by glyph,
// with the very pixels that rendering it in one piece gives: no glyph's
// coverage reaches past its neighbour's, so only neighbours share pixels,
// and where the faint edges of two neighbours overlap, the pixels that
// their coverage together lifts over the threshold are kept for that pair
// of characters. Any other text is rendered in one piece.
//
// Text is rendered as grey coverage: the glyphs are laid out on whole-pixel
// advances, and every pixel covered to more than about a third takes the
// font colour. The hinted outlines sit on the pixel grid, so at the game's
// size this gives crisp one-colour text of even weight (a half-cover
// threshold breaks the thin curves of letters such as "о").
class TTypeface {
  public:
    explicit TTypeface(const QRawFont& GameFont);

    // The coverage, of 255, from which a pixel is painted.
    static constexpr int MinCoverage = 96;

    QRawFont Font;
    int Ascent = 0, Height = 0;

    struct TInkRun {
        int Row, From, To; // from the text's top and the glyph's left edge
    };
    struct TGlyph {
        int Advance = 0;
        int FirstRun = 0, RunCount = 0;
    };
    struct TPairPixel {
        int Pair; // Pair(first slot, second slot)
        int X, Y; // from the first glyph's left edge and the text's top
        friend bool operator<(const TPairPixel& A, const TPairPixel& B) { return A.Pair < B.Pair; }
    };

    // The slot of a character in Glyphs, or -1 for one outside the table.
    int Slot(char16_t Ch) const { return int(SlotOf[Ch]) - 1; }
    static int Pair(int First, int Second) { return First * SlotCount + Second; }
    bool PairHasPixels(int Key) const { return PairMarked[std::size_t(Key)] != 0; }

    static constexpr int SlotCount = 256;
    std::vector<TGlyph> Glyphs;
    std::vector<TInkRun> Runs;
    std::vector<TPairPixel> PairPixels; // sorted by Pair
    // Whether every text of the table's characters can be painted glyph by
    // glyph (true for the game's face at the game's sizes).
    bool GlyphByGlyph = false;

    // A text rendered in one piece: its coverage in a mask that holds the
    // text's Width x Height box at (Margin, Margin), with Margin pixels of
    // room around it for glyphs that reach past their advance.
    struct TTextMask {
        QImage Mask;
        int Width = 0;
        int Margin = 0;
    };
    TTextMask RenderInOnePiece(QStringView Text) const;

  private:
    std::vector<std::uint16_t> SlotOf = std::vector<std::uint16_t>(0x10000, 0); // slot + 1
    std::vector<std::uint8_t> PairMarked; // by Pair: 1 when it has pair pixels
};

// The typeface at a size, made once per size when it is first asked for.
const TTypeface& GameTypeface(int Points);

} // namespace kvirlan
