// How the arena tool makes its files (the pictures of render, the evolver's
// folders): whole or not at all, so that a full disk or a device that
// refuses the bytes is reported the same way everywhere, and no command
// leaves a cut file behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvirlan {

// Writes Bytes into the file Path, whole or not at all: they go into a new
// file beside it (in the folder of the file a symbolic link leads to), which
// then takes the place of the old, with the old file's permissions. A
// target that is no regular file (a device such as /dev/full or /dev/null, a
// FIFO, a terminal) cannot be replaced, so the bytes are written into it
// directly. Returns the system's reason when the bytes could not all be
// written; a failure leaves the target as it was and no new file behind,
// also when Ctrl-C or a termination signal arrives while it writes.
std::optional<std::string> WriteWholeFile(const std::string& Path, std::string_view Bytes);

// Ends the tool by Signal as the signal's default action does, after
// removing the new file that WriteWholeFile is writing; while the file is
// being made, the signal waits until the open has returned (and this
// returns). For the tool's own signal handlers that end it (the second
// Ctrl-C), which the writer's do not replace: it only does what a signal
// handler may.
void EndBySignal(int Signal);

// For tests only: Hook, when not null, is called by WriteWholeFile right
// after its new file has been made, before a byte goes into it, so that a
// test can send a signal at that very moment. The tool never sets it.
void SetFileMadeHookForTests(void (*Hook)());

// Whether the paths A and B name the same existing file (the same device and
// inode, symbolic links followed), however differently they are written.
bool SameFile(const std::string& A, const std::string& B);

} // namespace kvirlan
