// How the arena tool writes text: numbers and names into JSON, names into
// the tables of a terminal, outside text (file names, arguments) into its
// messages, and the columns of its tables. Every command writes through
// these, so that a name or a byte looks the same in every output.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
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

// The name that a mistyped Typed most likely meant, for a "did you mean"
// hint: one MaxSlips slips away at most (a letter wrong, missing, added, or
// two letters swapped; capitals count as small letters), the nearest first
// and the earliest among equals; else, when Typed has three letters or more,
// the first name it begins. None when no name is that near.
std::optional<std::string_view>
NearestName(std::string_view Typed, std::span<const std::string_view> Names, std::size_t MaxSlips);

// The slips a name of Length letters may have and still be recognised: one
// up to four letters, two beyond.
constexpr std::size_t SlipsAllowed(std::size_t Length) {
    return Length <= 4 ? 1 : 2;
}

// Items as a sentence lists them: "a", "a and b", "a, b and c".
std::string Listed(std::span<const std::string_view> Items);

} // namespace kvirlan
