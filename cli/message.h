// What the arena tool says on stderr, and the file names it puts into its
// messages. A file name is bytes: the tool opens exactly the bytes it was
// given, but a message shows them on a terminal, where a name holding ESC
// could recolour the screen or move the cursor. So every message shows
// outside text (file names, arguments) through Printable (arena/text.h).
#pragma once

#include <string>
#include <string_view>

#include "arena/text.h"

namespace kvirlan {

constexpr const char* ToolName = "kvirlan-arena";

// "kvirlan-arena: MESSAGE" and a line end on stderr, MESSAGE made printable.
void ReportMessage(std::string_view Message);

// "kvirlan-arena: PATH: MESSAGE" and a line end on stderr, both printable.
void ReportFailure(std::string_view Path, std::string_view Message);

} // namespace kvirlan
