#include "repeats.h"

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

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

// Whether the same cells are occupied in F as in a kept state's bits: a
// few words, where the fingerprint reads every process; a process that has
// moved since, as most do, tells the states apart so.
bool SameOccupied(const TField& F, const TField::TBits& Kept) {
    if (F.OccupiedRows() != Kept.Rows)
        return false;
    for (std::uint64_t Rows = Kept.Rows; Rows; Rows &= Rows - 1) {
        const int y = std::countr_zero(Rows);
        if (F.OccupiedRow(y) != Kept.Occupied[static_cast<std::size_t>(y - 1)])
            return false;
    }
    return true;
}

} // namespace

std::uint64_t Fingerprint(const TGameState& S) {
    std::uint64_t Print = 0;
    ForEachCell(
        S.Field.Bits().Occupied, S.FieldSize,
        [&](int x, int y) { Print += ProcessPrint(S.Field[x][y], x, y); }, S.Field.OccupiedRows());
    return Print;
}

static_assert(std::is_trivially_copyable_v<TCell>, "kept cells are copied as bytes");

void TRepeatMemory::BeginTournament(const TGameState& S) {
    KeptCount = 0;
    Found.reset();
    Watching = false;
    Written = -1;
    LastGrowth = 0;
    Stride = 1;
    NextLook = S.CycleCount + 1;
    Generator = S.RandomSeed;
}

std::int32_t TRepeatMemory::LookForRepeat(TGameState& S, bool Drew, std::int32_t Limit) {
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
    // The next stride is a multiple of this one, and the cycles it looks at
    // are among those looked at so far.
    Stride = StrideAfter(Cycle);
    NextLook = NextLookAfter(Cycle);
    if (S.Field.WrittenCount() != Written) {
        Written = S.Field.WrittenCount();
        LastGrowth = Cycle;
        KeptCount = 0;
    }
    if (Drew)
        KeptCount = 0;
    const bool KeepThis = !Drew && KeptAfter(Cycle) && Cycle - LastGrowth >= Cycle / 4;
    // The fingerprint is needed only where the counts, which the sweep
    // keeps up to date anyway, and the cells occupied let the state be one
    // of those kept: in a battle the counts change from cycle to cycle, in
    // most games some process moves, and the sweeps then keep no
    // fingerprint.
    bool Candidate = false;
    for (int i = 0; i < KeptCount && !Candidate; ++i) {
        const TKept& K = Kept[static_cast<std::size_t>(i)];
        Candidate = SameCounts(S, K.Records) && SameOccupied(S.Field, K.Bits);
    }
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
            Found = TRepeat{K.Cycle, Cycle - K.Cycle};
            NextLook = std::numeric_limits<std::int32_t>::max();
            Watching = false;
            return MoveToLastPeriod(S, Limit);
        }
    }
    if (KeepThis)
        Keep(S, Print);
    // Where the memory looks only now and then, the sweeps in between keep
    // no fingerprint.
    Watching = Stride == 1;
    return 0;
}

