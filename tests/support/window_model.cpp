/*
 * Plays the window's part around the engine: presses and waits go in, engine calls act on the
 * shared state S, and the engine answers through the EngineHost operations at the end, which
 * switch the timers and count requests. Press and Wait are the two drivers; a cycle runs only when
 * Wait reaches the cycle timer's due time. Around engine calls the handlers note the counters or
 * the next slot first and compare afterwards, passing the result to Expect. Pictures the window
 * draws by itself raise Redraws but not EngineRedraws, so they don't disturb those comparisons.
 */
#include "tests/support/window_model.h"

#include "engine/loader.h"
#include "ui/layout.h"

namespace kvirlan::testing {

namespace {

constexpr int SlowInterval = 200, FastInterval = 10;

bool OnGameType(int X, int Y) {
    return X >= GameTypeLeft && X < GameTypeLeft + GameTypeWidth && Y >= GameTypeTop &&
           Y < GameTypeTop + GameTypeHeight;
}

} // namespace

// Only the first failure is kept, since later ones may just follow from it; What must not be
// empty, or the next failure would replace it.
void WindowModel::Expect(bool Holds, const std::string& What) {
    if (!Holds && Fault.empty())
        Fault = What;
}

void WindowModel::Press(int X, int Y) {
    // The choice opens its list; what the player then picks is PickGameType.
    if (GameTypeVisible && OnGameType(X, Y))
        return;
    FormMouseDown(X, Y);
}

bool WindowModel::PressStartsTournament(int X, int Y) const {
    return !S.ResultShown && !S.Running && S.ProgramCount >= 2 && BtnTournamentRect.Contains(X, Y);
}

// The window's press handler, step by step: a visible result panel is only
// dismissed; otherwise the open, start and clear buttons are tested, and
// then, by Running as it is after them, the speed and pause buttons or the
// tournament button.
void WindowModel::FormMouseDown(int X, int Y) {
    if (S.ResultShown) {
        S.ResultShown = false;
        S.ResultAcknowledged = true;
        DrawScene();
        // A tournament's panel leaves Running false, so dismissing it starts no timer; a running
        // game gets a full interval before its next cycle.
        if (S.Running && !tmrMain.Active)
            Start(tmrMain);
        return;
    }
    if (BtnOpenRect.Contains(X, Y))
        OpenProgram();
    if (BtnStartRect.Contains(X, Y) && S.ProgramCount > 0) {
        const int RedrawsBefore = EngineRedraws;
        S.FixedSeed = NextSeed++;
        StartGame(S, *this);
        ++GamesStarted;
        Expect(EngineRedraws == RedrawsBefore, "a game start asked for a redraw");
    }
    if (BtnClearRect.Contains(X, Y)) {
        const int RedrawsBefore = EngineRedraws;
        ClearList(S, *this);
        Expect(EngineRedraws == RedrawsBefore + 1, "a clear did not ask for exactly one redraw");
    }
    // Running is read afresh here because the start and clear branches above may have changed it
    // during this same press.
    if (S.Running) {
        if (BtnSpeed1Rect.Contains(X, Y))
            SetCycleInterval(SlowInterval);
        else if (BtnSpeed2Rect.Contains(X, Y))
            SetCycleInterval(FastInterval);
        else if (BtnPauseRect.Contains(X, Y))
            TogglePause();
    } else if (BtnTournamentRect.Contains(X, Y)) {
        const int CallsBefore = HostCalls, RedrawsBefore = EngineRedraws;
        const bool Plays = S.ProgramCount >= 2;
        // A seed is used up only when a tournament is played, so a press with fewer than two
        // programs doesn't shift the seeds of later games.
        if (Plays)
            S.FixedSeed = NextSeed++;
        LastTournament = RunTournament(S, *this);
        if (Plays) {
            ++GamesStarted;
            ++Tournaments;
            Expect(LastTournament.has_value(), "a tournament of two or more programs had no end");
            // Both counters must rise by exactly one: together they show that the single host call
            // was the redraw, with no timer or field-size request beside it.
            Expect(HostCalls == CallsBefore + 1 && EngineRedraws == RedrawsBefore + 1,
                   "a tournament asked for more than its one final picture");
        } else {
            Expect(!LastTournament && HostCalls == CallsBefore,
                   "a tournament of fewer than two programs did something");
        }
    }
}

void WindowModel::OpenProgram() {
    if (S.ProgramCount >= MaxPrograms)
        return;
    // With no callback set, the dialog counts as cancelled, which still draws one picture.
    const std::vector<std::string> Files =
        AskProgramFiles ? AskProgramFiles() : std::vector<std::string>{};
    if (Files.empty()) {
        DrawScene();
        return;
    }
    // Each file as if it alone had been chosen: one that loads shows at
    // once, one that fails shows its error box, and the next follows.
    for (const std::string& File : Files) {
        // Tested again before each file because every successful load takes a slot: with one slot
        // free and three good files, the first loads and the other two are not tried.
        if (S.ProgramCount >= MaxPrograms)
            break;
        const int Count = S.ProgramCount;
        // Slots count from 1, so Count + 1 is the next free one, and the test above keeps it
        // within the table. The copy is taken after the dialog has returned, so ticks during the
        // dialog can't be mistaken for changes made by the load.
        const TProgramRec Slot = S.Programs[Count + 1];
        const std::int32_t Processes = S.ProcessCount[Count + 1];
        if (const std::optional<std::string> Error = LoadProgram(S, File)) {
            Errors.push_back({File, *Error});
            Expect(S.ProgramCount == Count && S.Programs[Count + 1] == Slot &&
                       S.ProcessCount[Count + 1] == Processes,
                   "a failed load changed the program table");
        } else {
            ++Loads;
            Expect(S.ProgramCount == Count + 1 && S.ProcessCount[Count + 1] == 0 &&
                       S.Programs[Count + 1].Color == S.ProgramColors[Count + 1] &&
                       S.Programs[Count + 1].Regs == TRegisters{},
                   "a load did not fill the next slot as a load does");
            DrawScene();
        }
    }
}

// A new interval restarts a running timer, as a Qt timer does.
void WindowModel::SetCycleInterval(int Milliseconds) {
    // While paused only the interval changes, and it takes effect on resume. While running, a
    // timer due at 200 that is set to 10 ms at time 150 becomes due at 160.
    tmrMain.Interval = Milliseconds;
    if (tmrMain.Active)
        Start(tmrMain);
}

// Pausing stops both timers; resuming starts both anew.
void WindowModel::TogglePause() {
    if (tmrMain.Active) {
        tmrMain.Active = false;
        tmrTime.Active = false;
    } else {
        Start(tmrMain);
        Start(tmrTime);
    }
}

void WindowModel::PickGameType(int Index) {
    if (!GameTypeVisible)
        return;
    GameTypeIndex = Index == 0 ? 0 : 1;
    if (GameTypeIndex == 0)
        SetSmallField(S);
    else
        SetLargeField(S);
    DrawScene();
}

void WindowModel::tmrMainTimer() {
    const int RedrawsBefore = EngineRedraws;
    ++Cycles;
    StepCycle(S, *this);
    Expect(EngineRedraws == RedrawsBefore + 1, "a cycle did not ask for exactly one redraw");
}

void WindowModel::Wait(int Milliseconds) {
    const std::int64_t End = Now + Milliseconds;
    for (;;) {
        TTimer* Next = nullptr;
        if (tmrMain.Active && tmrMain.Due <= End)
            Next = &tmrMain;
        // The strict comparison gives a tie to the cycle timer: with both started at 0 and
        // intervals of 200 and 1000, the fifth cycle runs at 1000 before the second is counted.
        if (tmrTime.Active && tmrTime.Due <= End && (!Next || tmrTime.Due < Next->Due))
            Next = &tmrTime;
        if (!Next)
            break;
        Now = Next->Due;
        // The next due time is set before the tick is handled, so a handler that stops or restarts
        // the timer has the last word. Intervals must be above zero, or this loop would never pass
        // End.
        Next->Due = Now + Next->Interval;
        if (Next == &tmrMain)
            tmrMainTimer();
        else
            ++S.ElapsedSeconds;
    }
    Now = End;
}

TWindowControls WindowModel::Controls() const {
    return {tmrMain.Active, tmrTime.Active, GameTypeVisible, GameTypeIndex};
}

void WindowModel::RequestRedraw() {
    ++HostCalls;
    ++EngineRedraws;
    DrawScene();
}

// Switching on a timer that already runs keeps its phase.
void WindowModel::SetCycleTimerEnabled(bool Enabled) {
    ++HostCalls;
    if (!Enabled)
        tmrMain.Active = false;
    else if (!tmrMain.Active)
        Start(tmrMain);
}

void WindowModel::SetSecondsTimerEnabled(bool Enabled) {
    ++HostCalls;
    if (!Enabled)
        tmrTime.Active = false;
    else if (!tmrTime.Active)
        Start(tmrTime);
}

void WindowModel::SetGameTypeVisible(bool Visible) {
    // Counted although it draws nothing, so that a tournament touching the choice would fail its
    // check of one host call.
    ++HostCalls;
    GameTypeVisible = Visible;
}

} // namespace kvirlan::testing
