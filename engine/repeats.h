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
// less than computing it anew: a share is linear in what makes it, so an
// instruction changes the sum by what it changed, times a constant.
std::uint64_t Fingerprint(const TGameState& S);

// A process's share is made of its place and three words that hold all of
// it that changes while it lives (its code, colour and name do not):
//   Head:   Owner, Dir << 8, Done << 24, IP << 32;
//   Middle: Generation, registers 1..4 << 32 (register 1 lowest);
//   Tail:   registers 5..12 (register 5 lowest).
// The share is Head * HeadWeight + Middle * MiddleWeight + Tail * TailWeight
// + Place * PlaceWeight, modulo 2^64; the weights are odd constants of a
// multiplicative hash, which spread a word over all 64 bits so that sums
// of shares rarely cancel.
struct TPrintWeights {
    static constexpr std::uint64_t Head = 0xbf58476d1ce4e5b9ull;
    static constexpr std::uint64_t Middle = 0x94d049bb133111ebull;
    static constexpr std::uint64_t Tail = 0xd6e8feb86659fd93ull;
    static constexpr std::uint64_t Place = 0x9e3779b97f4a7c15ull;
    // What a process's line, Done and direction weigh: their places in Head.
    static constexpr std::uint64_t Line = Head << 32;
    static constexpr std::uint64_t Done = Head << 24;
    static constexpr std::uint64_t Dir = Head << 8;
    // What register r weighs: its place in Middle or Tail, times that
    // word's weight.
    static constexpr std::uint64_t Register(int r) {
        return r <= 4 ? Middle << (32 + 8 * (r - 1)) : Tail << (8 * (r - 5));
    }
    // Where a process stands: y * 64 + x.
    static constexpr std::uint64_t PlaceOf(int x, int y) {
        return static_cast<std::uint64_t>(y * 64 + x);
    }
};

inline std::uint64_t ProcessPrint(const TCell& C, int x, int y) {
    const TRegisters& R = C.Prog.Regs;
    const auto Byte = [&](int r, int Shift) { return std::uint64_t{R[r]} << Shift; };
    const std::uint64_t Head = std::uint64_t{C.Owner} | std::uint64_t{C.Dir} << 8 |
                               std::uint64_t{C.Done} << 24 | std::uint64_t{C.IP} << 32;
    const std::uint64_t Middle = std::uint64_t{static_cast<std::uint32_t>(C.Generation)} |
                                 Byte(1, 32) | Byte(2, 40) | Byte(3, 48) | Byte(4, 56);
    const std::uint64_t Tail = Byte(5, 0) | Byte(6, 8) | Byte(7, 16) | Byte(8, 24) | Byte(9, 32) |
                               Byte(10, 40) | Byte(11, 48) | Byte(12, 56);
    return Head * TPrintWeights::Head + Middle * TPrintWeights::Middle +
           Tail * TPrintWeights::Tail + TPrintWeights::PlaceOf(x, y) * TPrintWeights::Place;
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
    std::int32_t CyclesToSkip(const TGameState& S, bool Drew, std::int32_t Limit);

    // The fingerprint of the living processes (Fingerprint) for the sweep
    // of the next cycle to keep up to date, or null where that would be
    // wasted: while no kept state can come back (an "rnd" drew since, or
    // the counts have changed), the next cycle sweeps without it.
    std::uint64_t* PrintToKeep() { return Watching ? &Print : nullptr; }

    // The repeat found in this tournament, if any.
    const std::optional<TRepeat>& Repeat() const { return Found; }

  private:
    // A state as it was after a cycle: all of it but the clocks and the
    // cells no process has stood on, which cannot have changed since.
    struct TKept {
        std::int32_t Cycle = 0;
        std::uint64_t Print = 0;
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
};

} // namespace kvirlan
