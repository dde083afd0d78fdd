/*
 * Plays the controller's platform on a simulated clock that moves only inside Wait. Clicks and
 * picks go into the controller, which calls back to switch timers, change intervals or ask for
 * files. Wait turns the resulting due times into ticks, each finished before the next is chosen.
 */
#include "tests/support/fakewindow.h"

#include "scene/layout.h"

namespace kvirlan::tests {

namespace {

// The right and bottom edges lie outside.
bool OnGameType(int X, int Y) {
    return X >= GameTypeLeft && X < GameTypeLeft + GameTypeWidth && Y >= GameTypeTop &&
           Y < GameTypeTop + GameTypeHeight;
}

} // namespace

// Start waits for the body because the timers and flags are declared after Controller and must be
// initialised before it calls back.
FakeWindow::FakeWindow(TGameState& State) : Controller(State, *this) {
    Controller.Start();
}

void FakeWindow::Click(int X, int Y) {
    if (GameTypeVisible && OnGameType(X, Y))
        return;
    Controller.MousePressed(X, Y, true);
    Controller.MouseReleased(false);
}

void FakeWindow::PickGameType(int Item) {
    if (!GameTypeVisible)
        return;
    GameTypeItem = Item;
    Controller.FieldSizePicked(Item);
}

void FakeWindow::Wait(int Milliseconds) {
    const std::int64_t End = Now + Milliseconds;
    for (;;) {
        TTimer* Next = nullptr;
        // The strict < settles ties by position: with both timers due at 1000, the cycle timer
        // ticks first.
        for (TTimer& T : Timers)
            if (T.Active && T.Due <= End && (!Next || T.Due < Next->Due))
                Next = &T;
        if (!Next)
            break;
        Now = Next->Due;
        // Set before the handler runs, so that a restart or new interval from the handler has the
        // last word.
        Next->Due = Now + Next->Interval;
        if (Next == &Timers[1]) {
            Controller.SecondTick();
            continue;
        }
        const int Before = Pictures;
        ++Cycles;
        Controller.CycleTick();
        if (Pictures != Before + 1 && Fault.empty())
            Fault = "a cycle gave " + std::to_string(Pictures - Before) + " pictures";
    }
    Now = End;
}

TWindowControls FakeWindow::Controls() const {
    return {Timers[0].Active, Timers[1].Active, GameTypeVisible, GameTypeItem};
}

// A timer that runs and is switched on again keeps its phase, as on the
// real window.
void FakeWindow::Switch(TTimer& T, bool Enabled) {
    if (Enabled && T.Active)
        return;
    if (Enabled)
        Start(T);
    else
        T.Active = false;
}

// A new interval restarts a running timer, as a Qt timer does.
void FakeWindow::SetTimerInterval(TWindowTimer Which, int Milliseconds) {
    TTimer& T = Timer(Which);
    T.Interval = Milliseconds;
    // Counted from now: at 150 ms, a change from 200 to 10 moves the due time to 160.
    if (T.Active)
        Start(T);
}

void FakeWindow::ShowFieldSizeChoice(bool Visible) {
    GameTypeVisible = Visible;
}

void FakeWindow::SelectFieldSize(int Item) {
    GameTypeItem = Item;
}

std::vector<std::string> FakeWindow::AskProgramFiles(const std::string& LastFile) {
    Dialogs.push_back(LastFile);
    return AnswerDialog ? AnswerDialog(LastFile) : std::vector<std::string>{};
}

} // namespace kvirlan::tests
