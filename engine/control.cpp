#include "control.h"

#include <algorithm>

#include "machine.h"
#include "random.h"

namespace kvirlan {

void StartGame(TGameState& S, EngineHost& Host) {
    S.RandomSeed = S.FixedSeed.value_or(ClockSeed());
    S.FixedSeed.reset();
    ClearField(S);

    // One process per program, in slot order, on a random free cell. Programs
    // placed earlier hold their cells; at most 15 programs meet at least 400
    // cells, so the search always ends.
    for (int k = 1; k <= S.ProgramCount; ++k) {
        S.ProcessCount[k] = 1;
        S.Programs[k].MaxGeneration = 1;
        int x, y;
        do {
            x = static_cast<int>(GameRandom(S, static_cast<std::uint32_t>(S.FieldSize))) + 1;
            y = static_cast<int>(GameRandom(S, static_cast<std::uint32_t>(S.FieldSize))) + 1;
        } while (!S.Field[x][y].Free);
        S.Field.Occupy(x, y);
        TCell& C = S.Field[x][y];
        C.Owner = static_cast<std::uint8_t>(k);
        S.Field.PutProgram(x, y, S.Programs[k]);
        C.Dir = static_cast<std::uint8_t>(GameRandom(S, 4) + 1);
        C.IP = 1;
        C.Generation = 1;
    }

    S.DrawResult = false;
    S.ResultAcknowledged = false;
    S.ResultShown = false;
    S.Winner = 0;
    S.CycleCount = 0;
    S.ElapsedSeconds = 0;

    if (!S.TournamentActive) {
        S.Running = true;
        Host.SetCycleTimerEnabled(true);
        Host.SetSecondsTimerEnabled(true);
        Host.ShowFieldSizeChoice(false);
    } else {
        S.TournamentDone = false;
    }
}

bool CheckForWinner(TGameState& S, EngineHost& Host) {
    // Where two programs have living processes, each has another beside it:
    // none wins, and nothing is told. Most cycles end here.
    int Living = 0;
    for (int k = 1; k <= S.ProgramCount; ++k)
        Living += S.ProcessCount[k] > 0;
    if (Living >= 2)
        return false;
    for (int i = 1; i <= S.ProgramCount; ++i) {
        // Program i wins when no other program has a living process; whether
        // i itself still has one is not asked.
        bool Qualifies = true;
        for (int j = 1; j <= S.ProgramCount && Qualifies; ++j)
            if (j != i && S.ProcessCount[j] > 0)
                Qualifies = false;
        if (!Qualifies)
            continue;
        S.Winner = static_cast<std::uint8_t>(i);
        S.ResultShown = true;
        if (!S.TournamentActive) {
            Host.SetCycleTimerEnabled(false);
            continue;
        }
        S.TournamentActive = false;
        S.TournamentDone = true;
        ClearField(S);
        Host.RequestRedraw();
        return true;
    }
    return false;
}

namespace {

// The cycle after its sweep.
void FinishCycle(TGameState& S, EngineHost& Host) {
    if (!S.ResultAcknowledged && S.ProgramCount > 0 && CheckForWinner(S, Host))
        return; // the cycle that ends a tournament is not counted
    ++S.CycleCount;
    if (!S.TournamentActive)
        Host.RequestRedraw();
}

} // namespace

void StepCycle(TGameState& S, EngineHost& Host) {
    SweepField(S);
    FinishCycle(S, Host);
}

void StepCycle(TGameState& S, EngineHost& Host, TMachineObserver& Observer) {
    SweepField(S, Observer);
    FinishCycle(S, Host);
}

void DismissResult(TGameState& S, EngineHost& Host) {
    S.ResultShown = false;
    S.ResultAcknowledged = true;
    Host.RequestRedraw();
    // A decided game stopped only its cycle timer; the seconds went on.
    if (S.Running)
        Host.SetCycleTimerEnabled(true);
}

void ClearList(TGameState& S, EngineHost& Host) {
    ClearField(S);
    // A clear while a game runs only stops it; a clear while none runs also
    // forgets the programs. Their records stay and later loads overwrite them.
    if (!S.Running)
        S.ProgramCount = 0;
    S.ElapsedSeconds = 0;
    S.CycleCount = 0;
    S.Running = false;
    Host.ShowFieldSizeChoice(true);
    Host.SetCycleTimerEnabled(false);
    Host.SetSecondsTimerEnabled(false);
    Host.RequestRedraw();
}

bool StoringKeepsOldLines(const TGameState& S, const TProgramText& Text) {
    const TCode& Code = S.Programs[S.ProgramCount + 1].Code;
    const int Lines = static_cast<int>(std::min<std::size_t>(Text.Lines.size(), MaxLines));
    for (int n = Lines + 1; n <= MaxLines; ++n)
        if (!(Code[n] == TInstruction{}))
            return true;
    return false;
}

bool FieldHoldsLeftovers(const TGameState& S) {
    const TCell Fresh;
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x) {
            const TCell& C = S.Field[x][y];
            if (C.Owner != Fresh.Owner || C.Dir != Fresh.Dir || C.IP != Fresh.IP ||
                C.Generation != Fresh.Generation || !(C.Prog == Fresh.Prog) ||
                !(S.Field.CodeOf(C) == TCode{}))
                return true;
        }
    return false;
}

