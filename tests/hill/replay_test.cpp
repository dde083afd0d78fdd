// Every number is reproducible: a hill of the example programs, played by
// the server's own threads with the real engine, and each pair's replay
// line run through the arena tool, which finds the same wins, draws and
// losses; the ranking is the arena's hill ranking of those pairs.
#include <cstdio>
#include <thread>

#include "arena/hill.h"
#include "tests/hill/support.h"

namespace kvirlan::hill::test {
namespace {

// Runs Command through the shell and returns what it wrote to stdout. Its stderr is not captured
// and its exit status is not reported, so a caller learns of a failure from the text alone: an
// empty string, for one, makes TJson::parse throw.
std::string RunCommand(const std::string& Command) {
    std::string Out;
    FILE* Pipe = popen(Command.c_str(), "r");
    if (!Pipe)
        return Out;
    char Buffer[4096];
    std::size_t Got;
    // The count fread returns is what gets appended, so a short last read adds no stale bytes of
    // Buffer and zero bytes in the output are kept.
    while ((Got = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
        Out.append(Buffer, Got);
    pclose(Pipe);
    return Out;
}

std::string ReadBytes(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

class HillReplay : public testing::TestWithParam<std::string> {};

TEST_P(HillReplay, PairsReplayWithTheArenaToolAndRankAsItsHill) {
    TTestDatabase Db{GetParam()};
    TStore Store{OpenDatabase(Db.Url)};
    THillService Service{Store};
    THill Hill;
    Hill.Name = "examples";
    Hill.Size = 4;
    Hill.Rounds = 3;
    Hill.MaxRounds = 3;
    Hill.Seed = 2027;
    Hill.Small = GetParam() == "postgresql"; // both fields, one on each
    // The stored hill replaces the local one because the calls below need its Id, which was not
    // set above.
    Hill = Store.CreateHill(Hill);

    const std::filesystem::path Examples = KVIRLAN_EXAMPLES_DIR;
    const std::filesystem::path Folder =
        std::filesystem::temp_directory_path() / ("hill-replay-" + RandomHex(6));
    std::filesystem::create_directories(Folder);
    for (const char* Name : {"hunter", "scout", "spiral", "crystal", "fortress", "wanderer"}) {
        const std::string Bytes = ReadBytes(Examples / (std::string(Name) + ".prg"));
        const TProgramVerdict Verdict = JudgeProgram(Bytes);
        const TProgram Program{Sha256Hex(Bytes), Bytes, Verdict.Name, "[]"};
        Store.PutProgram(Program);
        // The replay lines name the programs as their hash with .prg and no folder. The bytes are
        // therefore written under that name, and the commands below first change into Folder.
        std::ofstream(Folder / (Program.Sha256 + ".prg"), std::ios::binary) << Bytes;
        ASSERT_TRUE(Store.Submit(Hill.Id, Program.Sha256, "examples", 100).Submission);
    }
    Service.StartWorkers(4);
    // The worker threads play the rounds while this thread moves the hill on with Advance. It
    // sleeps when there was nothing to move, and Guard turns a hill that never settles into a
    // failure instead of an endless loop.
    for (int Guard = 0; !Store.Queue(Hill.Id).empty(); ++Guard) {
        ASSERT_LT(Guard, 100000);
        if (!Service.Advance())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Service.Stop();

    const TJson H = Service.HillJson(Hill);
    const TJson Pairs = Service.PairsJson(Hill)["pairs"];
    // Six programs compete for four places, and four members make 4 * 3 / 2 = 6 pairs.
    ASSERT_EQ(Pairs.size(), 6u);
    std::vector<std::string> Order; // entry order
    for (const TMember& M : Store.Members(Hill.Id, true))
        Order.push_back(M.Sha256);
    std::vector<THillPair> Replayed;
    for (const auto& Pair : Pairs) {
        std::string Line = Pair["replay"];
        ASSERT_TRUE(Line.starts_with("kvirlan-arena tournament --seed "));
        // The 13 characters of "kvirlan-arena" give way to the path of the built tool; the rest of
        // the line runs just as the server printed it.
        Line.replace(0, 13, KVIRLAN_ARENA);
        const TJson Result =
            TJson::parse(RunCommand("cd '" + Folder.string() + "' && " + Line + " --json"));
        EXPECT_EQ(Result["programs"][0]["wins"], Pair["first_wins"]) << Line;
        EXPECT_EQ(Result["programs"][1]["wins"], Pair["second_wins"]) << Line;
        EXPECT_EQ(Result["draws"], Pair["draws"]) << Line;
        std::uint64_t Cycles = 0;
        for (const auto& Game : Result["games"])
            Cycles += Game["cycles"].get<std::uint64_t>();
        EXPECT_EQ(Cycles, Pair["cycles"]);
        // RankHill numbers entries from 1, so the hash at Order[0] is entry 1. The lookup of
        // Standings[i].Entry - 1 below undoes the same shift.
        const int First =
            1 +
            static_cast<int>(std::find(Order.begin(), Order.end(), Pair["first"]) - Order.begin());
        const int Second =
            1 +
            static_cast<int>(std::find(Order.begin(), Order.end(), Pair["second"]) - Order.begin());
        // The wins and draws come from the tool's output, not from the server's pairs, so the
        // ranking below is computed independently of the server's counts.
        Replayed.push_back({First, Second, Pair["seed"], Result["programs"][0]["wins"],
                            Result["programs"][1]["wins"], Result["draws"], 0});
    }
    const auto Standings = RankHill(Replayed, static_cast<int>(Order.size()));
    ASSERT_EQ(H["ranking"].size(), Standings.size());
    for (std::size_t i = 0; i < Standings.size(); ++i) {
        EXPECT_EQ(H["ranking"][i]["sha256"],
                  Order[static_cast<std::size_t>(Standings[i].Entry - 1)]);
        EXPECT_EQ(H["ranking"][i]["score"], Standings[i].Score);
        EXPECT_EQ(H["ranking"][i]["place"], Standings[i].Place);
    }
    // A pair's rounds each replay alone with their own seeds.
    const auto& First = Pairs[0];
    const TJson Rounds = Service.PairJson(Hill, First["first"], First["second"]);
    ASSERT_EQ(Rounds["games"].size(), 3u);
    // The last of the three games is taken because it does not start from the pair's own seed, so
    // this checks the seed given for a single round.
    const auto& Game = Rounds["games"][2];
    // Both programs keep their slots, first then second. The small-field option carries its own
    // spaces, and the other branch supplies the one space that must stand before the first file
    // name.
    const std::string One = std::string(KVIRLAN_ARENA) + " tournament --seed " +
                            Game["seed"].dump() + " --rounds 1" + (Hill.Small ? " --small " : " ") +
                            First["first"].get<std::string>() + ".prg " +
                            First["second"].get<std::string>() + ".prg --json";
    const TJson Alone = TJson::parse(RunCommand("cd '" + Folder.string() + "' && " + One));
    EXPECT_EQ(Alone["games"][0]["winner"], Game["winner"]);
    EXPECT_EQ(Alone["games"][0]["cycles"], Game["cycles"]);
    std::filesystem::remove_all(Folder);
}

INSTANTIATE_TEST_SUITE_P(Backends, HillReplay, testing::ValuesIn(Backends()));

} // namespace
} // namespace kvirlan::hill::test
