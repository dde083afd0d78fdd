// The game window driven in-process: presses on the painted buttons, the
// result panel, the open dialog and its failures, the field-size choice and
// the two timers. The dialog and the message box are answered by a fake.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "scene/layout.h"
#include "scene/scene.h"
#include "tests/support/answeredwindow.h"
#include "ui/opendialog.h"
#include "ui/qttexts.h"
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

QByteArray ProgramPath(const char* Name) {
    return QByteArray(KVIRLAN_TEST_PROGRAMS "/") + Name;
}

// The middle of a button's rectangle.
QPoint Centre(const TButtonRect& R) {
    return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
}

class WindowTest : public ::testing::Test {
  protected:
    WindowTest() {
        auto Answered = std::make_unique<AnsweredWindow>();
        Fake = Answered.get();
        Window = std::move(Answered);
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
        Window->Controller().CycleTick();
        ASSERT_TRUE(S().ResultShown);
        ASSERT_FALSE(Window->tmrMain.isActive());
    }

    AnsweredWindow* Fake = nullptr;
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
    Window->Controller().CycleTick();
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
    Window->Controller().CycleTick();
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
    Window->Controller().MousePressed(30, 440, false);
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
    EXPECT_EQ(Fake->Requests[0].LastFile, QByteArray());
    EXPECT_EQ(Fake->Requests[1].LastFile, QByteArray());
    EXPECT_EQ(Fake->Requests[2].LastFile, ProgramPath("runner.prg"));
    EXPECT_EQ(S().ProgramCount, 2);
    EXPECT_EQ(S().Programs[2].Name.Str(), "Hunter");
    EXPECT_EQ(Window->RedrawCount(), 3);
}

TEST_F(WindowTest, MissingFileShowsOneBoxAndNoRedraw) {
    Load("stander.prg");
    const int Redraws = Window->RedrawCount();
    const QByteArray Missing = ProgramPath("no-such-program.prg");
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
    const QString Utf16 = Dir.filePath(QStringLiteral("utf16.prg"));
    {
        QFile File(Utf16);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(QByteArray("\xFF\xFE"
                              "B\0o\0t\0\r\0\n\0k\0l\0l\0",
                              18));
    }
    std::vector<std::pair<QString, QString>> Cases = {
        {Fifo, QStringLiteral("Not a regular file.")},
        {Utf16, QStringLiteral("Saved as UTF-16: save it as UTF-8 or Windows-1251.")},
        {QStringLiteral("/dev/zero"), QStringLiteral("Not a regular file.")},
        {QStringLiteral("/dev/urandom"), QStringLiteral("Not a regular file.")},
        {Large, QStringLiteral("File too large.")},
    };
    if (QFile::exists(QStringLiteral("/proc/self/mem")))
        Cases.emplace_back(QStringLiteral("/proc/self/mem"),
                           QStringLiteral("Read error: Input/output error."));

    Load("stander.prg");
    for (const auto& [Path, Shown] : Cases) {
        Fake->Answers.push_back({QFile::encodeName(Path)});
        Press(BtnOpenRect);
        ASSERT_FALSE(Fake->Errors.isEmpty());
        EXPECT_EQ(Fake->Errors.back(), Shown);
        EXPECT_EQ(S().ProgramCount, 1);
    }
    EXPECT_EQ(Fake->Errors.size(), static_cast<qsizetype>(Cases.size()));

    Load("runner.prg");
    ASSERT_EQ(S().ProgramCount, 2);
    Press(BtnStartRect);
    Window->Controller().CycleTick();
    EXPECT_TRUE(S().Running);
    EXPECT_EQ(S().CycleCount, 1);
}

