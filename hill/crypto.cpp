/*
 * Turns bytes into hexadecimal and back, and hashes or draws bytes through OpenSSL; digests and
 * random bytes both leave through HexOf, and a failure reported by OpenSSL is thrown, not
 * returned.
 */
#include "hill/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace kvirlan::hill {

std::string HexOf(std::string_view Bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string Out;
    Out.reserve(Bytes.size() * 2);
    for (const char C : Bytes) {
        // A plain char may be signed, and a negative one would index before Digits. Byte 0xAF
        // splits into 10 and 15, giving "af".
        const auto Byte = static_cast<unsigned char>(C);
        Out += Digits[Byte >> 4];
        Out += Digits[Byte & 15];
    }
    return Out;
}

// Either case of letter is accepted, though HexOf writes lower case. Empty text is valid and gives
// an empty string, not none.
std::optional<std::string> BytesOfHex(std::string_view Hex) {
    if (Hex.size() % 2 != 0)
        return std::nullopt;
    auto Digit = [](char C) -> int {
        if (C >= '0' && C <= '9')
            return C - '0';
        if (C >= 'a' && C <= 'f')
            return C - 'a' + 10;
        if (C >= 'A' && C <= 'F')
            return C - 'A' + 10;
        return -1;
    };
    std::string Out;
    Out.reserve(Hex.size() / 2);
    for (std::size_t i = 0; i < Hex.size(); i += 2) {
        const int High = Digit(Hex[i]), Low = Digit(Hex[i + 1]);
        if (High < 0 || Low < 0)
            return std::nullopt;
        Out += static_cast<char>(High * 16 + Low);
    }
    return Out;
}

std::string Sha256Hex(std::string_view Bytes) {
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Size = 0;
    if (EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return HexOf(std::string_view(reinterpret_cast<const char*>(Digest), Size));
}

// Count is in bytes, so the text is twice as long: 16 gives 32 digits.
std::string RandomHex(std::size_t Count) {
    std::vector<unsigned char> Bytes(Count);
    if (RAND_bytes(Bytes.data(), static_cast<int>(Count)) != 1)
        throw std::runtime_error("no random bytes from the system");
    return HexOf(std::string_view(reinterpret_cast<const char*>(Bytes.data()), Count));
}

} // namespace kvirlan::hill
