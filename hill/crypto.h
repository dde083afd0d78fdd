// What the hill needs of cryptography: the SHA-256 that names a program and
// keeps a token's hash, and the random bytes of tokens and leases (from the
// system's generator, through OpenSSL).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvirlan::hill {

// Lower-case hexadecimal.
std::string Sha256Hex(std::string_view Bytes);
std::string HexOf(std::string_view Bytes);
// The bytes of a hexadecimal text, none where it is not one.
std::optional<std::string> BytesOfHex(std::string_view Hex);
// Count random bytes, in hexadecimal.
std::string RandomHex(std::size_t Count);

} // namespace kvirlan::hill
