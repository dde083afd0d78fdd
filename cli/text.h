// How the arena tool writes text: numbers and names into JSON, names into
// the tables of a terminal, outside text (file names, arguments) into its
// messages, and the columns of its tables. Every command writes through
// these, so that a name or a byte looks the same in every output.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvirlan {

// A number in decimal, as JSON and the tables write it.
template <typename T> void AppendNumber(std::string& Out, T Value) {
    char Buffer[24];
    const auto Written = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    Out.append(Buffer, Written.ptr);
}

enum class THexDigits { Lower, Upper };

// The two hexadecimal digits of Byte.
void AppendHex(std::string& Out, std::uint8_t Byte, THexDigits Digits = THexDigits::Lower);

// Text in a column of Width characters on screen (UTF-8 characters, which
// a terminal shows one cell wide each), blanks after it or before it; a
// longer text stays as it is.
std::string LeftAligned(std::string_view Text, std::size_t Width);
std::string RightAligned(std::string_view Text, std::size_t Width);

// Text as a message shows it: valid UTF-8 stays as it is, except the control
// characters (U+0000..U+001F, U+007F and U+0080..U+009F); those, and every
// byte that is not part of valid UTF-8, are written as \xHH, one per byte
// (lower-case hex). The result is valid UTF-8 without control characters.
std::string Printable(std::string_view Text);

// A code page 1251 text (a program's name, a mnemonic) for a terminal:
// converted to UTF-8, control characters shown as "?", one character on
// screen for every byte.
std::string PrintableName(std::string_view Cp1251Text);

// The JSON string literal of a code page 1251 text, converted to UTF-8: \" and
// \\ escaped, control characters as \u00xx.
void AppendJsonString(std::string& Out, std::string_view Cp1251Text);

// An operand as the reader stored it: "#3", "-56".
std::string StoredOperand(bool Indirect, std::int8_t Value);

} // namespace kvirlan
