// The window under a long random sequence of a player's actions: presses of
// every mouse button anywhere in the client area, double clicks and presses
// of two buttons at once, ticks of both timers, opens that load one or
// several programs, are cancelled or fail, tournaments, and field-size picks
// with the mouse and the keys. After every step the window must be in the
// state that the game's rules give for the whole sequence so far, as a small
// model of those rules, written apart from the window, computes it; and the
// game's invariants must hold.
//
// Everything is seeded. The test owns the clock: the window's timers run as
// usual, but a tick reaches the window only when the test fires it. It
// answers the open dialog and the error box itself, and it fixes the seed of
// every game that a press may start. So a failing sequence plays again step
// for step from the seed that the failure prints.
//
// KVIRLAN_STRESS_SEED=N sets the base seed (episode i plays seed N + i),
// KVIRLAN_STRESS_STEPS=N the steps of an episode, and KVIRLAN_STRESS_TRACE=1
// prints every step as it is played.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/records.h"
#include "scene/scene.h"
#include "tests/support/invariants.h"
#include "ui/untMain.h"

namespace kvirlan {
namespace {

// ---------------------------------------------------------------------------
// The rules, as the model knows them. Nothing here is taken from the window's
// code: the places, the paces and the states are written down anew from the
// rules of the game.

// A place on the window, tested with both edges included.
struct TPlace {
    int Left, Top, Right, Bottom;
    bool Contains(QPoint P) const {
        return Left <= P.x() && P.x() <= Right && Top <= P.y() && P.y() <= Bottom;
    }
};

constexpr TPlace OpenPlace{16, 432, 48, 464};
constexpr TPlace ClearPlace{64, 432, 96, 464};
constexpr TPlace StartPlace{112, 432, 144, 464};
constexpr TPlace TournamentPlace{160, 432, 192, 464}; // speed 1 while a game runs
constexpr TPlace Speed2Place{208, 432, 240, 464};
constexpr TPlace PausePlace{256, 432, 288, 464};
// The field-size choice, 89 x 21 pixels from (208, 445).
constexpr TPlace ChoicePlace{208, 445, 296, 465};
// The buttons, each as often as a player presses it here in a hundred
// presses: the clear button seldom enough that games get played.
constexpr std::array<std::pair<TPlace, int>, 6> ButtonPlaces{{{OpenPlace, 20},
                                                              {ClearPlace, 9},
                                                              {StartPlace, 22},
                                                              {TournamentPlace, 17},
                                                              {Speed2Place, 14},
                                                              {PausePlace, 18}}};

constexpr int Width = 710, Height = 504;
constexpr int SlowPace = 200, FastPace = 10, SecondPace = 1000;
constexpr int ProgramLimit = 15;

// The states of a game as seen between two actions of the player.
enum class TPhase { Idle, Playing, Paused, Decided, PlayingOn, TournamentResult, None };
constexpr int PhaseCount = 6;
const char* PhaseName(TPhase P) {
    static const char* const Names[] = {"Idle",       "Playing",           "Paused",  "Decided",
                                        "Playing on", "Tournament result", "no state"};
    return Names[static_cast<int>(P)];
}

// The row of the state table that the flags, timers and choice make, if any.
TPhase PhaseOf(bool Running, bool ResultShown, bool Acknowledged, bool CycleTimer,
               bool SecondsTimer, bool ChoiceShown) {
    if (!Running) {
        if (CycleTimer || SecondsTimer || !ChoiceShown)
            return TPhase::None;
        if (!ResultShown)
            return TPhase::Idle;
        return Acknowledged ? TPhase::None : TPhase::TournamentResult;
    }
    if (ChoiceShown)
        return TPhase::None;
    if (ResultShown)
        return !Acknowledged && !CycleTimer && SecondsTimer ? TPhase::Decided : TPhase::None;
    if (!CycleTimer && !SecondsTimer)
        return TPhase::Paused;
    if (CycleTimer && SecondsTimer)
        return Acknowledged ? TPhase::PlayingOn : TPhase::Playing;
    return TPhase::None;
}

// A tick of one of the two timers. After a cycle the test counts the living
// processes of each program on the field: the winner test is the rules', the
// moves of the processes are the machine's.
struct TTick {
    bool Cycle = true;
    std::array<int, ProgramLimit + 1> Living{};
};

// What the window did on its own account while the test looked on, in the
// order it did it: each open dialog (with the ticks handled while it was
// open) and each error box.
struct TWindowEvent {
    enum { Dialog, ErrorBox } Kind = Dialog;
    QString LastFile, StartDir; // what the dialog was opened with
    QString Text;               // what the error box said
    std::vector<TTick> Ticks;   // handled while the dialog or the box was up
    QStringList Answer;         // what the dialog gave back
};
using TWindowEvents = std::deque<TWindowEvent>;

// What a file holds for the rules: a program's name, or the failure a
// player reads.
struct TFileRule {
    bool Loads = false;
    std::string Name;
    QString Failure;
    bool Killer = false; // its processes kill
};

// The window and the game as the rules have them. Every member has its
// counterpart in the window, and the test compares them all after each step.
struct TModel {
    int ProgramCount = 0;
    std::array<std::string, ProgramLimit + 1> Names;
    std::array<bool, ProgramLimit + 1> Killers{};
    bool Running = false;
    bool ResultShown = false;
    bool ResultAcknowledged = false;
    int Winner = 0;
    bool DrawResult = false;
    bool CycleTimer = false;
    bool SecondsTimer = false;
    int Interval = SlowPace;
    bool ChoiceShown = true;
    int ChoiceIndex = 1; // 0 small, 1 large
    int FieldSize = 40;
    int CycleCount = 0;
    int ElapsedSeconds = 0;
    int Pictures = 0;
    // What the last picture drawn showed.
    bool PictureRunning = false;
    bool PictureResult = false;
    // A press on the open button waits for the last mouse button to come up.
    bool OpenPending = false;
    QString LastFile;

