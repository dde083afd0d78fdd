/*
 * Maps text typed in the Russian layout to the characters the same keys give in the Latin one, by
 * looking up each letter's small form in RussianLayout and restoring its case.
 */
#include "arena/keyboard.h"

#include <algorithm>

namespace kvirlan {

namespace {

// The small letter of a Russian capital: А..Я lie 32 below а..я, and Ё has
// its own place.
constexpr char32_t SmallLetter(char32_t C) {
    if (C >= U'А' && C <= U'Я')
        return C + (U'а' - U'А');
    return C == U'Ё' ? U'ё' : C;
}

} // namespace

std::optional<std::string> LatinTwin(std::u32string_view Text) {
    std::string Twin;
    bool Russian = false;
    for (const char32_t C : Text) {
        if (C < 0x80) {
            Twin += static_cast<char>(C);
            continue;
        }
        const char32_t Small = SmallLetter(C);
        const auto Key = std::find_if(RussianLayout.begin(), RussianLayout.end(),
                                      [&](const TKeyTwin& K) { return K.Russian == Small; });
        if (Key == RussianLayout.end())
            return std::nullopt;
        char Latin = Key->Latin;
        // A capital needs a letter key: "Ф" gives 'A', but "Ж" sits on ';' and makes the whole
        // text fail.
        if (Small != C) {
            if (Latin < 'a' || Latin > 'z')
                return std::nullopt;
            Latin = static_cast<char>(Latin - 'a' + 'A');
        }
        Twin += Latin;
        Russian = true;
    }
    // Pure ASCII or empty text has nothing to convert, so it gives no twin.
    if (!Russian)
        return std::nullopt;
    return Twin;
}

} // namespace kvirlan
