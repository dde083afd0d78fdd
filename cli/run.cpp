#include "cli/run.h"

#include <memory>
#include <vector>

#include "arena/game.h"
#include "arena/text.h"
#include "cli/exit.h"
#include "cli/options.h"
#include "cli/stdout.h"

namespace kvirlan {

namespace {

void AppendBool(std::string& Out, bool Value) {
    Out += Value ? "true" : "false";
}

void AppendColor(std::string& Out, TColor C) {
    Out += "\"#";
    for (std::uint8_t Part : {C.R, C.G, C.B})
        AppendHex(Out, Part);
    Out += '"';
}

int RunCommand(const TTimedGameOptions& O) {
    const TTimedGame Timed = StartTimedGame(O, "run");
    if (!Timed.State)
        return ExitFailed;

    TOutput Output;
    std::string Text;
    PlayWithSnapshots(
        *Timed.State, Timed.Game.Seed, Timed.Game.CycleLimit, Timed.Every,
        [&](const TGameState& State) {
            AppendStateObject(Text, State);
            Output.Line(Text);
        },
        TFirstSnapshot::AfterACycle, [&] { return Output.Failed(); });
    return Output.Finish();
}

} // namespace

void AppendStateObject(std::string& Out, const TGameState& S) {
    Out += "{\"cycle\":";
    AppendNumber(Out, S.CycleCount);
    Out += ",\"winner\":";
    AppendNumber(Out, int{S.Winner});
    Out += ",\"result_shown\":";
    AppendBool(Out, S.ResultShown);
    Out += ",\"draw\":";
    AppendBool(Out, S.DrawResult);
    Out += ",\"running\":";
    AppendBool(Out, S.Running);
    Out += ",\"field_size\":";
    AppendNumber(Out, S.FieldSize);

    Out += ",\"programs\":[";
    for (int k = 1; k <= S.ProgramCount; ++k) {
        const TProgramRec& P = S.Programs[k];
        if (k > 1)
            Out += ',';
        Out += "{\"slot\":";
        AppendNumber(Out, k);
        Out += ",\"name\":";
        AppendJsonString(Out, P.Name.View());
        Out += ",\"color\":";
        AppendColor(Out, P.Color);
        Out += ",\"processes\":";
        AppendNumber(Out, S.ProcessCount[k]);
        Out += ",\"max_generation\":";
        AppendNumber(Out, P.MaxGeneration);
        Out += '}';
    }

    Out += "],\"cells\":[";
    bool First = true;
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x) {
            const TCell& C = S.Field[x][y];
            if (C.Free)
                continue;
            if (!First)
                Out += ',';
            First = false;
            Out += "{\"x\":";
            AppendNumber(Out, x);
            Out += ",\"y\":";
            AppendNumber(Out, y);
            Out += ",\"owner\":";
            AppendNumber(Out, int{C.Owner});
            Out += ",\"dir\":";
            AppendNumber(Out, int{C.Dir});
            Out += ",\"ip\":";
            AppendNumber(Out, int{C.IP});
            Out += ",\"generation\":";
            AppendNumber(Out, C.Generation);
            Out += ",\"regs\":[";
            for (int r = 1; r <= RegisterCount; ++r) {
                if (r > 1)
                    Out += ',';
                AppendNumber(Out, int{C.Prog.Regs[r]});
            }
            Out += "]}";
        }
    Out += "]}";
}

TRun DefineRun(TCommandLine& Line) {
    auto O = std::make_shared<TTimedGameOptions>();
    AddTimedGame(Line, *O, "Print the state after every K-th cycle too");
    return [O] { return RunCommand(*O); };
}

} // namespace kvirlan