// Several files chosen at once load in the order given, each as a single
// open would: a failure shows its box, naming the file, and the next file
// still loads.
TEST_F(WindowTest, SeveralFilesLoadInOrderAndAFailureDoesNotStopTheRest) {
    const QByteArray Missing = ProgramPath("no-such-program.prg");
    const QByteArray Cp1251 = ProgramPath("\xcd\xe5\xf2.prg"); // «Нет.prg», missing too
    Fake->Answers.push_back(
        {ProgramPath("runner.prg"), Missing, Cp1251, ProgramPath("edgehunter.prg")});
    Press(BtnOpenRect);
    EXPECT_EQ(Fake->Requests.size(), 1u);
    ASSERT_EQ(S().ProgramCount, 2);
    EXPECT_EQ(S().Programs[1].Name.Str(), "Runner");
    EXPECT_EQ(S().Programs[2].Name.Str(), "Hunter");
    EXPECT_EQ(Fake->Errors,
              (QStringList{QString::fromUtf8(Missing) + QStringLiteral(": File not found."),
                           QStringLiteral(KVIRLAN_TEST_PROGRAMS "/Нет.prg: File not found.")}));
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
    // The file beyond the last slot is not even opened, and the player is
    // told so.
    EXPECT_EQ(
        Fake->Errors,
        QStringList{
            QStringLiteral("В игре может быть не больше 15 программ.\nЭтот файл не загружен:\n") +
            QString::fromUtf8(ProgramPath("no-such.prg"))});
    Press(BtnClearRect);
    Press(BtnOpenRect);
    EXPECT_EQ(Fake->Requests.back().LastFile, ProgramPath("edgehunter.prg"));

    const std::vector<std::string> Four(4, ProgramPath("runner.prg").toStdString());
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

// A restart switches on timers that run: they go on with their phase, so
// the next cycle and the next second come when they were due. No event is
// handled while the test sleeps, so no tick comes in between. (Qt moves a
// coarse timer's timeout by up to 5 % of its interval.)
TEST_F(WindowTest, ARestartKeepsTheTimersPhase) {
    Load("runner.prg");
    Press(BtnStartRect);
    ASSERT_TRUE(Window->tmrMain.isActive() && Window->tmrTime.isActive());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Press(BtnStartRect);
    ASSERT_TRUE(Window->tmrMain.isActive() && Window->tmrTime.isActive());
    EXPECT_LE(Window->tmrMain.remainingTime(), SlowCycleInterval - 100);
    EXPECT_LE(Window->tmrTime.remainingTime(), SecondsInterval - 80);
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
    Window->Controller().SecondTick();
    EXPECT_EQ(S().ElapsedSeconds, 1);
    EXPECT_EQ(Window->RedrawCount(), Redraws); // the seconds do not redraw
    Window->Controller().CycleTick();
    EXPECT_EQ(S().CycleCount, 1);
    EXPECT_EQ(Window->RedrawCount(), Redraws + 1);

    // And the real timers tick: at 10 ms a few cycles pass quickly.
    Press(BtnSpeed2Rect);
    QTRY_VERIFY_WITH_TIMEOUT(S().CycleCount >= 5, 5000);
}

// The real dialog, driven from a timer while it runs modally.
TEST(WindowDialogTest, RealDialogAcceptsATypedMissingNameAndPrefillsTheLast) {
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
    const QByteArrayList Answer =
        AskProgramFilesInDialog(&Parent, ProgramPath("runner.prg"), QStringLiteral("/"));
    EXPECT_EQ(Filter, QStringLiteral("Программы машин (*.prg)"));
    EXPECT_EQ(Directory, Dir);
    EXPECT_EQ(Seen, QStringLiteral("runner.prg"));
    EXPECT_TRUE(Resizable);
    EXPECT_EQ(Answer, QByteArrayList{ProgramPath("missing.prg")});
}

// Files picked in the list with Ctrl held come back in the order they were
// picked; a typed list of quoted names may hold a missing one.
TEST(WindowDialogTest, RealDialogPicksSeveralFilesInTheShownOrder) {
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
    EXPECT_EQ(AskProgramFilesInDialog(nullptr, QByteArray(), Dir),
              (QByteArrayList{ProgramPath("stander.prg"), ProgramPath("edgehunter.prg")}));

    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QApplication::setActiveWindow(Dialog);
        Name->setFocus();
        QTest::keyClicks(Name, QStringLiteral("\"runner.prg\" \"missing.prg\" \"stander.prg\""));
        QTest::keyClick(Name, Qt::Key_Return);
    });
    EXPECT_EQ(AskProgramFilesInDialog(nullptr, QByteArray(), Dir),
              (QByteArrayList{ProgramPath("runner.prg"), ProgramPath("missing.prg"),
                              ProgramPath("stander.prg")}));
}

