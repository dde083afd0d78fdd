/*
 * Replays a timed game and writes its state as JSON lines. RunCommand starts the game from the
 * options and passes a callback that turns each snapshot into one line through AppendStateObject.
 * The same function serves every snapshot, so lines from the middle and the end of a game have the
 * same form.
 */
#include "cli/run.h"

#include <memory>
#include <vector>

#include "arena/game.h"
#include "arena/json.h"
#include "arena/text.h"
#include "cli/exit.h"
#include "cli/options.h"
#include "cli/stdout.h"

namespace kvirlan {

namespace {

// A colour as "#rrggbb".
std::string ColorText(TColor C) {
    std::string Text = "#";
    // The order red, green, blue is what makes the text "#rrggbb".
    for (std::uint8_t Part : {C.R, C.G, C.B})
        AppendHex(Text, Part);
    return Text;
}

int RunCommand(const TTimedGameOptions& O) {
    const TTimedGame Timed = StartTimedGame(O, "run");
    if (!Timed.State)
        return ExitFailed;

    TOutput Output;
    std::string Text;
    // The last argument ends the game early once the output has failed, for instance when a pipe's
    // reader has gone.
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
    TJsonWriter J(Out);
    J.Object()
        .Key("cycle")
        .Number(S.CycleCount)
        .Key("winner")
        .Number(int{S.Winner})
        .Key("result_shown")
        .Bool(S.ResultShown)
        .Key("draw")
        .Bool(S.DrawResult)
        .Key("running")
        .Bool(S.Running)
        .Key("field_size")
        .Number(S.FieldSize);
    J.Key("programs").List();
    // Slots count from 1, and the same k indexes both the program records and the process counts.
    for (int k = 1; k <= S.ProgramCount; ++k) {
        const TProgramRec& P = S.Programs[k];
        J.Object()
            .Key("slot")
            .Number(k)
            .Key("name")
            .Name(P.Name.View())
            .Key("color")
            .Text(ColorText(P.Color))
            .Key("processes")
            .Number(S.ProcessCount[k])
            .Key("max_generation")
            .Number(P.MaxGeneration)
            .End();
    }
    J.End().Key("cells").List();
    // Field is indexed column first, so y must be the outer loop for the cells to come out row by
    // row.
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x) {
            const TCell& C = S.Field[x][y];
            // Free cells are left out; a reader knows them by their absence.
            if (C.Free)
                continue;
            J.Object()
                .Key("x")
                .Number(x)
                .Key("y")
                .Number(y)
                .Key("owner")
                .Number(int{C.Owner})
                .Key("dir")
                .Number(int{C.Dir})
                .Key("ip")
                .Number(int{C.IP})
                .Key("generation")
                .Number(C.Generation)
                .Key("regs")
                .List();
            for (int r = 1; r <= RegisterCount; ++r)
                J.Number(int{C.Prog.Regs[r]});
            // The first End closes the register list, the second the cell.
            J.End().End();
        }
    J.End().End();
}

TRun DefineRun(TCommandLine& Line) {
    auto O = std::make_shared<TTimedGameOptions>();
    AddTimedGame(Line, *O, "Print the state after every K-th cycle too");
    // The returned function shares ownership of the options, which keeps them alive after this
    // function has ended.
    return [O] { return RunCommand(*O); };
}

} // namespace kvirlan
