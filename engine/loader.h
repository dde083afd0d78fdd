// Reading program files (.prg).
//
// A program file is 8-bit text in code page 1251: line 1 is the program's
// name (its first 10 characters are kept), every further line is one
// instruction, at most 100 of them. Lines end at LF; a CR is never part of a
// line; a Ctrl-Z at the start of a line ends the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace kvirlan {

// The lines of a program file as the loader reads them: the name line and
// every instruction line, also those past the 100th (which the loader
// ignores), each without its line end.
struct TProgramText {
    std::string NameLine;
    std::vector<std::string> Lines;
};

// Splits the bytes of a program file into its lines.
TProgramText SplitProgramText(std::string_view Bytes);

// Reads a whole file. Fails with the message a player sees: "File not found"
// for a missing file, a clear message for anything else.
struct TReadResult {
    std::string Bytes;
    std::optional<std::string> Error;
};
TReadResult ReadProgramFile(const std::string& Path);

// Reads the file at Path into slot ProgramCount + 1, which becomes the last
// loaded program (the caller makes sure ProgramCount < 15). A load is all or
// nothing: on failure ProgramCount and every slot stay as they were and the
// failure's message comes back. A reused slot keeps the previous program's
// lines after the new program's last line.
std::optional<std::string> LoadProgram(TGameState& S, const std::string& Path);

// Stores an already read program text into slot ProgramCount + 1.
void StoreProgram(TGameState& S, const TProgramText& Text);

// One instruction line, without its line end, as the loader stores it.
TInstruction ParseInstruction(std::string_view Line);

// The number in Text, by the reader's rules: leading blanks, one sign, a
// hexadecimal prefix ("$", "x", "X", "0x", "0X"), digits in 32-bit arithmetic.
// Never fails: text that is no number gives what could be read.
std::int32_t ReadNumber(std::string_view Text);

} // namespace kvirlan
