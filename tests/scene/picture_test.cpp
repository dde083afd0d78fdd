// The whole window picture kept exact: golden signatures of the pictures of
// named game states and of many generated ones (names of any bytes, numbers
// of any size, cells of any colour and direction, every flag), and a
// picture drawn without touching the heap once the pictures and the
// typeface are loaded.
#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/records.h"
#include "scene/layout.h"
#include "scene/scene.h"
#include "tests/support/heap.h"

namespace kvirlan {
namespace {

// The FNV-1a hash (64 bits) of the picture's colours, row by row, each
// pixel as its red, green and blue bytes; written as the tables store it
// ("0x" and 16 hexadecimal digits), so that a failure prints the number to
// put into the table.
std::string PictureSignature(const QImage& Picture) {
    std::uint64_t Hash = 0xcbf29ce484222325ull;
    auto Add = [&Hash](int Byte) {
        Hash ^= static_cast<std::uint8_t>(Byte);
        Hash *= 0x100000001b3ull;
    };
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X) {
            const QRgb P = Picture.pixel(X, Y);
            Add(qRed(P));
            Add(qGreen(P));
            Add(qBlue(P));
        }
    char Hex[19];
    std::snprintf(Hex, sizeof Hex, "0x%016llx", static_cast<unsigned long long>(Hash));
    return Hex;
}

QImage Drawn(const TGameState& S, int Width = DefaultBufferWidth,
             int Height = DefaultBufferHeight) {
    QImage Picture(Width, Height, QImage::Format_RGB32);
    Picture.fill(Qt::magenta);
    DrawScene(Picture, S);
    return Picture;
}

std::unique_ptr<TGameState> EmptyState() {
    auto S = std::make_unique<TGameState>();
    for (int x = 1; x <= MaxFieldSize; ++x)
        for (int y = 1; y <= MaxFieldSize; ++y)
            S->Field[x][y].Free = true;
    return S;
}

void Load(TGameState& S, int Count) {
    const char* const Names[] = {"Hunter", "\xc6\xf3\xea", "Breeder-2", "spinner",
                                 "\xd1\xf2\xf0\xe0\xe6"};
    S.ProgramCount = static_cast<std::uint8_t>(Count);
    for (int k = 1; k <= Count; ++k) {
        S.Programs[k].Name.Assign(Names[(k - 1) % 5]);
        S.Programs[k].Color = S.ProgramColors[k];
        S.Programs[k].MaxGeneration = 3 * k + 1;
        S.ProcessCount[k] = 10 * k;
    }
    S.ElapsedSeconds = 71;
    S.CycleCount = 3456;
}

// Every cell of the active square holds a process of one of the loaded
// programs, facing each direction in turn and now and then none of them.
void Crowd(TGameState& S) {
    S.Running = true;
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x) {
            TCell& Cell = S.Field[x][y];
            Cell.Free = false;
            const int k = 1 + (x * 5 + y * 3) % S.ProgramCount;
            Cell.Owner = static_cast<std::uint8_t>(k);
            Cell.Prog.Color = S.ProgramColors[k];
            Cell.Dir = static_cast<std::uint8_t>((x + 2 * y) % 11 == 0 ? 0 : 1 + (x + y) % 4);
        }
}

struct TNamedPicture {
    const char* Name;
    void (*Setup)(TGameState&);
    const char* Signature;
};

