// The main window without a window: its press handler, open action, pause
// button and field-size choice, its two timers on a clock of its own, and
// the EngineHost operations, applying the player's actions to a game state
// exactly as the window does, with the engine's own calls. The fuzzers play
// whole sessions through it.
//
// It also watches what the engine asks of it: a timer-driven cycle asks for
// one redraw, a clear for one, a game start for none, a tournament for one
// (and for nothing at all with fewer than two programs); the first request
// that breaks this is kept in Fault.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/control.h"
#include "engine/records.h"
#include "tests/support/invariants.h"

namespace kvirlan::testing {

class WindowModel final : public EngineHost {
  public:
    // The open dialog: the files chosen at once, none when cancelled. It is
    // modal, as the real one: while it is open the timers go on ticking, so
    // an answer may Wait before it returns.
    std::function<std::vector<std::string>()> AskProgramFiles;

    explicit WindowModel(TGameState& State) : S(State) {}

    // A press of any mouse button at (X, Y) in client coordinates. A press
    // on the visible field-size choice goes to the choice, not to the
    // window.
    void Press(int X, int Y);
    // The player picks item Index of the field-size choice (0 small,
    // 1 large); nothing happens while the choice is hidden.
    void PickGameType(int Index);
    // Time passes: the timers tick in order, each handled to its end.
    void Wait(int Milliseconds);

    TWindowControls Controls() const;
    // Whether a press at (X, Y) now starts a tournament.
    bool PressStartsTournament(int X, int Y) const;

    // Each game start (timer-driven or a tournament's) is seeded with the
    // next of these numbers instead of the clock, so that a session plays
    // again exactly.
    std::uint32_t NextSeed = 0;

    int CycleInterval() const { return tmrMain.Interval; } // ms
    int Redraws = 0;                                       // pictures drawn
    int Cycles = 0;                                        // cycles run by the cycle timer
    int GamesStarted = 0;                                  // game starts, also a tournament's
    int Tournaments = 0;
    int Loads = 0; // program files loaded
    std::optional<TTournamentOutcome> LastTournament;
    // The error boxes shown, in order: the file and the loader's message.
    struct TError {
        std::string Path;
        std::string Message;
    };
    std::vector<TError> Errors;
    std::string Fault; // the first request of the engine that broke its rules

    // EngineHost
    void RequestRedraw() override;
    void SetCycleTimerEnabled(bool Enabled) override;
    void SetSecondsTimerEnabled(bool Enabled) override;
    void SetGameTypeVisible(bool Visible) override;

  private:
    struct TTimer {
        bool Active = false;
        int Interval = 0;
        std::int64_t Due = 0;
    };

    TGameState& S;
    std::int64_t Now = 0;          // ms
    TTimer tmrMain{false, 200, 0}; // the cycle timer, at first 200 ms
    TTimer tmrTime{false, 1000, 0};
    bool GameTypeVisible = true;
    int GameTypeIndex = 1;
    int EngineRedraws = 0; // RequestRedraw calls
    int HostCalls = 0;     // every EngineHost call

    void FormMouseDown(int X, int Y);
    void OpenProgram();
    void TogglePause();
    void SetCycleInterval(int Milliseconds);
    void tmrMainTimer();
    void DrawScene() { ++Redraws; }
    void Start(TTimer& Timer) {
        Timer.Active = true;
        Timer.Due = Now + Timer.Interval;
    }
    void Expect(bool Holds, const std::string& What);
};

} // namespace kvirlan::testing
