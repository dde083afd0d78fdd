// The game window driven in-process: presses on the painted buttons, the
// result panel, the open dialog and its failures, the field-size choice and
// the two timers. The dialog and the message box are answered by a fake.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <tuple>
#include <utility>
#include <vector>

#include "scene/layout.h"
#include "scene/scene.h"
#include "tests/support/fakewindowservices.h"
#include "ui/untMain.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}
inline void PrintTo(const QPoint& P, std::ostream* Out) {
    *Out << P.x() << "," << P.y();
}
QT_END_NAMESPACE

namespace kvirlan {
namespace {

QString ProgramPath(const char* Name) {
    return QStringLiteral(KVIRLAN_TEST_PROGRAMS "/") + QString::fromLatin1(Name);
}

// The middle of a button's rectangle.
QPoint Centre(const TButtonRect& R) {
    return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
}

class WindowTest : public ::testing::Test {
  protected:
    WindowTest() {
        auto Services = std::make_unique<FakeWindowServices>();
        Fake = Services.get();
        Window = std::make_unique<TfrmMain>(std::move(Services));
        Window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }

    TGameState& S() { return Window->State(); }

    void Press(QPoint At, Qt::MouseButton Button = Qt::LeftButton) {
        QTest::mousePress(Window.get(), Button, {}, At);
        QTest::mouseRelease(Window.get(), Button, {}, At);
    }
    void Press(const TButtonRect& R) { Press(Centre(R)); }

    // Opens a program through the open button, the dialog answered with Name.
    void Load(const char* Name) {
        Fake->Answers.push_back({ProgramPath(Name)});
        Press(BtnOpenRect);
    }

    // A timer-driven game with one program: its first cycle decides it.
    void DecideGame() {
        Load("stander.prg");
        Press(BtnStartRect);
        Window->Controller().tmrMainTimer();
        ASSERT_TRUE(S().ResultShown);
        ASSERT_FALSE(Window->tmrMain.isActive());
    }

