#include "cli/dispatch.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "arena/text.h"
#include "cli/commands.h"
#include "cli/exit.h"
#include "cli/message.h"
#include "cli/stdout.h"

namespace kvirlan {

namespace {

constexpr std::string_view HelpUsage = "help [COMMAND]";
constexpr const char* CommandsGroup = "Commands";

// The commands the parser knows, numbered as TParser::Commands: those of
// the table, then help.
std::vector<std::string_view> CommandNames() {
    std::vector<std::string_view> Names;
    for (const TCommand& Command : Commands())
        Names.push_back(Command.Name);
    Names.push_back(HelpCommand);
    return Names;
}

// The number of the command Name, or -1 when there is none of that name.
int CommandNamed(std::string_view Name) {
    const std::vector<std::string_view> Names = CommandNames();
    const auto Found = std::find(Names.begin(), Names.end(), Name);
    return Found == Names.end() ? -1 : static_cast<int>(Found - Names.begin());
}

std::string_view UsageOf(std::size_t Command) {
    const auto Table = Commands();
    return Command < Table.size() ? Table[Command].Usage : HelpUsage;
}

// "Usage: kvirlan-arena FORM", a line for every form of the command (of
// every command when none is given), the first after "Usage:", the others
// indented beneath it.
std::string UsageLines(int Command) {
    std::string Lines;
    const std::size_t Count = CommandNames().size();
    for (std::size_t c = 0; c < Count; ++c) {
        if (Command >= 0 && static_cast<int>(c) != Command)
            continue;
        std::string_view Forms = UsageOf(c);
        while (!Forms.empty()) {
            const std::size_t End = std::min(Forms.find('\n'), Forms.size());
            Lines += std::string(Lines.empty() ? "Usage: " : "       ") + ToolName + " " +
                     std::string(Forms.substr(0, End)) + "\n";
            Forms.remove_prefix(std::min(End + 1, Forms.size()));
        }
    }
    return Lines;
}

std::string ExitStatusLines() {
    std::string Lines = "Exit statuses:\n";
    for (const TExitStatus& Status : ExitStatuses)
        Lines += "  " + LeftAligned(std::to_string(Status.Status), 5) + Status.Meaning + "\n";
    return Lines;
}

// The help's usage lines are the tool's own: the commands' forms, with the
// program files shown as required where they are.
class THelpFormatter final : public CLI::Formatter {
  public:
    THelpFormatter() { label("Positionals", "Arguments"); }
    std::string make_usage(const CLI::App* App, std::string) const override {
        if (App->get_parent() == nullptr)
            return std::string("Usage: ") + ToolName + " COMMAND [OPTIONS] [FILE...]\n       " +
                   ToolName + " " + std::string(HelpUsage) + "\n       " + ToolName +
                   " --version\n";
        return UsageLines(CommandNamed(App->get_name()));
    }
    // An option of two values shows them by their names alone: "--hill
    // URL NAME".
    std::string make_option_opts(const CLI::Option* Option) const override {
        if (!Option->get_positional() && Option->get_expected_max() > 1)
            return " " + Option->get_type_name();
        return CLI::Formatter::make_option_opts(Option);
    }
};

// The message, then the usage of the command given (of all, when none was).
int ReportUsageError(const std::string& Message, int Command) {
    ReportMessage(Message);
    const std::string Usage = UsageLines(Command);
    std::fputs(Usage.c_str(), stderr);
    std::fprintf(
        stderr, "Run '%s %s--help' for more.\n", ToolName,
        Command < 0
            ? ""
            : (std::string(CommandNames()[static_cast<std::size_t>(Command)]) + " ").c_str());
    return ExitUsage;
}

// The help of the tool (Command -1) or of a command, on standard output.
int PrintHelp(const TParser& Parser, int Command) {
    const CLI::App* App =
        Command < 0 ? Parser.App.get() : Parser.Commands[static_cast<std::size_t>(Command)];
    TOutput Output;
    Output.Text(App->get_formatter()->make_help(App, App->get_name(), CLI::AppFormatMode::Normal));
    return Output.Finish();
}

// The long names of the options of a command: "--seed", ... "--help".
std::vector<std::string> OptionNames(const CLI::App& Command) {
    std::vector<std::string> Names;
    for (const CLI::Option* Option : Command.get_options())
        for (const std::string& Name : Option->get_lnames())
            Names.push_back("--" + Name);
    return Names;
}

// "did you mean --seed?" for a mistyped option among Names, if one is
// near enough.
std::string OptionHint(const std::string& Name, const std::vector<std::string>& Names) {
    const std::vector<std::string_view> Candidates(Names.begin(), Names.end());
    const std::size_t Letters =
        Name.size() - std::min<std::size_t>(Name.find_first_not_of('-'), Name.size());
    if (const auto Near = NearestName(Name, Candidates, SlipsAllowed(Letters)))
        return "did you mean " + std::string(*Near) + "?";
    return {};
}

// The commands of the table that have the option Name.
std::vector<std::string_view> CommandsWith(const TParser& Parser, const std::string& Name) {
    std::vector<std::string_view> Owners;
    const auto Table = Commands();
    for (std::size_t c = 0; c < Table.size(); ++c)
        if (Parser.Commands[c]->get_option_no_throw(Name))
            Owners.push_back(Table[c].Name);
    return Owners;
}

// What to say of an argument before the command that is no option of the
// tool's own (--help, --version).
std::string UnknownToolOption(const TParser& Parser, const std::string& Argument) {
    const std::string Name = Argument.substr(0, Argument.find('='));
    if (const auto Owners = CommandsWith(Parser, Name); !Owners.empty())
        return Name + " is an option of " + Listed(Owners) + ": write it after the command";
    std::string Message = "unknown option " + Name;
    if (const std::string Hint = OptionHint(Name, {"--help", "--version"}); !Hint.empty())
        return Message + " (" + Hint + ")";
    return Message;
}

// What to say of an argument that the command does not take.
std::string UnknownArgument(const TParser& Parser, const std::string& Argument, int Command) {
    const std::string_view CommandName = CommandNames()[static_cast<std::size_t>(Command)];
    if (!Argument.starts_with("-") || Argument == "-")
        return "unexpected argument \"" + Argument + "\" for " + std::string(CommandName);
    const std::string Name = Argument.substr(0, Argument.find('='));
    std::string Message = "unknown option " + Name + " for " + std::string(CommandName);
    const CLI::App& Own = *Parser.Commands[static_cast<std::size_t>(Command)];
    if (const std::string Hint = OptionHint(Name, OptionNames(Own)); !Hint.empty())
        return Message + " (" + Hint + ")";
    if (const auto Owners = CommandsWith(Parser, Name); !Owners.empty())
        return Message + " (an option of " + Listed(Owners) + ")";
    return Message;
}

std::string UnknownCommand(const std::string& Name) {
    std::string Message = "unknown command \"" + Name + "\"";
    const std::vector<std::string_view> Names = CommandNames();
    if (const auto Near = NearestName(Name, Names, SlipsAllowed(Name.size())))
        Message += " (did you mean \"" + std::string(*Near) + "\"?)";
    return Message;
}

// The tool's rules for writing options, which the option parser alone does
// not keep: it reads "--seed=" as "--seed" followed by the next argument,
// "--small=0" as switching --small off, and takes a switch given twice. Here
// a value is never empty, a switch takes none, an option that takes a value
// has one, and no option may be given twice unless it is one that may be
// repeated (TCommandLine::Repeated). The rules are read from the command's
// own options, so they hold for every option of every command. Arguments
// from First on are checked, up to a "--" (after which everything is a
// file); what is no option of the command is left to the parser to refuse.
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
        } else if (Option->get_expected_max() > 1) {
            // Two values (--hill URL NAME), each an argument of its own.
            const std::string Form = Name + " " + Option->get_type_name();
            if (Equals != std::string_view::npos)
                throw TUsageError{Name + " takes its values as arguments of their own: " + Form};
            for (int k = 1; k <= Option->get_expected_max(); ++k) {
                const std::string_view Value = i + k < argc ? argv[i + k] : "";
                if (Value.empty() || Value.starts_with("--"))
                    throw TUsageError{Name + " needs " +
                                      std::to_string(Option->get_expected_max()) +
                                      " values: " + Form};
            }
            i += Option->get_expected_max();
        } else if (Equals != std::string_view::npos) {
            if (Equals + 1 == Arg.size())
                throw TUsageError{Name + " needs a value after \"=\""};
        } else {
            // The value is the next argument; an option there leaves this
            // one without it.
            const std::string_view Value = i + 1 < argc ? argv[i + 1] : "";
            if (Value.empty() || Value.starts_with("--"))
                throw TUsageError{Name + " needs a value"};
            ++i;
        }
        const bool Repeatable =
            Option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
        if (!Repeatable && std::find(Given.begin(), Given.end(), Option) != Given.end())
            throw TUsageError{Name + " is given twice"};
        Given.push_back(Option);
    }
}

