#include "machine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "random.h"
#include "repeats.h"
#include "rules.h"

namespace kvirlan {

namespace {

// The sweep is compiled three times: plain, telling an observer, keeping a
// fingerprint. The compiler would then call its helpers (a move, a child's
// creation, the clearing of freed cells, the machine itself) rather than
// inline them in each, which cost the crowded field a tenth of its speed;
// so they are inlined, as in a sweep compiled once. A crowded row, on the
// other hand, is a function of its own (SweepRowInBatches), which leaves
// the compiler the processor's registers for the row's work.
#if defined(__GNUC__)
#define KVIRLAN_INLINE [[gnu::always_inline]] inline
#define KVIRLAN_OUTLINE [[gnu::noinline]]
#else
#define KVIRLAN_INLINE inline
#define KVIRLAN_OUTLINE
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

KVIRLAN_INLINE TAhead CellAhead(const TGameState& S, TCell& P, int x, int y) {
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
    Print.Line(P.IP, Line);
    P.IP = Line;
}

template <typename TPrint> void Next(TCell& P, TPrint& Print) {
    GoTo(P, NextLine(P.IP), Print);
}

// The whole process, Done included, steps into the free cell ahead and its
// old cell is free; that cell keeps everything else as it was.
KVIRLAN_INLINE void MoveProcess(TGameState& S, TDone& Done, const TCell& P, int x, int y,
                                const TAhead& Ahead) {
    S.Field.MoveInto(*Ahead.Cell, P);
    S.Field.Occupy(Ahead.x, Ahead.y);
    Done.Mark(Ahead.x, Ahead.y);
    S.Field.Vacate(x, y);
}

// The lines of a child made in Child by Parent, Slice of its lines, after
// which the lines left in the cell stay. A child that takes its parent's
// lines from line 1 on, in a cell whose lines after the slice are its
// parent's too, holds its parent's code, and shares its block: a breeder's
// children, born into cells it has left or that never held a process,
// mostly do. Any other child writes its lines into a block of its own.
KVIRLAN_INLINE void WriteChildCode(TField& Field, TCell& Child, const TCell& Parent,
                                   const TSlice& Slice) {
    if (Slice.Kept == 0)
        return;
    const TCode& From = Field.CodeOf(Parent);
    if (Slice.First == 1 && Child.CodeBlock != Parent.CodeBlock) {
        const TCode& Left = Field.CodeOf(Child);
        const std::size_t After = static_cast<std::size_t>(Slice.Kept); // lines Kept + 1 .. 100
        if (std::memcmp(Left.Items.data() + After, From.Items.data() + After,
                        (Left.Items.size() - After) * sizeof(TInstruction)) == 0) {
            Field.ShareCode(Child, Parent.CodeBlock);
            return;
        }
    }
    if (Slice.First == 1 && Child.CodeBlock == Parent.CodeBlock)
        return;
    TCode& Code = Field.OwnCode(Child);
    for (int n = 1; n <= Slice.Kept; ++n)
        Code[n] = CodeLine(From, Slice.First + n - 1);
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
    WriteChildCode(S.Field, Child, Parent, CreatedSlice(Parent.IP, A, B));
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
        E.Outcome = I.OpCode() == TOpCode::None ? TOutcome::Stalled : TOutcome::Done;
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
    void Line(std::uint8_t, std::uint8_t) {}
    void Done(bool, bool) {}
    void Dir(std::uint8_t, std::uint8_t) {}
    void Wrote(int, std::uint8_t, std::uint8_t) {}
    void Moved(int, int, int, int) {}
    void Killed(const TCell&, int, int) {}
    void Born(const TCell&, int, int) {}
    void Add(const TUnprinted&) {}
};

struct TPrinted {
    void Line(std::uint8_t Old, std::uint8_t New) {
        Head += (std::uint64_t{New} - Old) << TPrintWords::LineShift;
    }
    void Done(bool Old, bool New) { Head += (std::uint64_t{New} - Old) << TPrintWords::DoneShift; }
    void Dir(std::uint8_t Old, std::uint8_t New) {
        Head += (std::uint64_t{New} - Old) << TPrintWords::DirShift;
    }
    void Wrote(int Number, std::uint8_t Old, std::uint8_t New) {
        Weighed += (std::uint64_t{New} - Old) * TPrintWords::RegisterWeight(Number);
    }
    void Moved(int x, int y, int ToX, int ToY) {
        Weighed += (TPrintWords::PlaceOf(ToX, ToY) - TPrintWords::PlaceOf(x, y)) *
                   TPrintWords::PlaceWeight;
    }
    void Killed(const TCell& Victim, int x, int y) { Weighed -= ProcessPrint(Victim, x, y); }
    void Born(const TCell& Child, int x, int y) { Weighed += ProcessPrint(Child, x, y); }
    void Add(const TPrinted& Part) {
        Head += Part.Head;
        Weighed += Part.Weighed;
    }
    std::uint64_t Change() const { return Head * TPrintWords::HeadWeight + Weighed; }

