// The command line as a user mistypes it: the tool names what is wrong,
// the command or option most likely meant, and the usage; and its help,
// which every command has in the same form.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/commands.h"
#include "cli/dispatch.h"
#include "tests/arena/arena_runner.h"

namespace kvirlan::tests {
namespace {

const std::string Hunter = Fixture("randomhunter.prg");

struct TMistakeCase {
    std::vector<std::string> Args;
    std::string Message; // the first line on stderr
    std::string Command; // whose usage follows; empty for every command's
};

void PrintTo(const TMistakeCase& Case, std::ostream* Out) {
    for (const std::string& Arg : Case.Args)
        *Out << (Arg == Hunter ? "HUNTER" : Arg) << ' ';
}

class ArenaDispatch : public ::testing::TestWithParam<TMistakeCase> {};

TEST_P(ArenaDispatch, SaysWhatIsWrongAndWhatWasMeant) {
    const TMistakeCase& Case = GetParam();
    const TArenaRun Run = RunArena(Case.Args);
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Out, "");
    const std::vector<std::string> Lines = SplitLines(Run.Err);
    ASSERT_GE(Lines.size(), 3u) << Run.Err;
    EXPECT_EQ(Lines[0], Case.Message);
    const std::string Usage =
        "Usage: kvirlan-arena " + (Case.Command.empty() ? "run" : Case.Command);
    EXPECT_EQ(Lines[1].substr(0, Usage.size() + 1), Usage + " ") << Run.Err;
    EXPECT_EQ(Lines.back(), "Run 'kvirlan-arena " +
                                (Case.Command.empty() ? "" : Case.Command + " ") +
                                "--help' for more.");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaDispatch,
    ::testing::Values(
        TMistakeCase{{}, "kvirlan-arena: no command given", ""},
        // Letters swapped, left out, added or wrong, a capital, the start of a
        // name: the command meant; nothing near: no guess.
        TMistakeCase{{"tournamnet", Hunter, Hunter},
                     "kvirlan-arena: unknown command \"tournamnet\" (did you mean \"tournament\"?)",
                     ""},
        TMistakeCase{{"rnder", "--idle"},
                     "kvirlan-arena: unknown command \"rnder\" (did you mean \"render\"?)",
                     ""},
        TMistakeCase{{"chekc", Hunter},
                     "kvirlan-arena: unknown command \"chekc\" (did you mean \"check\"?)",
                     ""},
        TMistakeCase{{"Show", Hunter},
                     "kvirlan-arena: unknown command \"Show\" (did you mean \"show\"?)",
                     ""},
        TMistakeCase{{"tour", Hunter},
                     "kvirlan-arena: unknown command \"tour\" (did you mean \"tournament\"?)",
                     ""},
        TMistakeCase{{"play", Hunter}, "kvirlan-arena: unknown command \"play\"", ""},
        // Options: the tool's own, and those of the command given.
        TMistakeCase{
            {"--versoin"}, "kvirlan-arena: unknown option --versoin (did you mean --version?)", ""},
        TMistakeCase{{"--fast"}, "kvirlan-arena: unknown option --fast", ""},
        TMistakeCase{{"--seed", "1", "run", Hunter},
                     "kvirlan-arena: --seed is an option of run, trace, show, tournament, hill, "
                     "render and evolve: write it after the command",
                     ""},
        TMistakeCase{{"run", "--sed", "1", Hunter},
                     "kvirlan-arena: unknown option --sed for run (did you mean --seed?)",
                     "run"},
        TMistakeCase{{"hill", "--rouds=3", Hunter, Hunter},
                     "kvirlan-arena: unknown option --rouds for hill (did you mean --rounds?)",
                     "hill"},
        TMistakeCase{{"render", "--frame", "dir", Hunter},
                     "kvirlan-arena: unknown option --frame for render (did you mean --frames?)",
                     "render"},
        TMistakeCase{
            {"run", Hunter, "--fast"}, "kvirlan-arena: unknown option --fast for run", "run"},
        TMistakeCase{{"run", "-x", Hunter}, "kvirlan-arena: unknown option -x for run", "run"},
        TMistakeCase{{"run", "--rounds", "5", Hunter},
                     "kvirlan-arena: unknown option --rounds for run (an option of tournament, "
                     "hill and evolve)",
                     "run"},
        TMistakeCase{{"check", "--seed", "1", Hunter},
                     "kvirlan-arena: unknown option --seed for check (an option of run, trace, "
                     "show, tournament, hill, render and evolve)",
                     "check"},
        // A value left out, at the end or before the next option.
        TMistakeCase{{"run", Hunter, "--seed"}, "kvirlan-arena: --seed needs a value", "run"},
        TMistakeCase{
            {"run", "--cycles", "--small", Hunter}, "kvirlan-arena: --cycles needs a value", "run"},
        TMistakeCase{{"render", "--idle", "--tournament", "--out", "x.png", Hunter, Hunter},
                     "kvirlan-arena: --idle excludes --tournament",
                     "render"},
        TMistakeCase{{"help", "trcae"},
                     "kvirlan-arena: unknown command \"trcae\" (did you mean \"trace\"?)",
                     "help"},
        TMistakeCase{{"help", "run", "show"},
                     "kvirlan-arena: help shows one command at a time, not 2",
                     "help"}));

std::string Help(const std::vector<std::string>& Args) {
    const TArenaRun Run = RunArena(Args);
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    return Run.Out;
}

const std::string ExitStatuses =
    "Exit statuses:\n"
    "  0    done\n"
    "  1    a file could not be read or written, or check warned\n"
    "  2    a usage error\n"
    "  130  a tournament, hill or evolve stopped by Ctrl-C, after printing what it played\n\n";

// `help COMMAND` is `COMMAND --help`: the command's forms as the table gives
// them (the files required where they are), then its options, then the exit
// statuses.
TEST(ArenaHelp, EveryCommandHasItsUsageAndTheExitStatuses) {
    std::vector<std::pair<std::string, std::string>> Forms;
    for (const TCommand& Command : Commands())
        Forms.emplace_back(Command.Name, Command.Usage);
    Forms.emplace_back("help", "help [COMMAND]");
    for (const auto& [Name, Usage] : Forms) {
        const std::string Text = Help({Name, "--help"});
        EXPECT_EQ(Help({"help", Name}), Text) << Name;
        std::string Lines = "Usage: kvirlan-arena ";
        for (char Ch : Usage)
            Lines += Ch == '\n' ? std::string("\n       kvirlan-arena ") : std::string(1, Ch);
        EXPECT_NE(Text.find("\n" + Lines + "\n"), std::string::npos) << Text;
        EXPECT_TRUE(Text.ends_with("\n" + ExitStatuses)) << Text;
    }
    EXPECT_NE(Help({"run", "--help"}).find("FILE...\n"), std::string::npos);
    EXPECT_NE(Help({"render", "--help"}).find("--out PNG [FILE...]\n"), std::string::npos);
}

TEST(ArenaHelp, OfTheToolListsTheCommands) {
    const std::string Text = Help({"help"});
    EXPECT_EQ(Help({"--help"}), Text);
    EXPECT_EQ(Help({"-h"}), Text);
    for (const TCommand& Command : Commands())
        EXPECT_NE(Text.find("\n  " + std::string(Command.Name) + " "), std::string::npos)
            << Command.Name;
    EXPECT_NE(Text.find("\n  help "), std::string::npos);
    EXPECT_TRUE(Text.ends_with("\n" + ExitStatuses)) << Text;
    EXPECT_EQ(Help({"--version"}).substr(0, 14), "kvirlan-arena ");
}

// An option that may be given again keeps every value in order, one value
// each time, so that the files after it stay files.
// Every command's usage (the table's) names exactly the options the command
// declares, each as declared: with the name of its value ("--seed N"), or
// none for a switch ("--small"). A new option left out of the usage, or a
// usage that names one gone or with another value, fails here.
TEST(ArenaHelp, EveryUsageNamesTheOptionsItsCommandDeclares) {
    const std::unique_ptr<TParser> Parser = MakeParser(TToolParts{});
    const std::span<const TCommand> Table = Commands();
    ASSERT_EQ(Parser->Commands.size(), Table.size() + 1); // help last
    // The value's names: one, or two ("--hill URL NAME"); a name that
    // goes on ("FILE...") is the command's files.
    const std::regex Named("--([a-z][a-z-]*)((?: [A-Z]+(?![A-Z.]))*)");
    for (std::size_t c = 0; c < Table.size(); ++c) {
        const std::string Usage(Table[c].Usage);
        SCOPED_TRACE(Usage);
        // Each option of the usage with the value it shows ("" for none);
        // an option shown twice (in two forms) shows the same value.
        std::map<std::string, std::string> Shown;
        for (std::sregex_iterator At(Usage.begin(), Usage.end(), Named), End; At != End; ++At) {
            const std::string Name = "--" + (*At)[1].str();
            const std::string Value = (*At)[2].length() > 0 ? (*At)[2].str().substr(1) : "";
            const auto [Kept, New] = Shown.emplace(Name, Value);
            EXPECT_EQ(Kept->second, Value) << Name << " shows two values";
        }
        std::map<std::string, std::string> Declared;
        for (const CLI::Option* Option : Parser->Commands[c]->get_options()) {
            if (Option->get_positional() || Option->get_lnames().empty() ||
                Option->get_lnames().front() == "help")
                continue;
            Declared["--" + Option->get_lnames().front()] =
                Option->get_expected_max() != 0 ? Option->get_type_name() : "";
        }
        EXPECT_EQ(Shown, Declared);
    }
}

TEST(ArenaCommandLine, RepeatedOptionKeepsEveryValueAndTheFiles) {
    CLI::App Command;
    TCommandLine Line(Command, TToolParts{});
    std::vector<std::string> From, Files;
    Line.Repeated("--from", From, "FILE", "Start from this program");
    Line.Files(Files, "Program files");
    Command.parse("d.prg --from=c.prg b.prg --from a.prg", false);
    EXPECT_EQ(From, (std::vector<std::string>{"c.prg", "a.prg"}));
    EXPECT_EQ(Files, (std::vector<std::string>{"d.prg", "b.prg"}));
}

} // namespace
} // namespace kvirlan::tests
