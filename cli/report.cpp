/*
 * Turns text stored in code page 1251 into UTF-8 for JSON or for a terminal table, one byte at a
 * time, and writes operands with their "#" mark.
 */
#include "cli/report.h"

#include "engine/codepage.h"

namespace kvirlan {

std::string StoredOperand(bool Indirect, std::int8_t Value) {
    return (Indirect ? "#" : "") + std::to_string(Value);
}

std::string PrintableName(std::string_view Cp1251Text, int& Width) {
    std::string Out;
    Width = 0;
    for (char Ch : Cp1251Text) {
        const auto Byte = static_cast<std::uint8_t>(Ch);
        AppendUtf8(Out, IsControlByte(Byte) ? U'?' : Cp1251CodePoint(Byte));
        // The code page has one byte per character, so this counts characters; the length of Out
        // would count UTF-8 bytes.
        ++Width;
    }
    return Out;
}

void AppendJsonString(std::string& Out, std::string_view Cp1251Text) {
    constexpr char Hex[] = "0123456789abcdef";
    Out += '"';
    for (char Ch : Cp1251Text) {
        const auto Byte = static_cast<std::uint8_t>(Ch);
        if (Ch == '"' || Ch == '\\') {
            Out += '\\';
            Out += Ch;
        } else if (IsControlByte(Byte)) {
            Out += "\\u00";
            Out += Hex[Byte >> 4];
            Out += Hex[Byte & 15];
        } else {
            AppendUtf8(Out, Cp1251CodePoint(Byte));
        }
    }
    Out += '"';
}

} // namespace kvirlan
