#include "records.h"

namespace kvirlan {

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
