// What the hill's tests share: a fresh database on each backend (a SQLite
// file in a temporary folder, or a new database in the throwaway PostgreSQL
// cluster that the tests' fixture starts), and a hill played to its end
// with every round's winner chosen by the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "hill/crypto.h"
#include "hill/database.h"
#include "hill/migrations.h"
#include "hill/service.h"
#include "hill/store.h"

namespace kvirlan::hill::test {

inline std::string PostgresqlBaseUrl() {
    std::ifstream In(KVIRLAN_HILL_POSTGRESQL_URL_FILE);
    std::string Url;
    std::getline(In, Url);
    return Url;
}

// A database of its own for one test, gone with it.
class TTestDatabase {
  public:
    explicit TTestDatabase(const std::string& Kind) : Backend(Kind) {
        const std::string Name = "hill_test_" + RandomHex(6);
        if (Kind == "sqlite") {
            Folder = std::filesystem::temp_directory_path() / Name;
            std::filesystem::create_directories(Folder);
            Url = "sqlite:" + (Folder / "hill.db").string();
            return;
        }
        const std::string Base = PostgresqlBaseUrl();
        if (Base.empty())
            throw std::runtime_error("no PostgreSQL cluster: the tests' fixture did not start one");
        OpenDatabase(Base)->Script("CREATE DATABASE " + Name);
        Database = Name;
        Url = Base;
        Url.replace(Url.find("/postgres?"), 10, "/" + Name + "?");
    }
    ~TTestDatabase() {
        std::error_code Error;
        if (!Folder.empty())
            std::filesystem::remove_all(Folder, Error);
        if (!Database.empty()) {
            try {
                OpenDatabase(PostgresqlBaseUrl())
                    ->Script("DROP DATABASE IF EXISTS " + Database + " WITH (FORCE)");
            } catch (const std::exception&) {
            }
        }
    }
    std::string Backend;
    std::string Url;
    std::filesystem::path Folder;
    std::string Database;
};

inline std::vector<std::string> Backends() {
    return {"sqlite", "postgresql"};
}

// A program kept in the store under its bytes' hash; its name is Name.
inline std::string AddProgram(TStore& Store, const std::string& Name,
                              const std::string& Body = "mov 1 1\n") {
    const std::string Bytes = Name + "\n" + Body;
    const std::string Sha = Sha256Hex(Bytes);
    Store.PutProgram({Sha, Bytes, Name, "[]"});
    return Sha;
}

// Round Round of Job: 1 or 2 for the slot that wins, 0 for a draw.
using TJudge = std::function<int(const TJob& Job, std::uint64_t Round)>;

// Moves the hill on and plays its jobs, each round's winner as Judge says,
// until no challenge is left and no job.
inline void PlayToTheEnd(THillService& Service, const TJudge& Judge) {
    TStore& Store = Service.Store();
    for (int Guard = 0; Guard < 100000; ++Guard) {
        const bool Moved = Service.Advance();
        const auto Job = Store.ClaimJob(Service.Options().Engine, "test", 60);
        if (!Job) {
            if (!Moved)
                return;
            continue;
        }
        TPlayedBlock Block;
        for (std::uint64_t r = 0; r < Job->Rounds; ++r) {
            const int Winner = Judge(*Job, Job->FirstRound + r);
            if (r > 0)
                Block.Games += ',';
            Block.Games += std::to_string(Winner) + ":" + std::to_string(Winner == 0 ? 50000 : 100);
            ++(Winner == 1   ? Block.Count.FirstWins
               : Winner == 2 ? Block.Count.SecondWins
                             : Block.Count.Draws);
            Block.Count.Cycles += Winner == 0 ? 50000 : 100;
        }
        EXPECT_EQ(Store.FinishJob(Job->Id, Job->Lease, Block, "test"), TFinish::Accepted);
    }
    FAIL() << "the hill never came to rest";
}

// A judge by strength: the stronger program wins every round, equals draw.
inline TJudge ByStrength(const std::map<std::string, int>& Strength) {
    return [Strength](const TJob& Job, std::uint64_t) {
        const int A = Strength.at(Job.Pair.Programs.First),
                  B = Strength.at(Job.Pair.Programs.Second);
        return A > B ? 1 : A < B ? 2 : 0;
    };
}

} // namespace kvirlan::hill::test
