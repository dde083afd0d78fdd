#include "repeats.h"

#include <bit>
#include <cassert>
#include <cstddef>

namespace kvirlan {

namespace {

// What the sweep keeps up to date as it goes: the generator, and per
// program its living processes and highest generation. A state can only
// be one kept with the same of these.
bool SameCounts(const TGameState& S, const TGameRecords& Kept) {
    if (S.RandomSeed != Kept.RandomSeed)
        return false;
    for (int k = 1; k <= S.ProgramCount; ++k)
        if (S.ProcessCount[k] != Kept.ProcessCount[k] ||
            S.Programs[k].MaxGeneration != Kept.Programs[k].MaxGeneration)
            return false;
    return true;
}

} // namespace

std::uint64_t Fingerprint(const TGameState& S) {
    std::uint64_t Print = 0;
    const std::uint64_t InUse = TField::ColumnsUpTo(S.FieldSize);
    for (std::uint64_t Rows = S.Field.OccupiedRows() & InUse; Rows; Rows &= Rows - 1) {
        const int y = std::countr_zero(Rows);
        const TCell* const Cells = &S.Field[1][y];
        for (std::uint64_t Left = S.Field.OccupiedRow(y) & InUse; Left; Left &= Left - 1) {
            const int x = std::countr_zero(Left);
            Print += ProcessPrint(Cells[x - 1], x, y);
        }
    }
    return Print;
}

void TRepeatMemory::BeginTournament() {
    KeptCount = 0;
    Found.reset();
    Watching = false;
    Written = -1;
    LastGrowth = 0;
}

std::int32_t TRepeatMemory::LookForRepeat(const TGameState& S, bool Drew, std::int32_t Limit) {
    // A state kept before an "rnd" drew cannot come back: the generator
    // passes through all 2^32 of its states before it repeats one, and a
    // tournament draws fewer numbers than that (at most one per cell and
    // cycle). So every draw forgets what was kept, and a cycle that drew is
    // not kept either, since the next will most likely draw again: a game
    // that draws in every cycle costs nothing here.
    //
    // Nor can a state kept before a cell held a process for the first time
    // come back (see SameAsKept): a game that goes on into new cells, as
    // one that explores the field does, keeps a state only once it has
    // stopped writing new cells for a quarter of the cycles played.
    const std::int32_t Cycle = S.CycleCount;
    if (S.Field.WrittenCount() != Written) {
        Written = S.Field.WrittenCount();
        LastGrowth = Cycle;
        KeptCount = 0;
    }
    if (Drew)
        KeptCount = 0;
    const bool KeepThis = !Drew && (Cycle & (Cycle - 1)) == 0 && Cycle - LastGrowth >= Cycle / 4;
    // The fingerprint is needed only where the counts, which the sweep
    // keeps up to date anyway, let the state be one of those kept: in a
    // battle they change from cycle to cycle, and the sweeps then keep no
    // fingerprint.
    bool Candidate = false;
    for (int i = 0; i < KeptCount && !Candidate; ++i)
        Candidate = SameCounts(S, Kept[static_cast<std::size_t>(i)].Records);
    if (!Candidate && !KeepThis) {
        Watching = false;
        return 0;
    }
    if (!Watching) {
        Print = Fingerprint(S);
        Watching = true;
    }
    assert(Print == Fingerprint(S));
    // The newest first: the shorter the period found, the fewer cycles are
    // left to play after the count has moved on.
    for (int i = 0; i < KeptCount && Candidate; ++i) {
        const TKept& K = Kept[static_cast<std::size_t>((Newest - i + KeptStates) % KeptStates)];
        if (K.Print == Print && SameCounts(S, K.Records) && SameAsKept(S, K)) {
            const std::int32_t Period = Cycle - K.Cycle;
            Found = TRepeat{K.Cycle, Period};
            Watching = false;
            return (Limit - Cycle) / Period * Period;
        }
    }
    if (KeepThis)
        Keep(S, Print);
    return 0;
}

void TRepeatMemory::Keep(const TGameState& S, std::uint64_t WithPrint) {
    Newest = KeptCount == 0 ? 0 : (Newest + 1) % KeptStates;
    KeptCount = KeptCount < KeptStates ? KeptCount + 1 : KeptStates;
    TKept& K = Kept[static_cast<std::size_t>(Newest)];
    K.Cycle = S.CycleCount;
    K.Print = WithPrint;
    K.WrittenCount = S.Field.WrittenCount();
    K.Records = S;
    // Room for every cell once, so that a state's cells never make it grow
    // again: a memory that has kept a state allocates nothing more.
    K.Cells.reserve(MaxFieldSize * MaxFieldSize);
    K.Cells.clear();
    // Only the square in use changes in a game; of it only the cells that
    // have held a process can differ from what they held when the field
    // was made.
    const std::uint64_t InUse = TField::ColumnsUpTo(S.FieldSize);
    for (int y = 1; y <= S.FieldSize; ++y) {
        const auto Row = static_cast<std::size_t>(y - 1);
        K.Occupied[Row] = S.Field.OccupiedRow(y) & InUse;
        K.Written[Row] = S.Field.WrittenRow(y) & InUse;
        for (std::uint64_t Left = K.Written[Row]; Left; Left &= Left - 1)
            K.Cells.push_back(S.Field[std::countr_zero(Left)][y]);
    }
}

// Whether S is the kept state in everything but the clocks: the records
// (programs, counts, highest generations, flags, generator) and every cell
// of the square, each in every field.
//
// The cells compared are those that have held a process since the field
// was made, and both states must have the same of them: a cell that has
// held a process keeps its program's number when it is free again, while
// one that has not still holds what it held when the field was made (owner
// 0 in a field made at start-up), so the states would differ there anyway.
// The other cells cannot have changed.
//
// What the field remembers besides its cells (which of them a sweep has to
// clear Done on) is left out: it follows from the cells of the cycle
// before, and a tournament that skips whole periods from a state ends in
// the same cycle of the period as one that plays on, with the same
// bookkeeping.
bool TRepeatMemory::SameAsKept(const TGameState& S, const TKept& K) {
    const std::uint64_t InUse = TField::ColumnsUpTo(S.FieldSize);
    for (int y = 1; y <= S.FieldSize; ++y) {
        const auto Row = static_cast<std::size_t>(y - 1);
        if ((S.Field.OccupiedRow(y) & InUse) != K.Occupied[Row] ||
            (S.Field.WrittenRow(y) & InUse) != K.Written[Row])
            return false;
    }
    // Where the states differ they mostly differ in what processes change
    // (the line, the registers, Done), alive or left behind: these are
    // compared first, in every cell, and then the cells whole.
    const auto EachCell = [&](auto Same) {
        std::size_t i = 0;
        for (int y = 1; y <= S.FieldSize; ++y)
            for (std::uint64_t Left = K.Written[static_cast<std::size_t>(y - 1)]; Left;
                 Left &= Left - 1)
                if (!Same(S.Field[std::countr_zero(Left)][y], K.Cells[i++]))
                    return false;
        return true;
    };
    return EachCell([](const TCell& A, const TCell& B) {
               return A.IP == B.IP && A.Done == B.Done && A.Prog.Regs == B.Prog.Regs;
           }) &&
           EachCell([](const TCell& A, const TCell& B) { return A == B; }) &&
           static_cast<const TGameRecords&>(S) == K.Records;
}

} // namespace kvirlan
