// The machine and the game control allocate nothing while a game runs: a
// sweep and a cycle work in place on the state, and a tournament computes
// its whole game in the state it was given. This binary replaces the global
// operator new to count the allocations made while those calls run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/control.h"
#include "engine/machine.h"
#include "tests/support/fixtures.h"

namespace {

std::atomic<bool> Counting{false};
std::atomic<long> Allocations{0};

void* Allocate(std::size_t Size, std::size_t Alignment) {
    if (Counting.load(std::memory_order_relaxed))
        Allocations.fetch_add(1, std::memory_order_relaxed);
    if (Size == 0)
        Size = 1;
    void* P = Alignment <= alignof(std::max_align_t)
                  ? std::malloc(Size)
                  : std::aligned_alloc(Alignment, (Size + Alignment - 1) / Alignment * Alignment);
    if (!P)
        throw std::bad_alloc();
    return P;
}

} // namespace

void* operator new(std::size_t Size) {
    return Allocate(Size, alignof(std::max_align_t));
}
void* operator new[](std::size_t Size) {
    return Allocate(Size, alignof(std::max_align_t));
}
void* operator new(std::size_t Size, std::align_val_t Alignment) {
    return Allocate(Size, static_cast<std::size_t>(Alignment));
}
void* operator new[](std::size_t Size, std::align_val_t Alignment) {
    return Allocate(Size, static_cast<std::size_t>(Alignment));
}
void operator delete(void* P) noexcept {
    std::free(P);
}
void operator delete[](void* P) noexcept {
    std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
    std::free(P);
}
void operator delete[](void* P, std::size_t) noexcept {
    std::free(P);
}
void operator delete(void* P, std::align_val_t) noexcept {
    std::free(P);
}
void operator delete[](void* P, std::align_val_t) noexcept {
    std::free(P);
}
void operator delete(void* P, std::size_t, std::align_val_t) noexcept {
    std::free(P);
}
void operator delete[](void* P, std::size_t, std::align_val_t) noexcept {
    std::free(P);
}

namespace kvirlan {
namespace {

// A host that allocates nothing itself.
class TSilentHost final : public EngineHost {
  public:
    void RequestRedraw() override {}
    void SetCycleTimerEnabled(bool Enabled) override { CycleTimer = Enabled; }
    void SetSecondsTimerEnabled(bool) override {}
    void SetGameTypeVisible(bool) override {}
    bool CycleTimer = false;
};

// The allocations made while Call runs.
template <typename F> long AllocationsIn(F&& Call) {
    Allocations = 0;
    Counting = true;
    Call();
    Counting = false;
    return Allocations;
}

// Programs that use every instruction: they breed, move, kill, turn, scan
// and draw random numbers, on both field sizes, until one wins.
std::unique_ptr<TGameState> Game(bool Small) {
    auto S = testing::NewState();
    if (Small)
        SetSmallField(*S);
    testing::AddProgram(*S, "breeder",
                        {"scn", "cmp #1,0", "crt -2,9", "cmp #1,2", "kll", "rnd 2,4", "cmp #2,0",
                         "trn 1", "cmp #2,1", "trn 0", "mov", "jmp -11"});
    testing::AddProgram(*S, "hunter",
                        {"rnd 2,3", "set 3,#2", "add 3,1", "cmp #2,0", "trn 1", "scn", "cmp #1,2",
                         "kll", "mov", "jmp -9"});
    S->FixedSeed = 4;
    return S;
}

TEST(Allocation, NoneInSweepOrCycle) {
    // Counting works: a plain allocation is seen.
    EXPECT_EQ(AllocationsIn([] { delete new int(1); }), 1);
    for (bool Small : {false, true}) {
        auto S = Game(Small);
        TSilentHost Host;
        StartGame(*S, Host);
        for (int Cycle = 1; Cycle <= 2000 && Host.CycleTimer; ++Cycle) {
            ASSERT_EQ(AllocationsIn([&] { SweepField(*S); }), 0) << "sweep " << Cycle;
            ASSERT_EQ(AllocationsIn([&] { StepCycle(*S, Host); }), 0) << "cycle " << Cycle;
        }
    }
}

TEST(Allocation, NoneInTournament) {
    for (bool Small : {false, true}) {
        auto S = Game(Small);
        TSilentHost Host;
        EXPECT_EQ(AllocationsIn([&] { RunTournament(*S, Host); }), 0);
        EXPECT_TRUE(S->ResultShown);
    }
}

} // namespace
} // namespace kvirlan
