// An EngineHost that records what the engine asked of it, in order, so that
// tests can drive games without a window.
#pragma once

#include <string>
#include <vector>

#include "engine/control.h"
#include "engine/records.h"

namespace kvirlan::tests {

class RecordingHost : public EngineHost {
  public:
    explicit RecordingHost(const TGameState* Watched = nullptr) : State(Watched) {}

    bool CycleTimer = false;
    bool SecondsTimer = false;
    int Redraws = 0;
    // CycleCount at each redraw, when a state was given.
    std::vector<int> RedrawCycles;
    std::vector<std::string> Calls;

    void RequestRedraw() override {
        ++Redraws;
        if (State)
            RedrawCycles.push_back(State->CycleCount);
        Calls.push_back("RequestRedraw");
    }
    void SetCycleTimerEnabled(bool Enabled) override {
        CycleTimer = Enabled;
        Calls.push_back(Enabled ? "CycleTimer on" : "CycleTimer off");
    }
    void SetSecondsTimerEnabled(bool Enabled) override {
        SecondsTimer = Enabled;
        Calls.push_back(Enabled ? "SecondsTimer on" : "SecondsTimer off");
    }
    void ShowFieldSizeChoice(bool Visible) override {
        Calls.push_back(Visible ? "GameType shown" : "GameType hidden");
    }

  private:
    const TGameState* State;
};

} // namespace kvirlan::tests
