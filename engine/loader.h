// Reading program files (.prg).
//
// A program file is 8-bit text in code page 1251: line 1 is the program's
// name (its first 10 characters are kept), every further line is one
// instruction, at most 100 of them. Lines end at LF; a CR is never part of a
// line; a Ctrl-Z at the start of a line ends the file. Two things that editors
// do are read as the player meant: a UTF-8 byte order mark that opens the
// file is skipped, and a name line written in UTF-8 is converted to the code
// page (TProgramText says when).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace kvirlan {

// The largest program file the loader reads: far above any real program
// (100 lines of a few characters), and small enough that no file can flood
// the memory of the window or the arena tool.
constexpr std::uintmax_t MaxProgramFileSize = 4 * 1024 * 1024;

// A program file as the loader keeps it. Reading keeps only what a program
// can hold: the name's first NameLength characters and the first MaxLines
// instruction lines, each without its line end; what lies beyond is read and
// counted, not stored. A text put together by hand may hold more; the loader
// and the checker then take what a program can hold.
struct TProgramText {
    // In code page 1251: the name line's bytes, or its characters converted
    // from UTF-8 when the line was read as UTF-8 (NameFromUtf8).
    std::string NameLine;
    std::vector<std::string> Lines;
    // Characters of the name line after NameLine, and instruction lines
    // after Lines, that were read but not kept.
    std::size_t DroppedNameLength = 0;
    std::size_t DroppedLineCount = 0;
    // The file began with a UTF-8 byte order mark, which was skipped.
    bool ByteOrderMark = false;
    // The name line was valid UTF-8 with letters beyond ASCII, all of which
    // code page 1251 has, and was converted to it as a whole.
    bool NameFromUtf8 = false;
    // The first character of a name line that was valid UTF-8, with letters
    // beyond ASCII, but held this one that code page 1251 lacks: the line was
    // kept byte for byte and its name shows other letters. 0 otherwise.
    char32_t NameOutsideCodePage = 0;
};

// Splits the bytes of a program file into its lines, by the rules above:
// a UTF-8 byte order mark at the start is skipped, a UTF-8 name line is
// converted, and only what a program holds is kept.
TProgramText SplitProgramText(std::string_view Bytes);

// Reads a program file. Only a regular file of at most MaxProgramFileSize
// bytes is read, and nothing can block: a FIFO or a device is refused
// without waiting for it. Fails with the message a player sees: "File not
// found", "Not a regular file", "Cannot read a folder as a program file",
// "File too large", "Read error: <reason>", "Cannot open file: <reason>", and
// for a file saved as UTF-16 (LooksLikeUtf16), whose every letter would be
// read as two bytes, Utf16FileMessage; no exception escapes.
constexpr const char* Utf16FileMessage = "Saved as UTF-16: save it as UTF-8 or Windows-1251";

// Whether a file that begins with Start (its first bytes, up to
// Utf16SniffLength of them) was saved as UTF-16: it opens with the byte order
// mark FF FE or FE FF and has a NUL among those bytes, or, without a mark,
// half its two-byte pairs or more hold a NUL on the same side (an ASCII
// letter in UTF-16), none on the other and no pair is two NULs. A program in
// code page 1251 or UTF-8 has no NULs at all.
constexpr std::size_t Utf16SniffLength = 512;
bool LooksLikeUtf16(std::string_view Start);

struct TReadResult {
    TProgramText Text;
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
