/*
 * Builds the texts the tool would print about a game, has them judged for stray characters, and
 * for the JSON objects reads them back and compares names and counts with the state they were made
 * from. Each check stops at the first fault and returns its description; an empty string means
 * that nothing was wrong, so callers test only for emptiness. The text itself is judged before it
 * is parsed, so a bad character is reported as such and not as a JSON error. The state object and
 * the result objects share the same reader and the same comparison of names, while the checker's
 * warnings are plain text and stop at the first step.
 */
#include "fuzz/output_checks.h"

#include <nlohmann/json.hpp>

#include <map>
#include <vector>

#include "arena/checker.h"
#include "cli/hill.h"
#include "cli/run.h"
#include "cli/tournament.h"
#include "engine/codepage.h"
#include "tests/support/invariants.h"

namespace kvirlan::fuzzing {

namespace {

// What a JSON reader takes from one of the tool's objects: the text of every
// "name" and how often each key stands, read as events (a whole document
// of 1600 cells would be slow to build for every action of a session).
class TJsonReading : public nlohmann::json_sax<nlohmann::json> {
  public:
    // Kept in document order, because BrokenNames pairs them with the slots by position.
    std::vector<std::string> Names;
    // The transparent comparison lets Count look up a string_view without building a string.
    std::map<std::string, std::size_t, std::less<>> Keys;
    std::string Failure;