namespace {

// The tournament, its repeats looked for in Memory, or every cycle played
// without one.
std::optional<TTournamentOutcome> PlayTournamentOut(TGameState& S, EngineHost& Host,
                                                    TRepeatMemory* Memory) {
    if (S.ProgramCount < 2)
        return std::nullopt;
    S.TournamentActive = true;
    S.DrawResult = false;
    StartGame(S, Host);
    if (Memory)
        Memory->BeginTournament(S);
    while (!S.TournamentDone) {
        // StepCycle, with the sweep keeping the fingerprint that the memory
        // asks for.
        if (std::uint64_t* Print = Memory ? Memory->PrintToKeep() : nullptr)
            SweepField(S, *Print);
        else
            SweepField(S);
        FinishCycle(S, Host);
        // Once the state has come back, the tournament moves on to the
        // limit's place in the last period: by whole periods of its count,
        // or to a kept state of that place (repeats.h).
        if (Memory && !S.TournamentDone && S.CycleCount < TournamentCycleLimit)
            Memory->MoveOn(S, TournamentCycleLimit);
        if (S.CycleCount >= TournamentCycleLimit) {
            ClearField(S);
            S.ResultShown = true;
            S.ResultAcknowledged = false;
            S.DrawResult = true;
            Host.RequestRedraw();
            break;
        }
    }
    // The final picture has been drawn; the counters it showed go to zero.
    const TTournamentOutcome Outcome{S.Winner, S.DrawResult, S.CycleCount, S.ElapsedSeconds};
    S.CycleCount = 0;
    S.ElapsedSeconds = 0;
    S.TournamentActive = false;
    return Outcome;
}

} // namespace

std::optional<TTournamentOutcome> RunTournament(TGameState& S, EngineHost& Host,
                                                TRepeatMemory& Memory) {
    return PlayTournamentOut(S, Host, &Memory);
}

std::optional<TTournamentOutcome> RunTournament(TGameState& S, EngineHost& Host, TEveryCycle) {
    return PlayTournamentOut(S, Host, nullptr);
}

std::optional<TTournamentOutcome> RunTournament(TGameState& S, EngineHost& Host) {
    // One memory for all the tournaments of a thread: what it keeps states
    // in is allocated once, not again for every tournament. The page's
    // WebAssembly engine has one thread, and there a thread's storage would
    // keep the build from copying memory with the machine's own bulk
    // instructions (emscripten links no thread-local storage beside them
    // without threads).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    static TRepeatMemory Memory;
#else
    static thread_local TRepeatMemory Memory;
#endif
    return RunTournament(S, Host, Memory);
}

} // namespace kvirlan
