// The state object and the tournament object, character for character.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "arena/text.h"
#include "cli/run.h"
#include "cli/tournament.h"
#include "tests/support/fixtures.h"

namespace kvirlan {
namespace {

// Pins the exact text that the arena's output functions append, so a changed space, comma or field
// order fails a test. Each test fills a state or result by hand, with no game played, passes it
// with a string to the appending functions and compares the whole string. Program names go in as
// Windows-1251 bytes and come out as UTF-8. The tournament's JSON is built by several calls on one
// string, so head, games and end have to follow in that order.
struct TStringCase {
    std::string Cp1251;
    std::string Json;
};

// GoogleTest finds this overload by argument type and uses it to show the parameter, so control
// and non-ASCII bytes stay readable in its messages.
void PrintTo(const TStringCase& Case, std::ostream* Out) {
    for (char Ch : Case.Cp1251) {
        // Where char is signed, 0xD1 would widen to a negative int and print as ffffffd1; the cast
        // keeps it d1.
        const auto Byte = static_cast<unsigned char>(Ch);
        // A blank falls outside the range too and prints as <20>, which makes leading and trailing
        // blanks visible.
        if (Byte > 0x20 && Byte < 0x7F)
            *Out << Ch;
        else
            *Out << "<" << std::hex << int{Byte} << std::dec << ">";
    }
    // Without this the empty case would print nothing at all.
    if (Case.Cp1251.empty())
        *Out << "(empty)";
}

class ArenaJsonString : public ::testing::TestWithParam<TStringCase> {};

TEST_P(ArenaJsonString, EscapesAndConverts) {
    std::string Out;
    AppendJsonString(Out, GetParam().Cp1251);
    EXPECT_EQ(Out, GetParam().Json);
}

INSTANTIATE_TEST_SUITE_P(Table, ArenaJsonString,
                         ::testing::Values(TStringCase{"", R"("")"},
                                           TStringCase{"Hunter", R"("Hunter")"},
                                           TStringCase{"a\"b", R"("a\"b")"},
                                           TStringCase{"a\\b", R"("a\\b")"},
                                           TStringCase{"/", R"("/")"},
                                           TStringCase{std::string("\0\x01\t\n\x1F", 5),
                                                       R"("\u0000\u0001\u0009\u000a\u001f")"},
                                           TStringCase{"\x7F", R"("\u007f")"},
                                           TStringCase{"\xD1\xF2\xF0\xE0\xE6", R"("Страж")"},
                                           TStringCase{"\x98", "\"\xEF\xBF\xBD\""}));

// The lists have to appear even when empty, and the field size without SetSmallField is 40.
TEST(ArenaStateObject, FreshStateHasNoProgramsAndNoCells) {
    const auto S = std::make_unique<TGameState>();
    std::string Out;
    AppendStateObject(Out, *S);
    EXPECT_EQ(Out, R"({"cycle":0,"winner":0,"result_shown":false,"draw":false,"running":false,)"
                   R"("field_size":40,"programs":[],"cells":[]})");
}

TEST(ArenaStateObject, ListsSlotsAndOccupiedCellsRowByRow) {
    const auto S = std::make_unique<TGameState>();
    SetSmallField(*S);
    // Slots follow the order of the calls, from 1: "One" gets slot 1 and "Two\"" slot 2.
    tests::AddProgram(*S, "One", {"jmp 0"});
    tests::AddProgram(*S, "Two\"", {"kll"});
    S->CycleCount = 12;
    S->Winner = 2;
    S->ResultShown = true;
    S->Running = true;
    // Listed by row first: (5, 1) before (2, 3) before (9, 3).
    tests::PlaceProcess(*S, 9, 3, 2, DirDown).Generation = 7;
    // Registers count from 1: Regs[12] is the last of the twelve listed values and Regs[1], set
    // below, the first.
    tests::PlaceProcess(*S, 2, 3, 1, DirLeft).Prog.Regs[12] = 255;
    TCell& Top = tests::PlaceProcess(*S, 5, 1, 2, DirUp);
    Top.IP = 200;
    Top.Prog.Regs[1] = 3;
    // Cells outside the 20 x 20 square in use are not listed.
    tests::PlaceProcess(*S, 30, 30, 1, DirUp);
    // The counts agree with the cells listed: one for slot 1, at (2, 3), and two for slot 2. The
    // cell at (30, 30) is left out.
    S->ProcessCount[1] = 1;
    S->ProcessCount[2] = 2;
    S->Programs[2].MaxGeneration = 7;

    std::string Out;
    AppendStateObject(Out, *S);
    EXPECT_EQ(
        Out,
        R"({"cycle":12,"winner":2,"result_shown":true,"draw":false,"running":true,)"
        R"("field_size":20,"programs":[)"
        R"({"slot":1,"name":"One","color":"#c28573","processes":1,"max_generation":1},)"
        R"({"slot":2,"name":"Two\"","color":"#a0c729","processes":2,"max_generation":7}],)"
        R"("cells":[)"
        R"({"x":5,"y":1,"owner":2,"dir":2,"ip":200,"generation":1,"regs":[3,0,0,0,0,0,0,0,0,0,0,0]},)"
        R"({"x":2,"y":3,"owner":1,"dir":1,"ip":1,"generation":1,"regs":[0,0,0,0,0,0,0,0,0,0,0,255]},)"
        R"({"x":9,"y":3,"owner":2,"dir":4,"ip":1,"generation":7,"regs":[0,0,0,0,0,0,0,0,0,0,0,0]}]})");
}

