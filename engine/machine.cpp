#include "machine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>

#include "random.h"
#include "repeats.h"
#include "rules.h"

namespace kvirlan {

namespace {

// The sweep is compiled twice, with and without an observer. The compiler
// would then call its helpers (a move, a child's creation, the clearing of
// freed cells) rather than inline them in each, which cost the crowded
// field a tenth of its speed; so they are inlined, as in a sweep compiled
// once.
#if defined(__GNUC__)
#define KVIRLAN_INLINE [[gnu::always_inline]] inline
#else
#define KVIRLAN_INLINE inline
#endif

// A process may name any register number from -128 to 127, directly or
// through "#", but only registers 1..12 exist: reading another gives 0 and
// writing one changes nothing.
std::uint8_t ReadRegister(const TRegisters& Regs, int Number) {
    return TRegisters::InRange(Number) ? Regs[Number] : 0;
}

// An operand's value: the number written, or with "#" the content of the
// register that number names.
std::int8_t Operand(const TRegisters& Regs, std::int8_t Written, bool Indirect) {
    return Indirect ? static_cast<std::int8_t>(ReadRegister(Regs, Written)) : Written;
}

// Print hears what the register held and holds now (see TPrinted below).
template <typename TPrint>
void WriteRegister(TRegisters& Regs, int Number, std::uint8_t Value, TPrint& Print) {
    if (TRegisters::InRange(Number)) {
        Print.Wrote(Number, Regs[Number], Value);
        Regs[Number] = Value;
    }
}

// Lines outside 1..100 read as empty instructions: a process whose IP leaves
// its code stalls there, and a child's slice copies them as empty lines.
const TInstruction& CodeLine(const TCode& Code, int Line) {
    static const TInstruction Empty{};
    return TCode::InRange(Line) ? Code[Line] : Empty;
}

// The processes that have acted in this sweep and stand where the sweep has
// still to come, so that it passes them by: a process that moves right or
// down, or a child created there, is already done. A process moves or is
// created at most one row down, so the sweep needs to know this for its own
// row and the row below; bit x for column x, as in the field's occupancy.
class TDone {
  public:
    // The sweep goes on with row y.
    void EnterRow(int y) {
        InRow = y == SweepRow + 1 ? Below : 0;
        Below = 0;
        SweepRow = y;
    }
    // The cells of the current row whose processes have acted.
    std::uint64_t InSweepRow() const { return InRow; }
    // The process at (x, y) has acted: it has just moved there or been
    // created there. Above the sweep's row it does not matter any more.
    void Mark(int x, int y) {
        if (y == SweepRow)
            InRow |= TField::CellBit(x);
        else if (y == SweepRow + 1)
            Below |= TField::CellBit(x);
    }

