#include "machine.h"

#include "random.h"

namespace kvirlan {

namespace {

// A process may name any register number from -128 to 127, directly or
// through "#", but only registers 1..12 exist: reading another gives 0 and
// writing one changes nothing.
std::uint8_t ReadRegister(const TRegisters& Regs, int Number) {
    return TRegisters::InRange(Number) ? Regs[Number] : 0;
}

void WriteRegister(TRegisters& Regs, int Number, std::uint8_t Value) {
    if (TRegisters::InRange(Number))
        Regs[Number] = Value;
}

// Lines outside 1..100 read as empty instructions: a process whose IP leaves
// its code stalls there, and a child's slice copies them as empty lines.
const TInstruction& CodeLine(const TCode& Code, int Line) {
    static const TInstruction Empty{};
    return TCode::InRange(Line) ? Code[Line] : Empty;
}

constexpr std::uint8_t Opposite(std::uint8_t Dir) {
    return static_cast<std::uint8_t>((Dir + 1) % 4 + 1);
}

// The cell a process at (x, y) faces, or none where it faces the edge.
TCell* CellAhead(TGameState& S, int x, int y, std::uint8_t Dir) {
    switch (Dir) {
    case DirLeft:
        return x > 1 ? &S.Field[x - 1][y] : nullptr;
    case DirUp:
        return y > 1 ? &S.Field[x][y - 1] : nullptr;
    case DirRight:
        return x < S.FieldSize ? &S.Field[x + 1][y] : nullptr;
    case DirDown:
        return y < S.FieldSize ? &S.Field[x][y + 1] : nullptr;
    default:
        return nullptr;
    }
}

void Next(TCell& P) {
    P.IP = static_cast<std::uint8_t>(P.IP + 1);
}

// A child made by "crt" in the free cell ahead. It holds the parent's lines
// IP + A .. IP + B, counted from the "crt" line itself, as its lines 1, 2, ...
// Everything creation does not write (name, registers, the lines after the
// slice) stays as the cell's last occupant left it.
void CreateChild(TGameState& S, const TCell& Parent, TCell& Child, int A, int B) {
    Child.Free = false;
    Child.Owner = Parent.Owner;
    for (int k = A; k <= B; ++k) {
        const int ChildLine = k - A + 1;
        if (TCode::InRange(ChildLine))
            Child.Prog.Code[ChildLine] = CodeLine(Parent.Prog.Code, Parent.IP + k);
    }
    Child.Prog.Color = Parent.Prog.Color;
    Child.Done = true;
    Child.Dir = Parent.Dir;
    Child.IP = 1;
    Child.Generation = Parent.Generation + 1;
    if (S.Programs[Child.Owner].MaxGeneration < Child.Generation)
        S.Programs[Child.Owner].MaxGeneration = Child.Generation;
    ++S.ProcessCount[Child.Owner];
}

// The process at (x, y) executes the instruction at its IP.
void Execute(TGameState& S, int x, int y) {
    TCell& P = S.Field[x][y];
    TRegisters& Regs = P.Prog.Regs;
    const TInstruction& I = CodeLine(P.Prog.Code, P.IP);
    if (I.OpCode == TOpCode::None)
        return; // not an instruction: the process stalls on this line for good

    // Operands are 8 bits. Where one is used as a number (a register number,
    // a range, an offset) it is read as signed.
    const std::int8_t A = I.AIndirect ? static_cast<std::int8_t>(ReadRegister(Regs, I.A)) : I.A;
    const std::int8_t B = I.BIndirect ? static_cast<std::int8_t>(ReadRegister(Regs, I.B)) : I.B;
    P.Done = true;

    switch (I.OpCode) {
    case TOpCode::Mov: {
        Next(P);
        TCell* Target = CellAhead(S, x, y, P.Dir);
        if (Target && Target->Free) {
            *Target = P; // the whole process, Done included, so it does not act again
            P.Free = true;
        }
        break;
    }
    case TOpCode::Trn:
        if (A == 1)
            P.Dir = static_cast<std::uint8_t>(P.Dir % 4 + 1);
        else if (A == 0)
            P.Dir = static_cast<std::uint8_t>((P.Dir + 2) % 4 + 1);
        Next(P);
        break;
    case TOpCode::Jmp:
        P.IP = static_cast<std::uint8_t>(P.IP + A);
        break;
    case TOpCode::Rnd:
        // The range is widened to 32 bits with its sign: a negative range
        // reaches the generator as 2^32 + B. Every "rnd" advances it one step.
        WriteRegister(
            Regs, A,
            static_cast<std::uint8_t>(GameRandom(S, static_cast<std::uint32_t>(std::int32_t{B}))));
        Next(P);
        break;
    case TOpCode::Set:
        WriteRegister(Regs, A, static_cast<std::uint8_t>(B));
        Next(P);
        break;
    case TOpCode::Cmp:
        P.IP = static_cast<std::uint8_t>(
            P.IP + (static_cast<std::uint8_t>(A) == static_cast<std::uint8_t>(B) ? 1 : 2));
        break;
    case TOpCode::Kll: {
        // A process attacked from behind or from the side is removed; two
        // processes face to face cannot kill each other.
        TCell* Target = CellAhead(S, x, y, P.Dir);
        if (Target && !Target->Free && Target->Dir != Opposite(P.Dir)) {
            Target->Free = true;
            --S.ProcessCount[Target->Owner];
        }
        Next(P);
        break;
    }
    case TOpCode::Add:
        WriteRegister(
            Regs, A,
            static_cast<std::uint8_t>(ReadRegister(Regs, A) + static_cast<std::uint8_t>(B)));
        Next(P);
        break;
    case TOpCode::Scn: {
        const TCell* Target = CellAhead(S, x, y, P.Dir);
        Regs[1] = !Target ? 3 : Target->Free ? 0 : Target->Owner == P.Owner ? 1 : 2;
        Next(P);
        break;
    }
    case TOpCode::Crt: {
        TCell* Target = CellAhead(S, x, y, P.Dir);
        if (Target && Target->Free)
            CreateChild(S, P, *Target, A, B);
        Next(P);
        break;
    }
    case TOpCode::None:
        break; // stalls, above
    }
}

} // namespace

void SweepField(TGameState& S) {
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x)
            S.Field[x][y].Done = false;
    // Row by row from the top, left to right within a row. The field changes
    // in place: a process sees the moves, kills and children of every process
    // before it in this order.
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x) {
            const TCell& C = S.Field[x][y];
            if (!C.Free && !C.Done)
                Execute(S, x, y);
        }
}

void ClearField(TGameState& S) {
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x)
            S.Field[x][y].Free = true;
}

} // namespace kvirlan
