// A tournament that comes back to a state it has been in.
//
// The game from a state on depends on that state alone: the field with
// every cell's leftovers (its process's line, registers, direction, Done
// and generation, and what a free cell's last occupant left there, which a
// child created there later inherits), which cells are occupied, the
// counts, the highest generations, the flags and the generator's state.
// None of the rules reads the clocks: the cycle count only ends the
// tournament when it reaches the limit, and the seconds do not move inside
// one. So when the state after cycle t is the state after an earlier cycle
// t0, with no winner found in between, the game repeats the cycles
// t0 + 1 .. t for ever: it is a draw, and the state after any later cycle
// t + k is the state after cycle t0 + k mod (t - t0).
//
// TRepeatMemory keeps a few states of a tournament and tells, after each
// cycle, whether the state has come back. Once it has, the state after the
// limit is the state after any cycle c >= t0 with c = limit mod (t - t0).
// A tournament then either moves its cycle count on by whole periods,
// which changes nothing but the count, and plays the cycles that are left;
// or, where a state kept after a cycle between t0 and t is nearer the
// limit's place in the period, puts that state back, moves the count on to
// the same place in the last period, and plays the few cycles left from
// there. Either way it ends with the result, the figures and the whole
// state (every field of every cell, the field's own bookkeeping included)
// that playing on to the limit gives.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "records.h"

namespace kvirlan {

// A fingerprint of the living processes: the sum of each one's share, its
// ProcessPrint. Two same states have the same fingerprint; two with the
// same fingerprint are compared in full before anything is believed. A
// sweep keeps it up to date as it goes (SweepField(S, Print)), for much
// less than computing it anew: a share is linear in the words that make it
// (TPrintWords), so the sweep adds up by how much each word changes and
// weighs the four sums once at its end.
std::uint64_t Fingerprint(const TGameState& S);

// A process's share is made of its place and three words that hold all of
// it that changes while it lives (its code, colour and name do not):
//   Head:   Owner, Dir << 8, Done << 24, IP << 32;
//   Middle: Generation, registers 1..4 << 32 (register 1 lowest);
//   Tail:   registers 5..12 (register 5 lowest);
//   Place:  y * 64 + x.
// The share is Head * HeadWeight + Middle * MiddleWeight + Tail * TailWeight
// + Place * PlaceWeight, modulo 2^64; the weights are odd constants of a
// multiplicative hash, which spread a word over all 64 bits so that sums
// of shares rarely cancel.
struct TPrintWords {
    std::uint64_t Head = 0, Middle = 0, Tail = 0, Place = 0;

    static constexpr std::uint64_t HeadWeight = 0xbf58476d1ce4e5b9ull;
    static constexpr std::uint64_t MiddleWeight = 0x94d049bb133111ebull;
    static constexpr std::uint64_t TailWeight = 0xd6e8feb86659fd93ull;
    static constexpr std::uint64_t PlaceWeight = 0x9e3779b97f4a7c15ull;
    // Where a line, Done and the direction stand in Head.
    static constexpr int LineShift = 32, DoneShift = 24, DirShift = 8;

    static constexpr std::uint64_t PlaceOf(int x, int y) {
        return static_cast<std::uint64_t>(y * 64 + x);
    }

    // The words of the process in Field[x][y].
    static TPrintWords Of(const TCell& C, int x, int y) {
        const TRegisters& R = C.Prog.Regs;
        const auto Byte = [&](int r, int Shift) { return std::uint64_t{R[r]} << Shift; };
        return {std::uint64_t{C.Owner} | std::uint64_t{C.Dir} << DirShift |
                    std::uint64_t{C.Done} << DoneShift | std::uint64_t{C.IP} << LineShift,
                std::uint64_t{static_cast<std::uint32_t>(C.Generation)} | Byte(1, 32) |
                    Byte(2, 40) | Byte(3, 48) | Byte(4, 56),
                Byte(5, 0) | Byte(6, 8) | Byte(7, 16) | Byte(8, 24) | Byte(9, 32) | Byte(10, 40) |
                    Byte(11, 48) | Byte(12, 56),
                PlaceOf(x, y)};
    }

    // What register r weighs: its place in Middle or Tail, times that
    // word's weight.
    static constexpr std::uint64_t RegisterWeight(int r) {
        return r <= 4 ? MiddleWeight << (32 + 8 * (r - 1)) : TailWeight << (8 * (r - 5));
    }