TEST(WindowDialogTest, RealDialogCancelledGivesNothing) {
    QString Directory;
    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        Directory = Dialog->directory().absolutePath();
        Dialog->reject();
    });
    EXPECT_TRUE(
        AskProgramFilesInDialog(nullptr, QByteArray(), QStringLiteral(KVIRLAN_TEST_PROGRAMS))
            .isEmpty());
    EXPECT_EQ(Directory, QStringLiteral(KVIRLAN_TEST_PROGRAMS));
}

// A folder with program files whose names Qt cannot hold: one in code page
// 1251 («Охот.prg» of an older system), beside a UTF-8 file of the same
// readable name, one with a stray byte, one that is no program, and a
// folder named in code page 1251.
class ByteNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Folder = QFile::encodeName(Dir.path());
        for (const QByteArray& Name :
             {Cp1251, Utf8, Stray, QByteArray("\xff.txt"), QByteArray("ok.prg")})
            ASSERT_TRUE(Write(Name));
        ASSERT_EQ(::mkdir((Folder + "/\xcf\xe0\xef\xea\xe0.prg").constData(), 0700), 0);
    }
    // Qt's removal of the folder would leave the files it cannot name.
    void TearDown() override {
        std::error_code Ignored;
        std::filesystem::remove_all(Folder.toStdString(), Ignored);
    }
    bool Write(const QByteArray& Name) const {
        FILE* File = std::fopen((Folder + '/' + Name).constData(), "w");
        return File && std::fputs("Name\njmp 0\n", File) >= 0 && std::fclose(File) == 0;
    }
    QByteArray Path(const QByteArray& Name) const { return Folder + '/' + Name; }

    // The list of the dialog that is up, with the row shown by Name once the
    // folder has been read, or an invalid index.
    static QModelIndex Row(QAbstractItemView* List, const QString& Name) {
        for (int i = 0; i < 250; ++i) {
            const QModelIndex Root = List->rootIndex();
            const QModelIndexList Found = List->model()->match(
                List->model()->index(0, 0, Root), Qt::DisplayRole, Name, 1, Qt::MatchExactly);
            if (!Found.isEmpty() && List->model()->rowCount(Root) >= 4)
                return Found.front();
            QTest::qWait(20);
        }
        return {};
    }
    // The dialog that is up, with its list holding the keyboard as after the
    // player's first click into it: the dialog writes the names picked there
    // into its name box only while the box does not hold the keyboard.
    // A click on the row shown by Name, into the list, which then holds the
    // keyboard as after a player's click.
    static void Pick(QAbstractItemView* List, const QString& Name,
                     Qt::KeyboardModifiers Keys = {}) {
        const QModelIndex At = Row(List, Name);
        ASSERT_TRUE(At.isValid()) << Name.toStdString();
        List->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(List->hasFocus());
        QTest::mouseClick(List->viewport(), Qt::LeftButton, Keys, List->visualRect(At).center());
    }
    static QFileDialog* UpDialog() {
        return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    }
    // The view of the files that the dialog shows: its details, unless the
    // player chose the plain list.
    static QAbstractItemView* Shown(QFileDialog* Dialog) {
        QApplication::setActiveWindow(Dialog);
        return Dialog->findChild<QAbstractItemView*>(Dialog->viewMode() == QFileDialog::List
                                                         ? QStringLiteral("listView")
                                                         : QStringLiteral("treeView"));
    }

    QTemporaryDir Dir;
    QByteArray Folder;
    const QByteArray Cp1251 = "\xce\xf5\xee\xf2.prg"; // «Охот.prg»
    const QByteArray Utf8 = "Охот.prg";               // the same, in UTF-8
    const QByteArray Stray = "ok\xff.prg";            // one stray byte: «okя.prg»
};