TEST(ArenaTournamentObject, ListsProgramsThenGamesInRoundOrder) {
    TTournamentResult T;
    // The largest 32-bit seed makes the round seeds wrap: round 0 has 4294967295, round 1 has 0
    // and round 2 has 1.
    T.BaseSeed = 4294967295u;
    T.Rounds = 3;
    T.Names = {"A", "B"};
    // A file name as a message shows it, JSON-escaped.
    T.Files = {"a.prg", "b \"\xFF\".prg"};
    T.Wins = {1, 1};
    T.Draws = 1;
    std::string Out;
    AppendTournamentHead(Out, T);
    // Winner 0 is a draw, so these games agree with one win for each slot and one draw above.
    const TRoundResult Games[] = {{1, 17}, {0, 50000}, {2, 0}};
    for (std::uint64_t r = 0; r < 3; ++r)
        AppendTournamentGame(Out, T.BaseSeed, r, Games[r]);
    AppendTournamentEnd(Out);
    EXPECT_EQ(Out, R"({"rounds":3,"seed":4294967295,"draws":1,"programs":[)"
                   R"({"slot":1,"name":"A","file":"a.prg","wins":1},)"
                   R"({"slot":2,"name":"B","file":"b \"\\xff\".prg","wins":1}],"games":[)"
                   R"({"round":0,"seed":4294967295,"winner":1,"cycles":17},)"
                   R"({"round":1,"seed":0,"winner":0,"cycles":50000},)"
                   R"({"round":2,"seed":1,"winner":2,"cycles":0}]})");
}

TEST(ArenaTournamentTable, ShowsWinsSharesDrawsAndMeanCycles) {
    TTournamentResult T;
    T.BaseSeed = 42;
    T.Rounds = 8;
    T.SmallField = true;
    T.Names = {"Hunter", "\xD1\xF2\xF0\xE0\xE6"};
    // Five wins, two wins and one draw make up the 8 rounds, so the shares are 62.5%, 25.0% and
    // 12.5%.
    T.Wins = {5, 2};
    T.Draws = 1;
    // The mean is 50700 / 8 = 6337.5.
    T.CycleSum = 50000 + 700;
    std::string Out;
    AppendTournamentTable(Out, T);
    EXPECT_EQ(Out, "Tournament: 8 rounds, base seed 42, small field\n"
                   "\n"
                   "slot  program          wins   share\n"
                   "   1  Hunter              5   62.5%\n"
                   "   2  Страж               2   25.0%\n"
                   "      draws               1   12.5%\n"
                   "\n"
                   "mean cycles per round: 6337.5\n");
}

// Names repeat as they show: a trailing blank does not show, and control
// characters show as "?". The files are shown as messages show them.
TEST(ArenaProgramColumn, PutsTheFilesBesideNamesThatShowAlike) {
    const std::vector<std::string> Names = {"Bot", "Bot ", "B\x01", "B\x02", "Other"};
    const std::vector<std::string> Files = {"bot.prg", "v2/bot.prg", "\x1b.prg", "b.prg", "o.prg"};
    const TProgramColumn Column = ProgramColumn(Names, Files);
    // Ten for the name, two blanks, then ten for the longest file as shown, "v2/bot.prg". "Other"
    // repeats no name, so it gets no file but is padded to the same width.
    EXPECT_EQ(Column.Width, 22u);
    EXPECT_EQ(Column.Texts,
              (std::vector<std::string>{"Bot         bot.prg   ", "Bot         v2/bot.prg",
                                        "B?          \\x1b.prg  ", "B?          b.prg     ",
                                        "Other                 "}));
    // Without repeats the column is the names' own.
    EXPECT_EQ(ProgramColumn(std::vector<std::string>{"A", "B"}, Files).Texts,
              (std::vector<std::string>{"A         ", "B         "}));
}

} // namespace
} // namespace kvirlan
