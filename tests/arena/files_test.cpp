// kvirlan-arena given files built to hang, crash or flood it: a FIFO without
// a writer, devices that never end, a file whose reading fails, files far
// beyond the size cap, and files at the cap made of millions of empty lines
// or one long line. Every command refuses the first kind at once with the
// file's message and exit status 1, and reads the last kind by what a
// program keeps, in an address space of 192 MB. A command that blocks is
// stopped by the test's time limit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/loader.h"
#include "tests/arena/arena_runner.h"

namespace kvirlan::tests {
namespace {

namespace fs = std::filesystem;

// The tool needs less than 100 MB of address space for itself; a reader
// that keeps millions of lines needs twice that for a file at the cap. The
// sanitizers reserve terabytes of address space for their own books, so
// there the limit is left off.
#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t AddressSpace = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr rlim_t AddressSpace = 0;
#else
constexpr rlim_t AddressSpace = 192 * 1024 * 1024;
#endif
#else
constexpr rlim_t AddressSpace = 192 * 1024 * 1024;
#endif

const std::string Guard = Fixture("guard.prg");

class ArenaFileTest : public TFolderTest {};

struct THostileCase {
    const char* Name;
    // Makes the file in Dir, or names a system file; an empty path where the
    // system has no such file.
    std::function<std::string(const fs::path&)> Make;
    const char* Message;
};

std::string SystemFile(const char* Path) {
    return access(Path, R_OK) == 0 ? Path : "";
}

const THostileCase HostileFiles[] = {
    {"Fifo",
     [](const fs::path& Dir) {
         const std::string P = (Dir / "fifo.prg").string();
         return mkfifo(P.c_str(), 0600) == 0 ? P : "";
     },
     "Not a regular file"},
    {"DevZero", [](const fs::path&) { return SystemFile("/dev/zero"); }, "Not a regular file"},
    {"DevUrandom", [](const fs::path&) { return SystemFile("/dev/urandom"); },
     "Not a regular file"},
    {"ReadError", [](const fs::path&) { return SystemFile("/proc/self/mem"); },
     "Read error: Input/output error"},
    {"EndlessRegularFile", [](const fs::path&) { return SystemFile("/proc/self/pagemap"); },
     "File too large"},
    {"TenMillionEmptyLines",
     [](const fs::path& Dir) {
         const fs::path P = Dir / "lines.prg";
         std::ofstream(P, std::ios::binary) << std::string(10'000'000, '\n');
         return P.string();
     },
     "File too large"},
    // Sparse, so that it takes no disk: it is refused before it is read.
    {"TwoHundredMegabyteLine",
     [](const fs::path& Dir) {
         const fs::path P = Dir / "line.prg";
         std::ofstream(P, std::ios::binary) << "x";
         fs::resize_file(P, 200 * 1024 * 1024);
         return P.string();
     },
     "File too large"},
};

// The command lines that read a file, the hostile one last.
std::vector<std::string> CommandLine(const std::string& Command, const std::string& File) {
    if (Command == "run")
        return {"run", "--seed", "1", "--cycles", "10", File};
    if (Command == "tournament")
        return {"tournament", "--seed", "1", "--rounds", "2", "--jobs", "1", Guard, File};
    return {"check", Guard, File};
}

class ArenaHostileFile
    : public ArenaFileTest,
      public ::testing::WithParamInterface<std::tuple<THostileCase, const char*>> {};

TEST_P(ArenaHostileFile, FailsAtOnceWithTheFilesMessage) {
    const auto& [Case, Command] = GetParam();
    const std::string Path = Case.Make(Dir);
    if (Path.empty())
        GTEST_SKIP() << "this system has no such file";
    const TArenaRun Run = RunArena(CommandLine(Command, Path), AddressSpace);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Run.Err, "kvirlan-arena: " + Path + ": " + Case.Message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ArenaHostileFile,
                         ::testing::Combine(::testing::ValuesIn(HostileFiles),
                                            ::testing::Values("run", "tournament", "check")),
                         [](const auto& Info) {
                             return std::string(std::get<0>(Info.param).Name) + "_" +
                                    std::get<1>(Info.param);
                         });

// Files right at the cap: the game is played and checked on what the
// program keeps.
std::string AtTheCap(std::string Head, std::string_view Tail, char Fill) {
    Head.append(MaxProgramFileSize - Head.size() - Tail.size(), Fill);
    return Head.append(Tail);
}

std::string WriteIn(const fs::path& Dir, const std::string& Bytes) {
    const fs::path P = Dir / "large.prg";
    std::ofstream(P, std::ios::binary) << Bytes;
    return P.string();
}

TEST_F(ArenaFileTest, MillionsOfEmptyLinesAreCountedNotKept) {
    const std::string Path = WriteIn(Dir, AtTheCap("Empty\n", "", '\n'));
    const TArenaRun Played = RunArena({"run", "--seed", "1", "--cycles", "3", Path}, AddressSpace);
    EXPECT_EQ(Played.Status, 0) << Played.Err;
    EXPECT_NE(Played.Out.find("\"name\":\"Empty\""), std::string::npos);

    const TArenaRun Checked = RunArena({"check", Path}, AddressSpace);
    EXPECT_EQ(Checked.Status, 1) << Checked.Err;
    const std::vector<std::string> Lines = SplitLines(Checked.Out);
    ASSERT_EQ(Lines.size(), 101u);
    EXPECT_EQ(Lines[0], Path + ":2: warning: empty line: not an instruction; a process stalls on "
                               "this line");
    EXPECT_EQ(Lines[100], Path +
                              ":102: warning: only 100 instruction lines are kept: this line "
                              "and " +
                              std::to_string(MaxProgramFileSize - 6 - 101) +
                              " more after it are ignored");
}

TEST_F(ArenaFileTest, LongNameLineIsCountedNotKept) {
    const std::string Path = WriteIn(Dir, AtTheCap("Long", "\njmp 0\n", 'x'));
    const TArenaRun Played = RunArena({"run", "--seed", "1", "--cycles", "3", Path}, AddressSpace);
    EXPECT_EQ(Played.Status, 0) << Played.Err;
    EXPECT_NE(Played.Out.find("\"name\":\"Longxxxxxx\""), std::string::npos);

    const TArenaRun Checked = RunArena({"check", Path}, AddressSpace);
    EXPECT_EQ(Checked.Status, 1) << Checked.Err;
    EXPECT_EQ(Checked.Out, Path + ":1: warning: the name line has " +
                               std::to_string(MaxProgramFileSize - 7) +
                               " characters; only the first 10 are kept: \"Longxxxxxx\"\n");
}

TEST_F(ArenaFileTest, LongInstructionLineIsReadWhole) {
    // The number's digits run to the line's end, so the whole line matters.
    const std::string Path = WriteIn(Dir, AtTheCap("Long\njmp ", "0\n", '0'));
    const TArenaRun Checked = RunArena({"check", Path}, AddressSpace);
    EXPECT_EQ(Checked.Status, 0) << Checked.Err;
    EXPECT_EQ(Checked.Out, "");
}

} // namespace
} // namespace kvirlan::tests
