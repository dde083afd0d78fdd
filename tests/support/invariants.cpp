/*
 * Checks game states, window controls and texts against the rules they must keep, changing
 * nothing. Each check stops at the first breach and returns a sentence about it, or an empty
 * string when all holds. BrokenInvariant and BrokenWindowState judge a single moment, while
 * BrokenGenerationStep needs a snapshot that GenerationsOf took earlier. BrokenTournamentEnd
 * compares a finished tournament's outcome with the state it left behind.
 */
#include "tests/support/invariants.h"

#include <cstdint>

namespace kvirlan::tests {

namespace {

std::string At(int x, int y) {
    return " at " + std::to_string(x) + "," + std::to_string(y);
}

std::string Flag(const char* Name, bool Value) {
    return std::string(Name) + (Value ? " on" : " off");
}

} // namespace

// The order matters: the program count is checked before it bounds the owners, and an owner before
// it serves as an index.
std::string BrokenInvariant(const TGameState& S) {
    if (S.FieldSize != LargeFieldSize && S.FieldSize != SmallFieldSize)
        return "field size " + std::to_string(S.FieldSize);
    const bool Large = S.FieldSize == LargeFieldSize;
    if (S.CellSize != (Large ? LargeCellSize : SmallCellSize) ||
        S.FieldMode != (Large ? LargeFieldMode : SmallFieldMode))
        return "cell size or field mode do not belong to field size " + std::to_string(S.FieldSize);
    if (S.ProgramCount > MaxPrograms)
        return std::to_string(S.ProgramCount) + " programs loaded";
    const bool GameOn = S.Running || S.TournamentActive;

    TIndexed<std::int32_t, 1, MaxPrograms> Counted;
    // The scan covers the largest field, not just the square in use, so that a process left
    // outside a small field is found.
    for (int y = 1; y <= MaxFieldSize; ++y)
        for (int x = 1; x <= MaxFieldSize; ++x) {
            const TCell& C = S.Field[x][y];
            if (C.Free)
                continue;
            if (x > S.FieldSize || y > S.FieldSize)
                return "occupied cell outside the square in use" + At(x, y);
            if (!GameOn)
                return "occupied cell while no game is on" + At(x, y);
            // Owners count from 1, so 0 on an occupied cell is a breach too. Past this point
            // C.Owner can index Programs and Counted.
            if (C.Owner < 1 || C.Owner > S.ProgramCount)
                return "owner " + std::to_string(C.Owner) + At(x, y);
            if (C.Dir < 1 || C.Dir > 4)
                return "direction " + std::to_string(C.Dir) + At(x, y);
            if (C.Generation < 1)
                return "generation " + std::to_string(C.Generation) + At(x, y);
            if (C.Generation > S.Programs[C.Owner].MaxGeneration)
                return "generation " + std::to_string(C.Generation) +
                       " above the program's highest, " +
                       std::to_string(S.Programs[C.Owner].MaxGeneration) + "," + At(x, y);
            // A generation can rise by at most one per cycle, starting from 1: after 5 cycles 6 is
            // still accepted and 7 is not. The sum is taken in 64 bits so that adding 1 cannot
            // overflow. A tournament that runs without Running set skips this test.
            if (S.Running && C.Generation > std::int64_t{S.CycleCount} + 1)
                return "generation " + std::to_string(C.Generation) + " after " +
                       std::to_string(S.CycleCount) + " cycles" + At(x, y);
            if (C.Prog.Color != S.Programs[C.Owner].Color)
                return "colour differs from its program's" + At(x, y);
            ++Counted[C.Owner];
        }
    // With no game on, ProcessCount is left unchecked, whatever an earlier game left in it.
    if (GameOn)
        for (int k = 1; k <= S.ProgramCount; ++k)
            if (Counted[k] != S.ProcessCount[k])
                return "program " + std::to_string(k) + " counts " +
                       std::to_string(S.ProcessCount[k]) + " processes but has " +
                       std::to_string(Counted[k]);
    return {};
}

// Takes every slot, loaded or not, because BrokenGenerationStep compares the unloaded ones as
// well.
TGenerations GenerationsOf(const TGameState& S) {
    TGenerations Generations;
    for (int k = 1; k <= MaxPrograms; ++k)
        Generations[k] = S.Programs[k].MaxGeneration;
    return Generations;
}

// The highest generation of a slot may never fall, except at a game start, where loaded slots
// begin anew and need only be at least 1. A slot going from 7 to 1 is thus accepted with
// GameStarted and reported without it; slots above ProgramCount must hold their value or rise even
// then.
std::string BrokenGenerationStep(const TGenerations& Before, const TGameState& S,
                                 bool GameStarted) {
    for (int k = 1; k <= MaxPrograms; ++k) {
        const std::int32_t Now = S.Programs[k].MaxGeneration;
        if (GameStarted && k <= S.ProgramCount) {
            if (Now < 1)
                return "program " + std::to_string(k) + " has the highest generation " +
                       std::to_string(Now) + " after a game start";
        } else if (Now < Before[k]) {
            return "the highest generation of slot " + std::to_string(k) + " fell from " +
                   std::to_string(Before[k]) + " to " + std::to_string(Now);
        }
    }
    return {};
}

std::string BrokenTournamentEnd(const TGameState& S, const TTournamentOutcome& Outcome) {
    if (Outcome.CycleCount < 0 || Outcome.CycleCount > TournamentCycleLimit)
        return "the tournament ended after " + std::to_string(Outcome.CycleCount) + " cycles";
    // A draw comes exactly at the limit and names no winner; a win must come at least one cycle
    // earlier. A win reported at TournamentCycleLimit itself is therefore a breach.
    if (Outcome.Draw) {
        if (Outcome.Winner != 0 || Outcome.CycleCount != TournamentCycleLimit)
            return "a draw with winner " + std::to_string(Outcome.Winner) + " after " +
                   std::to_string(Outcome.CycleCount) + " cycles";
    } else if (Outcome.Winner < 1 || Outcome.Winner > S.ProgramCount ||
               Outcome.CycleCount >= TournamentCycleLimit) {
        return "a win of program " + std::to_string(Outcome.Winner) + " shown after " +
               std::to_string(Outcome.CycleCount) + " cycles";
    }
    if (S.Winner != Outcome.Winner || S.DrawResult != Outcome.Draw)
        return "the state's result differs from the tournament's";
    // The result must be on show and still waiting to be acknowledged, with neither kind of game
    // going on.
    if (S.TournamentActive || S.Running || !S.ResultShown || S.ResultAcknowledged)
        return "flags after the tournament: " + Flag("TournamentActive", S.TournamentActive) +
               ", " + Flag("Running", S.Running) + ", " + Flag("ResultShown", S.ResultShown) +
               ", " + Flag("ResultAcknowledged", S.ResultAcknowledged);
    if (S.CycleCount != 0 || S.ElapsedSeconds != 0)
        return "counters not back at zero after the tournament";
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x)
            if (!S.Field[x][y].Free)
                return "occupied cell after the tournament" + At(x, y);
    return {};
}

