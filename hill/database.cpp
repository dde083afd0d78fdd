/*
 * Picks a SQLite or PostgreSQL connection by the URL's prefix, reads columns from text rows, and
 * brings the schema forward step by step, recording the version reached in the database itself.
 */
#include "hill/database.h"

#include <span>

#include "hill/migrations.h"

namespace kvirlan::hill {

std::unique_ptr<TDatabase> OpenSqlite(const std::string& Path);
std::unique_ptr<TDatabase> OpenPostgresql(const std::string& Url);

std::unique_ptr<TDatabase> OpenDatabase(const std::string& Url) {
    if (Url.starts_with("sqlite:"))
        return OpenSqlite(Url.substr(7));
    if (Url.starts_with("postgresql://") || Url.starts_with("postgres://"))
        return OpenPostgresql(Url);
    throw TDatabaseError("unknown database " + Url + " (sqlite:PATH or postgresql://...)");
}

std::int64_t Integer(const TRow& Row, std::size_t Index) {
    if (Index >= Row.size() || !Row[Index])
        return 0;
    return std::stoll(*Row[Index]);
}

std::string Text(const TRow& Row, std::size_t Index) {
    if (Index >= Row.size() || !Row[Index])
        return {};
    return *Row[Index];
}

int Migrate(TDatabase& Db) {
    Db.Script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int Version = 0;
    for (const TMigration& Step : Migrations(Db.Dialect())) {
        Db.Begin();
        try {
            // The version is read again inside each transaction, so a step that another process
            // has already committed is seen and skipped.
            const auto Rows = Db.Query("SELECT COALESCE(MAX(version), 0) FROM schema_version");
            Version = static_cast<int>(Integer(Rows.at(0), 0));
            if (Step.Version > Version) {
                Db.Script(Step.Sql);
                // Recorded in the same transaction as the step's SQL, so a failure undoes both and
                // the next run starts from that step; earlier steps stay committed.
                Db.Query("INSERT INTO schema_version (version) VALUES ($1)",
                         {std::int64_t{Step.Version}});
                Version = Step.Version;
            }
            Db.Commit();
        } catch (...) {
            Db.Rollback();
            throw;
        }
    }
    return Version;
}

} // namespace kvirlan::hill
