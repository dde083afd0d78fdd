/*
 * Converts characters between code page 1251, Unicode code points and UTF-8, without any shared
 * state. One table serves both directions of the code page: indexed by byte to get a code point,
 * searched to get the byte back. Decoding takes the length from the lead byte and then checks the
 * whole sequence; validation repeats that decoding until the text is used up.
 */
#include "engine/codepage.h"

#include <array>

namespace kvirlan {

namespace {

// Code points of the bytes 0x80..0xFF; the lower half is ASCII.
constexpr std::array<char16_t, 128> UpperHalf{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

} // namespace

char32_t Cp1251CodePoint(std::uint8_t Byte) {
    // Byte 0xC0 is entry 0x40 of the table, U+0410.
    return Byte < 0x80 ? char32_t{Byte} : char32_t{UpperHalf[Byte - 0x80u]};
}

std::optional<std::uint8_t> Cp1251Byte(char32_t C) {
    if (C < 0x80)
        return static_cast<std::uint8_t>(C);
    // The Russian alphabet, most of any name, lies in order at 0xC0..0xFF.
    if (C >= 0x0410 && C <= 0x044F)
        return static_cast<std::uint8_t>(0xC0 + (C - 0x0410));
    // The rest is found by search: U+2116 is entry 57 and gives 0xB9. The comparison is made in 32
    // bits, so a code point above U+FFFF cannot match by its low half. Skipping U+FFFD keeps it
    // from turning into 0x98.
    for (std::size_t i = 0; i < UpperHalf.size(); ++i)
        if (UpperHalf[i] == C && C != 0xFFFD)
            return static_cast<std::uint8_t>(0x80 + i);
    return std::nullopt;
}

// C should be a valid code point, as surrogates and values above U+10FFFF are not tested for here.
// U+0416 takes the second branch: 0xC0 | 0x10 and 0x80 | 0x16 give the bytes D0 96.
void AppendUtf8(std::string& Out, char32_t C) {
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

std::size_t Utf8Length(std::uint8_t Lead) {
    if (Lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. Likewise
    // 0xF5 and up would lie beyond U+10FFFF, and 0x80..0xBF only continue a sequence.
    if (Lead >= 0xC2 && Lead <= 0xDF)
        return 2;
    if (Lead >= 0xE0 && Lead <= 0xEF)
        return 3;
    if (Lead >= 0xF0 && Lead <= 0xF4)
        return 4;
    return 0;
}

std::optional<TUtf8Character> DecodeUtf8(std::string_view Text) {
    if (Text.empty())
        return std::nullopt;
    const auto Lead = static_cast<std::uint8_t>(Text[0]);
    const std::size_t Length = Utf8Length(Lead);
    // The size test also guards the loop below, which reads Length bytes.
    if (Length == 0 || Text.size() < Length)
        return std::nullopt;
    // The bits of the lead byte, and the least code point that needs the
    // length, by length.
    constexpr std::array<std::uint8_t, 5> LeadBits{0, 0x7F, 0x1F, 0x0F, 0x07};
    constexpr std::array<char32_t, 5> Least{0, 0, 0x80, 0x800, 0x10000};
    char32_t Code = Lead & LeadBits[Length];
    for (std::size_t i = 1; i < Length; ++i) {
        const auto Byte = static_cast<std::uint8_t>(Text[i]);
        // A continuation byte has the top bits 10; its other six bits are appended to the code.
        if ((Byte & 0xC0) != 0x80)
            return std::nullopt;
        Code = Code << 6 | (Byte & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 AF decodes to 0x2F, below the 0x800 that
    // needs three bytes, F4 90 80 80 to 0x110000, and ED A0 80 to the surrogate 0xD800.
    if (Code < Least[Length] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return std::nullopt;
    return TUtf8Character{Code, Length};
}

bool IsValidUtf8(std::string_view Text) {
    while (!Text.empty()) {
        const std::optional<TUtf8Character> Character = DecodeUtf8(Text);
        if (!Character)
            return false;
        // A decoded character is at least one byte long, so the loop always ends.
        Text.remove_prefix(Character->Length);
    }
    return true;
}

// Cannot fail, since every byte has a code point. The result may be longer than Text, as bytes
// from 0x80 up take two or three bytes in UTF-8.
std::string Cp1251ToUtf8(std::string_view Text) {
    std::string Out;
    for (char Ch : Text)
        AppendUtf8(Out, Cp1251CodePoint(static_cast<std::uint8_t>(Ch)));
    return Out;
}

} // namespace kvirlan
