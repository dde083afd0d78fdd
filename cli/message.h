// What the arena tool says on stderr, and the file names it puts into its
// messages. A file name is bytes: the tool opens exactly the bytes it was
// given, but a message shows them on a terminal, where a name holding ESC
// could recolour the screen or move the cursor. So every message shows
// outside text (file names, arguments) through Printable.
#pragma once

#include <string>
#include <string_view>

namespace kvirlan {

constexpr const char* ToolName = "kvirlan-arena";

// Text as a message shows it: valid UTF-8 stays as it is, except the control
// characters (U+0000..U+001F, U+007F and U+0080..U+009F); those, and every
// byte that is not part of valid UTF-8, are written as \xHH, one per byte
// (lower-case hex). The result is valid UTF-8 without control characters.
std::string Printable(std::string_view Text);

// "kvirlan-arena: MESSAGE" and a line end on stderr, MESSAGE made printable.
void ReportMessage(std::string_view Message);

// "kvirlan-arena: PATH: MESSAGE" and a line end on stderr, both printable.
void ReportFailure(std::string_view Path, std::string_view Message);

} // namespace kvirlan
