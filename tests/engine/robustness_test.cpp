// Random programs, well-formed or not, played for many cycles: whatever a
// program file holds, the game keeps its invariants and stays inside its
// records (the sanitizer build makes any stray access fail loudly).
#include <gtest/gtest.h>

#include <random>

#include "engine/control.h"
#include "engine/instructions.h"
#include "tests/support/fixtures.h"
#include "tests/support/invariants.h"
#include "tests/support/recording_host.h"

namespace kvirlan {
namespace {

std::string RandomLine(std::mt19937& Gen) {
    auto Pick = [&](int n) { return static_cast<int>(Gen() % static_cast<unsigned>(n)); };
    if (Pick(20) == 0)
        return Pick(2) ? "" : "xyz 1,2";
    std::string Line(InstructionTable[static_cast<std::size_t>(Pick(10))].Mnemonic);
    auto Operand = [&] {
        std::string Text = Pick(4) == 0 ? "#" : "";
        // Mostly small numbers, sometimes anything a byte can hold.
        Text += std::to_string(Pick(3) == 0 ? Pick(256) - 128 : Pick(15) - 2);
        return Text;
    };
    Line += " " + Operand() + "," + Operand();
    return Line;
}

class RandomProgramsTest : public ::testing::TestWithParam<int> {};

TEST_P(RandomProgramsTest, KeepInvariants) {
    std::mt19937 Gen(static_cast<unsigned>(GetParam()));
    auto S = tests::NewState();
    if (GetParam() % 2)
        SetSmallField(*S);
    for (int k = 1; k <= 4; ++k) {
        TProgramText Text;
        Text.NameLine = "random" + std::to_string(k);
        const int Lines = 1 + static_cast<int>(Gen() % 100);
        for (int i = 0; i < Lines; ++i)
            Text.Lines.push_back(RandomLine(Gen));
        StoreProgram(*S, Text);
    }
    tests::RecordingHost H;
    S->FixedSeed = static_cast<std::uint32_t>(GetParam());
    StartGame(*S, H);
    for (int Cycle = 1; Cycle <= 400; ++Cycle) {
        StepCycle(*S, H);
        const std::string Broken = tests::BrokenInvariant(*S);
        ASSERT_TRUE(Broken.empty()) << "cycle " << Cycle << ": " << Broken;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomProgramsTest, ::testing::Range(1, 25));

} // namespace
} // namespace kvirlan
