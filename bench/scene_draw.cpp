// How fast the window picture is drawn: the idle large board (1600 black
// dots, the loaded programs listed) and a crowded large field (1600 discs
// in four colours, every direction, the ranked scoreboard, no result panel),
// as the window draws them (through a cache of the picture's still part) and
// whole (as the arena tool's render, and the window's first picture after a
// change of the field size or of Running, draw them); beside the cost of
// copying one finished picture of the same size, which is the least that any
// drawing of the whole picture costs.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/records.h"
#include "scene/layout.h"
#include "scene/scene.h"
#include "tests/support/fixtures.h"

namespace {

using namespace kvirlan;

std::unique_ptr<TGameState> IdleState() {
    auto S = tests::NewState();
    SetLargeField(*S);
    tests::AddProgram(*S, "\xc6\xf3\xea-\xe1\xee\xe5\xf6", {"mov", "trn 1", "jmp -2"});
    tests::AddProgram(*S, "Breeder 2", {"crt 0,3", "trn 1", "jmp -2"});
    tests::AddProgram(*S, "hunter", {"scn", "kll", "jmp -2"});
    tests::AddProgram(*S, "Fortress", {"jmp 0"});
    S->ElapsedSeconds = 1234;
    S->CycleCount = 98765;
    return S;
}

// Every cell of the large field holds a process; the four programs own a
// quarter each, and the directions run through all four.
std::unique_ptr<TGameState> CrowdedState() {
    auto S = IdleState();
    S->Running = true;
    for (int y = 1; y <= MaxFieldSize; ++y)
        for (int x = 1; x <= MaxFieldSize; ++x)
            tests::PlaceProcess(*S, x, y, 1 + (x * 7 + y * 3) % 4, 1 + (x + y) % 4);
    S->ProcessCount[4] = 0; // one program on a red bar
    return S;
}

// The window draws through a cache, which holds the still part of the
// picture after the first; the arena tool's render draws each picture whole.
void Draw(benchmark::State& State, const TGameState& S, bool Cached) {
    QImage BackBuffer(DefaultBufferWidth, DefaultBufferHeight, QImage::Format_RGB32);
    BackBuffer.fill(Qt::black);
    const TShownCounters Counters{S.ElapsedSeconds, S.CycleCount};
    TSceneCache Cache;
    DrawScene(BackBuffer, S, Counters, Cache); // loads the pictures and the typeface
    for (auto _ : State) {
        if (Cached)
            DrawScene(BackBuffer, S, Counters, Cache);
        else
            DrawScene(BackBuffer, S, Counters);
        benchmark::DoNotOptimize(BackBuffer.constBits());
        benchmark::ClobberMemory();
    }
    State.counters["pictures/s"] =
        benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawSceneIdle(benchmark::State& State) {
    Draw(State, *IdleState(), true);
}

void BM_DrawSceneCrowded(benchmark::State& State) {
    Draw(State, *CrowdedState(), true);
}

void BM_DrawSceneWholeIdle(benchmark::State& State) {
    Draw(State, *IdleState(), false);
}

void BM_DrawSceneWholeCrowded(benchmark::State& State) {
    Draw(State, *CrowdedState(), false);
}

// One copy of a finished picture into another of the same size.
void BM_CopyPicture(benchmark::State& State) {
    QImage From(DefaultBufferWidth, DefaultBufferHeight, QImage::Format_RGB32);
    DrawScene(From, *CrowdedState());
    QImage To(From.size(), From.format());
    To.fill(Qt::black);
    for (auto _ : State) {
        std::copy_n(From.constBits(), From.sizeInBytes(), To.bits());
        benchmark::DoNotOptimize(To.constBits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * From.sizeInBytes());
}

// A picture as the window draws it, in copies of a finished picture: each
// iteration times one copy and one picture, one after the other, so that the
// machine's drift between the two (its load, its memory's speed) cancels
// out. Reports the ratio of their times as "copies"; the time is the
// picture's.
void PictureInCopies(benchmark::State& State, const TGameState& S) {
    using Clock = std::chrono::steady_clock;
    QImage BackBuffer(DefaultBufferWidth, DefaultBufferHeight, QImage::Format_RGB32);
    BackBuffer.fill(Qt::black);
    const TShownCounters Counters{S.ElapsedSeconds, S.CycleCount};
    TSceneCache Cache;
    DrawScene(BackBuffer, S, Counters, Cache);
    const QImage From = BackBuffer.copy();
    QImage To(From.size(), From.format());
    To.fill(Qt::black);
    Clock::duration Copying{}, Drawing{};
    for (auto _ : State) {
        const Clock::time_point Start = Clock::now();
        std::copy_n(From.constBits(), From.sizeInBytes(), To.bits());
        benchmark::DoNotOptimize(To.constBits());
        benchmark::ClobberMemory();
        const Clock::time_point Copied = Clock::now();
        DrawScene(BackBuffer, S, Counters, Cache);
        benchmark::DoNotOptimize(BackBuffer.constBits());
        benchmark::ClobberMemory();
        const Clock::time_point Drawn = Clock::now();
        Copying += Copied - Start;
        Drawing += Drawn - Copied;
        State.SetIterationTime(std::chrono::duration<double>(Drawn - Copied).count());
    }
    State.counters["copies"] = std::chrono::duration<double>(Drawing).count() /
                               std::chrono::duration<double>(Copying).count();
}

void BM_IdlePictureInCopies(benchmark::State& State) {
    PictureInCopies(State, *IdleState());
}

void BM_CrowdedPictureInCopies(benchmark::State& State) {
    PictureInCopies(State, *CrowdedState());
}

BENCHMARK(BM_DrawSceneIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawSceneCrowded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawSceneWholeIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawSceneWholeCrowded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdlePictureInCopies)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdedPictureInCopies)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

// The drawing needs a Qt application for its typeface; the benchmark runs
// without a screen, on Qt's off-screen platform.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