// An option parser's message in the tool's form: it begins with a small
// letter, as the tool's own do.
std::string InToolForm(std::string Message) {
    if (!Message.empty() && Message[0] >= 'A' && Message[0] <= 'Z')
        Message[0] = static_cast<char>(Message[0] - 'A' + 'a');
    return Message;
}

} // namespace

TParser::TParser() = default;
TParser::~TParser() = default;

std::unique_ptr<TParser> MakeParser(const TToolParts& Parts) {
    auto Parser = std::make_unique<TParser>();
    Parser->App = std::make_unique<CLI::App>(
        "Runs Kvirlan games, traces, tournaments, hills, program checks and pictures without a "
        "window, and breeds programs.",
        ToolName);
    CLI::App& App = *Parser->App;
    // The commands take the formatter from the tool, so it comes first.
    App.formatter(std::make_shared<THelpFormatter>());
    App.require_subcommand(1);
    App.set_version_flag("--version", std::string(ToolName) + " " + KVIRLAN_VERSION);
    App.footer("Run '" + std::string(ToolName) + " " + HelpCommand +
               " COMMAND' for the options and files of a command.\n\n" + ExitStatusLines());
    for (const TCommand& Command : Commands()) {
        CLI::App* Sub = App.add_subcommand(std::string(Command.Name), std::string(Command.Summary));
        Sub->group(CommandsGroup);
        Sub->footer(ExitStatusLines());
        TCommandLine Line(*Sub, Parts);
        Parser->Runs.push_back(Command.Define(Line));
        Parser->Commands.push_back(Sub);
    }
    CLI::App* Help = App.add_subcommand(HelpCommand, "Show the help of the tool, or of a command");
    Help->group(CommandsGroup);
    Help->footer(ExitStatusLines());
    Help->add_option("COMMAND", Parser->HelpTopics, "The command whose options and files to show")
        ->type_name("COMMAND");
    Parser->Commands.push_back(Help);
    return Parser;
}

