// The show command's frame drawn directly: colours for a colour terminal,
// the letters alone where the direction marks do not fit, and when colours
// are used at all.
#include <gtest/gtest.h>

#include <ostream>

#include "cli/show.h"
#include "tests/support/fixtures.h"

namespace kvirlan {
namespace {

using tests::AddProgram;
using tests::NewState;
using tests::PlaceProcess;

// Program 1 (194, 133, 115) facing right at (2, 1), program 9 (black)
// facing up at (3, 2), on the small field.
std::unique_ptr<TGameState> TwoProcesses() {
    auto S = NewState();
    SetSmallField(*S);
    // Nine programs are added so that slot 9, shown with the letter I, exists; names run from p1
    // to p9 and reappear in the scoreboard.
    for (int k = 1; k <= 9; ++k)
        AddProgram(*S, "p" + std::to_string(k), {"jmp 0"});
    S->Running = true;
    // The arguments are x, y, the program's slot and the direction; x and y count from 1, so x = 2
    // leaves one free cell before the process in its row.
    PlaceProcess(*S, 2, 1, 1, DirRight);
    PlaceProcess(*S, 3, 2, 9, DirUp);
    return S;
}

// The searches take in the escape sequences around each letter, so they also check that the colour
// covers the direction mark and is reset before the next cell.
TEST(ArenaShowFrame, ColourTerminalPutsEachLetterOnItsProgramsColour) {
    const auto S = TwoProcesses();
    std::string True, Palette;
    AppendFieldFrame(True, *S, {TColourMode::TrueColour, true});
    AppendFieldFrame(Palette, *S, {TColourMode::Palette, true});
    // A light colour gets a black letter, a dark one a white letter.
    EXPECT_NE(True.find("|. \033[48;2;194;133;115m\033[30mA>\033[0m. "), std::string::npos) << True;
    // With direction marks each cell is two characters wide, so x = 3 comes after two free cells,
    // ". . ".
    EXPECT_NE(True.find("|. . \033[48;2;0;0;0m\033[97mI^\033[0m. "), std::string::npos) << True;
    // In the 256-colour palette, cube entries are 16 + 36r + 6g + b. Here 138 is r 3, g 2, b 2,
    // that is (175, 135, 135). The blue 115 lies midway between the levels 95 and 135, and the
    // higher one is expected.
    EXPECT_NE(Palette.find("\033[48;5;138m\033[30mA>\033[0m"), std::string::npos) << Palette;
    // Black is the cube's first entry, 16.
    EXPECT_NE(Palette.find("\033[48;5;16m\033[97mI^\033[0m"), std::string::npos) << Palette;
    // The scoreboard's letters too.
    EXPECT_NE(True.find("      1  \033[48;2;194;133;115m\033[30mA\033[0m  1: p1"),
              std::string::npos)
        << True;
}

TEST(ArenaShowFrame, WithoutDirectionsEveryCellIsOneCharacter) {
    const auto S = TwoProcesses();
    std::string Out;
    AppendFieldFrame(Out, *S, {TColourMode::None, false});
    EXPECT_NE(Out.find("\n+--------------------+  place"), std::string::npos) << Out;
    EXPECT_NE(Out.find("\n|.A..................|      1  A  1: p1"), std::string::npos) << Out;
    EXPECT_NE(Out.find("\n|..I.................|      2  I  9: p9"), std::string::npos) << Out;
    // The small field is 20 cells wide, and a direction mark adds one character to each cell of a
    // row.
    EXPECT_EQ(FrameWidth(*S, false) + 20, FrameWidth(*S, true));
}

// A null pointer stands for an unset variable, which is kept distinct from one set to an empty
// string.
struct TColourCase {
    bool Terminal;
    const char* NoColor;
    const char* Term;
    const char* ColorTerm;
    TColourMode Mode;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TColourCase. Null is tested before a std::string is built from the value, and prints as unset.
void PrintTo(const TColourCase& Case, std::ostream* Out) {
    auto Text = [](const char* Value) {
        return Value ? "\"" + std::string(Value) + "\"" : "unset";
    };
    *Out << (Case.Terminal ? "terminal" : "no terminal") << ", NO_COLOR " << Text(Case.NoColor)
         << ", TERM " << Text(Case.Term) << ", COLORTERM " << Text(Case.ColorTerm);
}

class ArenaShowColour : public ::testing::TestWithParam<TColourCase> {};

// The variables' values are passed as arguments, so no case depends on the environment the tests
// run in.
TEST_P(ArenaShowColour, OnlyAColourTerminalWithoutNoColorGetsColours) {
    const TColourCase& C = GetParam();
    EXPECT_EQ(ColourModeFor(C.Terminal, C.NoColor, C.Term, C.ColorTerm), C.Mode);
}

// COLORTERM can raise a plain xterm to true colour, but it does not help without a terminal or
// with NO_COLOR set.
INSTANTIATE_TEST_SUITE_P(
    Table, ArenaShowColour,
    ::testing::Values(TColourCase{false, nullptr, "xterm-256color", "truecolor", TColourMode::None},
                      TColourCase{true, nullptr, "xterm-256color", nullptr, TColourMode::Palette},
                      TColourCase{true, nullptr, "xterm-256color", "truecolor",
                                  TColourMode::TrueColour},
                      TColourCase{true, nullptr, "xterm", "24bit", TColourMode::TrueColour},
                      TColourCase{true, "1", "xterm-256color", "truecolor", TColourMode::None},
                      // An empty NO_COLOR does not count as set.
                      TColourCase{true, "", "xterm-256color", nullptr, TColourMode::Palette},
                      TColourCase{true, nullptr, "dumb", nullptr, TColourMode::None},
                      TColourCase{true, nullptr, nullptr, nullptr, TColourMode::None},
                      TColourCase{true, nullptr, "", nullptr, TColourMode::None}));

} // namespace
} // namespace kvirlan
