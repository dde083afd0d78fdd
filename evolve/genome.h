// The programs the evolver breeds: their lines, how they are drawn at random,
// mutated and crossed, and how they are written as program files.
//
// A program is its list of instruction lines, exactly as the loader reads
// them back from the file the evolver writes: every line is kept in the one
// form that the writer gives it ("set 3,#2", "jmp -5", "mov"), so that what
// was bred, what was played and what lies in the file are the same program.
// A line that is none of the ten instructions (it can only come from a
// program given to start from) is kept as what it does, a line that stalls
// its process, and written as an empty line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/loader.h"
#include "engine/records.h"
#include "evolve/random.h"

namespace kvirlan {

using TGenome = std::vector<TInstruction>;

// The line a program file holds for I: the mnemonic, then the operands the
// instruction uses, each a decimal number -128..127, "#" before one that
// names a register. An instruction that uses no operand is its mnemonic
// alone; a line that is no instruction is empty.
std::string InstructionText(const TInstruction& I);

// I as the loader reads back its line: the operands that the instruction
// does not use are dropped, the text of a line that is no instruction too.
TInstruction Canonical(const TInstruction& I);

// A program text read by the loader, as the evolver keeps it: its lines
// (at most 100) in their written form. A program without lines gets one
// line that stalls, which is what its process does.
TGenome GenomeFromText(const TProgramText& Text);

// The lines of Genome as the loader reads them from a file, with the name
// line Name (code page 1251, at most 10 characters).
TProgramText GenomeText(std::string_view Name, const TGenome& Genome);

// The bytes of the program file: Name on the first line, then the lines,
// each ending in CR LF, in code page 1251.
std::string ProgramFileBytes(std::string_view Name, const TGenome& Genome);

// FNV-1a (64 bits) of the instruction lines as the file holds them, the name
// left out: two programs with the same hash play the same.
std::uint64_t GenomeHash(const TGenome& Genome);

// The hash as 16 lower-case hexadecimal digits.
std::string HashText(std::uint64_t Hash);

// A readable name for the program numbered Id: three Russian syllables in
// code page 1251 («Ровеки»), the same for the same Id everywhere.
std::string GeneratedName(std::uint64_t Id);

// Text as the name line of a program file reads it: converted from UTF-8 to
// code page 1251 where the loader converts a name line. None when it
// cannot be a program's name: empty, a control character, more than 10
// characters, or a name that its file would not read back as it is.
std::optional<std::string> ProgramName(std::string_view Text);

// A random program of a few lines.
TGenome RandomGenome(TRandom& Random);

// Changes Genome a little: one or more of an instruction replaced, an
// operand changed within its range, a "#" added or dropped, a line
// inserted, deleted, duplicated or swapped, so that it is another program.
// Genome never grows beyond MaxLines nor shrinks below one line.
void Mutate(TGenome& Genome, TRandom& Random);

// A child of two parents: a head of First followed by a tail of Second, cut
// at places drawn at random, at most MaxLines long and at least one line.
TGenome Crossover(const TGenome& First, const TGenome& Second, TRandom& Random);

} // namespace kvirlan
