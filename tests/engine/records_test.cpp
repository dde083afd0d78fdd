#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/control.h"
#include "engine/random.h"
#include "engine/records.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_host.h"

namespace kvirlan {
namespace {

using tests::NewState;

TEST(Records, StartUpState) {
    auto S = NewState();
    EXPECT_EQ(S->ProgramCount, 0);
    EXPECT_EQ(S->Winner, 0);
    EXPECT_FALSE(S->Running || S->TournamentActive || S->TournamentDone || S->ResultAcknowledged ||
                 S->ResultShown || S->DrawResult);
    EXPECT_EQ(S->FieldSize, 40);
    EXPECT_EQ(S->CellSize, 10);
    EXPECT_EQ(S->FieldMode, 2);
    EXPECT_EQ(S->ElapsedSeconds, 0);
    EXPECT_EQ(S->CycleCount, 0);
    EXPECT_EQ(S->ProgramColors[1], (TColor{194, 133, 115}));
    EXPECT_EQ(S->ProgramColors[9], (TColor{0, 0, 0}));
    EXPECT_EQ(S->ProgramColors[12], (TColor{153, 204, 102}));
    EXPECT_EQ(S->ProgramColors[15], (TColor{255, 102, 0}));
    for (int k = 1; k <= MaxPrograms; ++k) {
        EXPECT_EQ(S->Programs[k], TProgramRec{});
        EXPECT_EQ(S->ProcessCount[k], 0);
    }
    // A child created in a cell that has held no process finds zero
    // registers and empty instructions.
    const TCell& Corner = S->Field[40][40];
    EXPECT_EQ(Corner.Prog.Regs, TRegisters{});
    EXPECT_EQ(S->Field.CodeOf(Corner)[100], TInstruction{});
}

// A code line keeps its text's length, its opcode and both "#" in one
// byte: each reads back what was written, whatever the others hold, and a
// line equals another only when every part does.
TEST(Records, CodeLinePartsKeepApart) {
    using namespace std::string_view_literals;
    const std::string_view Texts[] = {""sv, "m"sv, "\0\xDF"sv, "mov"sv, "MOV"sv, "\xFF\xFF\xFF"sv};
    std::vector<TInstruction> Made;
    for (const std::string_view Text : Texts)
        for (int Op = 0; Op <= static_cast<int>(TOpCode::None); ++Op)
            for (int Flags = 0; Flags < 4; ++Flags) {
                TInstruction I;
                I.SetOpText(Text);
                I.SetOpCode(static_cast<TOpCode>(Op));
                I.AIndirect = (Flags & 1) != 0;
                I.BIndirect = (Flags & 2) != 0;
                I.A = -128;
                I.B = 127;
                EXPECT_EQ(I.OpText(), Text);
                EXPECT_EQ(I.OpCode(), static_cast<TOpCode>(Op));
                EXPECT_EQ(I.AIndirect, (Flags & 1) != 0);
                EXPECT_EQ(I.BIndirect, (Flags & 2) != 0);
                EXPECT_EQ(std::tuple(I.A, I.B), std::tuple(std::int8_t{-128}, std::int8_t{127}));
                for (const TInstruction& Before : Made)
                    EXPECT_NE(Before, I) << Text << " " << Op << " " << Flags;
                Made.push_back(I);
            }
    // A longer text keeps its first three characters, a shorter one leaves
    // none of the longer one behind.
    TInstruction I;
    I.SetOpText("scan");
    EXPECT_EQ(I.OpText(), "sca");
    I.SetOpText("s");
    EXPECT_EQ(I, [] {
        TInstruction Short;
        Short.SetOpText("s");
        return Short;
    }());
}

TEST(Records, FieldSizes) {
    auto S = NewState();
    SetSmallField(*S);
    EXPECT_EQ(std::tuple(S->FieldSize, S->CellSize, int(S->FieldMode)), std::tuple(20, 20, 1));
    SetLargeField(*S);
    EXPECT_EQ(std::tuple(S->FieldSize, S->CellSize, int(S->FieldMode)), std::tuple(40, 10, 2));
}

TEST(Records, GameRandomSteps) {
    auto S = NewState();
    S->RandomSeed = 0;
    // s = 1, then 134775814: the high words of s * 100.
    EXPECT_EQ(GameRandom(*S, 100), 0u);
    EXPECT_EQ(S->RandomSeed, 1u);
    EXPECT_EQ(GameRandom(*S, 100), 3u);
    EXPECT_EQ(S->RandomSeed, 134775814u);
    // n = 0 gives 0 and still advances the state.
    GameRandom(*S, 0);
    EXPECT_EQ(S->RandomSeed, 134775814u * 134775813u + 1u);
    // The full unsigned range: s becomes 4160191484, and the high word of
    // s * (2^32 - 1) is s - 1.
    S->RandomSeed = 0xFFFFFFFFu;
    EXPECT_EQ(GameRandom(*S, 0xFFFFFFFFu), 4160191483u);
}

TEST(Records, GameRandomStaysInRange) {
    auto S = NewState();
    S->RandomSeed = 12345;
    for (std::uint32_t n : {1u, 2u, 4u, 20u, 40u, 127u})
        for (int i = 0; i < 1000; ++i)
            ASSERT_LT(GameRandom(*S, n), n);
}

// The two states are the same in every member (their defaulted comparison);
// where they are not, which group differs, and the first cell that does.
void ExpectSameState(const TGameState& A, const TGameState& B) {
    EXPECT_TRUE(static_cast<const TGameRecords&>(A) == B);
    EXPECT_TRUE(static_cast<const TGameClocks&>(A) == B);
    EXPECT_TRUE(A.Field == B.Field);
    for (int y = 1; y <= MaxFieldSize; ++y)
        for (int x = 1; x <= MaxFieldSize; ++x)
            ASSERT_TRUE(A.Field.SameCell(x, y, B.Field)) << "cell " << x << "," << y;
    EXPECT_TRUE(A == B);
    EXPECT_TRUE(A.Field.BlocksAgree() && B.Field.BlocksAgree());
}

// A tournament worker plays round after round on one state, restoring it to
// the loaded state in between: the restored state must be the loaded one in
// every field, also where a game left leftovers in cells it has freed, and
// also when the loaded state itself comes from an earlier game.
TEST(Records, RestoreStateUndoesGames) {
    auto Loaded = NewState();
    tests::AddProgram(*Loaded, "breeder", {"crt 0,3", "trn 1", "kll", "jmp -3"});
    tests::AddProgram(*Loaded, "walker", {"rnd 2,4", "set 3,#2", "mov", "trn 1", "jmp -4"});
    tests::RecordingHost Host;
    for (bool PlayedBefore : {false, true}) {
        if (PlayedBefore) {
            Loaded->FixedSeed = 5;
            StartGame(*Loaded, Host);
            for (int i = 0; i < 30; ++i)
                StepCycle(*Loaded, Host);
        }
        auto S = std::make_unique<TGameState>(*Loaded);
        for (std::uint32_t Seed : {1u, 2u}) {
            S->FixedSeed = Seed;
            StartGame(*S, Host);
            for (int i = 0; i < 60; ++i)
                StepCycle(*S, Host);
            ClearList(*S, Host);
            // What a window does between games, so that every group differs.
            SetSmallField(*S);
            S->ElapsedSeconds = 9;
            S->ResultAcknowledged = true;
            S->FixedSeed = 8;
            RestoreState(*S, *Loaded);
            ExpectSameState(*S, *Loaded);
        }
    }
}

} // namespace
} // namespace kvirlan