// Every file shows under a name of its own; a pick, several picks with Ctrl,
// a double click and the name filled in from the last file each give back
// the files' exact bytes.
TEST_F(ByteNamesTest, TheDialogListsFilesNamedInAnyBytesAndGivesBackTheBytes) {
    QStringList Names;
    QString Typed;
    QTimer::singleShot(0, [&] {
        QFileDialog* Dialog = UpDialog();
        ASSERT_NE(Dialog, nullptr);
        QAbstractItemView* List = Shown(Dialog);
        ASSERT_TRUE(Row(List, QStringLiteral("Охот.prg (2)")).isValid());
        for (int r = 0; r < List->model()->rowCount(List->rootIndex()); ++r)
            Names.push_back(List->model()->index(r, 0, List->rootIndex()).data().toString());
        Pick(List, QStringLiteral("Охот.prg (2)"));
        Typed = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        QMetaObject::invokeMethod(Dialog, "accept");
    });
    EXPECT_EQ(AskProgramFilesInDialog(nullptr, QByteArray(), Dir.path()),
              QByteArrayList{Path(Cp1251)});
    EXPECT_EQ(Typed, QStringLiteral("Охот.prg (2)"));
    Names.sort();
    EXPECT_EQ(Names, (QStringList{QStringLiteral("ok.prg"), QStringLiteral("okя.prg"),
                                  QStringLiteral("Охот.prg"), QStringLiteral("Охот.prg (2)")}));

    QTimer::singleShot(0, [&] {
        QAbstractItemView* List = Shown(UpDialog());
        Pick(List, QStringLiteral("okя.prg"));
        Pick(List, QStringLiteral("Охот.prg"), Qt::ControlModifier);
        Pick(List, QStringLiteral("Охот.prg (2)"), Qt::ControlModifier);
        Typed = UpDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        QMetaObject::invokeMethod(UpDialog(), "accept");
    });
    EXPECT_EQ(AskProgramFilesInDialog(nullptr, QByteArray(), Dir.path()),
              (QByteArrayList{Path(Stray), Path(Utf8), Path(Cp1251)}));
    EXPECT_EQ(Typed, QStringLiteral("\"okя.prg\" \"Охот.prg\" \"Охот.prg (2)\""));

    QTimer::singleShot(0, [&] {
        QAbstractItemView* List = Shown(UpDialog());
        const QPoint At = List->visualRect(Row(List, QStringLiteral("okя.prg"))).center();
        QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, At);
        QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, At);
    });
    EXPECT_EQ(AskProgramFilesInDialog(nullptr, QByteArray(), Dir.path()),
              QByteArrayList{Path(Stray)});

    // Started elsewhere, filled with the last file: its folder and its name.
    QTimer::singleShot(0, [&] {
        Typed = UpDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        QMetaObject::invokeMethod(UpDialog(), "accept");
    });
    EXPECT_EQ(AskProgramFilesInDialog(nullptr, Path(Cp1251), QStringLiteral(KVIRLAN_TEST_PROGRAMS)),
              QByteArrayList{Path(Cp1251)});
    EXPECT_EQ(Typed, QStringLiteral("Охот.prg (2)"));
}

