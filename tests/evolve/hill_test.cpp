// The evolver against a real hill: kvirlan-arena evolve --hill URL NAME
// downloads the members of a hill of a kvirlan-hill serve on 127.0.0.1:0
// (SQLite) once, and plays its own copies from then on; --resume --submit
// sends the champion and follows its challenge. Each tool runs as a process
// of its own, as a player runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/hill/server.h"

namespace kvirlan::hill::test {
namespace {

namespace fs = std::filesystem;

// Every file of a folder by its path inside it.
std::map<std::string, std::string> FolderBytes(const fs::path& Folder) {
    std::map<std::string, std::string> Files;
    for (const auto& Entry : fs::recursive_directory_iterator(Folder))
        if (Entry.is_regular_file()) {
            std::ifstream In(Entry.path(), std::ios::binary);
            Files[fs::relative(Entry.path(), Folder).string()] =
                std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        }
    return Files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& Files) {
    std::vector<std::string> Out;
    for (const auto& [Name, Bytes] : Files)
        Out.push_back(Name);
    return Out;
}

TProcessResult Arena(std::vector<std::string> Args) {
    Args.insert(Args.begin(), KVIRLAN_ARENA);
    return RunProgram(Args);
}

void WriteBytes(const fs::path& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
}

// A hill of the example programs on a server of its own, played to rest.
class EvolveHill : public ::testing::Test {
  protected:
    void SetUp() override {
        Work = fs::temp_directory_path() / ("evolve-hill-" + RandomHex(6));
        fs::create_directories(Work);
    }
    void TearDown() override {
        std::error_code Error;
        fs::remove_all(Work, Error);
    }

    void Admin(std::vector<std::string> Args) {
        Args.insert(Args.begin(), {KVIRLAN_HILL, "admin", "--db", Db.Url});
        const TProcessResult R = RunProgram(Args);
        ASSERT_EQ(R.Status, 0) << R.Err;
    }
    // Hill Name with the examples Programs as its members.
    void MakeHill(const std::string& Name, const std::vector<std::string>& Programs,
                  std::vector<std::string> Options = {}) {
        std::vector<std::string> Create = {"create-hill", Name, "--rounds", "4"};
        Create.insert(Create.end(), Options.begin(), Options.end());
        Admin(Create);
        if (Programs.empty())
            return;
        std::vector<std::string> Submit = {"submit", Name};
        for (const std::string& Program : Programs)
            Submit.push_back(std::string(KVIRLAN_EXAMPLES_DIR) + "/" + Program + ".prg");
        Admin(Submit);
    }
    TServer& Serve() {
        Server = std::make_unique<TServer>(Db.Url, 1);
        return *Server;
    }

