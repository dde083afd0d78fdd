#include "scene/canvas.h"

#include "scene/typeface.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kvirlan {

namespace {

// Fills Count pixels from To on with one colour, eight at a time in a loop
// of a fixed length that the compiler turns into wide stores: filling is
// most of the time of a picture.
// Four to seven pixels, the rows of a disc on the large board, are two
// blocks of four that overlap in the middle.
inline void FillPixels(QRgb* To, int Count, QRgb Color) {
    for (; Count >= 8; Count -= 8, To += 8)
        for (int i = 0; i < 8; ++i)
            To[i] = Color;
    if (Count >= 4) {
        for (int i = 0; i < 4; ++i)
            To[i] = Color;
        for (int i = Count - 4; i < Count; ++i)
            To[i] = Color;
        return;
    }
    for (int i = 0; i < Count; ++i)
        To[i] = Color;
}

// Copies Count pixels of a picture, made opaque on the way. The picture is
// never the canvas's own (StretchPicture reads that from a copy), so the
// two do not overlap, and the compiler may copy eight pixels in a step.
void CopyPixels(QRgb* __restrict To, const QRgb* __restrict From, int Count) {
    for (; Count >= 8; Count -= 8, To += 8, From += 8)
        for (int i = 0; i < 8; ++i)
            To[i] = From[i] | 0xff000000u;
    for (int i = 0; i < Count; ++i)
        To[i] = From[i] | 0xff000000u;
}

} // namespace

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
    if (Cached && X1 >= 0 && Y1 >= 0 && X2 <= TargetWidth && Y2 <= TargetHeight) {
        // The box lies wholly on the canvas: its rows are filled directly.
        // (What the loop reads is read into locals first: the pixels it
        // writes are numbers of the same kind as the canvas's own fields.)
        const QRgb Pen = ToRgb(PenColor), Inside = ToRgb(Brush);
        const bool Filled = BrushKind == TBrushStyle::Solid;
        const qsizetype Step = Stride;
        const TEllipseRow* Rows = EllipseRows.data();
        QRgb* Line = Row(Y1) + X1;
        for (std::int64_t J = 0; J < H; ++J, Line += Step) {
            const TEllipseRow R = Rows[J];
            if (R.First > R.Last)
                continue;
            if (OneColour || R.InsideFirst > R.InsideLast) {
                FillPixels(Line + R.First, R.Last - R.First + 1, Pen);
                continue;
            }
            FillPixels(Line + R.First, R.InsideFirst - R.First, Pen);
            if (Filled)
                FillPixels(Line + R.InsideFirst, R.InsideLast - R.InsideFirst + 1, Inside);
            FillPixels(Line + R.InsideLast + 1, R.Last - R.InsideLast, Pen);
        }
        return;
    }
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
void Canvas::DrawLine(int X, int Y) {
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
    const TTypeface::TTextMask Coverage = Face->RenderInOnePiece(Text);
    if (BrushKind == TBrushStyle::Solid)
        for (int Row = Y; Row < Y + Face->Height; ++Row)
            FillSpan(Row, X, X + Coverage.Width - 1, Brush);
    const QImage& Mask = Coverage.Mask;
    for (int MY = 0; MY < Mask.height(); ++MY) {
        const uchar* Grey = Mask.constScanLine(MY);
        for (int MX = 0; MX < Mask.width(); ++MX)
            if (Grey[MX] >= TTypeface::MinCoverage)
                SetPixel(X - Coverage.Margin + MX, Y - Coverage.Margin + MY, FontColor);
    }
}

void Canvas::DrawPicture(int X, int Y, const QImage& Picture) {
    StretchPicture({X, Y, X + Picture.width(), Y + Picture.height()}, Picture);
}

void Canvas::DrawOpaquePicture(int X, int Y, const QImage& Picture) {
    if (Picture.format() != QImage::Format_RGB32 ||
        Picture.constBits() == reinterpret_cast<const uchar*>(Pixels) || !Pixels) {
        DrawPicture(X, Y, Picture);
        return;
    }
    const int XFrom = std::max(X, 0), XTo = std::min(X + Picture.width(), TargetWidth);
    const int YFrom = std::max(Y, 0), YTo = std::min(Y + Picture.height(), TargetHeight);
    if (XFrom >= XTo)
        return;
    const auto Bytes = static_cast<std::size_t>(XTo - XFrom) * sizeof(QRgb);
    for (int Line = YFrom; Line < YTo; ++Line)
        std::memcpy(Row(Line) + XFrom,
                    reinterpret_cast<const QRgb*>(Picture.constScanLine(Line - Y)) + (XFrom - X),
                    Bytes);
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
