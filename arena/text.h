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
#include <vector>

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

// The characters of a UTF-8 text: every byte but the continuation bytes
// begins one.
std::size_t CharacterCount(std::string_view Utf8Text);

// How a line of a program file was written. The loader reads an instruction
// line byte by byte whatever it holds, but its author may have typed it in
// UTF-8, as editors write today, and wants to see it as typed: a line that
// is valid UTF-8 as a whole (no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short) is taken for UTF-8, any other for code
// page 1251, the file's own. ASCII reads the same either way.
enum class TLineEncoding { Cp1251, Utf8 };
TLineEncoding EncodingOf(std::string_view Line);

// One character of a line as its author wrote it: its code point and its
// bytes in the line.
struct TWrittenCharacter {
    char32_t Code = 0;
    std::string_view Bytes;
};

// Whether Character is a control character: in UTF-8 U+0000..U+001F, U+007F
// and U+0080..U+009F; in code page 1251, which puts letters and signs at
// 0x80..0x9F, only the bytes 0x00..0x1F and 0x7F.
bool IsControlCharacter(const TWrittenCharacter& Character, TLineEncoding Encoding);

// The characters of Text, a line or a piece of one cut at whole characters,
// in the line's encoding. In UTF-8 a byte that begins no valid sequence is
// taken as code page 1251, so that every byte belongs to a character.
std::vector<TWrittenCharacter> WrittenCharacters(std::string_view Text, TLineEncoding Encoding);

// The piece of Line that Piece, a view into Line, stands in, widened to the
// whole characters it begins or ends inside of, so that no character is
// split when it is shown.
std::string_view WholeCharacters(std::string_view Line, TLineEncoding Encoding,
                                 std::string_view Piece);

// The first Count characters of Line (all of it when it has fewer).
std::string_view FirstCharacters(std::string_view Line, TLineEncoding Encoding, std::size_t Count);

// Text of a line in that encoding for a terminal, as PrintableName shows a
// name: in UTF-8, control characters (U+0080..U+009F too, in a UTF-8 line)
// as "?", one for each character.
std::string PrintableText(std::string_view Text, TLineEncoding Encoding);

// The program column of a table of programs (tournament, hill): every name
// as PrintableName shows it, padded to NameLength characters; where two
// programs show the same name (versions of one program, or one file given
// twice), their files follow their names, shown Printable, so that they can
// be told apart. A program without a file in Files shows none. Every text
// of the column is Width characters wide, NameLength at least.
struct TProgramColumn {
    std::vector<std::string> Texts;
    std::size_t Width = 0;
};
TProgramColumn ProgramColumn(std::span<const std::string> Cp1251Names,
                             std::span<const std::string> Files);

// The JSON string literal of a code page 1251 text, converted to UTF-8: \" and
// \\ escaped, control characters as \u00xx.
void AppendJsonString(std::string& Out, std::string_view Cp1251Text);

// The JSON string literal of a UTF-8 text (a file name made Printable): \"
// and \\ escaped, control characters as \u00xx, everything else as it is.
void AppendJsonText(std::string& Out, std::string_view Utf8Text);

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
