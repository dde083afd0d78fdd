/*
 * Turns a run's settings, its checkpoint and an island's epoch into JSON text and back, and works
 * out the digest that ties a checkpoint to its run. Writing goes through TJsonWriter into a
 * string; reading parses the bytes first and then checks values as it copies them out, so a text
 * that does not hold together ends in a TStoreError. No file is opened here: bytes come in and go
 * out as strings. The settings have to be read first, since the checkpoint and island readers take
 * their list sizes and ranges from them.
 */
#include "evolve/store.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string_view>

#include "arena/json.h"

#include "arena/text.h"
#include "engine/codepage.h"
#include "evolve/map.h"

namespace kvirlan {

namespace {

// Keys in the order they are written, which is the order a reader of the
// file expects: what it is first, the details after.
using TJson = nlohmann::ordered_json;

// A reader accepts only the number that stands here, so raising one makes the files written before
// unreadable. Keys that a reader does not know are passed over, so a new key that may be missing
// needs no new number.
constexpr int RunFormat = 1, CheckpointFormat = 1, IslandFormat = 1;

// Being noreturn, it lets a function such as Parse end in a handler without a value to return.
[[noreturn]] void Fail(const std::string& Message) {
    throw TStoreError{Message};
}

// The caller builds Message before the call, even when Condition holds. Where that would cost a
// text for each value read, as in the check of a number's range, the code tests first and calls
// Fail itself.
void Require(bool Condition, const std::string& Message) {
    if (!Condition)
        Fail(Message);
}

// The file's first key names what it holds and the version of its form.
void RequireFormat(const TJson& Value, const char* Key, int Format, const std::string& What) {
    // The order of the three tests matters: indexing a const JSON object by a key it does not hold
    // is undefined, so contains has to come before Value[Key], and is_object before both.
    Require(Value.is_object() && Value.contains(Key) && Value[Key] == Format,
            "not " + What + " of this version");
}

// A value as a message shows it, cut short where it is long.
std::string Shown(const TJson& Value) {
    // A text of up to 40 characters is shown whole; a longer one keeps its first 37 and gets three
    // dots, which makes 40 again.
    std::string Text = Value.dump();
    if (Text.size() > 40)
        Text = Text.substr(0, 37) + "...";
    return Text;
}

// The value of Key in the object Value, which must hold it.
const TJson& ValueOf(const TJson& Value, const char* Key) {
    // Looking for a key in something that is no object would merely find nothing; testing it apart
    // lets the message show what stands there instead.
    if (!Value.is_object())
        Fail(std::string("\"") + Key + "\" is missing: " + Shown(Value) + " is not an object");
    const auto Found = Value.find(Key);
    Require(Found != Value.end(), std::string("\"") + Key + "\" is missing");
    // The reference points into the parsed document, so it is good only as long as that lives. The
    // public readers hold the document in a local variable until they return.
    return *Found;
}

std::string TextOf(const TJson& Value, const char* Key) {
    const TJson& Held = ValueOf(Value, Key);
    Require(Held.is_string(), std::string("\"") + Key + "\" is not a text");
    return Held.get<std::string>();
}

// Reads a whole number from Low to High, both included. The parser marks only integers without a
// minus sign as unsigned, so -3, 2.5 and 4.0 are all refused here. Low and High must not be
// negative, because they are compared as unsigned 64-bit numbers.
template <typename T> T Number(const TJson& Value, const char* Key, T Low, T High) {
    const TJson& Held = ValueOf(Value, Key);
    if (!Held.is_number_unsigned())
        Fail(std::string("\"") + Key + "\" holds " + Shown(Held) + ", which is no whole number");
    const auto N = Held.get<std::uint64_t>();
    // Compared in 64 bits before the value is narrowed to T: 4294967297 read as a 32-bit number
    // would otherwise turn into 1 and pass.
    if (N < static_cast<std::uint64_t>(Low) || N > static_cast<std::uint64_t>(High))
        Fail(std::string("\"") + Key + "\" holds " + std::to_string(N) + ", not " +
             std::to_string(static_cast<std::uint64_t>(Low)) + " to " +
             std::to_string(static_cast<std::uint64_t>(High)));
    return static_cast<T>(N);
}

// The four counts have no keys, so their order is the format: wins, draws, losses, cycles of the
// wins. ReadTally fills TTally by the same positions, and a change here has to be made there too.
void WriteTally(TJsonWriter& J, const TTally& Tally) {
    J.List()
        .Number(Tally.Wins)
        .Number(Tally.Draws)
        .Number(Tally.Losses)
        .Number(Tally.WinCycles)
        .End();
}

TTally ReadTally(const TJson& Value) {
    constexpr const char* Form = "a result is not [wins, draws, losses, cycles of the wins]";
    Require(Value.is_array() && Value.size() == 4, Form);
    for (const TJson& N : Value)
        Require(N.is_number_unsigned(), Form);
    return {Value[0].get<std::uint64_t>(), Value[1].get<std::uint64_t>(),
            Value[2].get<std::uint64_t>(), Value[3].get<std::uint64_t>()};
}

void WriteIds(TJsonWriter& J, const std::vector<std::uint64_t>& Ids) {
    J.List();
    for (const std::uint64_t Id : Ids)
        J.Number(Id);
    J.End();
}

// An empty list is a program without parents. Only the form is checked here; whether the numbers
// can be those of parents is for RequireLineage, which knows the program's own number.
std::vector<std::uint64_t> ReadIds(const TJson& Value) {
    Require(Value.is_array() && Value.size() <= 2, "\"parents\" is not a list of one or two");
    std::vector<std::uint64_t> Ids;
    for (const TJson& Id : Value) {
        Require(Id.is_number_unsigned(), "a parent is not a number");
        Ids.push_back(Id.get<std::uint64_t>());
    }
    return Ids;
}

// Program lines are written as InstructionText gives them, and ReadLines refuses a line in another
// spelling, so the two depend on the same function.
void WriteMember(TJsonWriter& J, const TMember& Member) {
    J.Object().Key("id").Number(Member.Id).Key("parents");
    WriteIds(J, Member.Parents);
    J.Key("born").Number(Member.Born).Key("lines").List();
    for (const TInstruction& I : Member.Genome)
        J.Text(InstructionText(I));
    J.End().Key("score").Number(Member.Score).Key("results").List();
    for (const TTally& Tally : Member.Results)
        WriteTally(J, Tally);
    J.End().End();
}

// A program's number tells the generation, island and place it was made
// in (ProgramId); its parents were made in generations before it, and two
// parents are two programs. Anything else was edited by hand.
void RequireLineage(std::uint64_t Id, const std::vector<std::uint64_t>& Parents, std::uint32_t Born,
                    const TEvolveSettings& Settings) {
    // The numbers of one generation form a block of this size. With 2 islands of 50 programs it is
    // 100, so program 250 lies in the third block, 250 / 100 + 1 = 3, and must be born in
    // generation 3.
    const std::uint64_t PerGeneration = static_cast<std::uint64_t>(Settings.Islands) *
                                        static_cast<std::uint64_t>(Settings.Population);
    if (Id / PerGeneration + 1 != Born)
        Fail("program " + std::to_string(Id) + " is said to be born in generation " +
             std::to_string(Born) + ", but its number is one of generation " +
             std::to_string(Id / PerGeneration + 1));
    // The bound is the first number of the program's own generation: 200 for generation 3 with
    // blocks of 100. For generation 1 it is 0, so a program born there can have no parent at all.
    // Born must be at least 1, or the subtraction would wrap around; the callers read it with that
    // lower bound.
    for (const std::uint64_t Parent : Parents)
        if (Parent >= (std::uint64_t{Born} - 1) * PerGeneration)
            Fail("program " + std::to_string(Id) + " of generation " + std::to_string(Born) +
                 " has the parent " + std::to_string(Parent) + ", which is no earlier program");
    if (Parents.size() == 2 && Parents[0] == Parents[1])
        Fail("program " + std::to_string(Id) + " has the parent " + std::to_string(Parents[0]) +
             " twice");
}

// The length is checked before a line is parsed, so a list that is too long is refused without
// work on its lines.
TGenome ReadLines(const TJson& Lines) {
    Require(Lines.is_array() && !Lines.empty() && Lines.size() <= MaxLines,
            "a program's \"lines\" are not 1 to 100 lines");
    TGenome Genome;
    for (const TJson& Line : Lines) {
        Require(Line.is_string(), "a program line is not a text");
        const std::string Text = Line.get<std::string>();
        const TInstruction I = Canonical(ParseInstruction(Text));
        // The line is parsed, brought to its canonical form and written out again, and must come
        // back letter for letter. A line that means the same but is spelled otherwise is therefore
        // refused, and what is read can be written again unchanged.
        Require(InstructionText(I) == Text, "\"" + Text + "\" is not a program line as written");
        Genome.push_back(I);
    }
    return Genome;
}

// Serves populations, maps, champions and the best of a generation alike. Born is limited here
// only by the number range; a caller that knows the generation the program stands in has to
// compare the two itself.
TMember ReadMember(const TJson& Value, const TEvolveSettings& Settings) {
    Require(Value.is_object(), "a program is not an object");
    TMember Member;
    Member.Id = Number<std::uint64_t>(Value, "id", 0, UINT64_MAX);
    Member.Parents = ReadIds(ValueOf(Value, "parents"));
    Member.Born = Number<std::uint32_t>(Value, "born", 1, INT32_MAX);
    RequireLineage(Member.Id, Member.Parents, Member.Born, Settings);
    Member.Score = Number<std::uint64_t>(Value, "score", 0, UINT64_MAX);
    Member.Genome = ReadLines(ValueOf(Value, "lines"));
    const TJson& Results = ValueOf(Value, "results");
    // The results may be missing altogether, as an empty list, but never in part: any other length
    // than EvaluatedOpponents gives is refused, so the results can be matched to opponents by
    // position.
    Require(Results.is_array() &&
                (Results.empty() ||
                 Results.size() == static_cast<std::size_t>(EvaluatedOpponents(Settings))),
            "a program's results are not one per opponent");
    for (const TJson& Tally : Results)
        Member.Results.push_back(ReadTally(Tally));
    return Member;
}

// The arms race's hall: a place that no champion has taken yet holds only
// its generation, 0.
void WriteHall(TJsonWriter& J, const THall& Hall) {
    J.List();
    for (const THallPlace& Place : Hall) {
        J.Object().Key("generation").Number(Place.Generation);
        if (Place.Generation > 0) {
            J.Key("id").Number(Place.Id).Key("lines").List();
            for (const TInstruction& I : Place.Genome)
                J.Text(InstructionText(I));
            J.End();
        }
        J.End();
    }
    J.End();
}

// The number of places is fixed by the settings, so places not yet taken have to be in the list as
// well. For such a place, with generation 0, the id and lines keep their defaults, and other keys
// in it are not looked at.
THall ReadHall(const TJson& Value, const TEvolveSettings& Settings) {
    Require(Value.is_array() && Value.size() == static_cast<std::size_t>(Settings.HallSize),
            "the hall does not hold the run's number of places");
    THall Hall;
    for (const TJson& Place : Value) {
        Require(Place.is_object(), "a place of the hall is not an object");
        THallPlace Read;
        Read.Generation = Number<std::uint32_t>(Place, "generation", 0, INT32_MAX);
        if (Read.Generation > 0) {
            Read.Id = Number<std::uint64_t>(Place, "id", 0, UINT64_MAX);
            Read.Genome = ReadLines(ValueOf(Place, "lines"));
        }
        Hall.push_back(std::move(Read));
    }
    return Hall;
}

void WriteArchive(TJsonWriter& J, const TArchive& Map) {
    J.List();
    for (const auto& [Cell, Member] : Map) {
        J.Object().Key("cell").Number(Cell).Key("program");
        WriteMember(J, Member);
        J.End();
    }
    J.End();
}

TArchive ReadArchive(const TJson& Value, const TEvolveSettings& Settings) {
    Require(Value.is_array() && Value.size() <= static_cast<std::size_t>(MapCells),
            "a map is not a list of its cells");
    TArchive Map;
    for (const TJson& Cell : Value) {
        Require(Cell.is_object(), "a map's cell is not an object");
        // The cell is read before the program, because the program is then held against it.
        const int Index = Number<int>(Cell, "cell", 0, MapCells - 1);
        TMember Member = ReadMember(ValueOf(Cell, "program"), Settings);
        // The cell follows from the program itself, so it is worked out again and compared. This
        // has to happen before the member is moved into the map.
        Require(MapCell(Member.Genome) == Index, "a map's program is not of its cell");
        // emplace leaves an entry that is already there alone and reports false, which turns a
        // second program for the same cell into a failure instead of a silent loss.
        Require(Map.emplace(Index, std::move(Member)).second, "a map holds a cell twice");
    }
    return Map;
}

void WritePopulation(TJsonWriter& J, const TPopulation& Population) {
    J.List();
    for (const TMember& Member : Population)
        WriteMember(J, Member);
    J.End();
}

// The size must be exact, and the order of the list is kept, since a program's place in the
// population is its index.
TPopulation ReadPopulation(const TJson& Value, const TEvolveSettings& Settings) {
    Require(Value.is_array() && Value.size() == static_cast<std::size_t>(Settings.Population),
            "a population does not hold the run's number of programs");
    TPopulation Population;
    for (const TJson& Member : Value)
        Population.push_back(ReadMember(Member, Settings));
    return Population;
}

void WriteRecord(TJsonWriter& J, const TGenerationRecord& Record) {
    J.Object().Key("generation").Number(Record.Generation).Key("places").List();
    for (const TPlaceRecord& Place : Record.Places) {
        J.Object().Key("id").Number(Place.Id).Key("parents");
        WriteIds(J, Place.Parents);
        J.Key("born").Number(Place.Born).Key("score").Number(Place.Score).End();
    }
    J.End().Key("best_place").Number(Record.BestSlot).Key("best");
    WriteMember(J, Record.Best);
    // A count of 0 is left out. RecordGeneration fills it only for a run with Race set, so the
    // records of other runs do not carry the key.
    if (Record.Played > 0)
        J.Key("played").Number(Record.Played);
    J.End();
}

TGenerationRecord ReadRecord(const TJson& Value, const TEvolveSettings& Settings) {
    Require(Value.is_object(), "a generation's record is not an object");
    TGenerationRecord Record;
    Record.Generation = Number<std::uint32_t>(Value, "generation", 1, INT32_MAX);
    const TJson& Places = ValueOf(Value, "places");
    Require(Places.is_array() && Places.size() == static_cast<std::size_t>(Settings.Population),
            "a generation's record does not hold the run's number of programs");
    for (const TJson& Place : Places) {
        Require(Place.is_object(), "a place is not an object");
        // The generation was read above because it is the upper bound of born: a record of
        // generation 7 may hold a program born in 3 that is still in its place, but none born in
        // 8. The values in the braces are read from left to right, so the first bad one is the one
        // reported.
        Record.Places.push_back({Number<std::uint64_t>(Place, "id", 0, UINT64_MAX),
                                 ReadIds(ValueOf(Place, "parents")),
                                 Number<std::uint32_t>(Place, "born", 1, Record.Generation),
                                 Number<std::uint64_t>(Place, "score", 0, UINT64_MAX)});
        const TPlaceRecord& Read = Record.Places.back();
        RequireLineage(Read.Id, Read.Parents, Read.Born, Settings);
    }
    // The upper bound keeps the index within Places, whose length was checked above; the
    // comparison of ids below relies on it.
    Record.BestSlot = Number<int>(Value, "best_place", 0, Settings.Population - 1);
    Record.Best = ReadMember(ValueOf(Value, "best"), Settings);
    // The best program is stored twice, as a place and in full, and the two must agree by id.
    Require(Record.Best.Id == Record.Places[static_cast<std::size_t>(Record.BestSlot)].Id,
            "a generation's best is not the program in its place");
    // A run with Race set must have the count, and it must be at least 1. For other runs the key
    // is ignored and Played keeps its default.
    if (Settings.Race)
        Record.Played = Number<std::uint64_t>(Value, "played", 1, UINT64_MAX);
    return Record;
}

std::vector<TGenerationRecord> ReadRecords(const TJson& Value, const TEvolveSettings& Settings) {
    Require(Value.is_array(), "the generations' records are not a list");
    std::vector<TGenerationRecord> Records;
    for (const TJson& Record : Value) {
        Records.push_back(ReadRecord(Record, Settings));
        // Each record is compared with the one before it as soon as it is read. The size test
        // comes first because with one record there is no index size() - 2. An empty list passes;
        // a caller that needs a record must ask for it, as ReadIslandEpoch does.
        Require(Records.size() < 2 ||
                    Records.back().Generation == Records[Records.size() - 2].Generation + 1,
                "the generations' records do not follow each other");
    }
    return Records;
}

TJson Parse(const std::string& Bytes) {
    try {
        // The parse error is caught before the general exception it derives from; the other way
        // round its byte position would never reach the message. An empty text gets a message of
        // its own, since a position in it would say nothing.
        return TJson::parse(Bytes);
    } catch (const TJson::parse_error& Error) {
        Fail(Bytes.empty()
                 ? std::string("empty, not JSON")
                 : "not JSON: cut short or changed at byte " + std::to_string(Error.byte) + " of " +
                       std::to_string(Bytes.size()));
    } catch (const TJson::exception&) {
        Fail("not JSON");
    }
}

// Reads with Read, turning a value of a kind that the checks above do not
// name into a TStoreError.
template <typename F> auto Checked(F Read) {
    // Only the JSON library's exceptions are translated. The return type is that of Read, and the
    // handler needs no value because Fail does not return.
    try {
        return Read();
    } catch (const TJson::exception&) {
        Fail("a value is not of the kind this file holds there");
    }
}

// A null stands for a run without a name. Any other value has to be a text that ProgramName
// accepts, and it is ProgramName's result that is kept, not the text as it stood in the file.
std::optional<std::string> ReadOptionalName(const TJson& Value) {
    if (Value.is_null())
        return std::nullopt;
    Require(Value.is_string(), "\"name\" is not a text");
    const std::optional<std::string> Name = ProgramName(Value.get<std::string>());
    Require(Name.has_value(), "\"name\" is no program name");
    return Name;
}

// Low and High are both allowed lengths, so a Low of 0 lets a list be empty. What names the key in
// the messages and has no part in the lookup.
std::vector<std::string> ReadTexts(const TJson& Value, std::size_t Low, std::size_t High,
                                   const char* What) {
    Require(Value.is_array() && Value.size() >= Low && Value.size() <= High,
            std::string("\"") + What + "\" is not a list of the right length");
    std::vector<std::string> Texts;
    for (const TJson& Text : Value) {
        Require(Text.is_string(), std::string("an entry of \"") + What + "\" is not a text");
        Texts.push_back(Text.get<std::string>());
    }
    return Texts;
}

} // namespace

// Wins, draws and losses are summed over all the member's results. The cycles of the wins are a
// duration, not a number of rounds, and stay out of the sum.
std::uint64_t RoundsPlayed(const TMember& Member) {
    const TTally Total = TotalTally(Member);
    return Total.Wins + Total.Draws + Total.Losses;
}

// Evaluated must hold at least one program, since the front of its ranking is taken. Places are
// filled in the order of the population, so BestSlot is an index into both, as ReadRecord later
// demands.
TGenerationRecord RecordGeneration(std::uint32_t Generation, const TPopulation& Evaluated,
                                   bool Race, bool Maximin) {
    TGenerationRecord Record;
    if (Race)
        for (const TMember& Member : Evaluated)
            Record.Played += RoundsPlayed(Member);
    Record.Generation = Generation;
    for (const TMember& Member : Evaluated)
        Record.Places.push_back({Member.Id, Member.Parents, Member.Born, Member.Score});
    Record.BestSlot = Ranking(Evaluated, Maximin).front();
    Record.Best = Evaluated[static_cast<std::size_t>(Record.BestSlot)];
    return Record;
}

// The digest covers the settings, the opponents' bytes and the bytes of the programs started from,
// in their given order. The limits are taken out of a copy first, so a run whose generations or
// budget are raised keeps its digest and its checkpoint still fits.
std::string RunDigest(const TRunRecord& Run, const std::vector<std::string>& Opponents,
                      const std::vector<std::string>& From) {
    TRunRecord Identity = Run;
    Identity.Generations.reset();
    Identity.Budget.reset();
    std::uint64_t Hash = 0xcbf29ce484222325ull;
    const auto Add = [&Hash](std::string_view Bytes) {
        // Each part after its length, so that no two lists of parts give
        // the same bytes.
        const std::string Length = std::to_string(Bytes.size()) + ":";
        for (const std::string_view Part : {std::string_view(Length), Bytes})
            for (const char Byte : Part) {
                // The cast matters for bytes from 128 up: where char is signed, such a byte would
                // widen to a number with all its high bits set, and the digest would differ from
                // one platform to another.
                Hash ^= static_cast<unsigned char>(Byte);
                Hash *= 0x100000001b3ull;
            }
    };
    // The layout and key order of RunRecordJson go into the hash. Any change to what it writes for
    // a given run changes that run's digest, even a change in spacing.
    Add(RunRecordJson(Identity));
    for (const std::string& Bytes : Opponents)
        Add(Bytes);
    // Marks where the opponents end, so that moving a program from one list to the other moves
    // this mark as well.
    Add("from");
    for (const std::string& Bytes : From)
        Add(Bytes);
    char Text[17];
    // Padded with zeros to 16 digits, which with the closing zero fill the 17 bytes.
    // ReadCheckpoint accepts a digest only at exactly this length and in lower case.
    std::snprintf(Text, sizeof Text, "%016llx", static_cast<unsigned long long>(Hash));
    return Text;
}

// Also the text that RunDigest hashes. The number of opponents is not written as a setting,
// because the reader takes it from the length of the list.
std::string RunRecordJson(const TRunRecord& Run) {
    const TEvolveSettings& S = Run.Settings;
    std::string Out;
    TJsonWriter J(Out, TJsonLayout::Indented);
    J.Object()
        .Key("kvirlan_evolve_run")
        .Number(RunFormat)
        .Key("seed")
        .Number(S.Seed)
        .Key("field")
        .Text(S.Small ? "small" : "large")
        .Key("rounds")
        .Number(S.Rounds)
        .Key("islands")
        .Number(S.Islands)
        .Key("population")
        .Number(S.Population)
        .Key("elite")
        .Number(S.Elite)
        .Key("migrants")
        .Number(S.Migrants)
        .Key("migration")
        .Number(S.Migration);
    // From here to maximin a key is written only when its setting is in use, and ReadRunRecord
    // leaves the default where it is missing. A run without these settings therefore has the same
    // text, and the same digest, as if they did not exist.
    if (S.HallSize > 0)
        J.Key("coevolve").Number(S.HallSize);
    if (S.Race)
        J.Key("race").Bool(true);
    if (S.Map)
        J.Key("map").Bool(true);
    if (S.Immigrants > 0)
        J.Key("immigrants").Number(S.Immigrants);
    if (S.Maximin)
        J.Key("maximin").Bool(true);
    // Unlike the keys above, generations, budget and name are written even when unset, as null,
    // and the reader fails when one of the keys is missing.
    J.Key("generations");
    Run.Generations ? J.Number(*Run.Generations) : J.Null();
    J.Key("budget");
    Run.Budget ? J.Number(*Run.Budget) : J.Null();
    J.Key("name");
    Run.Name ? J.Text(PrintableName(*Run.Name)) : J.Null();
    J.Key("opponents").List();
    for (const std::string& Given : Run.OpponentsGiven)
        J.Text(Given);
    J.End().Key("from").List();
    for (const std::string& Given : Run.FromGiven)
        J.Text(Given);
    J.End();
    if (Run.Hill) {
        J.Key("hill")
            .Object()
            .Key("server")
            .Text(Run.Hill->Server)
            .Key("name")
            .Text(Run.Hill->Name)
            .Key("members")
            .List();
        for (const THillMemberRecord& Member : Run.Hill->Members)
            J.Object()
                .Key("place")
                .Number(Member.Place)
                .Key("name")
                .Text(Member.Name)
                .Key("sha256")
                .Text(Member.Sha256)
                .End();
        J.End().End();
    }
    J.End();
    return Out + "\n";
}

// The order of reading matters where one value bounds another: population before elite, elite
// before migrants, both before immigrants, and the opponents before the hill's members.
TRunRecord ReadRunRecord(const std::string& Bytes) {
    const TJson Value = Parse(Bytes);
    return Checked([&] {
        RequireFormat(Value, "kvirlan_evolve_run", RunFormat, "the settings of a run");
        TRunRecord Run;
        TEvolveSettings& S = Run.Settings;
        S.Seed = Number<std::uint32_t>(Value, "seed", 0, UINT32_MAX);
        const TJson& Field = ValueOf(Value, "field");
        Require(Field == "small" || Field == "large", "\"field\" is neither small nor large");
        S.Small = Field == "small";
        S.Rounds = Number<std::uint32_t>(Value, "rounds", 1, UINT32_MAX);
        S.Islands = Number<int>(Value, "islands", 1, MaxIslands);
        S.Population = Number<int>(Value, "population", 2, MaxPopulation);
        S.Elite = Number<int>(Value, "elite", 0, S.Population - 1);
        // Elite and migrants together leave at least one place free. With a population of 20 and
        // an elite of 4, migrants may be 0 to 15; with 3 migrants, the immigrants further down may
        // be 1 to 13. Because one place is left, that later upper bound is never below 1.
        S.Migrants = Number<int>(Value, "migrants", 0, S.Population - 1 - S.Elite);
        S.Migration = Number<std::uint32_t>(Value, "migration", 1, INT32_MAX);
        if (Value.contains("coevolve"))
            S.HallSize = Number<int>(Value, "coevolve", 1, MaxHallSize);
        if (Value.contains("race")) {
            // The writer puts the key down only for true, so a false is refused too: a setting
            // that is off is shown by the missing key. Map and maximin follow the same rule.
            Require(Value["race"] == true, "\"race\" is not true");
            S.Race = true;
        }
        if (Value.contains("map")) {
            Require(Value["map"] == true, "\"map\" is not true");
            S.Map = true;
        }
        if (Value.contains("immigrants"))
            S.Immigrants = Number<int>(Value, "immigrants", 1, S.Population - S.Elite - S.Migrants);
        if (Value.contains("maximin")) {
            Require(Value["maximin"] == true, "\"maximin\" is not true");
            S.Maximin = true;
        }
        if (!ValueOf(Value, "generations").is_null())
            Run.Generations = Number<std::uint32_t>(Value, "generations", 1, INT32_MAX);
        if (!ValueOf(Value, "budget").is_null())
            Run.Budget = Number<std::uint64_t>(Value, "budget", 1, UINT64_MAX);
        // Either limit alone will do, but a run without both would have no planned end.
        // RunDigest's copy, with both taken out, is thus a text that this function would refuse.
        Require(Run.Generations || Run.Budget, "the run has neither generations nor a budget");
        Run.Name = ReadOptionalName(ValueOf(Value, "name"));
        Run.OpponentsGiven = ReadTexts(ValueOf(Value, "opponents"), 1, MaxOpponents, "opponents");
        // There can be no more programs to start from than one island has places, nor more than
        // MaxFrom; none at all is allowed.
        Run.FromGiven =
            ReadTexts(ValueOf(Value, "from"), 0,
                      static_cast<std::size_t>(std::min(MaxFrom, S.Population)), "from");
        // Both counts are derived from the lists just read, so they cannot disagree with them.
        S.Opponents = static_cast<int>(Run.OpponentsGiven.size());
        Run.FromCount = static_cast<int>(Run.FromGiven.size());
        if (Value.contains("hill")) {
            const TJson& Hill = Value["hill"];
            Require(Hill.is_object(), "\"hill\" is not an object");
            THillSource Source;
            Source.Server = TextOf(Hill, "server");
            Source.Name = TextOf(Hill, "name");
            const TJson& Members = ValueOf(Hill, "members");
            // The hill needs at least one member and no more than there are opponents, since its
            // members are some of them.
            Require(Members.is_array() && !Members.empty() &&
                        Members.size() <= Run.OpponentsGiven.size(),
                    "\"members\" of \"hill\" is not a list of some of the opponents");
            for (const TJson& Member : Members) {
                Require(Member.is_object(), "a member of \"hill\" is not an object");
                THillMemberRecord Record;
                Record.Place = Number<int>(Member, "place", 1, MaxOpponents);
                Record.Name = TextOf(Member, "name");
                Record.Sha256 = TextOf(Member, "sha256");
                Source.Members.push_back(std::move(Record));
            }
            Run.Hill = std::move(Source);
        }
        return Run;
    });
}

// Populations and Epochs run side by side, one entry per island, and are written together under
// "islands"; Epochs must be at least as long as Populations.
std::string CheckpointJson(const TCheckpoint& Checkpoint) {
    std::string Out;
    TJsonWriter J(Out);
    J.Object().Key("kvirlan_evolve_checkpoint").Number(CheckpointFormat);
    if (!Checkpoint.Run.empty())
        J.Key("run").Text(Checkpoint.Run);
    J.Key("generation").Number(Checkpoint.Generation).Key("rounds").Number(Checkpoint.Rounds);
    // Left out at 0. The reader asks for it only in a run with Race set that has a finished
    // generation, and then wants at least 1.
    if (Checkpoint.RoundsPlayed > 0)
        J.Key("rounds_played").Number(Checkpoint.RoundsPlayed);
    J.Key("islands").List();
    for (std::size_t i = 0; i < Checkpoint.Populations.size(); ++i) {
        J.Object().Key("population");
        WritePopulation(J, Checkpoint.Populations[i]);
        J.Key("epoch").List();
        for (const TGenerationRecord& Record : Checkpoint.Epochs[i])
            WriteRecord(J, Record);
        J.End().End();
    }
    J.End().Key("champion");
    if (Checkpoint.Champion) {
        J.Object()
            .Key("generation")
            .Number(Checkpoint.Champion->Generation)
            .Key("island")
            .Number(Checkpoint.Champion->Island)
            .Key("program");
        WriteMember(J, Checkpoint.Champion->Member);
        J.End();
    } else {
        J.Null();
    }
    J.Key("series").List();
    // Twice the median stays a whole number where the median lies halfway between two scores: 11.5
    // is kept as 23.
    for (const auto& [Best, TwiceMedian] : Checkpoint.Series)
        J.List().Number(Best).Number(TwiceMedian).End();
    J.End();
    // The reader demands this key whenever the run's Map is set, in generation 0 too. Such a
    // checkpoint must therefore have an entry per island from the start, though each of the maps
    // may be empty.
    if (!Checkpoint.Maps.empty()) {
        J.Key("maps").List();
        for (const TArchive& Map : Checkpoint.Maps)
            WriteArchive(J, Map);
        J.End();
    }
    // The scores against the given opponents go with the hall and are written only beside it;
    // without a hall they would not come back.
    if (!Checkpoint.Hall.empty()) {
        J.Key("hall");
        WriteHall(J, Checkpoint.Hall);
        J.Key("given_scores").List();
        for (const std::uint64_t Score : Checkpoint.GivenSeries)
            J.Number(Score);
        J.End();
    }
    J.Key("files").Object();
    for (const auto& [Name, Length] : Checkpoint.FileLengths)
        J.Key(Name).Number(Length);
    J.End().Key("partial");
    if (Checkpoint.Partial) {
        J.Object()
            .Key("generation")
            .Number(Checkpoint.Partial->Generation)
            .Key("evaluations")
            .Number(Checkpoint.Partial->Evaluations);
        // Written only when an evaluation was stopped midway. A missing key is read as 0.
        if (Checkpoint.Partial->Rounds > 0)
            J.Key("rounds").Number(Checkpoint.Partial->Rounds);
        J.Key("results").List();
        for (const TTally& Tally : Checkpoint.Partial->Results)
            WriteTally(J, Tally);
        J.End().End();
    } else {
        J.Null();
    }
    J.End();
    return Out + "\n";
}

// Settings must be those of the run the checkpoint belongs to, since the list lengths and number
// ranges below come from them. Whether the digest is the run's own is not decided here; the caller
// gets it in Run to compare.
TCheckpoint ReadCheckpoint(const std::string& Bytes, const TEvolveSettings& Settings) {
    const TJson Value = Parse(Bytes);
    return Checked([&] {
        RequireFormat(Value, "kvirlan_evolve_checkpoint", CheckpointFormat, "a checkpoint");
        TCheckpoint Checkpoint;
        // The digest may be missing, and Run then stays empty. When it is there, it must have the
        // form RunDigest gives: 16 hexadecimal digits in lower case.
        if (const auto Run = Value.find("run"); Run != Value.end()) {
            Require(Run->is_string() && Run->get<std::string>().size() == 16 &&
                        Run->get<std::string>().find_first_not_of("0123456789abcdef") ==
                            std::string::npos,
                    "\"run\" holds " + Shown(*Run) + ", which is no run's digest");
            Checkpoint.Run = Run->get<std::string>();
        }
        Checkpoint.Generation = Number<std::uint32_t>(Value, "generation", 0, INT32_MAX);
        Checkpoint.Rounds = Number<std::uint64_t>(Value, "rounds", 0, UINT64_MAX);
        // The rounds really played cannot be more than the rounds counted, so Rounds is read first
        // and serves as the upper bound.
        if (Settings.Race && Checkpoint.Generation > 0)
            Checkpoint.RoundsPlayed =
                Number<std::uint64_t>(Value, "rounds_played", 1, Checkpoint.Rounds);
        const TJson& Islands = ValueOf(Value, "islands");
        Require(Islands.is_array(), "\"islands\" holds " + Shown(Islands) + ", not a list");
        // Generation 0 is a run in which no generation is finished yet: it has no populations, no
        // champion and no scores, though it may have a partial generation. From generation 1 on
        // all the islands must be there.
        if (Checkpoint.Generation == 0)
            Require(Islands.empty(), "\"islands\" holds " + std::to_string(Islands.size()) +
                                         " islands in generation 0, before any was bred");
        else
            Require(Islands.size() == static_cast<std::size_t>(Settings.Islands),
                    "\"islands\" holds " + std::to_string(Islands.size()) +
                        " islands, and the run has " + std::to_string(Settings.Islands));
        for (const TJson& Island : Islands) {
            Checkpoint.Populations.push_back(
                ReadPopulation(ValueOf(Island, "population"), Settings));
            // ReadMember knows nothing of the checkpoint's generation, so a program from a later
            // generation has to be caught here.
            for (const TMember& Member : Checkpoint.Populations.back())
                if (Member.Born > Checkpoint.Generation)
                    Fail("program " + std::to_string(Member.Id) + " is born in generation " +
                         std::to_string(Member.Born) + ", after the checkpoint's " +
                         std::to_string(Checkpoint.Generation));
            Checkpoint.Epochs.push_back(ReadRecords(ValueOf(Island, "epoch"), Settings));
        }
        if (!ValueOf(Value, "champion").is_null()) {
            const TJson& Champion = Value["champion"];
            Checkpoint.Champion =
                TChampion{Number<std::uint32_t>(Champion, "generation", 1, Checkpoint.Generation),
                          Number<int>(Champion, "island", 1, Settings.Islands),
                          ReadMember(ValueOf(Champion, "program"), Settings)};
        }
        // Checked in both directions: a champion without a finished generation is as wrong as a
        // finished generation without a champion.
        Require(Checkpoint.Champion.has_value() == (Checkpoint.Generation > 0),
                "the checkpoint's champion does not fit its generation");
        const TJson& Series = ValueOf(Value, "series");
        // One pair per finished generation, in order, so the pair of generation g stands at index
        // g - 1.
        Require(Series.is_array() && Series.size() == Checkpoint.Generation,
                "the checkpoint's scores are not one pair per generation");
        for (const TJson& Pair : Series) {
            Require(Pair.is_array() && Pair.size() == 2 && Pair[0].is_number_unsigned() &&
                        Pair[1].is_number_unsigned(),
                    "a generation's scores are not [best, twice the median]");
            Checkpoint.Series.emplace_back(Pair[0].get<std::uint64_t>(),
                                           Pair[1].get<std::uint64_t>());
        }
        // Maps and the hall are looked for only when the settings call for them, and must then be
        // there. For a run without them the keys would be ignored.
        if (Settings.Map) {
            const TJson& Maps = ValueOf(Value, "maps");
            Require(Maps.is_array() && Maps.size() == static_cast<std::size_t>(Settings.Islands),
                    "the checkpoint does not hold a map for every island");
            for (const TJson& Map : Maps)
                Checkpoint.Maps.push_back(ReadArchive(Map, Settings));
        }
        if (Settings.HallSize > 0) {
            Checkpoint.Hall = ReadHall(ValueOf(Value, "hall"), Settings);
            const TJson& Given = ValueOf(Value, "given_scores");
            Require(Given.is_array() && Given.size() == Checkpoint.Generation,
                    "the checkpoint's scores against the opponents given are not one per "
                    "generation");
            for (const TJson& Score : Given) {
                Require(Score.is_number_unsigned(), "a score is not a number");
                Checkpoint.GivenSeries.push_back(Score.get<std::uint64_t>());
            }
        }
        const TJson& Files = ValueOf(Value, "files");
        Require(Files.is_object(), "\"files\" is not an object");
        for (const auto& [Name, Length] : Files.items()) {
            Require(Length.is_number_unsigned(), "a file's length is not a number");
            Checkpoint.FileLengths[Name] = Length.get<std::uint64_t>();
        }
        if (!ValueOf(Value, "partial").is_null()) {
            const TJson& Partial = Value["partial"];
            TPartialGeneration Part;
            // The lower and upper bound are the same, so the only generation accepted is the one
            // after the last finished: 8 in a checkpoint of generation 7.
            Part.Generation = Number<std::uint32_t>(
                Partial, "generation", Checkpoint.Generation + 1, Checkpoint.Generation + 1);
            Part.Evaluations =
                Number<std::uint64_t>(Partial, "evaluations", 0,
                                      static_cast<std::uint64_t>(Settings.Islands) *
                                          static_cast<std::uint64_t>(Settings.Population) *
                                          static_cast<std::uint64_t>(EvaluatedOpponents(Settings)));
            // The evaluations of one whole generation, each program of each island against each
            // opponent: 2 islands of 50 programs and 5 opponents make 500.
            const std::uint64_t Total = static_cast<std::uint64_t>(Settings.Islands) *
                                        static_cast<std::uint64_t>(Settings.Population) *
                                        static_cast<std::uint64_t>(EvaluatedOpponents(Settings));
            // These are the rounds of the next evaluation, the one that was stopped. It can have
            // at most one round less than a full one, or it would count as done, and when all
            // evaluations are done there is no next one, so only 0 is left.
            if (Partial.contains("rounds"))
                Part.Rounds = Number<std::uint64_t>(
                    Partial, "rounds", 0, Part.Evaluations < Total ? Settings.Rounds - 1 : 0);
            const TJson& Results = ValueOf(Partial, "results");
            // An evaluation begun but not finished has a result of its own. With 120 evaluations
            // done and 30 rounds of the next, there must be 121 results; with 0 rounds of it, 120.
            Require(Results.is_array() &&
                        Results.size() == Part.Evaluations + (Part.Rounds > 0 ? 1 : 0),
                    "the partial generation's results are not one per evaluation");
            for (const TJson& Tally : Results)
                Part.Results.push_back(ReadTally(Tally));
            Checkpoint.Partial = std::move(Part);
        }
        return Checkpoint;
    });
}

// The hall and the map are told by being empty or not, as no settings are at hand here. When the
// run's Map is set, the epoch's map must hold a program, because ReadIslandEpoch insists on the
// key that an empty map leaves out.
std::string IslandEpochJson(const TIslandEpoch& Epoch) {
    std::string Out;
    TJsonWriter J(Out);
    J.Object()
        .Key("kvirlan_evolve_island")
        .Number(IslandFormat)
        .Key("island")
        .Number(Epoch.Island)
        .Key("epoch")
        .Number(Epoch.Epoch)
        .Key("generations")
        .List();
    for (const TGenerationRecord& Record : Epoch.Generations)
        WriteRecord(J, Record);
    J.End().Key("population");
    WritePopulation(J, Epoch.Population);
    if (!Epoch.Hall.empty()) {
        J.Key("hall");
        WriteHall(J, Epoch.Hall);
    }
    if (!Epoch.Map.empty()) {
        J.Key("map");
        WriteArchive(J, Epoch.Map);
    }
    J.End();
    return Out + "\n";
}

// Checks that the file is a possible epoch of a run with these settings. Which island and epoch
// were wanted is not known here, so the caller has to compare Island and Epoch itself.
TIslandEpoch ReadIslandEpoch(const std::string& Bytes, const TEvolveSettings& Settings) {
    const TJson Value = Parse(Bytes);
    return Checked([&] {
        RequireFormat(Value, "kvirlan_evolve_island", IslandFormat, "an island's epoch");
        TIslandEpoch Epoch;
        Epoch.Island = Number<int>(Value, "island", 1, Settings.Islands);
        Epoch.Epoch = Number<std::uint32_t>(Value, "epoch", 1, INT32_MAX);
        Epoch.Generations = ReadRecords(ValueOf(Value, "generations"), Settings);
        // With a Migration of 10, epoch 3 must start at generation 2 * 10 + 1 = 21 and end at 30
        // or before; an earlier end is allowed, as in a run that stops at generation 25. The first
        // and last record are enough, since ReadRecords has made sure that none is skipped between
        // them. The products are worked out in 64 bits, as they can pass 32.
        Require(!Epoch.Generations.empty() &&
                    Epoch.Generations.front().Generation ==
                        (std::uint64_t{Epoch.Epoch} - 1) * Settings.Migration + 1 &&
                    Epoch.Generations.back().Generation <=
                        std::uint64_t{Epoch.Epoch} * Settings.Migration,
                "the island's generations are not those of its epoch");
        Epoch.Population = ReadPopulation(ValueOf(Value, "population"), Settings);
        if (Settings.HallSize > 0)
            Epoch.Hall = ReadHall(ValueOf(Value, "hall"), Settings);
        if (Settings.Map)
            Epoch.Map = ReadArchive(ValueOf(Value, "map"), Settings);
        return Epoch;
    });
}

} // namespace kvirlan
