// The program checker: what a program author wants to hear before a game.
//
// It reads a program file as the loader does and judges what can be known
// without running it: lines that are no instruction (a process that reaches
// one stalls there for good), register numbers outside 1..12, jumps and
// "crt" slices that leave lines 1..100 or land on empty lines, operand texts
// that the reader takes differently from how they look, characters that look
// like ASCII and are others, a name line longer than the name, a name that
// will show other letters than its author wrote, and a file that is empty, is
// no text at all or holds a name in another Russian code page.
// Indirect operands are judged only by the register they name;
// their values are not known before the game.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/loader.h"

namespace kvirlan {

// A warning points at a mistake; a note says how the file was read where an
// editor's habit was read as the player meant (a byte order mark skipped, a
// UTF-8 name converted).
enum class TWarningKind { Warning, Note };

struct TWarning {
    int Line;         // file line: the name is line 1, instruction n is line n + 1
    std::string Text; // UTF-8
    TWarningKind Kind = TWarningKind::Warning;
};

// Every warning and note about a program text, in line order. NameLine is
// the whole name line as the loader read it (CRs dropped, cut at a Ctrl-Z),
// byte for byte as in the file; Text keeps only the first characters of it,
// which stand for it when it is not given.
std::vector<TWarning> CheckProgramText(const TProgramText& Text,
                                       std::optional<std::string_view> NameLine = std::nullopt);

// Every warning and note about a program file's bytes: first what the bytes
// say of the file as a whole (it is empty, saved as UTF-16, or binary, and
// then nothing more), else those of CheckProgramText about the text the
// loader reads from them.
std::vector<TWarning> CheckProgramFile(std::string_view Bytes);

// The whole name line of a program file's bytes, read by the loader's rules.
std::string WholeNameLine(std::string_view Bytes);

} // namespace kvirlan
