// The schema's migrations, compiled in from migrations/sqlite/ and
// migrations/postgresql/ (NNNN_WHAT.sql, applied in the order of NNNN).
#pragma once

#include <span>

#include "hill/database.h"

namespace kvirlan::hill {

struct TMigration {
    int Version;
    const char* Name;
    const char* Sql;
};

std::span<const TMigration> Migrations(TDialect Dialect);

} // namespace kvirlan::hill
