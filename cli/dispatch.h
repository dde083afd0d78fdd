// kvirlan-arena's command line: the command named by the first argument, its
// options read by the tool's rules, and the command run; or, on a mistake,
// what went wrong, the nearest command or option meant, and the usage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace kvirlan {

// The name of the command that shows the tool's help or a command's, beside
// those of the table.
constexpr const char* HelpCommand = "help";

// The option parser of the whole command line: a parser for every command
// of the table, with its options, then one for help. The bash completion is
// made from it too, so that it knows what the tool knows.
struct TParser {
    TParser();
    ~TParser();
    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;

    std::unique_ptr<CLI::App> App;
    // The commands' parsers in the order of the table, help's last.
    std::vector<CLI::App*> Commands;
    // What runs each command of the table.
    std::vector<TRun> Runs;
    // What help was asked about.
    std::vector<std::string> HelpTopics;
};

std::unique_ptr<TParser> MakeParser(const TToolParts& Parts);

// Runs the command line of the tool; its exit status.
int ArenaMain(int argc, char** argv, const TToolParts& Parts);

} // namespace kvirlan
