// The engine as the hill's page calls it, compiled to WebAssembly: the
// page's worker loads program texts, starts a round from its seed and steps
// it cycle by cycle, and reads the field, a process and the result.
//
// A round is played as the window plays a timer-driven game, so that the
// field after C cycles is the one `kvirlan-arena run --seed S --cycles C`
// shows; its end is told as a tournament tells it (the arena tool's
// `tournament`): a win found in cycle k counts k - 1 cycles, and a round
// with two programs still living after TournamentCycleLimit cycles is a
// draw. The machine never looks at which of the two games it plays, so the
// cycles are the same. Nothing here decides a rule: every cycle is the
// engine's StepCycle, every text the arena tool's own.
//
// The calls exchange JSON texts through one buffer that the page reads
// after each call; the engine state is one TGameState, as in the arena tool.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arena/checker.h"
#include "arena/game.h"
#include "arena/text.h"
#include "cli/run.h"
#include "cli/trace.h"
#include "engine/engine.h"

namespace kvirlan {

namespace {

// The page's one game, the texts it was loaded from and the last answer.
struct TPageGame {
    TGameState State;
    std::vector<TProgramText> Texts;
    TWrittenMnemonics Mnemonics;
    TArenaHost Host;
    bool Small = false;
    bool Started = false;
    bool Ended = false;
    TRoundResult Result;
    std::string Answer;
};

TPageGame& Game() {
    static auto* G = new TPageGame;
    return *G;
}

void AppendBool(std::string& Out, bool Value) {
    Out += Value ? "true" : "false";
}

// The end of the round as the tournament counts it, once the game has one.
void NoteEnd(TPageGame& G) {
    const TGameState& S = G.State;
    if (S.Winner != 0) {
        G.Ended = true;
        G.Result = TRoundResult{S.Winner, S.CycleCount - 1};
    } else if (S.CycleCount >= TournamentCycleLimit) {
        G.Ended = true;
        G.Result = TRoundResult{0, TournamentCycleLimit};
    }
}

void AppendResult(std::string& Out, const TPageGame& G) {
    Out += "\"ended\":";
    AppendBool(Out, G.Ended);
    if (!G.Ended)
        return;
    Out += ",\"winner\":";
    AppendNumber(Out, int{G.Result.Winner});
    Out += ",\"cycles\":";
    AppendNumber(Out, G.Result.Cycles);
    if (G.Result.Winner != 0) {
        Out += ",\"max_generation\":";
        AppendNumber(Out, G.State.Programs[G.Result.Winner].MaxGeneration);
    }
}

// The small picture of the field the page draws from: per cell of the
// square in use, row by row from the top, its owner (0 free) and the
// direction it faces, then per slot its living processes and highest
// generation, and the order of the side panel's rows.
void AppendFrame(std::string& Out, const TPageGame& G) {
    const TGameState& S = G.State;
    Out += "{\"cycle\":";
    AppendNumber(Out, S.CycleCount);
    Out += ",\"field_size\":";
    AppendNumber(Out, S.FieldSize);
    Out += ",\"cells\":\"";
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x) {
            const TCell& C = S.Field[x][y];
            // Two characters a cell: the owner as a letter (or "."), the
            // direction as a digit.
            Out += C.Free ? '.' : static_cast<char>('A' + C.Owner - 1);
            Out += C.Free ? '0' : static_cast<char>('0' + C.Dir);
        }
    Out += "\",\"processes\":[";
    for (int k = 1; k <= S.ProgramCount; ++k) {
        if (k > 1)
            Out += ',';
        Out += '[';
        AppendNumber(Out, S.ProcessCount[k]);
        Out += ',';
        AppendNumber(Out, S.Programs[k].MaxGeneration);
        Out += ']';
    }
    Out += "],\"order\":[";
    // The side panel's rows: while the game runs ranked as the window ranks
    // them, more living processes first.
    const TIndexed<int, 1, MaxPrograms> Order = RankPrograms(S.ProcessCount, S.ProgramCount);
    for (int r = 1; r <= S.ProgramCount; ++r) {
        if (r > 1)
            Out += ',';
        AppendNumber(Out, Order[r]);
    }
    Out += "],\"running\":";
    AppendBool(Out, S.Running);
    Out += ',';
    AppendResult(Out, G);
    Out += '}';
}

} // namespace

} // namespace kvirlan