    // True tells the parser to go on. Values other than strings are passed over, since only names
    // and keys are compared.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    // The parser reports a key before its value, so LastKey still holds the key this string
    // belongs to.
    bool string(string_t& Value) override {
        if (LastKey == "name")
            Names.push_back(Value);
        return true;
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    // Keys are counted at any depth, so a count covers the whole document and not one object.
    bool key(string_t& Key) override {
        ++Keys[Key];
        LastKey = Key;
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Returning false ends the parse; sax_parse then returns false too, and Read keeps this
    // message because it gives the position.
    bool parse_error(std::size_t Position, const std::string&,
                     const nlohmann::detail::exception& E) override {
        Failure = "not valid JSON at byte " + std::to_string(Position) + ": " + E.what();
        return false;
    }

    // A key that never came counts as 0 and is not an error here; the callers compare the number
    // with what they expect.
    std::size_t Count(std::string_view Key) const {
        const auto Found = Keys.find(Key);
        return Found == Keys.end() ? 0 : Found->second;
    }

  private:
    std::string LastKey;
};

// Reads Text as a JSON reader would; the failure, if any, is in Failure.
TJsonReading Read(const std::string& Text) {
    TJsonReading Reading;
    // A parse may fail without parse_error having been called; the general message keeps Failure
    // from staying empty, which would read as success.
    if (!nlohmann::json::sax_parse(Text, &Reading) && Reading.Failure.empty())
        Reading.Failure = "not valid JSON";
    return Reading;
}

// A slot's name as a JSON reader should read it back: every byte of code
// page 1251 as its own character.
std::string Utf8Name(std::string_view Cp1251Text) {
    std::string Out;
    // Through uint8_t, because the letters of the code page lie above 127 and would turn negative
    // where char is signed.
    for (char Ch : Cp1251Text)
        AppendUtf8(Out, Cp1251CodePoint(static_cast<std::uint8_t>(Ch)));
    return Out;
}

// The names that a JSON reader gets are the slots' texts, letter for letter.
std::string BrokenNames(const char* What, const TJsonReading& Reading, const TGameState& S) {
    // The number is compared first, since the loop below indexes Names by slot and would run past
    // its end if names were missing.
    if (Reading.Names.size() != S.ProgramCount)
        return std::string(What) + ": " + std::to_string(Reading.Names.size()) + " names for " +
               std::to_string(S.ProgramCount) + " programs";
    // Slots count from 1 and Names from 0, so program 1 is compared with Names[0].
    for (int k = 1; k <= S.ProgramCount; ++k)
        if (Reading.Names[static_cast<std::size_t>(k - 1)] != Utf8Name(S.Programs[k].Name.View()))
            return std::string(What) + ": the name of program " + std::to_string(k) +
                   " reads otherwise";
    return {};
}

// LineEnds is true for the tables, which have several lines, and false for the objects and the
// warnings.
std::string Judged(const char* What, const std::string& Text, bool LineEnds) {
    const std::string Broken = tests::BrokenText(Text, LineEnds);
    // The prefix is added only to a fault, so that a good text still gives an empty result.
    return Broken.empty() ? Broken : std::string(What) + ": " + Broken;
}

} // namespace

std::string BrokenStateObject(const TGameState& S) {
    std::string Text;
    AppendStateObject(Text, S);
    if (std::string Broken = Judged("state object", Text, false); !Broken.empty())
        return Broken;
    const TJsonReading Reading = Read(Text);
    if (!Reading.Failure.empty())
        return "state object " + Reading.Failure;
    if (std::string Broken = BrokenNames("state object", Reading, S); !Broken.empty())
        return Broken;
    std::size_t Occupied = 0;
    // The cells in play are 1 to FieldSize on both axes, so the small field is counted by its own
    // size.
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x)
            Occupied += S.Field[x][y].Free ? 0 : 1;
    // One "slot" key is expected for each program and one "owner" for each cell that is not free:
    // 3 programs on 40 cells must give 3 and 40.
    if (Reading.Count("slot") != S.ProgramCount || Reading.Count("owner") != Occupied)
        return "state object: the programs or the cells are not the state's";
    return {};
}

// The scores are made up, mostly zeros, and only the form and the names are judged. The names come
// from the slots, so whatever bytes a program file put there go through every table and object.
std::string BrokenResultTexts(const TGameState& S, const std::optional<TTournamentOutcome>& Round) {
    TTournamentResult Tournament;
    THillResult Hill;
    Tournament.BaseSeed = Hill.BaseSeed = 7;
    Tournament.Rounds = Hill.Rounds = 1;
    Tournament.SmallField = Hill.SmallField = S.FieldSize == SmallFieldSize;
    for (int k = 1; k <= S.ProgramCount; ++k) {
        Tournament.Names.push_back(S.Programs[k].Name.Str());
        // A file named after its program's bytes: names that repeat put
        // their files beside them, any bytes made printable.
        Tournament.Files.push_back(S.Programs[k].Name.Str() + ".prg");
        Hill.Files.push_back(Tournament.Files.back());
        // Without a round nobody has won, so every entry is 0; the lists still get one entry for
        // each program.
        Tournament.Wins.push_back(Round && Round->Winner == k ? 1 : 0);
        Hill.Names.push_back(S.Programs[k].Name.Str());
        Hill.Standings.push_back({1, k, 0, 0, 0, 0});
        // Each pair stands once, the lower slot first: 3 programs give 1-2, 1-3 and 2-3.
        for (int j = k + 1; j <= S.ProgramCount; ++j)
            Hill.Pairs.push_back({k, j, 7, 0, 0, 0});
    }
    if (Round) {
        Tournament.Draws = Round->Draw ? 1 : 0;
        Tournament.CycleSum = static_cast<std::uint64_t>(Round->CycleCount);
    }

    std::string Text;
    AppendTournamentTable(Text, Tournament);
    if (std::string Broken = Judged("tournament table", Text, true); !Broken.empty())
        return Broken;
    Text.clear();
    AppendHillTable(Text, Hill);
    if (std::string Broken = Judged("hill table", Text, true); !Broken.empty())
        return Broken;

    for (const char* What : {"tournament object", "hill object"}) {
        Text.clear();
        // The first letter of the label picks the branch, so a new label must keep 't' for the
        // tournament alone.
        const bool IsTournament = What[0] == 't';
        if (IsTournament) {
            AppendTournamentHead(Text, Tournament);
            // Without a round the object is its head and end alone, and must be valid JSON even
            // so.
            if (Round)
                AppendTournamentGame(Text, Tournament.BaseSeed, 0,
                                     {Round->Winner, Round->CycleCount});
            AppendTournamentEnd(Text);
        } else
            AppendHillObject(Text, Hill);
        if (std::string Broken = Judged(What, Text, false); !Broken.empty())
            return Broken;
        const TJsonReading Reading = Read(Text);
        if (!Reading.Failure.empty())
            return std::string(What) + " " + Reading.Failure;
        if (std::string Broken = BrokenNames(What, Reading, S); !Broken.empty())
            return Broken;
        if (Reading.Count("file") != S.ProgramCount)
            return std::string(What) + ": not every program has its file";
    }
    return {};
}

namespace {

std::string BrokenWarnings(const std::vector<TWarning>& Warnings) {
    for (const TWarning& Warning : Warnings) {
        // Lines count from 1, so 0 or less points at no line of the file.
        if (Warning.Line < 1)
            return "check: a warning on line " + std::to_string(Warning.Line);
        if (std::string Broken = Judged("check", Warning.Text, false); !Broken.empty())
            return Broken + " in \"" + Warning.Text + "\"";
    }
    return {};
}

} // namespace

std::string BrokenCheckOutput(const TProgramText& Text, std::optional<std::string_view> NameLine) {
    return BrokenWarnings(CheckProgramText(Text, NameLine));
}

std::string BrokenFileCheckOutput(std::string_view Bytes) {
    return BrokenWarnings(CheckProgramFile(Bytes));
}

} // namespace kvirlan::fuzzing
