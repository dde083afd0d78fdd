/*
 * Implements TDatabase over a single SQLite connection and chooses where the database lives by
 * default. Query does the main work: it prepares a statement, binds the values, steps through the
 * rows and returns them as text or null, so no statement outlives the call. Begin and Commit go
 * through Query too, while Script hands a whole text of statements to SQLite. Errors surface as
 * TDatabaseError.
 */
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "hill/database.h"

namespace kvirlan::hill {

namespace {

// One SQLite connection. The store calls it from one thread at a time.
class TSqlite final : public TDatabase {
  public:
    explicit TSqlite(const std::string& Path) {
        if (sqlite3_open_v2(Path.c_str(), &Db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // The text belongs to the handle, so it is copied before the close. A failed open can
            // still leave a handle to close, and closing null does nothing.
            const std::string Message = Db ? sqlite3_errmsg(Db) : "out of memory";
            sqlite3_close(Db);
            throw TDatabaseError("cannot open " + Path + ": " + Message);
        }
        sqlite3_busy_timeout(Db, 10000);
        Query("PRAGMA journal_mode=WAL", {});
        Query("PRAGMA synchronous=NORMAL", {});
        // SQLite keeps this setting per connection, so it is repeated at each open.
        Query("PRAGMA foreign_keys=ON", {});
    }
    ~TSqlite() override { sqlite3_close(Db); }

    TDialect Dialect() const override { return TDialect::Sqlite; }

    std::vector<TRow> Query(std::string_view Sql, const std::vector<TValue>& Params) override {
        sqlite3_stmt* Statement = nullptr;
        if (sqlite3_prepare_v2(Db, Sql.data(), static_cast<int>(Sql.size()), &Statement, nullptr) !=
            SQLITE_OK)
            Fail();
        struct TFinalize {
            sqlite3_stmt* S;
            ~TFinalize() { sqlite3_finalize(S); }
        } Finalize{Statement};
        // $N is a named parameter to SQLite; each is bound by its name, so
        // that one may stand twice or out of order.
        for (std::size_t i = 0; i < Params.size(); ++i) {
            const std::string Name = "$" + std::to_string(i + 1);
            const int Index = sqlite3_bind_parameter_index(Statement, Name.c_str());
            // The SQL has no parameter of this name, so the spare value is passed over.
            if (Index == 0)
                continue;
            int Status = SQLITE_OK;
            if (const auto* Number = std::get_if<std::int64_t>(&Params[i]))
                Status = sqlite3_bind_int64(Statement, Index, *Number);
            else if (const auto* String = std::get_if<std::string>(&Params[i]))
                Status = sqlite3_bind_text(Statement, Index, String->data(),
                                           static_cast<int>(String->size()), SQLITE_TRANSIENT);
            else
                Status = sqlite3_bind_null(Statement, Index);
            if (Status != SQLITE_OK)
                Fail();
        }
        std::vector<TRow> Rows;
        for (;;) {
            const int Status = sqlite3_step(Statement);
            if (Status == SQLITE_DONE)
                break;
            if (Status != SQLITE_ROW)
                Fail();
            TRow Row;
            const int Columns = sqlite3_column_count(Statement);
            for (int c = 0; c < Columns; ++c) {
                if (sqlite3_column_type(Statement, c) == SQLITE_NULL) {
                    Row.emplace_back();
                    continue;
                }
                // Text first, then the size: the read may convert the value, and the byte count
                // must be that of the converted form.
                const auto* Bytes = sqlite3_column_text(Statement, c);
                const int Size = sqlite3_column_bytes(Statement, c);
                Row.emplace_back(std::string(reinterpret_cast<const char*>(Bytes),
                                             static_cast<std::size_t>(Size)));
            }
            Rows.push_back(std::move(Row));
        }
        return Rows;
    }

    void Script(const std::string& Sql) override {
        char* Message = nullptr;
        if (sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, &Message) != SQLITE_OK) {
            const std::string Text = Message ? Message : "unknown error";
            sqlite3_free(Message);
            throw TDatabaseError("SQLite: " + Text);
        }
    }
    // Takes the write lock at once, so that a transaction which reads first can't fail later on
    // upgrading its lock.
    void Begin() override { Query("BEGIN IMMEDIATE", {}); }
    void Commit() override { Query("COMMIT", {}); }
    // SQLite may have rolled back by itself after a severe error, which the autocommit test
    // detects. The result is ignored, so the exception that led here is not replaced.
    void Rollback() override {
        if (!sqlite3_get_autocommit(Db))
            sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

  private:
    [[noreturn]] void Fail() {
        // The flag passed below is true for a duplicate key; a foreign key failure, for one,
        // leaves it false.
        const int Code = sqlite3_extended_errcode(Db);
        throw TDatabaseError(std::string("SQLite: ") + sqlite3_errmsg(Db),
                             Code == SQLITE_CONSTRAINT_UNIQUE ||
                                 Code == SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    sqlite3* Db = nullptr;
};

} // namespace

std::unique_ptr<TDatabase> OpenSqlite(const std::string& Path) {
    return std::make_unique<TSqlite>(Path);
}

std::string DefaultDatabaseUrl() {
    namespace fs = std::filesystem;
    fs::path Folder;
    if (const char* Data = std::getenv("XDG_DATA_HOME"); Data && *Data)
        Folder = Data;
    else if (const char* Home = std::getenv("HOME"); Home && *Home)
        Folder = fs::path(Home) / ".local" / "share";
    else
        Folder = ".";
    Folder /= "kvirlan";
    std::error_code Error;
    // A failure does not throw here. With HOME=/home/u and XDG_DATA_HOME unset or empty, the
    // result is sqlite:/home/u/.local/share/kvirlan/hill.db.
    fs::create_directories(Folder, Error);
    return "sqlite:" + (Folder / "hill.db").string();
}

} // namespace kvirlan::hill
