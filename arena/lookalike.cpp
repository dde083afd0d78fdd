/*
 * Finds the ASCII character that a foreign one resembles, with its kind and its Unicode name.
 * LookAlikeOf searches a table of single characters first, then a table of digit ranges whose
 * names are put together from two parts. Both tables are constant, so lookups share no changing
 * state.
 */
#include "arena/lookalike.h"

#include <array>
#include <string_view>

namespace kvirlan {

namespace {

// One single-character look-alike. Code is compared for equality, so a capital and a small letter
// need a row each, and the row's Twin keeps the case.
struct TLookAlikeRow {
    char32_t Code;
    char Twin;
    TLookAlikeKind Kind;
    std::string_view Name;
};

// Short names that keep the table rows below on one line; Operands also serves the digits, which
// have no rows of their own.
constexpr TLookAlikeKind Letter = TLookAlikeKind::Letter;
constexpr TLookAlikeKind Minus = TLookAlikeKind::Minus;
constexpr TLookAlikeKind Operands = TLookAlikeKind::Operands;

// The letters that Cyrillic and Greek share in shape with the Latin letters
// of the mnemonics and of hexadecimal numbers, the dashes that an editor
// makes of a minus, and the commas and signs of other scripts and of
// full-width text.
// clang-format off
constexpr std::array Rows{
    TLookAlikeRow{0x0430, 'a', Letter, "Cyrillic small letter a"},
    TLookAlikeRow{0x0435, 'e', Letter, "Cyrillic small letter ie"},
    TLookAlikeRow{0x043A, 'k', Letter, "Cyrillic small letter ka"},
    TLookAlikeRow{0x043E, 'o', Letter, "Cyrillic small letter o"},
    TLookAlikeRow{0x0440, 'p', Letter, "Cyrillic small letter er"},
    TLookAlikeRow{0x0441, 'c', Letter, "Cyrillic small letter es"},
    TLookAlikeRow{0x0443, 'y', Letter, "Cyrillic small letter u"},
    TLookAlikeRow{0x0445, 'x', Letter, "Cyrillic small letter ha"},
    TLookAlikeRow{0x0455, 's', Letter, "Cyrillic small letter dze"},
    TLookAlikeRow{0x0456, 'i', Letter, "Cyrillic small letter byelorussian-ukrainian i"},
    TLookAlikeRow{0x0458, 'j', Letter, "Cyrillic small letter je"},
    TLookAlikeRow{0x0410, 'A', Letter, "Cyrillic capital letter a"},
    TLookAlikeRow{0x0412, 'B', Letter, "Cyrillic capital letter ve"},
    TLookAlikeRow{0x0415, 'E', Letter, "Cyrillic capital letter ie"},
    TLookAlikeRow{0x041A, 'K', Letter, "Cyrillic capital letter ka"},
    TLookAlikeRow{0x041C, 'M', Letter, "Cyrillic capital letter em"},
    TLookAlikeRow{0x041D, 'H', Letter, "Cyrillic capital letter en"},
    TLookAlikeRow{0x041E, 'O', Letter, "Cyrillic capital letter o"},
    TLookAlikeRow{0x0420, 'P', Letter, "Cyrillic capital letter er"},
    TLookAlikeRow{0x0421, 'C', Letter, "Cyrillic capital letter es"},
    TLookAlikeRow{0x0422, 'T', Letter, "Cyrillic capital letter te"},
    TLookAlikeRow{0x0425, 'X', Letter, "Cyrillic capital letter ha"},
    TLookAlikeRow{0x03BF, 'o', Letter, "Greek small letter omicron"},
    TLookAlikeRow{0x2010, '-', Minus, "hyphen"},
    TLookAlikeRow{0x2011, '-', Minus, "non-breaking hyphen"},
    TLookAlikeRow{0x2012, '-', Minus, "figure dash"},
    TLookAlikeRow{0x2013, '-', Minus, "en dash"},
    TLookAlikeRow{0x2014, '-', Minus, "em dash"},
    TLookAlikeRow{0x2212, '-', Minus, "minus sign"},
    TLookAlikeRow{0xFE63, '-', Minus, "small hyphen-minus"},
    TLookAlikeRow{0xFF0D, '-', Minus, "fullwidth hyphen-minus"},
    TLookAlikeRow{0x060C, ',', Operands, "Arabic comma"},
    TLookAlikeRow{0x201A, ',', Operands, "single low-9 quotation mark"},
    TLookAlikeRow{0x3001, ',', Operands, "ideographic comma"},
    TLookAlikeRow{0xFE50, ',', Operands, "small comma"},
    TLookAlikeRow{0xFF0C, ',', Operands, "fullwidth comma"},
    TLookAlikeRow{0xFF03, '#', Operands, "fullwidth number sign"},
    TLookAlikeRow{0xFF04, '$', Operands, "fullwidth dollar sign"},
    TLookAlikeRow{0xFF0B, '+', Operands, "fullwidth plus sign"},
};
// clang-format on

// The scripts whose ten digits lie in order from a zero, and the name
// Unicode gives them.
struct TDigitRow {
    // The digit's value is its distance from Zero, so a script fits here only if its ten digits
    // are contiguous and ascending.
    char32_t Zero;
    std::string_view Name;
};
// Name is only the first part of the full name; LookAlikeOf adds a blank and the word for the
// digit.
constexpr std::array DigitRows{
    TDigitRow{0x0660, "Arabic-Indic digit"}, TDigitRow{0x06F0, "extended Arabic-Indic digit"},
    TDigitRow{0x0966, "Devanagari digit"},   TDigitRow{0x09E6, "Bengali digit"},
    TDigitRow{0xFF10, "fullwidth digit"},    TDigitRow{0x1D7CE, "mathematical bold digit"},
};

// Indexed by the digit's value, so the order matters.
constexpr std::array<std::string_view, 10> DigitNames{"zero", "one", "two",   "three", "four",
                                                      "five", "six", "seven", "eight", "nine"};

} // namespace

// Returns nothing for a character in neither table, which includes all of ASCII. No code is in
// both tables, so the order of the two searches does not affect the result.
std::optional<TLookAlike> LookAlikeOf(char32_t Code) {
    for (const TLookAlikeRow& Row : Rows)
        if (Row.Code == Code)
            return TLookAlike{Row.Twin, Row.Kind, std::string(Row.Name)};
    for (const TDigitRow& Row : DigitRows)
        if (Code >= Row.Zero && Code < Row.Zero + 10) {
            // For 0x0663 the row starting at 0x0660 gives Digit 3, hence the twin '3' and the name
            // "Arabic-Indic digit three". The range check above keeps Digit within 0 to 9, as
            // DigitNames requires.
            const auto Digit = static_cast<std::size_t>(Code - Row.Zero);
            return TLookAlike{static_cast<char>('0' + Digit), Operands,
                              std::string(Row.Name) + " " + std::string(DigitNames[Digit])};
        }
    return std::nullopt;
}

} // namespace kvirlan
