// What the tool shows of outside text in its messages, and how it writes a
// file: whole or not at all, through links, into devices, never as a cut file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "arena/files.h"
#include "cli/interrupt.h"
#include "cli/message.h"
#include "tests/arena/arena_runner.h"

namespace kvirlan::tests {
namespace {

namespace fs = std::filesystem;

// Checks two parts of the tool, each mostly through tables of cases: the text that Printable makes
// safe to show, and the files that WriteWholeFile leaves on disk. The writer tests each prepare a
// folder, write once, then compare the returned reason with std::nullopt or the system's text, and
// in most cases also list the folder so that a leftover file would show. The signal tests do the
// write in a forked child, because the signal has to end that process while the parent looks at
// what is left. The hook and the globals it reads are set so that the child has them before its
// write begins.
struct TPrintableCase {
    const char* What;
    std::string Text;
    std::string Shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure,
// where it would otherwise dump the struct's bytes.
void PrintTo(const TPrintableCase& Case, std::ostream* Out) {
    *Out << Case.What;
}

class ArenaPrintable : public ::testing::TestWithParam<TPrintableCase> {};

// An escaped byte becomes \x and two lowercase hex digits, and a broken sequence is escaped byte
// by byte without swallowing the text after it: E2 82 followed by "x" gives "\xe2\x82x". A
// backslash passes unchanged, so the shown text cannot be turned back into the bytes: a typed
// "a\x1b" looks the same as "a" and a real escape byte.
TEST_P(ArenaPrintable, EscapesControlsAndBrokenUtf8ByteForByte) {
    EXPECT_EQ(Printable(GetParam().Text), GetParam().Shown);
}

// The case with a NUL passes its length, 7, since a plain literal would end at "c". The C1Control
// literal is split in two because a hex escape takes every hex digit that follows: unsplit, the
// "1" of "1m" would become part of \x9B.
INSTANTIATE_TEST_SUITE_P(
    Table, ArenaPrintable,
    ::testing::Values(
        TPrintableCase{"Plain", "examples/hunter.prg", "examples/hunter.prg"},
        TPrintableCase{"Empty", "", ""}, TPrintableCase{"Russian", "Охотник.prg", "Охотник.prg"},
        TPrintableCase{"FourByteCharacter", "\xF0\x9F\x98\x80.prg", "\xF0\x9F\x98\x80.prg"},
        TPrintableCase{"Backslash", "a\\x1b", "a\\x1b"},
        TPrintableCase{"Escape", "\x1B[31mred", "\\x1b[31mred"},
        TPrintableCase{"LineEndTabNul", std::string("a\nb\tc\0d", 7), "a\\x0ab\\x09c\\x00d"},
        TPrintableCase{"Delete", "a\x7F", "a\\x7f"},
        // U+009B is the one-character CSI of some terminals.
        TPrintableCase{"C1Control",
                       "a\xC2\x9B"
                       "1m",
                       "a\\xc2\\x9b1m"},
        TPrintableCase{"LoneByte", "g\xFF.prg", "g\\xff.prg"},
        TPrintableCase{"Cp1251Name", "\xCE\xF5\xEE\xF2", "\\xce\\xf5\\xee\\xf2"},
        TPrintableCase{"Overlong", "\xC0\xAF", "\\xc0\\xaf"},
        TPrintableCase{"Surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        TPrintableCase{"AboveU10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        TPrintableCase{"CutSequence", "\xE2\x82", "\\xe2\\x82"},
        TPrintableCase{"CutBeforeText", "\xE2\x82x", "\\xe2\\x82x"}),
    [](const auto& Info) { return std::string(Info.param.What); });

class ArenaFileWriter : public TFolderTest {};

// Follows links, and keeps the permission, set-id and sticky bits without the file type. If stat
// fails, Info stays zeroed and the result is 0, which equals none of the modes expected here.
mode_t ModeOf(const std::string& Path) {
    struct stat Info {};
    stat(Path.c_str(), &Info);
    return Info.st_mode & 07777;
}

TEST_F(ArenaFileWriter, NewFileGetsTheBytesAndTheUsualPermissions) {
    // The mask is fixed so that the result does not depend on who runs the test: 0666 without 022
    // is 0644. It belongs to the whole process, so it is put back before any check.
    const mode_t Mask = umask(022);
    const auto Failure = WriteWholeFile(In("new.png"), "picture");
    umask(Mask);
    EXPECT_EQ(Failure, std::nullopt);
    EXPECT_EQ(ReadWholeFile(In("new.png")), "picture");
    EXPECT_EQ(ModeOf(In("new.png")), 0644u);
    EXPECT_EQ(Names(), std::vector<std::string>{"new.png"});
}

TEST_F(ArenaFileWriter, ReplacedFileKeepsItsPermissions) {
    // Longer than the new content, so a write that did not drop the old bytes would leave a tail
    // after "new".
    std::ofstream(In("old.png")) << "a longer old picture";
    // 0640 differs from the 0644 that a new file gets under the common mask 022, so a replacement
    // with fresh permissions is noticed.
    chmod(In("old.png").c_str(), 0640);
    EXPECT_EQ(WriteWholeFile(In("old.png"), "new"), std::nullopt);
    EXPECT_EQ(ReadWholeFile(In("old.png")), "new");
    EXPECT_EQ(ModeOf(In("old.png")), 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"old.png"});
}

TEST_F(ArenaFileWriter, LinkStaysALinkAndItsFileIsWritten) {
    fs::create_directory(Dir / "pictures");
    // The link's text is relative to the folder that holds the link, not to the working directory,
    // and its file does not exist yet: the writer has to create it at the far end.
    fs::create_symlink("pictures/game.png", Dir / "link.png");
    EXPECT_EQ(WriteWholeFile(In("link.png"), "through"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(Dir / "link.png"));
    EXPECT_EQ(ReadWholeFile(In("pictures/game.png")), "through");
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.png", "pictures"}));
}

TEST_F(ArenaFileWriter, NameIsTakenAsTheBytesItIs) {
    // The bytes FF and FE occur nowhere in valid UTF-8, so any conversion of the name on the way
    // would change it or fail.
    const std::string Name = "\xFF\xFE game.png";
    EXPECT_EQ(WriteWholeFile(In(Name), "bytes"), std::nullopt);
    EXPECT_EQ(Names(), std::vector<std::string>{Name});
}

struct TWriteFailureCase {
    const char* What;
    std::string Target; // in the test's folder unless absolute
    std::string Reason;
};

void PrintTo(const TWriteFailureCase& Case, std::ostream* Out) {
    *Out << Case.What;
}

class ArenaFileWriterFailure : public ArenaFileWriter,
                               public ::testing::WithParamInterface<TWriteFailureCase> {};

// A failure gives the system's reason and leaves nothing behind.
TEST_P(ArenaFileWriterFailure, SaysWhyAndLeavesNoFile) {
    const TWriteFailureCase& Case = GetParam();
    // Serves as the target of the "Folder" case, and in every case as a place that must stay
    // empty.
    fs::create_directory(Dir / "folder");
    const std::string Target = Case.Target[0] == '/' ? Case.Target : In(Case.Target);
    if (Case.Target[0] == '/' && access(Case.Target.c_str(), W_OK) != 0)
        GTEST_SKIP() << "this system has no " << Case.Target;
    // Success is std::nullopt, which equals no reason, so a write that wrongly succeeds fails here
    // too.
    EXPECT_EQ(WriteWholeFile(Target, "bytes"), Case.Reason);
    EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(Dir / "folder"));
}

INSTANTIATE_TEST_SUITE_P(Table, ArenaFileWriterFailure,
                         ::testing::Values(TWriteFailureCase{"FullDevice", "/dev/full",
                                                             "No space left on device"},
                                           TWriteFailureCase{"MissingFolder", "missing/x.png",
                                                             "No such file or directory"},
                                           TWriteFailureCase{"Folder", "folder", "Is a directory"}),
                         [](const auto& Info) { return std::string(Info.param.What); });

// Links that lead nowhere, as the shell's ">" finds them: a loop, or a
// chain longer than the system follows (40 links). The write fails and the
// links stay as they were.
struct TLinkLoopCase {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Links; // name, what it leads to
    std::string Target;
};

void PrintTo(const TLinkLoopCase& Case, std::ostream* Out) {
    *Out << Case.What;
}

class ArenaFileWriterLinkLoop : public ArenaFileWriter,
                                public ::testing::WithParamInterface<TLinkLoopCase> {};

TEST_P(ArenaFileWriterLinkLoop, FailsAndLeavesTheLinks) {
    std::vector<std::string> Expected;
    for (const auto& [Name, To] : GetParam().Links) {
        fs::create_symlink(To, Dir / Name);
        // Sorted below because Names() is compared as an ordered list, and the order of creation
        // is not the order of names: "l10" sorts before "l2".
        Expected.push_back(Name);
    }
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(WriteWholeFile(In(GetParam().Target), "bytes"), "Too many levels of symbolic links");
    EXPECT_EQ(Names(), Expected);
    for (const auto& [Name, To] : GetParam().Links) {
        EXPECT_TRUE(fs::is_symlink(Dir / Name)) << Name;
        // read_symlink gives the text stored in the link without following it, so this works for
        // loops as well.
        EXPECT_EQ(fs::read_symlink(Dir / Name), To) << Name;
    }
}

// Makes links l0 to l(Links-1), each leading to the next; the last name, l(Links), is not created.
// LinkChain(40) ends with l39 leading to l40, so a write through l0 follows exactly 40 links and
// creates l40; LinkChain(41) needs one more and is refused.
std::vector<std::pair<std::string, std::string>> LinkChain(int Links) {
    std::vector<std::pair<std::string, std::string>> Chain;
    for (int i = 0; i < Links; ++i)
        Chain.emplace_back("l" + std::to_string(i), "l" + std::to_string(i + 1));
    return Chain;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaFileWriterLinkLoop,
    ::testing::Values(TLinkLoopCase{"ToItself", {{"self.png", "self.png"}}, "self.png"},
                      TLinkLoopCase{"TwoLinks", {{"a.png", "b.png"}, {"b.png", "a.png"}}, "a.png"},
                      TLinkLoopCase{"LoopFurtherOn",
                                    {{"in.png", "a.png"}, {"a.png", "b.png"}, {"b.png", "a.png"}},
                                    "in.png"},
                      TLinkLoopCase{"ChainOf41", LinkChain(41), "l0"}),
    [](const auto& Info) { return std::string(Info.param.What); });

// As many links as the system follows still lead to the file.
TEST_F(ArenaFileWriter, ChainOf40LinksLeadsToTheFile) {
    for (const auto& [Name, To] : LinkChain(40))
        fs::create_symlink(To, Dir / Name);
    EXPECT_EQ(WriteWholeFile(In("l0"), "bytes"), std::nullopt);
    EXPECT_EQ(ReadWholeFile(In("l40")), "bytes");
    EXPECT_TRUE(fs::is_symlink(Dir / "l39"));
}

// A signal that ends the tool at the moment its new file has just been made
// (the hook stands for a signal that arrives then) removes the file: the
// folder holds what it held before, the old picture as it was.
int SignalToRaise = 0;

class ArenaFileWriterSignal : public ArenaFileWriter, public ::testing::WithParamInterface<int> {};

TEST_P(ArenaFileWriterSignal, RightAfterTheNewFileIsMadeLeavesNoFile) {
    std::ofstream(In("old.png")) << "old";
    // Set before fork, so the child's copy of memory already holds it when the hook, which
    // captures nothing, reads it.
    SignalToRaise = GetParam();
    const pid_t Child = fork();
    if (Child == 0) {
        // An ignored signal stays ignored across fork, as SIGHUP is under nohup; raise would then
        // do nothing and the child would live on.
        signal(SignalToRaise, SIG_DFL);
        // Set in the child only, so the parent's later tests write without a hook.
        SetFileMadeHookForTests([] { raise(SignalToRaise); });
        WriteWholeFile(In("old.png"), "new");
        // Reached only if the signal did not end the child, and then WIFSIGNALED is false below.
        // _exit keeps the child from running the parent's exit handlers, flushing its copied
        // output buffers or going on with the remaining tests.
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    // WTERMSIG means something only for a process ended by a signal, so WIFSIGNALED is asked
    // first.
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == GetParam()) << Status;
    EXPECT_EQ(Names(), std::vector<std::string>{"old.png"});
    EXPECT_EQ(ReadWholeFile(In("old.png")), "old");
}

// sigabbrev_np gives the name without its prefix, such as "INT", which is valid in a test name.
INSTANTIATE_TEST_SUITE_P(Signals, ArenaFileWriterSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& Info) { return std::string(sigabbrev_np(Info.param)); });

// While Ctrl-C is watched (the rounds of a tournament), the second Ctrl-C
// ends the tool: also while a file is being written, it leaves none behind.
// Ctrl-C pressed once before the write, or twice while its file is made.
int InterruptsAtTheFile = 0;

class ArenaFileWriterSecondInterrupt : public ArenaFileWriter,
                                       public ::testing::WithParamInterface<int> {};

// Both cases send SIGINT twice in all. With 1, one comes before the write and one from the hook;
// with 2, none comes before and the hook raises both.
TEST_P(ArenaFileWriterSecondInterrupt, LeavesNoFile) {
    std::ofstream(In("old.png")) << "old";
    InterruptsAtTheFile = GetParam();
    const pid_t Child = fork();
    if (Child == 0) {
        // Done before the watch is made: afterwards it would replace any handling the watch had
        // set for SIGINT.
        signal(SIGINT, SIG_DFL);
        // Named, so that it lasts through the write; an unnamed temporary would be destroyed at
        // the end of this statement.
        const TInterruptWatch Watch;
        if (InterruptsAtTheFile == 1)
            raise(SIGINT);
        SetFileMadeHookForTests([] {
            for (int i = 0; i < InterruptsAtTheFile; ++i)
                raise(SIGINT);
        });
        WriteWholeFile(In("old.png"), "new");
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGINT) << Status;
    EXPECT_EQ(Names(), std::vector<std::string>{"old.png"});
    EXPECT_EQ(ReadWholeFile(In("old.png")), "old");
}

INSTANTIATE_TEST_SUITE_P(CtrlCAtTheFile, ArenaFileWriterSecondInterrupt, ::testing::Values(1, 2),
                         [](const auto& Info) {
                             return Info.param == 1 ? "OnceBeforeOnceThere" : "TwiceThere";
                         });

TEST_F(ArenaFileWriter, DeviceIsWrittenIntoDirectly) {
    EXPECT_EQ(WriteWholeFile("/dev/null", "bytes"), std::nullopt);
    // A writer that renamed a new file over its target could, when run as root, turn the device
    // into a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(ArenaFileWriter, FileThatMayNotBeWrittenStaysAsItIs) {
    // Root passes permission checks, so the refusal expected below would not come.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write every file";
    std::ofstream(In("locked.png")) << "old";
    chmod(In("locked.png").c_str(), 0444);
    // Renaming a new file over an old one needs write permission on the folder only, which the
    // test has; the refusal therefore has to come from the file's own mode, 0444.
    EXPECT_EQ(WriteWholeFile(In("locked.png"), "new"), "Permission denied");
    EXPECT_EQ(ReadWholeFile(In("locked.png")), "old");
}

TEST_F(ArenaFileWriter, SameFileComparesFilesNotNames) {
    std::ofstream(In("a.prg")) << "a";
    // Same content as a.prg but a separate file, so comparing bytes would give the wrong answer.
    std::ofstream(In("b.prg")) << "a";
    fs::create_symlink("a.prg", Dir / "link");
    fs::create_hard_link(Dir / "a.prg", Dir / "hard");
    EXPECT_TRUE(SameFile(In("a.prg"), In("link")));
    EXPECT_TRUE(SameFile(In("a.prg"), In("hard")));
    EXPECT_TRUE(SameFile(In("a.prg"), (Dir / "." / "a.prg").string()));
    EXPECT_FALSE(SameFile(In("a.prg"), In("b.prg")));
    EXPECT_FALSE(SameFile(In("a.prg"), In("missing")));
    // Equal names are not enough: a file that does not exist is not the same as anything, itself
    // included.
    EXPECT_FALSE(SameFile(In("missing"), In("missing")));
}

} // namespace
} // namespace kvirlan::tests
