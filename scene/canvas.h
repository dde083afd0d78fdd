// A canvas shaped like a painter: it draws into an off-screen picture with a
// pen, a brush and a font, and paints every shape by its own integer rules,
// so that the window picture comes out the same on every machine.
#pragma once

#include <QImage>
#include <QStringView>

#include <array>
#include <cstdint>

#include "engine/records.h"

namespace kvirlan {

struct TPoint {
    int X = 0, Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A box of pixels, with its right and bottom edges exclusive as for
// Canvas::Rectangle.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

enum class TBrushStyle { Solid, Clear };

class TTypeface;

// The canvas of one drawing pass over Target. It does not own the pixels'
// storage but it is the only thing that writes them while it lives: it
// takes the pixels' address once, when it is made (Target gets pixels of
// its own then if it shared them), and writes the rows directly from then
// on, so a copy of Target made while the canvas lives sees every later
// stroke. The pen is always solid and one pixel wide; the font face is the
// game's one face.
class Canvas {
  public:
    explicit Canvas(QImage& Target);

    const QImage& Image() const { return Target; }

    void SetFontColor(TColor Color) { FontColor = Color; }
    void SetFontSize(int Points);
    // Giving the brush a colour makes it solid; making it clear turns its
    // colour white. Nothing is filled while the brush is clear.
    void SetBrushColor(TColor Color) {
        Brush = Color;
        BrushKind = TBrushStyle::Solid;
    }
    void SetBrushStyle(TBrushStyle Style) {
        BrushKind = Style;
        if (Style == TBrushStyle::Clear)
            Brush = {255, 255, 255};
    }
    void SetPenColor(TColor Color) { PenColor = Color; }

    // The box's border in the pen colour, its inside in the brush.
    //
    // Every box of the canvas (Rectangle, Ellipse, StretchPicture, TRect)
    // has exclusive right and bottom edges: (X1, Y1) is its first column and
    // row, its last column is X2 - 1 and its last row Y2 - 1, so it is
    // X2 - X1 pixels wide. Rectangle(0, 0, 1, 1) paints the one pixel (0, 0).
    void Rectangle(int X1, int Y1, int X2, int Y2);
    // The ellipse that fills the box: it touches the box's middle on all
    // four sides and cuts its corners. Its one-pixel rim is in the pen
    // colour, its inside in the brush.
    void Ellipse(int X1, int Y1, int X2, int Y2);
    void MovePen(int X, int Y) { Current = {X, Y}; }
    // A one-pixel line from the current point towards (X, Y); (X, Y) itself
    // is not painted and becomes the current point. A line one step to the
    // right is its first pixel alone: the direction marks of the large
    // board, 1600 of them on a crowded one.
    void LineTo(int X, int Y) {
        if (Y == Current.Y && X == Current.X + 1) {
            SetPixel(Current.X, Current.Y, PenColor);
            Current = {X, Y};
            return;
        }
        DrawLine(X, Y);
    }

    // Text with its top-left at (X, Y), in whole pixels of the font colour
    // (no anti-aliasing). Under a clear brush only the glyphs are painted;
    // under a solid one, first the text's box in the brush. Text of the
    // characters of code page 1251 is painted from pixels worked out once
    // per character, without touching the heap.
    void PutText(int X, int Y, QStringView Text);

    // Picture copied at its own size, top-left at (X, Y).
    void DrawPicture(int X, int Y, const QImage& Picture);
    // The same for a picture whose every pixel is opaque already, as every
    // pixel a canvas paints is: its rows are copied as they are.
    void DrawOpaquePicture(int X, int Y, const QImage& Picture);
    // Picture scaled (nearest pixel) to fill the box.
    void StretchPicture(TRect Box, const QImage& Picture);

    void SetPixel(int X, int Y, TColor Color) {
        if (X >= 0 && Y >= 0 && X < TargetWidth && Y < TargetHeight)
            Row(Y)[X] = ToRgb(Color);
    }

  private:
    static QRgb ToRgb(TColor C) { return qRgb(C.R, C.G, C.B); }
    QRgb* Row(int Y) { return Pixels + Y * Stride; }
    void FillSpan(int Y, int XFrom, int XTo, TColor Color);
    void DrawLine(int X, int Y);

    // One row of an ellipse, in columns from its box's left edge: the
    // ellipse's pixels run from First to Last (none when First > Last), the
    // inside between the rims from InsideFirst to InsideLast.
    struct TEllipseRow {
        int First = 1, Last = 0, InsideFirst = 1, InsideLast = 0;
    };
    static TEllipseRow EllipseRow(std::int64_t W, std::int64_t H, std::int64_t J);
    void PutGlyphRun(int X, int Y, QStringView Text);

    QImage& Target;
    QRgb* Pixels = nullptr;
    qsizetype Stride = 0; // pixels from one row to the next
    int TargetWidth = 0, TargetHeight = 0;
    TColor FontColor{0, 0, 0};
    TColor PenColor{0, 0, 0};
    TColor Brush{255, 255, 255};
    TBrushStyle BrushKind = TBrushStyle::Solid;
    TPoint Current;
    const TTypeface* Face;
    // The rows of the last ellipse box size drawn, when it is not too tall.
    static constexpr std::int64_t CachedEllipseRows = 64;
    std::int64_t EllipseWidth = 0, EllipseHeight = 0;
    std::array<TEllipseRow, CachedEllipseRows> EllipseRows;
};

} // namespace kvirlan
