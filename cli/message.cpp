/*
 * Builds each stderr line whole before a single fputs; only the caller's text goes through
 * Printable, not the tool's name or the separators.
 */
#include "cli/message.h"

#include <cstdio>

namespace kvirlan {

void ReportMessage(std::string_view Message) {
    const std::string Line = std::string(ToolName) + ": " + Printable(Message) + "\n";
    std::fputs(Line.c_str(), stderr);
}

void ReportFailure(std::string_view Path, std::string_view Message) {
    const std::string Line =
        std::string(ToolName) + ": " + Printable(Path) + ": " + Printable(Message) + "\n";
    std::fputs(Line.c_str(), stderr);
}

} // namespace kvirlan