    // The words weighed.
    std::uint64_t Weighed() const {
        return Head * HeadWeight + Middle * MiddleWeight + Tail * TailWeight + Place * PlaceWeight;
    }
};

inline std::uint64_t ProcessPrint(const TCell& C, int x, int y) {
    return TPrintWords::Of(C, x, y).Weighed();
}

// What the memory weighs where it chooses how to move on (MoveOn): the time
// a cycle costs, and each living process more, against the time of a cell
// put back from a kept state, in nanoseconds. Measured, not derived:
// bench_engine_tournament's BM_RepeatCost* benchmarks measure each and
// print it beside the figure here, which they should stay near.
struct TRepeatCosts {
    static constexpr std::int64_t CycleNs = 20;
    static constexpr std::int64_t ProcessNs = 6;
    static constexpr std::int64_t CellPutBackNs = 50;
};

// A state that came back: the state after cycle From + Period is the state
// after cycle From.
struct TRepeat {
    std::int32_t From = 0;
    std::int32_t Period = 0;
    // The cycle of the kept state that the tournament put back to move on,
    // 0 where it moved its count by whole periods.
    std::int32_t PutBack = 0;
};

class TRepeatMemory {
    static constexpr int KeptStatesCount = 4; // KeptStates, below

  public:
    // A new tournament begins, S just started: nothing kept of the last one
    // counts.
    void BeginTournament(const TGameState& S);

    // After a counted cycle without a winner, below the cycle limit. Once
    // the state is found to have come back, moves the tournament on: either
    // its count by a whole number of periods (the most that keeps it within
    // Limit), or the whole state to a kept one of the same period, with the
    // count at that state's place in the last period within Limit: S is
    // then what playing on would have made it at that count. Returns the
    // cycles by which the count moved on (0 until a repeat is found). Once
    // it has found a period it changes nothing for the rest of the
    // tournament.
    std::int32_t MoveOn(TGameState& S, std::int32_t Limit) {
        // What most cycles come to, without a call: a cycle not looked at
        // (all cycles once a period is found); nothing kept, nothing to
        // keep; or states kept, none with the fingerprint of this one.
        if (S.CycleCount < NextLook)
            return 0;
        NextLook = NextLookAfter(S.CycleCount);
        // An "rnd" drew since the last cycle looked at where the generator
        // has moved: it passes through all 2^32 of its states before it
        // comes back to one, and a tournament draws fewer numbers than
        // that (at most one per cell and cycle).
        const bool Drew = S.RandomSeed != Generator;
        Generator = S.RandomSeed;
        if (!Drew && !KeptAfter(S.CycleCount) && S.Field.WrittenCount() == Written) {
            if (KeptCount == 0)
                return 0;
            // A state whose fingerprint (where it is kept), or whose rows
            // with processes (where it is not), match none kept cannot be
            // one of them. The counts, which tell whether the fingerprint
            // is worth keeping, are looked at once in 64 cycles.
            if ((S.CycleCount & 63) != 0) {
                bool Matches = false;
                for (int i = 0; i < KeptCount; ++i)
                    Matches |=
                        Watching ? KeptPrints[static_cast<std::size_t>(i)] == Print
                                 : KeptRows[static_cast<std::size_t>(i)] == S.Field.OccupiedRows();
                if (!Matches)
                    return 0;
            }
        }
        return LookForRepeat(S, Drew, Limit);
    }

    // The cycles the memory looks at, from Cycle on: every one of the first
    // WatchedEveryCycle cycles, and then, as a game goes on without coming
    // back to a state it was in, ever more rarely: every Stride-th cycle,
    // Stride the power of two nearest below Cycle / StrideDivisor, at most
    // MaxStride. Watching costs a game of a few
    // processes nearly half as much again as playing (the fingerprint kept
    // up to date in every sweep, the look at the kept states after every
    // cycle), which only a repeat found early repays; a game that goes on
    // for long without one is most likely one that never repeats, as one
    // whose register runs through all its 256 values, and is watched at
    // less and less cost. Looking more rarely loses no repeat: the states
    // are kept after cycles that are multiples of the stride, so that a
    // state that comes back P cycles after a kept one comes back at a
    // cycle looked at too, at the latest Stride times P cycles later.
    static constexpr std::int32_t WatchedEveryCycle = 8192;
    static constexpr std::int32_t StrideDivisor = 1024;
    static constexpr std::int32_t MaxStride = 64;
    static constexpr std::int32_t StrideAfter(std::int32_t Cycle) {
        if (Cycle < WatchedEveryCycle)
            return 1;
        std::int32_t Each = 1;
        while (Each < MaxStride && 2 * Each * StrideDivisor <= Cycle)
            Each *= 2;
        return Each;
    }

    // The cycles after which a state is kept: 1, 2, 3, 4, 6, 8, 12, 16, ...,
    // the powers of two and three times them, so that the first kept after
    // the cycle a game starts to repeat from is at most a third later.
    static constexpr bool KeptAfter(std::int32_t Cycle) {
        if (Cycle <= 0)
            return false;
        const auto Odd = static_cast<std::uint32_t>(Cycle) >>
                         std::countr_zero(static_cast<std::uint32_t>(Cycle));
        return Odd == 1 || Odd == 3;
    }

    // The fingerprint of the living processes (Fingerprint) for the sweep
    // of the next cycle to keep up to date, or null where that would be
    // wasted: while no kept state can come back (an "rnd" drew since, or
    // the counts have changed), the next cycle sweeps without it.
    // Once the memory looks at a cycle only now and then, it makes the
    // fingerprint anew where it needs one, and no sweep keeps it.
    std::uint64_t* PrintToKeep() { return Watching ? &Print : nullptr; }

