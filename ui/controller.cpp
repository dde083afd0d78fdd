#include "ui/controller.h"

#include "engine/loader.h"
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

} // namespace

std::string MessageWithFullStop(const std::string& Message) {
    if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.')
        return Message + '.';
    return Message;
}

TWindowController::TWindowController(TGameState& State, TWindowPlatform& WindowPlatform)
    : S(State), Platform(WindowPlatform) {}

// The start-up state, in this order: the game flags, the program list with
// its palette, the first intervals of the two timers (both are off), the
// large field as the chosen size.
void TWindowController::FormCreate() {
    S.ResultAcknowledged = false;
    S.ResultShown = false;
    S.Winner = 0;
    S.Running = false;
    S.ProgramCount = 0;
    S.ProgramColors = DefaultProgramColors;
    Platform.SetTimerInterval(TWindowTimer::Cycle, SlowCycleInterval);
    Platform.SetTimerInterval(TWindowTimer::Seconds, SecondsInterval);
    Platform.SelectGameType(LargeFieldItem);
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

void TWindowController::FormMouseDown(int X, int Y, bool ButtonsHeld) {
    switch (PressAt(X, Y)) {
    case TPress::Nothing:
        return;
    case TPress::DismissResult:
        Tournament.reset();
        DismissResult(S, *this);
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
        StartGame(S, *this);
        return;
    case TPress::ClearList:
        ClearList(S, *this);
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
        Tournament = RunTournament(S, *this);
        return;
    }
}

void TWindowController::FormMouseUp(bool ButtonsHeld) {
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
        Platform.DrawScene();
    else
        LoadProgramFiles(Files);
}

int TWindowController::LoadProgramFiles(const std::vector<std::string>& Files) {
    int Opened = 0;
    for (const std::string& File : Files) {
        if (S.ProgramCount >= MaxPrograms)
            break;
        ++Opened;
        LastFile = File;
        if (const std::optional<std::string> Error = LoadProgram(S, File))
            Platform.ShowError(MessageWithFullStop(*Error));
        else
            Platform.DrawScene();
    }
    return Opened;
}

// Pausing stops both timers, so neither counter moves; Running stays true.
// Resuming starts both anew, at the speed chosen last.
void TWindowController::TogglePause() {
    const bool Resume = !CycleTimerOn;
    SwitchTimer(TWindowTimer::Cycle, Resume);
    SwitchTimer(TWindowTimer::Seconds, Resume);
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
void TWindowController::cboGameTypeChange(int Item) {
    if (Item == SmallFieldItem)
        SetSmallField(S);
    else
        SetLargeField(S);
    Platform.DrawScene();
}

void TWindowController::tmrMainTimer() {
    StepCycle(S, *this);
}

// The seconds count silently; the next picture shows them.
void TWindowController::tmrTimeTimer() {
    ++S.ElapsedSeconds;
}

std::optional<TTournamentOutcome> TWindowController::ShownTournament() const {
    if (Tournament && S.ResultShown && !S.Running)
        return Tournament;
    return std::nullopt;
}

void TWindowController::RequestRedraw() {
    Platform.DrawScene();
}

// Switching on a timer that already runs keeps its phase, and the interval
// (the chosen speed) is never touched here.
void TWindowController::SwitchTimer(TWindowTimer Timer, bool Enabled) {
    bool& On = Timer == TWindowTimer::Cycle ? CycleTimerOn : SecondsTimerOn;
    if (On == Enabled)
        return;
    On = Enabled;
    Platform.SetTimerEnabled(Timer, Enabled);
}

void TWindowController::SetCycleTimerEnabled(bool Enabled) {
    SwitchTimer(TWindowTimer::Cycle, Enabled);
}

void TWindowController::SetSecondsTimerEnabled(bool Enabled) {
    SwitchTimer(TWindowTimer::Seconds, Enabled);
}

void TWindowController::SetGameTypeVisible(bool Visible) {
    Platform.SetGameTypeVisible(Visible);
}

} // namespace kvirlan
