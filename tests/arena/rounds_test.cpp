// The parallel rounds: recorded in round order whatever the threads do,
// stopped cleanly, never more threads than can run; and the log that keeps
// a tournament's games for --json outside memory.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/game.h"
#include "cli/rounds.h"
#include "cli/tournament.h"
#include "tests/arena/arena_runner.h"

namespace kvirlan::testing {
namespace {

// Two programs that decide most rounds quickly on the small field.
std::unique_ptr<TGameState> LoadedPair() {
    auto S = std::make_unique<TGameState>();
    SetSmallField(*S);
    EXPECT_EQ(LoadPrograms(*S, {Fixture("randomhunter.prg"), Fixture("guard.prg")}), std::nullopt);
    return S;
}

struct TRecorded {
    std::vector<std::uint64_t> Rounds;
    std::vector<TRoundResult> Games;
};

TRecorded PlayRecorded(const TGameState& Loaded, std::uint64_t Count, unsigned Jobs,
                       const std::function<bool()>& Stop = {}) {
    TRecorded Out;
    PlayRounds(
        Loaded, Count, Jobs,
        [&](TGameState& S, std::uint64_t r) {
            S = Loaded;
            return static_cast<std::uint32_t>(100 + r);
        },
        [&](std::uint64_t r, const TRoundResult& Game) {
            Out.Rounds.push_back(r);
            Out.Games.push_back(Game);
        },
        {}, Stop);
    return Out;
}

std::vector<std::uint64_t> Numbers(std::uint64_t Count) {
    std::vector<std::uint64_t> All(Count);
    for (std::uint64_t r = 0; r < Count; ++r)
        All[r] = r;
    return All;
}

TEST(ArenaRounds, AreRecordedInRoundOrderWithTheResultsOfOneThread) {
    const auto Loaded = LoadedPair();
    const TRecorded One = PlayRecorded(*Loaded, 24, 1);
    ASSERT_EQ(One.Rounds, Numbers(24));
    for (unsigned Jobs : {3u, 64u}) {
        const TRecorded Many = PlayRecorded(*Loaded, 24, Jobs);
        EXPECT_EQ(Many.Rounds, Numbers(24)) << Jobs << " jobs";
        for (std::size_t r = 0; r < 24; ++r) {
            EXPECT_EQ(Many.Games[r].Winner, One.Games[r].Winner) << "round " << r;
            EXPECT_EQ(Many.Games[r].Cycles, One.Games[r].Cycles) << "round " << r;
        }
    }
}

// Stopped, the rounds recorded are those played without a gap from round
// 0: the rounds under way are finished, no other starts.
TEST(ArenaRounds, StoppedRecordsTheRoundsPlayedWithoutAGap) {
    const auto Loaded = LoadedPair();
    const TRecorded One = PlayRecorded(*Loaded, 1000000, 3, [] { return true; });
    ASSERT_GE(One.Rounds.size(), 1u);
    EXPECT_LT(One.Rounds.size(), 1000000u);
    EXPECT_EQ(One.Rounds, Numbers(One.Rounds.size()));
    const TRecorded Again = PlayRecorded(*Loaded, One.Rounds.size(), 1);
    for (std::size_t r = 0; r < One.Rounds.size(); ++r)
        EXPECT_EQ(One.Games[r].Cycles, Again.Games[r].Cycles) << "round " << r;
}

TEST(ArenaRounds, TournamentStoppedIsMarkedWithTheRoundsPlayed) {
    const auto Loaded = LoadedPair();
    const TTournamentResult Stopped =
        RunRounds(*Loaded, 5, 4000000000u, 2, {}, {}, [] { return true; });
    EXPECT_TRUE(Stopped.Interrupted);
    EXPECT_EQ(Stopped.PlannedRounds, 4000000000u);
    ASSERT_GE(Stopped.Rounds, 1u);
    const TTournamentResult Whole = RunRounds(*Loaded, 5, Stopped.Rounds, 2);
    EXPECT_FALSE(Whole.Interrupted);
    EXPECT_EQ(Stopped.Wins, Whole.Wins);
    EXPECT_EQ(Stopped.Draws, Whole.Draws);
    EXPECT_EQ(Stopped.CycleSum, Whole.CycleSum);
}

TEST(ArenaRounds, NoMoreThreadsThanRoundsOrCores) {
    const unsigned Cores = std::thread::hardware_concurrency();
    EXPECT_EQ(UsefulJobs(1024, 3), Cores == 0 ? 3u : std::min(3u, Cores));
    EXPECT_EQ(UsefulJobs(1024, 1000000), Cores == 0 ? 1024u : std::min(1024u, Cores));
    EXPECT_EQ(UsefulJobs(1, 1000000), 1u);
    EXPECT_EQ(UsefulJobs(8, 0), 1u);
}

// The games come back in order, from memory and from the file alike, and the
// file is no file that anyone else sees.
TEST(ArenaGameLog, GivesBackEveryGameInOrderPastItsMemory) {
    const std::string Folder = TemporaryPath("-log");
    std::filesystem::create_directory(Folder);
    {
        TGameLog Log(30, Folder); // ten games in memory
        for (int r = 0; r < 1000; ++r)
            ASSERT_TRUE(Log.Append(TRoundResult{static_cast<std::uint8_t>(r % 16),
                                                r % 7 == 0 ? 50000 : r * 37 % 50000}));
        EXPECT_TRUE(std::filesystem::is_empty(Folder));
        for (int Pass = 0; Pass < 2; ++Pass) {
            int Next = 0;
            EXPECT_TRUE(Log.ForEach([&](std::uint64_t r, const TRoundResult& Game) {
                ASSERT_EQ(r, static_cast<std::uint64_t>(Next));
                EXPECT_EQ(Game.Winner, Next % 16);
                EXPECT_EQ(Game.Cycles, Next % 7 == 0 ? 50000 : Next * 37 % 50000);
                ++Next;
            }));
            EXPECT_EQ(Next, 1000);
        }
        EXPECT_EQ(Log.Size(), 1000u);
    }
    std::filesystem::remove_all(Folder);
}

TEST(ArenaGameLog, FolderThatCannotTakeTheFileIsAFailureWithItsReason) {
    TGameLog Log(6, TemporaryPath("-missing"));
    EXPECT_TRUE(Log.Append({1, 10}));
    EXPECT_TRUE(Log.Append({2, 20}));
    EXPECT_FALSE(Log.Append({1, 30}));
    ASSERT_TRUE(Log.Failure().has_value());
    EXPECT_NE(Log.Failure()->find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(Log.ForEach([](std::uint64_t, const TRoundResult&) {}));
}

} // namespace
} // namespace kvirlan::testing