    TPhase Phase() const {
        return PhaseOf(Running, ResultShown, ResultAcknowledged, CycleTimer, SecondsTimer,
                       ChoiceShown);
    }
};

// What a press saw of the game once it was handled: a tournament's outcome
// is the one thing the rules cannot tell in advance.
struct TOutcome {
    int Winner = 0;
    bool DrawResult = false;
};

class TRules {
  public:
    TRules(std::map<QString, TFileRule> FileRules, QString ProgramFolder)
        : Files(std::move(FileRules)), StartDir(std::move(ProgramFolder)) {}

    TModel M;
    // The first thing that went against the rules while they were applied.
    std::string Fault;

    // A press of any button that reaches the window rather than the choice.
    void Press(QPoint At, const TOutcome& Seen) {
        if (M.ResultShown) {
            M.ResultShown = false;
            M.ResultAcknowledged = true;
            Picture();
            if (M.Running)
                M.CycleTimer = true;
            return;
        }
        if (OpenPlace.Contains(At))
            M.OpenPending = true;
        if (StartPlace.Contains(At) && M.ProgramCount > 0)
            StartGame();
        if (ClearPlace.Contains(At))
            ClearList();
        if (M.Running) {
            if (TournamentPlace.Contains(At))
                M.Interval = SlowPace;
            else if (Speed2Place.Contains(At))
                M.Interval = FastPace;
            else if (PausePlace.Contains(At))
                TogglePause();
        } else if (TournamentPlace.Contains(At)) {
            RunTournament(Seen);
        }
    }

    // The last mouse button held came up.
    void LastButtonUp(TWindowEvents& Events) {
        if (!M.OpenPending)
            return;
        M.OpenPending = false;
        OpenProgram(Events);
    }

    void Tick(const TTick& T) {
        if (T.Cycle)
            CycleTick(T);
        else
            SecondsTick();
    }

    // The player picked item Index of the field-size choice.
    void Pick(int Index) {
        if (!M.ChoiceShown)
            Fail("the field size was picked while the choice is hidden");
        M.ChoiceIndex = Index;
        M.FieldSize = Index == 0 ? 20 : 40;
        Picture();
    }

    // A key pressed while the choice has the focus; the arrow keys step
    // through the items, the others jump to the first or the last.
    void Key(int Key) {
        if (!M.ChoiceShown)
            return;
        int Index = M.ChoiceIndex;
        if (Key == Qt::Key_Up || Key == Qt::Key_Left)
            Index = Index > 0 ? Index - 1 : Index;
        else if (Key == Qt::Key_Down || Key == Qt::Key_Right)
            Index = Index < 1 ? Index + 1 : Index;
        else if (Key == Qt::Key_Home || Key == Qt::Key_PageUp)
            Index = 0;
        else if (Key == Qt::Key_End || Key == Qt::Key_PageDown)
            Index = 1;
        if (Index != M.ChoiceIndex)
            Pick(Index);
    }

    // The platform asked for the window to be painted.
    void Repainted() {
        M.PictureRunning = M.Running;
        M.PictureResult = M.ResultShown;
    }

  private:
    void Fail(const std::string& What) {
        if (Fault.empty())
            Fault = What;
    }

    void Picture() {
        ++M.Pictures;
        Repainted();
    }

    void StartGame() {
        M.Running = true;
        M.ResultShown = false;
        M.ResultAcknowledged = false;
        M.Winner = 0;
        M.DrawResult = false;
        M.CycleCount = 0;
        M.ElapsedSeconds = 0;
        M.CycleTimer = true;
        M.SecondsTimer = true;
        M.ChoiceShown = false;
    }

    void ClearList() {
        if (!M.Running)
            M.ProgramCount = 0;
        M.ElapsedSeconds = 0;
        M.CycleCount = 0;
        M.Running = false;
        M.ChoiceShown = true;
        M.CycleTimer = false;
        M.SecondsTimer = false;
        Picture();
    }

    void TogglePause() {
        M.CycleTimer = !M.CycleTimer;
        M.SecondsTimer = M.CycleTimer;
    }

    // Only a program whose processes kill can take the last process of
    // another: with no killer loaded a tournament is always a draw, and
    // whoever wins one is a killer.
    void RunTournament(const TOutcome& Seen) {
        if (M.ProgramCount < 2)
            return;
        bool AnyKiller = false;
        for (int k = 1; k <= M.ProgramCount; ++k)
            AnyKiller = AnyKiller || M.Killers[k];
        if (Seen.DrawResult != (Seen.Winner == 0))
            Fail("a tournament ended with winner " + std::to_string(Seen.Winner) +
                 (Seen.DrawResult ? " and a draw" : " and no draw"));
        else if (!AnyKiller && !Seen.DrawResult)
            Fail("a tournament without a killer was won by " + std::to_string(Seen.Winner));
        else if (!Seen.DrawResult &&
                 (Seen.Winner < 1 || Seen.Winner > M.ProgramCount || !M.Killers[Seen.Winner]))
            Fail("a tournament was won by program " + std::to_string(Seen.Winner) +
                 ", which kills nothing");
        M.Winner = Seen.Winner;
        M.DrawResult = Seen.DrawResult;
        M.ResultShown = true;
        M.ResultAcknowledged = false;
        Picture(); // the final picture, drawn before the counters go back to zero
        M.CycleCount = 0;
        M.ElapsedSeconds = 0;
    }

