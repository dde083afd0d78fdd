// How the arena tool writes the texts of a game into its output: names in
// JSON and in tables, operands as stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvirlan {

// The JSON string literal of a code page 1251 text, converted to UTF-8: \" and
// \\ escaped, control characters as \u00xx.
void AppendJsonString(std::string& Out, std::string_view Cp1251Text);

// A program's name for a table in the terminal: converted to UTF-8, control
// characters shown as "?". Width receives the number of characters it
// takes on screen.
std::string PrintableName(std::string_view Cp1251Text, int& Width);

// An operand as the reader stored it: "#3", "-56".
std::string StoredOperand(bool Indirect, std::int8_t Value);

} // namespace kvirlan
