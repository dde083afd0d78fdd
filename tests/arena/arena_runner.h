// Runs the built kvirlan-arena as a user would, and collects what it said.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kvirlan::testing {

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

// Runs kvirlan-arena with Args, standard input empty, standard output and
// error into files. AddressSpace, when not 0, limits the tool's address
// space to that many bytes: an allocation beyond it fails.
inline TArenaRun RunArena(const std::vector<std::string>& Args, rlim_t AddressSpace = 0) {
    const std::string OutPath = TemporaryPath(".out"), ErrPath = TemporaryPath(".err");
    std::vector<char*> Argv;
    std::string Program = KVIRLAN_ARENA;
    Argv.push_back(Program.data());
    std::vector<std::string> Copy = Args;
    for (std::string& Arg : Copy)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);

    TArenaRun Run;
    const pid_t Child = fork();
    if (Child == 0) {
        const int In = open("/dev/null", O_RDONLY);
        const int Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(In, 0);
        dup2(Out, 1);
        dup2(Err, 2);
        if (AddressSpace != 0) {
            const rlimit Limit{AddressSpace, AddressSpace};
            setrlimit(RLIMIT_AS, &Limit);
        }
        execv(Argv[0], Argv.data());
        _exit(127);
    }
    int WaitStatus = 0;
    waitpid(Child, &WaitStatus, 0);
    if (WIFEXITED(WaitStatus))
        Run.Status = WEXITSTATUS(WaitStatus);
    Run.Out = ReadWholeFile(OutPath);
    Run.Err = ReadWholeFile(ErrPath);
    std::remove(OutPath.c_str());
    std::remove(ErrPath.c_str());
    return Run;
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

} // namespace kvirlan::testing
