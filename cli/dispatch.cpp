#include "cli/dispatch.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/exit.h"
#include "cli/message.h"

namespace kvirlan {

namespace {

// The command given (its index in the table), or none (-1).
int CommandNamed(std::string_view Name) {
    const auto Table = Commands();
    for (std::size_t c = 0; c < Table.size(); ++c)
        if (Table[c].Name == Name)
            return static_cast<int>(c);
    return -1;
}

// The message, then the usage of the command given (of all, when none was).
int ReportUsageError(const std::string& Message, int Command) {
    ReportMessage(Message);
    const auto Table = Commands();
    bool First = true;
    for (std::size_t c = 0; c < Table.size(); ++c) {
        if (Command >= 0 && static_cast<int>(c) != Command)
            continue;
        std::string_view Forms = Table[c].Usage;
        while (!Forms.empty()) {
            const std::size_t End = std::min(Forms.find('\n'), Forms.size());
            std::fprintf(stderr, "%s %s %.*s\n", First ? "Usage:" : "      ", ToolName,
                         static_cast<int>(End), Forms.data());
            First = false;
            Forms.remove_prefix(std::min(End + 1, Forms.size()));
        }
    }
    std::fprintf(stderr, "Run '%s %s--help' for more.\n", ToolName,
                 Command < 0
                     ? ""
                     : (std::string(Table[static_cast<std::size_t>(Command)].Name) + " ").c_str());
    return ExitUsage;
}

// The tool's rules for writing options, which the option parser alone does
// not keep: it reads "--seed=" as "--seed" followed by the next argument,
// "--small=0" as switching --small off, and takes a switch given twice. Here
// a value is never empty, a switch takes none, and no option may be given
// twice unless it is one that may be repeated (TCommandLine::Repeated). The
// rules are read from the command's own options, so they hold for every
// option of every command. Arguments from First on are checked, up to a
// "--" (after which everything is a file); what is no option of the command
// is left to the parser to refuse.
void CheckOptionWriting(const CLI::App& Command, int First, int argc, char** argv) {
    std::vector<const CLI::Option*> Given;
    for (int i = First; i < argc; ++i) {
        const std::string_view Arg = argv[i];
        if (Arg == "--")
            return;
        if (!Arg.starts_with("--"))
            continue;
        const std::size_t Equals = Arg.find('=');
        const std::string Name(Arg.substr(0, Equals));
        const CLI::Option* Option = Command.get_option_no_throw(Name);
        if (!Option || Option == Command.get_help_ptr())
            continue;
        if (Option->get_expected_max() == 0) {
            if (Equals != std::string_view::npos)
                throw TUsageError{Name + " takes no value"};
        } else if (Equals != std::string_view::npos) {
            if (Equals + 1 == Arg.size())
                throw TUsageError{Name + " needs a value after \"=\""};
        } else if (i + 1 < argc) {
            // The value is the next argument, unless that is an option,
            // which leaves this one without its value for the parser to say.
            const std::string_view Value = argv[i + 1];
            if (Value.empty())
                throw TUsageError{Name + " needs a value"};
            if (!Value.starts_with("--"))
                ++i;
        }
        const bool Repeatable =
            Option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
        if (!Repeatable && std::find(Given.begin(), Given.end(), Option) != Given.end())
            throw TUsageError{Name + " is given twice"};
        Given.push_back(Option);
    }
}

} // namespace

int ArenaMain(int argc, char** argv, const TToolParts& Parts) {
    CLI::App App{"Runs Kvirlan games, traces, tournaments, hills, program checks and pictures "
                 "without a window.",
                 ToolName};
    App.require_subcommand(1);
    App.set_version_flag("--version", std::string(ToolName) + " " + KVIRLAN_VERSION);

    std::vector<CLI::App*> Parsers;
    std::vector<TRun> Runs;
    for (const TCommand& Command : Commands()) {
        CLI::App* Parser =
            App.add_subcommand(std::string(Command.Name), std::string(Command.Summary));
        TCommandLine Line(*Parser, Parts);
        Runs.push_back(Command.Define(Line));
        Parsers.push_back(Parser);
    }
    auto CommandGiven = [&] {
        for (std::size_t c = 0; c < Parsers.size(); ++c)
            if (Parsers[c]->parsed())
                return static_cast<int>(c);
        return -1;
    };

    if (argc > 1 && argv[1][0] != '-' && CommandNamed(argv[1]) < 0)
        return ReportUsageError(std::string("unknown command \"") + argv[1] + "\"", -1);
    try {
        if (argc > 1)
            if (const int Command = CommandNamed(argv[1]); Command >= 0)
                CheckOptionWriting(*Parsers[static_cast<std::size_t>(Command)], 2, argc, argv);
        App.parse(argc, argv);
        const int Command = CommandGiven();
        if (Command < 0)
            return ReportUsageError("no command given", -1);
        return Runs[static_cast<std::size_t>(Command)]();
    } catch (const CLI::ParseError& Error) {
        if (Error.get_exit_code() == 0)
            return App.exit(Error);
        return ReportUsageError(Error.what(), CommandGiven());
    } catch (const TUsageError& Error) {
        // Refused before parsing: the command is the first argument.
        int Command = CommandGiven();
        if (Command < 0 && argc > 1)
            Command = CommandNamed(argv[1]);
        return ReportUsageError(Error.Message, Command);
    }
}

} // namespace kvirlan
