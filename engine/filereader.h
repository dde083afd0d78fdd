// Reading a program file from disk: the engine's one use of the operating
// system beyond the clock.
//
// Only a regular file is a program file: a FIFO without a writer would block
// the open and every read for ever, and a device such as /dev/zero never
// ends. So the kind of file is tested before it is opened and again on what
// was opened, the open never waits, and no more than a given number of bytes
// is read, whatever size the file tells.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kvirlan {

// Gives Take the bytes of the regular file at Path in pieces, in order, until
// the file ends or Take returns false. Fails with the message a player sees:
// "File not found", "Not a regular file", "Cannot read a folder as a program
// file", "File too large" (more than MaxSize bytes, found before or while
// reading), "Read error: <reason>", "Cannot open file: <reason>".
std::optional<std::string> ReadRegularFile(const std::string& Path, std::uintmax_t MaxSize,
                                           const std::function<bool(std::string_view)>& Take);

} // namespace kvirlan