    void OpenProgram(TWindowEvents& Events) {
        if (M.ProgramCount >= ProgramLimit)
            return;
        if (Events.empty() || Events.front().Kind != TWindowEvent::Dialog) {
            Fail("the open dialog should have come up");
            return;
        }
        const TWindowEvent Dialog = Events.front();
        Events.pop_front();
        if (Dialog.LastFile != M.LastFile)
            Fail("the dialog was filled with \"" + Dialog.LastFile.toStdString() +
                 "\" instead of the last file chosen, \"" + M.LastFile.toStdString() + "\"");
        if (Dialog.StartDir != StartDir)
            Fail("the dialog started in " + Dialog.StartDir.toStdString());
        for (const TTick& T : Dialog.Ticks)
            Tick(T);
        if (Dialog.Answer.isEmpty()) {
            Picture();
            return;
        }
        // With several files each box names its file; the files beyond the
        // last slot are named in one box of their own.
        const bool Several = Dialog.Answer.size() > 1;
        QStringList LeftOut;
        for (const QString& File : Dialog.Answer) {
            if (M.ProgramCount >= ProgramLimit) {
                LeftOut.push_back(File);
                continue;
            }
            M.LastFile = File;
            const TFileRule& Rule = Files.at(File);
            if (Rule.Loads) {
                ++M.ProgramCount;
                M.Names[M.ProgramCount] = Rule.Name;
                M.Killers[M.ProgramCount] = Rule.Killer;
                Picture();
                continue;
            }
            ErrorBox(Events, Several ? File + QStringLiteral(": ") + Rule.Failure : Rule.Failure);
        }
        if (!LeftOut.isEmpty())
            ErrorBox(Events,
                     QStringLiteral("В игре может быть не больше 15 программ.\n") +
                         (LeftOut.size() == 1 ? QStringLiteral("Этот файл не загружен:\n")
                                              : QStringLiteral("Эти файлы не загружены:\n")) +
                         LeftOut.join(QLatin1Char('\n')));
    }

    // The next thing the window did must be an error box that says Text.
    void ErrorBox(TWindowEvents& Events, const QString& Text) {
        if (Events.empty() || Events.front().Kind != TWindowEvent::ErrorBox) {
            Fail("an error box should have said \"" + Text.toStdString() + "\"");
            return;
        }
        const TWindowEvent Box = Events.front();
        Events.pop_front();
        if (Box.Text != Text)
            Fail("the error box said \"" + Box.Text.toStdString() + "\" instead of \"" +
                 Text.toStdString() + "\"");
        for (const TTick& T : Box.Ticks)
            Tick(T);
    }

    // A cycle: the winner test unless the result has been seen, the count, a
    // picture. A program wins when no other loaded program has a process left.
    void CycleTick(const TTick& T) {
        if (!M.CycleTimer)
            Fail("a cycle ticked while the cycle timer is off");
        if (!M.ResultAcknowledged && M.ProgramCount > 0)
            for (int i = 1; i <= M.ProgramCount; ++i) {
                bool Alone = true;
                for (int j = 1; j <= M.ProgramCount; ++j)
                    Alone = Alone && (j == i || T.Living[static_cast<std::size_t>(j)] == 0);
                if (Alone) {
                    M.Winner = i;
                    M.ResultShown = true;
                    M.CycleTimer = false;
                }
            }
        ++M.CycleCount;
        Picture();
    }

    void SecondsTick() {
        if (!M.SecondsTimer)
            Fail("a second ticked while the seconds timer is off");
        ++M.ElapsedSeconds;
    }

    std::map<QString, TFileRule> Files;
    QString StartDir;
};

// ---------------------------------------------------------------------------
// The player.

// Programs that never decide a game, since they kill nothing, and one whose
// processes fill the field and kill whatever does not face them, which
// decides most games within a few hundred cycles. Each loops within its own
// lines, so the lines a reused slot keeps from an earlier program never run.
struct TProgramFile {
    const char* File;
    const char* Text;
    const char* Name;
    bool Killer;
};
constexpr TProgramFile ProgramFiles[] = {
    {"stander.prg", "Stander\nxxx\n", "Stander", false},
    {"spinner.prg", "Spinner\ntrn 1\njmp -1\n", "Spinner", false},
    {"runner.prg", "Runner\r\nmov\r\ntrn 1\r\njmp -2\r\n", "Runner", false},
    {"swarm.prg", "Swarm of killers\nkll\ncrt -1,3\ntrn 1\nmov\njmp -4\n", "Swarm of k", true},
};

std::optional<std::uint32_t> FromEnvironment(const char* Name) {
    const char* Text = std::getenv(Name);
    if (!Text || !*Text)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::strtoul(Text, nullptr, 10));
}

const std::uint32_t BaseSeed = FromEnvironment("KVIRLAN_STRESS_SEED").value_or(20240611u);
const int StepsPerEpisode =
    static_cast<int>(FromEnvironment("KVIRLAN_STRESS_STEPS").value_or(8000u));
const bool Trace = FromEnvironment("KVIRLAN_STRESS_TRACE").value_or(0u) != 0;

// Mouse events carry times that the test keeps: two presses of one button
// within the double-click time make a double click only where the test
// means one. Kept across episodes, since the platform remembers the last press.
int MouseTime = 1000;

// The window with its dialog and error box answered by the episode.
class TEpisode;
class TStressWindow : public TfrmMain {
  public:
    explicit TStressWindow(TEpisode& Player) : Episode(Player) {}

