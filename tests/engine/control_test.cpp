/*
 * Drives the game control on fresh states and checks two things side by side: the state it leaves
 * and the exact order of its calls to the host. An interactive game goes through StartGame, then
 * StepCycle, then DismissResult or ClearList, while RunTournament plays a whole game in one call
 * and hands back an outcome. Both paths share the program list, the result flags and FixedSeed,
 * which has to be set before a start for a repeatable placement. Program slots count from 1, so a
 * Winner of 0 means that nobody has won.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <tuple>

#include "engine/control.h"
#include "engine/loader.h"
#include "engine/machine.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_host.h"

namespace kvirlan {
namespace {

using tests::AddProgram;
using tests::NewState;
using tests::RecordingHost;

// Collects the cells that hold a process, row by row, looking no further than FieldSize. The
// pointers lead into S itself, so they show later changes and must not outlive the state.
std::vector<const TCell*> Occupied(const TGameState& S) {
    std::vector<const TCell*> Cells;
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x)
            if (!S.Field[x][y].Free)
                Cells.push_back(&S.Field[x][y]);
    return Cells;
}

// Both programs jump to their own line and nothing is stepped, so what is checked is the placement
// alone.
TEST(Control, StartPlacesOneProcessPerProgram) {
    auto S = NewState();
    AddProgram(*S, "a", {"jmp 0"});
    AddProgram(*S, "b", {"jmp 0"});
    S->Programs[2].MaxGeneration = 7; // left by an earlier game
    RecordingHost H(S.get());
    S->FixedSeed = 5;
    StartGame(*S, H);

    // The start uses the fixed seed up: a later start that has to repeat a placement needs it set
    // again.
    EXPECT_FALSE(S->FixedSeed);
    EXPECT_TRUE(S->Running);
    // The whole list is compared, so an extra call or another order fails as well as a missing
    // one.
    EXPECT_EQ(H.Calls,
              (std::vector<std::string>{"CycleTimer on", "SecondsTimer on", "GameType hidden"}));
    const auto Cells = Occupied(*S);
    ASSERT_EQ(Cells.size(), 2u);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(S->ProcessCount[k], 1);
        EXPECT_EQ(S->Programs[k].MaxGeneration, 1);
    }
    for (const TCell* C : Cells) {
        EXPECT_EQ(C->IP, 1);
        EXPECT_EQ(C->Generation, 1);
        EXPECT_GE(C->Dir, 1);
        EXPECT_LE(C->Dir, 4);
        // The whole record, MaxGeneration 1 included, and the lines.
        EXPECT_EQ(C->Prog, CarriedOf(S->Programs[C->Owner]));
        // The lines are not read from the cell record but through the field, so comparing Prog
        // alone would miss a wrong copy of the code.
        EXPECT_EQ(S->Field.CodeOf(*C), S->Programs[C->Owner].Code);
    }
    // With two cells in all, different owners prove that neither program was placed twice.
    EXPECT_NE(Cells[0]->Owner, Cells[1]->Owner);
}

TEST(Control, SameSeedSamePlacement) {
    // Each call builds a new state, so nothing but the seed can make two results differ. The
    // programs are identical in name and code; the owner in the tuple tells them apart, and a swap
    // of two of them would show.
    auto Place = [](std::uint32_t Seed) {
        auto S = NewState();
        for (int k = 0; k < 4; ++k)
            AddProgram(*S, "p", {"jmp 0"});
        RecordingHost H;
        S->FixedSeed = Seed;
        StartGame(*S, H);
        std::vector<std::tuple<int, int, int, int>> Where;
        for (int y = 1; y <= 40; ++y)
            for (int x = 1; x <= 40; ++x)
                if (!S->Field[x][y].Free)
                    Where.emplace_back(x, y, S->Field[x][y].Owner, S->Field[x][y].Dir);
        return Where;
    };
    EXPECT_EQ(Place(42), Place(42));
    // Two seeds could in principle place alike; these two are known to differ, and fixed numbers
    // keep the check repeatable.
    EXPECT_NE(Place(42), Place(43));
}

TEST(Control, FifteenProgramsOnTheSmallField) {
    auto S = NewState();
    SetSmallField(*S);
    for (int k = 1; k <= MaxPrograms; ++k)
        AddProgram(*S, "p" + std::to_string(k), {"jmp 0"});
    RecordingHost H;
    S->FixedSeed = 1;
    StartGame(*S, H);
    const auto Cells = Occupied(*S);
    // Two programs put in one cell would leave fewer than 15 occupied cells, so this also checks
    // that placement avoids cells already taken.
    ASSERT_EQ(Cells.size(), 15u);
    std::set<int> Owners;
    for (const TCell* C : Cells)
        Owners.insert(C->Owner);
    EXPECT_EQ(Owners.size(), 15u);
    for (int k = 1; k <= MaxPrograms; ++k) {
        EXPECT_EQ(S->ProcessCount[k], 1);
        EXPECT_EQ(S->Programs[k].MaxGeneration, 1);
    }
    // Occupied stops at FieldSize and would not see a process placed outside the small field. The
    // diagonal from (21, 21) to (40, 40) samples that outer part.
    for (int x = 21; x <= 40; ++x)
        EXPECT_TRUE(S->Field[x][x].Free);
}

// With one program loaded it wins at the end of the first cycle.
TEST(Control, SingleProgramWinsFirstCycle) {
    auto S = NewState();
    AddProgram(*S, "solo", {"jmp 0"});
    RecordingHost H(S.get());
    StartGame(*S, H);
    // Drops the calls made by the start, so that the list below holds those of the one cycle.
    H.Calls.clear();
    StepCycle(*S, H);
    EXPECT_EQ(S->Winner, 1);
    EXPECT_TRUE(S->ResultShown);
    // A won game still counts as running: only the cycle timer stops, and the seconds timer stays
    // on.
    EXPECT_TRUE(S->Running);
    EXPECT_FALSE(H.CycleTimer);
    EXPECT_TRUE(H.SecondsTimer);
    EXPECT_EQ(S->CycleCount, 1);
    EXPECT_EQ(H.Calls, (std::vector<std::string>{"CycleTimer off", "RequestRedraw"}));

    // Once the player has dismissed the result, the game goes on with no
    // further winner test until the next start.
    H.Calls.clear();
    DismissResult(*S, H);
    EXPECT_FALSE(S->ResultShown);
    EXPECT_TRUE(S->ResultAcknowledged);
    EXPECT_EQ(H.Calls, (std::vector<std::string>{"RequestRedraw", "CycleTimer on"}));
    H.Calls.clear();
    // The lone program would win again in each of these cycles if the winner were still tested.
    // The count goes from 1 to 4, and a redraw is the only call per cycle.
    for (int i = 0; i < 3; ++i)
        StepCycle(*S, H);
    EXPECT_FALSE(S->ResultShown);
    EXPECT_EQ(S->CycleCount, 4);
    EXPECT_EQ(H.Calls, std::vector<std::string>(3, "RequestRedraw"));
}

// What a game can see of what came before it: the lines a slot keeps past
// a shorter program stored over a longer one, and what a game leaves on the
// field; a fresh state holds neither.
TEST(Control, WhatAStateKeepsOfEarlierGamesAndPrograms) {
    auto S = NewState();
    EXPECT_FALSE(FieldHoldsLeftovers(*S));
    const TProgramText Three{"three", {"mov", "trn 1", "jmp -2"}};
    const TProgramText Two{"two", {"mov", "jmp -1"}};
    // An unused slot has no old lines to keep.
    EXPECT_FALSE(StoringKeepsOldLines(*S, Two));
    StoreProgram(*S, Three);
    S->ProgramCount = 0; // the list cleared: the slot keeps its code
    // Two would overwrite the first two lines of slot 1 and leave the third, "jmp -2", behind it;
    // Three is as long as the old code and covers it all.
    EXPECT_TRUE(StoringKeepsOldLines(*S, Two));
    EXPECT_FALSE(StoringKeepsOldLines(*S, Three));
    StoreProgram(*S, Three);
    AddProgram(*S, "other", {"mov"});
    RecordingHost H(S.get());
    StartGame(*S, H);
    StepCycle(*S, H);
    // The game need not be stopped or won first: one cycle is enough for the field to count as
    // used.
    EXPECT_TRUE(FieldHoldsLeftovers(*S));
}

// A tournament's result is dismissed with the timers left off.
TEST(Control, DismissingATournamentResultOnlyRedraws) {
    auto S = NewState();
    AddProgram(*S, "a", {"jmp 0"});
    AddProgram(*S, "b", {"jmp 0"});
    RecordingHost H;
    S->FixedSeed = 1;
    // Neither program leaves its cell or kills, so the result to dismiss is a draw at the cycle
    // limit.
    ASSERT_TRUE(RunTournament(*S, H));
    ASSERT_TRUE(S->ResultShown);
    H.Calls.clear();
    DismissResult(*S, H);
    EXPECT_FALSE(S->ResultShown);
    EXPECT_TRUE(S->ResultAcknowledged);
    EXPECT_FALSE(S->Running);
    EXPECT_EQ(H.Calls, std::vector<std::string>{"RequestRedraw"});
}

TEST(Control, RestartResetsTheGame) {
    auto S = NewState();
    AddProgram(*S, "a", {"jmp 0"});
    AddProgram(*S, "b", {"jmp 0"});
    RecordingHost H;
    StartGame(*S, H);
    // Every value set here differs from what a start should leave, so a reset that is left out
    // shows up below.
    S->CycleCount = 30;
    S->ElapsedSeconds = 6;
    S->Winner = 2;
    S->ResultShown = S->ResultAcknowledged = S->DrawResult = true;
    H.SetCycleTimerEnabled(false); // paused
    H.SetSecondsTimerEnabled(false);
    // Leftovers behind Free cells stay; placed cells are overwritten wholly.
    for (int x = 1; x <= 40; ++x)
        for (int y = 1; y <= 40; ++y)
            S->Field[x][y].Prog.Regs[2] = 5;
    // The first start cleared any fixed seed, so this one is set for the second start.
    S->FixedSeed = 9;
    StartGame(*S, H);
    EXPECT_EQ(std::tuple(S->CycleCount, S->ElapsedSeconds, int(S->Winner)), std::tuple(0, 0, 0));
    EXPECT_FALSE(S->ResultShown || S->ResultAcknowledged || S->DrawResult);
    EXPECT_TRUE(H.CycleTimer && H.SecondsTimer);
    // Placed counts occupied cells whose register was cleared, Kept counts free cells that still
    // hold the 5.
    int Placed = 0, Kept = 0;
    for (int x = 1; x <= 40; ++x)
        for (int y = 1; y <= 40; ++y) {
            const TCell& C = S->Field[x][y];
            if (!C.Free)
                Placed += C.Prog.Regs[2] == 0;
            else
                Kept += C.Prog.Regs[2] == 5;
        }
    EXPECT_EQ(Placed, 2);
    // 2 and 1598 add up to all 40 x 40 cells, so the processes of the first game must have been
    // freed too, with their registers left as they were.
    EXPECT_EQ(Kept, 1600 - 2);
}

TEST(Control, ProgramLoadedDuringGameHasNoProcess) {
    auto S = NewState();
    AddProgram(*S, "a", {"jmp 0"});
    AddProgram(*S, "b", {"jmp 0"});
    RecordingHost H;
    StartGame(*S, H);
    // Loading fills slot 3 but puts nothing on the field, even while a game runs.
    AddProgram(*S, "late", {"jmp 0"});
    EXPECT_EQ(S->ProcessCount[3], 0);
    StepCycle(*S, H);
    EXPECT_EQ(Occupied(*S).size(), 2u);
    EXPECT_EQ(S->Winner, 0); // two programs with processes are still alive
}

// ClearList takes two calls here: during a game the first only stops it and keeps the list, and
// the second, with no game running, empties the list.
TEST(Control, ClearStopsThenForgets) {
    auto S = NewState();
    AddProgram(*S, "a", {"jmp 0"});
    RecordingHost H;
    StartGame(*S, H);
    StepCycle(*S, H);
    // The win does not end the game, Running stays true, and so the next ClearList still finds a
    // game to stop.
    ASSERT_EQ(S->Winner, 1);
    H.Calls.clear();
    ClearList(*S, H);
    EXPECT_EQ(S->ProgramCount, 1);
    EXPECT_FALSE(S->Running);
    EXPECT_TRUE(Occupied(*S).empty());
    EXPECT_EQ(std::tuple(S->CycleCount, S->ElapsedSeconds), std::tuple(0, 0));
    // The result and the counts of the last game stay.
    EXPECT_EQ(S->Winner, 1);
    EXPECT_TRUE(S->ResultShown);
    EXPECT_EQ(S->ProcessCount[1], 1);
    EXPECT_EQ(H.Calls, (std::vector<std::string>{"GameType shown", "CycleTimer off",
                                                 "SecondsTimer off", "RequestRedraw"}));
    ClearList(*S, H);
    EXPECT_EQ(S->ProgramCount, 0);
    EXPECT_EQ(S->Programs[1].Name.View(), "a"); // the record stays for later loads to overwrite
}

TEST(Control, TournamentNeedsTwoPrograms) {
    for (int Count : {0, 1}) {
        auto S = NewState();
        for (int k = 0; k < Count; ++k)
            AddProgram(*S, "a", {"jmp 0"});
        RecordingHost H;
        // Too few programs are refused before the host is called or the state touched, and the
        // empty optional tells this from a draw.
        EXPECT_EQ(RunTournament(*S, H), std::nullopt);
        EXPECT_TRUE(H.Calls.empty());
        EXPECT_FALSE(S->TournamentActive || S->ResultShown);
        EXPECT_TRUE(Occupied(*S).empty());
    }
}

// Two programs that never meet: the tournament is a draw after exactly the
// cycle limit.
TEST(Control, TournamentDraw) {
    auto S = NewState();
    AddProgram(*S, "a", {"jmp 0"});
    // "xxx" is no instruction, so this process stalls for good, while the other jumps to its own
    // line forever.
    AddProgram(*S, "b", {"xxx"});
    RecordingHost H(S.get());
    S->FixedSeed = 3;
    const std::optional<TTournamentOutcome> Outcome = RunTournament(*S, H);
    EXPECT_EQ(H.Calls, std::vector<std::string>{"RequestRedraw"});
    // The picture is requested while the state still holds the final count; by the time the call
    // returns, the count is back to 0, and only the outcome keeps it.
    EXPECT_EQ(H.RedrawCycles, std::vector<int>{TournamentCycleLimit});
    ASSERT_TRUE(Outcome);
    EXPECT_EQ(
        std::tuple(Outcome->Winner, Outcome->Draw, Outcome->CycleCount, Outcome->ElapsedSeconds),
        std::tuple(std::uint8_t{0}, true, TournamentCycleLimit, 0));
    EXPECT_TRUE(S->DrawResult);
    EXPECT_TRUE(S->ResultShown);
    EXPECT_FALSE(S->ResultAcknowledged);
    EXPECT_EQ(S->Winner, 0);
    EXPECT_TRUE(Occupied(*S).empty());
    EXPECT_EQ(std::tuple(S->CycleCount, S->ElapsedSeconds), std::tuple(0, 0));
    EXPECT_FALSE(S->Running || S->TournamentActive);
}

// With seed 815 the small field's placement puts the hunter right behind
// the sitter, so the tournament is won in its first cycle.
TEST(Control, TournamentWonInFirstCycle) {
    auto S = NewState();
    SetSmallField(*S);
    AddProgram(*S, "hunter", {"kll", "trn 1", "jmp -2"});
    AddProgram(*S, "sitter", {"xxx"});
    RecordingHost H(S.get());
    // The seed fits the present order of random draws: a change in how placement draws its numbers
    // needs another seed here.
    S->FixedSeed = 815;
    const std::optional<TTournamentOutcome> Outcome = RunTournament(*S, H);
    EXPECT_EQ(S->Winner, 1);
    EXPECT_EQ(H.RedrawCycles, std::vector<int>{0});
    ASSERT_TRUE(Outcome);
    // A win in the very first cycle is told as 0 cycles, whereas StepCycle leaves the count at 1
    // after such a win.
    EXPECT_EQ(std::tuple(Outcome->Winner, Outcome->Draw, Outcome->CycleCount),
              std::tuple(std::uint8_t{1}, false, 0));
    EXPECT_TRUE(S->ResultShown);
    EXPECT_TRUE(S->TournamentDone);
    EXPECT_FALSE(S->DrawResult || S->Running || S->TournamentActive);
    EXPECT_TRUE(Occupied(*S).empty());
    // The loser's count is still that of the finished game, although the field has been emptied.
    EXPECT_EQ(S->ProcessCount[2], 0);
    EXPECT_EQ(S->CycleCount, 0);
}

TEST(Control, TournamentLeavesTimersAndChoiceAlone) {
    auto S = NewState();
    AddProgram(*S, "hunter", {"kll", "trn 1", "mov", "jmp -3"});
    AddProgram(*S, "breeder", {"crt 0,3", "trn 1", "mov", "jmp -3"});
    RecordingHost H(S.get());
    S->FixedSeed = 11;
    const std::optional<TTournamentOutcome> Outcome = RunTournament(*S, H);
    // One redraw and nothing else: a whole tournament goes by without a call for the timers or the
    // field size choice.
    EXPECT_EQ(H.Calls, std::vector<std::string>{"RequestRedraw"});
    // The outcome tells the cycles that the one picture showed.
    ASSERT_TRUE(Outcome);
    EXPECT_EQ(H.RedrawCycles, std::vector<int>{Outcome->CycleCount});
    // Rules out that the two counts above agree only because both were read after the reset to 0.
    EXPECT_GT(Outcome->CycleCount, 0);
    EXPECT_EQ(Outcome->Winner, S->Winner);
    EXPECT_TRUE(S->ResultShown);
    EXPECT_FALSE(S->Running);
    // A replay with the same seed ends the same way.
    auto T = NewState();
    AddProgram(*T, "hunter", {"kll", "trn 1", "mov", "jmp -3"});
    AddProgram(*T, "breeder", {"crt 0,3", "trn 1", "mov", "jmp -3"});
    RecordingHost G(T.get());
    T->FixedSeed = 11;
    RunTournament(*T, G);
    EXPECT_EQ(T->Winner, S->Winner);
    EXPECT_EQ(G.RedrawCycles, H.RedrawCycles);
    // The random generator must also end at the same point, a closer check of the replay than an
    // equal winner and length.
    EXPECT_EQ(T->RandomSeed, S->RandomSeed);
}

} // namespace
} // namespace kvirlan
