// The Russian keyboard layout (ЙЦУКЕН) against the Latin one (QWERTY). A
// player who forgets to switch the layout back types "ьщм" for "mov" and
// "лдд" for "kll": the same keys, the other layout's letters. The checker
// names the instruction that such a line was meant to be.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kvirlan {

// A Russian letter and the key it shares on a QWERTY keyboard.
struct TKeyTwin {
    char32_t Russian; // a small letter
    char Latin;       // the key's character without Shift
};

// The 33 letters of the Russian alphabet, a line for each row of the
// keyboard from the top, left to right within a row; "ё" on its key left
// of "1".
// clang-format off
constexpr std::array<TKeyTwin, 33> RussianLayout{{
    {U'й', 'q'}, {U'ц', 'w'}, {U'у', 'e'}, {U'к', 'r'}, {U'е', 't'}, {U'н', 'y'}, {U'г', 'u'}, {U'ш', 'i'}, {U'щ', 'o'}, {U'з', 'p'}, {U'х', '['}, {U'ъ', ']'},
    {U'ф', 'a'}, {U'ы', 's'}, {U'в', 'd'}, {U'а', 'f'}, {U'п', 'g'}, {U'р', 'h'}, {U'о', 'j'}, {U'л', 'k'}, {U'д', 'l'}, {U'ж', ';'}, {U'э', '\''},
    {U'я', 'z'}, {U'ч', 'x'}, {U'с', 'c'}, {U'м', 'v'}, {U'и', 'b'}, {U'т', 'n'}, {U'ь', 'm'}, {U'б', ','}, {U'ю', '.'},
    {U'ё', '`'},
}};
// clang-format on

// What the keys that typed Text give in the Latin layout: every Russian
// letter becomes its key's character (a capital letter for a capital), and
// ASCII stays as it is. None when Text holds no Russian letter, or a
// character that has no twin (another script, a capital on a key that has
// no letter).
std::optional<std::string> LatinTwin(std::u32string_view Text);

} // namespace kvirlan
