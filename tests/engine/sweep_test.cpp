// The plain sweep runs crowded rows in batches (engine/machine.cpp); the
// sweep that tells an observer what every process does goes through every
// row in order, process after process, as the rules state it. Both play
// the same game: after every cycle of crowded games, the corpus's programs
// and generated ones on both fields, every member of the two states, every
// field of every cell and every bit of the field's bookkeeping, are the
// same. The games go through what the batches must get right, counted from
// the observer: kills of processes that have had their turn and of ones
// that have not, children and moves ahead of the sweep, scans after a
// change, draws of the generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/control.h"
#include "engine/loader.h"
#include "engine/machine.h"
#include "engine/rules.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_host.h"

namespace kvirlan {
namespace {

// What the games went through.
struct TSeen {
    int KilledAfterTurn = 0;  // the victim stood to the left or above
    int KilledBeforeTurn = 0; // to the right or below
    int BornAhead = 0;        // a child to the right or below
    int MovedAhead = 0;
    int Scans = 0;
    int Draws = 0;
    int LongSlices = 0;    // a child of more than a hundred lines, of which it keeps 100
    int OutsideSlices = 0; // a child of lines outside 1..100, which copy as empty ones
    int OverLeftovers = 0; // a child whose cell held lines of its own
};

class TCounter final : public TMachineObserver {
  public:
    explicit TCounter(TSeen& Into) : Seen(Into) {}
    void Executed(const TExecuted& E) override {
        const bool Ahead = E.AheadY > E.y || (E.AheadY == E.y && E.AheadX > E.x);
        const bool Done = E.Outcome == TOutcome::Done;
        switch (E.Instruction.OpCode()) {
        case TOpCode::Kll:
            if (Done)
                ++(Ahead ? Seen.KilledBeforeTurn : Seen.KilledAfterTurn);
            break;
        case TOpCode::Crt:
            Seen.BornAhead += Done && Ahead;
            break;
        case TOpCode::Mov:
            Seen.MovedAhead += Done && Ahead;
            break;
        case TOpCode::Scn:
            ++Seen.Scans;
            break;
        case TOpCode::Rnd:
            ++Seen.Draws;
            break;
        default:
            break;
        }
    }

  private:
    TSeen& Seen;
};

// Every cell's code lines as the rules give them, kept apart from the
// field's blocks: a move copies the mover's lines into the cell ahead, which
// its old cell keeps too; a child's slice overwrites its cell's first lines.
// Heard from the sweep in order, and compared with what the field's blocks
// hold after every sweep.
class TCodeModel final : public TMachineObserver {
  public:
    TCodeModel(const TGameState& S, TMachineObserver& Then, TSeen& Into) : Next(Then), Seen(Into) {
        for (int y = 1; y <= MaxFieldSize; ++y)
            for (int x = 1; x <= MaxFieldSize; ++x)
                At(x, y) = S.Field.CodeOf(x, y);
    }
    void Executed(const TExecuted& E) override {
        Next.Executed(E);
        if (E.Outcome != TOutcome::Done)
            return;
        if (E.Instruction.OpCode() == TOpCode::Mov) {
            At(E.AheadX, E.AheadY) = At(E.x, E.y);
        } else if (E.Instruction.OpCode() == TOpCode::Crt) {
            const TSlice Slice = CreatedSlice(E.Line, E.A, E.B);
            const TCode Parent = At(E.x, E.y);
            Seen.LongSlices += Slice.Lines > MaxLines;
            Seen.OutsideSlices += Slice.Lines > 0 && (Slice.First < 1 || Slice.Last > MaxLines);
            Seen.OverLeftovers += !(At(E.AheadX, E.AheadY) == TCode{});
            for (int n = 1; n <= Slice.Kept; ++n) {
                const int Line = Slice.First + n - 1;
                At(E.AheadX, E.AheadY)[n] = TCode::InRange(Line) ? Parent[Line] : TInstruction{};
            }
        }
    }
    // Whether the field holds the lines of the model in every cell.
    bool Holds(const TGameState& S) const {
        for (int y = 1; y <= MaxFieldSize; ++y)
            for (int x = 1; x <= MaxFieldSize; ++x)
                if (!(S.Field.CodeOf(x, y) == Code[Place(x, y)]))
                    return false;
        return true;
    }

