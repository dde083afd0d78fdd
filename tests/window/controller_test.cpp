// The window's controller on a fake platform, without Qt: what a press does
// where, the result panel, pause and the speeds with the timers they run, the
// open loop, the field-size choice, and a tournament's panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/control.h"
#include "engine/loader.h"
#include "scene/layout.h"
#include "tests/support/fakewindow.h"
#include "tests/support/fixtures.h"
#include "tests/support/invariants.h"
#include "tests/support/recording_host.h"
#include "ui/controller.h"

namespace kvirlan {
namespace {

using tests::BrokenWindowState;
using TPress = TWindowController::TPress;

// A hunter that walks the walls, and programs that stand still.
void LoadHunterAndTargets(TGameState& S, int Targets) {
    tests::AddProgram(S, "hunter",
                      {"scn", "cmp #1,2", "kll", "cmp #1,3", "trn 1", "mov", "jmp -6"});
    for (int k = 0; k < Targets; ++k)
        tests::AddProgram(S, "target", {"jmp 0"});
}

class ControllerTest : public ::testing::Test {
  protected:
    std::unique_ptr<TGameState> S = tests::NewState();
    tests::FakeWindow Window{*S};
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
    auto S = tests::NewState();
    tests::FakeWindow Window(*S);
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
        TPressCase{"PanelOnTheField", 2, false, true, 100, 100, TPress::DismissResult},
        TPressCase{"PanelOnOpen", 2, true, true, 30, 448, TPress::DismissResult},
        TPressCase{"PanelOnOpenBetweenGames", 15, false, true, 16, 432, TPress::DismissResult},
        TPressCase{"PanelOnClear", 2, false, true, 80, 448, TPress::DismissResult},
        TPressCase{"PanelOnTournament", 2, false, true, 176, 448, TPress::DismissResult},
        TPressCase{"PanelOnSpeedTwo", 2, true, true, 224, 448, TPress::DismissResult},
        TPressCase{"PanelOnPause", 2, true, true, 272, 448, TPress::DismissResult}),
    [](const ::testing::TestParamInfo<TPressCase>& Info) { return std::string(Info.param.Name); });

// A click while a result panel is up only takes the panel away, wherever it
// falls: «открыть» opens no dialog (neither at the press nor at its
// release), «очистить» keeps the list, and the game goes on as it was.
class ControllerPanelClickTest : public ::testing::TestWithParam<TPressCase> {};

TEST_P(ControllerPanelClickTest, OnlyDismissesTheResult) {
    const TPressCase& Case = GetParam();
    auto S = tests::NewState();
    tests::FakeWindow Window(*S);
    S->ProgramCount = static_cast<std::uint8_t>(Case.Programs);
    S->Running = Case.Running;
    S->ResultShown = true;
    Window.AnswerDialog = [](const std::string&) { return std::vector<std::string>{}; };
    Window.Click(Case.X, Case.Y);
    EXPECT_FALSE(S->ResultShown);
    EXPECT_TRUE(S->ResultAcknowledged);
    EXPECT_TRUE(Window.Dialogs.empty()) << "a dialog opened";
    EXPECT_EQ(S->ProgramCount, Case.Programs);
    EXPECT_EQ(S->Running, Case.Running);
    EXPECT_TRUE(Window.Errors.empty());
    EXPECT_EQ(Window.Fault, "");
}

INSTANTIATE_TEST_SUITE_P(
    , ControllerPanelClickTest,
    ::testing::Values(TPressCase{"Open", 2, true, false, 30, 448, TPress::DismissResult},
                      TPressCase{"OpenBetweenGames", 2, false, false, 30, 448,
                                 TPress::DismissResult},
                      TPressCase{"Clear", 2, false, false, 80, 448, TPress::DismissResult},
                      TPressCase{"Start", 2, false, false, 128, 448, TPress::DismissResult},
                      TPressCase{"Tournament", 2, false, false, 176, 448, TPress::DismissResult},
                      TPressCase{"Field", 2, true, false, 200, 200, TPress::DismissResult}),
    [](const ::testing::TestParamInfo<TPressCase>& Info) { return std::string(Info.param.Name); });

// The three speed buttons of a game under way have Russian tooltips; the
// pause button's says how to go on, and on a paused game the speed buttons
// say that only the pause button resumes it. No other place has one.
TEST_F(ControllerTest, TheSpeedButtonsSayWhatTheyDo) {
    auto TipOf = [&](const TButtonRect& R) { return Control.ToolTipAt(R.Left, R.Bottom); };
    tests::AddProgram(*S, "target", {"jmp 0"});
    tests::AddProgram(*S, "target", {"jmp 0"});
    EXPECT_EQ(TipOf(BtnTournamentRect), "");
    EXPECT_EQ(TipOf(BtnPauseRect), "");
    Click(BtnStartRect);
    const std::string Paused = "\nПартия на паузе: продолжит её только кнопка паузы";
    EXPECT_EQ(TipOf(BtnSpeed1Rect), "Обычная скорость: 5 циклов в секунду");
    EXPECT_EQ(TipOf(BtnSpeed2Rect), "Быстрая скорость: до 100 циклов в секунду");
    EXPECT_EQ(TipOf(BtnPauseRect),
              "Пауза: остановить партию\nПродолжить её можно только этой же кнопкой");
    EXPECT_EQ(TipOf(BtnOpenRect), "");
    EXPECT_EQ(Control.ToolTipAt(BtnSpeed2Rect.Right + 1, BtnSpeed2Rect.Top), "");
    Click(BtnPauseRect);
    EXPECT_EQ(TipOf(BtnSpeed1Rect), "Обычная скорость: 5 циклов в секунду" + Paused);
    EXPECT_EQ(TipOf(BtnSpeed2Rect), "Быстрая скорость: до 100 циклов в секунду" + Paused);
    EXPECT_EQ(TipOf(BtnPauseRect),
              "Продолжить партию\nНа паузе партию продолжает только эта кнопка");
    S->ResultShown = true; // a result panel takes every press: no tooltip
    EXPECT_EQ(TipOf(BtnPauseRect), "");
}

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
    tests::AddProgram(*S, "target", {"jmp 0"}); // two programs that kill nothing
    tests::AddProgram(*S, "target", {"jmp 0"});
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

// A single file's box is the loader's message alone; with several files
// each box names its file.
TEST_F(ControllerTest, OpenLoadsEachFileAndFailuresChangeNothing) {
    Window.AnswerDialog = [](const std::string&) {
        return std::vector<std::string>{"/nonexistent/a.prg", "/nonexistent/b.prg"};
    };
    Click(BtnOpenRect);
    EXPECT_EQ(Window.Dialogs, std::vector<std::string>{""});
    EXPECT_EQ(S->ProgramCount, 0);
    EXPECT_EQ(Window.Errors, (std::vector<std::string>{"/nonexistent/a.prg: File not found.",
                                                       "/nonexistent/b.prg: File not found."}));
    EXPECT_EQ(Window.Pictures, 0);
    Window.AnswerDialog = [](const std::string&) {
        return std::vector<std::string>{"/nonexistent/c.prg"};
    };
    Click(BtnOpenRect); // filled with the file tried last
    EXPECT_EQ(Window.Dialogs.back(), "/nonexistent/b.prg");
    EXPECT_EQ(Window.Errors.back(), "File not found.");
    Window.AnswerDialog = nullptr;
    Click(BtnOpenRect); // cancelled: one picture
    EXPECT_EQ(Window.Dialogs.back(), "/nonexistent/c.prg");
    EXPECT_EQ(Window.Pictures, 1);
    Load(MaxPrograms);
    Click(BtnOpenRect); // fifteen programs: no dialog, no redraw
    EXPECT_EQ(Window.Dialogs.size(), 3u);
    EXPECT_EQ(Window.Pictures, 1);
}

TEST_F(ControllerTest, ACancelledOpenRedrawsAndTheDialogWaitsForTheRelease) {
    Control.MousePressed(30, 440, true);
    EXPECT_TRUE(Window.Dialogs.empty());
    Control.MousePressed(130, 440, true); // a second button: start, no program
    Control.MouseReleased(true);
    EXPECT_TRUE(Window.Dialogs.empty());
    Control.MouseReleased(false);
    EXPECT_EQ(Window.Dialogs.size(), 1u);
    EXPECT_EQ(Window.Pictures, 1);
    Control.MouseReleased(false);
    EXPECT_EQ(Window.Dialogs.size(), 1u);
    Control.MousePressed(30, 440, false); // no button held: at once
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

// Program files of the test's own, in a folder of their own, named by any
// bytes.
class TProgramFolder {
  public:
    TProgramFolder() {
        const char* Temp = std::getenv("TMPDIR");
        std::string Pattern =
            std::string(Temp && *Temp ? Temp : "/tmp") + "/kvirlan-controller-XXXXXX";
        if (::mkdtemp(Pattern.data()))
            Folder = Pattern;
    }
    ~TProgramFolder() {
        std::error_code Ignored;
        std::filesystem::remove_all(Folder, Ignored);
    }
    // Writes a program named Name into the file Name (bytes); its path.
    std::string Write(const std::string& File, const std::string& Name) const {
        const std::string Path = Path_(File);
        std::ofstream(Path, std::ios::binary) << Name << "\njmp 0\n";
        return Path;
    }
    std::string Path_(const std::string& File) const { return Folder + "/" + File; }

  private:
    std::string Folder;
};

// The files that do not fit are named in one box after the loads, in
// Russian; a file named in code page 1251 loads by its bytes and is named
// readably.
TEST_F(ControllerTest, FilesBeyondTheLastSlotAreNamedInOneBox) {
    TProgramFolder Files;
    const std::string Cp1251 = Files.Write("\xce\xf5\xee\xf2.prg", "Hunt");
    const std::string Missing = Files.Path_("\xcf\xee\xf1\xf2.prg");
    const std::string Last = Files.Write("last.prg", "Last");
    const std::string Over1 = Files.Write("over1.prg", "Over");
    const std::string Over2 = Files.Write("over2.prg", "Over");
    Load(13);
    EXPECT_EQ(Control.LoadProgramFiles({Cp1251, Missing, Last, Over1, Over2}), 3);
    ASSERT_EQ(S->ProgramCount, MaxPrograms);
    EXPECT_EQ(S->Programs[14].Name.Str(), "Hunt");
    EXPECT_EQ(S->Programs[15].Name.Str(), "Last");
    const std::string Folder = Files.Path_("");
    EXPECT_EQ(Window.Errors,
              (std::vector<std::string>{
                  Folder + "Пост.prg: File not found.",
                  "В игре может быть не больше 15 программ.\nЭти файлы не загружены:\n" + Over1 +
                      "\n" + Over2}));
    EXPECT_EQ(Window.Pictures, 2);
    Control.LoadProgramFiles({Over1}); // nothing fits: the one file is named
    EXPECT_EQ(Window.Errors.back(),
              "В игре может быть не больше 15 программ.\nЭтот файл не загружен:\n" + Over1);
}

// Past ten names the box only counts the rest, as Russian counts files.
TEST_F(ControllerTest, ALongListOfFilesLeftOutIsCounted) {
    Load(MaxPrograms);
    for (const auto& [Count, LastLine] :
         std::vector<std::pair<int, std::string>>{{11, "и ещё 1 файл."},
                                                  {14, "и ещё 4 файла."},
                                                  {21, "и ещё 11 файлов."},
                                                  {32, "и ещё 22 файла."},
                                                  {35, "и ещё 25 файлов."}}) {
        std::vector<std::string> Names;
        for (int i = 0; i < Count; ++i)
            Names.push_back("/p/" + std::to_string(i) + ".prg");
        EXPECT_EQ(Control.LoadProgramFiles(Names), 0);
        const std::string& Box = Window.Errors.back();
        EXPECT_EQ(Box.substr(Box.rfind('\n') + 1), LastLine) << Count;
        EXPECT_NE(Box.find("\n/p/9.prg\n"), std::string::npos) << Count;
        EXPECT_EQ(Box.find("/p/10.prg"), std::string::npos) << Count;
    }
}

struct TNameCase {
    const char* Bytes;
    const char* Readable;
};

void PrintTo(const TNameCase& C, std::ostream* Os) {
    *Os << '"' << C.Readable << '"';
}

class ReadableFileNameTest : public ::testing::TestWithParam<TNameCase> {};

// A name that is valid UTF-8 as a whole reads as UTF-8; any other is read in
// code page 1251, whole.
TEST_P(ReadableFileNameTest, ReadsTheWholeNameInOneEncoding) {
    EXPECT_EQ(ReadableFileName(GetParam().Bytes), GetParam().Readable);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReadableFileNameTest,
    ::testing::Values(TNameCase{"/p/hunter.prg", "/p/hunter.prg"},
                      TNameCase{"/p/Охот.prg", "/p/Охот.prg"},
                      TNameCase{"/p/\xce\xf5\xee\xf2.prg", "/p/Охот.prg"},
                      TNameCase{"/Охот/\xff.prg", "/РћС…РѕС‚/я.prg"},    // one bad byte
                      TNameCase{"\xc0\xaf.prg", "АЇ.prg"},               // overlong "/"
                      TNameCase{"\xed\xa0\x80", "н\u00a0Ђ"},             // a surrogate
                      TNameCase{"\xf4\x90\x80\x80", "фђЂЂ"},             // above U+10FFFF
                      TNameCase{"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"}, // U+10FFFF
                      TNameCase{"a\xd0", "aР"}));                        // cut short

struct TAbsoluteCase {
    const char* Name;
    const char* Folder;
    const char* Absolute;
};

void PrintTo(const TAbsoluteCase& C, std::ostream* Os) {
    *Os << '"' << C.Name << "\" in \"" << C.Folder << '"';
}

class AbsoluteFileNameTest : public ::testing::TestWithParam<TAbsoluteCase> {};

TEST_P(AbsoluteFileNameTest, MakesTheNameAbsoluteByItsBytes) {
    EXPECT_EQ(AbsoluteFileName(GetParam().Name, GetParam().Folder), GetParam().Absolute);
}

INSTANTIATE_TEST_SUITE_P(
    Names, AbsoluteFileNameTest,
    ::testing::Values(TAbsoluteCase{"a.prg", "/w", "/w/a.prg"},
                      TAbsoluteCase{"./a/../b.prg", "/w/x", "/w/x/b.prg"},
                      TAbsoluteCase{"x//y.prg", "/w", "/w/x/y.prg"},
                      TAbsoluteCase{"../../../q.prg", "/w", "/q.prg"},
                      TAbsoluteCase{"/abs/./x/../y.prg", "/w", "/abs/y.prg"},
                      TAbsoluteCase{"\xce\xf5.prg", "/w\xff", "/w\xff/\xce\xf5.prg"},
                      TAbsoluteCase{"d/", "/w", "/w/d/"}, TAbsoluteCase{"..", "/", "/"}));

// Two programs that fight with children, so that the game uses the whole
// machine: its random numbers, kills, children and their code slices.
std::vector<std::string> ExampleFiles() {
    return {KVIRLAN_EXAMPLES "/breeder.prg", KVIRLAN_EXAMPLES "/hunter.prg",
            KVIRLAN_EXAMPLES "/hive.prg"};
}

// The seed a game start printed, as "seed: N".
std::uint32_t PrintedSeed(const std::string& Line) {
    EXPECT_EQ(Line.rfind("seed: ", 0), 0u) << Line;
    return static_cast<std::uint32_t>(std::stoul(Line.substr(6)));
}

// The game of the arena tool's run: a fresh state, the files loaded in
// order, the seed fixed, then cycles while the cycle timer runs.
std::unique_ptr<TGameState> ToolGame(const std::vector<std::string>& Files, std::uint32_t Seed,
                                     bool Small, int Cycles) {
    auto S = tests::NewState();
    if (Small)
        SetSmallField(*S);
    for (const std::string& File : Files)
        EXPECT_FALSE(LoadProgram(*S, File));
    tests::RecordingHost Host;
    S->FixedSeed = Seed;
    StartGame(*S, Host);
    while (Host.CycleTimer && S->CycleCount < Cycles)
        StepCycle(*S, Host);
    return S;
}

// The same game in both: the generator, the counters, every program's
// figures and every cell of the square, occupied or not, to the last
// register.
void ExpectSameGame(const TGameState& Window, const TGameState& Tool) {
    EXPECT_EQ(Window.RandomSeed, Tool.RandomSeed);
    EXPECT_EQ(Window.CycleCount, Tool.CycleCount);
    EXPECT_EQ(Window.Winner, Tool.Winner);
    EXPECT_EQ(Window.ResultShown, Tool.ResultShown);
    EXPECT_EQ(Window.FieldSize, Tool.FieldSize);
    EXPECT_EQ(Window.ProcessCount, Tool.ProcessCount);
    EXPECT_EQ(Window.Programs, Tool.Programs);
    int Different = 0;
    for (int y = 1; y <= Tool.FieldSize; ++y)
        for (int x = 1; x <= Tool.FieldSize; ++x)
            if (!Window.Field.SameCell(x, y, Tool.Field))
                ++Different;
    EXPECT_EQ(Different, 0);
}

// A game the window starts prints its seed, and the tool's game of that seed
// with the same files in the same order is the window's game, cycle for
// cycle: here on the small field, as "run --small" plays it.
TEST_F(ControllerTest, AGameInTheWindowIsTheToolsGameOfItsSeed) {
    Window.PickGameType(SmallFieldItem);
    ASSERT_EQ(Control.LoadProgramFiles(ExampleFiles()), 3);
    ASSERT_EQ(S->ProgramCount, 3);
    Click(BtnStartRect);
    ASSERT_EQ(Window.Notes.size(), 1u);
    const std::uint32_t Seed = PrintedSeed(Window.Notes[0]);
    Window.Wait(150 * SlowCycleInterval);
    ASSERT_GT(S->CycleCount, 20);
    const auto Tool = ToolGame(ExampleFiles(), Seed, true, S->CycleCount);
    ExpectSameGame(*S, *Tool);
    EXPECT_GT(S->Programs[1].MaxGeneration, 1); // children were made
}

// A tournament in the window is the tool's tournament of the printed seed.
TEST_F(ControllerTest, ATournamentInTheWindowIsTheToolsTournamentOfItsSeed) {
    ASSERT_EQ(Control.LoadProgramFiles(ExampleFiles()), 3);
    Click(BtnTournamentRect);
    ASSERT_EQ(Window.Notes.size(), 1u);
    const std::uint32_t Seed = PrintedSeed(Window.Notes[0]);
    const std::optional<TTournamentOutcome> Shown = Control.ShownTournament();
    ASSERT_TRUE(Shown);

    auto Tool = tests::NewState();
    for (const std::string& File : ExampleFiles())
        ASSERT_FALSE(LoadProgram(*Tool, File));
    Tool->FixedSeed = Seed;
    tests::RecordingHost Host;
    const std::optional<TTournamentOutcome> Played = RunTournament(*Tool, Host);
    ASSERT_TRUE(Played);
    EXPECT_EQ(Shown->Winner, Played->Winner);
    EXPECT_EQ(Shown->Draw, Played->Draw);
    EXPECT_EQ(Shown->CycleCount, Played->CycleCount);
    EXPECT_EQ(S->RandomSeed, Tool->RandomSeed);

    const auto LoneState = tests::NewState();
    tests::FakeWindow Lone(*LoneState);
    Lone.Controller.LoadProgramFiles({ExampleFiles()[0]});
    Lone.Click(BtnTournamentRect.Left, BtnTournamentRect.Top); // one program: no tournament
    EXPECT_TRUE(Lone.Notes.empty());
}

// The tool plays from a fresh state, the window from what its earlier games
// and programs left: where the game can see the difference, the seed line
// is followed by the reason it does not replay.
TEST_F(ControllerTest, AGameThatCannotBeReplayedSaysWhy) {
    TProgramFolder Files;
    const std::string Long = Files.Path_("long.prg");
    std::ofstream(Long) << "Long\njmp 0\nmov\nmov\n";
    const std::string Short = Files.Write("short.prg", "Short");
    ASSERT_EQ(Control.LoadProgramFiles({Long, Short}), 2);
    Click(BtnStartRect);
    EXPECT_EQ(Window.Notes.size(), 1u); // the first game in a fresh window
    Click(BtnStartRect);
    ASSERT_EQ(Window.Notes.size(), 3u);
    EXPECT_EQ(Window.Notes[2],
              "kvirlan: kvirlan-arena cannot replay this game: earlier games left registers and "
              "code on the field, which a child created there takes over; the first game in a "
              "fresh window can be replayed");

    const auto FreshState = tests::NewState();
    tests::FakeWindow Fresh(*FreshState);
    Fresh.Controller.LoadProgramFiles({Long});
    Fresh.Click((BtnClearRect.Left + BtnClearRect.Right) / 2, BtnClearRect.Top + 4);
    Fresh.Controller.LoadProgramFiles({Short, Long}); // slot 1 keeps two lines of Long
    Fresh.Click((BtnStartRect.Left + BtnStartRect.Right) / 2, BtnStartRect.Top + 4);
    ASSERT_EQ(Fresh.Notes.size(), 2u);
    EXPECT_EQ(Fresh.Notes[1],
              "kvirlan: kvirlan-arena cannot replay this game: slot 1 keeps code lines of the "
              "program it held before, after the last line of its own; the first game in a "
              "fresh window can be replayed");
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