  private:
    int SweepRow = 0;
    std::uint64_t InRow = 0, Below = 0;
};

// The cell that the process P at (x, y) faces, and its place; Cell is null
// where P faces the edge. Found from tables, with no branch on the direction:
// neighbours face every way, and a branch would be guessed wrong often.
struct TAhead {
    TCell* Cell;
    int x, y;
};

// The column and row steps of the four directions: left, up, right, down.
constexpr std::array<int, 5> StepX{0, -1, 0, 1, 0};
constexpr std::array<int, 5> StepY{0, 0, -1, 0, 1};

TAhead CellAhead(const TGameState& S, TCell& P, int x, int y) {
    // A direction other than 1..4 faces nothing, like the edge.
    const std::size_t d = P.Dir <= DirDown ? P.Dir : 0;
    const int AheadX = d != 0 ? x + StepX[d] : 0;
    const int AheadY = y + StepY[d];
    // Both lie in 1..FieldSize when the larger of the two, less one, is below
    // FieldSize as an unsigned number (0 and below wrap round to large ones).
    const bool Exists =
        std::max(static_cast<unsigned>(AheadX - 1), static_cast<unsigned>(AheadY - 1)) <
        static_cast<unsigned>(S.FieldSize);
    return {Exists ? &P + TField::Step[d] : nullptr, AheadX, AheadY};
}

// P goes on at Line; Print hears by how much its line moved.
template <typename TPrint> void GoTo(TCell& P, std::uint8_t Line, TPrint& Print) {
    Print.Changed((std::uint64_t{Line} - P.IP) * TPrintWeights::Line);
    P.IP = Line;
}

template <typename TPrint> void Next(TCell& P, TPrint& Print) {
    GoTo(P, NextLine(P.IP), Print);
}

// The whole process, Done included, steps into the free cell ahead and its
// old cell is free; that cell keeps everything else as it was.
KVIRLAN_INLINE void MoveProcess(TGameState& S, TDone& Done, const TCell& P, int x, int y,
                                const TAhead& Ahead) {
    *Ahead.Cell = P;
    S.Field.Occupy(Ahead.x, Ahead.y);
    Done.Mark(Ahead.x, Ahead.y);
    S.Field.Vacate(x, y);
}

// A child made by "crt" in the free cell ahead. It holds the parent's lines
// IP + A .. IP + B, counted from the "crt" line itself, as its lines 1, 2, ...
// Everything creation does not write (name, registers, the lines after the
// slice) stays as the cell's last occupant left it.
KVIRLAN_INLINE void CreateChild(TGameState& S, TDone& Done, const TCell& Parent,
                                const TAhead& Ahead, std::int8_t A, std::int8_t B) {
    TCell& Child = *Ahead.Cell;
    S.Field.Occupy(Ahead.x, Ahead.y);
    Child.Owner = Parent.Owner;
    const TSlice Slice = CreatedSlice(Parent.IP, A, B);
    for (int n = 1; n <= Slice.Kept; ++n)
        Child.Prog.Code[n] = CodeLine(Parent.Prog.Code, Slice.First + n - 1);
    Child.Prog.Color = Parent.Prog.Color;
    Child.Done = true;
    Done.Mark(Ahead.x, Ahead.y);
    Child.Dir = Parent.Dir;
    Child.IP = 1;
    Child.Generation = Parent.Generation + 1;
    if (S.Programs[Child.Owner].MaxGeneration < Child.Generation)
        S.Programs[Child.Owner].MaxGeneration = Child.Generation;
    ++S.ProcessCount[Child.Owner];
}

// What the sweep tells its observer. The plain sweep has TUnwatched, whose
// every operation is empty, so that the compiler leaves out what they would
// record; TWatched fills in one TExecuted per instruction and hands it on.
struct TUnwatched {
    static constexpr bool Watching = false;
    void Begin(int, int, const TCell&, const TInstruction&, std::int8_t, std::int8_t) {}
    void Ahead(const TAhead&, TOutcome) {}
    void Killed(std::uint8_t) {}
    void WroteA(const TRegisters&) {}
    void Wrote(const TRegisters&, int) {}
    void Created(std::int32_t) {}
    void End(const TCell&) {}
};

class TWatched {
  public:
    static constexpr bool Watching = true;
    explicit TWatched(TMachineObserver& Observer) : O(Observer) {}
    void Begin(int x, int y, const TCell& P, const TInstruction& I, std::int8_t A, std::int8_t B) {
        E = TExecuted{};
        E.x = x;
        E.y = y;
        E.Owner = P.Owner;
        E.Line = P.IP;
        E.Instruction = I;
        E.A = A;
        E.B = B;
        E.Outcome = I.OpCode == TOpCode::None ? TOutcome::Stalled : TOutcome::Done;
    }
    void Ahead(const TAhead& Cell, TOutcome Outcome) {
        E.AheadX = Cell.Cell ? Cell.x : 0;
        E.AheadY = Cell.Cell ? Cell.y : 0;
        E.Outcome = Outcome;
    }
    void Killed(std::uint8_t Victim) { E.Victim = Victim; }
    // The register that A named before the instruction wrote it.
    void WroteA(const TRegisters& Regs) { Wrote(Regs, E.A); }
    void Wrote(const TRegisters& Regs, int Number) {
        E.Register = Number;
        E.Written = TRegisters::InRange(Number);
        E.Value = ReadRegister(Regs, Number);
    }
    void Created(std::int32_t Generation) { E.Generation = Generation; }
    // The process, in the cell it acted from, after acting (a process that
    // moved left a copy of itself there).
    void End(const TCell& P) {
        E.NextIP = P.IP;
        E.Dir = P.Dir;
        O.Executed(E);
    }

