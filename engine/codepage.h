// Program files, and so program names, are 8-bit text in Windows code page
// 1251, and the engine keeps them so. The window shows them and the arena
// tool prints them through this one table. Editors today write UTF-8, which
// the loader recognises in a name line and the arena tool writes: its one
// strict decoder is here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvirlan {

// The Unicode code point of one code page 1251 byte. The one byte that the
// code page leaves undefined, 0x98, becomes U+FFFD.
char32_t Cp1251CodePoint(std::uint8_t Byte);

// The code page 1251 byte of code point C, if the code page has one. U+FFFD,
// which stands in for the undefined byte 0x98, has none.
std::optional<std::uint8_t> Cp1251Byte(char32_t C);

// The control characters: bytes 0x00..0x1F and 0x7F. Code page 1251 puts
// letters and signs at 0x80..0x9F, so it has no others.
constexpr bool IsControlByte(std::uint8_t Byte) {
    return Byte < 0x20 || Byte == 0x7F;
}

// Appends the UTF-8 form of code point C to Out.
void AppendUtf8(std::string& Out, char32_t C);

// One character of UTF-8 text: its code point and the bytes it takes.
struct TUtf8Character {
    char32_t Code = 0;
    std::size_t Length = 0;
};

// The number of bytes (1 to 4) of the UTF-8 sequence that begins with Lead;
// 0 when no valid sequence begins with it.
std::size_t Utf8Length(std::uint8_t Lead);

// The character at the start of Text, when a valid UTF-8 sequence begins
// there: no overlong form, no surrogate, nothing above U+10FFFF. None for
// anything else, a sequence cut short included.
std::optional<TUtf8Character> DecodeUtf8(std::string_view Text);

// Whether the whole of Text is valid UTF-8 in the sense of DecodeUtf8; the
// empty text is.
bool IsValidUtf8(std::string_view Text);

// Text in code page 1251, every byte converted to UTF-8 (0x98 as U+FFFD).
std::string Cp1251ToUtf8(std::string_view Text);

} // namespace kvirlan
