// The hill's database, below the store: a connection that runs one
// statement at a time with bound parameters (never text pasted into SQL),
// inside transactions, on SQLite or PostgreSQL. The store writes its SQL once
// for both; where the two speak differently (how a job is claimed, how an
// identity column is made) it asks the connection's dialect.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kvirlan::hill {

// A failure of the database: the connection lost, a full disk, a constraint.
// Unique says that a unique key refused the row.
struct TDatabaseError : std::runtime_error {
    explicit TDatabaseError(const std::string& What, bool IsUnique = false)
        : std::runtime_error(What), Unique(IsUnique) {}
    bool Unique = false;
};

enum class TDialect { Sqlite, Postgresql };

// A parameter: $1, $2, ... in the statement's text, in the order given.
using TValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

// A row of a result, every column as text (NULL as no value), read by the
// store's helpers below.
using TRow = std::vector<std::optional<std::string>>;

class TDatabase {
  public:
    virtual ~TDatabase() = default;
    virtual TDialect Dialect() const = 0;
    virtual std::vector<TRow> Query(std::string_view Sql,
                                    const std::vector<TValue>& Params = {}) = 0;
    // A transaction that writes: on SQLite it takes the write lock at once
    // (BEGIN IMMEDIATE), so that two writers never deadlock half-way.
    // Statements without parameters, one after another (a migration).
    virtual void Script(const std::string& Sql) = 0;
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
};

// Opens sqlite:PATH (the file made where missing, in WAL mode) or
// postgresql://... (as libpq takes it). Throws TDatabaseError.
std::unique_ptr<TDatabase> OpenDatabase(const std::string& Url);

// The default database: $XDG_DATA_HOME/kvirlan/hill.db, or
// ~/.local/share/kvirlan/hill.db, its folder made where missing.
std::string DefaultDatabaseUrl();

// Column Index of Row as a number or text; a NULL as 0 or "".
std::int64_t Integer(const TRow& Row, std::size_t Index);
std::string Text(const TRow& Row, std::size_t Index);

// Brings the schema up to date: applies, each in its own transaction, the
// numbered migrations (compiled in from migrations/DIALECT/NNNN_*.sql) above
// the version that schema_version holds. Returns the version reached.
int Migrate(TDatabase& Db);

} // namespace kvirlan::hill
