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

void TField::RestoreFrom(const TField& Original) {
    for (std::size_t Row = 0; Row < MaxFieldSize; ++Row) {
        for (std::uint64_t Left = B.Written[Row] | Original.B.Written[Row]; Left;
             Left &= Left - 1) {
            const std::size_t Cell = Row * MaxFieldSize + Index(std::countr_zero(Left));
            Cells[Cell] = Original.Cells[Cell];
        }
    }
    SetBits(Original.Bits());
}

void TField::ForgetVacated(int Size) {
    const std::uint64_t InUse = ColumnsUpTo(Size);
    for (std::uint64_t Left = B.VacatedRows & InUse; Left; Left &= Left - 1) {
        std::uint64_t& Row = B.Vacated[Index(std::countr_zero(Left))];
        Row &= ~InUse;
        if (Row == 0)
            B.VacatedRows &= ~(Left & (0 - Left));
    }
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