int ArenaMain(int argc, char** argv, const TToolParts& Parts) {
    const std::unique_ptr<TParser> Parser = MakeParser(Parts);
    CLI::App& App = *Parser->App;
    const int Help = static_cast<int>(Parser->Commands.size()) - 1;
    auto CommandGiven = [&] {
        for (std::size_t c = 0; c < Parser->Commands.size(); ++c)
            if (Parser->Commands[c]->parsed())
                return static_cast<int>(c);
        return -1;
    };

    if (argc < 2)
        return ReportUsageError("no command given", -1);
    const std::string First = argv[1];
    const std::string FirstName = First.substr(0, First.find('='));
    if (First.starts_with("-") && FirstName != "-h" && FirstName != "--help" &&
        FirstName != "--version")
        return ReportUsageError(UnknownToolOption(*Parser, First), -1);
    if (!First.starts_with("-") && CommandNamed(First) < 0)
        return ReportUsageError(UnknownCommand(First), -1);
    try {
        if (const int Command = CommandNamed(First); Command >= 0)
            CheckOptionWriting(*Parser->Commands[static_cast<std::size_t>(Command)], 2, argc, argv);
        App.parse(argc, argv);
        const int Command = CommandGiven();
        if (Command != Help)
            return Parser->Runs[static_cast<std::size_t>(Command)]();
        if (Parser->HelpTopics.size() > 1)
            throw TUsageError{"help shows one command at a time, not " +
                              std::to_string(Parser->HelpTopics.size())};
        if (Parser->HelpTopics.empty())
            return PrintHelp(*Parser, -1);
        const std::string& Topic = Parser->HelpTopics.front();
        if (CommandNamed(Topic) < 0)
            throw TUsageError{UnknownCommand(Topic)};
        return PrintHelp(*Parser, CommandNamed(Topic));
    } catch (const CLI::CallForHelp&) {
        return PrintHelp(*Parser, CommandGiven());
    } catch (const CLI::CallForVersion&) {
        TOutput Output;
        Output.Text(std::string(ToolName) + " " + KVIRLAN_VERSION + "\n");
        return Output.Finish();
    } catch (const CLI::ExtrasError& Error) {
        const int Command = CommandGiven();
        const std::vector<std::string> Extras =
            Command >= 0 ? Parser->Commands[static_cast<std::size_t>(Command)]->remaining()
                         : std::vector<std::string>{};
        if (Command < 0 || Extras.empty())
            return ReportUsageError(InToolForm(Error.what()), Command);
        return ReportUsageError(UnknownArgument(*Parser, Extras.front(), Command), Command);
    } catch (const CLI::ParseError& Error) {
        return ReportUsageError(InToolForm(Error.what()), CommandGiven());
    } catch (const TUsageError& Error) {
        // Refused before parsing: the command is the first argument.
        int Command = CommandGiven();
        if (Command < 0)
            Command = CommandNamed(First);
        return ReportUsageError(Error.Message, Command);
    }
}

} // namespace kvirlan