  protected:
    QByteArrayList AskInOpenDialog(const QByteArray& LastFile, const QString& StartDir) override;
    void ShowErrorText(const QString& Text) override;

  private:
    TEpisode& Episode;
};

class TEpisode {
  public:
    explicit TEpisode(std::uint32_t EpisodeSeed) : Seed(EpisodeSeed), Rng(EpisodeSeed) {}

    // Plays Steps steps; the first disagreement, with the steps that led to
    // it, or an empty text.
    std::string Play(int Steps);
    const std::array<int, PhaseCount>& Reached() const { return PhasesReached; }

    QStringList AnswerDialog(const QString& LastFile, const QString& StartDir);
    void AnswerErrorBox(const QString& Text);

  private:
    bool SetUp();
    void Step();
    std::string Disagreements();
    std::string Report(const std::string& What) const;
    void Note(const std::string& Line);

    std::uint32_t Draw(std::uint32_t Below) { return static_cast<std::uint32_t>(Rng() % Below); }
    bool Chance(int Percent) { return Draw(100) < static_cast<std::uint32_t>(Percent); }

    QPoint PointToPress();
    QPoint PointAwayFromChoice();
    void Mouse(QWindow* Target, QPoint At, Qt::MouseButton Button, QEvent::Type Type);
    void PressWindow(Qt::MouseButton Button, QPoint At, bool Grabbed);
    void Release(Qt::MouseButton Button, QPoint At);
    void Click(Qt::MouseButton Button, QPoint At);
    void DoubleClick(Qt::MouseButton Button, QPoint At);
    void Chord();
    void PickWithTheMouse();
    void PressKey();
    bool FireCycle(std::vector<TTick>* Into);
    bool FireSecond(std::vector<TTick>* Into);
    void TicksInsideModal(std::vector<TTick>& Into, int MostCycles);
    std::string CheckField();

