#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/loader.h"
#include "tests/support/fixtures.h"

namespace kvirlan {
namespace {

using tests::NewState;

struct TParseCase {
    std::string_view Line;
    std::string_view Op;
    int A, B;
    bool AIndirect, BIndirect;
};
void PrintTo(const TParseCase& C, std::ostream* Os) {
    *Os << "\"" << C.Line << "\"";
}

class ParseInstructionTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseInstructionTest, Stores) {
    const TParseCase& C = GetParam();
    const TInstruction I = ParseInstruction(C.Line);
    EXPECT_EQ(I.OpText(), C.Op);
    EXPECT_EQ(I.A, C.A);
    EXPECT_EQ(I.B, C.B);
    EXPECT_EQ(I.AIndirect, C.AIndirect);
    EXPECT_EQ(I.BIndirect, C.BIndirect);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseInstructionTest,
    ::testing::Values(
        TParseCase{"mov 1,2", "mov", 1, 2, false, false},
        TParseCase{"set #3,-1", "set", 3, -1, true, false},
        TParseCase{"cmp 1,#2", "cmp", 1, 2, false, true},
        TParseCase{"jmp #-3", "jmp", -3, 0, true, false},
        TParseCase{"jmp $10", "jmp", 10, 0, false, false},
        TParseCase{"set 1,$10", "set", 1, 16, false, false},
        TParseCase{"set 1,0x1F", "set", 1, 31, false, false},
        TParseCase{"set 1, 2", "set", 1, 2, false, false},
        TParseCase{"set 1, #2", "set", 1, 0, false, false},
        TParseCase{"set 1, -2", "set", 1, -2, false, false},
        TParseCase{"set 1, -2 ", "set", 1, 2, false, false},
        TParseCase{"set 1,-2 ", "set", 1, -2, false, false},
        TParseCase{"set 1,-#1", "set", 1, 0, false, false},
        TParseCase{"set 1,-", "set", 1, 0, false, false},
        TParseCase{"mov 300", "mov", 44, 0, false, false},
        TParseCase{"set 1,200", "set", 1, -56, false, false},
        TParseCase{"mov 1,2,3", "mov", 1, 2, false, false},
        TParseCase{"MOV 1,2", "MOV", 1, 2, false, false},
        TParseCase{" mov 1,2", " mo", 1, 2, false, false},
        TParseCase{"kll", "kll", 0, 0, false, false}, TParseCase{"", "", 0, 0, false, false},
        // Empty operand texts give 0; a "#" seen makes the operand indirect.
        TParseCase{"jmp #", "jmp", 0, 0, true, false},
        TParseCase{"jmp $", "jmp", 0, 0, false, false},
        TParseCase{"mov ,5", "mov", 0, 5, false, false},
        TParseCase{"mov1,2", "mov", 0, 2, false, false},
        TParseCase{"mov 5,", "mov", 5, 0, false, false},
        TParseCase{"mov 5,#", "mov", 5, 0, false, true},
        // The fourth character is dropped whatever it is; four characters leave no operands.
        TParseCase{"set;7,9", "set", 7, 9, false, false},
        TParseCase{"jmp ", "jmp", 0, 0, false, false}, TParseCase{"cr", "cr", 0, 0, false, false},
        // 255 gives -1, -129 gives 127; "#$" leaves "$" to the reader as a hex prefix.
        TParseCase{"add 1,255", "add", 1, -1, false, false},
        TParseCase{"add 1,-129", "add", 1, 127, false, false},
        TParseCase{"set #$A,1", "set", 10, 1, true, false}));

struct TNumberCase {
    std::string_view Text;
    std::int32_t Value;
};
void PrintTo(const TNumberCase& C, std::ostream* Os) {
    *Os << ::testing::PrintToString(std::string(C.Text));
}

class ReadNumberTest : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(ReadNumberTest, Reads) {
    EXPECT_EQ(ReadNumber(GetParam().Text), GetParam().Value);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadNumberTest,
    ::testing::Values(TNumberCase{"", 0}, TNumberCase{"   ", 0}, TNumberCase{"-", 0},
                      TNumberCase{"+", 0}, TNumberCase{"$", 0}, TNumberCase{"0x", 0},
                      TNumberCase{"x", 0}, TNumberCase{"42", 42}, TNumberCase{"  -42", -42},
                      TNumberCase{"+7", 7},
                      // Stopping early loses the sign; trailing text does no harm.
                      TNumberCase{"-42 ", 42}, TNumberCase{"1 ;x", 1}, TNumberCase{"-5x", 5},
                      // Only blanks are skipped, not tabs; the sign is read once.
                      TNumberCase{"\t5", 0}, TNumberCase{"--5", 0}, TNumberCase{"- 5", 0},
                      // Hexadecimal prefixes and digits of both cases.
                      TNumberCase{"$ff", 255}, TNumberCase{"xFF", 255}, TNumberCase{"X10", 16},
                      TNumberCase{"0x1F", 31}, TNumberCase{"0X1f", 31}, TNumberCase{"-$10", -16},
                      TNumberCase{"0", 0}, TNumberCase{"09", 9}, TNumberCase{"$g", 0},
                      // A NUL ends the text.
                      TNumberCase{"12\0-3"sv, 12}, TNumberCase{"-12\0x"sv, -12},
                      // 32-bit accumulation and the stop limits 214748364 and $0FFFFFFF.
                      TNumberCase{"2147483647", 2147483647}, TNumberCase{"-2147483648", INT32_MIN},
                      TNumberCase{"2147483648", INT32_MIN}, TNumberCase{"2147483649", -2147483647},
                      TNumberCase{"21474836470", 2147483647},
                      TNumberCase{"-21474836470", 2147483647}, TNumberCase{"4294967295", 429496729},
                      TNumberCase{"2147483659", 214748365}, TNumberCase{"$FFFFFFFF", -1},
                      TNumberCase{"$1FFFFFFFF", 0x1FFFFFFF}, TNumberCase{"-$FFFFFFFF", 1}));

TProgramText Split(std::string_view Bytes) {
    return SplitProgramText(Bytes);
}

struct TSplitCase {
    std::string_view Name;
    std::string_view Bytes;
    std::string_view NameLine;
    std::vector<std::string> Lines;
};
void PrintTo(const TSplitCase& C, std::ostream* Os) {
    *Os << "\"" << C.Name << "\"";
}

class SplitTest : public ::testing::TestWithParam<TSplitCase> {};

// The name line is kept up to the name's length and counted beyond it.
TEST_P(SplitTest, Lines) {
    const TProgramText T = Split(GetParam().Bytes);
    EXPECT_EQ(T.NameLine, GetParam().NameLine.substr(0, NameLength));
    EXPECT_EQ(T.NameLine.size() + T.DroppedNameLength, GetParam().NameLine.size());
    EXPECT_EQ(T.Lines, GetParam().Lines);
    EXPECT_EQ(T.DroppedLineCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SplitTest,
    ::testing::Values(TSplitCase{"Empty", "", "", {}},
                      TSplitCase{"Lf", "bot\nmov\njmp -1", "bot", {"mov", "jmp -1"}},
                      TSplitCase{"LfAtEndAddsNothing", "bot\nmov\n", "bot", {"mov"}},
                      TSplitCase{"TwoLfAtEnd", "bot\nmov\n\n", "bot", {"mov", ""}},
                      TSplitCase{"CrLf", "bot\r\nmov\r\njmp -1\r\n", "bot", {"mov", "jmp -1"}},
                      TSplitCase{"Mixed", "bot\r\nmov\njmp -1\r\n", "bot", {"mov", "jmp -1"}},
                      TSplitCase{"CrOnly", "bot\rmov\rjmp -1\r", "botmovjmp -1", {}},
                      TSplitCase{"StrayCrDropped", "bot\nm\rov\r\r\n", "bot", {"mov"}},
                      TSplitCase{"LoneCrAfterLastLf", "bot\nmov\n\r", "bot", {"mov", ""}},
                      TSplitCase{"CtrlZAtLineStart", "bot\nmov\n\x1Ajmp 0\n", "bot", {"mov"}},
                      TSplitCase{"CtrlZFirstByte",
                                 "\x1A"
                                 "bot\nmov\n",
                                 "",
                                 {}},
                      TSplitCase{"CtrlZInsideLine", "bot\nmo\x1Av 1\nkll\n", "bot", {"mo", "kll"}},
                      TSplitCase{"CtrlZAfterCr", "bot\n\r\x1Amov\nkll", "bot", {"", "kll"}},
                      TSplitCase{"CtrlZInName", "b\x1Aot\nmov", "b", {"mov"}},
                      TSplitCase{"EmptyName", "\nmov", "", {"mov"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// How a file from an editor that writes UTF-8 is read. A name line is read
// as UTF-8 when it is valid UTF-8 as a whole, holds a multi-byte sequence and
// only characters of code page 1251; it is then converted before its first
// 10 characters are kept. Any other name line is kept byte for byte.
struct TEditorCase {
    std::string_view Name;
    std::string_view Bytes;
    std::string_view NameLine; // in code page 1251, as kept
    std::size_t DroppedNameLength;
    bool ByteOrderMark, NameFromUtf8;
    char32_t NameOutsideCodePage;
    std::vector<std::string> Lines;
};
void PrintTo(const TEditorCase& C, std::ostream* Os) {
    *Os << "\"" << C.Name << "\"";
}

class EditorFileTest : public ::testing::TestWithParam<TEditorCase> {};

TEST_P(EditorFileTest, ReadsAsThePlayerMeant) {
    const TEditorCase& C = GetParam();
    const TProgramText T = Split(C.Bytes);
    EXPECT_EQ(T.NameLine, C.NameLine);
    EXPECT_EQ(T.DroppedNameLength, C.DroppedNameLength);
    EXPECT_EQ(T.ByteOrderMark, C.ByteOrderMark);
    EXPECT_EQ(T.NameFromUtf8, C.NameFromUtf8);
    EXPECT_EQ(static_cast<std::uint32_t>(T.NameOutsideCodePage),
              static_cast<std::uint32_t>(C.NameOutsideCodePage));
    EXPECT_EQ(T.Lines, C.Lines);
}

// Code page 1251 spellings of the names used below.
#define CP_OHOTNIK "\xCE\xF5\xEE\xF2\xED\xE8\xEA"                 // Охотник
#define CP_RAZMNOZHITE "\xD0\xE0\xE7\xEC\xED\xEE\xE6\xE8\xF2\xE5" // Размножите

INSTANTIATE_TEST_SUITE_P(
    Files, EditorFileTest,
    ::testing::Values(
        TEditorCase{
            "Cp1251NameStays", CP_OHOTNIK "\r\nkll\r\n", CP_OHOTNIK, 0, false, false, 0, {"kll"}},
        TEditorCase{"AsciiNameStays", "Hunter\nkll", "Hunter", 0, false, false, 0, {"kll"}},
        TEditorCase{"BomThenCp1251Name",
                    "\xEF\xBB\xBF" CP_OHOTNIK "\r\nkll",
                    CP_OHOTNIK,
                    0,
                    true,
                    false,
                    0,
                    {"kll"}},
        TEditorCase{"BomAlone", "\xEF\xBB\xBF", "", 0, true, false, 0, {}},
        TEditorCase{"BomThenCtrlZEndsTheFile",
                    "\xEF\xBB\xBF\x1A"
                    "A\nkll",
                    "",
                    0,
                    true,
                    false,
                    0,
                    {}},
        TEditorCase{
            "BomThenUtf8Name", "\xEF\xBB\xBFОхотник\nkll", CP_OHOTNIK, 0, true, true, 0, {"kll"}},
        // Only the first three bytes can be a byte order mark, and only all three.
        TEditorCase{"BomCutShort", "\xEF\xBB", "\xEF\xBB", 0, false, false, 0, {}},
        TEditorCase{
            "BomCutShortThenText", "\xEF\xBBz\nkll", "\xEF\xBBz", 0, false, false, 0, {"kll"}},
        // A second mark is the name's U+FEFF, which code page 1251 lacks.
        TEditorCase{"BomTwice",
                    "\xEF\xBB\xBF\xEF\xBB\xBF"
                    "A",
                    "\xEF\xBB\xBF"
                    "A",
                    0,
                    true,
                    false,
                    0xFEFF,
                    {}},
        TEditorCase{"BomLater", "A\n\xEF\xBB\xBFkll", "A", 0, false, false, 0, {"\xEF\xBB\xBFkll"}},
        // Ten Russian letters are 20 bytes of UTF-8 and make the whole name.
        TEditorCase{
            "Utf8TenLetters", "Размножите\nkll", CP_RAZMNOZHITE, 0, false, true, 0, {"kll"}},
        TEditorCase{
            "Utf8ElevenLetters", "Размножител\nkll", CP_RAZMNOZHITE, 1, false, true, 0, {"kll"}},
        TEditorCase{
            "Utf8WithCrLfAndAscii", "Bot Ё-1\r\nkll\r\n", "Bot \xA8-1", 0, false, true, 0, {"kll"}},
        TEditorCase{"Utf8SignsOfTheCodePage", "№€…\n", "\xB9\x88\x85", 0, false, true, 0, {}},
        // A CR inside a sequence is dropped before the line is judged.
        TEditorCase{
            "Utf8SplitByStrayCr", "\xD0\r\x9F\xD0\xB8\n", "\xCF\xE8", 0, false, true, 0, {}},
        // A Ctrl-Z ends the line's text: what follows it is not judged.
        TEditorCase{
            "Utf8CutByCtrlZ", "При\x1A\xFF\xFF\nkll", "\xCF\xF0\xE8", 0, false, true, 0, {"kll"}},
        // A code page 1251 name that happens to be valid UTF-8, but holds a
        // character the code page lacks ("Г©" reads as "é"), stays as it is.
        TEditorCase{"Cp1251ValidUtf8OutsideCodePage",
                    "\xC3\xA9tude\nkll",
                    "\xC3\xA9tude",
                    0,
                    false,
                    false,
                    0xE9,
                    {"kll"}},
        // One whose characters all exist in the code page is converted: the
        // rule cannot tell it from a name written in UTF-8.
        TEditorCase{"Cp1251ValidUtf8InsideCodePage", "\xD0\xB8\n", "\xE8", 0, false, true, 0, {}},
        TEditorCase{"Utf8EmojiOutsideCodePage",
                    "Bot\xF0\x9F\x98\x80\n",
                    "Bot\xF0\x9F\x98\x80",
                    0,
                    false,
                    false,
                    0x1F600,
                    {}},
        TEditorCase{"Utf8ControlCharacterOutsideCodePage",
                    "\xC2\x85"
                    "A\n",
                    "\xC2\x85"
                    "A",
                    0,
                    false,
                    false,
                    0x85,
                    {}},
        // One character outside the code page keeps the whole line as it is,
        // however far into the line it stands.
        TEditorCase{"Utf8OutsideCodePageLate",
                    "Размножитель это я é\n",
                    "\xD0\xA0\xD0\xB0\xD0\xB7\xD0\xBC\xD0\xBD",
                    27,
                    false,
                    false,
                    0xE9,
                    {}},
        // Invalid UTF-8 anywhere keeps the line byte for byte.
        TEditorCase{"InvalidByteLate",
                    "Размножитель-\xFF\n",
                    "\xD0\xA0\xD0\xB0\xD0\xB7\xD0\xBC\xD0\xBD",
                    16,
                    false,
                    false,
                    0,
                    {}},
        TEditorCase{"SequenceCutAtLineEnd",
                    "Ох\xD0\nkll",
                    "\xD0\x9E\xD1\x85\xD0",
                    0,
                    false,
                    false,
                    0,
                    {"kll"}},
        TEditorCase{"Overlong", "\xC0\xAF\xD0\x9E", "\xC0\xAF\xD0\x9E", 0, false, false, 0, {}},
        TEditorCase{
            "Surrogate", "\xED\xA0\x80\xD0\x9E", "\xED\xA0\x80\xD0\x9E", 0, false, false, 0, {}},
        TEditorCase{"AboveUnicode", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80", 0, false, false, 0, {}},
        // Instruction lines are never converted.
        TEditorCase{"InstructionLinesStay",
                    "Бот\nmov Привет\n",
                    "\xC1\xEE\xF2",
                    0,
                    false,
                    true,
                    0,
                    {"mov Привет"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

class LoadProgramTest : public ::testing::Test {
  protected:
    std::filesystem::path Dir;
    void SetUp() override {
        Dir =
            std::filesystem::temp_directory_path() /
            ("kvirlan_loader_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::string Write(const std::string& Name, std::string_view Bytes) {
        const auto P = Dir / Name;
        std::ofstream(P, std::ios::binary) << Bytes;
        return P.string();
    }
    static std::string Lines(int From, int To, std::string_view Op) {
        std::string Text;
        for (int i = From; i <= To; ++i)
            Text += std::string(Op) + " " + std::to_string(i) + "\n";
        return Text;
    }
};

TEST_F(LoadProgramTest, FillsNextSlot) {
    auto S = NewState();
    ASSERT_FALSE(LoadProgram(*S, Write("a.prg", "A very long name\nset 1,2\n")));
    ASSERT_FALSE(LoadProgram(*S, Write("b.prg", "B\r\nkll\r\n")));
    EXPECT_EQ(S->ProgramCount, 2);
    EXPECT_EQ(S->Programs[1].Name.View(), "A very lon");
    EXPECT_EQ(S->Programs[1].Code[1], ParseInstruction("set 1,2"));
    EXPECT_EQ(S->Programs[1].Code[2], TInstruction{});
    EXPECT_EQ(S->Programs[2].Name.View(), "B");
    EXPECT_EQ(S->Programs[2].Color, S->ProgramColors[2]);
    EXPECT_EQ(S->Programs[2].MaxGeneration, 0);
    EXPECT_EQ(S->ProcessCount[2], 0);
}

TEST_F(LoadProgramTest, EmptyFileStillCounts) {
    auto S = NewState();
    ASSERT_FALSE(LoadProgram(*S, Write("e.prg", "")));
    EXPECT_EQ(S->ProgramCount, 1);
    EXPECT_EQ(S->Programs[1].Name.View(), "");
    EXPECT_EQ(S->Programs[1].Code, TCode{});
    EXPECT_EQ(S->Programs[1].Color, S->ProgramColors[1]);
}

TEST_F(LoadProgramTest, KeepsAtMostHundredLines) {
    auto Long = NewState(), Cut = NewState();
    ASSERT_FALSE(LoadProgram(*Long, Write("long.prg", "bot\n" + Lines(1, 150, "jmp"))));
    ASSERT_FALSE(LoadProgram(*Cut, Write("cut.prg", "bot\n" + Lines(1, 100, "jmp"))));
    EXPECT_EQ(Long->Programs[1], Cut->Programs[1]);
    EXPECT_EQ(Long->Programs[1].Code[100].A, 100);
}

TEST_F(LoadProgramTest, ReusedSlotKeepsOlderTail) {
    auto S = NewState();
    ASSERT_FALSE(LoadProgram(*S, Write("first.prg", "first\n" + Lines(1, 50, "add"))));
    S->ProgramCount = 0; // the list is cleared while no game runs
    ASSERT_FALSE(LoadProgram(*S, Write("second.prg", "second\n" + Lines(1, 20, "set"))));
    const TProgramRec& P = S->Programs[1];
    EXPECT_EQ(P.Name.View(), "second");
    EXPECT_EQ(P.Code[20], ParseInstruction("set 20"));
    EXPECT_EQ(P.Code[21], ParseInstruction("add 21"));
    EXPECT_EQ(P.Code[50], ParseInstruction("add 50"));
    EXPECT_EQ(P.Code[51], TInstruction{});
}

// A load is all or nothing: a file that cannot be read leaves no phantom
// program behind, and its message reaches the caller.
TEST_F(LoadProgramTest, FailureChangesNothing) {
    auto S = NewState();
    ASSERT_FALSE(LoadProgram(*S, Write("a.prg", "A\nmov\n")));
    const TProgramRec Before = S->Programs[2];

    const auto Missing = LoadProgram(*S, (Dir / "missing.prg").string());
    ASSERT_TRUE(Missing);
    EXPECT_EQ(*Missing, "File not found");

    const auto Folder = LoadProgram(*S, Dir.string());
    ASSERT_TRUE(Folder);
    EXPECT_FALSE(Folder->empty());

    EXPECT_EQ(S->ProgramCount, 1);
    EXPECT_EQ(S->Programs[2], Before);
    EXPECT_EQ(S->Programs[1].Name.View(), "A");
}

// A file saved as UTF-16 holds a NUL beside every ASCII letter; the loader
// refuses it with the one message that says what to do, rather than loading
// lines of NULs. A binary file, or a text with one NUL, loads as ever.
TEST_F(LoadProgramTest, RefusesAFileSavedAsUtf16) {
    using namespace std::string_literals;
    const std::string Ascii = "Bot\r\nkll\r\n";
    std::string Le, Be;
    for (const char Ch : Ascii) {
        Le += std::string{Ch, '\0'};
        Be += std::string{'\0', Ch};
    }
    const std::string Russian = "\xFF\xFE\x11\x04\x3E\x04\x42\x04\r\0\n\0k\0"s;
    struct TCase {
        std::string Bytes;
        bool Utf16;
    };
    for (const auto& [Bytes, Utf16] : std::vector<TCase>{
             {Le, true},
             {Be, true},
             {"\xFF\xFE" + Le, true},
             {"\xFE\xFF" + Be, true},
             {Russian, true},
             {"\xFF\xFE\x11\x04", false}, // "яю" and two letters: no NUL
             {"mov 1\0\nkll\n"s, false},
             {"\0\0\0\0kll\n"s, false},
             {"", false},
         }) {
        EXPECT_EQ(LooksLikeUtf16(Bytes), Utf16) << testing::PrintToString(Bytes);
        auto S = NewState();
        const auto Error = LoadProgram(*S, Write("u.prg", Bytes));
        EXPECT_EQ(Error, Utf16 ? std::optional<std::string>(Utf16FileMessage) : std::nullopt);
        EXPECT_EQ(S->ProgramCount, Utf16 ? 0 : 1);
    }
    EXPECT_STREQ(Utf16FileMessage, "Saved as UTF-16: save it as UTF-8 or Windows-1251");
}

TEST_F(LoadProgramTest, FullTableRefuses) {
    auto S = NewState();
    const std::string P = Write("a.prg", "A\nmov\n");
    for (int k = 1; k <= MaxPrograms; ++k)
        ASSERT_FALSE(LoadProgram(*S, P));
    EXPECT_TRUE(LoadProgram(*S, P));
    EXPECT_EQ(S->ProgramCount, MaxPrograms);
}

} // namespace
} // namespace kvirlan