using namespace kvirlan;

extern "C" {

// The answer of the last call, a UTF-8 JSON text, and its length.
EMSCRIPTEN_KEEPALIVE const char* kv_answer() {
    return Game().Answer.c_str();
}
EMSCRIPTEN_KEEPALIVE int kv_answer_length() {
    return static_cast<int>(Game().Answer.size());
}

// Forgets the programs and the game; Small chooses the field of 20 x 20.
EMSCRIPTEN_KEEPALIVE void kv_reset(int Small) {
    TPageGame& G = Game();
    G.State = TGameState{};
    G.Texts.clear();
    G.Mnemonics = TWrittenMnemonics{};
    G.Small = Small != 0;
    G.Started = G.Ended = false;
    G.Result = {};
    if (G.Small)
        SetSmallField(G.State);
    else
        SetLargeField(G.State);
}

// Loads the bytes of a program file into the next slot, as the arena tool
// loads a FILE. Answers the slot's name and colour, or refuses a sixteenth.
EMSCRIPTEN_KEEPALIVE int kv_load(const char* Bytes, int Length) {
    TPageGame& G = Game();
    G.Answer.clear();
    if (G.State.ProgramCount >= MaxPrograms || Length < 0 ||
        static_cast<std::uintmax_t>(Length) > MaxProgramFileSize)
        return 0;
    TProgramText Text = SplitProgramText(std::string_view(Bytes, static_cast<std::size_t>(Length)));
    StoreProgram(G.State, Text);
    G.Texts.push_back(std::move(Text));
    return G.State.ProgramCount;
}

// The check remarks of a program file's bytes, as `kvirlan-arena check`
// words them: [{"line":L,"kind":"warning"|"note","text":T},...].
EMSCRIPTEN_KEEPALIVE void kv_check(const char* Bytes, int Length) {
    TPageGame& G = Game();
    const std::string_view File(Bytes, static_cast<std::size_t>(Length < 0 ? 0 : Length));
    const TProgramText Text = SplitProgramText(File);
    const std::string NameLine = WholeNameLine(File);
    G.Answer = "{\"name\":";
    AppendJsonText(G.Answer, PrintableName(Text.NameLine.substr(
                                 0, std::min<std::size_t>(Text.NameLine.size(), NameLength))));
    G.Answer += ",\"lines\":";
    AppendNumber(G.Answer, Text.Lines.size() + Text.DroppedLineCount);
    G.Answer += ",\"remarks\":[";
    bool First = true;
    for (const TWarning& W : CheckProgramText(Text, NameLine)) {
        if (!First)
            G.Answer += ',';
        First = false;
        G.Answer += "{\"line\":";
        AppendNumber(G.Answer, W.Line);
        G.Answer += ",\"kind\":";
        G.Answer += W.Kind == TWarningKind::Note ? "\"note\"" : "\"warning\"";
        G.Answer += ",\"text\":";
        AppendJsonText(G.Answer, W.Text);
        G.Answer += '}';
    }
    G.Answer += "]}";
}

// Starts the round: the game start seeded by Seed, as `--seed Seed` does.
EMSCRIPTEN_KEEPALIVE void kv_start(std::uint32_t Seed) {
    TPageGame& G = Game();
    G.Mnemonics = TWrittenMnemonics(G.Texts);
    G.State.FixedSeed = Seed;
    StartGame(G.State, G.Host);
    G.Started = true;
    G.Ended = false;
    G.Result = {};
    NoteEnd(G);
}

// Plays at most Cycles cycles, fewer where the round ends; answers the
// frame after them.
EMSCRIPTEN_KEEPALIVE void kv_step(int Cycles) {
    TPageGame& G = Game();
    for (int i = 0; G.Started && !G.Ended && i < Cycles; ++i) {
        StepCycle(G.State, G.Host);
        NoteEnd(G);
    }
    G.Answer.clear();
    AppendFrame(G.Answer, G);
}

// Plays the round to its end without a frame on the way; answers the last.
EMSCRIPTEN_KEEPALIVE void kv_finish() {
    kv_step(TournamentCycleLimit);
}

// One round computed at once as `kvirlan-arena tournament` computes it
// (RunTournament, which moves on through a game that repeats itself), from
// the programs loaded and the round's seed: {"winner":W,"cycles":C}. The
// loaded programs stay for the next round; the game on the field is gone.
EMSCRIPTEN_KEEPALIVE void kv_tournament(std::uint32_t Seed) {
    TPageGame& G = Game();
    static auto* Memory = new TRepeatMemory;
    G.Started = G.Ended = false;
    const TRoundResult Result = PlayTournament(G.State, Seed, nullptr, Memory);
    G.Answer = "{\"winner\":";
    AppendNumber(G.Answer, int{Result.Winner});
    G.Answer += ",\"cycles\":";
    AppendNumber(G.Answer, Result.Cycles);
    G.Answer += '}';
}

// The whole state as `kvirlan-arena run --json` prints it.
EMSCRIPTEN_KEEPALIVE void kv_state() {
    TPageGame& G = Game();
    G.Answer.clear();
    AppendStateObject(G.Answer, G.State);
}

// The process on Field[X][Y], as a player asks of it: its program, its
// registers, the line it executes next and that line's instruction (file
// lines, as `check` and `trace` number them); {"free":true} on a free cell.
EMSCRIPTEN_KEEPALIVE void kv_cell(int X, int Y) {
    TPageGame& G = Game();
    G.Answer.clear();
    const TGameState& S = G.State;
    if (X < 1 || Y < 1 || X > S.FieldSize || Y > S.FieldSize || S.Field[X][Y].Free) {
        G.Answer = "{\"free\":true}";
        return;
    }
    const TCell& C = S.Field[X][Y];
    const TCode& Code = S.Field.CodeOf(C);
    G.Answer = "{\"free\":false,\"x\":";
    AppendNumber(G.Answer, X);
    G.Answer += ",\"y\":";
    AppendNumber(G.Answer, Y);
    G.Answer += ",\"owner\":";
    AppendNumber(G.Answer, int{C.Owner});
    G.Answer += ",\"name\":";
    AppendJsonText(G.Answer, PrintableName(S.Programs[C.Owner].Name.View()));
    G.Answer += ",\"dir\":";
    AppendNumber(G.Answer, int{C.Dir});
    G.Answer += ",\"generation\":";
    AppendNumber(G.Answer, C.Generation);
    G.Answer += ",\"ip\":";
    AppendNumber(G.Answer, int{C.IP});
    G.Answer += ",\"line\":";
    AppendNumber(G.Answer, int{C.IP} + 1);
    G.Answer += ",\"regs\":[";
    for (int r = 1; r <= RegisterCount; ++r) {
        if (r > 1)
            G.Answer += ',';
        AppendNumber(G.Answer, int{C.Prog.Regs[r]});
    }
    G.Answer += "],\"next\":";
    if (C.IP == 0)
        AppendJsonText(G.Answer, "(the name line)");
    else if (C.IP > MaxLines)
        AppendJsonText(G.Answer, "(past the end of the code)");
    else {
        const TInstruction& I = Code[C.IP];
        AppendJsonText(G.Answer, InstructionText(I, G.Mnemonics.Of(I, C.Owner, C.IP)));
    }
    G.Answer += ",\"code\":[";
    // The process's own copy of its code, up to its last line that is not
    // empty, as the trace shows lines.
    int Last = 0;
    for (int l = 1; l <= MaxLines; ++l)
        if (!Code[l].OpText().empty())
            Last = l;
    for (int l = 1; l <= Last; ++l) {
        if (l > 1)
            G.Answer += ',';
        const TInstruction& I = Code[l];
        AppendJsonText(G.Answer, InstructionText(I, G.Mnemonics.Of(I, C.Owner, l)));
    }
    G.Answer += "]}";
}

} // extern "C"
