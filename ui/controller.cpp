#include "ui/controller.h"

#include <algorithm>

#include "engine/codepage.h"
#include "engine/loader.h"
#include "engine/random.h"
#include "scene/layout.h"

namespace kvirlan {

namespace {

constexpr bool Overlap(const TButtonRect& A, const TButtonRect& B) {
    return A.Left <= B.Right && B.Left <= A.Right && A.Top <= B.Bottom && B.Top <= A.Bottom;
}

// A press tests the open, start and clear buttons, and then, by Running as
// it is after them, the speed and pause buttons or the tournament button.
// Since no two of the first three share a point, nor any of them a point
// with the others, at most one of them holds the press, and a press that
// one of the first three takes leaves nothing for the others: so the press
// does the one thing its place gives, and Running read before the first
// three is Running read after them.
constexpr TButtonRect First[] = {BtnOpenRect, BtnStartRect, BtnClearRect};
constexpr TButtonRect ByRunning[] = {BtnSpeed1Rect, BtnSpeed2Rect, BtnPauseRect, BtnTournamentRect};
constexpr bool NoneShared() {
    for (const TButtonRect& A : First) {
        for (const TButtonRect& B : First)
            if (&A != &B && Overlap(A, B))
                return false;
        for (const TButtonRect& B : ByRunning)
            if (Overlap(A, B))
                return false;
    }
    return true;
}
static_assert(NoneShared(), "a press must start at most one action");

// "файл" after the number N, as Russian agrees it: 1 файл, 2 файла, 5 файлов,
// 11 файлов, 21 файл.
const char* FilesWord(std::size_t N) {
    if (N % 10 == 1 && N % 100 != 11)
        return "файл";
    if (N % 10 >= 2 && N % 10 <= 4 && (N % 100 < 12 || N % 100 > 14))
        return "файла";
    return "файлов";
}

// The box that tells the player which files were left out because every
// slot is taken: the limit, then the files, the first ten by name.
std::string RefusalText(const std::vector<std::string>& Files, std::size_t FirstLeftOut) {
    constexpr std::size_t Named = 10;
    const std::size_t Count = Files.size() - FirstLeftOut;
    std::string Text = "В игре может быть не больше " + std::to_string(MaxPrograms) +
                       " программ.\n" +
                       (Count == 1 ? "Этот файл не загружен:" : "Эти файлы не загружены:");
    for (std::size_t i = 0; i < std::min(Count, Named); ++i)
        Text += "\n" + ReadableFileName(Files[FirstLeftOut + i]);
    if (Count > Named)
        Text += "\nи ещё " + std::to_string(Count - Named) + " " + FilesWord(Count - Named) + ".";
    return Text;
}

} // namespace

std::string MessageWithFullStop(const std::string& Message) {
    if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.')
        return Message + '.';
    return Message;
}

std::string ReadableFileName(std::string_view Name) {
    return IsValidUtf8(Name) ? std::string(Name) : Cp1251ToUtf8(Name);
}

std::string AbsoluteFileName(std::string_view Name, std::string_view Folder) {
    std::string Whole = Name.empty() || Name.front() != '/'
                            ? std::string(Folder) + '/' + std::string(Name)
                            : std::string(Name);
    std::vector<std::string_view> Parts;
    std::string_view Rest = Whole;
    while (!Rest.empty()) {
        const std::size_t Slash = Rest.find('/');
        const std::string_view Part = Rest.substr(0, Slash);
        Rest = Slash == std::string_view::npos ? std::string_view() : Rest.substr(Slash + 1);
        if (Part.empty() || Part == ".")
            continue;
        if (Part == "..") {
            if (!Parts.empty())
                Parts.pop_back();
            continue;
        }
        Parts.push_back(Part);
    }
    std::string Clean;
    for (const std::string_view Part : Parts)
        Clean.append("/").append(Part);
    if (Clean.empty())
        return "/";
    // A name that ends in a slash names a folder, and stays one.
    if (!Name.empty() && Name.back() == '/')
        Clean += '/';
    return Clean;
}

TWindowController::TWindowController(TGameState& State, TWindowPlatform& WindowPlatform)
    : S(State), Platform(WindowPlatform) {}

// The start-up state, in this order: the game flags, the program list with
// its palette, the first intervals of the two timers (both are off), the
// large field as the chosen size.
void TWindowController::Start() {
    S.ResultAcknowledged = false;
    S.ResultShown = false;
    S.Winner = 0;
    S.Running = false;
    S.ProgramCount = 0;
    S.ProgramColors = DefaultProgramColors;
    Platform.SetTimerInterval(TWindowTimer::Cycle, SlowCycleInterval);
    Platform.SetTimerInterval(TWindowTimer::Seconds, SecondsInterval);
    Platform.SelectFieldSize(LargeFieldItem);
    SetLargeField(S);
}

// A visible result panel takes the press wherever it falls; otherwise the
// press is tested against the buttons in effect. The tournament button and
// the first speed button share one place, which Running gives to one of
// them. Start needs a program; a tournament's own test is the engine's.
TWindowController::TPress TWindowController::PressAt(int X, int Y) const {
    if (S.ResultShown)
        return TPress::DismissResult;
    if (BtnOpenRect.Contains(X, Y))
        return TPress::OpenProgram;
    if (BtnStartRect.Contains(X, Y))
        return S.ProgramCount > 0 ? TPress::StartGame : TPress::Nothing;
    if (BtnClearRect.Contains(X, Y))
        return TPress::ClearList;
    if (S.Running) {
        if (BtnSpeed1Rect.Contains(X, Y))
            return TPress::SlowSpeed;
        if (BtnSpeed2Rect.Contains(X, Y))
            return TPress::FastSpeed;
        if (BtnPauseRect.Contains(X, Y))
            return TPress::TogglePause;
        return TPress::Nothing;
    }
    return BtnTournamentRect.Contains(X, Y) ? TPress::RunTournament : TPress::Nothing;
}

// The speed buttons change only the pace: on a paused game they set the pace
// it goes on at, and the pause button alone resumes it.
std::string TWindowController::ToolTipAt(int X, int Y) const {
    const bool Paused = !Platform.TimerEnabled(TWindowTimer::Cycle);
    const std::string WhilePaused =
        Paused ? "\nПартия на паузе: продолжит её только кнопка паузы" : "";
    switch (PressAt(X, Y)) {
    case TPress::SlowSpeed:
        return "Обычная скорость: " + std::to_string(1000 / SlowCycleInterval) +
               " циклов в секунду" + WhilePaused;
    case TPress::FastSpeed:
        return "Быстрая скорость: до " + std::to_string(1000 / FastCycleInterval) +
               " циклов в секунду" + WhilePaused;
    case TPress::TogglePause:
        return Paused ? "Продолжить партию\nНа паузе партию продолжает только эта кнопка"
                      : "Пауза: остановить партию\nПродолжить её можно только этой же кнопкой";
    default:
        return {};
    }
}

void TWindowController::MousePressed(int X, int Y, bool ButtonsHeld) {
    switch (PressAt(X, Y)) {
    case TPress::Nothing:
        return;
    case TPress::DismissResult:
        Tournament.reset();
        DismissResult(S, Platform);
        return;
    case TPress::OpenProgram:
        // While the pressing button is still down the dialog waits for its
        // release: a release that falls into the dialog's modal loop is
        // lost there, the platform then takes the button for held, and the
        // player's next press after the dialog would be lost too.
        if (ButtonsHeld)
            OpenOnRelease = true;
        else
            OpenProgram();
        return;
    case TPress::StartGame:
        AnnounceSeed();
        StartGame(S, Platform);
        return;
    case TPress::ClearList:
        ClearList(S, Platform);
        return;
    case TPress::SlowSpeed:
        SetCycleInterval(SlowCycleInterval);
        return;
    case TPress::FastSpeed:
        SetCycleInterval(FastCycleInterval);
        return;
    case TPress::TogglePause:
        TogglePause();
        return;
    case TPress::RunTournament:
        // The tournament draws its final picture itself, from its own
        // counters, before it sets them back to zero.
        Tournament.reset();
        if (S.ProgramCount >= 2)
            AnnounceSeed();
        Tournament = RunTournament(S, Platform);
        return;
    }
}

void TWindowController::MouseReleased(bool ButtonsHeld) {
    if (OpenOnRelease && !ButtonsHeld) {
        OpenOnRelease = false;
        OpenProgram();
    }
}

// With 15 programs loaded nothing happens at all, not even a redraw. A
// cancelled dialog only redraws; a failed load ends in its error box.
void TWindowController::OpenProgram() {
    if (S.ProgramCount >= MaxPrograms)
        return;
    const std::vector<std::string> Files = Platform.AskProgramFiles(LastFile);
    if (Files.empty())
        Platform.RequestRedraw();
    else
        LoadProgramFiles(Files);
}

// A file that fails shows the loader's message, and with several files the
// file's name before it. The reading and the storing are the loader's two
// steps, so that the controller sees what a load leaves of the slot's
// previous program.
int TWindowController::LoadProgramFiles(const std::vector<std::string>& Files) {
    const bool Several = Files.size() > 1;
    std::size_t Opened = 0;
    for (; Opened < Files.size() && S.ProgramCount < MaxPrograms; ++Opened) {
        const std::string& File = Files[Opened];
        LastFile = File;
        const TReadResult Read = ReadProgramFile(File);
        if (Read.Error) {
            const std::string Message = MessageWithFullStop(*Read.Error);
            Platform.ShowError(Several ? ReadableFileName(File) + ": " + Message : Message);
            continue;
        }
        const int k = S.ProgramCount + 1;
        KeepsOldLines[static_cast<std::size_t>(k)] = StoringKeepsOldLines(S, Read.Text);
        StoreProgram(S, Read.Text);
        Platform.RequestRedraw();
    }
    if (Opened < Files.size())
        Platform.ShowError(RefusalText(Files, Opened));
    return static_cast<int>(Opened);
}

// The seed goes where the arena tool prints its own, so that
// "kvirlan-arena run --seed N" with the same files in the same order (and
// --small for the small field) plays this game, and "tournament --seed N"
// this tournament. The tool starts from a fresh state; where the window's
// state differs in what the game can see, that is said too.
void TWindowController::AnnounceSeed() {
    const std::uint32_t Seed = S.FixedSeed.value_or(ClockSeed());
    S.FixedSeed = Seed;
    Platform.PrintNote("seed: " + std::to_string(Seed));
    if (const std::string Why = WhyNotReplayable(); !Why.empty())
        Platform.PrintNote("kvirlan: kvirlan-arena cannot replay this game: " + Why +
                           "; the first game in a fresh window can be replayed");
}

// The game sees what earlier games and programs left behind, where the
// tool's fresh state holds nothing (StoringKeepsOldLines, FieldHoldsLeftovers).
std::string TWindowController::WhyNotReplayable() const {
    for (int k = 1; k <= S.ProgramCount; ++k)
        if (KeepsOldLines[static_cast<std::size_t>(k)])
            return "slot " + std::to_string(k) +
                   " keeps code lines of the program it held before, after the last line of its "
                   "own";
    if (FieldHoldsLeftovers(S))
        return "earlier games left registers and code on the field, which a child "
               "created there takes over";
    return {};
}

// Pausing stops both timers, so neither counter moves; Running stays true.
// Resuming starts both anew, at the speed chosen last.
void TWindowController::TogglePause() {
    const bool Resume = !Platform.TimerEnabled(TWindowTimer::Cycle);
    Platform.SetCycleTimerEnabled(Resume);
    Platform.SetSecondsTimerEnabled(Resume);
}

// A new interval takes effect at once if the cycle timer runs, otherwise
// when it is next switched on, and stays until changed again: a start, a
// clear and the pause button leave it alone.
void TWindowController::SetCycleInterval(int Milliseconds) {
    Platform.SetTimerInterval(TWindowTimer::Cycle, Milliseconds);
}

// The field is not cleared: the new size shows at once on the idle board.
// The choice can be picked only while it is shown, that is while no game
// runs and the field is empty.
void TWindowController::FieldSizePicked(int Item) {
    if (Item == SmallFieldItem)
        SetSmallField(S);
    else
        SetLargeField(S);
    Platform.RequestRedraw();
}

void TWindowController::CycleTick() {
    StepCycle(S, Platform);
}

// The seconds count silently; the next picture shows them.
void TWindowController::SecondTick() {
    ++S.ElapsedSeconds;
}

std::optional<TTournamentOutcome> TWindowController::ShownTournament() const {
    if (Tournament && S.ResultShown && !S.Running)
        return Tournament;
    return std::nullopt;
}

} // namespace kvirlan
