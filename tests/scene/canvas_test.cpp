// The canvas's pixel rules on tiny pictures: exclusive right and bottom
// edges, lines that stop short of their end, ellipses that fill exactly
// their box, the brush rules, pictures copied and stretched, text.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/codepage.h"
#include "scene/canvas.h"
#include "scene/typeface.h"

namespace kvirlan {
namespace {

constexpr TColor Ground{1, 2, 3};
constexpr TColor Red{255, 0, 0};
constexpr TColor Green{0, 255, 0};

QImage Tiny(int W, int H) {
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(qRgb(Ground.R, Ground.G, Ground.B));
    return Image;
}

TColor At(const QImage& Image, int X, int Y) {
    const QRgb P = Image.pixel(X, Y);
    return {std::uint8_t(qRed(P)), std::uint8_t(qGreen(P)), std::uint8_t(qBlue(P))};
}

// The picture as rows of characters: '.' ground, 'p' pen (red), 'b' brush
// (green), '?' anything else.
std::vector<std::string> Rows(const QImage& Image) {
    std::vector<std::string> Result;
    for (int Y = 0; Y < Image.height(); ++Y) {
        std::string Row;
        for (int X = 0; X < Image.width(); ++X) {
            const TColor C = At(Image, X, Y);
            Row += C == Ground ? '.' : C == Red ? 'p' : C == Green ? 'b' : '?';
        }
        Result.push_back(Row);
    }
    return Result;
}

TEST(SceneCanvas, RectangleOutlinesWithThePenAndFillsWithTheBrushUpToButExcludingX2Y2) {
    QImage Image = Tiny(7, 6);
    Canvas C(Image);
    C.SetPenColor(Red);
    C.SetBrushColor(Green);
    C.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(Rows(Image), (std::vector<std::string>{
                               ".......",
                               ".ppppp.",
                               ".pbbbp.",
                               ".pbbbp.",
                               ".ppppp.",
                               ".......",
                           }));
}

TEST(SceneCanvas, RectangleUnderAClearBrushLeavesItsInside) {
    QImage Image = Tiny(5, 5);
    Canvas C(Image);
    C.SetPenColor(Red);
    C.SetBrushStyle(TBrushStyle::Clear);
    C.Rectangle(0, 0, 4, 4);
    EXPECT_EQ(Rows(Image), (std::vector<std::string>{"pppp.", "p..p.", "p..p.", "pppp.", "....."}));
}

TEST(SceneCanvas, ShapesReachingPastTheEdgeAreCutOff) {
    QImage Image = Tiny(4, 4);
    Canvas C(Image);
    C.SetPenColor(Red);
    C.SetBrushColor(Green);
    C.Rectangle(-3, 2, 10, 10);
    C.Ellipse(-5, -5, 2, 2);
    C.MovePen(-2, 0);
    C.LineTo(9, 0);
    EXPECT_EQ(Rows(Image)[2], "pppp");
    EXPECT_EQ(Rows(Image)[3], "bbbb");
}

// A colour given to a clear brush makes it solid again.
TEST(SceneCanvas, BrushColourMakesAClearBrushSolid) {
    QImage Image = Tiny(3, 3);
    Canvas C(Image);
    C.SetPenColor(Red);
    C.SetBrushStyle(TBrushStyle::Clear);
    C.SetBrushColor(Green);
    C.Rectangle(0, 0, 3, 3);
    EXPECT_EQ(Rows(Image), (std::vector<std::string>{"ppp", "pbp", "ppp"}));
}

struct TLineCase {
    TPoint From, To;
    std::vector<TPoint> Painted;
};

class SceneCanvasLine : public testing::TestWithParam<TLineCase> {};

TEST_P(SceneCanvasLine, PaintsFromTheCurrentPointUpToButExcludingTheEnd) {
    const TLineCase& Case = GetParam();
    QImage Image = Tiny(6, 6);
    Canvas C(Image);
    C.SetPenColor(Red);
    C.MovePen(Case.From.X, Case.From.Y);
    C.LineTo(Case.To.X, Case.To.Y);
    std::set<std::pair<int, int>> Expected, Actual;
    for (TPoint P : Case.Painted)
        Expected.insert({P.X, P.Y});
    for (int Y = 0; Y < 6; ++Y)
        for (int X = 0; X < 6; ++X)
            if (At(Image, X, Y) == Red)
                Actual.insert({X, Y});
    EXPECT_EQ(Actual, Expected);
}

INSTANTIATE_TEST_SUITE_P(
    , SceneCanvasLine,
    testing::Values(TLineCase{{1, 1}, {4, 1}, {{1, 1}, {2, 1}, {3, 1}}},
                    TLineCase{{4, 1}, {1, 1}, {{4, 1}, {3, 1}, {2, 1}}},
                    TLineCase{{2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
                    TLineCase{{2, 5}, {2, 3}, {{2, 5}, {2, 4}}},
                    TLineCase{{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
                    TLineCase{{4, 4}, {0, 0}, {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
                    TLineCase{{1, 4}, {4, 1}, {{1, 4}, {2, 3}, {3, 2}}},
                    TLineCase{{3, 3}, {4, 3}, {{3, 3}}}, TLineCase{{3, 3}, {3, 3}, {}}));

TEST(SceneCanvas, LinesJoinWithoutDoublingTheCorner) {
    QImage Image = Tiny(5, 5);
    Canvas C(Image);
    C.SetPenColor(Red);
    C.MovePen(0, 0);
    C.LineTo(3, 0);
    C.LineTo(3, 3);
    EXPECT_EQ(Rows(Image), (std::vector<std::string>{"pppp.", "...p.", "...p.", ".....", "....."}));
}

TEST(SceneCanvas, SmallEllipseIsARoundDiscWithItsCornersCut) {
    QImage Image = Tiny(10, 10);
    Canvas C(Image);
    C.SetPenColor(Green);
    C.SetBrushColor(Green);
    C.Ellipse(1, 1, 9, 9);
    EXPECT_EQ(Rows(Image), (std::vector<std::string>{
                               "..........",
                               "...bbbb...",
                               "..bbbbbb..",
                               ".bbbbbbbb.",
                               ".bbbbbbbb.",
                               ".bbbbbbbb.",
                               ".bbbbbbbb.",
                               "..bbbbbb..",
                               "...bbbb...",
                               "..........",
                           }));
}

TEST(SceneCanvas, EllipseRimIsOnePixelOfPenAroundTheBrush) {
    QImage Image = Tiny(18, 18);
    Canvas C(Image);
    C.SetPenColor(Red);
    C.SetBrushColor(Green);
    C.Ellipse(0, 0, 18, 18);
    const std::vector<std::string> R = Rows(Image);
    EXPECT_EQ(R[0], "......pppppp......");
    EXPECT_EQ(R[9], "pbbbbbbbbbbbbbbbbp");
    EXPECT_EQ(R[17], R[0]);
    // Every pen pixel touches the outside; every brush pixel is enclosed.
    for (int Y = 0; Y < 18; ++Y)
        for (int X = 0; X < 18; ++X) {
            const char Here = R[Y][X];
            if (Here == '.')
                continue;
            auto Outside = [&](int x, int y) {
                return x < 0 || y < 0 || x >= 18 || y >= 18 || R[y][x] == '.';
            };
            const bool Edge =
                Outside(X - 1, Y) || Outside(X + 1, Y) || Outside(X, Y - 1) || Outside(X, Y + 1);
            EXPECT_EQ(Here, Edge ? 'p' : 'b') << X << "," << Y;
        }
}

TEST(SceneCanvas, EllipseUnderAClearBrushIsOnlyItsRim) {
    QImage Image = Tiny(8, 8);
    Canvas C(Image);
    C.SetPenColor(Red);
    C.SetBrushStyle(TBrushStyle::Clear);
    C.Ellipse(0, 0, 8, 8);
    EXPECT_EQ(Rows(Image)[4], "p......p");
}

class SceneCanvasEllipseBox : public testing::TestWithParam<std::pair<int, int>> {};

// Whatever its size, an ellipse lies inside its box, touches all four of its
// sides, and is symmetric about both of the box's middle lines.
TEST_P(SceneCanvasEllipseBox, FillsExactlyItsBoxSymmetrically) {
    const auto [W, H] = GetParam();
    QImage Image = Tiny(W + 4, H + 4);
    Canvas C(Image);
    C.SetPenColor(Red);
    C.SetBrushColor(Green);
    C.Ellipse(2, 2, W + 2, H + 2);
    const std::vector<std::string> R = Rows(Image);
    auto Painted = [&](int X, int Y) { return R[Y][X] != '.'; };
    bool Left = false, Right = false, Top = false, Bottom = false;
    for (int Y = 0; Y < H + 4; ++Y)
        for (int X = 0; X < W + 4; ++X) {
            if (!Painted(X, Y))
                continue;
            ASSERT_TRUE(X >= 2 && X <= W + 1 && Y >= 2 && Y <= H + 1) << X << "," << Y;
            Left |= X == 2, Right |= X == W + 1, Top |= Y == 2, Bottom |= Y == H + 1;
            EXPECT_EQ(R[Y][X], R[Y][W + 3 - X]);
            EXPECT_EQ(R[Y][X], R[H + 3 - Y][X]);
        }
    EXPECT_TRUE(Left && Right && Top && Bottom);
}

INSTANTIATE_TEST_SUITE_P(, SceneCanvasEllipseBox,
                         testing::Values(std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 3},
                                         std::pair{5, 5}, std::pair{8, 8}, std::pair{18, 18},
                                         std::pair{9, 4}, std::pair{4, 11}, std::pair{31, 17}));

// The ellipse rule, pixel by pixel: a pixel is the ellipse's when its
// centre lies inside the ellipse inscribed in the box, and rim when one of
// its four neighbours is not.
std::vector<std::string> ExpectedEllipse(int W, int H, int CanvasW, int CanvasH, int X1, int Y1,
                                         bool Filled) {
    auto In = [&](std::int64_t I, std::int64_t J) {
        if (I < 0 || J < 0 || I >= W || J >= H)
            return false;
        const std::int64_t DX = 2 * I + 1 - W, DY = 2 * J + 1 - H;
        return DX * DX * H * H + DY * DY * W * W <= std::int64_t(W) * W * H * H;
    };
    std::vector<std::string> Rows(static_cast<std::size_t>(CanvasH),
                                  std::string(static_cast<std::size_t>(CanvasW), '.'));
    for (int Y = 0; Y < CanvasH; ++Y)
        for (int X = 0; X < CanvasW; ++X) {
            const int I = X - X1, J = Y - Y1;
            if (!In(I, J))
                continue;
            const bool Rim = !In(I - 1, J) || !In(I + 1, J) || !In(I, J - 1) || !In(I, J + 1);
            if (Rim || Filled)
                Rows[static_cast<std::size_t>(Y)][static_cast<std::size_t>(X)] = Rim ? 'p' : 'b';
        }
    return Rows;
}

// Every box size up to 24 x 24 with a solid and a clear brush, boxes taller
// than the canvas keeps the rows of, and boxes cut by the canvas's edges.
TEST(SceneCanvas, EllipseFollowsItsRuleForEveryBoxSize) {
    struct TBox {
        int X1, Y1, W, H;
    };
    std::vector<TBox> Boxes;
    for (int W = 1; W <= 24; ++W)
        for (int H = 1; H <= 24; ++H)
            Boxes.push_back({3, 2, W, H});
    for (TBox Big : {TBox{1, 1, 70, 66}, TBox{4, 0, 5, 90}, TBox{0, 3, 96, 9}})
        Boxes.push_back(Big);
    for (TBox Cut : {TBox{-4, 5, 11, 9}, TBox{90, -3, 12, 8}, TBox{40, 88, 18, 18}})
        Boxes.push_back(Cut);
    for (const TBox& Box : Boxes)
        for (bool Filled : {true, false}) {
            SCOPED_TRACE(testing::Message() << Box.W << " x " << Box.H << " at (" << Box.X1 << ", "
                                            << Box.Y1 << ")" << (Filled ? "" : ", clear brush"));
            QImage Image = Tiny(100, 95);
            Canvas C(Image);
            C.SetPenColor(Red);
            C.SetBrushColor(Green);
            if (!Filled)
                C.SetBrushStyle(TBrushStyle::Clear);
            C.Ellipse(Box.X1, Box.Y1, Box.X1 + Box.W, Box.Y1 + Box.H);
            EXPECT_EQ(Rows(Image), ExpectedEllipse(Box.W, Box.H, 100, 95, Box.X1, Box.Y1, Filled));
            if (HasFailure())
                return;
        }
}

// Pen and brush of one colour, as on the large board, paint the same
// pixels in that colour; boxes given corner first or last are the same box.
TEST(SceneCanvas, EllipseOfOneColourAndReversedCorners) {
    QImage Image = Tiny(30, 30), Expected = Tiny(30, 30);
    {
        Canvas C(Expected);
        C.SetPenColor(Red);
        C.SetBrushColor(Green);
        C.Ellipse(2, 3, 20, 21);
    }
    Canvas C(Image);
    C.SetPenColor(Green);
    C.SetBrushColor(Green);
    C.Ellipse(20, 21, 2, 3);
    std::vector<std::string> Want = Rows(Expected);
    for (std::string& Row : Want)
        for (char& Ch : Row)
            Ch = Ch == 'p' ? 'b' : Ch;
    EXPECT_EQ(Rows(Image), Want);
}

TEST(SceneCanvas, DrawPictureCopiesAtItsOwnSize) {
    QImage Picture = Tiny(2, 2);
    Picture.setPixel(1, 1, qRgb(255, 0, 0));
    QImage Image = Tiny(5, 5);
    Image.fill(qRgb(0, 255, 0));
    Canvas C(Image);
    C.DrawPicture(2, 1, Picture);
    EXPECT_EQ(Rows(Image), (std::vector<std::string>{"bbbbb", "bb..b", "bb.pb", "bbbbb", "bbbbb"}));
}

TEST(SceneCanvas, StretchPictureFillsTheBoxUpToButExcludingItsRightAndBottom) {
    QImage Picture = Tiny(2, 1);
    Picture.setPixel(1, 0, qRgb(255, 0, 0));
    QImage Image = Tiny(6, 4);
    Image.fill(qRgb(0, 255, 0));
    Canvas C(Image);
    C.StretchPicture({1, 1, 5, 3}, Picture);
    EXPECT_EQ(Rows(Image), (std::vector<std::string>{"bbbbbb", "b..ppb", "b..ppb", "bbbbbb"}));
}

// A picture whose every pixel has a colour of its own.
QImage Numbered(int W, int H) {
    QImage Picture(W, H, QImage::Format_RGB32);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            Picture.setPixel(X, Y, qRgb(X, Y, 77));
    return Picture;
}

// Pictures widened, narrowed, kept, and boxes reaching past the canvas on
// every side: each pixel of the box shows the picture's pixel under its
// centre, column (2i + 1) SW / 2W for box column i, and the row likewise.
TEST(SceneCanvas, StretchPictureShowsThePixelUnderEachCentre) {
    const std::pair<int, int> Sizes[] = {{1, 1}, {3, 2}, {10, 7}, {7, 10}, {13, 13}, {32, 1}};
    const TRect Boxes[] = {{2, 3, 30, 20},   {0, 0, 7, 10},  {5, 5, 8, 6},   {-6, -4, 20, 9},
                           {20, 15, 48, 40}, {-3, 2, 50, 5}, {1, 1, 14, 27}, {4, -9, 5, 35}};
    for (const auto& [SW, SH] : Sizes)
        for (const TRect& Box : Boxes) {
            SCOPED_TRACE(testing::Message()
                         << SW << "x" << SH << " into (" << Box.Left << ", " << Box.Top << ", "
                         << Box.Right << ", " << Box.Bottom << ")");
            const QImage Picture = Numbered(SW, SH);
            QImage Image = Tiny(40, 30);
            Canvas C(Image);
            C.StretchPicture(Box, Picture);
            int Wrong = 0;
            for (int Y = 0; Y < 30; ++Y)
                for (int X = 0; X < 40; ++X) {
                    QRgb Expected = qRgb(Ground.R, Ground.G, Ground.B);
                    if (X >= Box.Left && X < Box.Right && Y >= Box.Top && Y < Box.Bottom)
                        Expected = Picture.pixel((2 * (X - Box.Left) + 1) * SW / (2 * Box.Width()),
                                                 (2 * (Y - Box.Top) + 1) * SH / (2 * Box.Height()));
                    Wrong += Image.pixel(X, Y) != Expected;
                }
            EXPECT_EQ(Wrong, 0);
        }
}

// An opaque picture copied as it is gives what DrawPicture gives, wherever
// it lies, also past the canvas's edges.
TEST(SceneCanvas, DrawOpaquePictureCopiesAsDrawPictureDoes) {
    const QImage Picture = Numbered(13, 9);
    for (const TPoint At : {TPoint{0, 0}, TPoint{5, 3}, TPoint{-4, -2}, TPoint{30, 25},
                            TPoint{-20, 0}, TPoint{0, 40}}) {
        QImage Expected = Tiny(36, 30), Image = Tiny(36, 30);
        {
            Canvas C(Expected);
            C.DrawPicture(At.X, At.Y, Picture);
        }
        Canvas C(Image);
        C.DrawOpaquePicture(At.X, At.Y, Picture);
        EXPECT_TRUE(Image == Expected) << At.X << ", " << At.Y;
    }
}

// Stretching the canvas's own picture shows the picture as it was before.
TEST(SceneCanvas, StretchPictureOfItsOwnPictureReadsItUnchanged) {
    QImage Image = Numbered(12, 8);
    const QImage Before = Image.copy();
    QImage Expected = Image.copy();
    {
        Canvas C(Expected);
        C.StretchPicture({2, 1, 12, 8}, Before);
    }
    Canvas C(Image);
    C.StretchPicture({2, 1, 12, 8}, Image);
    EXPECT_TRUE(Image == Expected);
}

TEST(SceneCanvas, TextUnderAClearBrushPaintsOnlyGlyphsBelowAndRightOfItsCorner) {
    QImage Image = Tiny(60, 30);
    Canvas C(Image);
    C.SetFontColor(Red);
    C.SetBrushStyle(TBrushStyle::Clear);
    C.PutText(10, 8, QStringLiteral(u"Ждём"));
    int Glyph = 0, Other = 0, MinX = 99, MinY = 99, MaxY = 0;
    for (int Y = 0; Y < 30; ++Y)
        for (int X = 0; X < 60; ++X) {
            const TColor P = At(Image, X, Y);
            if (P == Red) {
                ++Glyph;
                MinX = std::min(MinX, X), MinY = std::min(MinY, Y), MaxY = std::max(MaxY, Y);
            } else if (!(P == Ground)) {
                ++Other;
            }
        }
    EXPECT_GT(Glyph, 10);
    EXPECT_EQ(Other, 0); // no anti-aliased fringe and no background box
    EXPECT_GE(MinX, 10);
    EXPECT_LE(MinX, 12);
    EXPECT_GE(MinY, 8);
    EXPECT_LE(MaxY, 8 + 13);
}

TEST(SceneCanvas, TextUnderASolidBrushFillsItsBox) {
    QImage Image = Tiny(60, 30);
    Canvas C(Image);
    C.SetFontColor(Red);
    C.SetBrushColor(Green);
    C.PutText(10, 8, QStringLiteral(u"Ждём"));
    EXPECT_EQ(At(Image, 10, 8), Green);
    EXPECT_EQ(At(Image, 9, 8), Ground);
    EXPECT_EQ(At(Image, 10, 7), Ground);
}

// The text rule, as one piece: the glyphs of the whole text laid out on
// whole-pixel advances, rendered together as grey coverage, and every pixel
// covered to 96 of 255 or more painted; under a solid brush the text's box
// is filled first.
QImage ExpectedText(int W, int H, int X, int Y, const QString& Text, bool Solid) {
    const QRawFont Font = GameFont(8);
    const QList<quint32> Glyphs = Font.glyphIndexesForString(Text);
    QList<QPointF> Positions;
    int Width = 0;
    for (const QPointF& Advance : Font.advancesForGlyphIndexes(Glyphs)) {
        Positions.append(QPointF(Width, 0));
        Width += static_cast<int>(std::lround(Advance.x()));
    }
    const int Ascent = static_cast<int>(std::lround(Font.ascent()));
    const int Height = Ascent + static_cast<int>(std::lround(Font.descent()));
    QImage Coverage(W, H, QImage::Format_Grayscale8);
    Coverage.fill(0);
    {
        QPainter Painter(&Coverage);
        Painter.setPen(Qt::white);
        QGlyphRun Run;
        Run.setRawFont(Font);
        Run.setGlyphIndexes(Glyphs);
        Run.setPositions(Positions);
        Painter.drawGlyphRun(QPointF(X, Y + Ascent), Run);
    }
    QImage Expected = Tiny(W, H);
    for (int PY = 0; PY < H; ++PY)
        for (int PX = 0; PX < W; ++PX) {
            if (Coverage.constScanLine(PY)[PX] >= 96)
                Expected.setPixel(PX, PY, qRgb(Red.R, Red.G, Red.B));
            else if (Solid && PX >= X && PX < X + Width && PY >= Y && PY < Y + Height)
                Expected.setPixel(PX, PY, qRgb(Green.R, Green.G, Green.B));
        }
    return Expected;
}

// Every character of code page 1251 beside every other, in one string in
// which each ordered pair of bytes follows once (a de Bruijn sequence), cut
// into lines that overlap by one character: painted glyph by glyph, the
// text has the pixels of the whole text rendered in one piece.
TEST(SceneCanvasText, EveryPairOfCharactersAsRenderedInOnePiece) {
    std::vector<int> Sequence, Word(3, 0);
    auto Build = [&](auto& Self, int T, int P) -> void {
        if (T > 2) {
            if (2 % P == 0)
                for (int j = 1; j <= P; ++j)
                    Sequence.push_back(Word[static_cast<std::size_t>(j)]);
            return;
        }
        Word[static_cast<std::size_t>(T)] = Word[static_cast<std::size_t>(T - P)];
        Self(Self, T + 1, P);
        for (int j = Word[static_cast<std::size_t>(T - P)] + 1; j < 256; ++j) {
            Word[static_cast<std::size_t>(T)] = j;
            Self(Self, T + 1, T);
        }
    };
    Build(Build, 1, 1);
    ASSERT_EQ(Sequence.size(), 65536u);
    Sequence.push_back(Sequence.front());
    std::string Bytes;
    for (int Byte : Sequence)
        Bytes += static_cast<char>(Byte);

    constexpr std::size_t LineLength = 160;
    int Wrong = 0;
    for (std::size_t Start = 0; Start + 1 < Bytes.size(); Start += LineLength - 1) {
        QString Line;
        for (const char Byte : std::string_view(Bytes).substr(Start, LineLength))
            Line.append(
                QChar(static_cast<char16_t>(Cp1251CodePoint(static_cast<std::uint8_t>(Byte)))));
        const bool Solid = Start % 7 == 0;
        QImage Image = Tiny(1400, 24);
        Canvas C(Image);
        C.SetFontColor(Red);
        if (Solid)
            C.SetBrushColor(Green);
        else
            C.SetBrushStyle(TBrushStyle::Clear);
        C.PutText(3, 5, Line);
        const bool Same = Image == ExpectedText(1400, 24, 3, 5, Line, Solid);
        Wrong += !Same;
        EXPECT_TRUE(Same) << "the line from byte " << Start;
        if (Wrong > 3)
            return;
    }
}

// Text with characters outside the code page, and cut by the canvas's edges.
TEST(SceneCanvasText, OtherCharactersAndEdgesAsRenderedInOnePiece) {
    const QString Texts[] = {QStringLiteral(u"Ωμέγα — 漢字 ok"),
                             QStringLiteral(u"Жук: -2147483648"), QStringLiteral(u"jjj___WWW"),
                             QStringLiteral(u"\U0001F600 x")};
    for (const QString& Text : Texts)
        for (const TPoint At : {TPoint{2, 4}, TPoint{-9, -6}, TPoint{50, 10}}) {
            QImage Image = Tiny(90, 20);
            Canvas C(Image);
            C.SetFontColor(Red);
            C.SetBrushStyle(TBrushStyle::Clear);
            C.PutText(At.X, At.Y, Text);
            EXPECT_TRUE(Image == ExpectedText(90, 20, At.X, At.Y, Text, false))
                << Text.toStdString() << " at " << At.X << ", " << At.Y;
        }
}

} // namespace
} // namespace kvirlan