    std::uint32_t Seed;
    std::mt19937 Rng;
    QTemporaryDir Dir;
    std::map<QString, TFileRule> Files;
    std::vector<QString> GoodFiles, FailingFiles;
    std::unique_ptr<TRules> Rules;
    std::unique_ptr<TfrmMain> Window;
    TWindowEvents Events;
    std::vector<int> Activated;
    Qt::MouseButtons Held;
    QImage TournamentButton, SpeedButton;
    std::vector<std::string> Log;
    std::string CurrentStep;
    std::string TickFault;
    int StepNumber = 0;
    std::array<int, PhaseCount> PhasesReached{};
};

QByteArrayList TStressWindow::AskInOpenDialog(const QByteArray& LastFile, const QString& StartDir) {
    QByteArrayList Answer;
    for (const QString& File : Episode.AnswerDialog(QString::fromUtf8(LastFile), StartDir))
        Answer.push_back(File.toUtf8());
    return Answer;
}

void TStressWindow::ShowErrorText(const QString& Text) {
    Episode.AnswerErrorBox(Text);
}

bool TEpisode::SetUp() {
    if (!Dir.isValid())
        return false;
    for (const TProgramFile& P : ProgramFiles) {
        const QString Path = Dir.filePath(QString::fromLatin1(P.File));
        QFile File(Path);
        if (!File.open(QIODevice::WriteOnly) || File.write(P.Text) < 0)
            return false;
        Files[Path] = TFileRule{true, P.Name, {}, P.Killer};
        GoodFiles.push_back(Path);
    }
    // Files that are no program: the dialog gives back a typed name of a
    // missing file, a folder or a FIFO like any other name.
    const QString Missing = Dir.filePath(QStringLiteral("missing.prg"));
    const QString Folder = Dir.filePath(QStringLiteral("folder.prg"));
    const QString Fifo = Dir.filePath(QStringLiteral("fifo.prg"));
    if (!QDir().mkdir(Folder) || mkfifo(QFile::encodeName(Fifo).constData(), 0600) != 0)
        return false;
    Files[Missing] = TFileRule{false, {}, QStringLiteral("File not found."), false};
    Files[Folder] =
        TFileRule{false, {}, QStringLiteral("Cannot read a folder as a program file."), false};
    Files[Fifo] = TFileRule{false, {}, QStringLiteral("Not a regular file."), false};
    FailingFiles = {Missing, Folder, Fifo};

    Rules = std::make_unique<TRules>(Files, QCoreApplication::applicationDirPath());
    Window = std::make_unique<TStressWindow>(*this);
    // The test fires every tick itself; a tick that falls due on its own
    // while events are handled is dropped, as a late tick may be.
    Window->tmrMain.blockSignals(true);
    Window->tmrTime.blockSignals(true);
    QObject::connect(Window->cboGameType, &QComboBox::activated, Window->cboGameType,
                     [this](int Index) { Activated.push_back(Index); });
    Window->show();
    Window->activateWindow();
    if (!QTest::qWaitForWindowExposed(Window.get()) || !QTest::qWaitForWindowActive(Window.get()))
        return false;

    // The picture at the tournament button's place, idle and in a game.
    auto Idle = std::make_unique<TGameState>();
    QImage Picture(Window->Picture().size(), QImage::Format_RGB32);
    kvirlan::DrawScene(Picture, *Idle);
    TournamentButton = Picture.copy(160, 432, 32, 32);
    Idle->Running = true;
    kvirlan::DrawScene(Picture, *Idle);
    SpeedButton = Picture.copy(160, 432, 32, 32);
    return TournamentButton != SpeedButton;
}

void TEpisode::Note(const std::string& Line) {
    CurrentStep += CurrentStep.empty() ? Line : "; " + Line;
}

std::string Describe(QPoint P) {
    return std::to_string(P.x()) + "," + std::to_string(P.y());
}

std::string Describe(Qt::MouseButton B) {
    return B == Qt::LeftButton ? "left" : B == Qt::RightButton ? "right" : "middle";
}

std::string FileName(const QString& Path) {
    return QFileInfo(Path).fileName().toStdString();
}

// Most presses go to the buttons, some to their edges and the choice, the
// rest anywhere in the client area.
QPoint TEpisode::PointToPress() {
    const std::uint32_t Where = Draw(100);
    if (Where < 72) {
        int Weight = static_cast<int>(Draw(100));
        std::size_t Which = 0;
        while (Weight >= ButtonPlaces[Which].second)
            Weight -= ButtonPlaces[Which++].second;
        const TPlace& P = ButtonPlaces[Which].first;
        const int Margin = Where < 60 ? 0 : 2;
        const int x =
            P.Left - Margin +
            static_cast<int>(Draw(static_cast<std::uint32_t>(P.Right - P.Left + 1 + 2 * Margin)));
        const int y =
            P.Top - Margin +
            static_cast<int>(Draw(static_cast<std::uint32_t>(P.Bottom - P.Top + 1 + 2 * Margin)));
        return {x, y};
    }
    if (Where < 80)
        return {ChoicePlace.Left + static_cast<int>(Draw(ChoicePlace.Right - ChoicePlace.Left + 1)),
                ChoicePlace.Top + static_cast<int>(Draw(ChoicePlace.Bottom - ChoicePlace.Top + 1))};
    return {static_cast<int>(Draw(Width)), static_cast<int>(Draw(Height))};
}

QPoint TEpisode::PointAwayFromChoice() {
    for (;;) {
        const QPoint P = PointToPress();
        if (!(Rules->M.ChoiceShown && ChoicePlace.Contains(P)))
            return P;
    }
}

void TEpisode::Mouse(QWindow* Target, QPoint At, Qt::MouseButton Button, QEvent::Type Type) {
    qt_handleMouseEvent(Target, At, Target->mapToGlobal(At), Held, Button, Type, Qt::NoModifier,
                        MouseTime);
    ++MouseTime;
    QCoreApplication::processEvents();
}

// A press on the window. Grabbed: another button is already held, so the
// press goes where the first one went, whatever lies under it.
void TEpisode::PressWindow(Qt::MouseButton Button, QPoint At, bool Grabbed) {
    TGameState& S = Window->State();
    // Any press may start a game or a tournament; its seed is the episode's.
    S.FixedSeed = static_cast<std::uint32_t>(Rng());
    const bool ToChoice = !Grabbed && Rules->M.ChoiceShown && ChoicePlace.Contains(At);
    Held |= Button;
    Mouse(Window->windowHandle(), At, Button, QEvent::MouseButtonPress);
    if (ToChoice)
        return; // the choice keeps a press of any button to itself
    Rules->Press(At, TOutcome{S.Winner, S.DrawResult});
}

void TEpisode::Release(Qt::MouseButton Button, QPoint At) {
    Held &= ~Button;
    Mouse(Window->windowHandle(), At, Button, QEvent::MouseButtonRelease);
    if (Held == Qt::NoButton)
        Rules->LastButtonUp(Events);
}

void TEpisode::Click(Qt::MouseButton Button, QPoint At) {
    Note(Describe(Button) + " click at " + Describe(At));
    MouseTime += 1000;
    if (Button == Qt::LeftButton && Rules->M.ChoiceShown && ChoicePlace.Contains(At)) {
        PickWithTheMouse();
        return;
    }
    PressWindow(Button, At, false);
    Release(Button, At);
}

void TEpisode::DoubleClick(Qt::MouseButton Button, QPoint At) {
    Note(Describe(Button) + " double click at " + Describe(At));
    MouseTime += 1000;
    PressWindow(Button, At, false);
    Release(Button, At);
    PressWindow(Button, At, false);
    Release(Button, At);
}

// A second button pressed while the first is held, then both let go in
// either order. The window takes the second press wherever it falls.
void TEpisode::Chord() {
    const Qt::MouseButton Buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    const std::uint32_t First = Draw(3);
    const std::uint32_t Second = (First + 1 + Draw(2)) % 3;
    const QPoint A = PointAwayFromChoice();
    const QPoint B = PointToPress();
    const bool SecondUpFirst = Chance(50);
    Note(Describe(Buttons[First]) + " held at " + Describe(A) + ", " + Describe(Buttons[Second]) +
         " pressed at " + Describe(B) +
         (SecondUpFirst ? ", let go in reverse" : ", let go in order"));
    MouseTime += 1000;
    PressWindow(Buttons[First], A, false);
    PressWindow(Buttons[Second], B, true);
    if (SecondUpFirst) {
        Release(Buttons[Second], B);
        Release(Buttons[First], A);
    } else {
        Release(Buttons[First], A);
        Release(Buttons[Second], B);
    }
}

// A left press on the visible choice opens its list; the player then picks
// one of the two items, or closes the list with Escape.
void TEpisode::PickWithTheMouse() {
    QComboBox* Choice = Window->cboGameType;
    const QPoint At = {ChoicePlace.Left + 40, ChoicePlace.Top + 10};
    Activated.clear();
    Held |= Qt::LeftButton;
    Window->State().FixedSeed = static_cast<std::uint32_t>(Rng());
    Mouse(Window->windowHandle(), At, Qt::LeftButton, QEvent::MouseButtonPress);
    QWidget* List = QApplication::activePopupWidget();
    if (!List) {
        Held &= ~Qt::LeftButton;
        Mouse(Window->windowHandle(), At, Qt::LeftButton, QEvent::MouseButtonRelease);
        Rules->Fault = "a left press on the field-size choice opened no list";
        return;
    }
    Held &= ~Qt::LeftButton;
    Mouse(List->windowHandle(), List->mapFromGlobal(Window->mapToGlobal(At)), Qt::LeftButton,
          QEvent::MouseButtonRelease);
    if (!QApplication::activePopupWidget()) {
        // The list takes the release of the press that opened it for a pick
        // only when the release comes late (a slow machine).
        Note("the list closed on its own release");
        if (!Activated.empty())
            Rules->Pick(Activated.back());
        return;
    }
    const std::uint32_t Item = Draw(3);
    if (Item == 2) {
        Note("list closed with Escape");
        QTest::keyClick(Window->windowHandle(), Qt::Key_Escape);
    } else {
        Note("item " + std::to_string(Item) + " picked from the list");
        QAbstractItemView* View = Choice->view();
        const QRect ItemRect = View->visualRect(View->model()->index(static_cast<int>(Item), 0));
        const QPoint Global = View->viewport()->mapToGlobal(ItemRect.center());
        QWindow* ListWindow = List->windowHandle();
        const QPoint Local = ListWindow->mapFromGlobal(Global);
        MouseTime += 1000;
        Held |= Qt::LeftButton;
        Mouse(ListWindow, Local, Qt::LeftButton, QEvent::MouseButtonPress);
        Held &= ~Qt::LeftButton;
        Mouse(ListWindow, Local, Qt::LeftButton, QEvent::MouseButtonRelease);
        Rules->Pick(static_cast<int>(Item));
    }
    if (QApplication::activePopupWidget())
        Rules->Fault = "the field-size list stayed open";
}

void TEpisode::PressKey() {
    static const struct {
        Qt::Key Key;
        const char* Name;
    } Keys[] = {{Qt::Key_Up, "Up"},         {Qt::Key_Down, "Down"},        {Qt::Key_Left, "Left"},
                {Qt::Key_Right, "Right"},   {Qt::Key_Home, "Home"},        {Qt::Key_End, "End"},
                {Qt::Key_PageUp, "PageUp"}, {Qt::Key_PageDown, "PageDown"}};
    const auto& K = Keys[Draw(static_cast<std::uint32_t>(std::size(Keys)))];
    Note(std::string("key ") + K.Name);
    QTest::keyClick(Window->windowHandle(), K.Key);
    Rules->Key(K.Key);
}

// A tick of the cycle timer as the platform delivers it, if the timer runs.
// Into collects it for the rules when it comes inside a dialog or a box.
bool TEpisode::FireCycle(std::vector<TTick>* Into) {
    QTimer& Timer = Window->tmrMain;
    if (!Timer.isActive())
        return false;
    const TGameState& S = Window->State();
    std::array<std::int32_t, ProgramLimit + 1> Highest{};
    for (int k = 1; k <= S.ProgramCount; ++k)
        Highest[static_cast<std::size_t>(k)] = S.Programs[k].MaxGeneration;
    Timer.blockSignals(false);
    QTimerEvent Event(Timer.timerId());
    QCoreApplication::sendEvent(&Timer, &Event);
    Timer.blockSignals(true);

    TTick T;
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x)
            if (const TCell& C = S.Field[x][y]; !C.Free && C.Owner >= 1 && C.Owner <= ProgramLimit)
                ++T.Living[C.Owner];
    if (TickFault.empty()) {
        if (const std::string Broken = tests::BrokenInvariant(S); !Broken.empty())
            TickFault = "after a cycle: " + Broken;
        for (int k = 1; k <= S.ProgramCount && TickFault.empty(); ++k)
            if (S.Programs[k].MaxGeneration < Highest[static_cast<std::size_t>(k)])
                TickFault = "after a cycle the highest generation of program " + std::to_string(k) +
                            " fell";
    }
    if (Into)
        Into->push_back(T);
    else
        Rules->Tick(T);
    return true;
}