    // By how much the fingerprint changed: the changes of the processes'
    // Head words, which are many and weighed once at the end, and the rest,
    // weighed as they come.
    std::uint64_t Head = 0, Weighed = 0;
};

// How the sweep goes through a row: in order, process after process
// (TInOrder), or in batches (TBatched, below), where a process's "kll" may
// first have to let the process it looks at execute its own instruction.
struct TInOrder {
    template <typename TPrint> void BeforeKill(TGameState&, TDone&, const TAhead&, int, TPrint&) {}
    template <typename TPrint> void BeforeChange(TGameState&, TDone&, int, TPrint&) {}
};

// The process P at (x, y) executes I, the line at its IP, whose OpCode the
// sweep has read already and hands over as Op (see SweepField), and tells
// Watch what it did and Print how it changed. Inlined where it is called,
// so that a call with a known Op compiles to that one case.
template <typename TWatch, typename TPrint, typename TOrder>
KVIRLAN_INLINE void Execute(TGameState& S, TDone& Done, TCell& P, const TInstruction& I, TOpCode Op,
                            int x, int y, TWatch& Watch, TPrint& Print, TOrder& Order) {
    TRegisters& Regs = P.Prog.Regs;
    // Every instruction sets Done; a line that is no instruction does
    // nothing at all, and the sweep begins with Done clear.
    const bool Acts = Op != TOpCode::None;
    Print.Done(P.Done, Acts);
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
            Order.BeforeChange(S, Done, x, Print);
            Print.Moved(x, y, Ahead.x, Ahead.y);
            MoveProcess(S, Done, P, x, y, Ahead);
        }
        break;
    }
    case TOpCode::Trn: {
        const std::uint8_t Turned = TurnedDir(P.Dir, A());
        Print.Dir(P.Dir, Turned);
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
        Order.BeforeKill(S, Done, Ahead, x, Print);
        if (Ahead.Cell && !Ahead.Cell->Free && !FacesKiller(P.Dir, Ahead.Cell->Dir)) {
            Watch.Ahead(Ahead, TOutcome::Done);
            Watch.Killed(Ahead.Cell->Owner);
            Order.BeforeChange(S, Done, x, Print);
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
            Order.BeforeChange(S, Done, x, Print);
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
    TReadAhead(const TField& Field, TCell* Cells, int Column)
        : x(Column), Cell(&Cells[Column - 1]), Line(&CodeLine(Field.CodeOf(*Cell), Cell->IP)),
          Op(Line->OpCode()) {}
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
template <typename TPrint>
KVIRLAN_INLINE void ClearDoneOfFreedCells(TGameState& S, std::uint64_t InUse, TPrint& Print) {
    for (std::uint64_t Rows = S.Field.VacatedRowsSoFar() & InUse; Rows; Rows &= Rows - 1) {
        const int y = std::countr_zero(Rows);
        for (std::uint64_t Cells = S.Field.VacatedRow(y) & InUse; Cells; Cells &= Cells - 1) {
            TCell& C = S.Field[std::countr_zero(Cells)][y];
            if (!C.Free)
                Print.Done(C.Done, false);
            C.Done = false;
        }
        S.Field.ForgetVacatedRow(y, InUse);
    }
}

// The waiting processes of row y, whose first cell is Cells[0], one after
// another in scan order. Which cells are occupied, and which done, is read
// anew after every instruction that may have changed them; the row goes on
// with the first occupied cell after the last it visited whose process has
// not acted. With Tell, returns the instructions executed, bit Op for each
// Op (0 without).
template <bool Tell, typename TWatch, typename TPrint>
KVIRLAN_INLINE unsigned SweepRowInOrder(TGameState& S, TDone& Done, TCell* Cells, int y,
                                        std::uint64_t Waiting, std::uint64_t InUse, TWatch& Watch,
                                        TPrint& Print) {
    TInOrder InOrder;
    TReadAhead Next;
    unsigned Executed = 0;
    if (Waiting)
        Next = TReadAhead(S.Field, Cells, std::countr_zero(Waiting));
    while (Waiting) {
        const TReadAhead This = Next;
        Waiting &= Waiting - 1;
        if (Waiting)
            Next = TReadAhead(S.Field, Cells, std::countr_zero(Waiting));
        if constexpr (Tell)
            Executed |= 1u << static_cast<unsigned>(This.Op);
        Execute(S, Done, *This.Cell, *This.Line, This.Op, This.x, y, Watch, Print, InOrder);
        if (ChangesField(This.Op)) {
            Waiting = S.Field.OccupiedRow(y) & ~Done.InSweepRow() & InUse &
                      ~(TField::CellBit(This.x + 1) - 1);
            // The next process may have been killed.
            if (Waiting && std::countr_zero(Waiting) != Next.x)
                Next = TReadAhead(S.Field, Cells, std::countr_zero(Waiting));
        }
    }
    return Executed;
}

// The processes of a row by the instruction each is about to execute: bit
// x of Of[Op] for the process in column x, whose line is Line[x].
struct TSortedRow {
    std::array<std::uint64_t, InstructionTable.size() + 1> Of;
    std::array<const TInstruction*, MaxFieldSize + 1> Line;
};

// How many bits of Bits are set, without the processor's own count, which
// a build for any x86-64 cannot assume.
constexpr int BitCount(std::uint64_t Bits) {
    Bits -= (Bits >> 1) & 0x5555555555555555ull;
    Bits = (Bits & 0x3333333333333333ull) + ((Bits >> 2) & 0x3333333333333333ull);
    Bits = (Bits + (Bits >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<int>((Bits * 0x0101010101010101ull) >> 56);
}

// Every opcode, None included, is its own index into a row's Of.
constexpr std::size_t OpCount = InstructionTable.size() + 1;

// The opcodes, None included, that reach as far as Reach, in the order of
// TOpCode.
template <TReach Reach>
constexpr auto OpsReaching = [] {
    constexpr std::size_t Count = [] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < OpCount; ++i)
            n += ReachOf(static_cast<TOpCode>(i)) == Reach;
        return n;
    }();
    std::array<TOpCode, Count> Ops{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < OpCount; ++i)
        if (ReachOf(static_cast<TOpCode>(i)) == Reach)
            Ops[n++] = static_cast<TOpCode>(i);
    return Ops;
}();

// How a crowded row runs each instruction (SweepRowInBatches), read from
// the instruction table: those that may change the field in scan order;
// the others in batches, first those that look at the field, then those
// that draw, then those that act on their own process alone.
constexpr auto InScanOrder = OpsReaching<TReach::ChangesField>;
constexpr auto Batches = [] {
    constexpr auto Sees = OpsReaching<TReach::SeesField>;
    constexpr auto Draws = OpsReaching<TReach::Draws>;
    constexpr auto Own = OpsReaching<TReach::Own>;
    std::array<TOpCode, Sees.size() + Draws.size() + Own.size()> All{};
    std::size_t n = 0;
    for (const TOpCode Op : Sees)
        All[n++] = Op;
    for (const TOpCode Op : Draws)
        All[n++] = Op;
    for (const TOpCode Op : Own)
        All[n++] = Op;
    return All;
}();
// Every opcode has its place, once: a reach that none of the lists above
// takes would leave its instructions unexecuted.
static_assert(InScanOrder.size() + Batches.size() == OpCount,
              "every instruction must run in scan order or in a batch");
// The draws run as one batch, so that the generator's numbers go to them in
// scan order; a "kll" lets the look at the field run before it as one batch.
constexpr TOpCode DrawingOp = OpsReaching<TReach::Draws>[0];
constexpr TOpCode SeeingOp = OpsReaching<TReach::SeesField>[0];
static_assert(OpsReaching<TReach::Draws>.size() == 1 && OpsReaching<TReach::SeesField>.size() == 1,
              "one instruction draws and one looks at the field");

// No process yet, for each instruction. Copied rather than filled: GCC
// makes a loop that fills the few masks a slow block fill, a copy eleven
// stores.
constexpr std::array<std::uint64_t, OpCount> NoProcesses{};

// Sorts the processes of Occupied, in the row whose first cell is Cells[0],
// of a field of Size columns. A row filled more than half goes from cell to
// cell, which costs fewer instructions than finding each occupied cell from
// the bits.
KVIRLAN_INLINE void SortRow(const TField& Field, const TCell* Cells, std::uint64_t Occupied,
                            int Size, TSortedRow& Row) {
    std::memcpy(Row.Of.data(), NoProcesses.data(), sizeof NoProcesses);
    const auto Sort = [&](const TCell& P, int x) {
        const TInstruction& Line = CodeLine(Field.CodeOf(P), P.IP);
        Row.Line[static_cast<std::size_t>(x)] = &Line;
        Row.Of[static_cast<std::size_t>(Line.OpCode())] |= TField::CellBit(x);
    };
    if (Occupied == TField::ColumnsUpTo(Size)) {
        // A full row, the crowded field's most common: every cell is sorted.
        const TCell* P = Cells;
        for (int x = 1; x <= Size; ++x, ++P)
            Sort(*P, x);
        return;
    }
    if (BitCount(Occupied) > Size / 2) {
        const int Last = 63 - std::countl_zero(Occupied);
        const TCell* P = Cells;
        for (int x = 1; x <= Last; ++x, ++P)
            if (Occupied & TField::CellBit(x))
                Sort(*P, x);
        return;
    }
    for (; Occupied; Occupied &= Occupied - 1) {
        const int x = std::countr_zero(Occupied);
        Sort(Cells[x - 1], x);
    }
}

// The processes of Which, all of them about to execute Op, one after
// another in scan order.
template <TOpCode Op, typename TPrint>
KVIRLAN_INLINE void RunBatch(TGameState& S, TDone& Done, TCell* Cells, int y, std::uint64_t Which,
                             const std::array<const TInstruction*, MaxFieldSize + 1>& Lines,
                             TPrint& Print) {
    TUnwatched Unwatched;
    TInOrder InOrder;
    for (; Which; Which &= Which - 1) {
        const int x = std::countr_zero(Which);
        Execute(S, Done, Cells[x - 1], *Lines[static_cast<std::size_t>(x)], Op, x, y, Unwatched,
                Print, InOrder);
    }
}

// A crowded row in batches. Which case of the machine's switch a process
// takes is the one guess the processor gets wrong most often, at the price
// of some twenty instructions each time; run together, processes that
// execute the same instruction cost none. So the row's waiting processes
// are first sorted by the instruction each is about to execute. Those whose
// instruction may change the field ("mov", "kll", "crt") execute in scan
// order; the others wait and execute instruction by instruction: "scn" and
// "rnd" once no process before them in scan order is left to change the
// field or draw, those that act on the process alone ("trn", "jmp", "set",
// "cmp", "add", or a line that is no instruction) at the end of the row.
//
// That is the game of the sweep in order, process after process:
// - Every waiting process executes one instruction: the one it was sorted
//   by, since nothing another process does changes its line or its code.
// - Of all a process owns, others see only whether its cell is occupied,
//   its program and its direction (a "kll" asks whether the process ahead
//   faces it), and what it leaves in its cell when it is killed (a child
//   born there inherits it). The waiting instructions change none of that
//   but the direction and what is left.
// - A "scn" sees the field as the processes before it have left it: before
//   a process changes the field, the "scn"s before it in the row execute
//   (BeforeChange), and the rest at the end, after every change, which all
//   came before them. The rows above are done; the row below has not begun.
// - The "rnd"s execute in scan order, at the end of the row or, up to one
//   that is about to be killed, before, so that the generator's numbers go
//   to them in scan order.
// - Until its turn a waiting process has done nothing: a "kll" to its left
//   that removes it before its turn (Pending loses it) leaves it as it was,
//   and it does not act. A process to the left of the killer has had its
//   turn: if it is still waiting, it executes its instruction before the
//   "kll" looks at its direction (BeforeKill), so that the kill sees the
//   direction it turned to and, when it dies, leaves behind what it would
//   have left.
// - A process that moves into the row ahead of the sweep, or a child born
//   there, was not waiting when the row was sorted and does not act again.
//   Those that go into the row below are the sweep's as before (TDone).
class TBatched {
  public:
    TBatched(TCell* RowCells, int Row, std::uint64_t Waiting, const TSortedRow& Sorted)
        : Cells(RowCells), y(Row), Pending(Waiting),
          Scans(Sorted.Of[static_cast<std::size_t>(SeeingOp)]),
          Draws(Sorted.Of[static_cast<std::size_t>(DrawingOp)]), Lines(Sorted.Line) {}

    // The process at (x, y) is about to kill what is ahead.
    template <typename TPrint>
    KVIRLAN_INLINE void BeforeKill(TGameState& S, TDone& Done, const TAhead& Ahead, int x,
                                   TPrint& Print) {
        if (!Ahead.Cell || Ahead.y != y || Ahead.x > x || !(Pending & TField::CellBit(Ahead.x)))
            return;
        if (Draws & TField::CellBit(Ahead.x)) {
            Run<DrawingOp>(S, Done, Draws & (TField::CellBit(Ahead.x + 1) - 1), Print);
            return;
        }
        Pending &= ~TField::CellBit(Ahead.x);
        const TInstruction& Line = *Lines[static_cast<std::size_t>(Ahead.x)];
        TUnwatched Unwatched;
        TInOrder InOrder;
        Execute(S, Done, *Ahead.Cell, Line, Line.OpCode(), Ahead.x, y, Unwatched, Print, InOrder);
    }

    // The process at (x, y) is about to change the field.
    template <typename TPrint>
    KVIRLAN_INLINE void BeforeChange(TGameState& S, TDone& Done, int x, TPrint& Print) {
        Run<SeeingOp>(S, Done, Scans & (TField::CellBit(x) - 1), Print);
    }

    // The waiting processes of Which, which all execute Op.
    template <TOpCode Op, typename TPrint>
    KVIRLAN_INLINE void Run(TGameState& S, TDone& Done, std::uint64_t Which, TPrint& Print) {
        Which &= Pending;
        Pending &= ~Which;
        RunBatch<Op>(S, Done, Cells, y, Which, Lines, Print);
    }

    TCell* const Cells;
    const int y;
    std::uint64_t Pending; // the row's processes that have still to act
    const std::uint64_t Scans, Draws;
    const std::array<const TInstruction*, MaxFieldSize + 1>& Lines;
};

template <typename TPrint>
KVIRLAN_OUTLINE void SweepRowInBatches(TGameState& S, TDone& Done, TCell* Cells, int y,
                                       std::uint64_t Waiting, const TSortedRow& Sorted,
                                       TPrint& Kept) {
    // A crowded row is a function of its own, which leaves the compiler the
    // processor's registers for the row's work. Print, its own, is one of
    // them; the one it was handed could, for all the compiler knows, be
    // among the cells written.
    TPrint Print;
    const auto Doing = [&](TOpCode Op) {
        return Sorted.Of[static_cast<std::size_t>(Op)] & Waiting;
    };
    const std::uint64_t InOrder = [&]<std::size_t... i>(std::index_sequence<i...>) {
        return (Doing(InScanOrder[i]) | ...);
    }
    (std::make_index_sequence<InScanOrder.size()>());
    TBatched Batch(Cells, y, Waiting, Sorted);
    TUnwatched Unwatched;
    for (std::uint64_t Next = InOrder & Batch.Pending; Next;) {
        const int x = std::countr_zero(Next);
        Batch.Pending &= ~TField::CellBit(x);
        const TInstruction& Line = *Sorted.Line[static_cast<std::size_t>(x)];
        Execute(S, Done, Cells[x - 1], Line, Line.OpCode(), x, y, Unwatched, Print, Batch);
        // A process killed before its turn does not act.
        Batch.Pending &= S.Field.OccupiedRow(y);
        Next = InOrder & Batch.Pending & ~(TField::CellBit(x + 1) - 1);
    }
    [&]<std::size_t... i>(std::index_sequence<i...>) {
        (Batch.Run<Batches[i]>(S, Done, Doing(Batches[i]), Print), ...);
    }
    (std::make_index_sequence<Batches.size()>());
    Kept.Add(Print);
}

// Whether every one of a sorted row's Waiting processes is about to execute
// the same instruction. Sorting such a row buys nothing: run in order its
// processes take the same case of the machine's switch one after another,
// which the processor guesses right, and the sort's pass over the row's
// cells is spared. So the sweep runs it in order from the next sweep on,
// for as long as it stays so (TField::SweepHint).
// Only a row of many processes is worth the hint: in a row of a few, all
// on the same instruction by chance, the next sweep mostly finds them
// apart again and pays for the wrong guesses in order.
constexpr int HintedFrom = 8;

// Waiting holds a process: the first one's instruction is every one's.
inline bool OneInstruction(const TSortedRow& Row, std::uint64_t Waiting) {
    const TOpCode First = Row.Line[static_cast<std::size_t>(std::countr_zero(Waiting))]->OpCode();
    return (Row.Of[static_cast<std::size_t>(First)] & Waiting) == Waiting;
}

// Whether a row's waiting processes are enough to be worth sorting: three
// or more.
constexpr bool Crowded(std::uint64_t Waiting) {
    const std::uint64_t AfterOne = Waiting & (Waiting - 1);
    return (AfterOne & (AfterOne - 1)) != 0;
}

// A sweep of a field with a crowded row, which it takes in batches, and a
// crowded row that ran in order on the hint, which it tells the hint about.
// A function of its own, called once a sweep, so that a sparse field's
// sweep does without its room for the sorted rows.
template <typename TPrint> KVIRLAN_OUTLINE void SweepCrowdedField(TGameState& S, TPrint& Kept) {
    TPrint Print; // as in SweepRowInBatches
    TUnwatched Unwatched;
    // The sweep keeps its own record of the processes that have acted
    // (TDone), which starts empty.
    TDone Done;
    const std::uint64_t InUse = TField::ColumnsUpTo(S.FieldSize);
    // The crowded rows are sorted before the sweep begins, all of them in
    // one go: the processor then fetches the cells of many rows at once,
    // while each row sorted when its turn comes would wait for its own. A
    // process waits for its turn with the line and code it had when the
    // sweep began, so its row's sorting still holds then; a process that
    // has come into the row since is done, and one killed is gone.
    std::array<TSortedRow, MaxFieldSize> Sorted;
    std::uint64_t SortedRows = 0;
    for (std::uint64_t Rows = S.Field.OccupiedRows() & InUse; Rows; Rows &= Rows - 1) {
        const int y = std::countr_zero(Rows);
        const std::uint64_t Occupied = S.Field.OccupiedRow(y) & InUse;
        if (Crowded(Occupied) && !(S.Field.SweepHint.InOrder & TField::CellBit(y))) {
            SortRow(S.Field, &S.Field[1][y], Occupied, S.FieldSize,
                    Sorted[static_cast<std::size_t>(y - 1)]);
            SortedRows |= TField::CellBit(y);
        }
    }
    for (std::uint64_t RowsLeft = InUse;
         const std::uint64_t Rows = S.Field.OccupiedRows() & RowsLeft;) {
        const int y = std::countr_zero(Rows);
        RowsLeft &= ~(TField::CellBit(y + 1) - 1);
        Done.EnterRow(y);
        TCell* const Cells = &S.Field[1][y]; // Cells[x - 1] is Field[x][y]
        // The cells of the row whose processes are still to act.
        const std::uint64_t Waiting = S.Field.OccupiedRow(y) & ~Done.InSweepRow() & InUse;
        // A row crowded now was crowded, and so sorted, when the sweep began.
        if ((SortedRows & TField::CellBit(y)) && Crowded(Waiting)) {
            const TSortedRow& Row = Sorted[static_cast<std::size_t>(y - 1)];
            if (BitCount(Waiting) >= HintedFrom && OneInstruction(Row, Waiting))
                S.Field.SweepHint.InOrder |= TField::CellBit(y);
            SweepRowInBatches(S, Done, Cells, y, Waiting, Row, Print);
            continue;
        }
        // A row that runs in order on the hint, whose processes turn out to
        // execute more than one instruction, is sorted again next time.
        if (S.Field.SweepHint.InOrder & TField::CellBit(y)) {
            const unsigned Executed =
                SweepRowInOrder<true>(S, Done, Cells, y, Waiting, InUse, Unwatched, Print);
            if ((Executed & (Executed - 1)) != 0)
                S.Field.SweepHint.InOrder &= ~TField::CellBit(y);
            continue;
        }
        SweepRowInOrder<false>(S, Done, Cells, y, Waiting, InUse, Unwatched, Print);
    }
    Kept.Add(Print);
}

// One sweep, telling Watch what every process does and Print how it
// changes. Row by row from the top, left to right within a row. The field
// changes in place: a process sees the moves, kills and children of every
// process before it in this order. The sweep passes by the rows where no
// process is; a sweep that tells what every process does goes through every
// row in order, the others through crowded rows in batches, which play the
// same game (SweepCrowdedField).
template <typename TWatch, typename TPrint> void Sweep(TGameState& S, TWatch& Watch, TPrint& Kept) {
    assert(S.Field.OccupancyAgrees(S.FieldSize));
    TPrint Print; // as in SweepRowInBatches
    const std::uint64_t InUse = TField::ColumnsUpTo(S.FieldSize);
    ClearDoneOfFreedCells(S, InUse, Print);
    if constexpr (!TWatch::Watching) {
        // A crowded row holds three processes or more: a field of fewer,
        // such as the two of a quiet game, has none.
        int Living = 0;
        for (int k = 1; k <= S.ProgramCount; ++k)
            Living += S.ProcessCount[k];
        bool AnyCrowded = false;
        for (std::uint64_t Rows = Living >= 3 ? S.Field.OccupiedRows() & InUse : 0; Rows;
             Rows &= Rows - 1)
            AnyCrowded |= Crowded(S.Field.OccupiedRow(std::countr_zero(Rows)) & InUse);
        if (AnyCrowded) {
            SweepCrowdedField(S, Print);
            Kept.Add(Print);
            return;
        }
    }
    // The sweep keeps its own record of the processes that have acted
    // (TDone), which starts empty.
    TDone Done;
    for (std::uint64_t RowsLeft = InUse;
         const std::uint64_t Rows = S.Field.OccupiedRows() & RowsLeft;) {
        const int y = std::countr_zero(Rows);
        RowsLeft &= ~(TField::CellBit(y + 1) - 1);
        Done.EnterRow(y);
        SweepRowInOrder<false>(S, Done, &S.Field[1][y], y,
                               S.Field.OccupiedRow(y) & ~Done.InSweepRow() & InUse, InUse, Watch,
                               Print);
    }
    Kept.Add(Print);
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
    TPrinted Printed;
    Sweep(S, Unwatched, Printed);
    Print += Printed.Change();
}

void ClearField(TGameState& S) {
    assert(S.Field.OccupancyAgrees(S.FieldSize));
    // Only the occupied cells can change. The walk reads a copy of the
    // bits, which it changes as it goes.
    const std::array<std::uint64_t, MaxFieldSize> Occupied = S.Field.Bits().Occupied;
    ForEachCell(
        Occupied, S.FieldSize, [&](int x, int y) { S.Field.Vacate(x, y); }, S.Field.OccupiedRows());
}

} // namespace kvirlan
