// Fuzzes the whole road of a program file: its bytes are read as the loader
// reads them, judged as the checker judges them, loaded into 1 to 15 slots
// on either field, and the game is played for a while. The number of copies,
// the field and the seed come from a hash of the whole input, so that every
// byte of it counts and none is taken away from the file. After every cycle
// the game's invariants hold; at the end the state object is valid JSON.
// Any broken rule aborts; the sanitizers catch stray accesses.
//
// The test command runs it for a minute (scripts/test); for a long run, see
// the README.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "arena/checker.h"
#include "engine/control.h"
#include "engine/loader.h"
#include "fuzz/output_checks.h"
#include "tests/support/invariants.h"
#include "tests/support/recording_host.h"

namespace {

[[noreturn]] void Fail(const char* Where, const std::string& What) {
    std::fprintf(stderr, "%s: %s\n", Where, What.c_str());
    std::abort();
}

// FNV-1a over the input.
std::uint32_t HashOf(std::string_view Bytes) {
    std::uint32_t Hash = 2166136261u;
    for (const char Ch : Bytes)
        Hash = (Hash ^ static_cast<std::uint8_t>(Ch)) * 16777619u;
    return Hash;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    using namespace kvirlan;
    static auto S = std::make_unique<TGameState>();
    static const auto Fresh = std::make_unique<TGameState>();
    *S = *Fresh;
    const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
    const TProgramText Text = SplitProgramText(Bytes);
    // What is kept is bounded by what a program holds, however long the file.
    if (Text.NameLine.size() > NameLength || Text.Lines.size() > MaxLines)
        Fail("reading", "kept more than a program holds");
    if (const std::string Broken = fuzzing::BrokenCheckOutput(Text, WholeNameLine(Bytes));
        !Broken.empty())
        Fail("checking", Broken);
    if (const std::string Broken = fuzzing::BrokenFileCheckOutput(Bytes); !Broken.empty())
        Fail("checking the file", Broken);

    const std::uint32_t Hash = HashOf(Bytes);
    const int Copies = 1 + static_cast<int>(Hash % MaxPrograms);
    for (int k = 0; k < Copies; ++k)
        StoreProgram(*S, Text);
    if (Hash & 0x10000u)
        SetSmallField(*S);
    tests::RecordingHost Host;
    S->FixedSeed = Hash >> 8;
    StartGame(*S, Host);
    for (int Cycle = 1; Cycle <= 200; ++Cycle) {
        StepCycle(*S, Host);
        if (const std::string Broken = tests::BrokenInvariant(*S); !Broken.empty())
            Fail(("cycle " + std::to_string(Cycle)).c_str(), Broken);
        Host.Calls.clear();
    }
    if (const std::string Broken = fuzzing::BrokenStateObject(*S); !Broken.empty())
        Fail("after 200 cycles", Broken);
    return 0;
}
