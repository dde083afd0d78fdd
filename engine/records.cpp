#include "records.h"

#include <bit>

namespace kvirlan {

bool TField::OccupancyAgrees(int Size) const {
    for (int y = 1; y <= MaxFieldSize; ++y) {
        if ((OccupiedRow(y) != 0) != ((OccupiedRows() & CellBit(y)) != 0))
            return false;
        if ((OccupiedRow(y) & ~WrittenRow(y)) != 0)
            return false;
        for (int x = 1; y <= Size && x <= Size; ++x)
            if (At(x, y).Free == ((OccupiedRow(y) & CellBit(x)) != 0))
                return false;
    }
    int Count = 0;
    for (const std::uint64_t Row : B.Written)
        Count += std::popcount(Row);
    return Count == B.WrittenCells;
}

TField::TField() {
    for (std::size_t Cell = 0; Cell < Cells.size(); ++Cell)
        Cells[Cell].CodeBlock = static_cast<std::uint16_t>(Cell);
    Users.fill(1);
}

bool operator==(const TField& L, const TField& R) {
    if (!(L.B == R.B))
        return false;
    for (std::size_t Cell = 0; Cell < L.Cells.size(); ++Cell) {
        const TCell& Left = L.Cells[Cell];
        const TCell& Right = R.Cells[Cell];
        if (!SameRecord(Left, Right) || !(L.CodeOf(Left) == R.CodeOf(Right)))
            return false;
    }
    return true;
}

void TField::RestoreFrom(const TField& Original) {
    for (std::size_t Row = 0; Row < MaxFieldSize; ++Row) {
        for (std::uint64_t Left = B.Written[Row] | Original.B.Written[Row]; Left;
             Left &= Left - 1) {
            const std::size_t Cell = Row * MaxFieldSize + Index(std::countr_zero(Left));
            const TCell& Was = Original.Cells[Cell];
            Cells[Cell] = Was;
            Cells[Cell].CodeBlock = static_cast<std::uint16_t>(Cell);
            // The block of the cell's place holds the lines it held when this
            // field was a copy of Original, or was restored from it, unless
            // it has been written since: where Original's cell names that
            // block too, it holds Original's lines already.
            const bool OwnPlace = Was.CodeBlock == Cell;
            if (!OwnPlace || (Rewritten[Word(Cell)] & Bit(Cell)) != 0)
                Blocks[Cell] = Original.CodeOf(Was);
            if (OwnPlace)
                Rewritten[Word(Cell)] &= ~Bit(Cell);
            else
                MarkRewritten(Cell);
        }
    }
    SettleCode();
    SetBits(Original.Bits());
}

void TField::SettleCode() {
    Users.fill(1);
    FreeCount = 0;
}

bool TField::BlocksAgree() const {
    std::array<int, CellCount> Named{};
    for (const TCell& C : Cells)
        ++Named[C.CodeBlock];
    std::array<bool, CellCount> Free{};
    for (int i = 0; i < FreeCount; ++i) {
        if (Free[FreeBlocks[static_cast<std::size_t>(i)]])
            return false;
        Free[FreeBlocks[static_cast<std::size_t>(i)]] = true;
    }
    for (std::size_t Block = 0; Block < Blocks.size(); ++Block)
        if (Named[Block] != Users[Block] || Free[Block] != (Named[Block] == 0))
            return false;
    return true;
}

void TField::PutProgram(int x, int y, const TProgramRec& Program) {
    TCell& C = At(x, y);
    C.Prog = CarriedOf(Program);
    // The same lines put into cells one after another, as where a field
    // is drawn with many processes of one program, are held once. Only a
    // cell that has held a process may name another place's block.
    const bool Written = (B.Written[Index(y)] & CellBit(x)) != 0;
    if (Written && LastPut < CellCount && Users[LastPut] > 0 && Blocks[LastPut] == Program.Code) {
        if (C.CodeBlock != LastPut)
            ShareCode(C, static_cast<std::uint16_t>(LastPut));
        return;
    }
    OwnCode(C) = Program.Code;
    LastPut = C.CodeBlock;
}

TProgramRec TField::ProgramAt(int x, int y) const {
    const TCell& C = At(x, y);
    TProgramRec Program;
    Program.Regs = C.Prog.Regs;
    Program.Color = C.Prog.Color;
    Program.Code = CodeOf(C);
    Program.Name = C.Prog.Name;
    Program.MaxGeneration = C.Prog.MaxGeneration;
    return Program;
}

void RestoreState(TGameState& S, const TGameState& Original) {
    static_cast<TGameRecords&>(S) = Original;
    static_cast<TGameClocks&>(S) = Original;
    S.Field.RestoreFrom(Original.Field);
}

void SetLargeField(TGameState& S) {
    S.FieldSize = LargeFieldSize;
    S.CellSize = LargeCellSize;
    S.FieldMode = LargeFieldMode;
}

void SetSmallField(TGameState& S) {
    S.FieldSize = SmallFieldSize;
    S.CellSize = SmallCellSize;
    S.FieldMode = SmallFieldMode;
}

} // namespace kvirlan
