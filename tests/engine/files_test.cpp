// Files that are no program files, or are built to flood the loader: a FIFO
// without a writer, devices that never end, a file whose reading fails,
// files far too large, millions of empty lines, lines of megabytes. Each
// load fails at once with its message and changes nothing, or loads what a
// program holds; either way it takes memory by what a program keeps, not by
// the file. A load that blocks is stopped by the test's time limit.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/loader.h"
#include "tests/support/fixtures.h"
#include "tests/support/heap.h"

namespace kvirlan {
namespace {

namespace fs = std::filesystem;
using tests::NewState;
using tests::THeapPeak;

constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;

class FileTest : public ::testing::Test {
  protected:
    fs::path Dir;
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("kvirlan_files_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    std::string Write(const std::string& Name, std::string_view Bytes) const {
        const fs::path P = Dir / Name;
        std::ofstream(P, std::ios::binary) << Bytes;
        return P.string();
    }
};

// One load into a state that already holds a program: what it said, how
// much heap it took at its peak, and whether it left the state as it was.
struct TLoadOutcome {
    std::optional<std::string> Error;
    std::size_t PeakBytes = 0;
    bool StateUnchanged = false;
    std::unique_ptr<TGameState> State;
};

TLoadOutcome LoadAfterOne(const std::string& Path) {
    TLoadOutcome Outcome;
    Outcome.State = NewState();
    tests::AddProgram(*Outcome.State, "First", {"kll"});
    const auto Before = std::make_unique<TGameState>(*Outcome.State);
    const THeapPeak Peak;
    Outcome.Error = LoadProgram(*Outcome.State, Path);
    Outcome.PeakBytes = Peak.Bytes();
    Outcome.StateUnchanged = Outcome.State->ProgramCount == Before->ProgramCount &&
                             Outcome.State->Programs[2] == Before->Programs[2] &&
                             Outcome.State->ProcessCount == Before->ProcessCount;
    return Outcome;
}

// --- files that are refused -------------------------------------------

struct TRefusedCase {
    const char* Name;
    // Makes the file in the test's folder, or names a system file; an empty
    // path where the system has no such file.
    std::function<std::string(const fs::path&)> Make;
    const char* Message;
};
void PrintTo(const TRefusedCase& C, std::ostream* Os) {
    *Os << C.Name;
}

std::string SystemFile(const char* Path) {
    return access(Path, R_OK) == 0 ? Path : "";
}

class RefusedFileTest : public FileTest, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(RefusedFileTest, FailsAtOnceAndChangesNothing) {
    const std::string Path = GetParam().Make(Dir);
    if (Path.empty())
        GTEST_SKIP() << "this system has no such file";
    const TLoadOutcome Outcome = LoadAfterOne(Path);
    ASSERT_TRUE(Outcome.Error);
    EXPECT_EQ(*Outcome.Error, GetParam().Message);
    EXPECT_TRUE(Outcome.StateUnchanged);
    EXPECT_LT(Outcome.PeakBytes, 16 * KiB);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedFileTest,
    ::testing::Values(
        // Opening a FIFO without a writer would wait for one for ever.
        TRefusedCase{"Fifo",
                     [](const fs::path& Dir) {
                         const std::string P = (Dir / "fifo.prg").string();
                         return mkfifo(P.c_str(), 0600) == 0 ? P : "";
                     },
                     "Not a regular file"},
        TRefusedCase{"Socket",
                     [](const fs::path& Dir) -> std::string {
                         sockaddr_un Address{};
                         Address.sun_family = AF_UNIX;
                         const std::string P = (Dir / "socket.prg").string();
                         if (P.size() >= sizeof Address.sun_path)
                             return "";
                         P.copy(Address.sun_path, P.size());
                         const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
                         const bool Bound =
                             bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
                         close(Fd);
                         return Bound ? P : "";
                     },
                     "Not a regular file"},
        // Devices that never end, and one that is empty but no file either.
        TRefusedCase{"DevZero", [](const fs::path&) { return SystemFile("/dev/zero"); },
                     "Not a regular file"},
        TRefusedCase{"DevUrandom", [](const fs::path&) { return SystemFile("/dev/urandom"); },
                     "Not a regular file"},
        TRefusedCase{"DevNull", [](const fs::path&) { return SystemFile("/dev/null"); },
                     "Not a regular file"},
        TRefusedCase{"Folder", [](const fs::path& Dir) { return Dir.string(); },
                     "Cannot read a folder as a program file"},
        TRefusedCase{"Missing", [](const fs::path& Dir) { return (Dir / "missing.prg").string(); },
                     "File not found"},
        TRefusedCase{"MissingFolder",
                     [](const fs::path& Dir) { return (Dir / "no" / "such.prg").string(); },
                     "File not found"},
        // A regular file whose first read fails: its address 0 is not mapped.
        TRefusedCase{"ReadError", [](const fs::path&) { return SystemFile("/proc/self/mem"); },
                     "Read error: Input/output error"},
        // A regular file that tells no size and goes on for gigabytes: the cap
        // holds while reading too.
        TRefusedCase{"EndlessRegularFile",
                     [](const fs::path&) { return SystemFile("/proc/self/pagemap"); },
                     "File too large"},
        // Beyond the cap, refused before a byte is read. The large ones are
        // sparse, so that they take no disk.
        TRefusedCase{"OneByteOverTheCap",
                     [](const fs::path& Dir) {
                         const fs::path P = Dir / "over.prg";
                         std::ofstream(P, std::ios::binary)
                             << "Over\n"
                             << std::string(MaxProgramFileSize - 5, '\n') << 'x';
                         return P.string();
                     },
                     "File too large"},
        TRefusedCase{"TenMillionEmptyLines",
                     [](const fs::path& Dir) {
                         const fs::path P = Dir / "lines.prg";
                         std::ofstream(P, std::ios::binary) << std::string(10'000'000, '\n');
                         return P.string();
                     },
                     "File too large"},
        TRefusedCase{"TwoHundredMegabyteLine",
                     [](const fs::path& Dir) {
                         const fs::path P = Dir / "line.prg";
                         std::ofstream(P, std::ios::binary) << "x";
                         fs::resize_file(P, 200 * MiB);
                         return P.string();
                     },
                     "File too large"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- large files that load -----------------------------------------------

// Files right at the cap load, keeping the name's 10 characters and 100
// instruction lines: memory follows that, not the file. An instruction line
// is kept whole (a number's digits may run to its end), so a long one takes
// memory by its length, which the cap bounds.
struct TLargeCase {
    const char* Name;
    std::function<std::string()> Bytes;
    std::string_view ProgramName; // in code page 1251
    TInstruction First, Last;     // Code[1] and Code[100]
    std::size_t PeakBytes;
};
void PrintTo(const TLargeCase& C, std::ostream* Os) {
    *Os << C.Name;
}

class LargeFileTest : public FileTest, public ::testing::WithParamInterface<TLargeCase> {};

TEST_P(LargeFileTest, LoadsWhatAProgramHolds) {
    const TLargeCase& C = GetParam();
    const std::string Bytes = C.Bytes();
    ASSERT_EQ(Bytes.size(), MaxProgramFileSize);
    const std::string Path = Write("large.prg", Bytes);
    const TLoadOutcome Outcome = LoadAfterOne(Path);
    ASSERT_FALSE(Outcome.Error) << *Outcome.Error;
    const TProgramRec& P = Outcome.State->Programs[2];
    EXPECT_EQ(Outcome.State->ProgramCount, 2);
    EXPECT_EQ(P.Name.View(), C.ProgramName);
    EXPECT_EQ(P.Code[1], C.First);
    EXPECT_EQ(P.Code[100], C.Last);
    EXPECT_LT(Outcome.PeakBytes, C.PeakBytes);
}

std::string Padded(std::string Head, std::string_view Tail, char Fill) {
    Head.append(MaxProgramFileSize - Head.size() - Tail.size(), Fill);
    return Head.append(Tail);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheCap, LargeFileTest,
    ::testing::Values(
        TLargeCase{"AllLineEnds", [] { return std::string(MaxProgramFileSize, '\n'); }, "",
                   TInstruction{}, TInstruction{}, 128 * KiB},
        TLargeCase{"LinesPastTheHundredth",
                   [] {
                       std::string Text = "Many\n";
                       while (Text.size() + 6 <= MaxProgramFileSize)
                           Text += "jmp 0\n";
                       return Padded(Text, "", '\n');
                   },
                   "Many", ParseInstruction("jmp 0"), ParseInstruction("jmp 0"), 128 * KiB},
        TLargeCase{"LongNameLine", [] { return Padded("Long", "\nkll\n", 'x'); }, "Longxxxxxx",
                   ParseInstruction("kll"), TInstruction{}, 128 * KiB},
        // Read in pieces, its two-byte letters straddle the pieces' ends.
        TLargeCase{"LongUtf8NameLine",
                   [] {
                       std::string Name = "L";
                       while (Name.size() + 2 + 5 <= MaxProgramFileSize)
                           Name += "Я";
                       return Padded(Name, "\nkll\n", ' ');
                   },
                   "L\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF", ParseInstruction("kll"), TInstruction{},
                   128 * KiB},
        TLargeCase{"LongInstructionLine", [] { return Padded("Long\nset 1,", "7\n", '0'); }, "Long",
                   ParseInstruction("set 1,7"), TInstruction{}, 3 * MaxProgramFileSize}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- a file replaced while it is opened ----------------------------------

// The path changes between a FIFO, a program and nothing while it is loaded
// again and again: the test of the file's kind before the open cannot hold
// the open back from a FIFO swapped in after it, so the open itself must not
// wait, and what it opened is tested again.
TEST_F(FileTest, ReplacedWhileOpeningNeverBlocks) {
#ifdef KVIRLAN_PORTABLE_FILES
    GTEST_SKIP() << "the standard library's reader tests the kind of file before the open only";
#endif
    const std::string Path = (Dir / "swapped.prg").string();
    const std::string Fifo = (Dir / "fifo").string(), Program = Write("program", "Swap\nkll\n");
    ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
    std::atomic<bool> Stop{false};
    std::thread Swapper([&] {
        const std::string Link = (Dir / "link").string();
        while (!Stop) {
            for (const std::string& Target : {Fifo, Program}) {
                link(Target.c_str(), Link.c_str());
                std::rename(Link.c_str(), Path.c_str());
            }
            unlink(Path.c_str());
        }
    });
    auto S = NewState();
    int Loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        S->ProgramCount = 0;
        const std::optional<std::string> Error = LoadProgram(*S, Path);
        if (!Error) {
            ++Loaded;
            EXPECT_EQ(S->Programs[1].Name.View(), "Swap");
        } else {
            EXPECT_TRUE(*Error == "Not a regular file" || *Error == "File not found") << *Error;
        }
    }
    Stop = true;
    Swapper.join();
    RecordProperty("Loaded", Loaded);
}

} // namespace
} // namespace kvirlan
