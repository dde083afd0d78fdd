#include "cli/message.h"

#include <cstdint>
#include <cstdio>

namespace kvirlan {

namespace {

// The length of the valid UTF-8 sequence at the start of Text with its code
// point, or 0 when it is not one: no overlong forms, no surrogates, nothing
// above U+10FFFF.
std::size_t Utf8Sequence(std::string_view Text, char32_t& Code) {
    const auto Lead = static_cast<std::uint8_t>(Text[0]);
    std::size_t Length = 0;
    char32_t Least = 0;
    if (Lead < 0x80) {
        Code = Lead;
        return 1;
    } else if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2, Code = Lead & 0x1Fu, Least = 0x80;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3, Code = Lead & 0x0Fu, Least = 0x800;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4, Code = Lead & 0x07u, Least = 0x10000;
    } else {
        return 0;
    }
    if (Text.size() < Length)
        return 0;
    for (std::size_t i = 1; i < Length; ++i) {
        const auto Byte = static_cast<std::uint8_t>(Text[i]);
        if ((Byte & 0xC0) != 0x80)
            return 0;
        Code = Code << 6 | (Byte & 0x3Fu);
    }
    if (Code < Least || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return 0;
    return Length;
}

constexpr bool IsControl(char32_t Code) {
    return Code < 0x20 || (Code >= 0x7F && Code <= 0x9F);
}

} // namespace

std::string Printable(std::string_view Text) {
    constexpr char Hex[] = "0123456789abcdef";
    std::string Out;
    Out.reserve(Text.size());
    while (!Text.empty()) {
        char32_t Code = 0;
        std::size_t Length = Utf8Sequence(Text, Code);
        if (Length > 0 && !IsControl(Code)) {
            Out.append(Text.substr(0, Length));
        } else {
            // A control character is escaped byte by byte, as is a byte that
            // begins no valid sequence.
            Length = Length > 0 ? Length : 1;
            for (std::size_t i = 0; i < Length; ++i) {
                const auto Byte = static_cast<std::uint8_t>(Text[i]);
                Out += "\\x";
                Out += Hex[Byte >> 4];
                Out += Hex[Byte & 15];
            }
        }
        Text.remove_prefix(Length);
    }
    return Out;
}

void ReportMessage(std::string_view Message) {
    const std::string Line = std::string(ToolName) + ": " + Printable(Message) + "\n";
    std::fputs(Line.c_str(), stderr);
}

void ReportFailure(std::string_view Path, std::string_view Message) {
    const std::string Line =
        std::string(ToolName) + ": " + Printable(Path) + ": " + Printable(Message) + "\n";
    std::fputs(Line.c_str(), stderr);
}

} // namespace kvirlan
