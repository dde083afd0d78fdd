// Runs the built kvirlan-arena as a user would, and collects what it said.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kvirlan::tests {

struct TArenaRun {
    int Status = -1; // the exit status; -1 when it did not exit normally
    std::string Out;
    std::string Err;
};

inline std::string Fixture(const std::string& Name) {
    return std::string(KVIRLAN_ARENA_FIXTURES) + "/" + Name;
}

inline std::string ReadWholeFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// A fresh file name in the test's temporary folder.
inline std::string TemporaryPath(const std::string& Suffix) {
    static int Counter = 0;
    return ::testing::TempDir() + "arena_" + std::to_string(getpid()) + "_" +
           std::to_string(++Counter) + Suffix;
}

// A fixture with a folder of the test's own, removed after it, so that what
// is left in it can be listed.
class TFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string Template = TemporaryPath("_XXXXXX");
        ASSERT_NE(mkdtemp(Template.data()), nullptr);
        Dir = Template;
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::string In(const std::string& Name) const { return (Dir / Name).string(); }
    // The names in the folder (or in one of its folders), sorted.
    std::vector<std::string> Names(const std::string& Folder = "") const {
        std::vector<std::string> Found;
        for (const auto& Entry : std::filesystem::directory_iterator(Dir / Folder))
            Found.push_back(Entry.path().filename().string());
        std::sort(Found.begin(), Found.end());
        return Found;
    }

    std::filesystem::path Dir;
};

// How RunArena runs the tool, beyond its arguments.
struct TRunLimits {
    // When not 0, the tool's address space in bytes: an allocation beyond it
    // fails.
    rlim_t AddressSpace = 0;
    // When not 0, the largest file the tool may write, in bytes: a write
    // beyond it fails (EFBIG, "File too large"), as on a full disk.
    rlim_t FileSize = 0;
    // When not 0, the processor time the tool may take, in seconds: past
    // it the system ends the tool (SIGXCPU), so that a command that would go
    // on for far too long fails instead of holding the test up.
    rlim_t CpuSeconds = 0;
    // When not 0, the tool may run on this many CPUs only (the first of
    // those the test may use), as under taskset.
    int Cpus = 0;
    // Where standard output goes instead of a file that is read back (for
    // example /dev/full).
    std::string Stdout;
    // When set, the tool gets SIGINT (Ctrl-C) once it has written this on
    // stderr and then spent InterruptAfterCpu milliseconds of CPU time:
    // time that only its threads playing rounds spend, however busy the
    // machine is.
    std::string InterruptAfter;
    long InterruptAfterCpu = 0;
    // When set, this program runs instead of the built tool (a copy of it
    // in another folder).
    std::string Program;
    // Changes to the tool's environment: a variable set to a value, or
    // removed where no value is given.
    std::vector<std::pair<std::string, std::optional<std::string>>> Environment;
    // When set, the folder the tool runs in: relative file names are read
    // from there, and are what the outputs that name files show.
    std::string Folder;
};

// Runs kvirlan-arena with Args, standard input empty, standard output and
// error into files, SIGINT at its usual effect, and waits for it to end.
// PeakKilobytes is the most memory it held at once.
struct TArenaRunWithPeak : TArenaRun {
    long PeakKilobytes = 0;
};

// The CPU time a running process has spent, user and system, in clock
// ticks (/proc/PID/stat); 0 when it cannot be read.
inline long CpuTicks(pid_t Process) {
    std::ifstream Stat("/proc/" + std::to_string(Process) + "/stat");
    std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
    // The fields after the command name in parentheses, which may hold
    // blanks: state is field 3, utime and stime are fields 14 and 15.
    const std::size_t End = Text.rfind(')');
    if (End == std::string::npos)
        return 0;
    std::istringstream Fields(Text.substr(End + 2));
    std::string Field;
    long User = 0, System = 0;
    for (int n = 3; n <= 15 && Fields >> Field; ++n)
        if (n == 14)
            User = std::stol(Field);
        else if (n == 15)
            System = std::stol(Field);
    return User + System;
}

