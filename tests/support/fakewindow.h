// The game window's real controller on a platform without a window: the two
// timers run on a clock of the test's own, the field-size choice is a flag
// and an item, the open dialog is answered by the test, and the error boxes
// and pictures are counted. The controller tests and the game fuzzer play
// whole sessions through it.
//
// It also watches what the controller and the engine ask of it: every tick
// of the cycle timer gives exactly one picture; the first tick that breaks
// this is kept in Fault. A timer that runs and is switched on again goes on
// with its phase, as on the real window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/records.h"
#include "tests/support/invariants.h"
#include "ui/controller.h"

namespace kvirlan::tests {

class FakeWindow final : public TWindowPlatform {
  public:
    // Makes the controller on State and runs its start-up.
    explicit FakeWindow(TGameState& State);

    TWindowController Controller;

    // The open dialog: given the file it is filled with, the files chosen,
    // none when cancelled. It is modal, as the real one: while it is open
    // the timers go on ticking, so an answer may Wait before it returns.
    // Without an answer the dialog is cancelled.
    std::function<std::vector<std::string>(const std::string& LastFile)> AnswerDialog;

    // A click of a mouse button at (X, Y) in client coordinates: the press,
    // handled with the button down, then its release. A click on the visible
    // field-size choice goes to the choice, which opens its list; what the
    // player then picks is PickGameType.
    void Click(int X, int Y);
    // The player picks Item of the field-size choice; nothing happens while
    // the choice is hidden.
    void PickGameType(int Item);
    // Time passes: the timers tick in order, each tick handled to its end.
    void Wait(int Milliseconds);

    TWindowControls Controls() const;
    int CycleInterval() const { return Timers[0].Interval; } // ms

    int Pictures = 0;                 // pictures drawn
    int Cycles = 0;                   // ticks of the cycle timer
    std::vector<std::string> Dialogs; // what each open dialog was filled with
    std::vector<std::string> Errors;  // the error boxes shown, in order
    std::vector<std::string> Notes;   // the lines printed on standard error
    std::string Fault;

    // TWindowPlatform
    void SetCycleTimerEnabled(bool Enabled) override { Switch(Timers[0], Enabled); }
    void SetSecondsTimerEnabled(bool Enabled) override { Switch(Timers[1], Enabled); }
    bool TimerEnabled(TWindowTimer Which) const override {
        return Timers[Which == TWindowTimer::Cycle ? 0 : 1].Active;
    }
    void SetTimerInterval(TWindowTimer Timer, int Milliseconds) override;
    void ShowFieldSizeChoice(bool Visible) override;
    void SelectFieldSize(int Item) override;
    void RequestRedraw() override { ++Pictures; }
    std::vector<std::string> AskProgramFiles(const std::string& LastFile) override;
    void ShowError(const std::string& Text) override { Errors.push_back(Text); }
    void PrintNote(const std::string& Line) override { Notes.push_back(Line); }

  private:
    struct TTimer {
        bool Active = false;
        int Interval = 0;
        std::int64_t Due = 0;
    };
    TTimer& Timer(TWindowTimer Which) { return Timers[Which == TWindowTimer::Cycle ? 0 : 1]; }
    void Start(TTimer& T) {
        T.Active = true;
        T.Due = Now + T.Interval;
    }
    void Switch(TTimer& T, bool Enabled);

    std::int64_t Now = 0; // ms
    TTimer Timers[2];     // the cycle timer and the seconds timer
    bool GameTypeVisible = true;
    int GameTypeItem = -1;
};

} // namespace kvirlan::tests
