#include "ui/canvas.h"

#include <QByteArray>
#include <QFile>
#include <QGlyphRun>
#include <QPainter>

#include "engine/codepage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The pictures and the typeface are compiled into the program as Qt
// resources in a static library; naming their initialiser here keeps the
// linker from dropping them.
static void InitGameResources() {
    Q_INIT_RESOURCE(kvirlan);
}

namespace kvirlan {

class TTypeface;
const TTypeface& GameTypeface(int Points);

void RegisterGameResources() {
    static const bool Registered = (InitGameResources(), true);
    (void)Registered;
}

namespace {

// Fills Count pixels from To on with one colour, eight at a time in a loop
// of a fixed length that the compiler turns into wide stores: filling is
// most of the time of a picture.
void FillPixels(QRgb* To, int Count, QRgb Color) {
    for (; Count >= 8; Count -= 8, To += 8)
        for (int i = 0; i < 8; ++i)
            To[i] = Color;
    for (int i = 0; i < Count; ++i)
        To[i] = Color;
}

// Copies Count pixels of a picture, made opaque on the way.
void CopyPixels(QRgb* To, const QRgb* From, int Count) {
    for (; Count >= 8; Count -= 8, To += 8, From += 8)
        for (int i = 0; i < 8; ++i)
            To[i] = From[i] | 0xff000000u;
    for (int i = 0; i < Count; ++i)
        To[i] = From[i] | 0xff000000u;
}

QByteArray LoadGameFontData() {
    RegisterGameResources();
    QFile File(QStringLiteral(":/kvirlan/LiberationSans-Regular.ttf"));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

} // namespace

QRawFont GameFont(int Points) {
    static const QByteArray Data = LoadGameFontData();
    static std::map<int, QRawFont> Sizes;
    const int Pixels = std::max(1, static_cast<int>(std::lround(Points * 96.0 / 72.0)));
    auto Found = Sizes.find(Pixels);
    if (Found == Sizes.end())
        Found = Sizes.emplace(Pixels, QRawFont(Data, Pixels, QFont::PreferFullHinting)).first;
    return Found->second;
}

Canvas::Canvas(QImage& Picture) : Target(Picture), Face(&GameTypeface(8)) {
    if (Target.format() != QImage::Format_RGB32)
        Target.convertTo(QImage::Format_RGB32);
    if (Target.isNull())
        return;
    Pixels = reinterpret_cast<QRgb*>(Target.bits());
    Stride = Target.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    TargetWidth = Target.width();
    TargetHeight = Target.height();
}

void Canvas::SetFontSize(int Points) {
    Face = &GameTypeface(Points);
}

void Canvas::SetBrushColor(TColor Color) {
    Brush = Color;
    BrushKind = TBrushStyle::Solid;
}

void Canvas::SetBrushStyle(TBrushStyle Style) {
    BrushKind = Style;
    if (Style == TBrushStyle::Clear)
        Brush = {255, 255, 255};
}

// Inline: the ellipses of a board and the runs of text are thousands of
// short spans.
inline void Canvas::FillSpan(int Y, int XFrom, int XTo, TColor Color) {
    if (Y < 0 || Y >= TargetHeight)
        return;
    XFrom = std::max(XFrom, 0);
    XTo = std::min(XTo, TargetWidth - 1);
    if (XFrom > XTo)
        return;
    FillPixels(Row(Y) + XFrom, XTo - XFrom + 1, ToRgb(Color));
}

void Canvas::Rectangle(int X1, int Y1, int X2, int Y2) {
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
    if (X1 == X2 || Y1 == Y2)
        return;
    const int XLast = X2 - 1, YLast = Y2 - 1;
    if (BrushKind == TBrushStyle::Solid)
        for (int Y = Y1 + 1; Y < YLast; ++Y)
            FillSpan(Y, X1 + 1, XLast - 1, Brush);
    FillSpan(Y1, X1, XLast, PenColor);
    FillSpan(YLast, X1, XLast, PenColor);
    for (int Y = Y1 + 1; Y < YLast; ++Y) {
        SetPixel(X1, Y, PenColor);
        SetPixel(XLast, Y, PenColor);
    }
}

namespace {

// The first and last column of row J of the ellipse in a W x H box, or
// First > Last when the row is empty (or lies outside the box).
std::pair<int, int> EllipseSpan(std::int64_t W, std::int64_t H, std::int64_t J) {
    if (J < 0 || J >= H)
        return {1, 0};
    const std::int64_t DY = 2 * J + 1 - H;
    const std::int64_t Room = W * W * H * H - DY * DY * W * W;
    std::int64_t I = 0;
    while (I < W / 2 && (2 * I + 1 - W) * (2 * I + 1 - W) * H * H > Room)
        ++I;
    if ((2 * I + 1 - W) * (2 * I + 1 - W) * H * H > Room)
        return {1, 0};
    return {int(I), int(W - 1 - I)};
}

} // namespace

// A row of the ellipse is rim at both ends and inside in between, where the
// rows above and below reach over it too. The span (1, 0) of an empty row,
// or of one outside the box, leaves no inside to its neighbours.
Canvas::TEllipseRow Canvas::EllipseRow(std::int64_t W, std::int64_t H, std::int64_t J) {
    const auto [First, Last] = EllipseSpan(W, H, J);
    const auto [AboveFirst, AboveLast] = EllipseSpan(W, H, J - 1);
    const auto [BelowFirst, BelowLast] = EllipseSpan(W, H, J + 1);
    return {First, Last, std::max({First + 1, AboveFirst, BelowFirst}),
            std::min({Last - 1, AboveLast, BelowLast})};
}

// A pixel belongs to the ellipse when its centre lies inside the ellipse
// inscribed in the box: with the box W x H and the pixel (I, J) counted from
// the box's corner, (2I + 1 - W)^2 H^2 + (2J + 1 - H)^2 W^2 <= W^2 H^2.
// In whole numbers, so every machine paints the same pixels, and symmetric in
// both axes by construction. The rim is every pixel of the ellipse that has a
// neighbour (left, right, above or below) outside it.
void Canvas::Ellipse(int X1, int Y1, int X2, int Y2) {
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
    const std::int64_t W = X2 - X1, H = Y2 - Y1;
    if (W == 0 || H == 0)
        return;
    // The rows of one box size are worked out once: a board draws 1600
    // ellipses of one size.
    const bool Cached = H <= CachedEllipseRows;
    if (Cached && (W != EllipseWidth || H != EllipseHeight)) {
        for (std::int64_t J = 0; J < H; ++J)
            EllipseRows[static_cast<std::size_t>(J)] = EllipseRow(W, H, J);
        EllipseWidth = W;
        EllipseHeight = H;
    }
    const bool OneColour = BrushKind == TBrushStyle::Solid && Brush == PenColor;
    for (std::int64_t J = 0; J < H; ++J) {
        const TEllipseRow R =
            Cached ? EllipseRows[static_cast<std::size_t>(J)] : EllipseRow(W, H, J);
        const int Y = Y1 + int(J);
        if (OneColour || R.InsideFirst > R.InsideLast) {
            FillSpan(Y, X1 + R.First, X1 + R.Last, PenColor);
            continue;
        }
        FillSpan(Y, X1 + R.First, X1 + R.InsideFirst - 1, PenColor);
        if (BrushKind == TBrushStyle::Solid)
            FillSpan(Y, X1 + R.InsideFirst, X1 + R.InsideLast, Brush);
        FillSpan(Y, X1 + R.InsideLast + 1, X1 + R.Last, PenColor);
    }
}

// Bresenham's line, stopping one step short of the end point.
void Canvas::LineTo(int X, int Y) {
    int CX = Current.X, CY = Current.Y;
    const int DX = std::abs(X - CX), DY = -std::abs(Y - CY);
    const int SX = CX < X ? 1 : -1, SY = CY < Y ? 1 : -1;
    int Err = DX + DY;
    while (CX != X || CY != Y) {
        SetPixel(CX, CY, PenColor);
        const int E2 = 2 * Err;
        if (E2 >= DY) {
            Err += DY;
            CX += SX;
        }
        if (E2 <= DX) {
            Err += DX;
            CY += SY;
        }
    }
    Current = {X, Y};
}

// Text: the glyphs are laid out on whole-pixel advances and rendered as grey
// coverage into a mask; every pixel covered to more than about a third takes
// the font colour. The hinted outlines sit on the pixel grid, so at the
// game's size this gives crisp one-colour text of even weight (a half-cover
// threshold breaks the thin curves of letters such as "о"), the same on
// every machine.
namespace {

constexpr int MinCoverage = 96;

// The coverage of Glyphs at whole-pixel Positions along the baseline Ascent
// pixels below the text's top, in a mask that holds the text's Width x
// Height box at (Margin, Margin) with Margin pixels of room around it for
// glyphs that reach past their advance.
QImage RenderGlyphs(const QRawFont& Font, const QList<quint32>& Glyphs,
                    const QList<QPointF>& Positions, int Width, int Ascent, int Height,
                    int Margin) {
    QImage Mask(Width + 2 * Margin, Height + 2 * Margin, QImage::Format_Grayscale8);
    Mask.fill(0);
    QPainter Painter(&Mask);
    Painter.setPen(Qt::white);
    QGlyphRun Run;
    Run.setRawFont(Font);
    Run.setGlyphIndexes(Glyphs);
    Run.setPositions(Positions);
    Painter.drawGlyphRun(QPointF(Margin, Margin + Ascent), Run);
    return Mask;
}

int Advance(const QPointF& Advance) {
    return static_cast<int>(std::lround(Advance.x()));
}

// The coverage of a pixel under two glyphs, as painting white over white
// gives it: A + B - AB / 255, rounded.
int Over(int A, int B) {
    return A + B - (A * B + 127) / 255;
}

} // namespace

// The game's typeface at one size, with every character of code page 1251
// rendered once on its own: its advance and its painted pixels, as runs
// along its rows. A text of these characters is painted glyph by glyph,
// with the very pixels that rendering it in one piece gives: no glyph's
// coverage reaches past its neighbour's, so only neighbours share pixels,
// and where the faint edges of two neighbours overlap, the pixels that
// their coverage together lifts over the threshold are kept for that pair
// of characters. Any other text is rendered in one piece.
class TTypeface {
  public:
    explicit TTypeface(const QRawFont& GameFont);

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

