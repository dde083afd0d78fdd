// The window picture, drawn from hand-made game states and checked pixel by
// pixel: the board in both sizes, process discs and their direction marks,
// the ranked scoreboard with its bars, the button row, the counters and the
// result panel. Texts are checked by where their glyphs appear.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "engine/records.h"
#include "scene/canvas.h"
#include "scene/layout.h"
#include "scene/scene.h"

namespace kvirlan {
namespace {

constexpr TColor White{255, 255, 255};
constexpr TColor Black{0, 0, 0};
// The frame of the large board and the grid lines of the small one are expected in this colour.
constexpr TColor Grey{180, 180, 180};
// Expected between the dots of the idle large board and in the free cells of the running one.
constexpr TColor Navy{23, 52, 79};

// Reads the red, green and blue of one pixel and drops its alpha. X and Y must lie inside the
// picture, 0 to 717 and 0 to 533 at the default size.
TColor At(const QImage& Image, int X, int Y) {
    const QRgb P = Image.pixel(X, Y);
    return {std::uint8_t(qRed(P)), std::uint8_t(qGreen(P)), std::uint8_t(qBlue(P))};
}

// Turns a colour into text such as "(49,60,102)", so that a failed comparison prints readable
// numbers. std::to_string takes each channel as an integer, where streaming a std::uint8_t would
// print a character.
std::string Show(TColor C) {
    return "(" + std::to_string(C.R) + "," + std::to_string(C.G) + "," + std::to_string(C.B) + ")";
}

// A macro rather than a function, so that a failure is reported at the line of the test that uses
// it. A colour written with braces needs parentheses around it, as in (TColor{49, 60, 102}),
// because the preprocessor would otherwise split it at its commas.
#define EXPECT_PIXEL(Image, X, Y, Color)                                                           \
    EXPECT_EQ(Show(At(Image, X, Y)), Show(Color)) << "at (" << (X) << ", " << (Y) << ")"

// The common ground of the tests: they change the state S, call Draw, then read Picture directly
// or through Count, HasText and Differs. Those helpers look at the last picture drawn, so a change
// to S shows in them only after another Draw.
class ScenePicture : public testing::Test {
  protected:
    // Starts with every cell free. Cells are numbered from 1, and the loop covers the large field,
    // so cells beyond the small field are set as well.
    ScenePicture() {
        for (int x = 1; x <= MaxFieldSize; ++x)
            for (int y = 1; y <= MaxFieldSize; ++y)
                S.Field[x][y].Free = true;
    }

    // Draws S into a new picture filled with magenta, so that a pixel DrawScene leaves untouched
    // stands out. The result is a reference to the member: the next Draw changes what it shows,
    // and a test that compares two pictures has to keep a copy of the first.
    const QImage& Draw() {
        Picture = QImage(DefaultBufferWidth, DefaultBufferHeight, QImage::Format_RGB32);
        Picture.fill(Qt::magenta);
        DrawScene(Picture, S);
        return Picture;
    }

    // Fills slots 1 to Count with names, colours and generation limits. The process counts stay as
    // they were, so a test that needs a ranking sets them itself.
    void Load(int Count) {
        S.ProgramCount = static_cast<std::uint8_t>(Count);
        for (int k = 1; k <= Count; ++k) {
            S.Programs[k].Name.Assign("prog" + std::to_string(k));
            S.Programs[k].Color = S.ProgramColors[k];
            S.Programs[k].MaxGeneration = k;
        }
    }

    // Puts a process of program k into a cell. The colour comes from S.ProgramColors, so Load need
    // not have been called, and ProcessCount is not raised, so the scoreboard does not follow.
    void Place(int x, int y, int k, std::uint8_t Dir) {
        TCell& Cell = S.Field[x][y];
        Cell.Free = false;
        Cell.Owner = static_cast<std::uint8_t>(k);
        Cell.Dir = Dir;
        Cell.Prog.Color = S.ProgramColors[k];
    }