// Names holding every byte a file name can hold (all but the slash and the
// zero byte): the quote that the name box puts around each of several
// names, spaces at the ends, control bytes, every printable character, and
// bytes that are no UTF-8. Picked together in the list, each comes back
// whole, in the order of the picks; so does one picked alone, and one with
// a quote typed into the name box.
TEST_F(ByteNamesTest, TheDialogKeepsEveryFileWhateverItsNameHolds) {
    QByteArray Printable, Control, High;
    for (int c = 0x20; c < 0x7f; ++c)
        if (c != '/')
            Printable.push_back(static_cast<char>(c));
    for (int c = 1; c < 0x20; ++c)
        Control.push_back(static_cast<char>(c));
    Control.push_back('\x7f');
    for (int c = 0x80; c < 0x100; ++c)
        High.push_back(static_cast<char>(c));
    const QByteArrayList Names = {"a.prg",          "q\"x.prg",       Printable + ".prg",
                                  "\"quoted\".prg", Control + ".prg", "x\" \"y.prg",
                                  High + ".prg",    " z .prg"};
    for (const QByteArray& Name : Names)
        ASSERT_TRUE(Write(Name)) << Name.toStdString();
    // The row of a file in the list, by the bytes of its name.
    const auto RowOf = [this](QAbstractItemView* List, const QByteArray& Name) {
        auto* Model = dynamic_cast<TByteNameModel*>(List->model());
        for (int i = 0; Model && i < 250; ++i) {
            const QModelIndex Root = List->rootIndex();
            if (Model->rowCount(Root) >= 12) // the fixture's four and these eight
                for (int r = 0; r < Model->rowCount(Root); ++r) {
                    const QModelIndex Row = Model->index(r, 0, Root);
                    const QString Path = Row.data(QFileSystemModel::FilePathRole).toString();
                    const QByteArray Bytes =
                        Model->AddedFileBytes(Path).value_or(QFile::encodeName(Path));
                    if (Bytes == this->Path(Name))
                        return Row.data().toString();
                }
            QTest::qWait(20);
        }
        return QString();
    };
    // Compared as strings, which a failure shows readably.
    const auto Strings = [](const QByteArrayList& Paths) {
        std::vector<std::string> Out;
        for (const QByteArray& P : Paths)
            Out.push_back(P.toStdString());
        return Out;
    };
    QTimer::singleShot(0, [&] {
        QAbstractItemView* List = Shown(UpDialog());
        bool First = true;
        for (const QByteArray& Name : Names) {
            const QString Row = RowOf(List, Name);
            ASSERT_FALSE(Row.isEmpty()) << Name.toStdString();
            Pick(List, Row, First ? Qt::NoModifier : Qt::ControlModifier);
            First = false;
        }
        QMetaObject::invokeMethod(UpDialog(), "accept");
    });
    QByteArrayList Expected;
    for (const QByteArray& Name : Names)
        Expected.push_back(Path(Name));
    EXPECT_EQ(Strings(AskProgramFilesInDialog(nullptr, QByteArray(), Dir.path())),
              Strings(Expected));

    for (const QByteArray& Name : Names) {
        QTimer::singleShot(0, [&] {
            QAbstractItemView* List = Shown(UpDialog());
            const QString Row = RowOf(List, Name);
            ASSERT_FALSE(Row.isEmpty()) << Name.toStdString();
            Pick(List, Row);
            QMetaObject::invokeMethod(UpDialog(), "accept");
        });
        EXPECT_EQ(Strings(AskProgramFilesInDialog(nullptr, QByteArray(), Dir.path())),
                  Strings({Path(Name)}))
            << Name.toStdString();
    }

    // Typed: one name with a quote in it.
    QTimer::singleShot(0, [&] {
        QFileDialog* Dialog = UpDialog();
        ASSERT_NE(Dialog, nullptr);
        ASSERT_FALSE(RowOf(Shown(Dialog), "a.prg").isEmpty());
        auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        Name->setFocus();
        Name->selectAll();
        QTest::keyClicks(Name, QStringLiteral("q\"x.prg"));
        QTest::keyClick(Name, Qt::Key_Return);
    });
    EXPECT_EQ(Strings(AskProgramFilesInDialog(nullptr, QByteArray(), Dir.path())),
              Strings({Path("q\"x.prg")}));
}