  private:
    static std::size_t Place(int x, int y) {
        return static_cast<std::size_t>((y - 1) * MaxFieldSize + x - 1);
    }
    TCode& At(int x, int y) { return Code[Place(x, y)]; }
    TMachineObserver& Next;
    TSeen& Seen;
    std::vector<TCode> Code = std::vector<TCode>(CellCount);
};

// Plays Cycles cycles of the programs with both sweeps and expects the same
// state after each, the code lines of every cell those the rules give, and
// the field's code blocks used by the cells that name them.
void ExpectSameGame(const std::vector<TProgramText>& Programs, bool Small, std::uint32_t Seed,
                    int Cycles, TSeen& Seen, const std::string& Where) {
    auto Batched = tests::NewState();
    if (Small)
        SetSmallField(*Batched);
    for (const TProgramText& Text : Programs)
        StoreProgram(*Batched, Text);
    tests::RecordingHost Host;
    Batched->FixedSeed = Seed;
    StartGame(*Batched, Host);
    auto Ordered = std::make_unique<TGameState>(*Batched);
    TCounter Counter(Seen);
    TCodeModel Model(*Ordered, Counter, Seen);
    for (int Cycle = 1; Cycle <= Cycles; ++Cycle) {
        SweepField(*Batched);
        SweepField(*Ordered, Model);
        ASSERT_TRUE(*Batched == *Ordered) << Where << ", cycle " << Cycle;
        ASSERT_TRUE(Model.Holds(*Batched)) << Where << ", cycle " << Cycle;
        ASSERT_TRUE(Batched->Field.BlocksAgree() && Ordered->Field.BlocksAgree())
            << Where << ", cycle " << Cycle;
    }
}

std::vector<TProgramText> CorpusPrograms() {
    std::vector<std::filesystem::path> Files;
    for (const auto& Entry :
         std::filesystem::directory_iterator(std::filesystem::path(KVIRLAN_FUZZ_CORPUS) / "loader"))
        Files.push_back(Entry.path());
    std::sort(Files.begin(), Files.end());
    std::vector<TProgramText> Programs;
    for (const std::filesystem::path& File : Files) {
        std::ifstream In(File, std::ios::binary);
        Programs.push_back(SplitProgramText(
            std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>())));
    }
    return Programs;
}

// A breeder of random lines: it keeps creating children of slices of its
// code around it, and fills the field with processes that turn, move,
// count, compare, jump, scan, kill and draw.
TProgramText CrowdedProgram(std::mt19937& Gen) {
    const auto Pick = [&](int n) { return static_cast<int>(Gen() % static_cast<unsigned>(n)); };
    static const std::vector<std::string> Lines = {
        "mov",      "trn 1",    "trn 0",     "jmp 2",   "rnd 2,4",  "set 3,1", "cmp #1,0",
        "cmp #1,2", "cmp #2,1", "kll",       "add 3,1", "scn",      "scn",     "kll",
        "cmp #3,0", "set #3,7", "add #2,-1", "trn #2",  "rnd 4,-3", "xxx"};
    TProgramText Text;
    Text.NameLine = "crowd";
    const int Count = 4 + Pick(10);
    Text.Lines.push_back("crt " + std::to_string(-Pick(3)) + "," + std::to_string(Count));
    for (int i = 1; i < Count; ++i)
        Text.Lines.push_back(Pick(6) == 0 ? "crt -" + std::to_string(Pick(i + 1)) + "," +
                                                std::to_string(Pick(Count - i + 1))
                                          : Lines[static_cast<std::size_t>(Pick(20))]);
    Text.Lines.push_back("jmp " + std::to_string(-Count));
    return Text;
}

// A breeder whose children take slices anywhere from line -128 to 227 of
// a code of up to a hundred lines (lines outside 1..100 copy as empty ones,
// a child keeps at most a hundred), and which writes registers named by
// numbers outside 1..12 directly and through "#".
TProgramText WideProgram(std::mt19937& Gen) {
    const auto Pick = [&](int n) { return static_cast<int>(Gen() % static_cast<unsigned>(n)); };
    const auto Number = [&] { return std::to_string(Pick(256) - 128); };
    static const std::vector<std::string> Lines = {"mov",      "trn 1",   "scn",      "kll",
                                                   "cmp #1,0", "jmp 2",   "rnd 2,4",  "cmp #2,0",
                                                   "trn 0",    "add 3,1", "set #3,5", "xxx"};
    TProgramText Text;
    Text.NameLine = "wide";
    const int Count = Pick(2) == 0 ? 100 : 10 + Pick(30);
    for (int i = 1; i <= Count; ++i) {
        const int Kind = Pick(8);
        Text.Lines.push_back(Kind == 0   ? "crt " + Number() + "," + Number()
                             : Kind == 1 ? "crt " + std::to_string(1 - i) + "," + Number()
                             : Kind == 2 ? "set " + Number() + "," + Number()
                             : Kind == 3 ? "add #" + std::to_string(Pick(16)) + "," + Number()
                                         : Lines[static_cast<std::size_t>(Pick(12))]);
    }
    return Text;
}

TEST(EngineBatchedSweep, PlaysTheGameOfTheSweepInOrder) {
    TSeen Seen;
    const std::vector<TProgramText> Corpus = CorpusPrograms();
    ASSERT_GT(Corpus.size(), 10u);
    for (std::size_t i = 0; i < Corpus.size(); i += 3) {
        std::vector<TProgramText> Group(
            Corpus.begin() + static_cast<std::ptrdiff_t>(i),
            Corpus.begin() + static_cast<std::ptrdiff_t>(std::min(i + 5, Corpus.size())));
        ExpectSameGame(Group, i % 2 == 1, static_cast<std::uint32_t>(i), 250, Seen,
                       "corpus programs from " + std::to_string(i));
        if (HasFatalFailure())
            return;
    }
    std::mt19937 Gen(4242u);
    for (int Game = 0; Game < 24; ++Game) {
        std::vector<TProgramText> Programs;
        for (int k = 0; k < 2 + Game % 6; ++k)
            Programs.push_back(CrowdedProgram(Gen));
        ExpectSameGame(Programs, Game % 3 == 0, static_cast<std::uint32_t>(Gen()), 250, Seen,
                       "generated game " + std::to_string(Game));
        if (HasFatalFailure())
            return;
    }
    for (int Game = 0; Game < 12; ++Game) {
        std::vector<TProgramText> Programs;
        for (int k = 0; k < 2 + Game % 4; ++k)
            Programs.push_back(Game % 2 == 0 ? WideProgram(Gen) : CrowdedProgram(Gen));
        ExpectSameGame(Programs, Game % 3 == 1, static_cast<std::uint32_t>(Gen()), 250, Seen,
                       "generated game of wide slices " + std::to_string(Game));
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(Seen.KilledAfterTurn, 100);
    EXPECT_GT(Seen.KilledBeforeTurn, 100);
    EXPECT_GT(Seen.BornAhead, 100);
    EXPECT_GT(Seen.MovedAhead, 100);
    EXPECT_GT(Seen.Scans, 1000);
    EXPECT_GT(Seen.Draws, 1000);
    EXPECT_GT(Seen.LongSlices, 20);
    EXPECT_GT(Seen.OutsideSlices, 100);
    EXPECT_GT(Seen.OverLeftovers, 100);
}

// Rows whose processes all execute the same instruction run in order on the
// sweep's hint, without being sorted, until they no longer do. Processes
// that start in step, all on line 1, execute the same lines together until
// their scans see different things and they part; the rows go from the
// hint back to batches, on a field full but for a few holes, where moves
// and kills change it.
TEST(EngineBatchedSweep, RowsInStepRunInOrderAsTheRulesState) {
    TSeen Seen;
    for (const bool Small : {false, true}) {
        auto Batched = tests::NewState();
        if (Small)
            SetSmallField(*Batched);
        tests::AddProgram(*Batched, "a",
                          {"scn", "cmp #1,0", "jmp 3", "kll", "trn 1", "mov", "jmp -6"});
        tests::AddProgram(*Batched, "b",
                          {"scn", "cmp #1,2", "jmp 2", "mov", "kll", "trn 0", "jmp -6"});
        std::uint32_t Draw = 7;
        for (int y = 1; y <= Batched->FieldSize; ++y)
            for (int x = 1; x <= Batched->FieldSize; ++x) {
                Draw = Draw * 134775813u + 1u;
                if ((Draw >> 27) % 7 == 0)
                    continue;
                tests::PlaceProcess(*Batched, x, y, 1 + static_cast<int>(y % 3 == 0),
                                    1 + static_cast<int>(Draw >> 30));
            }
        auto Ordered = std::make_unique<TGameState>(*Batched);
        TCounter Counter(Seen);
        bool Hinted = false, SortedAgain = false;
        for (int Cycle = 1; Cycle <= 120; ++Cycle) {
            const std::uint64_t Before = Batched->Field.SweepHint.InOrder;
            SweepField(*Batched);
            SweepField(*Ordered, Counter);
            ASSERT_TRUE(*Batched == *Ordered) << "cycle " << Cycle;
            Hinted |= Batched->Field.SweepHint.InOrder != 0;
            SortedAgain |= (Before & ~Batched->Field.SweepHint.InOrder) != 0;
        }
        EXPECT_TRUE(Hinted);
        EXPECT_TRUE(SortedAgain);
    }
    EXPECT_GT(Seen.KilledBeforeTurn + Seen.KilledAfterTurn, 100);
    EXPECT_GT(Seen.MovedAhead, 10);
}

} // namespace
} // namespace kvirlan
