// Names are code page 1251 in the program files and UTF-8 in the tool's output.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/codepage.h"

namespace kvirlan {
namespace {

struct TByteCase {
    std::uint8_t Byte;
    char32_t CodePoint;
    std::string Utf8;
};

void PrintTo(const TByteCase& Case, std::ostream* Out) {
    *Out << "byte " << std::hex << int{Case.Byte};
}

class CodePage : public ::testing::TestWithParam<TByteCase> {};

TEST_P(CodePage, ConvertsOneByte) {
    const TByteCase& Case = GetParam();
    EXPECT_EQ(Cp1251CodePoint(Case.Byte), Case.CodePoint);
    EXPECT_EQ(Cp1251ToUtf8(std::string(1, static_cast<char>(Case.Byte))), Case.Utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodePage,
    ::testing::Values(TByteCase{0x00, 0x0000, std::string(1, '\0')}, TByteCase{'A', U'A', "A"},
                      TByteCase{0x7F, 0x007F, "\x7F"}, TByteCase{0x80, U'Ђ', "Ђ"},
                      TByteCase{0x88, U'€', "€"}, TByteCase{0x98, 0xFFFD, "\xEF\xBF\xBD"},
                      TByteCase{0x99, U'™', "™"}, TByteCase{0xA0, 0x00A0, "\xC2\xA0"},
                      TByteCase{0xA8, U'Ё', "Ё"}, TByteCase{0xB8, U'ё', "ё"},
                      TByteCase{0xB9, U'№', "№"}, TByteCase{0xC0, U'А', "А"},
                      TByteCase{0xDF, U'Я', "Я"}, TByteCase{0xE0, U'а', "а"},
                      TByteCase{0xFF, U'я', "я"}));

TEST(CodePageAlphabet, UpperQuarterIsTheRussianAlphabetInOrder) {
    for (int Byte = 0xC0; Byte <= 0xFF; ++Byte)
        EXPECT_EQ(Cp1251CodePoint(static_cast<std::uint8_t>(Byte)),
                  static_cast<char32_t>(0x0410 + Byte - 0xC0));
}

// Every byte but the undefined 0x98 is the code page's byte of its own code
// point, and nothing else maps to it.
TEST(CodePageReverse, GivesBackEveryDefinedByte) {
    for (int Byte = 0; Byte < 256; ++Byte) {
        const auto B = static_cast<std::uint8_t>(Byte);
        const std::optional<std::uint8_t> Back = Cp1251Byte(Cp1251CodePoint(B));
        if (Byte == 0x98)
            EXPECT_FALSE(Back);
        else
            EXPECT_EQ(Back, B) << "byte " << Byte;
    }
}

TEST(CodePageReverse, LacksWhatTheCodePageHasNot) {
    for (const char32_t C :
         {U'\u0080', U'\u009F', U'é', U'Ā', U'\u040D', U'\u0450', U'\uFEFF', U'\uFFFD', U'😀'})
        EXPECT_FALSE(Cp1251Byte(C)) << static_cast<std::uint32_t>(C);
}

TEST(CodePageText, ConvertsANameByteByByte) {
    EXPECT_EQ(Cp1251ToUtf8("\xCE\xF5\xEE\xF2\xED\xE8\xEA"), "Охотник");
    EXPECT_EQ(Cp1251ToUtf8(""), "");
}

} // namespace
} // namespace kvirlan
