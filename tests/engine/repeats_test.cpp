// A tournament that finds its game come back to an earlier state moves its
// cycle count on by whole periods (repeats.h). These tests hold it to the
// tournament that plays every cycle, as the rules state it: the same
// outcome, the same host calls, and the same state afterwards in every
// member, every cell and every bit of the field's bookkeeping, over the
// programs of the fuzz corpus, over thousands of generated pairs, and over
// games built to repeat from the first cycle, after a long transient, with
// a long period, or to be won just after a state has been kept.
//
// KVIRLAN_REPEAT_PAIRS=N plays N generated pairs in each of four sets
// instead of the default (500, or 50 in a build with assertions, which is
// many times slower).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/control.h"
#include "engine/instructions.h"
#include "engine/loader.h"
#include "engine/machine.h"
#include "engine/repeats.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_host.h"

namespace kvirlan {
namespace {

using tests::NewState;
using tests::RecordingHost;

// What the comparison of one round found.
struct TRound {
    std::optional<TRepeat> Repeat;
    TTournamentOutcome Outcome;
};

// Plays the tournament of Loaded with Seed both ways and expects the same;
// Where names the round in a failure. A tournament that finds no repeat
// plays every cycle with sweeps that play the plain sweep's game (the last
// test below holds them to it), so only those that find one are played
// again.
TRound ExpectSameTournament(const TGameState& Loaded, std::uint32_t Seed, TRepeatMemory& Memory,
                            const std::string& Where) {
    auto Skipping = std::make_unique<TGameState>(Loaded);
    Skipping->FixedSeed = Seed;
    RecordingHost SkippingHost(Skipping.get());
    const std::optional<TTournamentOutcome> Skipped =
        RunTournament(*Skipping, SkippingHost, Memory);
    EXPECT_TRUE(Skipped) << Where;
    if (!Skipped || !Memory.Repeat())
        return {Memory.Repeat(), Skipped.value_or(TTournamentOutcome{})};
    auto Playing = std::make_unique<TGameState>(Loaded);
    Playing->FixedSeed = Seed;
    RecordingHost PlayingHost(Playing.get());
    const std::optional<TTournamentOutcome> PlayedOut =
        RunTournament(*Playing, PlayingHost, TEveryCycle{});
    EXPECT_TRUE(PlayedOut) << Where;
    const TTournamentOutcome Played = PlayedOut.value_or(TTournamentOutcome{});
    EXPECT_EQ(
        std::tuple(Skipped->Winner, Skipped->Draw, Skipped->CycleCount, Skipped->ElapsedSeconds),
        std::tuple(Played.Winner, Played.Draw, Played.CycleCount, Played.ElapsedSeconds))
        << Where;
    EXPECT_EQ(SkippingHost.Calls, PlayingHost.Calls) << Where;
    EXPECT_EQ(SkippingHost.RedrawCycles, PlayingHost.RedrawCycles) << Where;
    EXPECT_TRUE(*Skipping == *Playing) << Where << ": the states differ";
    EXPECT_TRUE(Skipping->Field.BlocksAgree()) << Where << ": the code blocks' users";
    return {Memory.Repeat(), *Skipped};
}

std::unique_ptr<TGameState> Loaded(const std::vector<TProgramText>& Programs, bool Small) {
    auto S = NewState();
    if (Small)
        SetSmallField(*S);
    for (const TProgramText& Text : Programs)
        StoreProgram(*S, Text);
    return S;
}

std::string FileBytes(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Every program of the fuzz corpus: the loader's inputs are program files,
// a game input holds its files after its script, each after a line "%%".
std::vector<TProgramText> CorpusPrograms() {
    std::vector<TProgramText> Programs;
    const std::filesystem::path Corpus = KVIRLAN_FUZZ_CORPUS;
    std::vector<std::filesystem::path> Inputs;
    for (const char* Target : {"loader", "game"})
        for (const auto& Entry : std::filesystem::directory_iterator(Corpus / Target))
            Inputs.push_back(Entry.path());
    std::sort(Inputs.begin(), Inputs.end());
    constexpr std::string_view Separator = "\n%%\n";
    for (const std::filesystem::path& Input : Inputs) {
        const std::string Bytes = FileBytes(Input);
        if (Input.parent_path().filename() == "loader") {
            Programs.push_back(SplitProgramText(Bytes));
            continue;
        }
        for (std::size_t At = Bytes.find(Separator); At != std::string::npos;) {
            const std::size_t From = At + Separator.size();
            At = Bytes.find(Separator, From);
            Programs.push_back(SplitProgramText(
                std::string_view(Bytes).substr(From, At == std::string::npos ? At : At - From)));
        }
    }
    return Programs;
}

// Every program of the corpus against the next few, on both fields.
TEST(Repeats, CorpusRoundsEndAsPlayedOn) {
    const std::vector<TProgramText> Programs = CorpusPrograms();
    ASSERT_GT(Programs.size(), 30u);
    TRepeatMemory Memory;
    int Found = 0;
    for (std::size_t i = 0; i < Programs.size(); ++i)
        for (std::size_t j = i + 1; j < Programs.size() && j <= i + 3; ++j) {
            const bool Small = (i + j) % 2 == 1;
            const auto S = Loaded({Programs[i], Programs[j]}, Small);
            const auto Seed = static_cast<std::uint32_t>(i * 131 + j);
            Found += ExpectSameTournament(*S, Seed, Memory,
                                          "corpus " + std::to_string(i) + " - " + std::to_string(j))
                         .Repeat.has_value();
        }
    EXPECT_GT(Found, 10);
}

// A program of a few lines of mostly quiet instructions, which loops back
// to its first line: it turns, moves, counts, compares, jumps and kills,
// seldom breeds, now and then runs into a line that is no instruction, and
// only a few draw random numbers, so that most games settle into a loop,
// some of them late or in long periods. With AllRegisters its lines name
// every register, 1 to 12, numbers outside them, and registers named
// through "#", so that what every register holds makes a difference.
TProgramText RandomProgram(std::mt19937& Gen, bool MayDraw, bool AllRegisters = false) {
    const auto Pick = [&](int n) { return static_cast<int>(Gen() % static_cast<unsigned>(n)); };
    TProgramText Text;
    Text.NameLine = "gen";
    const int Lines = 2 + Pick(8);
    int Named = Pick(RegisterCount);
    for (int i = 1; i < Lines; ++i) {
        const int Kind = Pick(100);
        const auto Number = [&] {
            return std::to_string(Pick(3) == 0 ? Pick(256) - 128 : Pick(7) - 2);
        };
        const auto Register = [&] {
            if (!AllRegisters)
                return std::to_string(1 + Pick(4));
            const int Way = Pick(10);
            if (Way == 0)
                return std::to_string(Pick(2) ? 0 : RegisterCount + 1);
            if (Way == 1)
                return "#" + std::to_string(1 + Pick(RegisterCount));
            // One register after another, so that the programs of a few
            // games name them all.
            return std::to_string(1 + (Named++) % RegisterCount);
        };
        std::string Line;
        if (Kind < 14)
            Line = "trn " + std::to_string(Pick(3));
        else if (Kind < 30)
            Line = "mov";
        else if (Kind < 38)
            Line = "jmp " + std::to_string(1 + Pick(Lines - i));
        else if (Kind < 50)
            Line = "add " + Register() + "," + Number();
        else if (Kind < 56)
            Line = "set " + Register() + "," + Number();
        else if (Kind < 70)
            Line = "cmp " + std::string(Pick(2) ? "#" : "") + Register() + "," + Number();
        else if (Kind < 72 && AllRegisters)
            Line = "cmp #" + std::to_string(1 + Pick(RegisterCount)) + ",#" +
                   std::to_string(1 + Pick(RegisterCount));
        else if (Kind < 80)
            Line = "scn";
        else if (Kind < 90)
            Line = "kll";
        else if (Kind < 93)
            Line = "crt " + std::to_string(-Pick(3)) + "," + std::to_string(Pick(3));
        else if (Kind < 96 && MayDraw)
            Line = "rnd " + Register() + "," + std::to_string(Pick(5));
        else if (Kind < 98)
            Line = "nop";
        else
            Line = "jmp 0";
        Text.Lines.push_back(Line);
    }
    Text.Lines.push_back("jmp " + std::to_string(1 - Lines));
    return Text;
}

std::optional<unsigned long> FromEnvironment(const char* Name) {
    const char* Text = std::getenv(Name);
    if (!Text || !*Text)
        return std::nullopt;
    return std::strtoul(Text, nullptr, 10);
}

// Four sets of pairs, which run side by side as tests of their own. A
// debug build plays fewer, but enough that each set still meets a repeat
// of every kind.
#ifdef NDEBUG
constexpr unsigned long DefaultPairs = 500;
#else
constexpr unsigned long DefaultPairs = 80;
#endif

class RepeatsGenerated : public ::testing::TestWithParam<int> {};

TEST_P(RepeatsGenerated, RoundsEndAsPlayedOn) {
    const unsigned long Pairs = FromEnvironment("KVIRLAN_REPEAT_PAIRS").value_or(DefaultPairs);
    std::mt19937 Gen(20250101u + static_cast<unsigned>(GetParam()));
    TRepeatMemory Memory;
    int Found = 0, PeriodOne = 0, LongPeriod = 0, LateStart = 0, PutBack = 0;
    for (unsigned long Pair = 0; Pair < Pairs; ++Pair) {
        const bool MayDraw = Pair % 5 == 0;
        const auto S =
            Loaded({RandomProgram(Gen, MayDraw), RandomProgram(Gen, MayDraw)}, Pair % 3 != 0);
        const TRound Round = ExpectSameTournament(*S, static_cast<std::uint32_t>(Gen()), Memory,
                                                  "set " + std::to_string(GetParam()) +
                                                      ", generated pair " + std::to_string(Pair));
        if (::testing::Test::HasFailure())
            return;
        if (Round.Repeat) {
            ++Found;
            PeriodOne += Round.Repeat->Period == 1;
            LongPeriod += Round.Repeat->Period >= 100;
            LateStart += Round.Repeat->From >= 1024;
            PutBack += Round.Repeat->PutBack != 0;
        }
    }
    // The pairs go through repeats of every kind.
    if (Pairs >= DefaultPairs) {
        EXPECT_GT(Found, static_cast<int>(Pairs / 2));
        EXPECT_GT(PeriodOne, 0);
        EXPECT_GT(LongPeriod, 0);
        EXPECT_GT(LateStart, 0);
        EXPECT_GT(PutBack, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, RepeatsGenerated, ::testing::Range(0, 4));

// The seed whose game start puts program 1 right behind (or beside)
// program 2 on the small field: program 1 faces program 2, which does not
// face it, so that program 1's "kll" removes it.
std::uint32_t SeedWithKillerBehind(const TGameState& Loaded) {
    RecordingHost Host;
    for (std::uint32_t Seed = 1;; ++Seed) {
        auto S = std::make_unique<TGameState>(Loaded);
        S->FixedSeed = Seed;
        S->TournamentActive = true;
        StartGame(*S, Host);
        for (int y = 1; y <= S->FieldSize; ++y)
            for (int x = 1; x <= S->FieldSize; ++x) {
                const TCell& K = S->Field[x][y];
                if (K.Free || K.Owner != 1)
                    continue;
                const int Ax = x + (K.Dir == DirRight) - (K.Dir == DirLeft);
                const int Ay = y + (K.Dir == DirDown) - (K.Dir == DirUp);
                if (Ax < 1 || Ay < 1 || Ax > S->FieldSize || Ay > S->FieldSize)
                    continue;
                const TCell& V = S->Field[Ax][Ay];
                if (!V.Free && V.Owner == 2 && V.Dir != (K.Dir + 1) % 4 + 1)
                    return Seed;
            }
    }
}

struct TBuiltCase {
    std::string Name;
    std::vector<TProgramText> Programs;
    bool KillerBehind;
    std::optional<TRepeat> Repeat; // what the tournament must find
    std::uint8_t Winner;
    std::int32_t Cycles;
};
void PrintTo(const TBuiltCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class RepeatsBuilt : public ::testing::TestWithParam<TBuiltCase> {};

TEST_P(RepeatsBuilt, FindWhatTheyAreBuiltFor) {
    const TBuiltCase& Case = GetParam();
    const auto S = Loaded(Case.Programs, true);
    const std::uint32_t Seed = Case.KillerBehind ? SeedWithKillerBehind(*S) : 7;
    TRepeatMemory Memory;
    const TRound Round = ExpectSameTournament(*S, Seed, Memory, Case.Name);
    ASSERT_EQ(Round.Repeat.has_value(), Case.Repeat.has_value());
    if (Case.Repeat) {
        EXPECT_EQ(std::pair(Round.Repeat->From, Round.Repeat->Period),
                  std::pair(Case.Repeat->From, Case.Repeat->Period));
    }
    EXPECT_EQ(std::pair(Round.Outcome.Winner, Round.Outcome.CycleCount),
              std::pair(Case.Winner, Case.Cycles));
}

// A counter of register 2, which wraps after 256 steps, 771 cycles, and a
// count of its wraps in register 3: with the count reset after N wraps the
// program repeats every N * 771 + 1 cycles; with the count left to stop the
// program, it rests after N * 771 cycles.
TProgramText Counter(int Wraps, bool Rests) {
    return {"count",
            {"add 2,1", "cmp #2,0", "jmp 2", "jmp -3", "add 3,1", "cmp #3," + std::to_string(Wraps),
             Rests ? "jmp 0" : "set 3,0", "jmp -7"}};
}

// Program 1 counts to 205 in five cycles a step and then kills what stands
// ahead: the "kll" comes in cycle 1025, the cycle after a state was kept.
const TProgramText LateKiller{"killer",
                              {"add 2,1", "jmp 1", "jmp 1", "cmp #2,-51", "kll", "jmp -5"}};
const TProgramText Sitter{"sitter", {"jmp 0"}};
const TProgramText Turner{"turner", {"trn 1", "jmp -1"}};

INSTANTIATE_TEST_SUITE_P(
    Games, RepeatsBuilt,
    ::testing::Values(
        // Nothing changes after the first cycle (which sets Done).
        TBuiltCase{"PeriodOne", {Sitter, Sitter}, false, TRepeat{1, 1}, 0, TournamentCycleLimit},
        // The turner's direction and line come back every 8 cycles; the
        // states kept after cycles 1 and 2 are gone by then.
        TBuiltCase{"PeriodEight", {Turner, Sitter}, false, TRepeat{3, 8}, 0, TournamentCycleLimit},
        // Thirteen wraps, 10024 cycles a period, found by the state kept
        // after cycle 4096.
        TBuiltCase{"LongPeriod",
                   {Counter(13, false), Sitter},
                   false,
                   TRepeat{4096, 10024},
                   0,
                   TournamentCycleLimit},
        // Twenty-six wraps, then it rests from cycle 20046 on: the state
        // kept after cycle 24576 comes back after every turn of the
        // turner, and the memory, which by then looks at every 16th cycle
        // only, finds it after two.
        TBuiltCase{"LateStart",
                   {Counter(26, true), Turner},
                   false,
                   TRepeat{24576, 16},
                   0,
                   TournamentCycleLimit},
        // Twelve wraps, 9253 cycles a period, an odd number: every kept
        // state comes back first after cycle 8192, when the memory looks
        // at every 8th cycle only, and at a cycle it looks at only eight
        // periods later, beyond the limit. The price of watching rarely:
        // the tournament plays every cycle, and ends as played on.
        TBuiltCase{"OddPeriodLaterThanLookedAtEveryCycle",
                   {Counter(12, false), Sitter},
                   false,
                   std::nullopt,
                   0,
                   TournamentCycleLimit},
        TBuiltCase{"WonAfterAStateWasKept", {LateKiller, Turner}, true, std::nullopt, 1, 1024}),
    [](const auto& Info) { return Info.param.Name; });

// «Лавина» against «Кристалл» fills the large field and repeats from
// cycle 2452 every 420 cycles: the state kept after cycle 3072 comes back
// after 3492, and a state of some 1600 processes is compared, put back and
// played on from as the plain loop plays it.
TEST(Repeats, CrowdedGameEndsAsPlayedOn) {
    const std::filesystem::path Examples = KVIRLAN_EXAMPLES;
    auto S = NewState();
    for (const char* Name : {"avalanche.prg", "crystal.prg"})
        ASSERT_FALSE(LoadProgram(*S, (Examples / Name).string()));
    TRepeatMemory Memory;
    const TRound Round = ExpectSameTournament(*S, 143, Memory, "avalanche - crystal");
    ASSERT_TRUE(Round.Repeat);
    EXPECT_EQ(std::pair(Round.Repeat->From, Round.Repeat->Period), std::pair(3072, 420));
    EXPECT_TRUE(Round.Outcome.Draw);
}

// A game played to Limit cycles as a tournament plays it, with Memory
// (MoveOn after each cycle) or, without one, every cycle played.
void PlayTo(TGameState& S, std::int32_t Limit, TRepeatMemory* Memory) {
    RecordingHost Host;
    S.TournamentActive = true;
    StartGame(S, Host);
    if (Memory)
        Memory->BeginTournament(S);
    while (S.CycleCount < Limit) {
        std::uint64_t* Print = Memory ? Memory->PrintToKeep() : nullptr;
        if (Print)
            SweepField(S, *Print);
        else
            SweepField(S);
        ASSERT_FALSE(CheckForWinner(S, Host));
        ++S.CycleCount;
        if (Memory && S.CycleCount < Limit)
            Memory->MoveOn(S, Limit);
    }
}

// A counter that counts to 12, three cycles a step, and starts again from
// 0 (38 cycles), beside a turner (8 cycles): the game repeats every 152
// cycles from the first. Played to every limit from 2 cycles to three
// periods, the limit falls on every place of the period, before and just
// after the repeat is found; the memory moves on both ways, by whole
// periods of its count and by putting back a kept state (with no cycle
// left to play and with some), and must leave the state that playing on
// leaves, clocks and the field's bookkeeping included.
TEST(Repeats, LimitOnEveryPlaceOfThePeriod) {
    const TProgramText Counting{"counting",
                                {"add 2,1", "cmp #2,12", "jmp 2", "jmp -3", "set 2,0", "jmp -5"}};
    const auto Start = Loaded({Counting, Turner}, true);
    Start->FixedSeed = 5;
    constexpr std::int32_t Period = 152;
    int PutBack = 0, PutBackAtTheLimit = 0, ByCount = 0;
    TRepeatMemory Memory;
    auto Skipping = std::make_unique<TGameState>(*Start);
    auto Playing = std::make_unique<TGameState>(*Start);
    for (std::int32_t Limit = 2; Limit <= 3 * Period; ++Limit) {
        RestoreState(*Skipping, *Start);
        RestoreState(*Playing, *Start);
        PlayTo(*Skipping, Limit, &Memory);
        PlayTo(*Playing, Limit, nullptr);
        ASSERT_TRUE(*Skipping == *Playing) << "limit " << Limit;
        ASSERT_TRUE(Skipping->Field.BlocksAgree()) << "limit " << Limit;
        if (const std::optional<TRepeat>& Repeat = Memory.Repeat()) {
            ASSERT_EQ(Repeat->Period, Period);
            if (Repeat->PutBack) {
                ++PutBack;
                PutBackAtTheLimit += (Limit - Repeat->PutBack) % Period == 0;
            } else {
                ++ByCount;
            }
        }
    }
    EXPECT_GT(PutBack, Period / 2);
    EXPECT_GT(PutBackAtTheLimit, 0);
    EXPECT_GT(ByCount, 0);
}

// A walker that goes round a square leaves what it held in every cell of
// its way and changes it at every lap, while the cells it has left behind
// stand still: the states kept after the first are kept from the one
// before and the cells touched since. Put back at every place of the
// period, each must be the state that playing on makes there, the cells
// left behind and those walked over alike.
TEST(Repeats, StatesKeptFromTheOneBeforeArePutBackWhole) {
    // One step, twenty counts, a turn: a square of four cells every 256
    // cycles.
    const TProgramText Walker{
        "walker", {"mov", "add 2,1", "cmp #2,20", "jmp 2", "jmp -3", "set 2,0", "trn 1", "jmp -7"}};
    const auto Start = Loaded({Walker, Sitter}, true);
    Start->FixedSeed = 11;
    TRepeatMemory Memory;
    auto Skipping = std::make_unique<TGameState>(*Start);
    auto Playing = std::make_unique<TGameState>(*Start);
    int PutBackAfterFrom = 0;
    std::int32_t Period = 0;
    for (std::int32_t Limit = 2; Limit <= 1500; ++Limit) {
        RestoreState(*Skipping, *Start);
        RestoreState(*Playing, *Start);
        PlayTo(*Skipping, Limit, &Memory);
        PlayTo(*Playing, Limit, nullptr);
        ASSERT_TRUE(*Skipping == *Playing) << "limit " << Limit;
        if (const std::optional<TRepeat>& Repeat = Memory.Repeat()) {
            Period = Repeat->Period;
            PutBackAfterFrom += Repeat->PutBack > Repeat->From;
        }
    }
    EXPECT_EQ(Period, 256);
    EXPECT_GT(PutBackAfterFrom, 0);
}

// A kept state is believed to have come back only when everything but the
// clocks is the same: each row changes one thing that no fingerprint sees,
// or one that it sees, and the memory must tell the state from the one it
// kept.
struct TChange {
    std::string Name;
    std::function<void(TGameState&)> Change;
};
void PrintTo(const TChange& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class RepeatsCompare : public ::testing::TestWithParam<TChange> {};

TEST_P(RepeatsCompare, TellsAChangedStateFromTheKeptOne) {
    auto S = NewState();
    tests::AddProgram(*S, "a", {"trn 1", "jmp -1"});
    tests::AddProgram(*S, "b", {"scn", "jmp -1"});
    tests::PlaceProcess(*S, 3, 3, 1, DirRight);
    tests::PlaceProcess(*S, 7, 5, 2, DirUp);
    // A cell that a process has left, with what it left there.
    TCell& Left = tests::PlaceProcess(*S, 9, 9, 2, DirDown);
    Left.Prog.Regs[4] = 9;
    S->Field.Vacate(9, 9);
    --S->ProcessCount[2];
    TRepeatMemory Memory;
    Memory.BeginTournament(*S);
    S->CycleCount = 1;
    ASSERT_EQ(Memory.MoveOn(*S, 100), 0); // kept
    auto Same = std::make_unique<TGameState>(*S);
    Same->CycleCount = 2;
    if (GetParam().Change) {
        GetParam().Change(*S);
        S->CycleCount = 2;
        // What a sweep that changed the state would have kept up to date.
        if (std::uint64_t* Print = Memory.PrintToKeep())
            *Print = Fingerprint(*S);
        EXPECT_EQ(Memory.MoveOn(*S, 100), 0);
        EXPECT_FALSE(Memory.Repeat());
    } else {
        EXPECT_EQ(Memory.MoveOn(*Same, 100), 98);
        ASSERT_TRUE(Memory.Repeat());
        EXPECT_EQ(std::pair(Memory.Repeat()->From, Memory.Repeat()->Period), std::pair(1, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RepeatsCompare,
    ::testing::Values(
        TChange{"Nothing", nullptr},
        TChange{"LineOfALivingProcess", [](TGameState& S) { S.Field[3][3].IP = 2; }},
        TChange{"CodeOfALivingProcess", [](TGameState& S) { S.Field.OwnCode(7, 5)[40].A = 1; }},
        TChange{"NameOfALivingProcess", [](TGameState& S) { S.Field[7][5].Prog.Name.Assign("x"); }},
        TChange{"ColourOfALivingProcess", [](TGameState& S) { S.Field[7][5].Prog.Color.G = 1; }},
        TChange{"GenerationOfALivingProcess", [](TGameState& S) { S.Field[7][5].Generation = 2; }},
        TChange{"RegisterLeftBehind", [](TGameState& S) { S.Field[9][9].Prog.Regs[4] = 8; }},
        TChange{"CodeLeftBehind", [](TGameState& S) { S.Field.OwnCode(9, 9)[1].B = 3; }},
        TChange{"DoneLeftBehind", [](TGameState& S) { S.Field[9][9].Done = true; }},
        TChange{"ACellWritten",
                [](TGameState& S) {
                    S.Field.Occupy(20, 20);
                    S.Field.Vacate(20, 20);
                }},
        TChange{"TheGenerator", [](TGameState& S) { ++S.RandomSeed; }},
        TChange{"AHighestGeneration", [](TGameState& S) { S.Programs[1].MaxGeneration = 2; }},
        TChange{"AProgramInTheTable", [](TGameState& S) { S.Programs[2].Code[7].A = 5; }},
        TChange{"AFlag", [](TGameState& S) { S.ResultAcknowledged = true; }}),
    [](const auto& Info) { return Info.param.Name; });

// The sweep that keeps the fingerprint plays the very game of the plain
// sweep, and its fingerprint is the one computed anew, after every cycle:
// random programs of every instruction that write every register, and the
// programs of the corpus, on both fields.
TEST(Repeats, KeptFingerprintIsTheFingerprint) {
    std::mt19937 Gen(77u);
    const std::vector<TProgramText> Corpus = CorpusPrograms();
    std::array<bool, RegisterCount + 1> Written{};
    for (int Game = 0; Game < 60; ++Game) {
        std::vector<TProgramText> Programs;
        for (int k = 0; k < 2 + Game % 4; ++k)
            Programs.push_back(Game % 2 ? Corpus[Gen() % Corpus.size()]
                                        : RandomProgram(Gen, true, true));
        const auto S = Loaded(Programs, Game % 3 == 0);
        RecordingHost Host;
        S->FixedSeed = static_cast<std::uint32_t>(Game);
        StartGame(*S, Host);
        auto Plain = std::make_unique<TGameState>(*S);
        std::uint64_t Print = Fingerprint(*S);
        for (int Cycle = 1; Cycle <= 300; ++Cycle) {
            SweepField(*S, Print);
            SweepField(*Plain);
            ASSERT_EQ(Print, Fingerprint(*S)) << "game " << Game << " cycle " << Cycle;
            if (Cycle % 50 == 0) {
                ASSERT_TRUE(*S == *Plain) << "game " << Game << " cycle " << Cycle;
                for (int y = 1; y <= S->FieldSize; ++y)
                    for (int x = 1; x <= S->FieldSize; ++x)
                        for (int r = 1; r <= RegisterCount; ++r)
                            Written[static_cast<std::size_t>(r)] |=
                                S->Field[x][y].Prog.Regs[r] != 0;
            }
        }
    }
    // The games have written every register somewhere.
    for (int r = 1; r <= RegisterCount; ++r)
        EXPECT_TRUE(Written[static_cast<std::size_t>(r)]) << "register " << r;
}

// The fingerprint sees every word of a living process that changes while
// it lives: a state that differs from another in one of them, in any
// register, has another fingerprint (a fingerprint blind to one would make
// the memory compare whole states far more often, and the sweep's
// fingerprint could disagree with it unnoticed).
TEST(Repeats, FingerprintSeesEveryRegisterAndWord) {
    auto S = NewState();
    tests::AddProgram(*S, "a", {"trn 1", "jmp -1"});
    tests::PlaceProcess(*S, 3, 4, 1, DirRight);
    tests::PlaceProcess(*S, 6, 2, 1, DirUp);
    const std::uint64_t Before = Fingerprint(*S);
    std::vector<std::pair<std::string, std::function<void(TCell&)>>> Changes{
        {"owner", [](TCell& C) { C.Owner = 2; }},
        {"direction", [](TCell& C) { C.Dir = DirDown; }},
        {"Done", [](TCell& C) { C.Done = true; }},
        {"line", [](TCell& C) { C.IP = 9; }},
        {"generation", [](TCell& C) { C.Generation = 5; }},
    };
    for (int r = 1; r <= RegisterCount; ++r)
        Changes.emplace_back("register " + std::to_string(r),
                             [r](TCell& C) { C.Prog.Regs[r] = 200; });
    for (const auto& [Name, Change] : Changes) {
        auto Changed = std::make_unique<TGameState>(*S);
        Change(Changed->Field[6][2]);
        EXPECT_NE(Fingerprint(*Changed), Before) << Name;
    }
    // And the place: the same process one cell further on.
    auto Moved = std::make_unique<TGameState>(*S);
    Moved->Field.MoveInto(Moved->Field[7][2], Moved->Field[6][2]);
    Moved->Field.Occupy(7, 2);
    Moved->Field.Vacate(6, 2);
    EXPECT_NE(Fingerprint(*Moved), Before);
}

} // namespace
} // namespace kvirlan