// The folder model with its added files stays a sound model while the
// folder changes under it and is sorted: every change it announces is the
// change its rows show, every row leads back to its place, the added rows
// map to no file of the source, and a kept index of an added file (a pick
// in the list) follows it wherever the source's rows move it.
TEST_F(ByteNamesTest, TheFolderModelStaysSoundWhileTheFolderChanges) {
    QFileSystemModel Files;
    Files.setNameFilters({QStringLiteral("*.prg")});
    Files.setNameFilterDisables(false);
    TByteNameModel Model;
    Model.setSourceModel(&Files);
    std::vector<std::string> Faults;
    int Expected = -1;
    QObject::connect(&Model, &QAbstractItemModel::rowsAboutToBeInserted,
                     [&](const QModelIndex& P, int First, int Last) {
                         Expected = Model.rowCount(P) + Last - First + 1;
                     });
    QObject::connect(&Model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex& P) {
        if (Model.rowCount(P) != Expected)
            Faults.push_back("an insertion left " + std::to_string(Model.rowCount(P)) + " rows");
    });
    QObject::connect(&Model, &QAbstractItemModel::rowsAboutToBeRemoved,
                     [&](const QModelIndex& P, int First, int Last) {
                         Expected = Model.rowCount(P) - (Last - First + 1);
                     });
    QObject::connect(&Model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex& P) {
        if (Model.rowCount(P) != Expected)
            Faults.push_back("a removal left " + std::to_string(Model.rowCount(P)) + " rows");
    });
    const auto Check = [&](const QModelIndex& Parent) {
        const int Source = Files.rowCount(Model.mapToSource(Parent));
        for (int r = 0; r < Model.rowCount(Parent); ++r) {
            const QModelIndex Row = Model.index(r, 0, Parent);
            const bool Added = Model.IsAddedFile(Row);
            if (!Row.isValid() || Row.row() != r || Model.parent(Row) != Parent ||
                Model.sibling(r, 3, Row) != Model.index(r, 3, Parent) || Added != (r >= Source) ||
                (Added ? Model.mapToSource(Row).isValid() || Model.rowCount(Row) != 0 ||
                             (Model.flags(Row) & Qt::ItemIsEditable)
                       : Model.mapFromSource(Model.mapToSource(Row)) != Row))
                Faults.push_back("row " + std::to_string(r) + " is not where it says");
        }
    };
    Files.setRootPath(Dir.path());
    const auto InView = [&] { return Model.mapFromSource(Files.index(Dir.path())); };
    // The folder is read, and watched, in the background.
    const auto Rows = [&](int Count) {
        for (int i = 0; i < 500 && Model.rowCount(InView()) != Count; ++i)
            QTest::qWait(10);
        return Model.rowCount(InView());
    };
    ASSERT_EQ(Rows(4), 4); // «Охот.prg», «ok.prg» and the added «Охот.prg (2)», «okя.prg»
    Check(InView());
    QPersistentModelIndex Kept;
    for (int r = 0; r < Model.rowCount(InView()); ++r)
        if (Model.index(r, 0, InView()).data().toString() == QStringLiteral("okя.prg"))
            Kept = Model.index(r, 0, InView());
    ASSERT_TRUE(Model.IsAddedFile(Kept));

    ASSERT_TRUE(Write("\xc0\xe1.prg")); // «Аб.prg»
    ASSERT_TRUE(Write("new.prg"));
    ASSERT_TRUE(Write("another.prg"));
    ASSERT_EQ(Rows(7), 7);
    Check(InView());
    Model.sort(0, Qt::DescendingOrder);
    QTest::qWait(50);
    ASSERT_EQ(::unlink(Path(Cp1251).constData()), 0);
    ASSERT_EQ(::unlink(Path("ok.prg").constData()), 0);
    ASSERT_EQ(Rows(5), 5);
    Check(InView());
    EXPECT_TRUE(Kept.isValid());
    EXPECT_EQ(Kept.data().toString(), QStringLiteral("okя.prg"));
    EXPECT_EQ(Model.AddedFileBytes(Kept.data(QFileSystemModel::FilePathRole).toString()),
              std::optional<QByteArray>(Path(Stray)));

    // Another folder in view: the added rows leave with the old one.
    Files.setRootPath(QStringLiteral(KVIRLAN_TEST_PROGRAMS));
    EXPECT_FALSE(Kept.isValid());
    EXPECT_EQ(Model.ShownName(Stray), QString());
    EXPECT_EQ(Faults, std::vector<std::string>{});
}