// The state after cycle c >= From is the state after c + k * Period for
// every k, and so the state after Limit is the state after any such c with
// c = Limit mod Period. From the state now (cycle From + Period) the
// tournament can move its count on by whole periods and play the cycles
// that are left, (Limit - Cycle) mod Period of them. A state kept after a
// cycle c between From and now is another such start: put back, with the
// count moved on to the last c + k * Period within Limit, it leaves
// (Limit - c) mod Period cycles to play. The one that leaves fewest is
// taken, where what it saves outweighs its copy.
//
// What is put back is everything, the sweep's note of the cells freed in
// the cycle before included (which cells the next sweep clears Done on),
// which the comparison leaves out: a kept state after a cycle c > From
// was made by a cycle that began within the period, so the note is the
// one playing on makes at the same place. (The state kept after From
// leaves as many cycles as the state now, and is never taken.)
std::int32_t TRepeatMemory::MoveToLastPeriod(TGameState& S, std::int32_t Limit) {
    const std::int32_t From = Found->From, Period = Found->Period;
    const std::int32_t Cycle = S.CycleCount;
    const std::int32_t Left = (Limit - Cycle) % Period;
    const TKept* Best = nullptr;
    std::int32_t BestLeft = Left;
    for (int i = 0; i < KeptCount; ++i) {
        const TKept& K = Kept[static_cast<std::size_t>(i)];
        if (K.Cycle > From && (Limit - K.Cycle) % Period < BestLeft) {
            Best = &K;
            BestLeft = (Limit - K.Cycle) % Period;
        }
    }
    int Living = 0;
    for (int k = 1; k <= S.ProgramCount; ++k)
        Living += S.ProcessCount[k];
    const std::int64_t Saved =
        std::int64_t{Left - BestLeft} * (TRepeatCosts::CycleNs + TRepeatCosts::ProcessNs * Living);
    if (Best && Saved > TRepeatCosts::CellPutBackNs * S.Field.WrittenCount()) {
        PutBack(S, *Best);
        S.CycleCount = Limit - BestLeft;
        Found->PutBack = Best->Cycle;
    } else {
        S.CycleCount = Limit - Left;
    }
    return S.CycleCount - Cycle;
}

void TRepeatMemory::PutBack(TGameState& S, const TKept& K) const {
    static_cast<TGameRecords&>(S) = K.Records;
    S.Field.SetBits(K.Bits);
    std::size_t i = 0;
    ForEachCell(K.Bits.Written, S.FieldSize, [&](int x, int y) {
        const TKeptCell& Cell = K.Cells[i++];
        auto* const Bytes = reinterpret_cast<unsigned char*>(&S.Field[x][y]);
        std::memcpy(Bytes, Cell.Head.data(), Cell.Head.size());
        std::memcpy(Bytes + CodeEnd, Cell.Tail.data(), Cell.Tail.size());
        S.Field.PutBackCode(x, y, Codes[Cell.Code]);
    });
    // The cells no process has stood on name their own blocks still.
    S.Field.SettleCode();
}

namespace {

// A hash of the code's bytes, eight at a time.
std::uint64_t HashOf(const TCode& Code) {
    const auto* const Bytes = reinterpret_cast<const unsigned char*>(&Code);
    std::uint64_t Hash = 0x9e3779b97f4a7c15ull;
    std::size_t i = 0;
    for (; i + 8 <= sizeof(TCode); i += 8) {
        std::uint64_t Word;
        std::memcpy(&Word, Bytes + i, 8);
        Hash = (Hash ^ Word) * 0xbf58476d1ce4e5b9ull;
    }
    for (; i < sizeof(TCode); ++i)
        Hash = (Hash ^ Bytes[i]) * 0x94d049bb133111ebull;
    return Hash ^ (Hash >> 31);
}

} // namespace

void TRepeatMemory::EnterCode(std::uint32_t Number) {
    auto Slot = static_cast<std::uint32_t>(CodeHashes[Number] & (CodeSlots - 1));
    while (CodeTable[Slot] != 0)
        Slot = (Slot + 1) & (CodeSlots - 1);
    CodeTable[Slot] = Number + 1;
    CodeSlotOf[Number] = Slot;
}

std::uint32_t TRepeatMemory::CodeOf(const TCode& Code) {
    // Neighbours mostly hold the same code.
    for (const std::uint32_t Last : LastCodes)
        if (Last < Codes.size() && Codes[Last] == Code)
            return Last;
    const std::uint64_t Hash = HashOf(Code);
    for (auto Slot = static_cast<std::uint32_t>(Hash & (CodeSlots - 1)); CodeTable[Slot] != 0;
         Slot = (Slot + 1) & (CodeSlots - 1)) {
        const std::uint32_t Number = CodeTable[Slot] - 1;
        if (CodeHashes[Number] == Hash && Codes[Number] == Code) {
            LastCodes = {Number, LastCodes[0]};
            return Number;
        }
    }
    const auto Number = static_cast<std::uint32_t>(Codes.size());
    Codes.push_back(Code);
    CodeHashes.push_back(Hash);
    CodeSlotOf.push_back(0);
    EnterCode(Number);
    LastCodes = {Number, LastCodes[0]};
    return Number;
}