// Sorts the state into idle, decided, and playing or paused, and asks for the timers and choice
// that belong to each. Call it between events, since a tournament still active is reported at
// once.
std::string BrokenWindowState(const TGameState& S, const TWindowControls& Window) {
    const std::string Controls = Flag("cycle timer", Window.CycleTimer) + ", " +
                                 Flag("seconds timer", Window.SecondsTimer) + ", " +
                                 Flag("field-size choice", Window.GameTypeVisible);
    if (S.TournamentActive)
        return "a tournament is still being computed";
    // Item 1 and the large field must go together; any other item, -1 included, passes only on the
    // small field.
    if ((Window.GameTypeIndex == 1) != (S.FieldSize == LargeFieldSize))
        return "the field-size choice shows item " + std::to_string(Window.GameTypeIndex) +
               " on the field of " + std::to_string(S.FieldSize);
    if (!S.Running) {
        // Idle, or a tournament's result.
        if (Window.CycleTimer || Window.SecondsTimer || !Window.GameTypeVisible)
            return "no game runs, yet " + Controls;
        if (S.ResultShown && S.Winner == 0 && !S.DrawResult)
            return "a result panel without a winner or a draw";
        return {};
    }
    if (Window.GameTypeVisible)
        return "a game runs, yet " + Controls;
    if (S.DrawResult)
        return "a timer-driven game shows a draw";
    if (S.ResultShown) {
        // Decided: the winner is announced, the seconds go on.
        if (Window.CycleTimer || !Window.SecondsTimer || S.Winner == 0 || S.ResultAcknowledged)
            return "a decided game with " + Controls + ", winner " + std::to_string(S.Winner) +
                   ", " + Flag("ResultAcknowledged", S.ResultAcknowledged);
        return {};
    }
    // Playing, playing on, or paused.
    if (Window.CycleTimer != Window.SecondsTimer)
        return "a game runs with " + Controls;
    // Both timers on means the game plays, both off that it is paused; one without the other was
    // caught above.
    return {};
}

