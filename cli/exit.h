// The exit statuses of kvirlan-arena, which scripts test (docs/arena.md).
#pragma once

#include <csignal>

namespace kvirlan {

constexpr int ExitDone = 0;
// A file could not be read or written, or check warned.
constexpr int ExitFailed = 1;
// A command line that the tool does not accept.
constexpr int ExitUsage = 2;
// A tournament, hill or evolve that Ctrl-C stopped after printing what it
// played:
// 128 + SIGINT, as a shell reports a program that the signal ended.
constexpr int ExitInterrupted = 128 + SIGINT;

// The statuses with what each means, as every --help ends.
struct TExitStatus {
    int Status;
    const char* Meaning;
};

constexpr TExitStatus ExitStatuses[] = {
    {ExitDone, "done"},
    {ExitFailed, "a file could not be read or written, or check warned"},
    {ExitUsage, "a usage error"},
    {ExitInterrupted,
     "a tournament, hill or evolve stopped by Ctrl-C, after printing what it played"},
};

} // namespace kvirlan