void TRepeatMemory::ForgetCodes() {
    for (const std::uint32_t Slot : CodeSlotOf)
        CodeTable[Slot] = 0;
    Codes.clear();
    CodeHashes.clear();
    CodeSlotOf.clear();
    LastCodes = {};
}

void TRepeatMemory::CopyBytes(TKeptCell& Copy, const TCell& Cell) {
    const auto* const Bytes = reinterpret_cast<const unsigned char*>(&Cell);
    std::memcpy(Copy.Head.data(), Bytes, Copy.Head.size());
    std::memcpy(Copy.Tail.data(), Bytes + CodeEnd, Copy.Tail.size());
}

void TRepeatMemory::KeepCell(TKeptCell& Copy, const TField& Field, const TCell& Cell) {
    CopyBytes(Copy, Cell);
    Copy.Code = CodeOf(Field.CodeOf(Cell));
}

// Whether Cell is what Was keeps of a cell.
bool TRepeatMemory::SameCell(const TField& Field, const TCell& Cell, const TKeptCell& Was) const {
    const auto* const Bytes = reinterpret_cast<const unsigned char*>(&Cell);
    return SameBytes(Bytes, Was.Head.data(), Was.Head.size()) &&
           SameBytes(Bytes + CodeEnd, Was.Tail.data(), Was.Tail.size()) &&
           Field.CodeOf(Cell) == Codes[Was.Code];
}

