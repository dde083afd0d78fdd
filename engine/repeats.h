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
// cycle, whether the state has come back. A tournament then moves its cycle
// count on by whole periods, which changes nothing but the count, and plays
// the cycles that are left as it would have played them: it ends with the
// result, the figures and the whole state (every field of every cell, the
// field's own bookkeeping included) that playing on to the limit gives.
#pragma once

#include <array>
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

// A state that came back: the state after cycle From + Period is the state
// after cycle From.
struct TRepeat {
    std::int32_t From = 0;
    std::int32_t Period = 0;
};

class TRepeatMemory {
  public:
    // A new tournament begins: nothing kept of the last one counts.
    void BeginTournament();

    // After a counted cycle without a winner, below the cycle limit; Drew
    // tells whether an "rnd" of that cycle drew from the generator. Returns
    // the cycles by which the tournament may move its count on: a multiple
    // of the period once the state is found to have come back (the largest
    // that keeps the count within Limit), else 0. Once it has found a
    // period it answers 0 for the rest of the tournament.
    std::int32_t CyclesToSkip(const TGameState& S, bool Drew, std::int32_t Limit) {
        // What most cycles come to, without a call: nothing kept, nothing to
        // keep.
        const std::int32_t Cycle = S.CycleCount;
        if (Found || (KeptCount == 0 && !Drew && (Cycle & (Cycle - 1)) != 0 &&
                      S.Field.WrittenCount() == Written))
            return 0;
        return LookForRepeat(S, Drew, Limit);
    }

    // The fingerprint of the living processes (Fingerprint) for the sweep
    // of the next cycle to keep up to date, or null where that would be
    // wasted: while no kept state can come back (an "rnd" drew since, or
    // the counts have changed), the next cycle sweeps without it.
    std::uint64_t* PrintToKeep() { return Watching ? &Print : nullptr; }

    // The repeat found in this tournament, if any.
    const std::optional<TRepeat>& Repeat() const { return Found; }

  private:
    std::int32_t LookForRepeat(const TGameState& S, bool Drew, std::int32_t Limit);

    // A state as it was after a cycle: all of it but the clocks and the
    // cells no process has stood on, which cannot have changed since.
    struct TKept {
        std::int32_t Cycle = 0;
        std::uint64_t Print = 0;
        int WrittenCount = 0; // the field's written cells
        TGameRecords Records;
        std::array<std::uint64_t, MaxFieldSize> Occupied{}, Written{};
        std::vector<TCell> Cells; // the written cells, row by row
    };
    void Keep(const TGameState& S, std::uint64_t WithPrint);
    static bool SameAsKept(const TGameState& S, const TKept& K);

    // The states kept: after cycles 1, 2, 4, 8, ..., the last two of them,
    // so that a state kept after cycle c is looked for until cycle 4c.
    static constexpr int KeptStates = 2;
    std::array<TKept, KeptStates> Kept;
    int KeptCount = 0;
    int Newest = 0;
    std::optional<TRepeat> Found;
    bool Watching = false; // Print is the fingerprint of the state
    std::uint64_t Print = 0;
    int Written = 0;             // the field's written cells, as last seen
    std::int32_t LastGrowth = 0; // the cycle that last wrote a cell anew
};

} // namespace kvirlan