  private:
    TMachineObserver& O;
    TExecuted E;
};

// What the sweep keeps of the fingerprint of the living processes, a sum
// of their shares, each linear in the words that make it (repeats.h). The
// plain sweep keeps none. TPrinted adds to the sum what every instruction
// changes of its own process (its line, Done, direction, a register, its
// place), which it knows without reading the cell back, and takes out the
// share of a process that is killed and adds that of a child: at the end of
// the sweep the sum is that of the processes then living.
struct TUnprinted {
    void Changed(std::uint64_t) {}
    void Wrote(int, std::uint8_t, std::uint8_t) {}
    void Killed(const TCell&, int, int) {}
    void Born(const TCell&, int, int) {}
};

class TPrinted {
  public:
    explicit TPrinted(std::uint64_t& Into) : Kept(Into), Sum(Into) {}
    ~TPrinted() { Kept = Sum; }
    TPrinted(const TPrinted&) = delete;
    TPrinted& operator=(const TPrinted&) = delete;

    // The acting process's share changed by Delta.
    void Changed(std::uint64_t Delta) { Sum += Delta; }
    void Wrote(int Number, std::uint8_t Old, std::uint8_t New) {
        Sum += (std::uint64_t{New} - Old) * TPrintWeights::Register(Number);
    }
    void Killed(const TCell& Victim, int x, int y) { Sum -= ProcessPrint(Victim, x, y); }
    void Born(const TCell& Child, int x, int y) { Sum += ProcessPrint(Child, x, y); }

