// The checks that the fuzzers, the robustness tests and the window tests
// trust: each sees the fault it names and passes the game as it is.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/fixtures.h"
#include "tests/support/invariants.h"
#include "tests/support/recording_host.h"

namespace kvirlan {
namespace {

using tests::BrokenGenerationStep;
using tests::BrokenInvariant;
using tests::BrokenText;
using tests::BrokenWindowState;
using tests::TWindowControls;

// A game of two programs that breed, after a few cycles.
std::unique_ptr<TGameState> GameInProgress() {
    auto S = tests::NewState();
    tests::AddProgram(*S, "breeder", {"crt 0,1", "trn 1"});
    tests::AddProgram(*S, "walker", {"mov", "trn 1"});
    tests::RecordingHost Host;
    S->FixedSeed = 3;
    StartGame(*S, Host);
    // The faults below need a game that has moved on: a live process of each program, and a
    // generation above 1 for the first, so that setting its MaxGeneration or the CycleCount to 1
    // contradicts the field.
    for (int i = 0; i < 6; ++i)
        StepCycle(*S, Host);
    return S;
}

// Returns a reference into the field, so a change made through it breaks the game itself. It
// throws when the owner has no process, so that a test cannot go on without having broken
// anything.
TCell& SomeProcess(TGameState& S, int Owner) {
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x)
            if (!S.Field[x][y].Free && S.Field[x][y].Owner == Owner)
                return S.Field[x][y];
    throw std::logic_error("no process");
}

// Name becomes part of the test's name, so it must be unique in the list and hold only letters,
// digits and underscores.
struct TBreakage {
    const char* Name;
    std::function<void(TGameState&)> Break;
};

class InvariantTest : public ::testing::TestWithParam<TBreakage> {};

TEST(InvariantsTest, HoldForAGameAndAfterItsEnd) {
    auto S = GameInProgress();
    EXPECT_EQ(BrokenInvariant(*S), "");
    tests::RecordingHost Host;
    ClearList(*S, Host); // the counts stay, the field is empty
    EXPECT_EQ(BrokenInvariant(*S), "");
    SetSmallField(*S);
    EXPECT_EQ(BrokenInvariant(*S), "");
}

// Each fault gets a new game, so faults do not add up. The test asks for some message, not a
// particular one: a breakage should disturb one rule alone, or another check may answer for it.
TEST_P(InvariantTest, SeeTheFault) {
    auto S = GameInProgress();
    GetParam().Break(*S);
    EXPECT_NE(BrokenInvariant(*S), "");
}

// Two programs are loaded, so owner 3 is the first number beyond them. A cell carries its own
// program record, which is why its colour can be made to differ from the one in the program table.
INSTANTIATE_TEST_SUITE_P(
    Faults, InvariantTest,
    ::testing::Values(
        TBreakage{"CountOff", [](TGameState& S) { ++S.ProcessCount[2]; }},
        TBreakage{"OwnerBeyondTheLoaded", [](TGameState& S) { SomeProcess(S, 2).Owner = 3; }},
        TBreakage{"NoDirection", [](TGameState& S) { SomeProcess(S, 1).Dir = 0; }},
        TBreakage{"GenerationAboveTheHighest",
                  [](TGameState& S) { S.Programs[1].MaxGeneration = 1; }},
        TBreakage{"GenerationAboveTheCycles", [](TGameState& S) { S.CycleCount = 1; }},
        TBreakage{"OtherColour", [](TGameState& S) { SomeProcess(S, 2).Prog.Color = {}; }},
        TBreakage{"ProcessOutsideTheSquare",
                  [](TGameState& S) {
                      S.Field[40][40].Free = false;
                      SetSmallField(S);
                  }},
        TBreakage{"ProcessAfterTheGame",
                  [](TGameState& S) {
                      // The reverse of a cleared list: the counts are zero while the cells stay
                      // occupied.
                      S.Running = false;
                      S.ProcessCount[1] = S.ProcessCount[2] = 0;
                  }},
        TBreakage{"CellSizeOfTheOtherField", [](TGameState& S) { S.CellSize = SmallCellSize; }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(GenerationStepTest, MaxGenerationFallsOnlyAtAGameStart) {
    auto S = GameInProgress();
    const tests::TGenerations Before = tests::GenerationsOf(*S);
    // The lines below lower the highest generation to 1, which is a fall only if the game has bred
    // past it.
    ASSERT_GT(Before[1], 1);
    EXPECT_EQ(BrokenGenerationStep(Before, *S, false), "");
    S->Programs[1].MaxGeneration = 1;
    EXPECT_NE(BrokenGenerationStep(Before, *S, false), "");
    EXPECT_EQ(BrokenGenerationStep(Before, *S, true), "");
    // Even at a game start there is a floor: 1 was accepted above, 0 is not.
    S->Programs[1].MaxGeneration = 0;
    EXPECT_NE(BrokenGenerationStep(Before, *S, true), "");
}

TEST(WindowStateTest, FollowsTheStatesOfAGame) {
    auto S = GameInProgress();
    const TWindowControls Playing{true, true, false, 1};
    EXPECT_EQ(BrokenWindowState(*S, Playing), "");
    EXPECT_EQ(BrokenWindowState(*S, {false, false, false, 1}), ""); // paused
    // This line and the next two each depart from Playing in one value: the second, the third,
    // then the last.
    EXPECT_NE(BrokenWindowState(*S, {true, false, false, 1}), "");
    EXPECT_NE(BrokenWindowState(*S, {true, true, true, 1}), "");
    EXPECT_NE(BrokenWindowState(*S, {true, true, false, 0}), "");
    S->ResultShown = true; // decided
    S->Winner = 1;
    EXPECT_EQ(BrokenWindowState(*S, {false, true, false, 1}), "");
    // The controls that passed before the decision must now be refused, because the state has
    // changed under them.
    EXPECT_NE(BrokenWindowState(*S, Playing), "");
    S->Running = false; // a tournament's result
    EXPECT_EQ(BrokenWindowState(*S, {false, false, true, 1}), "");
    EXPECT_NE(BrokenWindowState(*S, {false, true, true, 1}), "");
    // The same controls passed with winner 1, so the missing winner alone makes the difference.
    S->Winner = 0;
    EXPECT_NE(BrokenWindowState(*S, {false, false, true, 1}), "");
}

// A hunter that walks the walls, and programs that stand still.
void LoadHunterAndTargets(TGameState& S, int Targets) {
    // The jump stands on the seventh line and leads back to the first (7 - 6 = 1), so a line added
    // to the loop changes the number it needs.
    tests::AddProgram(S, "hunter",
                      {"scn", "cmp #1,2", "kll", "cmp #1,3", "trn 1", "mov", "jmp -6"});
    for (int k = 0; k < Targets; ++k)
        tests::AddProgram(S, "target", {"jmp 0"});
}

TEST(TournamentEndTest, WithinTheLimitAndBackToRest) {
    auto S = tests::NewState();
    SetSmallField(*S);
    LoadHunterAndTargets(*S, 1);
    tests::RecordingHost Host;
    S->FixedSeed = 1;
    const std::optional<TTournamentOutcome> Outcome = RunTournament(*S, Host);
    ASSERT_TRUE(Outcome);
    EXPECT_EQ(tests::BrokenTournamentEnd(*S, *Outcome), "");
    // Works on a copy, so that the last check can use the true outcome again and fail on the
    // occupied cell alone.
    TTournamentOutcome Late = *Outcome;
    Late.CycleCount = TournamentCycleLimit + 1;
    EXPECT_NE(tests::BrokenTournamentEnd(*S, Late), "");
    S->Field[1][1].Free = false;
    EXPECT_NE(tests::BrokenTournamentEnd(*S, *Outcome), "");
}

TEST(TextTest, ValidUtf8WithoutControlCharacters) {
    struct TCase {
        const char* Text;
        bool Valid;
    };
    // The invalid sequences sit close to the limits. C2 9B gives 0x80 + 0x1B = 0x9B, ED A0 80
    // gives 0xD800, the first surrogate, and F4 90 80 80 gives 0x110000, one past the last code
    // point.
    const TCase Cases[] = {
        {"plain", true},
        {"\xD0\x9E\xD1\x85\xD0\xBE\xD1\x82\xD0\xBD\xD0\xB8\xD0\xBA", true}, // Охотник
        {"\xEF\xBF\xBD \xE2\x84\x96 \xF0\x9F\x98\x80", true}, // U+FFFD, U+2116, U+1F600
        {"ESC\x1B[31m", false},
        {"tab\t", false},
        {"del\x7F", false},
        {"\xC2\x9B", false},         // U+009B, a C1 control
        {"\xC0\xAF", false},         // an overlong "/"
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xD0", false},             // cut short
        {"\x98", false},             // a code page 1251 byte
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(BrokenText(Case.Text).empty(), Case.Valid) << Case.Text;
    // The second argument admits line feeds, also at the end of the text, but still no carriage
    // return.
    EXPECT_NE(BrokenText("two\nlines"), "");
    EXPECT_EQ(BrokenText("two\nlines\n", true), "");
    EXPECT_NE(BrokenText("cr\r\n", true), "");
}

} // namespace
} // namespace kvirlan