  private:
    std::vector<std::uint16_t> SlotOf = std::vector<std::uint16_t>(0x10000, 0); // slot + 1
    std::vector<std::uint8_t> PairMarked; // by Pair: 1 when it has pair pixels
};

TTypeface::TTypeface(const QRawFont& GameFont) : Font(GameFont) {
    if (!Font.isValid())
        return;
    Ascent = static_cast<int>(std::lround(Font.ascent()));
    Height = Ascent + static_cast<int>(std::lround(Font.descent()));
    const int Margin = Height;
    // Each glyph's coverage, kept while the pairs are worked out: its box
    // (from the glyph's left edge and the text's top; none when Right <
    // Left) and its grey levels.
    struct TCoverage {
        int Left = 0, Top = 0, Right = -1, Bottom = -1;
        QImage Mask;
        int Margin = 0;
        bool Inked() const { return Left <= Right; }
        int At(int X, int Y) const {
            if (X < Left || X > Right || Y < Top || Y > Bottom)
                return 0;
            return Mask.constScanLine(Y + Margin)[X + Margin];
        }
    };
    std::vector<TCoverage> Coverage(SlotCount);
    Glyphs.resize(SlotCount);
    int MinAdvance = INT_MAX, MaxLeftReach = 0, MaxRightReach = 0;
    for (int Byte = 0; Byte < SlotCount; ++Byte) {
        const char32_t Code = Cp1251CodePoint(static_cast<std::uint8_t>(Byte));
        const auto Ch = static_cast<char16_t>(Code);
        if (Code > 0xffff || SlotOf[Ch] != 0)
            continue;
        const QList<quint32> Glyph = Font.glyphIndexesForString(QString(QChar(Ch)));
        if (Glyph.size() != 1)
            continue;
        TGlyph& G = Glyphs[std::size_t(Byte)];
        G.Advance = Advance(Font.advancesForGlyphIndexes(Glyph).front());
        G.FirstRun = static_cast<int>(Runs.size());
        TCoverage& C = Coverage[std::size_t(Byte)];
        C.Mask = RenderGlyphs(Font, Glyph, {QPointF(0, 0)}, G.Advance, Ascent, Height, Margin);
        C.Margin = Margin;
        C.Left = C.Top = INT_MAX;
        C.Right = C.Bottom = INT_MIN;
        for (int MY = 0; MY < C.Mask.height(); ++MY) {
            const uchar* Grey = C.Mask.constScanLine(MY);
            const int Y = MY - Margin;
            for (int MX = 0; MX < C.Mask.width(); ++MX) {
                const int X = MX - Margin;
                if (Grey[MX] != 0) {
                    C.Left = std::min(C.Left, X);
                    C.Right = std::max(C.Right, X);
                    C.Top = std::min(C.Top, Y);
                    C.Bottom = std::max(C.Bottom, Y);
                }
                if (Grey[MX] < MinCoverage)
                    continue;
                if (MX > 0 && Grey[MX - 1] >= MinCoverage)
                    Runs.back().To = X;
                else
                    Runs.push_back({Y, X, X});
            }
        }
        G.RunCount = static_cast<int>(Runs.size()) - G.FirstRun;
        SlotOf[Ch] = static_cast<std::uint16_t>(Byte + 1);
        MinAdvance = std::min(MinAdvance, G.Advance);
        if (C.Inked()) {
            MaxLeftReach = std::max(MaxLeftReach, -C.Left);
            MaxRightReach = std::max(MaxRightReach, C.Right + 1 - G.Advance);
        } else {
            C = TCoverage();
        }
    }
    // Glyph i + 2 starts at least MinAdvance past the end of glyph i's
    // advance, so they never meet when no glyph reaches further.
    GlyphByGlyph = MinAdvance >= MaxLeftReach + MaxRightReach;

    PairMarked.assign(std::size_t(SlotCount * SlotCount), 0);
    for (int A = 0; A < SlotCount; ++A)
        for (int B = 0; B < SlotCount; ++B) {
            const TCoverage &First = Coverage[std::size_t(A)], &Second = Coverage[std::size_t(B)];
            if (!First.Inked() || !Second.Inked())
                continue;
            const int Shift = Glyphs[std::size_t(A)].Advance;
            const int X1 = std::max(First.Left, Second.Left + Shift);
            const int X2 = std::min(First.Right, Second.Right + Shift);
            const int Y1 = std::max(First.Top, Second.Top);
            const int Y2 = std::min(First.Bottom, Second.Bottom);
            for (int Y = Y1; Y <= Y2; ++Y)
                for (int X = X1; X <= X2; ++X) {
                    const int CA = First.At(X, Y), CB = Second.At(X - Shift, Y);
                    if (CA < MinCoverage && CB < MinCoverage && Over(CA, CB) >= MinCoverage) {
                        PairPixels.push_back({Pair(A, B), X, Y});
                        PairMarked[std::size_t(Pair(A, B))] = 1;
                    }
                }
        }
    std::stable_sort(PairPixels.begin(), PairPixels.end());
}

// The typeface is made once per size, when it is first asked for.
const TTypeface& GameTypeface(int Points) {
    static std::map<int, std::unique_ptr<TTypeface>> Sizes;
    std::unique_ptr<TTypeface>& Face = Sizes[Points];
    if (!Face)
        Face = std::make_unique<TTypeface>(GameFont(Points));
    return *Face;
}

void Canvas::PutText(int X, int Y, QStringView Text) {
    if (Text.isEmpty() || !Face->Font.isValid())
        return;
    int Width = 0;
    bool InTable = Face->GlyphByGlyph;
    for (qsizetype i = 0; i < Text.size() && InTable; ++i) {
        const int Slot = Face->Slot(Text[i].unicode());
        InTable = Slot >= 0;
        if (InTable)
            Width += Face->Glyphs[std::size_t(Slot)].Advance;
    }
    if (!InTable) {
        PutGlyphRun(X, Y, Text);
        return;
    }
    if (BrushKind == TBrushStyle::Solid)
        for (int Row = Y; Row < Y + Face->Height; ++Row)
            FillSpan(Row, X, X + Width - 1, Brush);
    int Pen = X, PreviousPen = X, Previous = -1;
    for (const QChar Ch : Text) {
        const int Slot = Face->Slot(Ch.unicode());
        const TTypeface::TGlyph& G = Face->Glyphs[std::size_t(Slot)];
        for (int r = G.FirstRun; r < G.FirstRun + G.RunCount; ++r) {
            const TTypeface::TInkRun& Run = Face->Runs[std::size_t(r)];
            FillSpan(Y + Run.Row, Pen + Run.From, Pen + Run.To, FontColor);
        }
        if (Previous >= 0 && Face->PairHasPixels(TTypeface::Pair(Previous, Slot))) {
            const TTypeface::TPairPixel Key{TTypeface::Pair(Previous, Slot), 0, 0};
            const auto [From, To] =
                std::equal_range(Face->PairPixels.begin(), Face->PairPixels.end(), Key);
            for (auto P = From; P != To; ++P)
                SetPixel(PreviousPen + P->X, Y + P->Y, FontColor);
        }
        Previous = Slot;
        PreviousPen = Pen;
        Pen += G.Advance;
    }
}

// A text with characters outside the typeface's table, rendered in one
// piece.
void Canvas::PutGlyphRun(int X, int Y, QStringView Text) {
    const QRawFont& Font = Face->Font;
    const QList<quint32> Glyphs = Font.glyphIndexesForString(Text.toString());
    QList<QPointF> Positions;
    int Width = 0;
    for (const QPointF& Step : Font.advancesForGlyphIndexes(Glyphs)) {
        Positions.append(QPointF(Width, 0));
        Width += Advance(Step);
    }
    if (BrushKind == TBrushStyle::Solid)
        for (int Row = Y; Row < Y + Face->Height; ++Row)
            FillSpan(Row, X, X + Width - 1, Brush);
    const int Margin = Face->Height;
    const QImage Mask =
        RenderGlyphs(Font, Glyphs, Positions, Width, Face->Ascent, Face->Height, Margin);
    for (int MY = 0; MY < Mask.height(); ++MY) {
        const uchar* Coverage = Mask.constScanLine(MY);
        for (int MX = 0; MX < Mask.width(); ++MX)
            if (Coverage[MX] >= MinCoverage)
                SetPixel(X - Margin + MX, Y - Margin + MY, FontColor);
    }
}

int Canvas::TextWidth(QStringView Text) const {
    int Width = 0;
    for (const QChar Ch : Text) {
        const int Slot = Face->Slot(Ch.unicode());
        if (Slot < 0) {
            Width = 0;
            const QRawFont& Font = Face->Font;
            for (const QPointF& Step :
                 Font.advancesForGlyphIndexes(Font.glyphIndexesForString(Text.toString())))
                Width += Advance(Step);
            return Width;
        }
        Width += Face->Glyphs[std::size_t(Slot)].Advance;
    }
    return Width;
}

void Canvas::DrawPicture(int X, int Y, const QImage& Picture) {
    StretchPicture({X, Y, X + Picture.width(), Y + Picture.height()}, Picture);
}

// Each pixel of the box takes the picture's pixel under its centre: box
// column i (counted from the box's left edge) shows picture column
// (2i + 1) SW / 2W, rounded down, for a box W wide and a picture SW wide,
// and the rows likewise. So a widened picture is a row of runs, one per
// picture column, and box rows that fall on the same picture row are
// equal: such a row is copied from the one above.
void Canvas::StretchPicture(TRect Box, const QImage& Picture) {
    if (Box.Width() <= 0 || Box.Height() <= 0 || Picture.isNull() || !Pixels)
        return;
    // Pictures in another format, and the canvas's own picture (whose
    // pixels change as they are drawn), are read from a copy.
    QImage Copy;
    if (Picture.format() != QImage::Format_RGB32)
        Copy = Picture.convertToFormat(QImage::Format_RGB32);
    else if (Picture.constBits() == reinterpret_cast<const uchar*>(Pixels))
        Copy = Picture.copy();
    const QImage& Source = Copy.isNull() ? Picture : Copy;

    const std::int64_t W = Box.Width(), H = Box.Height();
    const std::int64_t SW = Source.width(), SH = Source.height();
    const int XFrom = std::max(Box.Left, 0), XTo = std::min(Box.Right, TargetWidth);
    const int YFrom = std::max(Box.Top, 0), YTo = std::min(Box.Bottom, TargetHeight);
    if (XFrom >= XTo)
        return;
    auto SourceColumn = [&](int X) {
        return static_cast<int>((2 * std::int64_t(X - Box.Left) + 1) * SW / (2 * W));
    };
    // The first canvas column that shows picture column SX or one right of it.
    auto FirstColumnOf = [&](std::int64_t SX) {
        const std::int64_t Need = 2 * W * SX - SW; // (2i + 1) SW >= 2W SX
        return Box.Left + static_cast<int>(Need <= 0 ? 0 : (Need + 2 * SW - 1) / (2 * SW));
    };
    int PreviousSY = -1;
    for (int Y = YFrom; Y < YTo; ++Y) {
        QRgb* To = Row(Y);
        const auto SY = static_cast<int>((2 * std::int64_t(Y - Box.Top) + 1) * SH / (2 * H));
        if (SY == PreviousSY) {
            const QRgb* Above = Row(Y - 1);
            std::copy(Above + XFrom, Above + XTo, To + XFrom);
            continue;
        }
        PreviousSY = SY;
        const QRgb* From = reinterpret_cast<const QRgb*>(Source.constScanLine(SY));
        if (SW == W) {
            CopyPixels(To + XFrom, From + (XFrom - Box.Left), XTo - XFrom);
        } else if (SW < W) {
            // Widened: every picture column shows as a run of one or more
            // canvas columns.
            for (int X = XFrom, SX = SourceColumn(XFrom); X < XTo; ++SX) {
                const int End = std::min(XTo, FirstColumnOf(SX + 1));
                FillPixels(To + X, End - X, From[SX] | 0xff000000u);
                X = End;
            }
        } else {
            for (int X = XFrom; X < XTo; ++X)
                To[X] = From[SourceColumn(X)] | 0xff000000u;
        }
    }
}

} // namespace kvirlan