bool TEpisode::FireSecond(std::vector<TTick>* Into) {
    QTimer& Timer = Window->tmrTime;
    if (!Timer.isActive())
        return false;
    Timer.blockSignals(false);
    QTimerEvent Event(Timer.timerId());
    QCoreApplication::sendEvent(&Timer, &Event);
    Timer.blockSignals(true);
    TTick T;
    T.Cycle = false;
    if (Into)
        Into->push_back(T);
    else
        Rules->Tick(T);
    return true;
}

// While a modal dialog or box is up the timers go on ticking behind it.
void TEpisode::TicksInsideModal(std::vector<TTick>& Into, int MostCycles) {
    const int Cycles = static_cast<int>(Draw(static_cast<std::uint32_t>(MostCycles + 1)));
    for (int i = 0; i < Cycles; ++i)
        FireCycle(&Into);
    if (Chance(30))
        FireSecond(&Into);
}

QStringList TEpisode::AnswerDialog(const QString& LastFile, const QString& StartDir) {
    TWindowEvent Event;
    Event.LastFile = LastFile;
    Event.StartDir = StartDir;
    TicksInsideModal(Event.Ticks, 3);
    const std::uint32_t Kind = Draw(100);
    const int Count = Kind < 15 ? 0 : Kind < 65 ? 1 : 2 + static_cast<int>(Draw(3));
    for (int i = 0; i < Count; ++i)
        Event.Answer.push_back(
            Chance(78) ? GoodFiles[Draw(static_cast<std::uint32_t>(GoodFiles.size()))]
                       : FailingFiles[Draw(static_cast<std::uint32_t>(FailingFiles.size()))]);
    std::string Text = "dialog";
    if (!Event.Ticks.empty())
        Text += " (" + std::to_string(Event.Ticks.size()) + " ticks behind it)";
    if (Event.Answer.isEmpty())
        Text += " cancelled";
    for (const QString& File : Event.Answer)
        Text += " " + FileName(File);
    Note(Text);
    Events.push_back(Event);
    return Event.Answer;
}