void TRepeatMemory::Keep(TGameState& S, std::uint64_t WithPrint) {
    // Room for every cell once in every kept state, and for the codes of
    // all of them and one more, so that keeping never makes one grow
    // again: a memory that has kept a state allocates nothing more.
    if (Codes.capacity() == 0) {
        for (TKept& Each : Kept)
            Each.Cells.reserve(MaxFieldSize * MaxFieldSize);
        Codes.reserve(MostCodes);
        CodeHashes.reserve(MostCodes);
        CodeSlotOf.reserve(MostCodes);
    }
    // Where the blocks might not have room for this state's codes (only in
    // a game whose cells hold thousands of different codes), the states
    // kept so far are forgotten, and their blocks with them: that can only
    // let a repeat go unseen.
    if (Codes.size() + static_cast<std::size_t>(S.Field.WrittenCount()) > MostCodes)
        KeptCount = 0;
    if (KeptCount == 0)
        ForgetCodes();
    // The newest kept state, which the new one is kept from where it can
    // be: its written cells are among those written now (they only grow
    // within a tournament, and a state put back ends the keeping).
    const TKept* Base = KeptCount == 0 ? nullptr : &Kept[static_cast<std::size_t>(Newest)];
    const TField::TBits& Bits = S.Field.Bits();
    const std::uint64_t InUse = TField::ColumnsUpTo(S.FieldSize);
    for (std::size_t Row = 0; Base && Row < MaxFieldSize; ++Row)
        if ((Base->Bits.Written[Row] & ~Bits.Written[Row] & InUse) != 0)
            Base = nullptr;
    static_assert(KeptStates > 1, "the newest kept state is not the one made anew");
    Newest = KeptCount == 0 ? 0 : (Newest + 1) % KeptStates;
    KeptCount = KeptCount < KeptStates ? KeptCount + 1 : KeptStates;
    TKept& K = Kept[static_cast<std::size_t>(Newest)];
    K.Cycle = S.CycleCount;
    K.Print = WithPrint;
    KeptPrints[static_cast<std::size_t>(Newest)] = WithPrint;
    KeptRows[static_cast<std::size_t>(Newest)] = S.Field.OccupiedRows();
    K.Records = S;
    K.Bits = Bits;
    K.Cells.clear();
    // Only the square in use changes in a game; of it only the cells that
    // have held a process can differ from what they held when the field
    // was made, and of those only the touched ones from the newest kept
    // state. A touched cell most often holds the code it held then.
    std::size_t Was = 0; // Base->Cells[Was]: the next of Base's cells
    for (int y = 1; y <= S.FieldSize; ++y) {
        const auto Row = static_cast<std::size_t>(y - 1);
        const std::uint64_t InBase = Base ? Base->Bits.Written[Row] & InUse : 0;
        const std::uint64_t WrittenHere = Bits.Written[Row] & InUse;
        const std::uint64_t Changed = Touched[Row] | S.Field.EnteredRows()[Row];
        if (WrittenHere == 0)
            continue;
        if (InBase == WrittenHere && (Changed & WrittenHere) == 0) {
            // A row no process has touched, as most are where few
            // processes go about: its cells as they were kept, in one copy.
            const auto From = Base->Cells.begin() + static_cast<std::ptrdiff_t>(Was);
            const auto Count = std::popcount(WrittenHere);
            K.Cells.insert(K.Cells.end(), From, From + Count);
            assert(ForEachCell(
                Bits.Written, S.FieldSize,
                [&, i = Was](int x, int) mutable {
                    return SameCell(S.Field, S.Field[x][y], Base->Cells[i++]);
                },
                TField::CellBit(y)));
            Was += static_cast<std::size_t>(Count);
            continue;
        }
        for (std::uint64_t Left = WrittenHere; Left; Left &= Left - 1) {
            const std::uint64_t Bit = Left & (0 - Left);
            const TCell& Cell = S.Field[std::countr_zero(Left)][y];
            if ((InBase & Bit) == 0) {
                KeepCell(K.Cells.emplace_back(), S.Field, Cell);
                continue;
            }
            const TKeptCell& Before = Base->Cells[Was++];
            if ((Changed & Bit) == 0) {
                assert(SameCell(S.Field, Cell, Before));
                K.Cells.push_back(Before);
                continue;
            }
            TKeptCell& Copy = K.Cells.emplace_back();
            if (S.Field.CodeOf(Cell) == Codes[Before.Code]) {
                CopyBytes(Copy, Cell);
                Copy.Code = Before.Code;
            } else {
                KeepCell(Copy, S.Field, Cell);
            }
        }
    }
    for (std::size_t Row = 0; Row < MaxFieldSize; ++Row)
        Touched[Row] = Bits.Occupied[Row] | Bits.Vacated[Row];
    S.Field.ForgetEntered();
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
bool TRepeatMemory::SameAsKept(const TGameState& S, const TKept& K) const {
    const std::uint64_t InUse = TField::ColumnsUpTo(S.FieldSize);
    for (int y = 1; y <= S.FieldSize; ++y) {
        const auto Row = static_cast<std::size_t>(y - 1);
        if (((S.Field.OccupiedRow(y) ^ K.Bits.Occupied[Row]) & InUse) != 0 ||
            ((S.Field.WrittenRow(y) ^ K.Bits.Written[Row]) & InUse) != 0)
            return false;
    }
    // Where the states differ they mostly differ in what processes change
    // (the line, the registers, Done), alive or left behind, which lie in
    // the bytes before the code: these are compared first, in every cell,
    // and then the rest. A cell compared byte by byte can only differ
    // where a field does, or in the padding between fields, which a copy
    // of a cell carries along: at worst a repeat is missed, never one
    // believed that is none.
    const auto EachCell = [&](auto Same) {
        std::size_t i = 0;
        return ForEachCell(K.Bits.Written, S.FieldSize, [&](int x, int y) {
            return Same(S.Field[x][y], reinterpret_cast<const unsigned char*>(&S.Field[x][y]),
                        K.Cells[i++]);
        });
    };
    return EachCell([](const TCell&, const unsigned char* Bytes, const TKeptCell& Was) {
               return SameBytes(Bytes, Was.Head.data(), Was.Head.size());
           }) &&
           EachCell([&](const TCell& Cell, const unsigned char* Bytes, const TKeptCell& Was) {
               return SameBytes(Bytes + CodeEnd, Was.Tail.data(), Was.Tail.size()) &&
                      S.Field.CodeOf(Cell) == Codes[Was.Code];
           }) &&
           static_cast<const TGameRecords&>(S) == K.Records;
}

} // namespace kvirlan