    FakeWindowServices* Fake = nullptr;
    std::unique_ptr<TfrmMain> Window;
};

TEST_F(WindowTest, StartsIdleWithTheLargeFieldChosen) {
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Квирлан"));
    EXPECT_EQ(Window->size(), QSize(710, 504));
    EXPECT_EQ(Window->minimumSize(), Window->maximumSize());
    EXPECT_FALSE(Window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(Window->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(Window->windowIcon().isNull());

    QComboBox* Choice = Window->cboGameType;
    EXPECT_TRUE(Choice->isVisible());
    EXPECT_FALSE(Choice->isEditable());
    EXPECT_EQ(Choice->geometry(), QRect(208, 445, 89, 21));
    ASSERT_EQ(Choice->count(), 2);
    EXPECT_EQ(Choice->itemText(0), QStringLiteral("Маленький"));
    EXPECT_EQ(Choice->itemText(1), QStringLiteral("Большой"));
    EXPECT_EQ(Choice->currentIndex(), 1);

    EXPECT_EQ(S().FieldSize, 40);
    EXPECT_EQ(S().CellSize, 10);
    EXPECT_EQ(S().FieldMode, 2);
    EXPECT_EQ(S().ProgramCount, 0);
    EXPECT_FALSE(S().Running);
    EXPECT_FALSE(Window->tmrMain.isActive());
    EXPECT_FALSE(Window->tmrTime.isActive());
    EXPECT_EQ(Window->tmrMain.interval(), 200);
    EXPECT_EQ(Window->tmrTime.interval(), 1000);
    // Choosing "Большой" at creation is not the player's choice: no redraw.
    EXPECT_EQ(Window->RedrawCount(), 0);
    EXPECT_EQ(Window->Picture().size(), QSize(DefaultBufferWidth, DefaultBufferHeight));
}

TEST_F(WindowTest, PaintShowsTheComposedPicture) {
    Load("runner.prg");
    Press(BtnStartRect);
    Window->Controller().tmrMainTimer();
    const QImage Shown = Window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage Composed =
        Window->Picture().copy(0, 0, 710, 504).convertToFormat(QImage::Format_RGB32);
    // The field-size choice is hidden while the game runs, so the window
    // shows exactly the picture.
    EXPECT_EQ(Shown, Composed);
}

// Wherever the press falls, also on a button, it only takes the panel down;
// in a timer-driven game the cycles then go on.
class DismissTest : public WindowTest, public ::testing::WithParamInterface<QPoint> {};

TEST_P(DismissTest, AnyPressOnlyDismissesTheResult) {
    DecideGame();
    Window->tmrMain.setInterval(10);
    const int Redraws = Window->RedrawCount();
    const int Count = S().ProgramCount;

    Press(GetParam());

    EXPECT_FALSE(S().ResultShown);
    EXPECT_TRUE(S().ResultAcknowledged);
    EXPECT_TRUE(S().Running);
    EXPECT_TRUE(Window->tmrMain.isActive());
    EXPECT_TRUE(Window->tmrTime.isActive());
    EXPECT_EQ(Window->tmrMain.interval(), 10);
    EXPECT_EQ(Window->RedrawCount(), Redraws + 1);
    EXPECT_TRUE(Fake->Requests.size() == 1); // only the load of DecideGame
    EXPECT_EQ(S().ProgramCount, Count);

    // The game goes on without a second result.
    Window->Controller().tmrMainTimer();
    EXPECT_FALSE(S().ResultShown);
    EXPECT_EQ(S().CycleCount, 2);
}

INSTANTIATE_TEST_SUITE_P(Everywhere, DismissTest,
                         ::testing::Values(Centre(BtnOpenRect), Centre(BtnClearRect),
                                           Centre(BtnStartRect), Centre(BtnSpeed1Rect),
                                           Centre(BtnSpeed2Rect), Centre(BtnPauseRect),
                                           QPoint(200, 200), QPoint(600, 100)));

TEST_F(WindowTest, TournamentResultIsDismissedWithTheTimersOff) {
    Load("stander.prg");
    Load("stander.prg");
    Press(BtnTournamentRect);
    ASSERT_TRUE(S().ResultShown);
    Press(BtnStartRect);
    EXPECT_FALSE(S().ResultShown);
    EXPECT_FALSE(S().Running);
    EXPECT_FALSE(Window->tmrMain.isActive());
    EXPECT_FALSE(Window->tmrTime.isActive());
}

TEST_F(WindowTest, SharedPlaceSetsSlowSpeedInAGameAndRunsATournamentOtherwise) {
    Load("edgehunter.prg");
    Load("runner.prg");
    Press(BtnStartRect);
    Press(BtnSpeed2Rect);
    ASSERT_EQ(Window->tmrMain.interval(), 10);
    Press(BtnTournamentRect);
    EXPECT_EQ(Window->tmrMain.interval(), 200);
    EXPECT_FALSE(S().ResultShown);
    EXPECT_TRUE(S().Running);

    Press(BtnClearRect);
    ASSERT_FALSE(S().Running);
    ASSERT_EQ(S().ProgramCount, 2);
    const int Redraws = Window->RedrawCount();
    Press(BtnSpeed1Rect);
    // The tournament ran inside the press: one final picture, panel up.
    EXPECT_TRUE(S().ResultShown);
    EXPECT_FALSE(S().Running);
    EXPECT_EQ(Window->RedrawCount(), Redraws + 1);
    EXPECT_EQ(S().CycleCount, 0);
}

// With this seed the two programs never meet, so the tournament is a draw
// after 50000 cycles. Its result panel, and the counters beside it, show the figures of
// the tournament's final picture for as long as the panel is up, whatever
// draws the picture again: a repaint the platform asks for, or a field size
// picked under the panel. Once the panel is dismissed the pictures show the
// state's own counters, which the tournament left at zero.
TEST_F(WindowTest, TournamentPanelKeepsItsFiguresWhileItIsUp) {
    Load("edgehunter.prg");
    Load("runner.prg");
    S().FixedSeed = 1;
    Press(BtnTournamentRect);
    ASSERT_TRUE(S().ResultShown);
    ASSERT_TRUE(S().DrawResult);
    EXPECT_EQ(std::tuple(S().CycleCount, S().ElapsedSeconds), std::tuple(0, 0));
    const QImage Final = Window->Picture().copy();
    const QRect Panel(DefaultBufferWidth / 2 - 200, DefaultBufferHeight / 2 - 100, 400, 200);
    const QRect Counters(310, 433, 100, 28);

    Window->repaint();
    EXPECT_TRUE(Window->Picture() == Final) << "a repaint changed the picture under the panel";
    const QImage Shown = Window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(Shown.copy(Panel) == Final.copy(Panel)) << "a repaint changed the panel";

    QComboBox* Choice = Window->cboGameType;
    Choice->setFocus();
    QTest::keyClick(Choice, Qt::Key_Up);
    ASSERT_EQ(S().FieldSize, 20);
    const QImage& Picked = Window->Picture();
    EXPECT_TRUE(Picked.copy(Panel) == Final.copy(Panel)) << "the panel's figures changed";
    EXPECT_TRUE(Picked.copy(Counters) == Final.copy(Counters)) << "the counters changed";
    EXPECT_FALSE(Picked.copy(0, 0, 150, 150) == Final.copy(0, 0, 150, 150))
        << "the board should show the small field";

    Press(QPoint(600, 300));
    ASSERT_FALSE(S().ResultShown);
    QImage Later(DefaultBufferWidth, DefaultBufferHeight, QImage::Format_RGB32);
    kvirlan::DrawScene(Later, S());
    EXPECT_TRUE(Window->Picture() == Later);
    EXPECT_FALSE(Later.copy(Counters) == Final.copy(Counters));
}

struct TEdgeCase {
    QPoint At;
    bool Opens;
};

void PrintTo(const TEdgeCase& C, std::ostream* Os) {
    *Os << C.At.x() << "," << C.At.y();
}

class OpenEdgeTest : public WindowTest, public ::testing::WithParamInterface<TEdgeCase> {};

// The rectangles include their right and bottom edges.
TEST_P(OpenEdgeTest, OpenButtonEdges) {
    Press(GetParam().At);
    EXPECT_EQ(Fake->Requests.size(), GetParam().Opens ? 1u : 0u);
    // A cancelled dialog only redraws; a miss does nothing at all.
    EXPECT_EQ(Window->RedrawCount(), GetParam().Opens ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Corners, OpenEdgeTest,
                         ::testing::Values(TEdgeCase{{48, 464}, true}, TEdgeCase{{16, 432}, true},
                                           TEdgeCase{{49, 464}, false}, TEdgeCase{{48, 465}, false},
                                           TEdgeCase{{15, 440}, false},
                                           TEdgeCase{{30, 431}, false}));

TEST_F(WindowTest, EveryMouseButtonClicks) {
    for (Qt::MouseButton Button : {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton}) {
        Fake->Answers.push_back({ProgramPath("stander.prg")});
        Press(Centre(BtnOpenRect), Button);
    }
    EXPECT_EQ(S().ProgramCount, 3);
    Press(Centre(BtnStartRect), Qt::RightButton);
    EXPECT_TRUE(S().Running);
    Press(Centre(BtnPauseRect), Qt::MiddleButton);
    EXPECT_FALSE(Window->tmrMain.isActive());
}

// Double clicks go through the platform's own double-click detection.
TEST_F(WindowTest, DoubleClickOnPauseTogglesTwice) {
    Load("edgehunter.prg");
    Load("runner.prg");
    Press(BtnStartRect);
    ASSERT_TRUE(Window->tmrMain.isActive());
    QTest::mouseDClick(Window->windowHandle(), Qt::LeftButton, {}, Centre(BtnPauseRect));
    EXPECT_TRUE(Window->tmrMain.isActive());
    EXPECT_TRUE(Window->tmrTime.isActive());

    QTest::mouseDClick(Window->windowHandle(), Qt::LeftButton, {}, Centre(BtnPauseRect));
    QTest::mouseClick(Window->windowHandle(), Qt::LeftButton, {}, Centre(BtnPauseRect));
    EXPECT_FALSE(Window->tmrMain.isActive());
    EXPECT_FALSE(Window->tmrTime.isActive());
    EXPECT_TRUE(S().Running);
}

TEST_F(WindowTest, DoubleClickOnOpenOpensTwice) {
    Fake->Answers = {{ProgramPath("stander.prg")}, {ProgramPath("runner.prg")}};
    QTest::mouseDClick(Window->windowHandle(), Qt::LeftButton, {}, Centre(BtnOpenRect));
    EXPECT_EQ(Fake->Requests.size(), 2u);
    EXPECT_EQ(S().ProgramCount, 2);
}

// The dialog comes up once the pressing button is let go, so that its
// release is not swallowed by the dialog's modal loop.
TEST_F(WindowTest, OpenDialogWaitsForTheRelease) {
    QTest::mousePress(Window.get(), Qt::LeftButton, {}, Centre(BtnOpenRect));
    EXPECT_TRUE(Fake->Requests.empty());
    QTest::mouseRelease(Window.get(), Qt::LeftButton, {}, Centre(BtnOpenRect));
    EXPECT_EQ(Fake->Requests.size(), 1u);
    // With no button held, as for the files named on the command line, it
    // opens at once.
    Window->Controller().FormMouseDown(30, 440, false);
    EXPECT_EQ(Fake->Requests.size(), 2u);
}

TEST_F(WindowTest, FifteenProgramsOpenNoDialogAndRedrawNothing) {
    for (int i = 0; i < MaxPrograms; ++i)
        Load("stander.prg");
    ASSERT_EQ(S().ProgramCount, 15);
    const int Redraws = Window->RedrawCount();
    Fake->Requests.clear();
    Press(BtnOpenRect);
    EXPECT_TRUE(Fake->Requests.empty());
    EXPECT_EQ(Window->RedrawCount(), Redraws);
}

TEST_F(WindowTest, DialogStartsInTheProgramFolderAndRemembersTheLastFile) {
    Press(BtnOpenRect); // cancelled: nothing to remember
    Load("runner.prg");
    Load("edgehunter.prg");
    ASSERT_EQ(Fake->Requests.size(), 3u);
    for (const TDialogRequest& R : Fake->Requests)
        EXPECT_EQ(R.StartDir, QCoreApplication::applicationDirPath());
    EXPECT_EQ(Fake->Requests[0].LastFile, QString());
    EXPECT_EQ(Fake->Requests[1].LastFile, QString());
    EXPECT_EQ(Fake->Requests[2].LastFile, ProgramPath("runner.prg"));
    EXPECT_EQ(S().ProgramCount, 2);
    EXPECT_EQ(S().Programs[2].Name.Str(), "Hunter");
    EXPECT_EQ(Window->RedrawCount(), 3);
}

TEST_F(WindowTest, MissingFileShowsOneBoxAndNoRedraw) {
    Load("stander.prg");
    const int Redraws = Window->RedrawCount();
    const QString Missing = ProgramPath("no-such-program.prg");
    Fake->Answers.push_back({Missing});
    Press(BtnOpenRect);
    ASSERT_EQ(Fake->Errors.size(), 1);
    EXPECT_EQ(Fake->Errors.front(), QStringLiteral("File not found."));
    EXPECT_EQ(Window->RedrawCount(), Redraws);
    // A failed load leaves the list as it was.
    EXPECT_EQ(S().ProgramCount, 1);
    // The typed name is still offered next time.
    Press(BtnOpenRect);
    EXPECT_EQ(Fake->Requests.back().LastFile, Missing);
}

// Files that are no program, or far too large, each show their error box at
// once, and the window goes on: the next program loads and a game runs. A
// dialog answer that blocked the window would stop the test at its time limit.
TEST_F(WindowTest, FailingFilesShowTheirBoxAndTheWindowGoesOn) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Fifo = Dir.filePath(QStringLiteral("fifo.prg"));
    ASSERT_EQ(mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
    const QString Large = Dir.filePath(QStringLiteral("large.prg"));
    {
        QFile File(Large);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        ASSERT_TRUE(File.resize(200 * 1024 * 1024)); // sparse: it takes no disk
    }
    std::vector<std::pair<QString, QString>> Cases = {
        {Fifo, QStringLiteral("Not a regular file.")},
        {QStringLiteral("/dev/zero"), QStringLiteral("Not a regular file.")},
        {QStringLiteral("/dev/urandom"), QStringLiteral("Not a regular file.")},
        {Large, QStringLiteral("File too large.")},
    };
    if (QFile::exists(QStringLiteral("/proc/self/mem")))
        Cases.emplace_back(QStringLiteral("/proc/self/mem"),
                           QStringLiteral("Read error: Input/output error."));

    Load("stander.prg");
    for (const auto& [Path, Shown] : Cases) {
        Fake->Answers.push_back({Path});
        Press(BtnOpenRect);
        ASSERT_FALSE(Fake->Errors.isEmpty());
        EXPECT_EQ(Fake->Errors.back(), Shown);
        EXPECT_EQ(S().ProgramCount, 1);
    }
    EXPECT_EQ(Fake->Errors.size(), static_cast<qsizetype>(Cases.size()));

    Load("runner.prg");
    ASSERT_EQ(S().ProgramCount, 2);
    Press(BtnStartRect);
    Window->Controller().tmrMainTimer();
    EXPECT_TRUE(S().Running);
    EXPECT_EQ(S().CycleCount, 1);
}

// Several files chosen at once load in the order given, each as a single
// open would: a failure shows its box and the next file still loads.
TEST_F(WindowTest, SeveralFilesLoadInOrderAndAFailureDoesNotStopTheRest) {
    const QString Missing = ProgramPath("no-such-program.prg");
    Fake->Answers.push_back({ProgramPath("runner.prg"), Missing, ProgramPath("edgehunter.prg")});
    Press(BtnOpenRect);
    EXPECT_EQ(Fake->Requests.size(), 1u);
    ASSERT_EQ(S().ProgramCount, 2);
    EXPECT_EQ(S().Programs[1].Name.Str(), "Runner");
    EXPECT_EQ(S().Programs[2].Name.Str(), "Hunter");
    EXPECT_EQ(Fake->Errors, QStringList{QStringLiteral("File not found.")});
    // A redraw for each program that loaded, none for the failure.
    EXPECT_EQ(Window->RedrawCount(), 2);
    Press(BtnOpenRect);
    EXPECT_EQ(Fake->Requests.back().LastFile, ProgramPath("edgehunter.prg"));
}

TEST_F(WindowTest, SeveralFilesFillTheFreeSlotsAndNoMore) {
    for (int i = 0; i < MaxPrograms - 2; ++i)
        Load("stander.prg");
    Fake->Answers.push_back(
        {ProgramPath("runner.prg"), ProgramPath("edgehunter.prg"), ProgramPath("no-such.prg")});
    Press(BtnOpenRect);
    EXPECT_EQ(S().ProgramCount, MaxPrograms);
    EXPECT_EQ(S().Programs[14].Name.Str(), "Runner");
    EXPECT_EQ(S().Programs[15].Name.Str(), "Hunter");
    // The file beyond the last slot is not even opened.
    EXPECT_TRUE(Fake->Errors.isEmpty());
    Press(BtnClearRect);
    Press(BtnOpenRect);
    EXPECT_EQ(Fake->Requests.back().LastFile, ProgramPath("edgehunter.prg"));

    const QStringList Four = {ProgramPath("runner.prg"), ProgramPath("runner.prg"),
                              ProgramPath("runner.prg"), ProgramPath("runner.prg")};
    EXPECT_EQ(Window->LoadProgramFiles(Four), 4);
    for (int i = 0; i < 8; ++i)
        Load("stander.prg");
    EXPECT_EQ(Window->LoadProgramFiles(Four), 3);
    EXPECT_EQ(Window->LoadProgramFiles(Four), 0);
    EXPECT_EQ(S().ProgramCount, MaxPrograms);
}

TEST_F(WindowTest, WheelOverTheChoiceWithoutFocusChangesNothing) {
    QComboBox* Choice = Window->cboGameType;
    Choice->clearFocus();
    ASSERT_FALSE(Choice->hasFocus());
    QWheelEvent Wheel(QPointF(10, 10), Choice->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Choice, &Wheel);
    EXPECT_EQ(Choice->currentIndex(), 1);
    EXPECT_EQ(S().FieldSize, 40);
    EXPECT_EQ(Window->RedrawCount(), 0);
}

TEST_F(WindowTest, FieldSizeChoiceChangesTheBoardAtOnce) {
    QComboBox* Choice = Window->cboGameType;
    Choice->setFocus();
    QTest::keyClick(Choice, Qt::Key_Up);
    EXPECT_EQ(Choice->currentIndex(), 0);
    EXPECT_EQ(S().FieldSize, 20);
    EXPECT_EQ(S().CellSize, 20);
    EXPECT_EQ(S().FieldMode, 1);
    EXPECT_EQ(Window->RedrawCount(), 1);
    // The small board is the bare grid: a grid line at x = 30 and the
    // background between the lines.
    const QImage& Picture = Window->Picture();
    EXPECT_EQ(QColor(Picture.pixel(30, 100)), QColor(180, 180, 180));
    EXPECT_NE(QColor(Picture.pixel(15, 15)), QColor(23, 52, 79));

    QTest::keyClick(Choice, Qt::Key_Down);
    EXPECT_EQ(S().FieldSize, 40);
    EXPECT_EQ(S().CellSize, 10);
    EXPECT_EQ(S().FieldMode, 2);
    EXPECT_EQ(Window->RedrawCount(), 2);
    EXPECT_EQ(QColor(Window->Picture().pixel(20, 100)), QColor(23, 52, 79));
}

// The choice is the only control that takes the keyboard focus. Hidden
// while a game runs, it must not keep it: the keys would change the field
// size under the game and leave processes outside the square in use.
TEST_F(WindowTest, KeysLeaveTheFieldSizeAloneWhileAGameRuns) {
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Load("edgehunter.prg");
    Load("runner.prg");
    Press(BtnStartRect);
    ASSERT_FALSE(Window->cboGameType->isVisible());
    const int Redraws = Window->RedrawCount();
    for (Qt::Key Key : {Qt::Key_Up, Qt::Key_Left, Qt::Key_Home, Qt::Key_PageUp})
        QTest::keyClick(Window->windowHandle(), Key);
    EXPECT_EQ(S().FieldSize, 40);
    EXPECT_EQ(Window->cboGameType->currentIndex(), 1);
    EXPECT_EQ(Window->RedrawCount(), Redraws);

    // Shown again, the choice has the keys once more.
    Press(BtnClearRect);
    QTest::keyClick(Window->windowHandle(), Qt::Key_Up);
    EXPECT_EQ(S().FieldSize, 20);
}

// As in a classic drop-down list, every arrow key steps through the items.
TEST_F(WindowTest, EveryArrowKeyStepsThroughTheFieldSizes) {
    QComboBox* Choice = Window->cboGameType;
    Choice->setFocus();
    const std::vector<std::pair<Qt::Key, int>> Steps = {{Qt::Key_Left, 20},  {Qt::Key_Left, 20},
                                                        {Qt::Key_Right, 40}, {Qt::Key_Right, 40},
                                                        {Qt::Key_Up, 20},    {Qt::Key_Down, 40}};
    int Redraws = 0;
    for (const auto& [Key, Size] : Steps) {
        const int Before = S().FieldSize;
        QTest::keyClick(Choice, Key);
        EXPECT_EQ(S().FieldSize, Size) << "after key " << Key;
        Redraws += S().FieldSize != Before;
    }
    EXPECT_EQ(Window->RedrawCount(), Redraws);
}

// A press of any button on the visible choice goes to the choice; the right
// and middle buttons do nothing there, and in particular do not reach the
// window beneath as a click that dismisses the tournament's result.
TEST_F(WindowTest, PressesOnTheChoiceDoNotReachTheWindow) {
    Load("stander.prg");
    Load("stander.prg");
    Press(BtnTournamentRect);
    ASSERT_TRUE(S().ResultShown);
    const int Redraws = Window->RedrawCount();
    const QPoint OnChoice = Window->cboGameType->geometry().center();
    for (Qt::MouseButton Button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(Window->windowHandle(), Button, {}, OnChoice);
        QTest::mouseDClick(Window->windowHandle(), Button, {}, OnChoice);
    }
    EXPECT_TRUE(S().ResultShown);
    EXPECT_EQ(Window->RedrawCount(), Redraws);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Beside the choice, the same press takes the panel down.
    QTest::mouseClick(Window->windowHandle(), Qt::RightButton, {}, QPoint(320, 455));
    EXPECT_FALSE(S().ResultShown);
}

TEST_F(WindowTest, FieldSizeChoiceIsVisibleExactlyWhileNoGameRuns) {
    Load("runner.prg");
    EXPECT_TRUE(Window->cboGameType->isVisible());
    Press(BtnStartRect);
    EXPECT_FALSE(Window->cboGameType->isVisible());
    Press(BtnPauseRect);
    EXPECT_FALSE(Window->cboGameType->isVisible());
    Press(BtnClearRect);
    EXPECT_TRUE(Window->cboGameType->isVisible());
    EXPECT_EQ(S().ProgramCount, 1);
    Press(BtnClearRect);
    EXPECT_EQ(S().ProgramCount, 0);
}

TEST_F(WindowTest, StartAndSpeedButtonsDoNotRedraw) {
    Load("runner.prg");
    const int Redraws = Window->RedrawCount();
    Press(BtnStartRect);
    Press(BtnSpeed2Rect);
    Press(BtnSpeed1Rect);
    Press(BtnPauseRect);
    EXPECT_EQ(Window->RedrawCount(), Redraws);
}

TEST_F(WindowTest, StartNeedsAProgram) {
    Press(BtnStartRect);
    EXPECT_FALSE(S().Running);
    EXPECT_FALSE(Window->tmrMain.isActive());
}

TEST_F(WindowTest, SpeedIsKeptAcrossClearAndStart) {
    Load("runner.prg");
    Press(BtnStartRect);
    Press(BtnSpeed2Rect);
    Press(BtnClearRect);
    EXPECT_FALSE(Window->tmrMain.isActive());
    Press(BtnStartRect);
    EXPECT_TRUE(Window->tmrMain.isActive());
    EXPECT_EQ(Window->tmrMain.interval(), 10);
    // A restart keeps it too.
    Press(BtnStartRect);
    EXPECT_EQ(Window->tmrMain.interval(), 10);
}

TEST_F(WindowTest, SpeedChosenWhilePausedWaitsForTheResume) {
    Load("runner.prg");
    Press(BtnStartRect);
    Press(BtnPauseRect);
    Press(BtnSpeed2Rect);
    EXPECT_FALSE(Window->tmrMain.isActive());
    EXPECT_FALSE(Window->tmrTime.isActive());
    EXPECT_EQ(Window->tmrMain.interval(), 10);
    Press(BtnPauseRect);
    EXPECT_TRUE(Window->tmrMain.isActive());
    EXPECT_TRUE(Window->tmrTime.isActive());
    EXPECT_EQ(Window->tmrMain.interval(), 10);
}

TEST_F(WindowTest, TimersDriveCyclesAndSeconds) {
    Load("runner.prg");
    Load("runner.prg");
    Press(BtnStartRect);
    const int Redraws = Window->RedrawCount();
    Window->Controller().tmrTimeTimer();
    EXPECT_EQ(S().ElapsedSeconds, 1);
    EXPECT_EQ(Window->RedrawCount(), Redraws); // the seconds do not redraw
    Window->Controller().tmrMainTimer();
    EXPECT_EQ(S().CycleCount, 1);
    EXPECT_EQ(Window->RedrawCount(), Redraws + 1);

    // And the real timers tick: at 10 ms a few cycles pass quickly.
    Press(BtnSpeed2Rect);
    QTRY_VERIFY_WITH_TIMEOUT(S().CycleCount >= 5, 5000);
}

// The real dialog, driven from a timer while it runs modally.
TEST(WindowDialogTest, RealDialogAcceptsATypedMissingNameAndPrefillsTheLast) {
    TDialogServices Services;
    QWidget Parent;
    const QString Dir = QStringLiteral(KVIRLAN_TEST_PROGRAMS);
    QString Seen, Filter, Directory;
    bool Resizable = false;
    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        Filter = Dialog->nameFilters().join(QLatin1Char('|'));
        Directory = Dialog->directory().absolutePath();
        Resizable = Dialog->isSizeGripEnabled();
        auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(Name, nullptr);
        Seen = Name->text();
        // Typed as a player types: into the name box, which has the focus.
        QApplication::setActiveWindow(Dialog);
        Name->setFocus();
        Name->selectAll();
        QTest::keyClicks(Name, QStringLiteral("missing.prg"));
        QTest::keyClick(Name, Qt::Key_Return);
    });
    const QStringList Answer =
        Services.AskProgramFiles(&Parent, Dir + QStringLiteral("/runner.prg"), QStringLiteral("/"));
    EXPECT_EQ(Filter, QStringLiteral("Программы машин (*.prg)"));
    EXPECT_EQ(Directory, Dir);
    EXPECT_EQ(Seen, QStringLiteral("runner.prg"));
    EXPECT_TRUE(Resizable);
    EXPECT_EQ(Answer, QStringList{Dir + QStringLiteral("/missing.prg")});
}

// Files picked in the list with Ctrl held come back in the order they were
// picked; a typed list of quoted names may hold a missing one.
TEST(WindowDialogTest, RealDialogPicksSeveralFilesInTheShownOrder) {
    TDialogServices Services;
    const QString Dir = QStringLiteral(KVIRLAN_TEST_PROGRAMS);
    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        auto* List = Dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(List, nullptr);
        auto Item = [&](const char* Name) {
            const QModelIndexList Found =
                List->model()->match(List->model()->index(0, 0, List->rootIndex()), Qt::DisplayRole,
                                     QString::fromLatin1(Name), 1, Qt::MatchExactly);
            return Found.isEmpty() ? QModelIndex() : Found.front();
        };
        // The folder is read in the background.
        for (int i = 0;
             i < 250 && !(Item("stander.prg").isValid() && Item("edgehunter.prg").isValid()); ++i)
            QTest::qWait(20);
        ASSERT_TRUE(Item("stander.prg").isValid() && Item("edgehunter.prg").isValid());
        QTest::mouseClick(List->viewport(), Qt::LeftButton, {},
                          List->visualRect(Item("stander.prg")).center());
        QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          List->visualRect(Item("edgehunter.prg")).center());
        QMetaObject::invokeMethod(Dialog, "accept");
    });
    EXPECT_EQ(Services.AskProgramFiles(nullptr, QString(), Dir),
              (QStringList{Dir + QStringLiteral("/stander.prg"),
                           Dir + QStringLiteral("/edgehunter.prg")}));

    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QApplication::setActiveWindow(Dialog);
        Name->setFocus();
        QTest::keyClicks(Name, QStringLiteral("\"runner.prg\" \"missing.prg\" \"stander.prg\""));
        QTest::keyClick(Name, Qt::Key_Return);
    });
    EXPECT_EQ(
        Services.AskProgramFiles(nullptr, QString(), Dir),
        (QStringList{Dir + QStringLiteral("/runner.prg"), Dir + QStringLiteral("/missing.prg"),
                     Dir + QStringLiteral("/stander.prg")}));
}

TEST(WindowDialogTest, RealDialogCancelledGivesNothing) {
    TDialogServices Services;
    QString Directory;
    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        Directory = Dialog->directory().absolutePath();
        Dialog->reject();
    });
    EXPECT_TRUE(Services.AskProgramFiles(nullptr, QString(), QStringLiteral(KVIRLAN_TEST_PROGRAMS))
                    .isEmpty());
    EXPECT_EQ(Directory, QStringLiteral(KVIRLAN_TEST_PROGRAMS));
}

TEST(WindowDialogTest, RealErrorBoxIsCaptionedWithTheTitle) {
    TDialogServices Services;
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    QTimer::singleShot(0, [&] {
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(Box, nullptr);
        Title = Box->windowTitle();
        Text = Box->text();
        Icon = Box->icon();
        Buttons = Box->standardButtons();
        Box->button(QMessageBox::Ok)->click();
    });
    Services.ShowError(nullptr, QStringLiteral("File not found."));
    EXPECT_EQ(Title, QStringLiteral("Квирлан"));
    EXPECT_EQ(Text, QStringLiteral("File not found."));
    EXPECT_EQ(Icon, QMessageBox::Critical);
    EXPECT_EQ(Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

} // namespace
} // namespace kvirlan
