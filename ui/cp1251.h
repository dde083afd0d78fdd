// Program names as the window shows them: the bytes of code page 1251 turned
// into Qt text through the engine's table.
#pragma once

#include <QString>

#include "engine/codepage.h"

#include <string_view>

namespace kvirlan {

inline QString FromCp1251(std::string_view Text) {
    QString Result;
    Result.reserve(static_cast<qsizetype>(Text.size()));
    for (char C : Text)
        Result.append(QChar(static_cast<char16_t>(Cp1251CodePoint(static_cast<std::uint8_t>(C)))));
    return Result;
}

} // namespace kvirlan
