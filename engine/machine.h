// The process machine: the rule book of the game.
#pragma once

#include <cstdint>

#include "records.h"

namespace kvirlan {

// One sweep: every process on the field executes one instruction of its own
// code, row by row from the top, left to right within a row, and each effect
// changes the field at once.
void SweepField(TGameState& S);

// How an instruction that acts on the cell ahead came out: it did what it
// does (moved, killed, created), or could not, and why. Every other
// instruction always does what it does; a line that is no instruction
// stalls its process.
enum class TOutcome : std::uint8_t {
    Done,
    Edge,     // the process faces the edge
    Occupied, // a process stands in the cell ahead (mov, crt)
    Free,     // the cell ahead is free (kll)
    FacesUs,  // the process ahead faces this one (kll)
    Stalled,  // the line is no instruction
};

// One instruction executed, with what it did. The fields after Outcome are
// those that the instruction gives a meaning; the others are 0.
struct TExecuted {
    int x = 0, y = 0;         // the cell the process stood on when it acted
    std::uint8_t Owner = 0;   // its program
    std::uint8_t Line = 0;    // the line executed (or stalled on), as IP counts
    TInstruction Instruction; // that line as the machine read it; empty outside 1..100
    TOutcome Outcome = TOutcome::Done;
    std::int8_t A = 0, B = 0;    // the operands' values, read before the instruction acted
    std::uint8_t NextIP = 0;     // the line it goes on at
    std::uint8_t Dir = 0;        // the direction it faces afterwards
    int AheadX = 0, AheadY = 0;  // the cell ahead (mov, kll, crt, scn), 0 at the edge
    std::uint8_t Victim = 0;     // kll: the program of the process removed
    int Register = 0;            // rnd, set, add, scn: the register written...
    bool Written = false;        // ...when it exists
    std::uint8_t Value = 0;      // ...and what it holds now
    std::int32_t Generation = 0; // crt: the child's generation
};

// Hears every instruction that a sweep executes, in the order executed.
class TMachineObserver {
  public:
    virtual ~TMachineObserver() = default;
    virtual void Executed(const TExecuted& Step) = 0;
};

// The same sweep, telling Observer what every process did. The sweep
// without an observer is compiled apart and pays nothing for it.
void SweepField(TGameState& S, TMachineObserver& Observer);

// The same sweep, keeping Print, the fingerprint of the living processes
// (Fingerprint in repeats.h), up to date as the processes act: what it was
// for the field before the sweep, it is for the field after it.
void SweepField(TGameState& S, std::uint64_t& Print);

// Marks every cell of the square in use free and changes nothing else in the
// cells: a child later created there finds the old registers and code.
void ClearField(TGameState& S);

} // namespace kvirlan
