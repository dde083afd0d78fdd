#include "records.h"

namespace kvirlan {

bool TField::OccupancyAgrees(int Size) const {
    for (int y = 1; y <= MaxFieldSize; ++y) {
        if ((OccupiedRow(y) != 0) != ((OccupiedRows() & CellBit(y)) != 0))
            return false;
        for (int x = 1; y <= Size && x <= Size; ++x)
            if (At(x, y).Free == ((OccupiedRow(y) & CellBit(x)) != 0))
                return false;
    }
    return true;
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
