// The evolver's parts called directly: its generator, the programs it draws,
// mutates, crosses and writes, and the names it gives them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "arena/checker.h"
#include "arena/text.h"
#include "engine/codepage.h"
#include "engine/loader.h"
#include "evolve/genome.h"
#include "evolve/population.h"

namespace kvirlan {
namespace {

// The generator is SplitMix64 as published: the same numbers on every
// machine, which is what makes a run's programs the same everywhere.
TEST(EvolveRandom, IsSplitMix64) {
    TRandom Random(0);
    EXPECT_EQ(Random.Next(), 0xe220a8397b1dcdafull);
    EXPECT_EQ(Random.Next(), 0x6e789e6aa1b965f4ull);
    EXPECT_EQ(Random.Next(), 0x06c45d188009454full);
    TRandom Again(0);
    EXPECT_EQ(Again.Below(10), 0xe220a8397b1dcdafull % 10);
}

TEST(EvolveRandom, RangesHoldEveryValueAndNoOther) {
    TRandom Random(7);
    std::set<int> Seen;
    for (int i = 0; i < 2000; ++i) {
        const int Value = Random.Between(-3, 3);
        ASSERT_GE(Value, -3);
        ASSERT_LE(Value, 3);
        Seen.insert(Value);
    }
    EXPECT_EQ(Seen.size(), 7u);
    // The largest range there is: no value is refused for ever.
    EXPECT_LT(Random.Below(UINT64_MAX), UINT64_MAX);
}

TEST(EvolveRandom, SeedsDependOnEveryPartAndItsPlace) {
    EXPECT_NE(DeriveSeed({1, 2, 3}), DeriveSeed({1, 3, 2}));
    EXPECT_NE(DeriveSeed({1, 2}), DeriveSeed({1, 2, 0}));
    EXPECT_NE(DeriveSeed({0}), DeriveSeed({1}));
    EXPECT_EQ(DeriveSeed({5, 6}), DeriveSeed({5, 6}));
}

// What a bred program must be, whatever the breeding did: one to 100 lines,
// every one of them written in the one form that the loader reads back as
// the same instruction, with a name the file keeps.
void ExpectWritable(const TGenome& Genome, const std::string& Name) {
    ASSERT_GE(Genome.size(), 1u);
    ASSERT_LE(Genome.size(), static_cast<std::size_t>(MaxLines));
    const std::string Bytes = ProgramFileBytes(Name, Genome);
    const TProgramText Read = SplitProgramText(Bytes);
    EXPECT_EQ(Read.NameLine, Name);
    EXPECT_EQ(GenomeFromText(Read), Genome);
    for (const TInstruction& I : Genome)
        EXPECT_EQ(InstructionText(ParseInstruction(InstructionText(I))), InstructionText(I));
    // Operands stay in the ranges where they mean something: the checker
    // finds no missing register, no turn that does not turn, no "rnd" that
    // always gives the same, no comparison of two plain numbers.
    for (const TWarning& Warning : CheckProgramText(Read)) {
        EXPECT_EQ(Warning.Text.find("does not exist"), std::string::npos) << Warning.Text;
        EXPECT_EQ(Warning.Text.find("does not turn"), std::string::npos) << Warning.Text;
        EXPECT_EQ(Warning.Text.find("always gives"), std::string::npos) << Warning.Text;
        EXPECT_EQ(Warning.Text.find("plain numbers"), std::string::npos) << Warning.Text;
        EXPECT_EQ(Warning.Text.find("not an instruction"), std::string::npos) << Warning.Text;
    }
}

TEST(EvolveGenome, BreedingKeepsProgramsWritable) {
    for (std::uint64_t Seed = 0; Seed < 100; ++Seed) {
        TRandom Random(Seed);
        TGenome A = RandomGenome(Random);
        ExpectWritable(A, GeneratedName(Seed));
        TGenome B = RandomGenome(Random);
        for (int Step = 0; Step < 20; ++Step) {
            Mutate(A, Random);
            ExpectWritable(A, GeneratedName(Seed));
            const TGenome Child = Crossover(A, B, Random);
            ExpectWritable(Child, GeneratedName(Seed + 1));
            B = Child;
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

// However often a full program or a one-line program is mutated and
// crossed, it stays within 1..100 lines.
TEST(EvolveGenome, ProgramsStayWithinTheLinesAProgramHolds) {
    TRandom Random(11);
    TGenome Long = RandomGenome(Random);
    while (Long.size() < static_cast<std::size_t>(MaxLines))
        Long.insert(Long.end(), Long.begin(), Long.begin() + 1);
    TGenome Short = {Long.front()};
    std::size_t Longest = 0;
    for (int Step = 0; Step < 3000; ++Step) {
        Mutate(Long, Random);
        Mutate(Short, Random);
        ASSERT_LE(Long.size(), static_cast<std::size_t>(MaxLines));
        ASSERT_GE(Short.size(), 1u);
        Longest = std::max(Longest, Long.size());
        ASSERT_LE(Crossover(Long, Long, Random).size(), static_cast<std::size_t>(MaxLines));
        ASSERT_GE(Crossover(Short, Short, Random).size(), 1u);
    }
    // The limit was reached, not merely kept away from.
    EXPECT_EQ(Longest, static_cast<std::size_t>(MaxLines));
}

// Every kind of change happens: over many mutations of one program, each
// of its instructions, operands and "#" changes, and lines come and go.
TEST(EvolveGenome, MutationChangesEveryPart) {
    TRandom Random(5);
    const TGenome Start = RandomGenome(Random);
    std::set<TOpCode> Ops;
    bool Indirect = false, Direct = false, Grew = false, Shrank = false, Swapped = false;
    for (int i = 0; i < 400; ++i) {
        TGenome G = Start;
        Mutate(G, Random);
        Grew = Grew || G.size() > Start.size();
        Shrank = Shrank || G.size() < Start.size();
        for (const TInstruction& I : G) {
            Ops.insert(I.OpCode());
            Indirect = Indirect || I.AIndirect || I.BIndirect;
            Direct = Direct || (I.OpCode() == TOpCode::Cmp && !I.BIndirect);
        }
        if (G.size() == Start.size() && G != Start) {
            TGenome Sorted = G, Before = Start;
            auto Less = [](const TInstruction& A, const TInstruction& B) {
                return InstructionText(A) < InstructionText(B);
            };
            std::sort(Sorted.begin(), Sorted.end(), Less);
            std::sort(Before.begin(), Before.end(), Less);
            Swapped = Swapped || Sorted == Before;
        }
    }
    EXPECT_EQ(Ops.size(), 10u);
    EXPECT_TRUE(Indirect && Direct && Grew && Shrank && Swapped);
}

struct TLineCase {
    std::string Given;
    std::string Kept;
};

// A program to start from is kept as the machine runs it: each line in its
// written form, a line that is no instruction as an empty line (it stalls
// all the same), operands the instruction does not use dropped, operands it
// uses kept, also where they mean nothing (a turn of 7 does not turn).
TEST(EvolveGenome, ProgramsToStartFromKeepWhatTheyDo) {
    const std::vector<TLineCase> Cases = {
        {"set 1, 2", "set 1,2"},
        {"mov 5", "mov"},
        {"jmp $10", "jmp 10"},
        {"trn 7", "trn 7"},
        {"MOV 1,2", ""},
        {"", ""},
        {"set 300,-129", "set 44,127"},
        {"cmp #1,#-3", "cmp #1,#-3"},
        {"scn 1,2", "scn"},
        {"crt -2,9", "crt -2,9"},
        {"rnd #13,0x1F", "rnd #13,31"},
        {"kll;x", "kll"},
    };
    TProgramText Text{"Given", {}};
    for (const TLineCase& Case : Cases)
        Text.Lines.push_back(Case.Given);
    const TGenome Genome = GenomeFromText(Text);
    ASSERT_EQ(Genome.size(), Cases.size());
    for (std::size_t i = 0; i < Cases.size(); ++i) {
        EXPECT_EQ(InstructionText(Genome[i]), Cases[i].Kept) << Cases[i].Given;
        // The same instruction to the machine.
        const TInstruction Given = ParseInstruction(Cases[i].Given);
        EXPECT_EQ(Genome[i].OpCode(), Given.OpCode()) << Cases[i].Given;
    }
    EXPECT_EQ(GenomeFromText(TProgramText{"Empty", {}}).size(), 1u);
    TProgramText Long{"Long", std::vector<std::string>(150, "mov")};
    EXPECT_EQ(GenomeFromText(Long).size(), static_cast<std::size_t>(MaxLines));
}

TEST(EvolveGenome, GeneratedNamesAreShortRussianAndReadBack) {
    std::set<std::string> Names;
    for (std::uint64_t Id = 0; Id < 1000; ++Id) {
        const std::string Name = GeneratedName(Id);
        ASSERT_LE(Name.size(), static_cast<std::size_t>(NameLength));
        ASSERT_EQ(ProgramName(PrintableName(Name)), Name);
        Names.insert(Name);
    }
    EXPECT_GT(Names.size(), 990u);
    EXPECT_EQ(PrintableName(GeneratedName(0)), PrintableName(GeneratedName(0)));
}

TEST(EvolveGenome, ANameIsWhatItsFileReadsBack) {
    EXPECT_EQ(ProgramName("Champion"), "Champion");
    EXPECT_EQ(ProgramName("\xd0\x9b\xd0\xb0\xd0\xb2\xd0\xb8\xd0\xbd\xd0\xb0"), // «Лавина»
              "\xcb\xe0\xe2\xe8\xed\xe0");
    EXPECT_EQ(ProgramName("1234567890"), "1234567890");
    EXPECT_EQ(ProgramName("12345678901"), std::nullopt);
    EXPECT_EQ(ProgramName(""), std::nullopt);
    EXPECT_EQ(ProgramName("tab\there"), std::nullopt);
    // «Рё» in code page 1251 is the UTF-8 of «и»: its file would show
    // another name.
    EXPECT_EQ(ProgramName("\xd0\xa0\xd1\x91"), std::nullopt);
}

TEST(EvolveGenome, HashesTellProgramsApartButNotTheirNames) {
    TRandom Random(3);
    const TGenome A = RandomGenome(Random);
    TGenome B = A;
    Mutate(B, Random);
    EXPECT_NE(GenomeHash(A), GenomeHash(B));
    EXPECT_EQ(HashText(GenomeHash(A)).size(), 16u);
    EXPECT_EQ(HashText(0x1f), "000000000000001f");
}

} // namespace
} // namespace kvirlan