    // The repeat found in this tournament, if any.
    const std::optional<TRepeat>& Repeat() const { return Found; }

  private:
    std::int32_t LookForRepeat(TGameState& S, bool Drew, std::int32_t Limit);

    // A cell as it was kept: its bytes but for the number of the field's
    // block that holds its code lines, and the number of its code among
    // the memory's code blocks (Codes), where each is kept once.
    static constexpr std::size_t CodeAt = offsetof(TCell, CodeBlock);
    static constexpr std::size_t CodeEnd = CodeAt + sizeof(TCell::CodeBlock);
    struct TKeptCell {
        std::array<unsigned char, CodeAt> Head;
        std::array<unsigned char, sizeof(TCell) - CodeEnd> Tail;
        std::uint32_t Code;
    };
    // A state as it was after a cycle: all of it but the clocks and the
    // cells no process has stood on, which cannot have changed since.
    struct TKept {
        std::int32_t Cycle = 0;
        std::uint64_t Print = 0;
        TGameRecords Records;
        TField::TBits Bits;           // the field's bits, all of them
        std::vector<TKeptCell> Cells; // the written cells, row by row
    };
    void Keep(TGameState& S, std::uint64_t WithPrint);
    void KeepCell(TKeptCell& Copy, const TField& Field, const TCell& Cell);
    static void CopyBytes(TKeptCell& Copy, const TCell& Cell);
    bool SameCell(const TField& Field, const TCell& Cell, const TKeptCell& Was) const;

    // The cells that can differ from what the newest kept state holds of
    // them: those a process stood on when it was kept, or that were freed
    // in the cycle before (the sweep after clears their Done), and those a
    // process has entered since (TField::EnteredRows). The engine writes no
    // other cell: a cell changes only while a process stands on it, and a
    // process can only come to stand on a cell by entering it. A new state
    // is kept from the newest one and these cells alone, so that keeping
    // costs what the processes have touched rather than the whole field
    // they have written: a few processes that have run over the whole
    // field, as «Спираль»'s spiral does, are kept in a few cells.
    std::array<std::uint64_t, MaxFieldSize> Touched{};
    bool SameAsKept(const TGameState& S, const TKept& K) const;
    // Where the state has come back (Found): moves S on to Limit's place
    // in the last period, by its count or by putting back a kept state.
    // Returns the cycles the count moved on.
    std::int32_t MoveToLastPeriod(TGameState& S, std::int32_t Limit);
    void PutBack(TGameState& S, const TKept& K) const;

    // The code blocks of the kept cells, each once, and where each is
    // found by its hash (an open-addressed table of CodeSlots, a block's
    // number + 1 in each slot taken). Room for the codes of every cell of
    // every kept state and one more is made once, so that keeping
    // allocates nothing after the first time.
    static constexpr std::size_t MostCodes = (KeptStatesCount + 1) * MaxFieldSize * MaxFieldSize;
    static constexpr std::size_t CodeSlots = 16384;
    static_assert(CodeSlots >= 2 * MostCodes && (CodeSlots & (CodeSlots - 1)) == 0);
    std::vector<TCode> Codes;
    std::vector<std::uint64_t> CodeHashes; // CodeHashes[i]: the hash of Codes[i]
    std::vector<std::uint32_t> CodeSlotOf; // the slot of Codes[i]
    std::array<std::uint32_t, CodeSlots> CodeTable{};
    std::array<std::uint32_t, 2> LastCodes{}; // the blocks found last, tried first
    std::uint32_t CodeOf(const TCode& Code);
    void EnterCode(std::uint32_t Number);
    void ForgetCodes();

    // The states kept: after the cycles KeptAfter names, the last four of
    // them, so that a state kept after cycle c is looked for until cycle
    // 4c.
    static constexpr int KeptStates = KeptStatesCount;
    std::array<TKept, KeptStates> Kept;
    std::array<std::uint64_t, KeptStates> KeptPrints{}; // Kept[i].Print
    std::array<std::uint64_t, KeptStates> KeptRows{};   // Kept[i].Bits.Rows
    int KeptCount = 0;
    int Newest = 0;
    std::optional<TRepeat> Found;
    bool Watching = false;   // Print is the fingerprint of the state
    std::int32_t Stride = 1; // the cycles looked at: every Stride-th
    // The next cycle looked at, past any cycle once a period is found.
    std::int32_t NextLook = 1;
    std::int32_t NextLookAfter(std::int32_t Cycle) const { return (Cycle | (Stride - 1)) + 1; }
    std::uint32_t Generator = 0; // the generator's state when last looked at
    std::uint64_t Print = 0;
    int Written = 0;             // the field's written cells, as last seen
    std::int32_t LastGrowth = 0; // the cycle that last wrote a cell anew
};

} // namespace kvirlan
