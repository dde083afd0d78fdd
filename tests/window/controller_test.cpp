// The window's controller on a fake platform, without Qt: what a press does
// where, the result panel, pause and the speeds with the timers they run, the
// open loop, the field-size choice, and a tournament's panel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/layout.h"
#include "tests/support/fakewindow.h"
#include "tests/support/fixtures.h"
#include "tests/support/invariants.h"
#include "ui/controller.h"

namespace kvirlan {
namespace {

using testing::BrokenWindowState;
using TPress = TWindowController::TPress;

// A hunter that walks the walls, and programs that stand still.
void LoadHunterAndTargets(TGameState& S, int Targets) {
    testing::AddProgram(S, "hunter",
                        {"scn", "cmp #1,2", "kll", "cmp #1,3", "trn 1", "mov", "jmp -6"});
    for (int k = 0; k < Targets; ++k)
        testing::AddProgram(S, "target", {"jmp 0"});
}

class ControllerTest : public ::testing::Test {
  protected:
    std::unique_ptr<TGameState> S = testing::NewState();
    testing::FakeWindow Window{*S};
    TWindowController& Control = Window.Controller;

    void Click(const TButtonRect& R) { Window.Click((R.Left + R.Right) / 2, R.Top + 4); }
    void Load(int Programs) { LoadHunterAndTargets(*S, Programs - 1); }
    std::string Broken() { return BrokenWindowState(*S, Window.Controls()); }
};

TEST_F(ControllerTest, StartsIdleOnTheLargeFieldAtTheSlowPace) {
    EXPECT_EQ(S->FieldSize, LargeFieldSize);
    EXPECT_EQ(Window.Controls().GameTypeIndex, LargeFieldItem);
    EXPECT_EQ(Window.CycleInterval(), SlowCycleInterval);
    EXPECT_EQ(S->ProgramCount, 0);
    EXPECT_EQ(S->ProgramColors, DefaultProgramColors);
    EXPECT_EQ(Broken(), "");
    EXPECT_EQ(Window.Pictures, 0);
}

struct TPressCase {
    const char* Name;
    int Programs;
    bool Running;
    bool ResultShown;
    int X, Y;
    TPress Does;
};

void PrintTo(const TPressCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ControllerPressTest : public ::testing::TestWithParam<TPressCase> {};

// The rectangles hold their right and bottom edges; the shared place is the
// tournament's between games and speed 1's during one; a result panel takes
// every press.
TEST_P(ControllerPressTest, DoesWhatItsPlaceGives) {
    const TPressCase& Case = GetParam();
    auto S = testing::NewState();
    testing::FakeWindow Window(*S);
    S->ProgramCount = static_cast<std::uint8_t>(Case.Programs);
    S->Running = Case.Running;
    S->ResultShown = Case.ResultShown;
    EXPECT_EQ(Window.Controller.PressAt(Case.X, Case.Y), Case.Does);
}

INSTANTIATE_TEST_SUITE_P(
    , ControllerPressTest,
    ::testing::Values(
        TPressCase{"OpenAtItsCorner", 0, false, false, 48, 464, TPress::OpenProgram},
        TPressCase{"OpenAtItsOtherCorner", 15, true, false, 16, 432, TPress::OpenProgram},
        TPressCase{"RightOfOpen", 1, false, false, 49, 464, TPress::Nothing},
        TPressCase{"BelowOpen", 1, false, false, 48, 465, TPress::Nothing},
        TPressCase{"StartWithAProgram", 1, false, false, 112, 464, TPress::StartGame},
        TPressCase{"StartWithNone", 0, false, false, 130, 440, TPress::Nothing},
        TPressCase{"RestartDuringAGame", 2, true, false, 144, 432, TPress::StartGame},
        TPressCase{"Clear", 0, false, false, 96, 464, TPress::ClearList},
        TPressCase{"TournamentBetweenGames", 1, false, false, 160, 432, TPress::RunTournament},
        TPressCase{"SpeedOneDuringAGame", 2, true, false, 192, 464, TPress::SlowSpeed},
        TPressCase{"SpeedTwo", 2, true, false, 208, 450, TPress::FastSpeed},
        TPressCase{"SpeedTwoBetweenGames", 2, false, false, 208, 440, TPress::Nothing},
        TPressCase{"Pause", 2, true, false, 288, 464, TPress::TogglePause},
        TPressCase{"Between", 2, true, false, 200, 440, TPress::Nothing},
        TPressCase{"PanelOnAButton", 2, true, true, 130, 440, TPress::DismissResult},
        TPressCase{"PanelOnTheField", 2, false, true, 100, 100, TPress::DismissResult}),
    [](const ::testing::TestParamInfo<TPressCase>& Info) { return std::string(Info.param.Name); });

TEST_F(ControllerTest, AResultPanelTakesOnlyTheClickThatDismissesIt) {
    Load(1);
    Click(BtnStartRect);
    Window.Wait(200); // one program: decided in the first cycle
    ASSERT_TRUE(S->ResultShown);
    EXPECT_EQ(Broken(), "");
    const int Pictures = Window.Pictures;
    Click(BtnClearRect);
    EXPECT_TRUE(S->Running);
    EXPECT_TRUE(S->ResultAcknowledged);
    EXPECT_TRUE(Window.Controls().CycleTimer);
    EXPECT_EQ(Window.Pictures, Pictures + 1);
    Window.Wait(1000);
    EXPECT_FALSE(S->ResultShown); // no second result before the next start
    EXPECT_EQ(Window.Cycles, 6);
    EXPECT_EQ(S->ElapsedSeconds, 1);
    EXPECT_EQ(Window.Fault, "");
}

TEST_F(ControllerTest, PauseSpeedsAndTheSharedPlace) {
    testing::AddProgram(*S, "target", {"jmp 0"}); // two programs that kill nothing
    testing::AddProgram(*S, "target", {"jmp 0"});
    Click(BtnStartRect);
    Window.Wait(150);
    Click(BtnSpeed2Rect); // the running timer starts its new interval now
    Window.Wait(9);
    EXPECT_EQ(Window.Cycles, 0);
    Window.Wait(1);
    EXPECT_EQ(Window.Cycles, 1);
    Click(BtnPauseRect);
    Click(BtnPauseRect); // a double click leaves the game as it was
    EXPECT_TRUE(Window.Controls().CycleTimer);
    Click(BtnPauseRect); // both counters stop
    EXPECT_FALSE(Window.Controls().CycleTimer || Window.Controls().SecondsTimer);
    Click(BtnTournamentRect); // speed 1 while a game runs, even paused
    EXPECT_EQ(Window.CycleInterval(), SlowCycleInterval);
    EXPECT_FALSE(Window.Controls().CycleTimer);
    EXPECT_FALSE(S->ResultShown);
    Click(BtnSpeed2Rect); // chosen while paused, it waits for the resume
    Window.Wait(1000);
    EXPECT_EQ(Window.Cycles, 1);
    Click(BtnPauseRect);
    Window.Wait(100);
    EXPECT_EQ(Window.Cycles, 11);
    Click(BtnClearRect);
    Click(BtnStartRect); // a new game keeps the speed
    EXPECT_EQ(Window.CycleInterval(), FastCycleInterval);
    EXPECT_EQ(Broken(), "");
    EXPECT_EQ(Window.Fault, "");
}

TEST_F(ControllerTest, ATournamentPanelShowsItsFiguresUntilItIsDismissed) {
    Load(2);
    S->FixedSeed = 1;
    Window.PickGameType(SmallFieldItem);
    const int Pictures = Window.Pictures;
    Click(BtnTournamentRect);
    ASSERT_TRUE(S->ResultShown);
    EXPECT_EQ(Window.Pictures, Pictures + 1); // its one final picture
    const std::optional<TTournamentOutcome> Shown = Control.ShownTournament();
    ASSERT_TRUE(Shown);
    EXPECT_EQ(Shown->Winner, S->Winner);
    EXPECT_EQ(Shown->Draw, S->DrawResult);
    EXPECT_EQ(S->CycleCount, 0);
    EXPECT_EQ(Broken(), "");
    Window.Click(GameTypeLeft + 2, GameTypeTop + 2); // on the choice: the panel stays
    EXPECT_TRUE(Control.ShownTournament());
    Click(BtnStartRect); // dismisses only
    EXPECT_FALSE(S->ResultShown);
    EXPECT_FALSE(S->Running);
    EXPECT_FALSE(Control.ShownTournament());
    EXPECT_EQ(Broken(), "");
}

TEST_F(ControllerTest, TheFieldSizeIsChosenOnlyBetweenGames) {
    Load(2);
    Window.PickGameType(SmallFieldItem);
    EXPECT_EQ(S->FieldSize, SmallFieldSize);
    EXPECT_EQ(S->CellSize, SmallCellSize);
    EXPECT_EQ(Window.Pictures, 1);
    Click(BtnStartRect);
    Window.PickGameType(LargeFieldItem); // hidden while a game runs
    EXPECT_EQ(S->FieldSize, SmallFieldSize);
    Click(BtnClearRect);
    Window.PickGameType(LargeFieldItem);
    EXPECT_EQ(S->FieldSize, LargeFieldSize);
    EXPECT_EQ(Broken(), "");
}

TEST_F(ControllerTest, OpenLoadsEachFileAndFailuresChangeNothing) {
    Window.AnswerDialog = [](const std::string&) {
        return std::vector<std::string>{"/nonexistent/a.prg", "/nonexistent/b.prg"};
    };
    Click(BtnOpenRect);
    EXPECT_EQ(Window.Dialogs, std::vector<std::string>{""});
    EXPECT_EQ(S->ProgramCount, 0);
    EXPECT_EQ(Window.Errors, (std::vector<std::string>{"File not found.", "File not found."}));
    EXPECT_EQ(Window.Pictures, 0);
    Click(BtnOpenRect); // filled with the file tried last
    EXPECT_EQ(Window.Dialogs.back(), "/nonexistent/b.prg");
    Load(MaxPrograms);
    Click(BtnOpenRect); // fifteen programs: no dialog, no redraw
    EXPECT_EQ(Window.Dialogs.size(), 2u);
    EXPECT_EQ(Window.Pictures, 0);
}

TEST_F(ControllerTest, ACancelledOpenRedrawsAndTheDialogWaitsForTheRelease) {
    Control.FormMouseDown(30, 440, true);
    EXPECT_TRUE(Window.Dialogs.empty());
    Control.FormMouseDown(130, 440, true); // a second button: start, no program
    Control.FormMouseUp(true);
    EXPECT_TRUE(Window.Dialogs.empty());
    Control.FormMouseUp(false);
    EXPECT_EQ(Window.Dialogs.size(), 1u);
    EXPECT_EQ(Window.Pictures, 1);
    Control.FormMouseUp(false);
    EXPECT_EQ(Window.Dialogs.size(), 1u);
    Control.FormMouseDown(30, 440, false); // no button held: at once
    EXPECT_EQ(Window.Dialogs.size(), 2u);
}

// The timers go on behind the modal dialog: a game decided there still
// takes the files chosen.
TEST_F(ControllerTest, AGameGoesOnBehindTheDialog) {
    Load(1);
    Click(BtnStartRect);
    Window.AnswerDialog = [this](const std::string&) {
        Window.Wait(1000);
        return std::vector<std::string>{"/nonexistent/a.prg"};
    };
    Click(BtnOpenRect);
    EXPECT_EQ(Window.Cycles, 1); // the first cycle decided the game
    EXPECT_TRUE(S->ResultShown);
    EXPECT_EQ(S->ElapsedSeconds, 1);
    EXPECT_EQ(Window.Errors.size(), 1u);
    EXPECT_EQ(Broken(), "");
}

struct TFullStopCase {
    const char* Message;
    const char* Shown;
};

void PrintTo(const TFullStopCase& C, std::ostream* Os) {
    *Os << '"' << C.Message << '"';
}

class FullStopTest : public ::testing::TestWithParam<TFullStopCase> {};

TEST_P(FullStopTest, AddedAfterCharactersThatSortAfterAStop) {
    EXPECT_EQ(MessageWithFullStop(GetParam().Message), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Messages, FullStopTest,
                         ::testing::Values(TFullStopCase{"File not found", "File not found."},
                                           TFullStopCase{"Done.", "Done."},
                                           TFullStopCase{"Why?", "Why?."},
                                           TFullStopCase{"Stop!", "Stop!"},
                                           TFullStopCase{"(x)", "(x)"},
                                           TFullStopCase{"a/b/", "a/b/."}, TFullStopCase{"", ""},
                                           TFullStopCase{"Нет файла", "Нет файла."}));

} // namespace
} // namespace kvirlan