    // Whether any pixel of the box (last column and row included) differs
    // from the same box of Other.
    bool Differs(const QImage& Other, int X1, int Y1, int X2, int Y2) const {
        for (int y = Y1; y <= Y2; ++y)
            for (int x = X1; x <= X2; ++x)
                if (Picture.pixel(x, y) != Other.pixel(x, y))
                    return true;
        return false;
    }

    // Counts exact matches only: a glyph's blended edge pixel is not White. The last column and
    // row belong to the box, so 11 to 408 is 398 pixels a side.
    int Count(TColor Color, int X1, int Y1, int X2, int Y2) const {
        int N = 0;
        for (int y = Y1; y <= Y2; ++y)
            for (int x = X1; x <= X2; ++x)
                N += At(Picture, x, y) == Color;
        return N;
    }

    // One pure white pixel is enough. White frames, rims and marks count as well as glyphs, so the
    // choice of box decides what the answer means.
    bool HasText(int X1, int Y1, int X2, int Y2) const { return Count(White, X1, Y1, X2, Y2) > 0; }

    // Has to be declared before S: members are initialised in order of declaration, and S is bound
    // to the object held here.
    std::unique_ptr<TGameState> Owned = std::make_unique<TGameState>();
    TGameState& S = *Owned;
    QImage Picture;
};

TEST_F(ScenePicture, IdleLargeBoardIsANavySquareOfBlackDots) {
    const QImage& P = Draw();
    // The frame is 400 pixels a side, 40 cells of 10, so it runs from 10 to 409 and position 410
    // is already outside.
    for (auto [x, y] : {std::pair{10, 10}, {409, 10}, {10, 409}, {409, 409}, {200, 10}, {10, 200}})
        EXPECT_PIXEL(P, x, y, Grey);
    EXPECT_NE(At(P, 410, 200), Grey);
    EXPECT_NE(At(P, 200, 410), Grey);
    // The first dot fills the box (11, 11, 19, 19) with its corners cut.
    EXPECT_PIXEL(P, 11, 14, Black);
    EXPECT_PIXEL(P, 18, 15, Black);
    EXPECT_PIXEL(P, 14, 11, Black);
    EXPECT_PIXEL(P, 15, 18, Black);
    EXPECT_PIXEL(P, 11, 11, Navy);
    EXPECT_PIXEL(P, 18, 18, Navy);
    // Navy between dots, and the last dot in the bottom-right cell.
    EXPECT_PIXEL(P, 19, 14, Navy);
    EXPECT_PIXEL(P, 20, 14, Navy);
    EXPECT_PIXEL(P, 14, 19, Navy);
    EXPECT_PIXEL(P, 404, 404, Black);
    EXPECT_PIXEL(P, 408, 404, Black);
    EXPECT_PIXEL(P, 404, 408, Black);
    // The last cell starts at 400 and its dot covers 401 to 408, which is why the box ends there.
    // A dot has 64 - 12 = 52 pixels.
    EXPECT_EQ(Count(Black, 11, 11, 408, 408), 1600 * 52); // 8 x 8 discs, 12 corner pixels cut
}

TEST_F(ScenePicture, IdleSmallBoardIsABareGridOverTheBackground) {
    SetSmallField(S);
    Place(5, 5, 1, DirLeft); // not shown between games
    const QImage& P = Draw();
    // Twenty cells need 21 lines, at 10, 30 and so on to 410. Of the places tested along each
    // line, 215 lies between two crossings, where only that line itself can be grey.
    for (int i = 0; i <= 20; ++i) {
        const int Line = 10 + 20 * i;
        for (int t : {10, 11, 215, 409, 410}) {
            EXPECT_PIXEL(P, Line, t, Grey);
            EXPECT_PIXEL(P, t, Line, Grey);
        }
    }
    EXPECT_NE(At(P, 411, 100), Grey);
    EXPECT_NE(At(P, 100, 411), Grey);
    EXPECT_NE(At(P, 100, 9), Grey);
    // Inside the cells the gradient shows: the same colour across a row,
    // brighter lower down, and nothing drawn for the process.
    EXPECT_EQ(At(P, 20, 20), At(P, 415, 20));
    EXPECT_EQ(At(P, 20, 400), At(P, 415, 400));
    EXPECT_GT(At(P, 20, 400).G, At(P, 20, 20).G + 40);
    // Cell (5, 5) starts at 90, so 91 to 109 is its inside without the grid lines. Column 415 in
    // the next check is to the right of the board and shows the bare background of the same row.
    EXPECT_EQ(Count(Grey, 91, 91, 109, 109), 0);
    EXPECT_EQ(At(P, 100, 100), At(P, 415, 100));
}

TEST_F(ScenePicture, BackgroundIsPlainNavyAtTheTopAndBrightensDownwards) {
    const QImage& P = Draw();
    EXPECT_PIXEL(P, 0, 0, (TColor{49, 60, 102}));
    EXPECT_PIXEL(P, 717, 60, (TColor{49, 60, 102}));
    // The last pixel of the 718 x 534 picture, where the gradient is at its end; its channels are
    // checked to within 2.
    const TColor Bottom = At(P, 717, 533);
    EXPECT_NEAR(Bottom.R, 104, 2);
    EXPECT_NEAR(Bottom.G, 143, 2);
    EXPECT_NEAR(Bottom.B, 161, 2);
}

struct TMarkCase {
    bool Large;
    std::uint8_t Dir;
    // The white pixels of the mark relative to the cell's corner (L, T).
    std::vector<std::pair<int, int>> Mark;
};

class SceneProcess : public ScenePicture, public testing::WithParamInterface<TMarkCase> {};

// A process at x = 3, y = 5 (large: L = 30, T = 50; small: L = 50, T = 90).
TEST_P(SceneProcess, IsADiscInItsColourWithTheMarkOfItsDirection) {
    const TMarkCase& Case = GetParam();
    if (!Case.Large)
        SetSmallField(S);
    // Without this no process would be drawn: between games the board shows only its dots or its
    // bare grid.
    S.Running = true;
    Place(3, 5, 7, Case.Dir);
    const TColor Color = S.ProgramColors[7];
    // CellSize has to be read after SetSmallField, which changes the cells from 10 to 20 pixels.
    const int CS = S.CellSize, L = 2 * CS + 10, T = 4 * CS + 10;
    const QImage& P = Draw();

    for (auto [dx, dy] : Case.Mark)
        EXPECT_PIXEL(P, L + dx, T + dy, White);
    const int Last = CS - 2; // the disc's box runs from L + 1 to L + CS - 2
    int Whites = 0;
    for (int y = 1; y <= Last; ++y)
        for (int x = 1; x <= Last; ++x) {
            const TColor Here = At(P, L + x, T + y);
            Whites += Here == White;
            // The disc's middle row and column span its whole box.
            if (y == CS / 2 || x == CS / 2) {
                // White is allowed because the mark, and on the small field the rim too, can lie
                // on the middle row or column.
                EXPECT_TRUE(Here == Color || Here == White) << x << "," << y;
            }
        }
    if (Case.Large) {
        // On the large field the disc has no rim, so the one white pixel is the mark.
        EXPECT_EQ(Whites, 1);
        EXPECT_PIXEL(P, L + 1, T + 1, Navy);
        EXPECT_PIXEL(P, L + 9, T + 4, Navy);
        EXPECT_PIXEL(P, L + 4, T + 9, Navy);
    } else {
        // The white rim, the coloured inside, the background outside the box.
        EXPECT_PIXEL(P, L + 1, T + 10, White);
        EXPECT_PIXEL(P, L + 18, T + 10, White);
        EXPECT_PIXEL(P, L + 10, T + 1, White);
        EXPECT_PIXEL(P, L + 2, T + 10, Color);
        EXPECT_EQ(At(P, L + 19, T + 10), At(P, 415, T + 10));
        // Besides the rim, only the mark is white.
        S.Field[3][5].Dir = 0;
        // Draws the same process without a mark into the Picture that P refers to, so Whites had
        // to be counted before this. What remains white is the rim, and the difference is the
        // number of mark pixels, 8 for each small mark.
        Draw();
        EXPECT_EQ(Whites - Count(White, L + 1, T + 1, L + Last, T + Last),
                  static_cast<int>(Case.Mark.size()));
    }
}

// The marks are mirror images, which helps when one is changed. Right is left with x replaced by 9
// - x on the large field (2 becomes 7) and by 19 - x on the small one (4 becomes 15). Up and down
// are left and right with x and y exchanged.
INSTANTIATE_TEST_SUITE_P(
    , SceneProcess,
    testing::Values(
        TMarkCase{true, DirLeft, {{2, 4}}}, TMarkCase{true, DirUp, {{4, 2}}},
        TMarkCase{true, DirRight, {{7, 4}}}, TMarkCase{true, DirDown, {{4, 7}}},
        // Small field: two strokes each, their second points left out.
        TMarkCase{
            false, DirLeft, {{7, 13}, {6, 12}, {5, 11}, {4, 10}, {4, 9}, {5, 8}, {6, 7}, {7, 6}}},
        TMarkCase{
            false, DirUp, {{13, 7}, {12, 6}, {11, 5}, {10, 4}, {9, 4}, {8, 5}, {7, 6}, {6, 7}}},
        TMarkCase{false,
                  DirRight,
                  {{12, 13}, {13, 12}, {14, 11}, {15, 10}, {15, 9}, {14, 8}, {13, 7}, {12, 6}}},
        TMarkCase{false,
                  DirDown,
                  {{13, 12}, {12, 13}, {11, 14}, {10, 15}, {9, 15}, {8, 14}, {7, 13}, {6, 12}}}));

TEST_F(ScenePicture, UnknownDirectionGetsNoMark) {
    S.Running = true;
    // 9 is none of the four directions; the disc is still drawn, in its colour and without white.
    Place(3, 5, 2, 9);
    Draw();
    EXPECT_EQ(Count(White, 31, 51, 38, 58), 0);
    EXPECT_PIXEL(Picture, 35, 55, S.ProgramColors[2]);
}

TEST_F(ScenePicture, RunningBoardShowsProcessesOnlyAndTheCornerCell) {
    S.Running = true;
    Place(40, 1, 3, DirRight);
    Place(5, 5, 1, DirUp);
    // Has to follow Place, which clears Free. The colour and direction left in the cell must not
    // show once it is free.
    S.Field[5][5].Free = true; // a process that has gone: its cell shows the board
    const QImage& P = Draw();
    // Cell (40, 1) starts at (400, 10), so these are the leftmost and the topmost pixels of its
    // disc; the frame at column 409 must survive beside it.
    EXPECT_PIXEL(P, 401, 14, S.ProgramColors[3]);
    EXPECT_PIXEL(P, 404, 11, S.ProgramColors[3]);
    EXPECT_PIXEL(P, 409, 14, Grey);
    // All 8 x 8 pixels where a dot or disc would be are navy: a running board has no dots.
    EXPECT_EQ(Count(Navy, 51, 51, 58, 58), 64);
    EXPECT_EQ(Count(Black, 11, 11, 408, 408), 0);
}

TEST_F(ScenePicture, IdleBoardShowsDotsEvenWhereAProcessStands) {
    Place(3, 5, 1, DirRight);
    Draw();
    EXPECT_PIXEL(Picture, 35, 55, Black);
    EXPECT_EQ(Count(White, 31, 51, 38, 58), 0);
}

TEST_F(ScenePicture, CellsOutsideTheSmallFieldAreNotDrawn) {
    SetSmallField(S);
    S.Running = true;
    Place(21, 1, 1, DirRight); // left over from a large game
    Place(1, 21, 1, DirRight);
    Draw();
    EXPECT_EQ(Count(S.ProgramColors[1], 11, 11, 409, 409), 0);
}

// Row r has its text at y = 15 r + 15 and its colour box at y + 2 .. y + 11.
int RowTop(int r) {
    // Rows count from 1: row 1 is at 30, row 15 at 240.
    return 15 * r + 15;
}

TEST_F(ScenePicture, RunningScoreboardIsRankedWithBarsBehindEliminatedPrograms) {
    Load(4);
    S.Running = true;
    for (int k = 1; k <= 4; ++k)
        S.ProcessCount[k] = (k % 2) ? 3 : 0;
    const QImage& P = Draw();
    // The counts are 3, 0, 3, 0. Programs 1 and 3 tie and keep their load order, then come 2 and
    // 4, which have no processes left and get the bars in rows 3 and 4.
    const int Expected[] = {1, 3, 2, 4};
    for (int r = 1; r <= 4; ++r) {
        const int y = RowTop(r);
        EXPECT_PIXEL(P, 483, y + 7, S.ProgramColors[Expected[r - 1]]);
        EXPECT_PIXEL(P, 478, y + 2, White);
        EXPECT_PIXEL(P, 487, y + 11, White);
        const bool Bar = r >= 3;
        const TColor Frame = At(P, 426, y + 5);
        EXPECT_EQ(Frame == White, Bar) << r;
        if (Bar) {
            EXPECT_PIXEL(P, 699, y, White);
            EXPECT_PIXEL(P, 699, y + 13, White);
            EXPECT_NE(At(P, 700, y + 5), White);
            // The bar is shaded, from this red in its first row under the frame to the darker one
            // in its last.
            EXPECT_PIXEL(P, 430, y + 1, (TColor{151, 0, 0}));
            EXPECT_PIXEL(P, 430, y + 12, (TColor{82, 0, 0}));
        }
        EXPECT_TRUE(HasText(437, y, 450, y + 13)) << "place of row " << r;
        EXPECT_TRUE(HasText(490, y, 505, y + 13)) << "number of row " << r;
        EXPECT_TRUE(HasText(510, y, 595, y + 13)) << "name of row " << r;
        EXPECT_TRUE(HasText(600, y, 620, y + 13)) << "count of row " << r;
        EXPECT_TRUE(HasText(662, y, 690, y + 13)) << "generation of row " << r;
    }
    EXPECT_FALSE(HasText(426, RowTop(5), 700, RowTop(5) + 13));
}

TEST_F(ScenePicture, ScoreboardKeepsLoadOrderWithoutBarsOutsideATimerDrivenGame) {
    Load(4);
    for (int k = 1; k <= 4; ++k)
        S.ProcessCount[k] = (k % 2) ? 3 : 0;
    // First between games, then in a running tournament. The counts are those that give the order
    // 1, 3, 2, 4 in the test above; here the rows must stay 1, 2, 3, 4.
    for (bool Tournament : {false, true}) {
        S.Running = Tournament;
        S.TournamentActive = Tournament;
        const QImage& P = Draw();
        for (int r = 1; r <= 4; ++r) {
            EXPECT_PIXEL(P, 483, RowTop(r) + 7, S.ProgramColors[r]);
            EXPECT_EQ(Count(TColor{151, 0, 0}, 427, RowTop(r), 698, RowTop(r) + 13), 0);
        }
    }
}

TEST_F(ScenePicture, FifteenProgramsFillRowsDownToTheLastColourBox) {
    Load(15);
    const QImage& P = Draw();
    // Row 15 has its text at 240, so its colour box runs from 242 to 251.
    EXPECT_PIXEL(P, 478, 242, White);
    EXPECT_PIXEL(P, 487, 251, White);
    EXPECT_PIXEL(P, 483, 247, S.ProgramColors[15]);
    EXPECT_NE(At(P, 483, 252), White);
    EXPECT_TRUE(HasText(437, 240, 450, 253));
}

TEST_F(ScenePicture, HeaderOnlyWithProgramsAndSpanningTheColumns) {
    Draw();
    EXPECT_FALSE(HasText(420, 5, 717, 22));
    Load(1);
    Draw();
    // The starting values are chosen so that a header without any white pixel fails: MinX would
    // stay 9999 and break the upper limit of 427.
    int MinX = 9999, MaxX = 0;
    for (int y = 8; y <= 21; ++y)
        for (int x = 420; x < 718; ++x)
            if (At(Picture, x, y) == White)
                MinX = std::min(MinX, x), MaxX = std::max(MaxX, x);
    EXPECT_GE(MinX, 424);
    EXPECT_LE(MinX, 427);
    EXPECT_GT(MaxX, 660); // "Поколение" over its column at 662
    EXPECT_LT(MaxX, 705);
}

TEST_F(ScenePicture, ButtonRowShowsTournamentOrSpeedButtons) {
    const QImage Open(QStringLiteral(":/kvirlan/open.png"));
    const QImage Tournament(QStringLiteral(":/kvirlan/tournament.png"));
    const QImage Speed1(QStringLiteral(":/kvirlan/speed1.png"));
    const QImage Speed2(QStringLiteral(":/kvirlan/speed2.png"));
    ASSERT_FALSE(Open.isNull());
    auto Shows = [this](const QImage& Icon, int X, int Y) {
        // QImage's comparison takes the format into account, so the icon is converted to the
        // format of the picture first. The match is exact, pixel by pixel.
        return Picture.copy(X, Y, 32, 32) == Icon.convertToFormat(QImage::Format_RGB32);
    };
    // The place at x = 160 is shared: the tournament button and the field size text show between
    // games, the two speed buttons during one.
    for (bool Running : {false, true}) {
        S.Running = Running;
        Draw();
        EXPECT_TRUE(Shows(Open, 16, 432));
        EXPECT_TRUE(HasText(11, 464, 55, 478)) << "открыть";
        EXPECT_TRUE(HasText(59, 464, 100, 478)) << "удалить";
        EXPECT_TRUE(HasText(114, 464, 145, 478)) << "старт";
        EXPECT_EQ(Shows(Tournament, 160, 432), !Running);
        EXPECT_EQ(Shows(Speed1, 160, 432), Running);
        EXPECT_EQ(Shows(Speed2, 208, 432), Running);
        EXPECT_EQ(HasText(159, 464, 200, 478), !Running) << "турнир";
        EXPECT_EQ(HasText(241, 428, 255, 444), !Running) << "размер поля:";
    }
}

TEST_F(ScenePicture, CountersCreditsAndWebAddressAreAlwaysDrawn) {
    Draw();
    EXPECT_TRUE(HasText(310, 433, 400, 446));
    EXPECT_TRUE(HasText(310, 448, 400, 461));
    EXPECT_TRUE(HasText(3, 487, 200, 500));
    EXPECT_TRUE(HasText(598, 487, 708, 500));
    EXPECT_FALSE(HasText(709, 487, 717, 500)); // the address fits inside the client area
}

class SceneResult : public ScenePicture {
  protected:
    // The panel of the 718 x 534 picture is centred on (359, 267).
    static constexpr int cx = DefaultBufferWidth / 2, cy = DefaultBufferHeight / 2;