inline TArenaRunWithPeak RunArenaLimited(const std::vector<std::string>& Args,
                                         const TRunLimits& Limits) {
    const std::string OutPath = Limits.Stdout.empty() ? TemporaryPath(".out") : Limits.Stdout;
    const std::string ErrPath = TemporaryPath(".err");
    std::vector<char*> Argv;
    std::string Program = Limits.Program.empty() ? KVIRLAN_ARENA : Limits.Program;
    Argv.push_back(Program.data());
    std::vector<std::string> Copy = Args;
    for (std::string& Arg : Copy)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);

    TArenaRunWithPeak Run;
    const pid_t Child = fork();
    if (Child == 0) {
        const int In = open("/dev/null", O_RDONLY);
        const int Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(In, 0);
        dup2(Out, 1);
        dup2(Err, 2);
        signal(SIGINT, SIG_DFL);
        for (const auto& [Name, Value] : Limits.Environment) {
            if (Value)
                setenv(Name.c_str(), Value->c_str(), 1);
            else
                unsetenv(Name.c_str());
        }
        if (Limits.AddressSpace != 0) {
            const rlimit Limit{Limits.AddressSpace, Limits.AddressSpace};
            setrlimit(RLIMIT_AS, &Limit);
        }
        if (Limits.Cpus != 0) {
            cpu_set_t Allowed, Narrowed;
            CPU_ZERO(&Narrowed);
            sched_getaffinity(0, sizeof Allowed, &Allowed);
            for (int Cpu = 0, Taken = 0; Cpu < CPU_SETSIZE && Taken < Limits.Cpus; ++Cpu)
                if (CPU_ISSET(Cpu, &Allowed)) {
                    CPU_SET(Cpu, &Narrowed);
                    ++Taken;
                }
            if (sched_setaffinity(0, sizeof Narrowed, &Narrowed) != 0)
                _exit(127);
        }
        if (Limits.CpuSeconds != 0) {
            const rlimit Limit{Limits.CpuSeconds, Limits.CpuSeconds};
            setrlimit(RLIMIT_CPU, &Limit);
        }
        if (Limits.FileSize != 0) {
            // A write beyond the limit fails instead of ending the tool.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit Limit{Limits.FileSize, Limits.FileSize};
            setrlimit(RLIMIT_FSIZE, &Limit);
        }
        if (!Limits.Folder.empty() && chdir(Limits.Folder.c_str()) != 0)
            _exit(127);
        execv(Argv[0], Argv.data());
        _exit(127);
    }
    int WaitStatus = 0;
    rusage Usage{};
    bool Ended = false;
    if (!Limits.InterruptAfter.empty()) {
        // The tool says it before it plays; a tool that never says it is
        // left to the test's time limit.
        while (!(Ended = wait4(Child, &WaitStatus, WNOHANG, &Usage) == Child) &&
               ReadWholeFile(ErrPath).find(Limits.InterruptAfter) == std::string::npos)
            usleep(10000);
        const long Ticks = Limits.InterruptAfterCpu * sysconf(_SC_CLK_TCK) / 1000;
        while (!Ended && CpuTicks(Child) < Ticks &&
               !(Ended = wait4(Child, &WaitStatus, WNOHANG, &Usage) == Child))
            usleep(10000);
        if (!Ended)
            kill(Child, SIGINT);
    }
    if (!Ended)
        wait4(Child, &WaitStatus, 0, &Usage);
    if (WIFEXITED(WaitStatus))
        Run.Status = WEXITSTATUS(WaitStatus);
    Run.PeakKilobytes = Usage.ru_maxrss;
    if (Limits.Stdout.empty()) {
        Run.Out = ReadWholeFile(OutPath);
        std::remove(OutPath.c_str());
    }
    Run.Err = ReadWholeFile(ErrPath);
    std::remove(ErrPath.c_str());
    return Run;
}

// Runs kvirlan-arena with Args, standard input empty, standard output and
// error into files. AddressSpace, when not 0, limits the tool's address
// space to that many bytes: an allocation beyond it fails.
inline TArenaRun RunArena(const std::vector<std::string>& Args, rlim_t AddressSpace = 0) {
    TRunLimits Limits;
    Limits.AddressSpace = AddressSpace;
    return RunArenaLimited(Args, Limits);
}

inline std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> Lines;
    std::size_t Start = 0;
    while (Start < Text.size()) {
        const std::size_t End = Text.find('\n', Start);
        if (End == std::string::npos) {
            Lines.push_back(Text.substr(Start));
            break;
        }
        Lines.push_back(Text.substr(Start, End - Start));
        Start = End + 1;
    }
    return Lines;
}

// The signature of a golden game's output: its FNV-1a hash (64 bits), written
// as the tables store it ("0x" and 16 hexadecimal digits), so that a failure
// prints the number to put into the table.
inline std::string Signature(const std::string& Text) {
    std::uint64_t Hash = 0xcbf29ce484222325ull;
    for (unsigned char Ch : Text) {
        Hash ^= Ch;
        Hash *= 0x100000001b3ull;
    }
    char Hex[19];
    std::snprintf(Hex, sizeof Hex, "0x%016llx", static_cast<unsigned long long>(Hash));
    return Hex;
}

} // namespace kvirlan::tests
