// Fuzzes the whole road of a program file: its bytes are read as the loader
// reads them, four copies are loaded, and the game is played for a while.
// Any broken invariant aborts; the sanitizers catch stray accesses.
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKVIRLAN_FUZZ=ON -DKVIRLAN_WITH_UI=OFF
//   cmake --build build-fuzz --target loader_fuzz
//   mkdir -p build-fuzz/corpus && cp examples/*.prg build-fuzz/corpus/
//   build-fuzz/fuzz/loader_fuzz -max_total_time=60 build-fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/control.h"
#include "engine/loader.h"
#include "tests/support/invariants.h"
#include "tests/support/recording_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    using namespace kvirlan;
    static auto S = std::make_unique<TGameState>();
    *S = TGameState{};
    const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
    const TProgramText Text = SplitProgramText(Bytes);
    for (int k = 0; k < 4; ++k)
        StoreProgram(*S, Text);
    if (Size > 0 && Data[0] % 2)
        SetSmallField(*S);
    testing::RecordingHost Host;
    S->FixedSeed = static_cast<std::uint32_t>(Size);
    StartGame(*S, Host);
    for (int Cycle = 0; Cycle < 200; ++Cycle) {
        StepCycle(*S, Host);
        const std::string Broken = testing::BrokenInvariant(*S);
        if (!Broken.empty()) {
            std::fprintf(stderr, "cycle %d: %s\n", Cycle, Broken.c_str());
            std::abort();
        }
    }
    return 0;
}
