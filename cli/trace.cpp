/*
 * Plays a game and tells it as text, one line for each step told and a last one for the outcome.
 * TraceGame gives PlayTimedGame a TTracer as observer; its Executed filters the steps by cycle and
 * program, asks TStallsTold whether a stall is new, and builds the line from InstructionText and
 * DescribeStep. The text gathers in one string, which the command's callback passes to TOutput and
 * empties as it grows. TWrittenMnemonics supplies mnemonics typed in UTF-8, of which the machine
 * holds only the first bytes.
 */
#include "cli/trace.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "arena/game.h"
#include "arena/text.h"
#include "cli/exit.h"
#include "cli/options.h"
#include "cli/stdout.h"
#include "engine/machine.h"
#include "engine/rules.h"

namespace kvirlan {

namespace {

// Out grows to about this size before it is written.
constexpr std::size_t WritePiece = 1 << 16;

// Column widths: "(40, 40)", "line 256". The instruction column is at
// least as wide as the common instructions ("add #3,-6"), and as wide as
// the longest line of the loaded programs (TTracer).
constexpr std::size_t CellWidth = 8, LineWidth = 8, InstructionWidth = 9;

std::string Cell(int x, int y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Instruction line n as the file numbers it.
std::string FileLine(int n) {
    return "line " + std::to_string(n + 1);
}

const char* DirName(std::uint8_t Dir) {
    switch (Dir) {
    case DirLeft:
        return "left";
    case DirUp:
        return "up";
    case DirRight:
        return "right";
    case DirDown:
        return "down";
    default:
        return "nowhere";
    }
}

// The mnemonic of I as it is shown: as written when known, else the
// machine's bytes in code page 1251.
std::string ShownMnemonic(const TInstruction& I, std::optional<std::string_view> Mnemonic) {
    return Mnemonic ? std::string(*Mnemonic) : PrintableName(I.OpText());
}

// Why a process stalls on its line, which the machine fetched as Line.
std::string StallReason(const TExecuted& E, std::optional<std::string_view> Mnemonic) {
    if (E.Line < TCode::Low)
        return FileLine(E.Line) + " is the name, not code";
    if (E.Line > TCode::High)
        return FileLine(E.Line) + " is past the end of the code (" + FileLine(TCode::High) + ")";
    if (E.Instruction.OpText().empty())
        return "the line is empty";
    return "\"" + ShownMnemonic(E.Instruction, Mnemonic) + "\" is not an instruction";
}

// Whether the reader's three bytes of a mnemonic may show other letters
// than its author wrote: only bytes beyond ASCII can.
bool BeyondAscii(std::string_view Op) {
    // The cast matters where char is signed: byte 0xFC would be -4 there and fail the comparison.
    return std::any_of(Op.begin(), Op.end(),
                       [](char Ch) { return static_cast<std::uint8_t>(Ch) >= 0x80; });
}

// Keeps references to the state, options, text and writer, so all four must outlive it. The state
// is the one being played, which is how the tracer sees the current cycle count.
class TTracer final : public TMachineObserver {
  public:
    TTracer(const TGameState& State, const TTraceOptions& Options, std::int32_t CycleLimit,
            std::string& Text, const std::function<void(std::string&)>& Writer)
        : S(State), O(Options), Out(Text), Write(Writer), Mnemonics(Options.Sources),
          CycleWidth(std::to_string(std::max(CycleLimit, 1)).size()) {
        // Every line a process can hold is one of the programs' lines.
        for (int k = 1; k <= S.ProgramCount && k <= MaxPrograms; ++k)
            for (int n = TCode::Low; n <= TCode::High; ++n) {
                // Measured with the same mnemonic and text functions that AppendLine uses, so a
                // line shown as its author wrote it fits the column too.
                const TInstruction& I = S.Programs[k].Code[n];
                InstructionColumn = std::max(InstructionColumn,
                                             CharacterCount(InstructionText(I, Mnemonic(I, k, n))));
            }
    }

    void Executed(const TExecuted& E) override {
        // Comes before the filters, since a kill in an untold cycle or by another program also
        // empties a cell. Otherwise a later process stalling in that cell would be taken for the
        // one already told.
        Stalls.Hear(E);
        // CycleCount holds the cycles completed, so the one being played is one more.
        const std::int32_t Cycle = S.CycleCount + 1;
        // Tell stands last because it marks the stall as told. Asked about a step that the other
        // tests drop, it would silence a stall that was not printed.
        if (Cycle < O.From || (O.Only != 0 && E.Owner != O.Only) || !Stalls.Tell(E))
            return;
        AppendLine(Cycle, E);
        if (Write && Out.size() >= WritePiece)
            Write(Out);
    }

  private:
    const TGameState& S;
    const TTraceOptions& O;
    std::string& Out;
    const std::function<void(std::string&)>& Write;
    TStallsTold Stalls;
    TWrittenMnemonics Mnemonics;
    // The digits of the cycle limit: 80000 gives 5, and a limit below 1 counts as 1.
    std::size_t CycleWidth;
    std::size_t InstructionColumn = InstructionWidth;

    // The mnemonic as written, where it shows otherwise than the machine's
    // bytes.
    std::optional<std::string> Mnemonic(const TInstruction& I, int Owner, int Line) const {
        // A recognised instruction or plain ASCII already shows correctly, so the search through
        // the sources is spared.
        if (I.OpCode() != TOpCode::None || !BeyondAscii(I.OpText()))
            return std::nullopt;
        return Mnemonics.Of(I, Owner, Line);
    }

    void AppendLine(std::int32_t Cycle, const TExecuted& E) {
        // The owner is checked before it serves as an index; one outside the slots gets a blank
        // name.
        const std::string Name = TIndexed<int, 1, MaxPrograms>::InRange(E.Owner)
                                     ? PrintableName(S.Programs[E.Owner].Name.View())
                                     : std::string();
        // Worked out once for both the instruction column and the description, so that a stall
        // quotes the same mnemonic.
        const std::optional<std::string> Written = Mnemonic(E.Instruction, E.Owner, E.Line);
        Out += "cycle " + RightAligned(std::to_string(Cycle), CycleWidth) + "  " +
               LeftAligned(Cell(E.x, E.y), CellWidth) + "  " +
               RightAligned(std::to_string(E.Owner), 2) + " " + LeftAligned(Name, NameLength) +
               "  " + LeftAligned(FileLine(E.Line), LineWidth) + "  " +
               LeftAligned(InstructionText(E.Instruction, Written), InstructionColumn) + "  " +
               DescribeStep(E, Written) + "\n";
    }
};

// The last line: the cycles played, the winner if there is one, and every
// program's living processes.
void AppendOutcome(std::string& Out, const TGameState& S) {
    Out += "after cycle " + std::to_string(S.CycleCount) + ": ";
    // A winner is named only once the result is shown and its number is a real slot; a game that
    // ends at the cycle limit without one says "no winner".
    if (S.ResultShown && TIndexed<int, 1, MaxPrograms>::InRange(S.Winner))
        Out += "won by " + std::to_string(S.Winner) + " " +
               PrintableName(S.Programs[S.Winner].Name.View());
    else
        Out += "no winner";
    Out += "; processes:";
    for (int k = 1; k <= S.ProgramCount && k <= MaxPrograms; ++k)
        Out += std::string(k > 1 ? ", " : " ") + std::to_string(k) + " " +
               PrintableName(S.Programs[k].Name.View()) + " " + std::to_string(S.ProcessCount[k]);
    Out += '\n';
}

struct TTraceCommandOptions {
    TGameOptions Game;
    TNumberOption From, Only;
    std::vector<std::string> Files;
};

int TraceCommand(const TTraceCommandOptions& O) {
    const TGameSetting Game = ReadGameOptions(O.Game);
    RequireFileCount(O.Files, 1, "trace");
    TTraceOptions Trace;
    Trace.From = O.From.Or<std::int32_t>(1);
    // The option accepts up to MaxPrograms when parsed; the number of slots in use is known only
    // here, from the files.
    if (O.Only.Given())
        Trace.Only = static_cast<int>(O.Only.Value(O.Files.size()));
    std::vector<TProgramText> Sources;
    const auto S = StartingState(Game, O.Files, &Sources);
    if (!S)
        return ExitFailed;
    // Only a view: the Sources vector must stay alive and unchanged until TraceGame returns.
    Trace.Sources = Sources;

    TOutput Output;
    std::string Text;
    TraceGame(
        *S, Game.Seed, Game.CycleLimit, Trace, Text,
        [&](std::string& Piece) {
            Output.Text(Piece);
            Piece.clear();
        },
        [&] { return Output.Failed(); });
    // The outcome line and whatever followed the last full piece are still in Text, since
    // AppendOutcome does not call the writer.
    Output.Text(Text);
    return Output.Finish();
}

} // namespace

std::string InstructionText(const TInstruction& I, std::optional<std::string_view> Mnemonic) {
    if (I.OpText().empty())
        return "(empty)";
    std::string Text = ShownMnemonic(I, Mnemonic);
    // For a line that is no instruction, nonzero or indirect operands count as written. A written
    // B brings A along, so A = 0 and B = 2 show as "0,2" rather than as a lone second operand.
    bool UsesA = I.A != 0 || I.AIndirect || I.B != 0 || I.BIndirect;
    bool UsesB = I.B != 0 || I.BIndirect;
    // For a known instruction the table decides instead, so a used operand shows even when it is 0
    // ("trn 0") and an unused one stays hidden whatever it holds.
    if (I.OpCode() != TOpCode::None) {
        UsesA = InfoOf(I.OpCode()).UsesA;
        UsesB = InfoOf(I.OpCode()).UsesB;
    }
    if (UsesA)
        Text += " " + StoredOperand(I.AIndirect, I.A);
    if (UsesB)
        Text += "," + StoredOperand(I.BIndirect, I.B);
    return Text;
}

std::string DescribeStep(const TExecuted& E, std::optional<std::string_view> Mnemonic) {
    const TInstruction& I = E.Instruction;
    // Settled before the switch, because a stalled line may have no opcode to switch on.
    if (E.Outcome == TOutcome::Stalled)
        return "stalls for good: " + StallReason(E, Mnemonic);
    const std::string Ahead = Cell(E.AheadX, E.AheadY);
    // Shared by the instructions that write a register: register 5 and value 7 give "r5 := 7",
    // unless the step reports that nothing was written.
    const auto Register = [&] {
        const std::string R = "r" + std::to_string(E.Register);
        return E.Written ? R + " := " + std::to_string(E.Value)
                         : R + " does not exist: nothing written";
    };
    switch (I.OpCode()) {
    case TOpCode::Mov:
        return E.Outcome == TOutcome::Done   ? "moved to " + Ahead
               : E.Outcome == TOutcome::Edge ? std::string("blocked by the edge")
                                             : "blocked by a process at " + Ahead;
    case TOpCode::Trn:
        if (!Turns(E.A))
            return "no turn (" + std::to_string(E.A) + " is neither 0 nor 1), still faces " +
                   DirName(E.Dir);
        return std::string("turned, now faces ") + DirName(E.Dir);
    case TOpCode::Jmp:
        return "jumped to " + FileLine(E.NextIP);
    case TOpCode::Rnd:
    case TOpCode::Set:
    case TOpCode::Add:
        return Register();
    case TOpCode::Cmp:
        // The operands are shown as unsigned bytes, so -1 reads as 255.
        return "compared " + std::to_string(static_cast<std::uint8_t>(E.A)) + " and " +
               std::to_string(static_cast<std::uint8_t>(E.B)) + ", goes on at " +
               FileLine(E.NextIP);
    case TOpCode::Kll:
        switch (E.Outcome) {
        case TOutcome::Done:
            return "killed program " + std::to_string(E.Victim) + "'s process at " + Ahead;
        case TOutcome::FacesUs:
            return "could not kill (the process at " + Ahead + " faces us)";
        case TOutcome::Free:
            return "could not kill (the cell " + Ahead + " is free)";
        default:
            return "could not kill (the edge)";
        }
    case TOpCode::Scn: {
        // The order matches the scan values 0 to 3, and the mask keeps the index inside the table:
        // value 2 gives "scanned: other".
        static constexpr const char* Seen[] = {"free", "own", "other", "edge"};
        return std::string("scanned: ") + Seen[E.Value & 3] + ", " + Register();
    }
    case TOpCode::Crt: {
        if (E.Outcome == TOutcome::Edge)
            return "could not create a child (the edge)";
        if (E.Outcome == TOutcome::Occupied)
            return "could not create a child (a process at " + Ahead + ")";
        const TSlice Slice = CreatedSlice(E.Line, E.A, E.B);
        std::string Lines = "lines " + std::to_string(Slice.First + 1) + ".." +
                            std::to_string(Slice.First + Slice.Kept);
        if (Slice.Kept == 0)
            Lines = "no lines";
        else if (Slice.Kept == 1)
            Lines = FileLine(Slice.First);
        return "created a child at " + Ahead + " with " + Lines + ", generation " +
               std::to_string(E.Generation);
    }
    case TOpCode::None:
        break;
    }
    // A step without an opcode that did not stall gets an empty description.
    return {};
}

TWrittenMnemonics::TWrittenMnemonics(std::span<const TProgramText> Sources) {
    for (std::size_t k = 0; k < Sources.size(); ++k) {
        const std::vector<std::string>& Code = Sources[k].Lines;
        for (std::size_t n = 0; n < Code.size() && n < MaxLines; ++n) {
            const std::string_view Line = Code[n];
            // Other lines are left out: Of then falls back on the machine's bytes, which show them
            // as written.
            if (EncodingOf(Line) != TLineEncoding::Utf8 || !BeyondAscii(Line.substr(0, OpLength)))
                continue;
            Lines.push_back({static_cast<int>(k + 1), static_cast<int>(n + 1),
                             ParseInstruction(Line),
                             PrintableText(FirstCharacters(Line, TLineEncoding::Utf8, OpLength),
                                           TLineEncoding::Utf8)});
        }
    }
}

std::string TWrittenMnemonics::Of(const TInstruction& I, int Owner, int Line) const {
    const TWritten* Best = nullptr;
    int BestRank = -1;
    for (const TWritten& Written : Lines) {
        if (!(Written.Instruction == I))
            continue;
        // Rank 2 is the same line of the same program, 1 another line of that program, 0 another
        // program. Only equal instructions get this far, so a child whose lines have moved still
        // finds its mnemonic.
        const int Rank = Written.Slot != Owner ? 0 : Written.Line != Line ? 1 : 2;
        // The strict comparison keeps the earliest among equals, and starting from -1 lets a match
        // of rank 0 count.
        if (Rank > BestRank) {
            Best = &Written;
            BestRank = Rank;
        }
    }
    return Best ? Best->Mnemonic : PrintableName(I.OpText());
}

void TStallsTold::Hear(const TExecuted& Step) {
    // Only a kill that succeeded clears the mark, and it clears the victim's cell ahead, not the
    // killer's own.
    if (Step.Instruction.OpCode() == TOpCode::Kll && Step.Outcome == TOutcome::Done)
        Told[static_cast<std::size_t>(Step.AheadY - 1)] &= ~TField::CellBit(Step.AheadX);
}

bool TStallsTold::Tell(const TExecuted& Step) {
    if (Step.Outcome != TOutcome::Stalled)
        return true;
    // Rows are counted from 0 and cells from 1, so y must be at least 1 and no more than
    // MaxFieldSize.
    std::uint64_t& Row = Told[static_cast<std::size_t>(Step.y - 1)];
    if (Row & TField::CellBit(Step.x))
        return false;
    // The mark makes the next call for this cell answer false, so Tell should be asked only once
    // for a step.
    Row |= TField::CellBit(Step.x);
    return true;
}

void TraceGame(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
               const TTraceOptions& Options, std::string& Out,
               const std::function<void(std::string&)>& Write, const std::function<bool()>& Stop) {
    TTracer Tracer(S, Options, CycleLimit, Out, Write);
    PlayTimedGame(S, Seed, CycleLimit, {}, &Tracer, Stop);
    // Stop is asked again after the game, so it must go on answering true once it has.
    // TOutput::Failed does, since the error is not reset.
    if (!(Stop && Stop()))
        AppendOutcome(Out, S);
}

TRun DefineTrace(TCommandLine& Line) {
    // The parser fills these options later and the returned function reads them, so that function
    // shares their ownership.
    auto O = std::make_shared<TTraceCommandOptions>();
    AddSeedAndField(Line, O->Game);
    AddCycles(Line, O->Game);
    Line.Number("--from", O->From, "C", "Tell the cycles from C on (default 1)", 1, INT32_MAX);
    Line.Number("--only", O->Only, "K", "Tell only the processes of program K (its slot)", 1,
                MaxPrograms);
    Line.Files(O->Files, PlayedFiles);
    return [O] { return TraceCommand(*O); };
}

} // namespace kvirlan
