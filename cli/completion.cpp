#include "cli/completion.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <vector>

#include "cli/dispatch.h"
#include "cli/message.h"

namespace kvirlan {

namespace {

// What the value of an option is, by the name its help gives it: a program
// file, a PNG picture, a folder, any file (PATH), or something to type (a
// number).
std::string ValueKind(const CLI::Option& Option) {
    const std::string Type = Option.get_type_name();
    if (Type == "FILE")
        return "program";
    if (Type == "PNG")
        return "picture";
    if (Type == "DIR")
        return "folder";
    if (Type == "PATH")
        return "file";
    if (Type == "COMMAND")
        return "command";
    return "typed";
}

// The option names of a parser, "--seed" and "-h" alike, and the case arms
// that give the kind of each option's value.
void Describe(const CLI::App& Parser, const std::string& Command, std::string& Options,
              std::string& Values, std::string& Arguments) {
    std::string Names;
    for (const CLI::Option* Option : Parser.get_options()) {
        if (Option->get_positional()) {
            Arguments += "        " + Command + ") echo " + ValueKind(*Option) + " ;;\n";
            continue;
        }
        std::vector<std::string> All;
        for (const std::string& Name : Option->get_lnames())
            All.push_back("--" + Name);
        for (const std::string& Name : Option->get_snames())
            All.push_back("-" + Name);
        for (const std::string& Name : All) {
            Names += (Names.empty() ? "" : " ") + Name;
            if (Option->get_expected_max() != 0)
                Values += "        \"" + Command + " " + Name + "\") echo " + ValueKind(*Option) +
                          " ;;\n";
        }
    }
    Options += "        " + (Command.empty() ? std::string("''") : Command) + ") echo '" + Names +
               "' ;;\n";
}

} // namespace

std::string BashCompletion() {
    const std::unique_ptr<TParser> Parser = MakeParser(TToolParts{});
    std::string Commands, Options, Values, Arguments;
    Describe(*Parser->App, "", Options, Values, Arguments);
    for (const CLI::App* Command : Parser->Commands) {
        Commands += (Commands.empty() ? "" : " ") + Command->get_name();
        Describe(*Command, Command->get_name(), Options, Values, Arguments);
    }
    const std::string Tool = ToolName;
    return "# Bash completion for " + Tool +
           ": its commands, their options, and the files they take.\n"
           "# Made from the tool's own option parser when it is built; do not edit.\n"
           "# Load it with: source kvirlan-arena.bash\n"
           "\n"
           "_kvirlan_arena_options() {\n"
           "    case $1 in\n" +
           Options +
           "    esac\n"
           "}\n"
           "\n"
           "# What the value of option $2 of command $1 is; nothing for a switch.\n"
           "_kvirlan_arena_value() {\n"
           "    case \"$1 $2\" in\n" +
           Values +
           "    esac\n"
           "}\n"
           "\n"
           "# What the arguments of command $1 are.\n"
           "_kvirlan_arena_arguments() {\n"
           "    case $1 in\n" +
           Arguments +
           "    esac\n"
           "}\n"
           "\n"
           "_kvirlan_arena_complete() {\n"
           "    local kind=$1 cur=$2\n"
           "    case $kind in\n"
           "        command) compgen -W '" +
           Commands +
           "' -- \"$cur\" ;;\n"
           "        program) compgen -f -X '!*.[pP][rR][gG]' -- \"$cur\"; compgen -d -- \"$cur\" "
           ";;\n"
           "        picture) compgen -f -X '!*.[pP][nN][gG]' -- \"$cur\"; compgen -d -- \"$cur\" "
           ";;\n"
           "        folder) compgen -d -- \"$cur\" ;;\n"
           "        file) compgen -f -- \"$cur\" ;;\n"
           "    esac\n"
           "}\n"
           "\n"
           "_kvirlan_arena() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} option= command= files=0 i kind=\n"
           "    COMPREPLY=()\n"
           "    # The command is the first word that is no option; after \"--\" every word is a\n"
           "    # file.\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        if [[ -z $command ]]; then\n"
           "            [[ ${COMP_WORDS[i]} == -* ]] || command=${COMP_WORDS[i]}\n"
           "        elif [[ ${COMP_WORDS[i]} == -- ]]; then\n"
           "            files=1\n"
           "        fi\n"
           "    done\n"
           "    # The value of an option: after it, or after its \"=\".\n"
           "    if ((files == 0 && COMP_CWORD > 1)); then\n"
           "        if [[ $cur == = ]]; then\n"
           "            option=${COMP_WORDS[COMP_CWORD - 1]} cur=\n"
           "        elif [[ ${COMP_WORDS[COMP_CWORD - 1]} == = && COMP_CWORD > 2 ]]; then\n"
           "            option=${COMP_WORDS[COMP_CWORD - 2]}\n"
           "        else\n"
           "            option=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "        fi\n"
           "        [[ $option == -* ]] || option=\n"
           "    fi\n"
           "    [[ -z $option ]] || kind=$(_kvirlan_arena_value \"$command\" \"$option\")\n"
           "    if [[ -z $kind && -z $command && $cur != -* ]]; then\n"
           "        kind=command\n"
           "    elif [[ -z $kind ]] && ((files == 0)) && [[ $cur == -* ]]; then\n"
           "        mapfile -t COMPREPLY < <(compgen -W \"$(_kvirlan_arena_options "
           "\"$command\")\" -- \"$cur\")\n"
           "        return\n"
           "    elif [[ -z $kind ]]; then\n"
           "        kind=$(_kvirlan_arena_arguments \"$command\")\n"
           "    fi\n"
           "    case $kind in\n"
           "        program | picture | folder | file) compopt -o filenames 2>/dev/null ;;\n"
           "    esac\n"
           "    mapfile -t COMPREPLY < <(_kvirlan_arena_complete \"$kind\" \"$cur\")\n"
           "}\n"
           "\n"
           "complete -F _kvirlan_arena " +
           Tool + "\n";
}

} // namespace kvirlan
