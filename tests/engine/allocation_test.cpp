// The machine and the game control allocate nothing while a game runs: a
// sweep and a cycle work in place on the state, and a tournament computes
// its whole game in the state it was given. This binary replaces the global
// operator new (tests/support/heap.h) to count the allocations made
// while those calls run.
#include <gtest/gtest.h>

#include "engine/control.h"
#include "engine/machine.h"
#include "tests/support/fixtures.h"
#include "tests/support/heap.h"

namespace kvirlan {
namespace {

// A host that allocates nothing itself.
class TSilentHost final : public EngineHost {
  public:
    void RequestRedraw() override {}
    void SetCycleTimerEnabled(bool Enabled) override { CycleTimer = Enabled; }
    void SetSecondsTimerEnabled(bool) override {}
    void ShowFieldSizeChoice(bool) override {}
    bool CycleTimer = false;
};

// Programs that use every instruction: they breed, move, kill, turn, scan
// and draw random numbers, on both field sizes, until one wins.
std::unique_ptr<TGameState> Game(bool Small) {
    auto S = tests::NewState();
    if (Small)
        SetSmallField(*S);
    tests::AddProgram(*S, "breeder",
                      {"scn", "cmp #1,0", "crt -2,9", "cmp #1,2", "kll", "rnd 2,4", "cmp #2,0",
                       "trn 1", "cmp #2,1", "trn 0", "mov", "jmp -11"});
    tests::AddProgram(*S, "hunter",
                      {"rnd 2,3", "set 3,#2", "add 3,1", "cmp #2,0", "trn 1", "scn", "cmp #1,2",
                       "kll", "mov", "jmp -9"});
    S->FixedSeed = 4;
    return S;
}

TEST(Allocation, NoneInSweepOrCycle) {
    // Counting works: a plain allocation is seen (the pointer escapes, so
    // that the compiler may not leave the allocation out).
    static int* volatile Seen = nullptr;
    EXPECT_EQ(tests::AllocationsIn([] {
                  Seen = new int(1);
                  delete Seen;
              }),
              1u);
    for (bool Small : {false, true}) {
        auto S = Game(Small);
        TSilentHost Host;
        StartGame(*S, Host);
        for (int Cycle = 1; Cycle <= 2000 && Host.CycleTimer; ++Cycle) {
            ASSERT_EQ(tests::AllocationsIn([&] { SweepField(*S); }), 0u) << "sweep " << Cycle;
            ASSERT_EQ(tests::AllocationsIn([&] { StepCycle(*S, Host); }), 0u) << "cycle " << Cycle;
        }
    }
}

// A tournament keeps the states it looks for a repeat among in the memory
// it is given: once that has kept one, tournaments allocate nothing, also
// those that find a repeat. The second pair never draws a random number
// and comes back to a state it has been in.
TEST(Allocation, NoneInTournament) {
    TRepeatMemory Memory;
    for (bool Small : {false, true}) {
        auto S = Game(Small);
        auto Repeating = tests::NewState();
        tests::AddProgram(*Repeating, "turner", {"trn 1", "scn", "jmp -2"});
        tests::AddProgram(*Repeating, "walker", {"mov", "trn 1", "mov", "mov", "jmp -4"});
        TSilentHost Host;
        Repeating->FixedSeed = 4;
        RunTournament(*Repeating, Host, Memory);
        ASSERT_TRUE(Memory.Repeat());
        for (TGameState* Played : {S.get(), Repeating.get()}) {
            Played->FixedSeed = 4;
            EXPECT_EQ(tests::AllocationsIn([&] { RunTournament(*Played, Host, Memory); }), 0u);
            EXPECT_TRUE(Played->ResultShown);
        }
        EXPECT_TRUE(Memory.Repeat());
    }
}

} // namespace
} // namespace kvirlan
