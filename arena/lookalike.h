// Characters that look like the ASCII a program is written in and are
// others: a Cyrillic "о" in "mоv", a Cyrillic "х" in "0х1F", an en dash in
// "jmp –7", a full-width comma between two operands, a digit of another
// script. An editor's autocorrection or a keyboard layout puts them there;
// the reader takes none of them for what it looks like, and the checker
// names each one by its number and its name.
#pragma once

#include <optional>
#include <string>

namespace kvirlan {

// Where a look-alike misleads: a letter in a mnemonic or inside a number, a
// dash before a number, and anywhere among the operands a comma, a digit or
// a sign that is not ASCII.
enum class TLookAlikeKind { Letter, Minus, Operands };

struct TLookAlike {
    char Twin; // the ASCII character it looks like
    TLookAlikeKind Kind;
    std::string Name; // its Unicode name in small letters: "Cyrillic small letter o"
};

std::optional<TLookAlike> LookAlikeOf(char32_t Code);

} // namespace kvirlan
