// Names are code page 1251 in the program files and UTF-8 in the tool's output.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "engine/codepage.h"

namespace kvirlan {
namespace {

// Each row ties a byte to its code point and to the UTF-8 of that code point, so one row checks
// both conversion steps.
struct TByteCase {
    std::uint8_t Byte;
    char32_t CodePoint;
    // A string with its own length, because the row for byte 0 needs one NUL character, which a
    // plain literal would cut to an empty text.
    std::string Utf8;
};

// The cast to int matters: a std::uint8_t would be streamed as a character, not as a number.
void PrintTo(const TByteCase& Case, std::ostream* Out) {
    *Out << "byte " << std::hex << int{Case.Byte};
}

class CodePage : public ::testing::TestWithParam<TByteCase> {};

TEST_P(CodePage, ConvertsOneByte) {
    const TByteCase& Case = GetParam();
    EXPECT_EQ(Cp1251CodePoint(Case.Byte), Case.CodePoint);
    std::string Utf8;
    // AppendUtf8 adds to what the string already holds, so the test starts from an empty one.
    AppendUtf8(Utf8, Cp1251CodePoint(Case.Byte));
    EXPECT_EQ(Utf8, Case.Utf8);
}

// The rows sit at the edges: 0x7F is the last byte equal to its code point before the table takes
// over at 0x80, and 0xC0, 0xDF, 0xE0 and 0xFF end the runs of capital and small letters. Ё and ё
// lie outside those runs. The undefined 0x98 becomes U+FFFD, three bytes in UTF-8.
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
    // The counter is an int because a std::uint8_t could never pass 0xFF to end the loop. For
    // example 0xDF gives 0x0410 + 0x1F = 0x042F, which is Я.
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
        // Byte 0x98 decodes to U+FFFD, and that code point has no byte to go back to.
        if (Byte == 0x98)
            EXPECT_FALSE(Back);
        else
            EXPECT_EQ(Back, B) << "byte " << Byte;
    }
}

// U+0080 and U+009F have the numbers of bytes that stand for other characters, so a code point
// must not pass through as its own byte. U+040D and U+0450 are Cyrillic, yet absent from the code
// page.
TEST(CodePageReverse, LacksWhatTheCodePageHasNot) {
    for (const char32_t C :
         {U'\u0080', U'\u009F', U'é', U'Ā', U'\u040D', U'\u0450', U'\uFEFF', U'\uFFFD', U'😀'})
        EXPECT_FALSE(Cp1251Byte(C)) << static_cast<std::uint32_t>(C);
}

// The one strict UTF-8 decoder, which the loader and the arena tool share.
struct TUtf8Case {
    const char* What;
    std::string Text;
    char32_t Code;      // 0 and Length 0 when no character begins Text
    std::size_t Length; // the bytes of the character
};

void PrintTo(const TUtf8Case& Case, std::ostream* Out) {
    *Out << Case.What;
}

class CodePageUtf8 : public ::testing::TestWithParam<TUtf8Case> {};

TEST_P(CodePageUtf8, DecodesTheFirstCharacterOnlyWhenItIsValid) {
    const TUtf8Case& Case = GetParam();
    const std::optional<TUtf8Character> Character = DecodeUtf8(Case.Text);
    // Length decides, not Code: the Nul row has Code 0 but Length 1 and must decode.
    if (Case.Length == 0) {
        EXPECT_FALSE(Character);
        return;
    }
    ASSERT_TRUE(Character);
    EXPECT_EQ(Character->Code, Case.Code);
    EXPECT_EQ(Character->Length, Case.Length);
    // The length told from the lead byte alone must agree with the full decoder. Text[0] exists
    // here, since a row with a Length above 0 has text.
    EXPECT_EQ(Utf8Length(static_cast<std::uint8_t>(Case.Text[0])), Case.Length);
}

// The refused rows sit just past a limit: C0 AF would spell 0x2F in two bytes, ED A0 80 would be
// 0xD800, and F4 90 80 80 would be 0x110000. The literal in NoContinuation is split because A is a
// hex digit and would join the escape before it.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageUtf8,
    ::testing::Values(
        TUtf8Case{"Ascii", "Ab", U'A', 1}, TUtf8Case{"Nul", std::string(1, '\0'), 0, 1},
        TUtf8Case{"TwoBytes", "\xD0\x96x", U'Ж', 2}, TUtf8Case{"LeastOfTwo", "\xC2\x80", 0x80, 2},
        TUtf8Case{"ThreeBytes", "\xE2\x82\xAC", U'€', 3},
        TUtf8Case{"LastBeforeSurrogates", "\xED\x9F\xBF", 0xD7FF, 3},
        TUtf8Case{"FourBytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        TUtf8Case{"Highest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4}, TUtf8Case{"Empty", "", 0, 0},
        TUtf8Case{"LoneContinuation", "\x80", 0, 0}, TUtf8Case{"OverlongTwo", "\xC0\xAF", 0, 0},
        TUtf8Case{"OverlongThree", "\xE0\x80\xAF", 0, 0},
        TUtf8Case{"OverlongFour", "\xF0\x8F\xBF\xBF", 0, 0},
        TUtf8Case{"Surrogate", "\xED\xA0\x80", 0, 0},
        TUtf8Case{"AboveTheHighest", "\xF4\x90\x80\x80", 0, 0},
        TUtf8Case{"NoSuchLead", "\xF8\x88\x80\x80\x80", 0, 0},
        TUtf8Case{"CutShort", "\xE2\x82", 0, 0},
        TUtf8Case{"NoContinuation",
                  "\xD0"
                  "A",
                  0, 0}),
    [](const auto& Info) { return std::string(Info.param.What); });

// A whole text is UTF-8 only when every character in it is: one bad byte
// anywhere, even the last, makes it code page 1251.
TEST(CodePageUtf8Text, IsValidOnlyWhenEveryCharacterIs) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("mov 1,2"));
    EXPECT_TRUE(IsValidUtf8("\xD0\x9E\xD1\x85\xD0\xBE\xD1\x82.prg")); // Охот.prg
    // CE announces a two-byte character, but F5 is no continuation byte.
    EXPECT_FALSE(IsValidUtf8("\xCE\xF5\xEE\xF2.prg"));                // the same in 1251
    EXPECT_FALSE(IsValidUtf8("abc\xD0"));
    EXPECT_FALSE(IsValidUtf8("a\xED\xA0\x80"
                             "b"));
}

TEST(CodePageUtf8Text, ConvertsEveryByteOfACodePageText) {
    EXPECT_EQ(Cp1251ToUtf8("\xCE\xF5\xEE\xF2.prg"), "Охот.prg");
    // The undefined byte grows to three, so three bytes of input give five of output.
    EXPECT_EQ(Cp1251ToUtf8("a\x98z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(Cp1251ToUtf8(""), "");
}

} // namespace
} // namespace kvirlan
