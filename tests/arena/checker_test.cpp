// The program checker on program texts: one case per kind of mistake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "arena/checker.h"
#include "arena/keyboard.h"
#include "engine/instructions.h"
#include "engine/rules.h"

namespace kvirlan {
namespace {

// Flattens what CheckProgramText returns into "LINE: text" strings, so that a test compares the
// whole list, its order included, with one EXPECT_EQ. W.Kind is dropped on the way: a note and a
// warning with the same text look alike here, which is why the test of the notes walks the list
// itself. NameLine is handed on as it is; without it the checker has to judge the name from what
// TProgramText holds.
std::vector<std::string> WarningsOf(const TProgramText& Text,
                                    std::optional<std::string_view> NameLine = std::nullopt) {
    std::vector<std::string> Out;
    for (const TWarning& W : CheckProgramText(Text, NameLine))
        Out.push_back(std::to_string(W.Line) + ": " + W.Text);
    return Out;
}

// A program whose line 2 is Line, followed by two lines that jump back to it,
// so that only Line itself can draw a warning.
TProgramText AroundLine(const std::string& Line) {
    return TProgramText{"Case", {Line, "jmp -1", "jmp -2"}};
}

// The layout table against the rows of both keyboards, key by key: the
// Russian letters of ЙЦУКЕН and the QWERTY characters on the same keys.
TEST(ArenaKeyboard, LayoutTableFollowsBothKeyboardsRows) {
    // The Russian rows are char32_t strings so that one element is one letter. In UTF-8 each of
    // these letters takes two bytes, and index i would no longer point at the same key in both
    // rows.
    const std::u32string Russian[] = {U"ё", U"йцукенгшщзхъ", U"фывапролджэ", U"ячсмитьбю"};
    const std::string Latin[] = {"`", "qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,."};
    std::size_t Keys = 0;
    for (std::size_t Row = 0; Row < 4; ++Row) {
        // An assertion and not an expectation, because the loop below indexes both rows with the
        // same i and would run past the end of a shorter Russian row.
        ASSERT_EQ(Russian[Row].size(), Latin[Row].size());
        for (std::size_t i = 0; i < Latin[Row].size(); ++i, ++Keys) {
            const auto Key =
                std::find_if(RussianLayout.begin(), RussianLayout.end(),
                             [&](const TKeyTwin& K) { return K.Russian == Russian[Row][i]; });
            // Stops the test before Key is dereferenced on the next line; end() has no entry to
            // read.
            ASSERT_NE(Key, RussianLayout.end()) << Row << " " << i;
            EXPECT_EQ(Key->Latin, Latin[Row][i]) << Row << " " << i;
        }
    }
    // The rows hold 1 + 12 + 11 + 9 = 33 different letters, and each was found in the table. An
    // equal size therefore means that the table has no further entry which the rows do not know.
    EXPECT_EQ(Keys, RussianLayout.size());
    // Capitals give capitals; a capital on a key without a letter, another
    // script, or no Russian letter at all gives no twin.
    EXPECT_EQ(LatinTwin(U"ЬщМ"), "MoV");
    // Characters that are no letters pass through unchanged beside a Russian one: "1" and ","
    // stay, "ф" becomes "a" and the small "х" becomes "[". The capital "Х" in the next check has
    // no such twin, so the whole text gets none.
    EXPECT_EQ(LatinTwin(U"ф1,х"), "a1,[");
    EXPECT_EQ(LatinTwin(U"Х"), std::nullopt);
    EXPECT_EQ(LatinTwin(U"ьé"), std::nullopt);
    EXPECT_EQ(LatinTwin(U"mov"), std::nullopt);
}

// Walks the engine's own table, so an instruction added there is tried here without a new case.
// The operands are picked to be harmless for every kind of instruction: register 1 exists, "trn 1"
// turns and "jmp 1" lands on instruction 2. "#2" is a register whose value is unknown before the
// program runs, so nothing can be foretold about a comparison, a range or a slice that uses it.
TEST(ArenaCheckerTable, EveryMnemonicOfTheTableIsClean) {
    for (const TOpInfo& Info : InstructionTable) {
        std::string Line(Info.Mnemonic);
        if (Info.UsesB)
            Line += " 1,#2";
        else if (Info.UsesA)
            Line += " 1";
        EXPECT_EQ(WarningsOf(AroundLine(Line)), std::vector<std::string>{}) << Line;
    }
}

// One line of program text and all that the checker says about it. An empty Warnings is a case of
// its own: the line must pass in silence.
struct TLineCase {
    std::string Line;
    std::vector<std::string> Warnings; // all on file line 2
};

// GoogleTest finds this function by the argument's type and prints the case with it. The text is
// cut to 60 bytes, and each byte outside printable ASCII becomes "?", so "ьщм" in UTF-8 shows as
// six question marks. Raw control characters or code page 1251 bytes would otherwise reach the
// terminal and the test reports.
void PrintTo(const TLineCase& Case, std::ostream* Out) {
    *Out << '"';
    for (char Ch : Case.Line.substr(0, 60))
        *Out << (static_cast<unsigned char>(Ch) < 0x20 || static_cast<unsigned char>(Ch) >= 0x7F
                     ? '?'
                     : Ch);
    *Out << '"';
}

// Holds no state of its own; it ties the type TLineCase to the tests, and each entry of the Lines
// table becomes one test.
class ArenaChecker : public ::testing::TestWithParam<TLineCase> {};

// The table leaves out the line number, which is 2 for all cases because AroundLine puts the text
// there. Whole lists are compared, so a warning too many, one on another line or two in the wrong
// order fail just as a missing one does.
TEST_P(ArenaChecker, WarnsAboutOneLine) {
    std::vector<std::string> Expected;
    for (const std::string& W : GetParam().Warnings)
        Expected.push_back("2: " + W);
    EXPECT_EQ(WarningsOf(AroundLine(GetParam().Line)), Expected);
}

// The ending shared by the warnings about a line that is no instruction at all. Cases about odd
// operands do not carry it, since such a line still runs, with the value that the warning names.
const std::string Stalls = "; a process stalls on this line";

// Repeats a text of several bytes, which the std::string constructor with a count cannot do: "ш"
// is two bytes, and "\\x01" is the four characters by which the checker shows a control character.
std::string Repeated(const std::string& Text, std::size_t Times) {
    std::string Out;
    for (std::size_t i = 0; i < Times; ++i)
        Out += Text;
    return Out;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ArenaChecker,
    ::testing::Values(
        // Lines that are no instruction.
        TLineCase{"", {"empty line: not an instruction" + Stalls}},
        TLineCase{
            " mov",
            {"not an instruction: the line begins with a blank (the mnemonic must start the line)" +
             Stalls}},
        TLineCase{
            "\tkll",
            {"not an instruction: the line begins with a blank (the mnemonic must start the line)" +
             Stalls}},
        TLineCase{"MOV 1",
                  {"not an instruction: \"MOV\" must be written in lower case, \"mov\"" + Stalls}},
        TLineCase{"Scn",
                  {"not an instruction: \"Scn\" must be written in lower case, \"scn\"" + Stalls}},
        TLineCase{
            "mvo",
            {"not an instruction: \"mvo\" is none of the ten mnemonics (did you mean \"mov\"?)" +
             Stalls}},
        TLineCase{
            "kil",
            {"not an instruction: \"kil\" is none of the ten mnemonics (did you mean \"kll\"?)" +
             Stalls}},
        TLineCase{"jm", {"not an instruction: \"jm\" is none of the ten mnemonics" + Stalls}},
        // A quote of more than 40 characters shows the first 40 and an
        // ellipsis, however long the text is; a character shown escaped
        // counts as one.
        TLineCase{"mov " + std::string(40, 'x'),
                  {"\"mov\" takes no operands: \"" + std::string(40, 'x') + "\" has no effect"}},
        TLineCase{"mov " + std::string(41, 'x'),
                  {"\"mov\" takes no operands: \"" + std::string(40, 'x') + "…\" has no effect"}},
        TLineCase{"mov " + Repeated("ш", 41),
                  {"\"mov\" takes no operands: \"" + Repeated("ш", 40) + "…\" has no effect"}},
        TLineCase{"mov " + std::string(41, '\x01'),
                  {"\"mov\" takes no operands: \"" + Repeated("\\x01", 40) + "…\" has no effect"}},
        TLineCase{"nop", {"not an instruction: \"nop\" is none of the ten mnemonics" + Stalls}},
        TLineCase{"\xEC\xEE\xE2",
                  {"not an instruction: \"мов\" is none of the ten mnemonics" + Stalls}},
        // Typed with the Russian layout on: the keys of the mnemonic meant,
        // in UTF-8 (six bytes) and in code page 1251 alike.
        TLineCase{"ьщм",
                  {"not an instruction: \"ьщм\" is none of the ten mnemonics (typed in the "
                   "Russian keyboard layout? \"ьщм\" is \"mov\" on the same keys)" +
                   Stalls}},
        TLineCase{"ыуе 1,2",
                  {"not an instruction: \"ыуе\" is none of the ten mnemonics (typed in the "
                   "Russian keyboard layout? \"ыуе\" is \"set\" on the same keys)" +
                   Stalls}},
        TLineCase{"\xEB\xE4\xE4 1",
                  {"not an instruction: \"лдд\" is none of the ten mnemonics (typed in the "
                   "Russian keyboard layout? \"лдд\" is \"kll\" on the same keys)" +
                   Stalls}},
        TLineCase{"ЬЩМ",
                  {"not an instruction: \"ЬЩМ\" is none of the ten mnemonics (typed in the "
                   "Russian keyboard layout? \"ЬЩМ\" is \"MOV\" on the same keys, which must "
                   "be written in lower case, \"mov\")" +
                   Stalls}},
        // A Russian letter among Latin ones is no layout's twin.
        TLineCase{"moв",
                  {"not an instruction: \"moв\" is none of the ten mnemonics (did you mean "
                   "\"mov\"?)" +
                   Stalls}},
        TLineCase{"漢字", {"not an instruction: \"漢字\" is none of the ten mnemonics" + Stalls}},
        // A comment in UTF-8 is quoted as written.
        TLineCase{"mov ; шаг", {"\"mov\" takes no operands: \"; шаг\" has no effect"}},
        TLineCase{"set 1,2 ; шаг",
                  {"the second operand \"2 ; шаг\" is not a number: it reads as 2"}},
        // A no-break space after the mnemonic: its second byte begins the
        // operand text.
        TLineCase{"trn\xC2\xA0"
                  "1",
                  {"the character after \"trn\", U+00A0 \"\xC2\xA0\", is no blank: only its "
                   "first byte is dropped as the separator, and the rest of it is read as the "
                   "operands: write a blank after the mnemonic",
                   "the first operand \"\xC2\xA0"
                   "1\" is not a number: it reads as 0"}},
        // Registers.
        TLineCase{"set 0,1",
                  {"register 0 does not exist (registers are 1..12): the result is lost"}},
        TLineCase{"add 13,1",
                  {"register 13 does not exist (registers are 1..12): the result is lost"}},
        TLineCase{"rnd -1,5",
                  {"register -1 does not exist (registers are 1..12): the result is lost"}},
        TLineCase{"set 12,1", {}},
        TLineCase{"cmp #13,1",
                  {"\"#13\" names register 13, which does not exist (registers are 1..12): it "
                   "reads as 0"}},
        TLineCase{
            "set #1,#0",
            {"\"#0\" names register 0, which does not exist (registers are 1..12): it reads as 0"}},
        TLineCase{"jmp #1", {}},
        // Operand texts that read differently from how they look.
        TLineCase{"set 1, 2", {}}, TLineCase{"set 1,-2 ", {}},
        TLineCase{"set 1, -2 ",
                  {"the second operand \" -2 \" reads as 2, not -2 (the sign is lost when anything "
                   "follows the digits)"}},
        TLineCase{"set 1, #2",
                  {"the second operand \" #2\" reads as 0, not #2 (a \"#\" counts only as the "
                   "operand's first character)"}},
        TLineCase{"set 1,$10", {}}, TLineCase{"set 1,0x1F", {}},
        TLineCase{"trn $10",
                  {"the first operand \"$10\" reads as 10, not 16 (a \"$\" before the first "
                   "operand is dropped: write \"0x\" for hexadecimal)",
                   "trn 10 does not turn: 1 turns clockwise, 0 counter-clockwise"}},
        TLineCase{"set 1,2;x", {"the second operand \"2;x\" is not a number: it reads as 2"}},
        TLineCase{"set 1,\t2", {"the second operand \"\\x092\" reads as 0, not 2"}},
        TLineCase{"set 1,300",
                  {"the number \"300\" does not fit in 8 bits (-128..255): it is stored as 44"}},
        TLineCase{"set 1,200", {}},
        TLineCase{"set 1,-129",
                  {"the number \"-129\" does not fit in 8 bits (-128..255): it is stored as 127"}},
        TLineCase{"set 1", {"the second operand is missing: it reads as 0"}},
        TLineCase{"set 1,", {"the second operand is missing: it reads as 0"}},
        TLineCase{"mov ,5", {"\"mov\" takes no operands: \",5\" has no effect"}},
        TLineCase{"add ,5",
                  {"the first operand is missing: it reads as 0",
                   "register 0 does not exist (registers are 1..12): the result is lost"}},
        TLineCase{"jmp",
                  {"the first operand is missing: it reads as 0, a jump to itself for ever"}},
        TLineCase{
            "jmp #",
            {"the first operand \"#\" is not a number: it reads as #0",
             "\"#0\" names register 0, which does not exist (registers are 1..12): it reads as 0"}},
        TLineCase{"mov 1,2", {"\"mov\" takes no operands: \"1,2\" has no effect"}},
        TLineCase{"scn 3",
                  {"\"scn\" takes no operands: \"3\" has no effect (its result always goes to "
                   "register 1)"}},
        TLineCase{"kll   ", {}},
        TLineCase{"trn 1,1", {"\"trn\" takes one operand: \",1\" has no effect"}},
        TLineCase{"kllx",
                  {"the character after \"kll\", \"x\", is dropped as the separator: write a blank "
                   "after the mnemonic"}},
        TLineCase{"trn1",
                  {"the character after \"trn\", \"1\", is dropped as the separator: write a blank "
                   "after the mnemonic",
                   "the first operand is missing: it reads as 0"}},
        // What the instructions do with fixed operands.
        TLineCase{"trn 0", {}},
        TLineCase{"trn 2", {"trn 2 does not turn: 1 turns clockwise, 0 counter-clockwise"}},
        TLineCase{"trn #2", {}}, TLineCase{"rnd 2,0", {"rnd with the range 0 always gives 0"}},
        TLineCase{"rnd 2,1", {"rnd with the range 1 always gives 0"}}, TLineCase{"rnd 2,2", {}},
        TLineCase{"cmp 1,2",
                  {"cmp compares two plain numbers, which are always different (the next line is "
                   "always skipped): \"#1\" would compare register 1"}},
        TLineCase{"cmp 0,0", {"cmp compares two plain numbers, which are always equal"}},
        TLineCase{"cmp 200,-56", {"cmp compares two plain numbers, which are always equal"}},
        TLineCase{"cmp #1,2", {}},
        // Jumps: line 2 is instruction 1 of 3.
        TLineCase{"jmp 0", {}}, TLineCase{"jmp 2", {}},
        TLineCase{"jmp 3",
                  {"the jump goes to line 5, after the last instruction (line 4), an empty line: "
                   "the process stalls there"}},
        TLineCase{"jmp 100", {"the jump goes past instruction line 100: the process stalls there"}},
        TLineCase{"jmp -1",
                  {"the jump goes before the first instruction line: the process stalls there"}},
        // Slices of "crt".
        TLineCase{"crt 0,2", {}},
        TLineCase{"crt 1,0",
                  {"crt 1,0 copies no line (the second offset is below the first): the child "
                   "starts with whatever its cell held, in a cell never used an empty line"}},
        TLineCase{"crt -1,1",
                  {"the copied slice starts before the first instruction line: empty lines are "
                   "copied there"}},
        TLineCase{"crt 0,3",
                  {"the copied slice reaches line 5, after the last instruction (line 4): the "
                   "child gets empty lines there"}},
        TLineCase{
            "crt 0,100",
            {"the copied slice reaches past instruction line 100: empty lines are copied there",
             "the slice has 101 lines; the child keeps only 100"}},
        TLineCase{"crt #1,5", {}}));

// The checker judges a line by the machine's own rules: its advice for every
// operand value follows the engine's functions, so that a change of a rule
// changes the advice with it. Line 2 is instruction 1 of three.
bool WarnsAbout(const std::string& Line, const std::string& Words) {
    // Looks for a part of a warning and not for its full wording, which the table above already
    // holds. The callers compare the answer with a condition taken from the engine, so both a
    // missing and a needless warning are found.
    for (const std::string& W : WarningsOf(AroundLine(Line)))
        if (W.find(Words) != std::string::npos)
            return true;
    return false;
}

// A 4 MB operand makes a warning of a line's length, not of 4 MB.
TEST(ArenaCheckerProgram, QuoteOfAHugeOperandIsShortened) {
    // The operand is 4 << 20 = 4,194,304 bytes long and no number, which is enough to draw one
    // warning that quotes it.
    const std::vector<std::string> Warnings =
        WarningsOf(AroundLine("set 1," + std::string(4 << 20, 'y')));
    // Warnings[0] is read next, so the test has to stop here if the list is empty.
    ASSERT_EQ(Warnings.size(), 1u);
    // The expected text is about 100 bytes long. Comparing the first 200 therefore still notices a
    // quote that was not cut, while a failure prints a short text and not megabytes.
    EXPECT_EQ(Warnings[0].substr(0, 200), "2: the second operand \"" + std::string(40, 'y') +
                                              "…\" is not a number: it reads as 0");
}

TEST(ArenaCheckerRules, AdviceFollowsTheMachinesRules) {
    // Runs over all 256 values of an operand. The counter is an int because an int8_t can never
    // exceed 127, and the loop would not end.
    for (int Value = -128; Value <= 127; ++Value) {
        const auto V = static_cast<std::int8_t>(Value);
        const std::string N = std::to_string(Value);
        EXPECT_EQ(WarnsAbout("trn " + N, "does not turn"), !Turns(V)) << N;
        // Low equal to High means that the engine can draw a single value, as with the ranges 0
        // and 1, which both give 0. The value itself is part of the words looked for, so it has to
        // agree with the engine too.
        const TValueRange Values = RandomValues(V);
        EXPECT_EQ(WarnsAbout("rnd 2," + N, "always gives " + std::to_string(Values.Low)),
                  Values.Low == Values.High)
            << N;
        // JumpLine gives the instruction reached from instruction 1. Targets 1 to 3 exist and must
        // pass silently: "jmp 0" stays on instruction 1 and "jmp 2" reaches instruction 3. "jmp 3"
        // gives 4 and must be reported.
        const int Target = JumpLine(1, V);
        EXPECT_EQ(WarnsAbout("jmp " + N, "the jump goes"),
                  Target != 1 && (Target < 1 || Target > 3))
            << N;
        // Two plain numbers settle a comparison before the program runs. Together with the next
        // check this demands exactly one of the two wordings for each value.
        EXPECT_EQ(WarnsAbout("cmp 1," + N, "always equal"), CompareEqual(1, V)) << N;
        EXPECT_EQ(WarnsAbout("cmp 1," + N, "always different"), !CompareEqual(1, V)) << N;
        // Six first offsets against 256 second ones give 1536 slices. Among them are the extremes,
        // starts before the first instruction, and empty slices, where the second offset is below
        // the first.
        for (const int Other : {-128, -3, 0, 1, 2, 127}) {
            const auto O = static_cast<std::int8_t>(Other);
            const std::string Crt = "crt " + std::to_string(Other) + "," + N;
            const TSlice Slice = CreatedSlice(1, O, V);
            EXPECT_EQ(WarnsAbout(Crt, "copies no line"), Slice.Lines == 0) << Crt;
            // The number of lines kept is part of the words looked for, so advice with a limit
            // that differs from the engine's fails. When nothing is cut off, the wording must be
            // absent.
            EXPECT_EQ(WarnsAbout(Crt, "keeps only " + std::to_string(Slice.Kept)),
                      Slice.Kept < Slice.Lines)
                << Crt;
            // An empty slice copies nothing, wherever it would begin, so its start must not be
            // reported.
            EXPECT_EQ(WarnsAbout(Crt, "starts before the first"),
                      Slice.Lines > 0 && Slice.First < 1)
                << Crt;
        }
    }
    // The last line and a "cmp" before it: where the process goes on next.
    EXPECT_EQ(WarningsOf({"Walker", {"scn", "cmp #1,0", "jmp -2"}}).size(), 1u);
    EXPECT_TRUE(WarningsOf({"Walker", {"scn", "cmp #1,0", "jmp -2"}})[0].find(
                    "line " + std::to_string(CompareLine(2, false) + 1)) != std::string::npos);
    EXPECT_TRUE(WarnsAbout("scn 3", "register " + std::to_string(ScanRegister)));
}

// A program may end only in an instruction from which the process surely finds another line. The
// number before each colon is the line at fault, and the text names the line that the process
// falls onto.
TEST(ArenaCheckerProgram, LastInstructionWithoutJumpRunsIntoAnEmptyLine) {
    EXPECT_EQ(WarningsOf({"Walker", {"mov", "trn 1"}}),
              (std::vector<std::string>{"3: this is the last instruction and no jump: the process "
                                        "goes on to line 4, an empty line, and stalls there"}));
    EXPECT_EQ(WarningsOf({"Walker", {"scn", "cmp #1,0", "jmp -2"}}),
              (std::vector<std::string>{"3: when cmp skips, the process goes on to line 5, after "
                                        "the last instruction (line 4), an empty line, and stalls "
                                        "there"}));
    // The target lies in register 2 and cannot be known from the text, so the checker has nothing
    // to say.
    EXPECT_EQ(WarningsOf({"Walker", {"mov", "jmp #2"}}), std::vector<std::string>{});
}

TEST(ArenaCheckerProgram, NameLine) {
    EXPECT_EQ(WarningsOf({"Exterminator", {"jmp 0"}}),
              (std::vector<std::string>{"1: the name line has 12 characters; only the first 10 "
                                        "are kept: \"Exterminat\""}));
    // The same twelve letters' length, given as code page 1251 bytes: one byte is one character
    // there. The quote comes back in UTF-8, cut after ten letters.
    EXPECT_EQ(WarningsOf({"\xD0\xE0\xE7\xEC\xED\xEE\xE6\xE8\xF2\xE5\xEB\xFC", {"jmp 0"}}),
              (std::vector<std::string>{"1: the name line has 12 characters; only the first 10 "
                                        "are kept: \"Размножите\""}));
    EXPECT_EQ(WarningsOf({"scn", {"jmp 0"}}),
              (std::vector<std::string>{"1: line 1 is the program's name, not an instruction: "
                                        "\"scn\" is read as the name"}));
    EXPECT_EQ(WarningsOf({"mov 1,2", {"jmp 0"}}),
              (std::vector<std::string>{"1: line 1 is the program's name, not an instruction: "
                                        "\"mov 1,2\" is read as the name"}));
    // Beginning with a mnemonic is not enough to be taken for an instruction: "movers" is a plain
    // name, while "mov 1,2" above is not.
    EXPECT_EQ(WarningsOf({"movers", {"jmp 0"}}), std::vector<std::string>{});
    EXPECT_EQ(WarningsOf({"", {"jmp 0"}}), std::vector<std::string>{});
}

// A file's name line is kept up to the name's length; the checker counts the
// rest and quotes what is kept.
TEST(ArenaCheckerProgram, NameLineReadFromAFile) {
    // Both warnings apply to one line, the length first. The line has 16 characters, and the
    // second warning judges and quotes the ten that are kept, "jmp 1 is m".
    EXPECT_EQ(WarningsOf(SplitProgramText("jmp 1 is my name\njmp 0")),
              (std::vector<std::string>{"1: the name line has 16 characters; only the first 10 "
                                        "are kept: \"jmp 1 is m\"",
                                        "1: line 1 is the program's name, not an instruction: "
                                        "\"jmp 1 is m\" is read as the name"}));
    EXPECT_EQ(WarningsOf(SplitProgramText("scn\njmp 0")),
              (std::vector<std::string>{"1: line 1 is the program's name, not an instruction: "
                                        "\"scn\" is read as the name"}));
    // The ten characters kept, "scnscnscns", begin with a mnemonic but have no blank after it, so
    // the warning about the length stands alone.
    EXPECT_EQ(WarningsOf(SplitProgramText("scnscnscnscn\njmp 0")),
              (std::vector<std::string>{"1: the name line has 12 characters; only the first 10 "
                                        "are kept: \"scnscnscns\""}));
}

// Notes say how an editor's habits were read; they are no warnings.
TEST(ArenaCheckerProgram, NotesOnHowTheFileWasRead) {
    std::vector<std::string> Notes;
    // Reads Kind directly, because WarningsOf would drop the very thing that is tested. The note
    // on the byte order mark comes before the one on the name.
    for (const TWarning& W : CheckProgramText(SplitProgramText("\xEF\xBB\xBFБот\njmp 0")))
        Notes.push_back((W.Kind == TWarningKind::Note ? "note " : "warning ") +
                        std::to_string(W.Line) + ": " + W.Text);
    EXPECT_EQ(Notes, (std::vector<std::string>{
                         "note 1: the file begins with a UTF-8 byte order mark, which is skipped",
                         "note 1: name read as UTF-8: \"Бот\""}));
}

TEST(ArenaCheckerProgram, NameThatShowsOtherLetters) {
    const std::string Advice = "; no code page 1251 font can show it: leave it out, and the rest "
                               "of the name shows as you wrote it";
    // The four UTF-8 bytes of U+1F600 are read one by one as code page 1251: F0 is "р", 9F is "џ",
    // 98 has no character there and shows as U+FFFD, and 80 is "Ђ".
    EXPECT_EQ(WarningsOf(SplitProgramText("Bot\xF0\x9F\x98\x80\njmp 0")),
              (std::vector<std::string>{"1: the name line is valid UTF-8 but holds U+1F600 "
                                        "\"\xF0\x9F\x98\x80\", which code page 1251 lacks, so it "
                                        "is read byte for byte as code page 1251: the name "
                                        "shows as \"Botрџ\xEF\xBF\xBDЂ\"" +
                                        Advice}));
    // A control character is named by its number only.
    EXPECT_EQ(WarningsOf(SplitProgramText("\xC2\x85!\njmp 0")),
              (std::vector<std::string>{"1: the name line is valid UTF-8 but holds U+0085, which "
                                        "code page 1251 lacks, so it is read byte for byte as "
                                        "code page 1251: the name shows as \"В…!\"" +
                                        Advice}));
}

// Past the ten bytes kept, only the whole name line tells what was typed:
// each character the code page lacks is named once, at most five, and the
// characters are counted as typed.
TEST(ArenaCheckerProgram, NameOutsideTheCodePageReadWhole) {
    // The line has 19 characters: eight of three bytes and eleven of one, 35 bytes together. Six
    // different ones are missing from the code page, so five are named and "1 more" is counted.
    // The dash is in code page 1251 and is not listed, and the second "漢" does not count again.
    // The ten bytes kept are "漢字", the blank and the dash: 3 + 3 + 1 + 3.
    const std::string File = "漢字 — 漢 ∑ ∫ ≈ ★ name\njmp 0";
    const TProgramText Text = SplitProgramText(File);
    EXPECT_EQ(WholeNameLine(File), "漢字 — 漢 ∑ ∫ ≈ ★ name");
    EXPECT_EQ(
        WarningsOf(Text, WholeNameLine(File)),
        (std::vector<std::string>{
            "1: the name line is valid UTF-8 but holds U+6F22 \"漢\", U+5B57 \"字\", U+2211 "
            "\"∑\", U+222B \"∫\", U+2248 \"≈\" and 1 more, which code page 1251 lacks, so "
            "it is read byte for byte as code page 1251: the name shows as \"жјўе\xC2\xAD— вЂ”\"; "
            "no code page 1251 font can show them: leave them out, and the rest of the name "
            "shows as you wrote it",
            "1: the name line has 19 characters, read byte for byte as 35; only the first 10 "
            "are kept: \"жјўе\xC2\xAD— вЂ”\""}));
    // The line as the loader reads it: after the byte order mark, CRs
    // dropped, cut at a Ctrl-Z; none when a Ctrl-Z ends the file first.
    EXPECT_EQ(WholeNameLine("\xEF\xBB\xBF"
                            "a\rb\x1A"
                            " c\r\nmov"),
              "ab");
    EXPECT_EQ(WholeNameLine("\x1Aname"), "");
    EXPECT_EQ(WholeNameLine(""), "");
}

// With no instruction line to point at, the warning is placed on the name line.
TEST(ArenaCheckerProgram, EmptyProgram) {
    EXPECT_EQ(WarningsOf({"Nothing", {}}),
              (std::vector<std::string>{"1: the file has no instruction lines: its process "
                                        "stalls at once"}));
}

// Characters that look like ASCII and are others are named where they change
// what the line means, after the line's own warnings; as notes, they leave
// the exit status alone. Line 2 is instruction 1 of three.
struct TLookAlikeCase {
    std::string Line;
    std::string Note; // empty: none
};

class ArenaCheckerLookAlike : public ::testing::TestWithParam<TLookAlikeCase> {};

TEST_P(ArenaCheckerLookAlike, NamesTheCharacterAndShowsTheAsciiLine) {
    std::vector<std::string> Notes;
    for (const TWarning& W : CheckProgramText(AroundLine(GetParam().Line)))
        if (W.Kind == TWarningKind::Note)
            Notes.push_back(std::to_string(W.Line) + ": " + W.Text);
    EXPECT_EQ(Notes, GetParam().Note.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{"2: " + GetParam().Note});
}

const std::string OneLookAlike = "a look-alike that is not ASCII: ";

INSTANTIATE_TEST_SUITE_P(
    Lines, ArenaCheckerLookAlike,
    ::testing::Values(
        TLookAlikeCase{"set 1,2", ""},
        // In a mnemonic only when ASCII letters make one of the ten of it;
        // "мов" is a Russian word, and the keyboard layout hint speaks of it.
        TLookAlikeCase{"m\xD0\xBEv", OneLookAlike +
                                         "U+043E \"о\" (Cyrillic small letter o) in place of "
                                         "\"o\"; in ASCII the line reads \"mov\""},
        TLookAlikeCase{"m\xEEv", OneLookAlike +
                                     "U+043E \"о\" (Cyrillic small letter o) in place of \"o\"; "
                                     "in ASCII the line reads \"mov\""},
        TLookAlikeCase{"мов", ""},
        TLookAlikeCase{"\xD1\x81rt 0,1", OneLookAlike +
                                             "U+0441 \"с\" (Cyrillic small letter es) in place of "
                                             "\"c\"; in ASCII the line reads \"crt 0,1\""},
        // Inside a number, not in a word of letters after it.
        TLookAlikeCase{"set 1,0х1F", OneLookAlike +
                                         "U+0445 \"х\" (Cyrillic small letter ha) in place of "
                                         "\"x\"; in ASCII the line reads \"set 1,0x1F\""},
        TLookAlikeCase{"set 1,2 ; ещё", ""},
        // A dash before a digit, once however often it stands there.
        TLookAlikeCase{"jmp –7", OneLookAlike + "U+2013 \"–\" (en dash) in place of \"-\"; in "
                                                "ASCII the line reads \"jmp -7\""},
        TLookAlikeCase{"set —1,−2",
                       "look-alikes that are not ASCII: U+2014 \"—\" (em dash) in place of "
                       "\"-\" and U+2212 \"−\" (minus sign) in place of \"-\"; in ASCII the "
                       "line reads \"set -1,-2\""},
        TLookAlikeCase{"set 1,2 — 3 – x", ""},
        // Commas, signs and digits anywhere among the operands.
        TLookAlikeCase{"set 1，2", OneLookAlike + "U+FF0C \"，\" (fullwidth comma) in place of "
                                                  "\",\"; in ASCII the line reads \"set 1,2\""},
        TLookAlikeCase{"set 1،2", OneLookAlike + "U+060C \"،\" (Arabic comma) in place of \",\"; "
                                                 "in ASCII the line reads \"set 1,2\""},
        TLookAlikeCase{"set ＃1,٣",
                       "look-alikes that are not ASCII: U+FF03 \"＃\" (fullwidth number sign) in "
                       "place of \"#\" and U+0663 \"٣\" (Arabic-Indic digit three) in place of "
                       "\"3\"; in ASCII the line reads \"set #1,3\""},
        TLookAlikeCase{"set 1,１２", "look-alikes that are not ASCII: "
                                     "U+FF11 \"１\" (fullwidth digit one) in place of \"1\" and "
                                     "U+FF12 \"２\" (fullwidth digit two) in place of \"2\"; "
                                     "in ASCII the line reads \"set 1,12\""}));

// What the bytes of a whole file say of it: an empty file, a file saved as
// UTF-16, a binary file are said once, plainly, and nothing more; a name in
// another Russian code page and a name whose letters an editor replaced get
// a note beside the usual warnings.
struct TFileCase {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Warnings; // "note 1: ..." or "warning 1: ..."
};

void PrintTo(const TFileCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ArenaCheckerFile : public ::testing::TestWithParam<TFileCase> {};

TEST_P(ArenaCheckerFile, SaysWhatTheFileIs) {
    std::vector<std::string> Got;
    for (const TWarning& W : CheckProgramFile(GetParam().Bytes))
        Got.push_back((W.Kind == TWarningKind::Note ? "note " : "warning ") +
                      std::to_string(W.Line) + ": " + W.Text);
    EXPECT_EQ(Got, GetParam().Warnings);
}

std::string Utf16Le(std::string_view Ascii) {
    std::string Out = "\xFF\xFE";
    for (const char Ch : Ascii)
        Out += std::string{Ch, '\0'};
    return Out;
}

const std::string KoiNote = "the game reads Windows-1251 or UTF-8; save the file in one of them";

INSTANTIATE_TEST_SUITE_P(
    Files, ArenaCheckerFile,
    ::testing::Values(
        TFileCase{"Empty",
                  "",
                  {"warning 1: the file is empty: the program has no lines and its process stalls "
                   "at once"}},
        TFileCase{"OnlyANameLine",
                  "Nothing\r\n",
                  {"warning 1: the file has no instruction lines: its process stalls at once"}},
        TFileCase{"Utf16",
                  Utf16Le("Bot\r\nkll\r\n"),
                  {"warning 1: the file was saved as UTF-16: save it as UTF-8 or Windows-1251"}},
        TFileCase{"Binary",
                  std::string("\x7F"
                              "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                              20),
                  {"warning 1: this looks like a binary file, not a program"}},
        // One stray control byte in a text is the line's own warning.
        TFileCase{"TextWithOneNul",
                  std::string("Bot\njmp 0\0\n", 11),
                  {"warning 2: the first operand \"0\\x00\" is not a number: it reads as 0"}},
        // «Лавина» in KOI8-R and in CP866 reads as nonsense in Windows-1251;
        // in Windows-1251 itself, and in UTF-8, it reads as written.
        TFileCase{"Koi8RName",
                  "\xEC\xC1\xD7\xC9\xCE\xC1\r\njmp 0\r\n",
                  {"note 1: the name \"мБЧЙОБ\" looks like KOI8-R, where it reads \"Лавина\": " +
                   KoiNote}},
        TFileCase{
            "Cp866Name",
            "\x8B\xA0\xA2\xA8\xAD\xA0\r\njmp 0\r\n",
            {"note 1: the name \"‹\xC2\xA0ўЁ\xC2\xAD\xC2\xA0\" looks like CP866, where it reads "
             "\"Лавина\": " +
             KoiNote}},
        // A control character shows as in every quote.
        TFileCase{"Koi8RNameWithAControlCharacter",
                  "\x01\xEC\xC1\xD7\xC9\xCE\xC1\njmp 0\n",
                  {"note 1: the name \"\\x01мБЧЙОБ\" looks like KOI8-R, where it reads "
                   "\"\\x01Лавина\": " +
                   KoiNote}},
        TFileCase{"Cp1251Name", "\xCB\xE0\xE2\xE8\xED\xE0\r\njmp 0\r\n", {}},
        TFileCase{"Utf8Name", "Лавина\r\njmp 0\r\n", {"note 1: name read as UTF-8: \"Лавина\""}},
        TFileCase{
            "Koi8RCapitals",
            "\xE2\xEF\xF4\njmp 0\n",
            {"note 1: the name \"впф\" looks like KOI8-R, where it reads \"БОТ\": " + KoiNote}},
        // A short word of Windows-1251 may read as letters in KOI8-R too
        // («вот» as «БНР»): it reads better as written.
        TFileCase{"Cp1251ShortWord", "\xE2\xEE\xF2\njmp 0\n", {}},
        TFileCase{
            "ReplacedLetters",
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD 2\r\njmp 0\r\n",
            {"warning 1: the name line is valid UTF-8 but holds U+FFFD \"\xEF\xBF\xBD\", which "
             "code page 1251 lacks, so it is read byte for byte as code page 1251: the name "
             "shows as \"пїЅпїЅпїЅ \"; no code page 1251 font can show it: leave it out, "
             "and the rest of the name shows as you wrote it",
             "note 1: this file was probably Windows-1251 and was saved as UTF-8 with its "
             "letters replaced",
             "warning 1: the name line has 5 characters, read byte for byte as 11; only the "
             "first 10 are kept: \"пїЅпїЅпїЅ \""}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ArenaCheckerProgram, LinesAfterTheHundredthAreIgnoredAndNotChecked) {
    // A hundred jumps to themselves fill the program to its limit without a warning, so whatever
    // appears later comes from the lines added below.
    TProgramText Text{"Long", std::vector<std::string>(100, "jmp 0")};
    EXPECT_EQ(WarningsOf(Text), std::vector<std::string>{});
    Text.Lines.push_back("MOV");
    Text.Lines.push_back("");
    Text.Lines.push_back("jmp 0");
    EXPECT_EQ(WarningsOf(Text),
              (std::vector<std::string>{"102: only 100 instruction lines are kept: this line and "
                                        "2 more after it are ignored"}));
    // Lines that the loader counted but did not keep count the same.
    TProgramText Read{"Long", std::vector<std::string>(100, "jmp 0")};
    // Says by number what Text says with three surplus strings, and the checker has to give the
    // same warning for both.
    Read.DroppedLineCount = 3;
    EXPECT_EQ(WarningsOf(Read), WarningsOf(Text));
    Text.Lines[99] = "mov";
    EXPECT_EQ(WarningsOf(Text),
              (std::vector<std::string>{
                  "101: the process goes on past instruction line 100 and stalls there",
                  "102: only 100 instruction lines are kept: this line and 2 more after it are "
                  "ignored"}));
}

} // namespace
} // namespace kvirlan