    // Sets up a finished game won by program 2. Winner is the program's slot number, and the panel
    // takes the colour of its box from it.
    void Win() {
        Load(3);
        S.Running = true;
        S.ProcessCount[2] = 5;
        S.Winner = 2;
        S.ResultShown = true;
    }
};

TEST_F(SceneResult, WinPanelHasItsFrameTheWinnersColourAndFourLines) {
    Win();
    const QImage& P = Draw();
    EXPECT_PIXEL(P, cx - 200, cy - 100, White);
    EXPECT_PIXEL(P, cx + 199, cy + 99, White);
    EXPECT_PIXEL(P, cx - 200, cy + 99, White);
    EXPECT_NE(At(P, cx + 200, cy), White);
    EXPECT_NE(At(P, cx, cy + 100), White);
    EXPECT_PIXEL(P, cx - 190, cy - 88, White);
    EXPECT_PIXEL(P, cx - 181, cy - 79, White);
    EXPECT_PIXEL(P, cx - 185, cy - 83, S.ProgramColors[2]);
    for (int Line = 0; Line < 4; ++Line)
        EXPECT_TRUE(HasText(cx - 175, cy - 90 + 15 * Line, cx + 190, cy - 78 + 15 * Line)) << Line;
    // Starts below the fourth line of text, which ends at cy - 33, and stays one pixel inside the
    // white frame, which would otherwise count as text.
    EXPECT_FALSE(HasText(cx - 199, cy - 30, cx + 198, cy + 98));
}

TEST_F(SceneResult, DrawPanelHasAGreyBoxAndNoGenerationLine) {
    Load(2);
    S.DrawResult = true;
    S.ResultShown = true;
    const QImage& P = Draw();
    EXPECT_PIXEL(P, cx - 190, cy - 88, White);
    EXPECT_PIXEL(P, cx - 185, cy - 83, (TColor{128, 128, 128}));
    for (int Line = 0; Line < 3; ++Line)
        EXPECT_TRUE(HasText(cx - 175, cy - 90 + 15 * Line, cx + 190, cy - 78 + 15 * Line)) << Line;
    // The place where the win panel has its fourth line.
    EXPECT_FALSE(HasText(cx - 175, cy - 45, cx + 190, cy - 33));
}

TEST_F(SceneResult, PanelHidesEverythingBeneathIt) {
    Win();
    Place(20, 20, 2, DirDown);
    // A copy, not a reference: the Draw below replaces Picture, and Differs would then compare it
    // with itself.
    const QImage Busy = Draw();
    // Has to come before the other settings, which it would wipe out. It also replaces the cells
    // the fixture's constructor had marked free.
    S = TGameState{};
    S.ResultShown = true;
    S.Winner = 2;
    Load(3);
    SetSmallField(S);
    Draw();
    // Below the text lines the two panels are identical.
    EXPECT_FALSE(Differs(Busy, cx - 200, cy - 30, cx + 199, cy + 99));
    // Makes sure that the two states really look different outside the panel; otherwise the check
    // above would prove nothing.
    EXPECT_TRUE(Differs(Busy, 11, 11, 150, 150));
}

// Figures given in place of the state's counters show in the counters and
// in the panel exactly as the state's own would.
TEST_F(SceneResult, GivenCountersReplaceTheStatesInCountersAndPanel) {
    Load(2);
    S.DrawResult = true;
    S.ResultShown = true;
    S.ElapsedSeconds = 7;
    S.CycleCount = 50000;
    const QImage Own = Draw();
    S.ElapsedSeconds = 0;
    S.CycleCount = 0;
    const QImage Zero = Draw();
    // Not filled beforehand: DrawScene itself has to set every pixel for this picture to equal
    // Own.
    QImage Given(DefaultBufferWidth, DefaultBufferHeight, QImage::Format_RGB32);
    DrawScene(Given, S, TShownCounters{7, 50000});
    EXPECT_TRUE(Given == Own);
    // Shows that the counters do change the picture, so that the equality above means something.
    EXPECT_FALSE(Given == Zero);
}

TEST_F(ScenePicture, TwoCallsGiveTheSamePicture) {
    Load(3);
    S.Running = true;
    Place(3, 5, 1, DirRight);
    Place(7, 9, 2, DirDown);
    S.ProcessCount[1] = S.ProcessCount[2] = 1;
    const QImage First = Draw();
    QImage Second(DefaultBufferWidth, DefaultBufferHeight, QImage::Format_RGB32);
    // Another fill than Draw's magenta: a pixel that DrawScene left alone would be yellow here and
    // make the pictures differ.
    Second.fill(Qt::yellow);
    DrawScene(Second, S);
    EXPECT_TRUE(First == Second);
}

TEST_F(ScenePicture, NamesInTheCodePageAreDrawnAsCyrillic) {
    Load(1);
    S.Programs[1].Name.Assign("");
    QImage Expected = Draw();
    // Paints on the test's own copy of the picture; QImage separates shared pixels on writing, so
    // Picture stays as drawn.
    Canvas C(Expected);
    C.SetFontColor(White);
    C.SetBrushStyle(TBrushStyle::Clear);
    // The place of the name in row 1: the name column starts at x = 510, and RowTop(1) is 30.
    C.PutText(510, 30, QStringLiteral(u"Жук"));
    // One byte for each letter: the three bytes must come out as the three letters drawn by hand
    // above, to the pixel.
    S.Programs[1].Name.Assign("\xc6\xf3\xea");
    EXPECT_TRUE(Draw() == Expected);
}

} // namespace
} // namespace kvirlan
