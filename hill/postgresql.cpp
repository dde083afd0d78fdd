/*
 * Puts the store's SQL through libpq and hands the rows back as text or null, behind the TDatabase
 * interface that OpenPostgresql returns. Query carries statements with parameters, BEGIN and
 * COMMIT among them, while Script runs whole SQL texts. Both turn a failed result into a
 * TDatabaseError. The InTransaction flag, set by Begin and cleared by Commit and Rollback, tells
 * Query whether a lost connection may be replaced.
 */
#include <libpq-fe.h>

#include <string>

#include "hill/database.h"

namespace kvirlan::hill {

namespace {

// One PostgreSQL connection, parameters sent apart from the statement
// (PQexecParams), results as text. A connection lost between transactions
// (the server restarted) is made again before the next statement; one lost
// inside a transaction fails it, and the store's caller tries again.
class TPostgresql final : public TDatabase {
  public:
    explicit TPostgresql(const std::string& Address) {
        Connection = PQconnectdb(Address.c_str());
        // PQconnectdb returns an object even on failure. The destructor doesn't run when a
        // constructor throws, so it is freed here, after its message is copied out.
        if (PQstatus(Connection) != CONNECTION_OK) {
            const std::string Message = PQerrorMessage(Connection);
            PQfinish(Connection);
            throw TDatabaseError("cannot connect to PostgreSQL: " + Message);
        }
        Query("SET client_min_messages = warning", {});
    }
    ~TPostgresql() override { PQfinish(Connection); }

    TDialect Dialect() const override { return TDialect::Postgresql; }

    std::vector<TRow> Query(std::string_view Sql, const std::vector<TValue>& Params) override {
        // Inside a transaction a fresh connection would run the statement without those before it,
        // so there the statement is left to fail.
        if (!InTransaction && PQstatus(Connection) != CONNECTION_OK)
            PQreset(Connection);
        // Values points into these strings, so the vector gets its full size first; growing it
        // later could move them. A null parameter keeps its nullptr, which libpq sends as NULL.
        std::vector<std::string> Texts(Params.size());
        std::vector<const char*> Values(Params.size(), nullptr);
        for (std::size_t i = 0; i < Params.size(); ++i) {
            if (const auto* Number = std::get_if<std::int64_t>(&Params[i]))
                Texts[i] = std::to_string(*Number);
            else if (const auto* String = std::get_if<std::string>(&Params[i]))
                Texts[i] = *String;
            else
                continue;
            Values[i] = Texts[i].c_str();
        }
        // A string_view need not end in a zero byte, which libpq needs.
        const std::string Statement(Sql);
        PGresult* Result =
            PQexecParams(Connection, Statement.c_str(), static_cast<int>(Params.size()), nullptr,
                         Values.data(), nullptr, nullptr, 0);
        // Frees the result on the throw below as well as on return.
        struct TClear {
            PGresult* R;
            ~TClear() { PQclear(R); }
        } Clear{Result};
        const ExecStatusType Status = PQresultStatus(Result);
        if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK) {
            const char* State = PQresultErrorField(Result, PG_DIAG_SQLSTATE);
            // 23505 is PostgreSQL's unique_violation.
            const bool Unique = State && std::string(State) == "23505";
            throw TDatabaseError(std::string("PostgreSQL: ") + PQerrorMessage(Connection), Unique);
        }
        std::vector<TRow> Rows;
        const int Count = PQntuples(Result), Columns = PQnfields(Result);
        for (int r = 0; r < Count; ++r) {
            TRow Row;
            for (int c = 0; c < Columns; ++c) {
                // PQgetvalue gives an empty string for NULL too, so the two are told apart here.
                if (PQgetisnull(Result, r, c))
                    Row.emplace_back();
                else
                    Row.emplace_back(
                        std::string(PQgetvalue(Result, r, c),
                                    static_cast<std::size_t>(PQgetlength(Result, r, c))));
            }
            Rows.push_back(std::move(Row));
        }
        return Rows;
    }

    // PQexec takes several statements in one text, which PQexecParams does not.
    void Script(const std::string& Sql) override {
        PGresult* Result = PQexec(Connection, Sql.c_str());
        const ExecStatusType Status = PQresultStatus(Result);
        PQclear(Result);
        if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK)
            throw TDatabaseError(std::string("PostgreSQL: ") + PQerrorMessage(Connection));
    }
    void Begin() override {
        Query("BEGIN", {});
        // Set after BEGIN has succeeded, so that BEGIN itself may still reconnect.
        InTransaction = true;
    }
    void Commit() override {
        InTransaction = false;
        Query("COMMIT", {});
    }
    void Rollback() override {
        InTransaction = false;
        // On a lost connection there is nothing to send: the server drops an unfinished
        // transaction by itself.
        if (PQstatus(Connection) == CONNECTION_OK)
            PQclear(PQexec(Connection, "ROLLBACK"));
    }

  private:
    PGconn* Connection = nullptr;
    bool InTransaction = false;
};

} // namespace

std::unique_ptr<TDatabase> OpenPostgresql(const std::string& Url) {
    return std::make_unique<TPostgresql>(Url);
}

} // namespace kvirlan::hill
