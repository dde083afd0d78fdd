// The trace command: a game told instruction by instruction, in the
// machine's own words (the engine's observer of the sweep), so that a
// program's author can follow why a process does what it does.
//
// Lines are numbered as in the program file, as check numbers them: the
// name is line 1, instruction line n is file line n + 1. A child's lines
// are numbered the same way, from its own code: its first line is line 2.
// A line is shown as its author wrote it, also where the machine holds only
// the first bytes of what was typed in UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "engine/loader.h"
#include "engine/machine.h"
#include "engine/records.h"

namespace kvirlan {

// The instruction of a line as the machine holds it: the mnemonic, then the
// operands the instruction uses, each as stored ("trn 1", "set 3,#2"); a line
// that is no instruction shows the operands written, an empty one
// "(empty)". Mnemonic, when given, is how the line's author wrote the
// mnemonic (TWrittenMnemonics); else the machine's bytes show in code page
// 1251.
std::string InstructionText(const TInstruction& I,
                            std::optional<std::string_view> Mnemonic = std::nullopt);

// What a step did, in trace's words, from what the machine reported of it
// alone: "moved to (5, 18)", "could not kill (the process at (3, 4) faces
// us)", "stalls for good: the line is empty", ... Mnemonic as for
// InstructionText.
std::string DescribeStep(const TExecuted& Step,
                         std::optional<std::string_view> Mnemonic = std::nullopt);

// How the mnemonics of the loaded programs' lines were written. The reader
// keeps a line's first three bytes as its mnemonic, and shown in code page
// 1251, the file's own, they are what the author wrote; but a line typed in
// UTF-8 whose mnemonic is not ASCII ("ьщм" takes six bytes) would show the
// half of it that the machine holds as other letters. Such a line's mnemonic
// is taken from the file instead: its first three characters as written.
// Every line a process holds is a copy of a line of some program (or
// empty), so it is found there.
class TWrittenMnemonics {
  public:
    TWrittenMnemonics() = default;
    // Sources: the program texts of slots 1, 2, ... as the loader read them.
    explicit TWrittenMnemonics(std::span<const TProgramText> Sources);
    // The mnemonic of I as its author wrote it, for a process of program
    // Owner on its instruction line Line: that line of that program when it
    // holds I, else the first line of that program, then of any, that holds
    // I; the machine's bytes in code page 1251 when none does.
    std::string Of(const TInstruction& I, int Owner, int Line) const;

  private:
    struct TWritten {
        int Slot;
        int Line;
        TInstruction Instruction;
        std::string Mnemonic; // UTF-8, control characters as "?"
    };
    std::vector<TWritten> Lines; // only those that show otherwise
};

// Which stalls trace has told. A process that stalls is told once, in the
// first cycle told in which it stands there, and not again while it stays;
// since only a kill removes it, a process that stalls in that cell after a
// kill there is another one, and is told again.
class TStallsTold {
  public:
    // Hears every step the machine executes, told or not.
    void Hear(const TExecuted& Step);
    // Whether a step to be told is told: every step but a stall told before.
    bool Tell(const TExecuted& Step);

  private:
    // Bit x of Told[y - 1]: the process on (x, y) has been told stalling.
    std::array<std::uint64_t, MaxFieldSize> Told{};
};

struct TTraceOptions {
    std::int32_t From = 1; // the first cycle told
    int Only = 0;          // 0: every program's processes; else only program Only's
    // The program texts of slots 1, 2, ..., as the loader read them, so that
    // lines show as their authors wrote them; none: as the machine holds
    // them.
    std::span<const TProgramText> Sources;
};

// Plays the game that PlayTimedGame plays with the same arguments, ending in
// the same state, and appends to Out one line for every instruction that a
// process executes in the cycles from Options.From on (a process that
// stalls is told once, when it first stalls there), then a last line with
// the outcome. The columns keep their places: the cycle is as wide as
// CycleLimit, the instruction as the longest line of the loaded programs.
// Write, when given, is handed Out whenever it has grown large, to write it
// out and empty it. Stop as for PlayTimedGame: a game stopped gets no last
// line.
void TraceGame(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
               const TTraceOptions& Options, std::string& Out,
               const std::function<void(std::string&)>& Write = {},
               const std::function<bool()>& Stop = {});

TRun DefineTrace(TCommandLine& Line);

} // namespace kvirlan