    // Waits until Hill holds Count members and plays no challenge.
    void WaitForMembers(const std::string& Hill, std::size_t Count) {
        auto Client = Server->Client();
        for (int i = 0; i < 6000; ++i) {
            const auto R = Client.Get("/api/v1/hills/" + Hill);
            if (R && R->status == 200) {
                const TJson Standing = TJson::parse(R->body);
                if (Standing["members"] == Count && Standing["challenge"].is_null() &&
                    Standing["queue"] == 0)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FAIL() << "hill " << Hill << " did not come to " << Count << " members";
    }

    // The members of Hill in the order of its ranking: their hashes and bytes.
    std::vector<std::pair<std::string, std::string>> Members(const std::string& Hill) {
        auto Client = Server->Client();
        const auto R = Client.Get("/api/v1/hills/" + Hill);
        EXPECT_TRUE(R && R->status == 200);
        std::vector<std::pair<std::string, std::string>> Out;
        const TJson Standing = TJson::parse(R->body);
        for (const auto& Line : Standing["ranking"]) {
            const std::string Sha = Line["sha256"];
            const auto P = Client.Get("/api/v1/programs/" + Sha + "?raw=1");
            EXPECT_TRUE(P && P->status == 200);
            Out.emplace_back(Sha, P->body);
        }
        return Out;
    }

    TTestDatabase Db{"sqlite"};
    std::unique_ptr<TServer> Server;
    fs::path Work;
};

const std::vector<std::string> RunOptions = {
    "--seed",      "11", "--rounds",      "2", "--islands", "2", "--population", "4",
    "--migration", "1",  "--generations", "2", "--jobs",    "2"};

std::vector<std::string> With(std::vector<std::string> Args, const std::vector<std::string>& More) {
    Args.insert(Args.end(), More.begin(), More.end());
    return Args;
}

// The members are downloaded once, after the files given, in the ranking's
// order and byte for byte; the run is then the same as the one given those
// files (only run.json says where they came from, and so the checkpoint's
// digest of it differs), and it goes on, whole or as tasks, with the server
// gone.
TEST_F(EvolveHill, TheMembersAreDownloadedOnceAndTheRunGoesOnWithoutTheServer) {
    MakeHill("examples", {"hunter", "scout", "spiral", "crystal"});
    Serve();
    WaitForMembers("examples", 4);
    const auto Hill = Members("examples");
    ASSERT_EQ(Hill.size(), 4u);
    const std::string Given = std::string(KVIRLAN_EXAMPLES_DIR) + "/wanderer.prg";
    const std::string Address = Server->Address();

    const fs::path Downloaded = Work / "downloaded";
    const TProcessResult R =
        Arena(With({"evolve", "--hill", Address, "examples", "--out", Downloaded.string(), Given},
                   RunOptions));
    ASSERT_EQ(R.Status, 0) << R.Err;
    const fs::path Tasks = Work / "tasks";
    const TProcessResult Prepared = Arena(
        With({"evolve", "--hill", Address, "examples", "--prepare", "--out", Tasks.string(), Given},
             RunOptions));
    ASSERT_EQ(Prepared.Status, 0) << Prepared.Err;

    std::map<std::string, std::string> Files = FolderBytes(Downloaded);
    std::ifstream GivenIn(Given, std::ios::binary);
    EXPECT_EQ(Files.at("opponents/01.prg"), std::string((std::istreambuf_iterator<char>(GivenIn)),
                                                        std::istreambuf_iterator<char>()));
    std::vector<std::string> Direct = {"evolve", "--out", (Work / "direct").string(), Given};
    const TJson Run = TJson::parse(Files.at("run.json"));
    for (std::size_t i = 0; i < Hill.size(); ++i) {
        const std::string Copy = "opponents/0" + std::to_string(i + 2) + ".prg";
        EXPECT_EQ(Files.at(Copy), Hill[i].second) << Copy;
        EXPECT_EQ(Run["hill"]["members"][i]["sha256"], Hill[i].first);
        EXPECT_EQ(Run["hill"]["members"][i]["place"], i + 1);
        EXPECT_EQ(Run["opponents"][i + 1],
                  Address + "/api/v1/programs/" + Hill[i].first + "?raw=1");
        const fs::path File = Work / (Hill[i].first + ".prg");
        WriteBytes(File, Hill[i].second);
        Direct.push_back(File.string());
    }
    EXPECT_EQ(Run["hill"]["server"], Address);
    EXPECT_EQ(Run["hill"]["name"], "examples");
    EXPECT_EQ(Run["field"], "large");

    const TProcessResult D = Arena(With(Direct, RunOptions));
    ASSERT_EQ(D.Status, 0) << D.Err;
    EXPECT_EQ(D.Out, R.Out.substr(0, R.Out.rfind('\n', R.Out.size() - 2) + 1) +
                         (Work / "direct" / "champion.prg").string() + "\n");
    // The same run but for where its opponents came from.
    auto Compared = [](std::map<std::string, std::string> Folder) {
        Folder.erase("run.json");
        std::string& Checkpoint = Folder.at("checkpoint.json");
        const std::size_t Digest = Checkpoint.find("\"run\":\"");
        EXPECT_NE(Digest, std::string::npos);
        Checkpoint.erase(Digest, 7 + 16 + 2);
        return Folder;
    };
    const auto DirectFiles = FolderBytes(Work / "direct");
    EXPECT_EQ(Names(Compared(Files)), Names(Compared(DirectFiles)));
    EXPECT_TRUE(Compared(Files) == Compared(DirectFiles));

    // The server stops: a resume that raises the limits, and a run as
    // tasks, play from the folder's copies alone.
    Server->Kill();
    const TProcessResult Resumed =
        Arena({"evolve", "--resume", Downloaded.string(), "--generations", "3", "--jobs", "2"});
    ASSERT_EQ(Resumed.Status, 0) << Resumed.Err;
    const TProcessResult Again =
        Arena({"evolve", "--resume", (Work / "direct").string(), "--generations", "3"});
    ASSERT_EQ(Again.Status, 0) << Again.Err;
    EXPECT_TRUE(Compared(FolderBytes(Downloaded)) == Compared(FolderBytes(Work / "direct")));
    // Given again beside --resume, the hill is compared with the run's.
    EXPECT_EQ(
        Arena({"evolve", "--resume", Downloaded.string(), "--hill", Address, "examples"}).Status,
        0);
    const TProcessResult Other =
        Arena({"evolve", "--resume", Downloaded.string(), "--hill", Address, "other"});
    EXPECT_EQ(Other.Status, 2);
    EXPECT_NE(
        Other.Err.find("--hill " + Address + " other is not the run's (" + Address + " examples)"),
        std::string::npos)
        << Other.Err;

    for (const char* Epoch : {"1", "2"})
        for (const char* Island : {"2", "1"}) {
            const TProcessResult Task = Arena({"evolve", "--resume", Tasks.string(), "--island",
                                               Island, "--epoch", Epoch, "--jobs", "1"});
            ASSERT_EQ(Task.Status, 0) << Task.Err;
        }
    const TProcessResult Gathered = Arena({"evolve", "--resume", Tasks.string()});
    ASSERT_EQ(Gathered.Status, 0) << Gathered.Err;
    Files.erase("hall/gen-000003.prg");
    auto Played = FolderBytes(Tasks);
    EXPECT_EQ(Played.at("opponents/02.prg"), Hill[0].second);
    // The tasks' run is the first run before its resume, byte for byte.
    EXPECT_EQ(Names(Played), Names(Files));
    EXPECT_TRUE(Played == Files);
}

// What a hill cannot give is said, and no folder is made: a server that
// does not answer, an unknown hill, one that publishes no texts, one with
// no members yet, and a large hill for a run on the small field. A small
// hill makes the run small.
TEST_F(EvolveHill, AHillThatCannotBeTheOpponentsIsRefused) {
    MakeHill("large", {"hunter"});
    MakeHill("private", {"scout"}, {"--private"});
    MakeHill("empty", {});
    MakeHill("small", {"spiral"}, {"--small"});
    Serve();
    WaitForMembers("large", 1);
    WaitForMembers("private", 1);
    WaitForMembers("small", 1);
    TServer Gone(Db.Url, 0);
    const std::string Down = Gone.Address();
    Gone.Kill();
    const std::string Address = Server->Address();
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Message;
    };
    const std::vector<TCase> Cases = {
        {{"--hill", Down, "large"}, 1, "--hill " + Down + " large: cannot reach the server"},
        {{"--hill", Address, "nowhere"},
         1,
         "--hill " + Address + " nowhere: unknown hill: nowhere"},
        {{"--hill", Address, "private"},
         1,
         "--hill " + Address + " private: the hill publishes no program texts"},
        {{"--hill", Address, "empty"}, 1, "--hill " + Address + " empty: the hill has no members"},
        {{"--hill", Address, "large", "--small"},
         2,
         "--hill " + Address + " large: --small: the hill plays on the large field"},
        {{"--hill", "localhost:80", "large"}, 2, "--hill localhost:80: no server's address"},
        {{"--hill", Address, "a/b"}, 2, "--hill: \"a/b\" cannot be a hill's name"},
        {{"--hill", Address}, 2, "--hill needs 2 values: --hill URL NAME"},
        {{"--hill=" + Address, "large"},
         2,
         "--hill takes its values as arguments of their own: --hill URL NAME"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Message);
        const fs::path Out = Work / "run";
        const TProcessResult R =
            Arena(With(With({"evolve", "--out", Out.string()}, Case.Args), RunOptions));
        EXPECT_EQ(R.Status, Case.Status) << R.Err;
        EXPECT_NE(R.Err.find("kvirlan-arena: " + Case.Message), std::string::npos) << R.Err;
        EXPECT_FALSE(fs::exists(Out));
    }

    const fs::path Small = Work / "small";
    const TProcessResult R =
        Arena(With({"evolve", "--hill", Address, "small", "--out", Small.string()}, RunOptions));
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_NE(R.Out.find(", small field\n"), std::string::npos) << R.Out;
    EXPECT_EQ(TJson::parse(FolderBytes(Small).at("run.json"))["field"], "small");
}

// The champion of a run goes to a hill with the author's token, and the
// hill's answer is printed after the run's summary as kvirlan-hill submit
// prints it; a refused token, an unknown hill and a server that is gone
// each fail with the server's reason, exit status 1.
TEST_F(EvolveHill, TheChampionIsSubmittedAndItsChallengeFollowed) {
    MakeHill("examples", {"hunter", "target"}, {"--size", "5"});
    Serve();
    WaitForMembers("examples", 2);
    const std::string Address = Server->Address();
    const fs::path Run = Work / "run";
    const TProcessResult Played =
        Arena(With({"evolve", "--hill", Address, "examples", "--out", Run.string()}, RunOptions));
    ASSERT_EQ(Played.Status, 0) << Played.Err;
    const std::string Token = TokenFile(Work, IssueToken(Db.Url, "author", "alice"));
    const std::string Summary = Played.Out;

    const std::vector<std::string> Submit = {"evolve", "--resume", Run.string(),   "--submit",
                                             Address,  "examples", "--token-file", Token};
    const TProcessResult Entered = Arena(Submit);
    ASSERT_EQ(Entered.Status, 0) << Entered.Err;
    ASSERT_TRUE(Entered.Out.starts_with(Summary)) << Entered.Out;
    const std::string Result = Entered.Out.substr(Summary.size());
    ASSERT_TRUE(Result.starts_with("entered ")) << Result;
    std::ifstream In(Run / "champion.prg", std::ios::binary);
    const std::string Champion((std::istreambuf_iterator<char>(In)),
                               std::istreambuf_iterator<char>());
    const auto OnHill = Members("examples");
    ASSERT_EQ(OnHill.size(), 3u);
    const int Place = std::stoi(Result.substr(8));
    ASSERT_TRUE(Place >= 1 && Place <= 3) << Result;
    // Places are shared at equal scores: the champion's line has its place.
    auto Client = Server->Client();
    const auto Standing = Client.Get("/api/v1/hills/examples");
    ASSERT_TRUE(Standing && Standing->status == 200);
    int Found = 0;
    for (const auto& Line : TJson::parse(Standing->body)["ranking"].get<std::vector<TJson>>())
        if (Line["sha256"] == Sha256Hex(Champion))
            Found = Line["place"];
    EXPECT_EQ(Found, Place);
    // (Its progress on stderr is shown only while the challenge is not
    // decided, which a short one may already be at the first look.)

    // The same bytes again: the place they hold.
    const TProcessResult Duplicate = Arena(Submit);
    EXPECT_EQ(Duplicate.Status, 0) << Duplicate.Err;
    EXPECT_EQ(Duplicate.Out, Summary + "duplicate " + std::to_string(Place) + "\n");

    const std::string Bad = TokenFile(Work, "0123456789abcdef");
    TServer Gone(Db.Url, 0);
    const std::string Down = Gone.Address();
    Gone.Kill();
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Message;
    };
    const std::vector<TCase> Cases = {
        {{"--submit", Address, "examples", "--token-file", Bad},
         1,
         "--submit " + Address + " examples: token refused"},
        {{"--submit", Address, "nowhere", "--token-file", Token},
         1,
         "--submit " + Address + " nowhere: unknown hill: nowhere"},
        {{"--submit", Down, "examples", "--token-file", Token},
         1,
         "--submit " + Down + " examples: cannot reach the server"},
        {{"--submit", Address, "examples", "--token-file", (Work / "none").string()},
         1,
         "cannot read the token file " + (Work / "none").string()},
        {{"--submit", Address, "examples"}, 2, "--submit needs --token-file PATH"},
        {{"--token-file", Token}, 2, "--token-file is the author's token for --submit"},
        {{"--submit", Address, "examples", "--token-file", Token, "--island", "1", "--epoch", "1"},
         2,
         "--submit sends the champion of the whole run: not with --island"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Message);
        const TProcessResult R = Arena(With({"evolve", "--resume", Run.string()}, Case.Args));
        EXPECT_EQ(R.Status, Case.Status) << R.Err;
        EXPECT_NE(R.Err.find("kvirlan-arena: " + Case.Message), std::string::npos) << R.Err;
        // Nothing but the summary reaches stdout.
        EXPECT_TRUE(R.Out.empty() || R.Out == Summary) << R.Out;
    }
    const TProcessResult New =
        Arena(With({"evolve", "--submit", Address, "examples", "--token-file", Token, "--out",
                    (Work / "new").string(), std::string(KVIRLAN_EXAMPLES_DIR) + "/hunter.prg"},
                   RunOptions));
    EXPECT_EQ(New.Status, 2);
    EXPECT_NE(New.Err.find("--submit sends a run's champion to a hill: it goes with --resume DIR"),
              std::string::npos)
        << New.Err;
    // Nothing was submitted but the champion, once.
    EXPECT_EQ(Members("examples").size(), 3u);
}

} // namespace
} // namespace kvirlan::hill::test