void PrintTo(const TNamedPicture& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ScenePictureSignature : public ::testing::TestWithParam<TNamedPicture> {};

// The pictures of a few typical states. A change in the drawing shows as a
// changed number: if the change is meant, look at the new picture
// (QImage::save writes it to a file), convince yourself it is right, and put
// the new number here.
TEST_P(ScenePictureSignature, KeepsItsSignature) {
    auto S = EmptyState();
    GetParam().Setup(*S);
    EXPECT_EQ(PictureSignature(Drawn(*S)), GetParam().Signature);
}

const TNamedPicture NamedPictures[] = {
    TNamedPicture{"IdleLarge", [](TGameState& S) { Load(S, 3); }, "0x785aa8fad2b2b6ac"},
    TNamedPicture{"IdleSmall",
                  [](TGameState& S) {
                      Load(S, 2);
                      SetSmallField(S);
                  },
                  "0x113e03be9f510072"},
    TNamedPicture{"CrowdedLarge",
                  [](TGameState& S) {
                      Load(S, 15);
                      Crowd(S);
                  },
                  "0x0accb0fef375490d"},
    TNamedPicture{"CrowdedSmall",
                  [](TGameState& S) {
                      Load(S, 4);
                      SetSmallField(S);
                      Crowd(S);
                  },
                  "0xd1db8dd4cfec4194"},
    TNamedPicture{"RankedWithEliminated",
                  [](TGameState& S) {
                      Load(S, 15);
                      S.Running = true;
                      for (int k = 1; k <= 15; ++k)
                          S.ProcessCount[k] = k % 3 == 0 ? 0 : (k * 37) % 11;
                  },
                  "0x6a088bacc29699c7"},
    TNamedPicture{"WinPanel",
                  [](TGameState& S) {
                      Load(S, 3);
                      Crowd(S);
                      S.ProcessCount[1] = S.ProcessCount[3] = 0;
                      S.ProcessCount[2] = 1600;
                      S.Winner = 2;
                      S.ResultShown = true;
                  },
                  "0x7460657bcbb3f3f1"},
    TNamedPicture{"DrawPanel",
                  [](TGameState& S) {
                      Load(S, 2);
                      SetSmallField(S);
                      S.Running = true;
                      S.TournamentActive = true;
                      S.DrawResult = true;
                      S.ResultShown = true;
                      S.CycleCount = 50000;
                  },
                  "0xe5aaf733e21fae8c"}};

INSTANTIATE_TEST_SUITE_P(, ScenePictureSignature, ::testing::ValuesIn(NamedPictures),
                         [](const ::testing::TestParamInfo<TNamedPicture>& Info) {
                             return std::string(Info.param.Name);
                         });

// A game state made up from a seed: any flags, up to 15 programs with names
// of any bytes, numbers from the whole 32-bit range, cells held by
// processes of any colour facing any direction, and now and then a picture
// of another size than the window's.
struct TMadeUpState {
    std::unique_ptr<TGameState> State = EmptyState();
    int Width = DefaultBufferWidth, Height = DefaultBufferHeight;
};

TMadeUpState MakeUpState(std::uint32_t Seed) {
    std::mt19937 Random(Seed);
    auto Below = [&Random](std::uint32_t N) { return static_cast<int>(Random() % N); };
    auto AnyNumber = [&]() {
        switch (Below(4)) {
        case 0:
            return static_cast<std::int32_t>(Random());
        case 1:
            if (Below(2))
                return INT32_MIN + Below(3);
            return INT32_MAX - Below(3);
        default:
            return static_cast<std::int32_t>(Below(2000)) - 100;
        }
    };
    TMadeUpState Made;
    TGameState& S = *Made.State;
    if (Below(2))
        SetSmallField(S);
    S.Running = Below(3) != 0;
    S.TournamentActive = Below(4) == 0;
    S.ResultShown = Below(3) == 0;
    S.DrawResult = Below(3) == 0;
    S.Winner = static_cast<std::uint8_t>(Below(18));
    S.ElapsedSeconds = AnyNumber();
    S.CycleCount = AnyNumber();
    S.ProgramCount = static_cast<std::uint8_t>(Below(16));
    for (int k = 1; k <= MaxPrograms; ++k) {
        std::string Name;
        for (int i = Below(11); i > 0; --i)
            Name += static_cast<char>(Below(256));
        S.Programs[k].Name.Assign(Name);
        S.Programs[k].Color = {std::uint8_t(Below(256)), std::uint8_t(Below(256)),
                               std::uint8_t(Below(256))};
        S.Programs[k].MaxGeneration = AnyNumber();
        S.ProcessCount[k] = Below(3) == 0 ? 0 : Below(2) ? Below(5) : AnyNumber();
    }
    const int Crowding = Below(4); // none, a few, half, all
    for (int y = 1; y <= MaxFieldSize; ++y)
        for (int x = 1; x <= MaxFieldSize; ++x) {
            TCell& Cell = S.Field[x][y];
            Cell.Free = Crowding == 0 || (Crowding == 1 && Below(20) != 0) ||
                        (Crowding == 2 && Below(2) == 0);
            Cell.Dir = static_cast<std::uint8_t>(Below(8) == 0 ? Below(256) : 1 + Below(4));
            Cell.Prog.Color = {std::uint8_t(Below(256)), std::uint8_t(Below(256)),
                               std::uint8_t(Below(256))};
        }
    if (Below(6) == 0) {
        Made.Width = 200 + Below(700);
        Made.Height = 150 + Below(500);
    }
    return Made;
}

struct TMadeUpPicture {
    std::uint32_t Seed;
    const char* Signature;
};

void PrintTo(const TMadeUpPicture& Case, std::ostream* Out) {
    *Out << "seed " << Case.Seed;
}

class SceneMadeUpPicture : public ::testing::TestWithParam<TMadeUpPicture> {};

TEST_P(SceneMadeUpPicture, KeepsItsSignature) {
    const TMadeUpState Made = MakeUpState(GetParam().Seed);
    EXPECT_EQ(PictureSignature(Drawn(*Made.State, Made.Width, Made.Height)), GetParam().Signature);
}

INSTANTIATE_TEST_SUITE_P(
    , SceneMadeUpPicture,
    ::testing::Values(
        TMadeUpPicture{1, "0x5eb796936413ddfb"}, TMadeUpPicture{2, "0x29e5fed916e35de4"},
        TMadeUpPicture{3, "0xff5b733b5ef149e6"}, TMadeUpPicture{4, "0x6b18a711cf994e78"},
        TMadeUpPicture{5, "0x2b153136a9d06498"}, TMadeUpPicture{6, "0x57055b03b1227357"},
        TMadeUpPicture{7, "0x0eb62ddf1db0f21b"}, TMadeUpPicture{8, "0xa89ca16fef0dbcb6"},
        TMadeUpPicture{9, "0x3157ae0ecf12cfc2"}, TMadeUpPicture{10, "0xfbcd9ac81889975e"},
        TMadeUpPicture{11, "0x517424de2df3d36e"}, TMadeUpPicture{12, "0x6a599ef3b2111a18"},
        TMadeUpPicture{13, "0x484d3c915f62002e"}, TMadeUpPicture{14, "0x8fd1c82d7eb0f48c"},
        TMadeUpPicture{15, "0x1a44bed69f47c385"}, TMadeUpPicture{16, "0xbbc8587b97627074"},
        TMadeUpPicture{17, "0x17907f2ab3c857cb"}, TMadeUpPicture{18, "0xc8117b45e7c6f4d8"},
        TMadeUpPicture{19, "0x97cd460f6102ead3"}, TMadeUpPicture{20, "0x3bd06c15ea090a49"},
        TMadeUpPicture{21, "0x0bcb0c09c48079e5"}, TMadeUpPicture{22, "0xdfd2e7cc50228a85"},
        TMadeUpPicture{23, "0xde66a0e5ac6ab81b"}, TMadeUpPicture{24, "0x20f13c9fcd5adf87"},
        TMadeUpPicture{25, "0xcbdacf9d37aedae2"}, TMadeUpPicture{26, "0xb933ef625b3ca183"},
        TMadeUpPicture{27, "0xf19001780d9da83f"}, TMadeUpPicture{28, "0xae039dafa685ba95"},
        TMadeUpPicture{29, "0x8b8e08c1f94b7919"}, TMadeUpPicture{30, "0x5bc809160e8b869c"},
        TMadeUpPicture{31, "0xaec011ad0b86e114"}, TMadeUpPicture{32, "0xcc294ae304baf967"}));

// The named states and the first made-up ones, sizes other than the
// window's among them.
std::vector<TMadeUpState> SomeStates() {
    std::vector<TMadeUpState> States;
    for (const TNamedPicture& Named : NamedPictures) {
        TMadeUpState State;
        Named.Setup(*State.State);
        States.push_back(std::move(State));
    }
    for (std::uint32_t Seed = 1; Seed <= 32; ++Seed)
        States.push_back(MakeUpState(Seed));
    return States;
}

// Drawn through a cache of the picture's still part, as the window draws
// it, every picture is the one drawn whole, whichever picture the cache
// held before.
TEST(ScenePictureCache, EveryPictureAfterEveryOtherIsThePictureDrawnWhole) {
    const std::vector<TMadeUpState> States = SomeStates();
    std::vector<QImage> Whole;
    for (const TMadeUpState& Made : States)
        Whole.push_back(Drawn(*Made.State, Made.Width, Made.Height));
    TSceneCache Cache;
    int Wrong = 0;
    for (std::size_t Before = 0; Before < States.size(); ++Before)
        for (std::size_t After = 0; After < States.size(); ++After) {
            for (const std::size_t i : {Before, After}) {
                const TMadeUpState& Made = States[i];
                QImage Picture(Made.Width, Made.Height, QImage::Format_RGB32);
                Picture.fill(Qt::magenta);
                DrawScene(Picture, *Made.State,
                          {Made.State->ElapsedSeconds, Made.State->CycleCount}, Cache);
                if (i == After && !(Picture == Whole[i]) && ++Wrong <= 3)
                    ADD_FAILURE() << "state " << After << " after state " << Before;
            }
        }
    EXPECT_EQ(Wrong, 0);
}

// Once the pictures and the typeface are loaded (by the first picture),
// drawing a picture allocates nothing, whatever the state shows.
TEST(ScenePictureHeap, DrawingAllocatesNothingOnceLoaded) {
    if (!tests::CountsMalloc())
        GTEST_SKIP() << "Qt allocates with malloc, which only a GNU C library build without "
                        "sanitizers counts";
    {
        const std::uint64_t Before = tests::AllocationCount();
        const QString Made = QString::number(123456789);
        EXPECT_GT(tests::AllocationCount(), Before) << "the count sees Qt's allocations";
    }
    std::vector<TMadeUpState> States;
    for (std::uint32_t Seed = 1; Seed <= 64; ++Seed)
        States.push_back(MakeUpState(Seed));
    for (const TNamedPicture& Named : NamedPictures) {
        TMadeUpState State;
        Named.Setup(*State.State);
        States.push_back(std::move(State));
    }
    for (const TMadeUpState& Made : States) {
        QImage Picture(Made.Width, Made.Height, QImage::Format_RGB32);
        Picture.fill(Qt::black);
        DrawScene(Picture, *Made.State);
        const std::uint64_t Before = tests::AllocationCount();
        DrawScene(Picture, *Made.State);
        EXPECT_EQ(tests::AllocationCount() - Before, 0u)
            << "state " << (&Made - States.data()) << ": " << Made.Width << " x " << Made.Height;
        // Through a cache that holds the picture's still part already.
        const TShownCounters Counters{Made.State->ElapsedSeconds, Made.State->CycleCount};
        TSceneCache Cache;
        DrawScene(Picture, *Made.State, Counters, Cache);
        const std::uint64_t Cached = tests::AllocationCount();
        DrawScene(Picture, *Made.State, Counters, Cache);
        EXPECT_EQ(tests::AllocationCount() - Cached, 0u)
            << "cached, state " << (&Made - States.data());
    }
}

} // namespace
} // namespace kvirlan
