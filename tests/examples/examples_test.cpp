// The example programs in examples/ are what a new player starts from, so
// they must be exactly what the guide says: files as players of the game
// write them (code page 1251, CR LF, a short name), nothing that the checker
// warns about, no process that ever stops on a line that is no instruction,
// and a replicator that really beats the target that does nothing.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arena/game.h"
#include "engine/instructions.h"
#include "engine/loader.h"
#include "tests/arena/arena_runner.h"

namespace kvirlan {
namespace {

using kvirlan::tests::ReadWholeFile;
using kvirlan::tests::RunArena;

std::string ExamplePath(const std::string& Name) {
    return std::string(KVIRLAN_EXAMPLES) + "/" + Name;
}

std::vector<std::string> ExampleNames() {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(KVIRLAN_EXAMPLES))
        if (Entry.path().extension() == ".prg")
            Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

TEST(ExampleSet, HoldsAtLeastTwelvePrograms) {
    EXPECT_GE(ExampleNames().size(), 12u);
}

// A file name says which program it is: no test program elsewhere in the
// source tree shares a name with an example.
TEST(ExampleSet, FileNamesAreTheirOwn) {
    const std::vector<std::string> Examples = ExampleNames();
    const std::filesystem::path Root(KVIRLAN_SOURCE);
    for (auto It = std::filesystem::recursive_directory_iterator(Root);
         It != std::filesystem::recursive_directory_iterator(); ++It) {
        const std::string Name = It->path().filename().string();
        if (It->is_directory() && (Name.rfind("build", 0) == 0 || Name.rfind(".", 0) == 0 ||
                                   It->path() == Root / "examples")) {
            It.disable_recursion_pending();
            continue;
        }
        if (It->path().extension() == ".prg") {
            EXPECT_EQ(std::count(Examples.begin(), Examples.end(), Name), 0)
                << It->path() << " has the name of an example";
        }
    }
}

class ExampleTest : public ::testing::TestWithParam<std::string> {
  protected:
    std::string Path() const { return ExamplePath(GetParam()); }
};

// Every line ends in CR LF, the last one too; the name is 1 to 10 letters,
// digits or blanks, Latin or Russian in code page 1251.
TEST_P(ExampleTest, IsWrittenAsPlayersWriteProgramFiles) {
    const std::string Bytes = ReadWholeFile(Path());
    ASSERT_FALSE(Bytes.empty());
    ASSERT_GE(Bytes.size(), 2u);
    EXPECT_EQ(Bytes.substr(Bytes.size() - 2), "\r\n");
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
        if (Bytes[i] == '\n') {
            EXPECT_TRUE(i > 0 && Bytes[i - 1] == '\r') << "a line ending in LF alone at byte " << i;
        }
        if (Bytes[i] == '\r') {
            EXPECT_TRUE(i + 1 < Bytes.size() && Bytes[i + 1] == '\n') << "a lone CR at byte " << i;
        }
    }
    const std::string Name = Bytes.substr(0, Bytes.find('\r'));
    EXPECT_GE(Name.size(), 1u);
    EXPECT_LE(Name.size(), static_cast<std::size_t>(NameLength));
    for (const char Ch : Name) {
        const auto Byte = static_cast<unsigned char>(Ch);
        const bool Latin = (Byte >= '0' && Byte <= '9') || (Byte >= 'A' && Byte <= 'Z') ||
                           (Byte >= 'a' && Byte <= 'z') || Byte == ' ';
        const bool Russian = Byte >= 0xC0 || Byte == 0xA8 || Byte == 0xB8; // А..я, Ё, ё
        EXPECT_TRUE(Latin || Russian) << "name byte " << int(Byte);
    }
}

TEST_P(ExampleTest, CheckFindsNothing) {
    const kvirlan::tests::TArenaRun Run = RunArena({"check", Path()});
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Run.Err, "");
}

// A process stalls for good on a line that is no instruction (an empty
// line, a line past the copied slice of a child, a line outside 1..100).
// Played against the target for a few thousand cycles on several seeds, no
// process of the example may ever stand on one.
TEST_P(ExampleTest, NoProcessEverStalls) {
    for (std::uint32_t Seed = 1; Seed <= 5; ++Seed) {
        auto S = std::make_unique<TGameState>();
        ASSERT_FALSE(LoadPrograms(*S, {Path(), ExamplePath("target.prg")}));
        int Stalled = 0;
        PlayTimedGame(*S, Seed, 3000, [&](const TGameState& G) {
            for (int y = 1; y <= G.FieldSize; ++y)
                for (int x = 1; x <= G.FieldSize; ++x) {
                    const TCell& C = G.Field[x][y];
                    if (C.Free || C.Owner != 1)
                        continue;
                    if (!TCode::InRange(C.IP) || !DecodeOp(G.Field.CodeOf(C)[C.IP].OpText()))
                        ++Stalled;
                }
        });
        EXPECT_EQ(Stalled, 0) << "seed " << Seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ExampleTest, ::testing::ValuesIn(ExampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param.substr(0, Info.param.find('.'));
                         });

// The replicator fills the field and kills what it meets; a target that
// never moves cannot escape it for long.
TEST(ExampleGames, ReplicatorBeatsTheTarget) {
    int Wins = 0;
    for (std::uint32_t Seed = 1; Seed <= 100; ++Seed) {
        auto S = std::make_unique<TGameState>();
        ASSERT_FALSE(LoadPrograms(*S, {ExamplePath("breeder.prg"), ExamplePath("target.prg")}));
        if (PlayTournament(*S, Seed).Winner == 1)
            ++Wins;
    }
    EXPECT_GE(Wins, 95);
}

} // namespace
} // namespace kvirlan
