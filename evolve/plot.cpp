/*
 * Draws the run's charts into a buffer of palette indexes and encodes them as PNG files in memory,
 * without an image or compression library. EvolutionPlot and MapPicture each paint a TPicture of
 * fixed size, then hand its pixels and a palette to PalettePng. That packs two pixels into a byte,
 * wraps the rows in an uncompressed zlib stream and writes the chunks with their checksums. Later
 * drawing covers earlier drawing, so the order of the calls decides what stays visible.
 */
#include "evolve/plot.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kvirlan {

namespace {

constexpr int Width = 800, Height = 450;
// The plot area: generation 1 at Left, the last at Right; score 0 at
// Bottom, the most a program can score at Top.
constexpr int Left = 80, Right = Width - 24, Top = 50, Bottom = Height - 56;

// These values are indexes into the palette, so their order must match the colours listed in
// Palette. MapPicture has a palette of its own but keeps the first three entries the same, since
// it draws with White, Black and Grey too.
enum : std::uint8_t { White, Black, Grey, BestColour, MedianColour, GivenColour, HallColour };
const std::vector<std::uint32_t> Palette = {0xffffff, 0x202020, 0xdddddd, 0xc0392b,
                                            0x2e6fd0, 0x27ae60, 0xe67e22};
// The palette of a plot without an arms race, whose bytes stay as they were.
const std::vector<std::uint32_t> PlainPalette(Palette.begin(), Palette.begin() + 5);

// A 5 x 7 font for the few characters the plot writes, one row a number,
// the leftmost pixel in bit 4.
struct TGlyph {
    char Ch;
    std::array<std::uint8_t, 7> Rows;
};
constexpr TGlyph Font[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'b', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'g', {0x00, 0x00, 0x0F, 0x11, 0x0F, 0x01, 0x0E}},
    {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
    {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};
// Each pixel of a glyph is Scale x Scale pixels; a character takes Advance.
constexpr int Scale = 2, Advance = 6 * Scale, TextHeight = 7 * Scale;

// One byte a pixel, row after row from the top, each a palette index. PalettePng keeps four bits
// of it, so an index must stay below 16.
class TPicture {
  public:
    TPicture() : Pixels(static_cast<std::size_t>(Width) * Height, White) {}

    void Dot(int x, int y, std::uint8_t Colour) {
        // Clipping happens here, so shapes and labels may run over the edge without writing
        // outside Pixels.
        if (x >= 0 && x < Width && y >= 0 && y < Height)
            Pixels[static_cast<std::size_t>(y) * Width + static_cast<std::size_t>(x)] = Colour;
    }
    // The right and bottom edges are left out: x1 and y1 are one past the last pixel, and an empty
    // or reversed range draws nothing.
    void Fill(int x0, int y0, int x1, int y1, std::uint8_t Colour) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Dot(x, y, Colour);
    }
    // A line two pixels thick, drawn as Bresenham walks it.
    void Line(int x0, int y0, int x1, int y1, std::uint8_t Colour) {
        // dy is kept negative so that one error term serves both axes and every slope. From (0,0)
        // to (2,1), dx = 2, dy = -1 and Error starts at 1; the walk visits (0,0), (1,1) and (2,1).
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int Error = dx + dy;
        for (;;) {
            // The pen reaches one pixel right of and below the point. It is drawn before the end
            // test, so a line whose ends are equal still leaves a dot.
            Fill(x0, y0, x0 + 2, y0 + 2, Colour);
            if (x0 == x1 && y0 == y1)
                return;
            // Both tests must see the error as it was before this step, hence the copy; when both
            // hold, the step is diagonal.
            const int Twice = 2 * Error;
            if (Twice >= dy) {
                Error += dy;
                x0 += sx;
            }
            if (Twice <= dx) {
                Error += dx;
                y0 += sy;
            }
        }
    }
    // A character that Font lacks draws nothing but still takes its width, so a new label may need
    // new glyphs.
    void Text(int x, int y, const std::string& Text, std::uint8_t Colour) {
        for (const char Ch : Text) {
            for (const TGlyph& Glyph : Font)
                if (Glyph.Ch == Ch)
                    for (int Row = 0; Row < 7; ++Row)
                        for (int Column = 0; Column < 5; ++Column)
                            if (Glyph.Rows[static_cast<std::size_t>(Row)] & (0x10 >> Column))
                                Fill(x + Column * Scale, y + Row * Scale, x + (Column + 1) * Scale,
                                     y + (Row + 1) * Scale, Colour);
            x += Advance;
        }
    }
    static int TextWidth(const std::string& Text) {
        // The gap after the last character is not counted: "best" is 4 * 12 - 2 = 46 pixels wide.
        // Labels are centred and right-aligned with this.
        return static_cast<int>(Text.size()) * Advance - Scale;
    }

    std::vector<std::uint8_t> Pixels;
};

// The step between two marks on an axis that runs to Most: 1, 2 or 5 times
// a power of ten, so that there are at most Marks of them.
std::uint64_t MarkStep(std::uint64_t Most, std::uint64_t Marks) {
    // The quotient counts the marks above zero, and the mark at zero comes on top. For Most 250
    // and Marks 8, step 20 gives 12, which is too many, and step 50 gives 5, so 50 is returned.
    for (std::uint64_t Power = 1;; Power *= 10)
        for (const std::uint64_t Step : {Power, 2 * Power, 5 * Power})
            if (Most / Step <= Marks)
                return Step;
}

// PNG stores its numbers with the high byte first, so 800 becomes 00 00 03 20.
void AppendBig(std::string& Out, std::uint32_t Value) {
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out += static_cast<char>((Value >> Shift) & 0xFF);
}

std::uint32_t Crc32(const std::string& Bytes, std::size_t From) {
    // The table is built at the first call and kept; entry n is the effect of shifting the byte n
    // through the reflected CRC-32 polynomial, which lets the loop below take a byte at a time.
    static const std::array<std::uint32_t, 256> Table = [] {
        std::array<std::uint32_t, 256> T{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            T[n] = c;
        }
        return T;
    }();
    std::uint32_t c = 0xffffffffu;
    // The cast to an unsigned byte matters: a char above 0x7F may be negative and would spread its
    // sign over the upper bits.
    for (std::size_t i = From; i < Bytes.size(); ++i)
        c = Table[(c ^ static_cast<std::uint8_t>(Bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void AppendChunk(std::string& Png, const char* Type, const std::string& Data) {
    AppendBig(Png, static_cast<std::uint32_t>(Data.size()));
    // Start is taken after the length because a chunk's checksum covers its type and data but not
    // its length.
    const std::size_t Start = Png.size();
    Png += Type;
    Png += Data;
    AppendBig(Png, Crc32(Png, Start));
}

// A zlib stream of Raw in stored (uncompressed) deflate blocks.
std::string StoredZlib(const std::string& Raw) {
    std::string Out = "\x78\x01";
    // A stored block gives its length in 16 bits, so longer data must be split. A full 800 x 450
    // picture is 450 * 401 = 180450 bytes and takes three blocks of 65535, 65535 and 49380.
    constexpr std::size_t Block = 65535;
    std::size_t At = 0;
    // The body runs once even for empty Raw, since the stream needs a final block.
    do {
        const std::size_t Length = std::min(Block, Raw.size() - At);
        // The lowest bit marks the last block and the zero bits above it mean stored. Blocks start
        // on a byte boundary here, so this header fills a whole byte.
        Out += static_cast<char>(At + Length == Raw.size() ? 1 : 0);
        // The length goes low byte first, followed by its complement, which a decoder compares
        // with it; 49380 is written as E4 C0 1B 3F.
        Out += static_cast<char>(Length & 0xFF);
        Out += static_cast<char>(Length >> 8);
        Out += static_cast<char>(~Length & 0xFF);
        Out += static_cast<char>((~Length >> 8) & 0xFF);
        Out.append(Raw, At, Length);
        At += Length;
    } while (At < Raw.size());
    // This is the Adler-32 checksum of the uncompressed bytes that ends a zlib stream. Unlike the
    // block lengths, it is written high byte first.
    std::uint32_t A = 1, B = 0;
    for (const char Ch : Raw) {
        A = (A + static_cast<std::uint8_t>(Ch)) % 65521;
        B = (B + A) % 65521;
    }
    AppendBig(Out, B << 16 | A);
    return Out;
}

} // namespace

// Pixels must hold at least W * H indexes, each below the number of Colours, and four bits a pixel
// allow at most 16 colours.
std::string PalettePng(int W, int H, const std::vector<std::uint8_t>& Pixels,
                       const std::vector<std::uint32_t>& Colours) {
    std::string Png = "\x89PNG\r\n\x1a\n";
    std::string Header;
    AppendBig(Header, static_cast<std::uint32_t>(W));
    AppendBig(Header, static_cast<std::uint32_t>(H));
    // The length is given because the text holds zero bytes, at the first of which a plain literal
    // would end.
    Header += std::string("\x04\x03\x00\x00\x00", 5); // 4 bits, palette, no interlace
    AppendChunk(Png, "IHDR", Header);
    std::string Plte;
    for (const std::uint32_t Colour : Colours) {
        Plte += static_cast<char>(Colour >> 16 & 0xFF);
        Plte += static_cast<char>(Colour >> 8 & 0xFF);
        Plte += static_cast<char>(Colour & 0xFF);
    }
    AppendChunk(Png, "PLTE", Plte);
    std::string Raw;
    for (int y = 0; y < H; ++y) {
        Raw += '\0'; // no filter
        for (int x = 0; x < W; x += 2) {
            const std::size_t At = static_cast<std::size_t>(y) * static_cast<std::size_t>(W) +
                                   static_cast<std::size_t>(x);
            const std::uint8_t High = Pixels[At];
            // The left pixel of a pair sits in the high four bits. With an odd W the last byte of
            // a row has no right pixel and is filled up with 0.
            const std::uint8_t Low = x + 1 < W ? Pixels[At + 1] : 0;
            Raw += static_cast<char>(High << 4 | Low);
        }
    }
    AppendChunk(Png, "IDAT", StoredZlib(Raw));
    AppendChunk(Png, "IEND", "");
    return Png;
}

// Series holds a pair for each generation: the best score and twice the median. Given, when not
// null, holds the part of each best score won against the given opponents; it must not exceed that
// score, since the hall's part is an unsigned difference.
std::string EvolutionPlot(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& Series,
                          std::uint64_t MaxScore, const std::vector<std::uint64_t>* Given) {
    TPicture P;
    // Raising both values to at least 1 keeps the divisions below defined for an empty series or a
    // maximum of 0.
    MaxScore = std::max<std::uint64_t>(MaxScore, 1);
    const auto Generations = static_cast<std::uint64_t>(std::max<std::size_t>(Series.size(), 1));
    auto X = [&](std::uint64_t g) {
        // A single generation would divide by zero, so it is put at Left. With 101 generations,
        // generation 51 lies at 80 + 50 * 696 / 100 = 428.
        return Generations == 1
                   ? Left
                   : Left + static_cast<int>((g - 1) * (Right - Left) / (Generations - 1));
    };
    // Twice a score, so that a median ending in .5 has its own row.
    auto Y = [&](std::uint64_t TwiceScore) {
        // Larger scores are held at Top. With MaxScore 100, score 50 comes in as 100 and lands at
        // 394 - 100 * 344 / 200 = 222.
        return Bottom - static_cast<int>(std::min(TwiceScore, 2 * MaxScore) *
                                         static_cast<std::uint64_t>(Bottom - Top) / (2 * MaxScore));
    };

    const std::uint64_t ScoreStep = MarkStep(MaxScore, 8);
    for (std::uint64_t Score = 0; Score <= MaxScore; Score += ScoreStep) {
        const int y = Y(2 * Score);
        P.Fill(Left, y, Right + 2, y + 1, Grey);
        const std::string Label = std::to_string(Score);
        P.Text(Left - 8 - TPicture::TextWidth(Label), y - TextHeight / 2, Label, Black);
    }
    const std::uint64_t GenerationStep = MarkStep(Generations, 10);
    for (std::uint64_t g = 0; g <= Generations; g += GenerationStep) {
        // The marks run over round numbers from 0, but there is no generation 0 and X would wrap
        // on it, so the first mark shows generation 1: 1, 10, 20 and so on for 100 generations.
        const std::uint64_t Mark = std::max<std::uint64_t>(g, 1);
        const int x = X(Mark);
        P.Fill(x, Bottom, x + 1, Bottom + 6, Black);
        const std::string Label = std::to_string(Mark);
        P.Text(x - TPicture::TextWidth(Label) / 2, Bottom + 10, Label, Black);
    }
    P.Fill(Left, Top, Left + 1, Bottom + 1, Black);
    P.Fill(Left, Bottom, Right + 2, Bottom + 1, Black);
    P.Text((Left + Right - TPicture::TextWidth("generation")) / 2, Height - 22, "generation",
           Black);
    P.Text(Left - 40, 14, "score (max " + std::to_string(MaxScore) + ")", Black);
    // The legend is laid out from the right: 90 covers the two colour bars with their gaps, 26 +
    // 20 + 26, and leaves 18 pixels before Right.
    const int LegendX = Right - TPicture::TextWidth("best") - TPicture::TextWidth("median") - 90;
    P.Fill(LegendX, 20, LegendX + 20, 22, BestColour);
    P.Text(LegendX + 26, 14, "best", Black);
    const int MedianX = LegendX + 26 + TPicture::TextWidth("best") + 20;
    P.Fill(MedianX, 20, MedianX + 20, 22, MedianColour);
    P.Text(MedianX + 26, 14, "median", Black);
    if (Given) {
        // The best's score split: against the opponents given and against
        // the hall, on the same axis.
        const int GivenX =
            LegendX - TPicture::TextWidth("opponents") - TPicture::TextWidth("hall") - 100;
        P.Fill(GivenX, 20, GivenX + 20, 22, GivenColour);
        P.Text(GivenX + 26, 14, "opponents", Black);
        const int HallX = GivenX + 26 + TPicture::TextWidth("opponents") + 20;
        P.Fill(HallX, 20, HallX + 20, 22, HallColour);
        P.Text(HallX + 26, 14, "hall", Black);
        for (std::size_t i = 0; i < Series.size() && i < Given->size(); ++i) {
            const std::uint64_t g = i + 1;
            // Each step joins a generation to the one before; the first joins itself, so a run of
            // one generation still shows a dot.
            const std::size_t From = i > 0 ? i - 1 : i;
            const std::uint64_t Before = i > 0 ? g - 1 : g;
            P.Line(X(Before), Y(2 * (*Given)[From]), X(g), Y(2 * (*Given)[i]), GivenColour);
            P.Line(X(Before), Y(2 * (Series[From].first - (*Given)[From])), X(g),
                   Y(2 * (Series[i].first - (*Given)[i])), HallColour);
        }
    }

    // These curves come after the split ones, and the best after the median, so that the best
    // stays visible where they meet.
    for (std::size_t i = 0; i < Series.size(); ++i) {
        const std::uint64_t g = i + 1;
        const std::size_t From = i > 0 ? i - 1 : i;
        const std::uint64_t Before = i > 0 ? g - 1 : g;
        P.Line(X(Before), Y(Series[From].second), X(g), Y(Series[i].second), MedianColour);
        // The median is already doubled in Series and the best is not, hence the factor 2 here
        // alone.
        P.Line(X(Before), Y(2 * Series[From].first), X(g), Y(2 * Series[i].first), BestColour);
    }
    return PalettePng(Width, Height, P.Pixels, Given ? Palette : PlainPalette);
}

std::string MapPicture(const std::vector<std::string>& Rows,
                       const std::vector<std::string>& Columns,
                       const std::map<int, std::uint64_t>& Scores, std::uint64_t MaxScore) {
    // Shades from pale to dark for the share of the most a program can
    // score, in eighths; an empty cell stays white.
    const std::vector<std::uint32_t> Colours = {0xffffff, 0x202020, 0xdddddd, 0xfff5c0,
                                                0xfee08b, 0xfdbf6f, 0xfc8d59, 0xf46d43,
                                                0xd73027, 0xa50026, 0x67001f};
    // FirstShade skips the three fixed colours, and the shades fill the entries 3 to 10 of
    // Colours; the two numbers must change with that list.
    constexpr std::uint8_t FirstShade = 3, Shades = 8;
    TPicture P;
    MaxScore = std::max<std::uint64_t>(MaxScore, 1);
    const int CellsLeft = 150, CellsTop = 50;
    // Rows and Columns must not be empty, as their sizes divide here. Eight of each give cells of
    // 78 x 42 pixels.
    const int CellWidth = (Width - CellsLeft - 24) / static_cast<int>(Columns.size());
    const int CellHeight = (Height - CellsTop - 60) / static_cast<int>(Rows.size());
    P.Text(24, 14, "best score (max " + std::to_string(MaxScore) + ")", Black);
    for (std::size_t r = 0; r < Rows.size(); ++r) {
        const int y = CellsTop + static_cast<int>(r) * CellHeight;
        P.Text(CellsLeft - 10 - TPicture::TextWidth(Rows[r]), y + (CellHeight - TextHeight) / 2,
               Rows[r], Black);
        for (std::size_t c = 0; c < Columns.size(); ++c) {
            const int x = CellsLeft + static_cast<int>(c) * CellWidth;
            // The key counts along the rows, as MapCell numbers its cells, so Columns needs
            // MapColumns entries for the scores to land in their places.
            const auto Score = Scores.find(static_cast<int>(r * Columns.size() + c));
            P.Fill(x, y, x + CellWidth, y + CellHeight, Grey);
            std::uint8_t Colour = White;
            // With MaxScore 200, a score of 130 gives 130 * 8 / 200 = 5 and so colour 8. The full
            // score would give 8 and is held at 7, the darkest shade, while a filled cell with
            // score 0 gets the palest shade and still differs from an empty one.
            if (Score != Scores.end())
                Colour = static_cast<std::uint8_t>(
                    FirstShade +
                    std::min<std::uint64_t>(Shades - 1, Score->second * Shades / MaxScore));
            // The inner area is one pixel smaller on each side, which leaves the grey underneath
            // as the grid.
            P.Fill(x + 1, y + 1, x + CellWidth - 1, y + CellHeight - 1, Colour);
        }
    }
    // The labels follow the height the cells really take, since the division for CellHeight may
    // leave pixels over.
    const int Below = CellsTop + static_cast<int>(Rows.size()) * CellHeight + 10;
    for (std::size_t c = 0; c < Columns.size(); ++c) {
        const int x = CellsLeft + static_cast<int>(c) * CellWidth;
        P.Text(x + (CellWidth - TPicture::TextWidth(Columns[c])) / 2, Below, Columns[c], Black);
    }
    P.Text(CellsLeft +
               (static_cast<int>(Columns.size()) * CellWidth - TPicture::TextWidth("lines")) / 2,
           Below + TextHeight + 8, "lines", Black);
    return PalettePng(Width, Height, P.Pixels, Colours);
}

} // namespace kvirlan