// Decodes strict UTF-8 one character at a time and refuses control characters. LineEnds lets
// through only '\n', so a tab or carriage return is reported either way. An empty text passes.
std::string BrokenText(std::string_view Text, bool LineEnds) {
    std::size_t i = 0;
    while (i < Text.size()) {
        const std::size_t Start = i;
        // The cast keeps bytes from 0x80 up positive where char is signed; without it the range
        // tests below would miss them.
        const auto Lead = static_cast<std::uint8_t>(Text[i++]);
        char32_t Code = Lead;
        int Continuations = 0;
        // Low and High bound the next continuation byte; some lead bytes narrow them for the first
        // one.
        std::uint8_t Low = 0x80, High = 0xBF;
        if (Lead < 0x80) {
        } else if (Lead >= 0xC2 && Lead <= 0xDF) {
            Continuations = 1;
            Code = Lead & 0x1Fu;
        } else if (Lead >= 0xE0 && Lead <= 0xEF) {
            Continuations = 2;
            Code = Lead & 0x0Fu;
            // After 0xE0 a second byte below 0xA0 would spell a code that fits in two bytes; after
            // 0xED one above 0x9F would give a surrogate, 0xD800 to 0xDFFF.
            Low = Lead == 0xE0 ? 0xA0 : 0x80;
            High = Lead == 0xED ? 0x9F : 0xBF;
        } else if (Lead >= 0xF0 && Lead <= 0xF4) {
            Continuations = 3;
            Code = Lead & 0x07u;
            // After 0xF0 a second byte below 0x90 would spell a code that fits in three bytes;
            // after 0xF4 one above 0x8F would pass 0x10FFFF, the last code point.
            Low = Lead == 0xF0 ? 0x90 : 0x80;
            High = Lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            // Bytes 0x80 to 0xBF cannot lead, 0xC0 and 0xC1 could only begin overlong forms, and
            // 0xF5 upwards lies beyond Unicode.
            return "invalid UTF-8 at byte " + std::to_string(Start);
        }
        for (; Continuations > 0; --Continuations) {
            if (i >= Text.size())
                return "UTF-8 cut short at byte " + std::to_string(Start);
            const auto Byte = static_cast<std::uint8_t>(Text[i++]);
            if (Byte < Low || Byte > High)
                return "invalid UTF-8 at byte " + std::to_string(i - 1);
            // The narrowed range holds for the second byte alone, so the full one returns for the
            // rest.
            Low = 0x80;
            High = 0xBF;
            // Each continuation byte adds six bits: 0xC3 0xA9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            Code = (Code << 6) | (Byte & 0x3Fu);
        }
        // Testing the decoded code, not the bytes, also catches the two-byte controls: 0xC2 0x85
        // decodes to 0x85 and is reported at its lead byte.
        const bool Control = Code < 0x20 || (Code >= 0x7F && Code <= 0x9F);
        if (Control && !(LineEnds && Code == '\n'))
            return "control character " + std::to_string(static_cast<std::uint32_t>(Code)) +
                   " at byte " + std::to_string(Start);
    }
    return {};
}

} // namespace kvirlan::tests
