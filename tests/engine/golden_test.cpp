// Golden fields: hand-made fields swept many times, and the signature of
// everything the field holds afterwards (every cell of the whole array, free
// ones included with what their last occupants left, the counts, the highest
// generations and the generator). A change in how the machine visits or
// stores the cells that changes any rule shows as a changed number. If a
// change is meant, convince yourself that the new field is right and put the
// new number here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/loader.h"
#include "engine/machine.h"
#include "tests/support/fixtures.h"

namespace kvirlan {
namespace {

using tests::AddProgram;
using tests::NewState;
using tests::PlaceProcess;

// FNV-1a over the state, written as the table stores it.
class TSignature {
  public:
    void Add(std::uint64_t Value, int Bytes) {
        for (int i = 0; i < Bytes; ++i) {
            Hash ^= (Value >> (8 * i)) & 0xFF;
            Hash *= 0x100000001b3ull;
        }
    }
    void Add(std::string_view Text) {
        Add(Text.size(), 1);
        for (char C : Text)
            Add(static_cast<unsigned char>(C), 1);
    }
    std::string Text() const {
        char Hex[19];
        std::snprintf(Hex, sizeof Hex, "0x%016llx", static_cast<unsigned long long>(Hash));
        return Hex;
    }

  private:
    std::uint64_t Hash = 0xcbf29ce484222325ull;
};

void AddProgram(TSignature& Sig, const TProgramRec& P) {
    Sig.Add(P.Name.View());
    Sig.Add(P.Color.R, 1);
    Sig.Add(P.Color.G, 1);
    Sig.Add(P.Color.B, 1);
    Sig.Add(static_cast<std::uint32_t>(P.MaxGeneration), 4);
    for (int r = 1; r <= RegisterCount; ++r)
        Sig.Add(P.Regs[r], 1);
    for (int k = 1; k <= MaxLines; ++k) {
        const TInstruction& I = P.Code[k];
        Sig.Add(I.OpText());
        Sig.Add(static_cast<std::uint8_t>(I.A), 1);
        Sig.Add(static_cast<std::uint8_t>(I.B), 1);
        Sig.Add(I.AIndirect, 1);
        Sig.Add(I.BIndirect, 1);
    }
}

std::string Signature(const TGameState& S) {
    TSignature Sig;
    for (int k = 1; k <= MaxPrograms; ++k) {
        AddProgram(Sig, S.Programs[k]);
        Sig.Add(static_cast<std::uint32_t>(S.ProcessCount[k]), 4);
    }
    for (int y = 1; y <= MaxFieldSize; ++y)
        for (int x = 1; x <= MaxFieldSize; ++x) {
            const TCell& C = S.Field[x][y];
            Sig.Add(C.Owner, 1);
            Sig.Add(C.Dir, 1);
            Sig.Add(C.Free, 1);
            Sig.Add(C.Done, 1);
            Sig.Add(C.IP, 1);
            Sig.Add(static_cast<std::uint32_t>(C.Generation), 4);
            AddProgram(Sig, S.Field.ProgramAt(x, y));
        }
    Sig.Add(S.RandomSeed, 4);
    return Sig.Text();
}

struct TGoldenField {
    std::string Name;
    std::function<void(TGameState&)> Make;
    int Sweeps;
    std::string Signature;
};
void PrintTo(const TGoldenField& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Rows of walkers that face each other across one free cell: in every pair
// the earlier one in the scan takes the cell, and cells vacated earlier in a
// sweep are entered later in it. They turn at random, so the contests go on
// all over the small field.
void MakeContestedCells(TGameState& S) {
    SetSmallField(S);
    AddProgram(S, "walker", {"mov", "rnd 2,4", "cmp #2,0", "trn 1", "cmp #2,1", "trn 0", "jmp -6"});
    AddProgram(S, "pusher", {"mov", "mov", "rnd 3,3", "cmp #3,0", "trn 1", "jmp -5"});
    for (int y = 1; y <= SmallFieldSize; y += 2)
        for (int x = 1; x + 2 <= SmallFieldSize; x += 4) {
            PlaceProcess(S, x, y, 1 + (x / 4 + y) % 2, DirRight);
            PlaceProcess(S, x + 2, y, 1 + (x / 4 + y + 1) % 2, DirLeft);
        }
    S.RandomSeed = 7;
}

// Long programs whose registers and lines are left behind when their
// processes are killed, and killers whose children copy only two lines: the
// children run on into the lines and with the registers that the cell's
// last occupant left there.
void MakeInheritedLeftovers(TGameState& S) {
    SetSmallField(S);
    AddProgram(S, "keeper",
               {"rnd 1,9", "add 2,#1", "set 3,#2", "add 4,3", "trn #1", "cmp #2,#3", "jmp 2",
                "add 5,1", "rnd 6,50", "set #6,77", "mov", "jmp #1", "add 7,#4", "trn 1",
                "jmp -14"});
    AddProgram(S, "killer",
               {"scn", "cmp #1,2", "kll", "cmp #1,0", "crt 1,2", "trn 1", "scn", "jmp -7"});
    for (int y = 1; y <= SmallFieldSize; ++y)
        for (int x = 1; x <= SmallFieldSize; ++x)
            if ((x + 2 * y) % 5 != 0)
                PlaceProcess(S, x, y, 1, 1 + (x * 3 + y) % 4);
            else if ((x + y) % 3 == 0)
                PlaceProcess(S, x, y, 2, 1 + (x + y * 5) % 4);
    S.RandomSeed = 11;
}

// Breeders fill the large field around hunters that free cells again: cells
// are freed and refilled, by moves that overwrite everything and by children
// that overwrite only some of it, over and over.
void MakeFreedCellsReused(TGameState& S) {
    AddProgram(S, "breeder",
               {"scn", "cmp #1,0", "crt -2,9", "cmp #1,2", "kll", "rnd 2,4", "cmp #2,0", "trn 1",
                "cmp #2,1", "trn 0", "mov", "jmp -11"});
    AddProgram(S, "hunter",
               {"rnd 2,3", "cmp #2,0", "trn 1", "scn", "cmp #1,2", "kll", "mov", "jmp -7"});
    AddProgram(S, "spinner", {"kll", "trn 1", "crt 0,1", "jmp -3"});
    PlaceProcess(S, 5, 5, 1, DirRight);
    PlaceProcess(S, 35, 36, 1, DirUp);
    for (int i = 0; i < 12; ++i)
        PlaceProcess(S, 3 + 3 * i, 20 + (i % 3), 2, 1 + i % 4);
    PlaceProcess(S, 20, 1, 3, DirDown);
    PlaceProcess(S, 1, 40, 3, DirUp);
    S.RandomSeed = 3;
}

class EngineGoldenField : public ::testing::TestWithParam<TGoldenField> {};

TEST_P(EngineGoldenField, KeepsItsSignature) {
    auto S = NewState();
    GetParam().Make(*S);
    for (int i = 0; i < GetParam().Sweeps; ++i)
        SweepField(*S);
    EXPECT_EQ(Signature(*S), GetParam().Signature);
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, EngineGoldenField,
    ::testing::Values(
        TGoldenField{"ContestedCells", MakeContestedCells, 300, "0xef33e82fb20b3aa7"},
        TGoldenField{"InheritedLeftovers", MakeInheritedLeftovers, 400, "0x8965cfb2a861a46e"},
        TGoldenField{"FreedCellsReused", MakeFreedCellsReused, 400, "0xec7b736a4a732d37"}),
    [](const auto& Info) { return Info.param.Name; });

} // namespace
} // namespace kvirlan