void TEpisode::AnswerErrorBox(const QString& Text) {
    TWindowEvent Event;
    Event.Kind = TWindowEvent::ErrorBox;
    Event.Text = Text;
    TicksInsideModal(Event.Ticks, 1);
    Note("error box \"" + Text.toStdString() + "\"" +
         (Event.Ticks.empty() ? ""
                              : " (" + std::to_string(Event.Ticks.size()) + " ticks behind it)"));
    Events.push_back(Event);
}

void TEpisode::Step() {
    const std::uint32_t Kind = Draw(100);
    const Qt::MouseButton Buttons[] = {Qt::LeftButton, Qt::LeftButton, Qt::RightButton,
                                       Qt::MiddleButton};
    if (Kind < 44) {
        Click(Buttons[Draw(4)], PointToPress());
    } else if (Kind < 49) {
        // A left double click on the choice would pick whatever item its
        // list shows under the pointer.
        const Qt::MouseButton Button = Buttons[Draw(4)];
        DoubleClick(Button, Button == Qt::LeftButton ? PointAwayFromChoice() : PointToPress());
    } else if (Kind < 52) {
        Chord();
    } else if (Kind < 80) {
        const int Ticks =
            Chance(75) ? 1 + static_cast<int>(Draw(3)) : 10 + static_cast<int>(Draw(50));
        int Fired = 0;
        while (Fired < Ticks && FireCycle(nullptr))
            ++Fired;
        Note(std::to_string(Fired) + " of " + std::to_string(Ticks) + " cycle ticks");
    } else if (Kind < 88) {
        Note(FireSecond(nullptr) ? "a second ticks" : "no second ticks (timer off)");
    } else if (Kind < 97) {
        PressKey();
    } else {
        Note("the platform repaints the window");
        Window->repaint();
        Rules->Repainted();
    }
}

// The game's invariants that hold between any two steps: no process outside
// the square in use, none at all while no game runs, and while one runs the
// shared checks of every game.
std::string TEpisode::CheckField() {
    const TGameState& S = Window->State();
    for (int y = 1; y <= MaxFieldSize; ++y)
        for (int x = 1; x <= MaxFieldSize; ++x) {
            const bool Inside = x <= S.FieldSize && y <= S.FieldSize;
            if (!S.Field[x][y].Free && (!Inside || !S.Running))
                return "a process at " + std::to_string(x) + "," + std::to_string(y) +
                       (Inside ? " while no game runs" : " outside the square in use");
        }
    if (S.Running)
        return tests::BrokenInvariant(S);
    return {};
}