// The open dialog reads in Russian where Qt's translation has the words,
// «Папка» included, and shows its columns and places whole: no size, type or
// date cut short («52 ...йты»), no column off the view. Run in a Russian
// locale as window.russian_dialog, and in the test's own too.
TEST(RussianDialog, ReadsInRussianAndShowsItsColumnsWhole) {
    ASSERT_TRUE(InstallQtTexts()) << "Qt's Russian translation (qt6-translations-l10n) is missing";
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("папка")));
    for (const auto& [Name, Size] :
         {std::pair{"ровно.prg", 1023}, std::pair{"большой.prg", 1048575}}) {
        QFile File(Dir.filePath(QString::fromUtf8(Name)));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly) && File.resize(Size));
    }
    QStringList Headers, Cut;
    QString FolderType;
    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        auto* Details = Dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* Places = Dialog->findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
        ASSERT_TRUE(Details && Places && Details->isVisible());
        QAbstractItemModel* Model = Details->model();
        // The folder is read, and the files' figures found, in the background.
        const auto Ready = [&] {
            const QModelIndex Root = Details->rootIndex();
            if (Model->rowCount(Root) != 3)
                return false;
            for (int r = 0; r < 3; ++r)
                if (Model->index(r, 2, Root).data().toString().isEmpty())
                    return false;
            return true;
        };
        for (int i = 0; i < 250 && !Ready(); ++i)
            QTest::qWait(20);
        ASSERT_TRUE(Ready());
        QHeaderView* Header = Details->header();
        const QFontMetrics Metrics(Details->font());
        const int Margin =
            2 * (Details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Details) + 1);
        int Columns = 0;
        for (int Column = 0; Column < 4; ++Column) {
            Headers.push_back(Model->headerData(Column, Qt::Horizontal).toString());
            Columns += Header->sectionSize(Column);
        }
        for (int r = 0; r < 3; ++r)
            for (int Column = 1; Column < 4; ++Column) {
                const QString Text =
                    Model->index(r, Column, Details->rootIndex()).data().toString();
                if (Metrics.horizontalAdvance(Text) + Margin > Header->sectionSize(Column))
                    Cut.push_back(Text);
                if (Column == 2 &&
                    Model->index(r, 0, Details->rootIndex()).data() == QStringLiteral("папка"))
                    FolderType = Text;
            }
        if (Columns > Details->viewport()->width())
            Cut.push_back(QStringLiteral("the columns reach past the view"));
        if (Places->sizeHintForColumn(0) > Places->viewport()->width())
            Cut.push_back(QStringLiteral("the places"));
        Dialog->reject();
    });
    AskProgramFilesInDialog(nullptr, QByteArray(), Dir.path());
    EXPECT_EQ(Headers, (QStringList{QStringLiteral("Имя"), QStringLiteral("Размер"),
                                    QStringLiteral("Тип"), QStringLiteral("Дата изменения")}));
    EXPECT_EQ(FolderType, QStringLiteral("Папка"));
    EXPECT_EQ(Cut, QStringList{});
}

TEST(WindowDialogTest, RealErrorBoxIsCaptionedWithTheTitle) {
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
    ShowErrorBox(nullptr, QStringLiteral("File not found."));
    EXPECT_EQ(Title, QStringLiteral("Квирлан"));
    EXPECT_EQ(Text, QStringLiteral("File not found."));
    EXPECT_EQ(Icon, QMessageBox::Critical);
    EXPECT_EQ(Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

} // namespace
} // namespace kvirlan
