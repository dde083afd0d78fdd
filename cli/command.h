// A command of kvirlan-arena: one row of the table in cli/commands.cpp, and
// one file that holds the command's body beside its formatting.
//
// A row names the command, says in a line what it does, gives its usage,
// and points at the function that declares the command's options and
// returns what runs it. Adding a command is one row and one file:
//
//     // cli/evolve.cpp
//     struct TEvolveOptions {
//         TGameOptions Game;                  // --seed N, --small
//         TNumberOption Generations;          // --generations G
//         std::vector<std::string> From;      // --from FILE, given again for each
//         std::optional<std::string> Into;    // --into DIR
//         std::vector<std::string> Files;     // the program files
//     };
//
//     TRun DefineEvolve(TCommandLine& Line) {
//         auto O = std::make_shared<TEvolveOptions>();
//         AddSeedAndField(Line, O->Game);
//         Line.Number("--generations", O->Generations, "G", "Generations to breed", 1, 100000);
//         Line.Repeated("--from", O->From, "FILE", "Start from this program (again for more)");
//         Line.Text("--into", O->Into, "DIR", "The folder the programs bred go into");
//         Line.Files(O->Files, "Program files (.prg) to breed against");
//         return [O] { return Evolve(*O); };
//     }
//
//     // cli/commands.cpp, one more row
//     {"evolve", "Breed programs ...", "evolve [--seed N] ... FILE...", DefineEvolve},
//
// The options are bound to the command's own record, which the returned
// function keeps; the tool's rules for writing options (a value never empty,
// a switch without one, no option twice but the repeated ones, "--" before
// files that look like options) hold for every command without a line of
// its own. Numbers are kept as written and read by the body, in the order it
// chooses, with TNumberOption::Value: the tool takes decimal digits only, and
// a bad number is a usage error that names its option. The body reports a
// usage error by throwing TUsageError; it returns its exit status
// (cli/exit.h). The name a value is given in the help (TypeName) also tells
// the bash completion what to offer for it: "FILE" program files, "PNG"
// pictures, "DIR" folders, anything else (a number) nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace kvirlan {

class TPictureWriter;

// A command line that the tool does not accept: the message goes to stderr
// with the command's usage, and the exit status is 2.
struct TUsageError {
    std::string Message;
};

// A number given on the command line, kept as written until the command
// reads it.
class TNumberOption {
  public:
    bool Given() const { return Text.has_value(); }
    // The number; a usage error when it is not written in decimal digits
    // alone or lies outside the option's range.
    std::uint64_t Value() const { return Value(High); }
    // The same with a lower highest value, one known only once the rest of
    // the command line is (--only K names one of the files given).
    std::uint64_t Value(std::uint64_t Highest) const;
    // The number, or Default when the option is not given.
    template <typename T> T Or(T Default) const {
        return Given() ? static_cast<T>(Value()) : Default;
    }

  private:
    friend class TCommandLine;
    std::string Name;
    std::optional<std::string> Text;
    std::uint64_t Low = 0, High = 0;
};

// What the program that runs the tool gives its commands beyond the command
// line. The window picture needs Qt, which the commands' library does not
// link; a tool built without it has no picture writer. The writer it makes
// is nothing when the drawing cannot be loaded, which it has then told.
struct TToolParts {
    std::unique_ptr<TPictureWriter> (*MakePictureWriter)() = nullptr;
};

// Where a command declares its options. The help lists them in the order
// declared, the program files last.
class TCommandLine {
  public:
    TCommandLine(CLI::App& Command, const TToolParts& Parts) : App(Command), ToolParts(Parts) {}

    // A switch, such as --small: no value.
    void Switch(const std::string& Name, bool& Value, const std::string& Help);
    // An option with one value, given once at most: --out PNG.
    void Text(const std::string& Name, std::optional<std::string>& Value,
              const std::string& TypeName, const std::string& Help);
    // An option with one value that may be given again, each value kept in
    // order: --from A --from B.
    void Repeated(const std::string& Name, std::vector<std::string>& Values,
                  const std::string& TypeName, const std::string& Help);
    // An option with two values, given once at most: --hill URL NAME
    // (TypeName "URL NAME"). Values holds both, or nothing when not given.
    void Pair(const std::string& Name, std::vector<std::string>& Values,
              const std::string& TypeName, const std::string& Help);
    // A number in Low..High.
    void Number(const std::string& Name, TNumberOption& Value, const std::string& TypeName,
                const std::string& Help, std::uint64_t Low, std::uint64_t High);
    // Two options, declared before, that may not be given together.
    void Exclusive(const std::string& First, const std::string& Second);
    // The program files: every argument that is no option.
    void Files(std::vector<std::string>& Files, const std::string& Help);

    const TToolParts& Parts() const { return ToolParts; }

  private:
    CLI::App& App;
    const TToolParts& ToolParts;
};

// What runs a command once its command line is read; its exit status.
using TRun = std::function<int()>;

// One row of the table of commands.
struct TCommand {
    std::string_view Name;
    // One line for the tool's --help.
    std::string_view Summary;
    // The command line after "kvirlan-arena "; a command with two forms
    // gives them on two lines.
    std::string_view Usage;
    TRun (*Define)(TCommandLine& Line);
};

} // namespace kvirlan