std::string TEpisode::Disagreements() {
    const TGameState& S = Window->State();
    const TModel& M = Rules->M;
    std::string Out;
    auto Check = [&Out](const char* What, long long Seen, long long Ruled) {
        if (Seen != Ruled)
            Out += std::string(What) + ": the window has " + std::to_string(Seen) +
                   ", the rules give " + std::to_string(Ruled) + "\n";
    };
    QComboBox* Choice = Window->cboGameType;
    const bool CycleTimer = Window->tmrMain.isActive();
    const bool SecondsTimer = Window->tmrTime.isActive();
    const bool ChoiceShown = Choice->isVisible();
    const TPhase Seen = PhaseOf(S.Running, S.ResultShown, S.ResultAcknowledged, CycleTimer,
                                SecondsTimer, ChoiceShown);
    if (Seen != M.Phase())
        Out += std::string("state: the window is in ") + PhaseName(Seen) + ", the rules give " +
               PhaseName(M.Phase()) + "\n";
    Check("ProgramCount", S.ProgramCount, M.ProgramCount);
    Check("Running", S.Running, M.Running);
    Check("ResultShown", S.ResultShown, M.ResultShown);
    Check("ResultAcknowledged", S.ResultAcknowledged, M.ResultAcknowledged);
    Check("Winner", S.Winner, M.Winner);
    Check("DrawResult", S.DrawResult, M.DrawResult);
    Check("cycle timer running", CycleTimer, M.CycleTimer);
    Check("seconds timer running", SecondsTimer, M.SecondsTimer);
    Check("cycle timer interval", Window->tmrMain.interval(), M.Interval);
    Check("seconds timer interval", Window->tmrTime.interval(), SecondPace);
    Check("field-size choice shown", ChoiceShown, M.ChoiceShown);
    Check("field-size choice item", Choice->currentIndex(), M.ChoiceIndex);
    if (ChoiceShown)
        Check("field-size choice has the focus", Choice->hasFocus(), true);
    Check("list of the field-size choice open", QApplication::activePopupWidget() != nullptr,
          false);
    Check("FieldSize", S.FieldSize, M.FieldSize);
    Check("CellSize", S.CellSize, 400 / M.FieldSize);
    Check("FieldMode", S.FieldMode, M.FieldSize == 20 ? 1 : 2);
    Check("CycleCount", S.CycleCount, M.CycleCount);
    Check("ElapsedSeconds", S.ElapsedSeconds, M.ElapsedSeconds);
    Check("pictures drawn", Window->RedrawCount(), M.Pictures);
    for (int k = 1; k <= std::min<int>(S.ProgramCount, M.ProgramCount); ++k)
        if (S.Programs[k].Name.Str() != M.Names[static_cast<std::size_t>(k)])
            Out += "program " + std::to_string(k) + " is \"" + S.Programs[k].Name.Str() +
                   "\", the rules give \"" + M.Names[static_cast<std::size_t>(k)] + "\"\n";
    if (!Events.empty())
        Out += std::string("the window showed ") +
               (Events.front().Kind == TWindowEvent::Dialog ? "the open dialog" : "an error box") +
               " that the rules do not give\n";

    // The picture shows the buttons and the result panel of the state it
    // was drawn in: the last picture the window composed, or the current
    // state if the platform has painted the window since.
    const QImage& Picture = Window->Picture();
    const QImage Button = Picture.copy(160, 432, 32, 32);
    const bool ShowsSpeed = Button == SpeedButton;
    if (!ShowsSpeed && Button != TournamentButton)
        Out += "the picture shows neither the tournament nor the speed button\n";
    else if (ShowsSpeed != M.PictureRunning && ShowsSpeed != M.Running)
        Out += std::string("the picture shows the ") + (ShowsSpeed ? "speed" : "tournament") +
               " button\n";
    const bool ShowsPanel =
        QColor(Picture.pixel(Picture.width() / 2 - 200, Picture.height() / 2)) == QColor(Qt::white);
    if (ShowsPanel != M.PictureResult && ShowsPanel != M.ResultShown)
        Out += std::string("the picture ") + (ShowsPanel ? "shows" : "does not show") +
               " the result panel\n";

    if (const std::string Field = CheckField(); !Field.empty())
        Out += "invariant: " + Field + "\n";
    if (!TickFault.empty())
        Out += "invariant: " + TickFault + "\n";
    if (!Rules->Fault.empty())
        Out += "rules: " + Rules->Fault + "\n";
    return Out;
}

std::string TEpisode::Report(const std::string& What) const {
    std::string Text = "Seed " + std::to_string(Seed) + ", step " + std::to_string(StepNumber) +
                       ":\n" + What + "The steps that led there (the last 60 of them):\n";
    const std::size_t From = Log.size() > 60 ? Log.size() - 60 : 0;
    for (std::size_t i = From; i < Log.size(); ++i)
        Text += "  " + Log[i] + "\n";
    return Text;
}

std::string TEpisode::Play(int Steps) {
    if (!SetUp())
        return "the episode could not be set up (files, window or reference pictures)";
    if (const std::string First = Disagreements(); !First.empty())
        return Report("at start-up:\n" + First);
    for (StepNumber = 1; StepNumber <= Steps; ++StepNumber) {
        CurrentStep.clear();
        Step();
        const std::string Line = std::to_string(StepNumber) + ": " + CurrentStep + "  [" +
                                 PhaseName(Rules->M.Phase()) + "]";
        if (Trace)
            std::cout << Line << std::endl;
        Log.push_back(Line);
        const std::string Wrong = Disagreements();
        if (!Wrong.empty())
            return Report(Wrong);
        const TPhase P = Rules->M.Phase();
        if (P != TPhase::None)
            ++PhasesReached[static_cast<std::size_t>(P)];
    }
    return {};
}

class WindowStressTest : public ::testing::TestWithParam<int> {};

TEST_P(WindowStressTest, FollowsTheRules) {
    const std::uint32_t Seed = BaseSeed + static_cast<std::uint32_t>(GetParam());
    TEpisode Episode(Seed);
    const std::string Failure = Episode.Play(StepsPerEpisode);
    const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_TRUE(Failure.empty()) << Failure
                                 << "To play it again, step by step:\n  KVIRLAN_STRESS_SEED="
                                 << BaseSeed << " KVIRLAN_STRESS_STEPS=" << StepsPerEpisode
                                 << " KVIRLAN_STRESS_TRACE=1 "
                                 << QCoreApplication::applicationFilePath().toStdString()
                                 << " --gtest_filter='" << Info->test_suite_name() << "."
                                 << Info->name() << "'";
    std::string Counts;
    for (int p = 0; p < PhaseCount; ++p)
        Counts += std::string(p ? ", " : "") + PhaseName(static_cast<TPhase>(p)) + " " +
                  std::to_string(Episode.Reached()[static_cast<std::size_t>(p)]);
    std::cout << "seed " << Seed << ", " << StepsPerEpisode << " steps: " << Counts << std::endl;
    for (int p = 0; p < PhaseCount; ++p)
        EXPECT_GT(Episode.Reached()[static_cast<std::size_t>(p)], 0)
            << PhaseName(static_cast<TPhase>(p)) << " was never reached: " << Counts;
}

INSTANTIATE_TEST_SUITE_P(Seeds, WindowStressTest, ::testing::Range(0, 8));

} // namespace
} // namespace kvirlan