  private:
    std::uint64_t& Kept;
    std::uint64_t Sum;
};

// The process P at (x, y) executes I, the line at its IP, whose OpCode the
// sweep has read already and hands over as Op (see SweepField), and tells
// Watch what it did and Print how it changed.
template <typename TWatch, typename TPrint>
void Execute(TGameState& S, TDone& Done, TCell& P, const TInstruction& I, TOpCode Op, int x, int y,
             TWatch& Watch, TPrint& Print) {
    TRegisters& Regs = P.Prog.Regs;
    // Every instruction sets Done; a line that is no instruction does
    // nothing at all, and the sweep begins with Done clear.
    const bool Acts = Op != TOpCode::None;
    Print.Changed((std::uint64_t{Acts} - P.Done) * TPrintWeights::Done);
    P.Done = Acts;

    // Operands are 8 bits. Where one is used as a number (a register number,
    // a range, an offset) it is read as signed. Reading an operand changes
    // nothing, so each instruction reads the ones it uses where it uses them:
    // there, whether an operand names a register is much the same from one
    // execution to the next, and the processor guesses it right.
    const auto A = [&] { return Operand(Regs, I.A, I.AIndirect); };
    const auto B = [&] { return Operand(Regs, I.B, I.BIndirect); };
    if constexpr (TWatch::Watching)
        Watch.Begin(x, y, P, I, A(), B());

    switch (Op) {
    case TOpCode::Mov: {
        Next(P, Print);
        const TAhead Ahead = CellAhead(S, P, x, y);
        const bool Moves = Ahead.Cell && Ahead.Cell->Free;
        Watch.Ahead(Ahead, Moves        ? TOutcome::Done
                           : Ahead.Cell ? TOutcome::Occupied
                                        : TOutcome::Edge);
        if (Moves) {
            Print.Changed(
                (TPrintWeights::PlaceOf(Ahead.x, Ahead.y) - TPrintWeights::PlaceOf(x, y)) *
                TPrintWeights::Place);
            MoveProcess(S, Done, P, x, y, Ahead);
        }
        break;
    }
    case TOpCode::Trn: {
        const std::uint8_t Turned = TurnedDir(P.Dir, A());
        Print.Changed((std::uint64_t{Turned} - P.Dir) * TPrintWeights::Dir);
        P.Dir = Turned;
        Next(P, Print);
        break;
    }
    case TOpCode::Jmp:
        GoTo(P, JumpLine(P.IP, A()), Print);
        break;
    case TOpCode::Rnd:
        // Every "rnd" advances the generator one step, whatever its range.
        WriteRegister(Regs, A(), RandomValue(GameRandom(S, RandomRange(B()))), Print);
        Watch.WroteA(Regs);
        Next(P, Print);
        break;
    case TOpCode::Set:
        WriteRegister(Regs, A(), static_cast<std::uint8_t>(B()), Print);
        Watch.WroteA(Regs);
        Next(P, Print);
        break;
    case TOpCode::Cmp:
        GoTo(P, CompareLine(P.IP, CompareEqual(A(), B())), Print);
        break;
    case TOpCode::Kll: {
        // A process attacked from behind or from the side is removed; two
        // processes face to face cannot kill each other.
        const TAhead Ahead = CellAhead(S, P, x, y);
        if (Ahead.Cell && !Ahead.Cell->Free && !FacesKiller(P.Dir, Ahead.Cell->Dir)) {
            Watch.Ahead(Ahead, TOutcome::Done);
            Watch.Killed(Ahead.Cell->Owner);
            Print.Killed(*Ahead.Cell, Ahead.x, Ahead.y);
            S.Field.Vacate(Ahead.x, Ahead.y);
            --S.ProcessCount[Ahead.Cell->Owner];
        } else if constexpr (TWatch::Watching) {
            Watch.Ahead(Ahead, !Ahead.Cell        ? TOutcome::Edge
                               : Ahead.Cell->Free ? TOutcome::Free
                                                  : TOutcome::FacesUs);
        }
        Next(P, Print);
        break;
    }
    case TOpCode::Add: {
        const std::int8_t Target = A();
        WriteRegister(
            Regs, Target,
            static_cast<std::uint8_t>(ReadRegister(Regs, Target) + static_cast<std::uint8_t>(B())),
            Print);
        Watch.WroteA(Regs);
        Next(P, Print);
        break;
    }
    case TOpCode::Scn: {
        // At the edge the process looks at its own cell, and the answer is
        // the edge's whatever it sees there: a choice between values again.
        const TAhead Ahead = CellAhead(S, P, x, y);
        const TCell& Seen = Ahead.Cell ? *Ahead.Cell : P;
        WriteRegister(Regs, ScanRegister, ScanAnswer(!Ahead.Cell, Seen.Free, Seen.Owner == P.Owner),
                      Print);
        Watch.Ahead(Ahead, TOutcome::Done);
        Watch.Wrote(Regs, ScanRegister);
        Next(P, Print);
        break;
    }
    case TOpCode::Crt: {
        const TAhead Ahead = CellAhead(S, P, x, y);
        const bool Creates = Ahead.Cell && Ahead.Cell->Free;
        Watch.Ahead(Ahead, Creates      ? TOutcome::Done
                           : Ahead.Cell ? TOutcome::Occupied
                                        : TOutcome::Edge);
        if (Creates) {
            CreateChild(S, Done, P, Ahead, A(), B());
            Watch.Created(Ahead.Cell->Generation);
            Print.Born(*Ahead.Cell, Ahead.x, Ahead.y);
        }
        Next(P, Print);
        break;
    }
    case TOpCode::None:
        break; // the process stalls on this line for good
    }
    Watch.End(P);
}

// The line a process will execute and its instruction, read ahead.
//
// Which case of the machine's switch a process takes is the one guess the
// processor gets wrong most often: neighbouring processes run different
// lines. It finds out only once it has the instruction in hand, and the
// later it has it, the more a wrong guess costs. So the sweep reads the
// next process's instruction before the current one executes. Nothing a
// process does can change another's IP or code lines (a move or a child goes
// only into a free cell); it can only remove the next process, and then the
// sweep does not get to it.
struct TReadAhead {
    TReadAhead() = default;
    // The process in column Column of the row whose first cell is Cells[0].
    TReadAhead(TCell* Cells, int Column)
        : x(Column), Cell(&Cells[Column - 1]), Line(&CodeLine(Cell->Prog.Code, Cell->IP)),
          Op(Line->OpCode) {}
    int x = 0;
    TCell* Cell = nullptr;
    const TInstruction* Line = nullptr;
    TOpCode Op = TOpCode::None;
};

// A sweep begins with Done := false on every cell of the square. Only two
// kinds of cell can have it set: an occupied cell, whose Done is written
// when the sweep reaches it (nothing reads it before), and a cell freed
// since the last sweep (by a move or a kill), whose Done is cleared here.
// The other free cells have had it cleared already.
// A cell freed and filled again in the last sweep (a child born where a
// process was killed, a process stepping into a cell just left) holds a
// living process, whose Done is cleared here too: Print hears of it.
template <typename TPrint> KVIRLAN_INLINE void ClearDoneOfFreedCells(TGameState& S, TPrint& Print) {
    const std::uint64_t InUse = TField::ColumnsUpTo(S.FieldSize);
    for (std::uint64_t Rows = S.Field.VacatedRowsSoFar() & InUse; Rows; Rows &= Rows - 1) {
        const int y = std::countr_zero(Rows);
        for (std::uint64_t Cells = S.Field.VacatedRow(y) & InUse; Cells; Cells &= Cells - 1) {
            TCell& C = S.Field[std::countr_zero(Cells)][y];
            if (!C.Free)
                Print.Changed((0 - std::uint64_t{C.Done}) * TPrintWeights::Done);
            C.Done = false;
        }
    }
    S.Field.ForgetVacated(S.FieldSize);
}

// One sweep, telling Watch what every process does and Print how it
// changes.
template <typename TWatch, typename TPrint>
void Sweep(TGameState& S, TWatch& Watch, TPrint& Print) {
    assert(S.Field.OccupancyAgrees(S.FieldSize));
    ClearDoneOfFreedCells(S, Print);
    // The sweep keeps its own record of the processes that have acted
    // (TDone), which starts empty.
    TDone Done;
    const std::uint64_t InUse = TField::ColumnsUpTo(S.FieldSize);
    // Row by row from the top, left to right within a row. The field changes
    // in place: a process sees the moves, kills and children of every process
    // before it in this order. Which rows hold processes, and which cells of
    // a row, is read anew after every instruction that may have changed
    // them; the sweep goes on with the first occupied cell after the last it
    // visited whose process has not acted, and passes by the rows and cells
    // where no process is.
    for (std::uint64_t RowsLeft = InUse;
         const std::uint64_t Rows = S.Field.OccupiedRows() & RowsLeft;) {
        const int y = std::countr_zero(Rows);
        RowsLeft &= ~(TField::CellBit(y + 1) - 1);
        Done.EnterRow(y);
        TCell* const Cells = &S.Field[1][y]; // Cells[x - 1] is Field[x][y]
        // The cells of the row whose processes are still to act, and the
        // first of them read ahead. Only a move, a kill or a child changes
        // which cells are occupied or done.
        std::uint64_t Waiting = S.Field.OccupiedRow(y) & ~Done.InSweepRow() & InUse;
        TReadAhead Next;
        if (Waiting)
            Next = TReadAhead(Cells, std::countr_zero(Waiting));
        while (Waiting) {
            const TReadAhead This = Next;
            Waiting &= Waiting - 1;
            if (Waiting)
                Next = TReadAhead(Cells, std::countr_zero(Waiting));
            Execute(S, Done, *This.Cell, *This.Line, This.Op, This.x, y, Watch, Print);
            if (ChangesField(This.Op)) {
                Waiting = S.Field.OccupiedRow(y) & ~Done.InSweepRow() & InUse &
                          ~(TField::CellBit(This.x + 1) - 1);
                // The next process may have been killed.
                if (Waiting && std::countr_zero(Waiting) != Next.x)
                    Next = TReadAhead(Cells, std::countr_zero(Waiting));
            }
        }
    }
}

} // namespace

void SweepField(TGameState& S) {
    TUnwatched Unwatched;
    TUnprinted Unprinted;
    Sweep(S, Unwatched, Unprinted);
}

void SweepField(TGameState& S, TMachineObserver& Observer) {
    TWatched Watched(Observer);
    TUnprinted Unprinted;
    Sweep(S, Watched, Unprinted);
}

void SweepField(TGameState& S, std::uint64_t& Print) {
    TUnwatched Unwatched;
    TPrinted Printed(Print);
    Sweep(S, Unwatched, Printed);
}

void ClearField(TGameState& S) {
    assert(S.Field.OccupancyAgrees(S.FieldSize));
    // Only the occupied cells can change.
    const std::uint64_t InUse = TField::ColumnsUpTo(S.FieldSize);
    for (int y = 1; y <= S.FieldSize; ++y)
        for (std::uint64_t Left = S.Field.OccupiedRow(y) & InUse; Left; Left &= Left - 1)
            S.Field.Vacate(std::countr_zero(Left), y);
}

} // namespace kvirlan
