/*
 * Keeps the hills, tokens, programs, submissions, played blocks and jobs in a database, and
 * carries out the rules for moving them between states. Public methods that touch the database run
 * their SQL through Transaction, which serializes threads on one lock and makes each call atomic.
 * Work flows from EnsureJob, which queues a block, through ClaimJob, which leases it to a worker,
 * to FinishJob, which checks the games and stores the result. BlockWorker undoes the results of a
 * worker whose games disagreed and queues those blocks again. Decide closes a submission and
 * updates the members in one step.
 */
#include "hill/store.h"

#include <chrono>

#include "hill/crypto.h"

namespace kvirlan::hill {

namespace {

using I = std::int64_t;

// A column that is null or beyond the end of the row gives no value, as with the place of a
// submission that is still waiting.
std::optional<int> OptionalInt(const TRow& Row, std::size_t Index) {
    if (Index >= Row.size() || !Row[Index])
        return std::nullopt;
    return static_cast<int>(Integer(Row, Index));
}

// Reads by position, so the order here and in HillColumns must change together.
THill HillOf(const TRow& R) {
    THill H;
    H.Id = Integer(R, 0);
    H.Name = Text(R, 1);
    H.Small = Integer(R, 2) != 0;
    H.Size = static_cast<int>(Integer(R, 3));
    H.Rounds = static_cast<std::uint32_t>(Integer(R, 4));
    H.MaxRounds = static_cast<std::uint32_t>(Integer(R, 5));
    H.Seed = static_cast<std::uint32_t>(Integer(R, 6));
    H.PublishTexts = Integer(R, 7) != 0;
    H.Created = Integer(R, 8);
    H.Engine = Text(R, 9);
    return H;
}
constexpr const char* HillColumns =
    "id, name, small, size, rounds, max_rounds, seed, publish_texts, created, engine";

// Positions follow SubmissionColumns, which Submit also uses in its RETURNING clause, so a new row
// and a stored one are read alike.
TSubmission SubmissionOf(const TRow& R) {
    TSubmission S;
    S.Id = Integer(R, 0);
    S.Hill = Integer(R, 1);
    S.Sha256 = Text(R, 2);
    S.Author = Text(R, 3);
    S.State = Text(R, 4);
    S.Place = OptionalInt(R, 5);
    S.Submitted = Integer(R, 6);
    // Null until Decide writes the time; the field is then left unset.
    if (R.at(7))
        S.Decided = Integer(R, 7);
    return S;
}
constexpr const char* SubmissionColumns =
    "id, hill, sha256, author, state, place, submitted, decided";

// Expects the seven columns first_round, rounds, first_wins, draws, second_wins, cycles, games at
// positions 0 to 6. Queries that need more columns add them after these.
TBlock BlockOf(const TRow& R) {
    TBlock B;
    B.FirstRound = static_cast<std::uint64_t>(Integer(R, 0));
    B.Rounds = static_cast<std::uint64_t>(Integer(R, 1));
    B.Count.FirstWins = static_cast<std::uint64_t>(Integer(R, 2));
    B.Count.Draws = static_cast<std::uint64_t>(Integer(R, 3));
    B.Count.SecondWins = static_cast<std::uint64_t>(Integer(R, 4));
    B.Count.Cycles = static_cast<std::uint64_t>(Integer(R, 5));
    B.Games = Text(R, 6);
    return B;
}

// Gives the values for $1 to $5 in the order engine, small, first, second, seed. Block appends its
// own two as $6 and $7, so a value inserted here would shift them.
std::vector<TValue> KeyValues(const TPairKey& K) {
    return {K.Engine, I{K.Small}, K.Programs.First, K.Programs.Second, I{K.Seed}};
}

} // namespace

// Wall clock seconds since the epoch, not a steady clock, because the times are stored and
// compared again after a restart or by another process.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const char* TokenKindName(TTokenKind Kind) {
    switch (Kind) {
    case TTokenKind::Author:
        return "author";
    case TTokenKind::Worker:
        return "worker";
    case TTokenKind::Admin:
        return "admin";
    }
    // Reached only by a value outside the enumeration, since the switch returns for the three
    // kinds.
    return "author";
}

// Goes through TokenKindName so that the spelling lives in one place. A new kind has to be added
// to this list as well as to the switch, or its stored tokens would not be recognized.
std::optional<TTokenKind> TokenKindOf(std::string_view Name) {
    for (TTokenKind K : {TTokenKind::Author, TTokenKind::Worker, TTokenKind::Admin})
        if (Name == TokenKindName(K))
            return K;
    return std::nullopt;
}

// The tables are brought up to date before another thread can hold the object, so this runs
// without the lock.
TStore::TStore(std::unique_ptr<TDatabase> Database) : Db(std::move(Database)) {
    Migrate(*Db);
}

// Runs Body between Begin and Commit while holding the lock. A normal return commits, even when
// the returned value reports a refusal; only an exception rolls back. Body must not call a method
// that opens a Transaction itself, since that would begin a second one on the same connection. The
// return type is deduced, so the definition has to stand above its uses.
template <typename F> auto TStore::Transaction(F&& Body) {
    // The lock is first tried without waiting, so the clock is read only when another thread holds
    // it and the uncontended path costs little.
    std::unique_lock Guard(Lock, std::try_to_lock);
    if (!Guard.owns_lock()) {
        const auto Start = std::chrono::steady_clock::now();
        Guard.lock();
        // Changed once the lock is held, so two waiting threads do not update the counters at the
        // same time.
        ++Waits;
        WaitNanoseconds +=
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now() - Start)
                                           .count());
    }
    // Counts calls that are about to begin, reads and later rollbacks included.
    ++Transactions;
    // Outside the try block: if beginning fails there is nothing to roll back, and the guard
    // releases the lock as the exception leaves.
    Db->Begin();
    try {
        // A void result can't be stored in a variable, hence two branches. In the other one the
        // result is kept until the commit succeeds, so a failed commit throws and the caller gets
        // no value.
        if constexpr (std::is_void_v<decltype(Body())>) {
            Body();
            Db->Commit();
        } else {
            auto Result = Body();
            Db->Commit();
            return Result;
        }
    } catch (...) {
        Db->Rollback();
        throw;
    }
}

// Hill is a copy; the caller's Id and Created are replaced by the new row's id and the current
// time, and the completed copy is returned.
THill TStore::CreateHill(THill Hill) {
    return Transaction([&] {
        Hill.Created = Now();
        const auto Rows =
            Db->Query("INSERT INTO hills (name, small, size, rounds, max_rounds, seed, "
                      "publish_texts, created, "
                      "engine) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) RETURNING id",
                      {Hill.Name, I{Hill.Small}, I{Hill.Size}, I{Hill.Rounds}, I{Hill.MaxRounds},
                       I{Hill.Seed}, I{Hill.PublishTexts}, Hill.Created, Hill.Engine});
        Hill.Id = Integer(Rows.at(0), 0);
        return Hill;
    });
}

std::optional<THill> TStore::FindHill(const std::string& Name) {
    return Transaction([&]() -> std::optional<THill> {
        const auto Rows =
            Db->Query(std::string("SELECT ") + HillColumns + " FROM hills WHERE name = $1", {Name});
        if (Rows.empty())
            return std::nullopt;
        return HillOf(Rows[0]);
    });
}

// An unknown id changes no row and raises no error.
void TStore::SetHillEngine(std::int64_t Hill, const std::string& Engine) {
    Transaction([&] { Db->Query("UPDATE hills SET engine = $1 WHERE id = $2", {Engine, Hill}); });
}

std::vector<THill> TStore::Hills() {
    return Transaction([&] {
        std::vector<THill> Out;
        for (const TRow& R :
             Db->Query(std::string("SELECT ") + HillColumns + " FROM hills ORDER BY name"))
            Out.push_back(HillOf(R));
        return Out;
    });
}

// The table receives only the hash, so the returned text is the one chance to hand out the token;
// it can't be read back later.
std::string TStore::IssueToken(TTokenKind Kind, const std::string& Name) {
    const std::string Token = RandomHex(32);
    Transaction([&] {
        Db->Query(
            "INSERT INTO tokens (hash, kind, name, revoked, created) VALUES ($1, $2, $3, 0, $4)",
            {Sha256Hex(Token), std::string(TokenKindName(Kind)), Name, Now()});
    });
    return Token;
}

int TStore::RevokeTokens(TTokenKind Kind, const std::string& Name) {
    return Transaction([&] {
        // The test for revoked = 0 makes the count cover tokens revoked by this call: with three
        // live tokens the first call returns 3 and a second returns 0.
        const auto Rows = Db->Query("UPDATE tokens SET revoked = 1 WHERE kind = $1 AND name = $2 "
                                    "AND revoked = 0 RETURNING hash",
                                    {std::string(TokenKindName(Kind)), Name});
        return static_cast<int>(Rows.size());
    });
}

// Hashes the given token the same way as IssueToken and looks for that hash. Unknown, revoked and
// unrecognized kinds all give the same empty answer.
std::optional<TTokenOwner> TStore::Authenticate(const std::string& Token) {
    return Transaction([&]() -> std::optional<TTokenOwner> {
        const auto Rows = Db->Query("SELECT kind, name FROM tokens WHERE hash = $1 AND revoked = 0",
                                    {Sha256Hex(Token)});
        if (Rows.empty())
            return std::nullopt;
        const auto Kind = TokenKindOf(Text(Rows[0], 0));
        if (!Kind)
            return std::nullopt;
        return TTokenOwner{*Kind, Text(Rows[0], 1)};
    });
}

void TStore::PutProgram(const TProgram& P) {
    Transaction([&] {
        // A program that is already stored keeps its first name and remarks. The bytes go in as
        // hex, because values are bound as text, integer or null.
        Db->Query("INSERT INTO programs (sha256, bytes, name, remarks) VALUES ($1, $2, $3, $4) "
                  "ON CONFLICT DO NOTHING",
                  {P.Sha256, HexOf(P.Bytes), P.Name, P.Remarks});
    });
}

// Looks in the memory cache first, then in the database. No method here updates a stored program,
// so cached copies need no invalidation. A miss is not remembered, and a program put in later is
// therefore found.
std::optional<TProgram> TStore::Program(const std::string& Sha256) {
    {
        // This lock is held for the lookup alone and let go before the transaction, so cache hits
        // do not wait for the database. Two threads may both read the same missing program; the
        // second emplace then changes nothing.
        std::lock_guard Guard(ProgramLock);
        if (const auto Found = Programs.find(Sha256); Found != Programs.end())
            return Found->second;
    }
    auto Read = Transaction([&]() -> std::optional<TProgram> {
        const auto Rows = Db->Query(
            "SELECT sha256, bytes, name, remarks FROM programs WHERE sha256 = $1", {Sha256});
        if (Rows.empty())
            return std::nullopt;
        return TProgram{Text(Rows[0], 0), BytesOfHex(Text(Rows[0], 1)).value_or(""),
                        Text(Rows[0], 2), Text(Rows[0], 3)};
    });
    if (Read) {
        std::lock_guard Guard(ProgramLock);
        // At most 8 KiB each; an archive of thousands is read again.
        if (Programs.size() >= 4096)
            Programs.clear();
        Programs.emplace(Sha256, *Read);
    }
    return Read;
}

// The duplicate test, the count and the insert share a transaction, so two threads can't both take
// the last free place in an author's queue.
TStore::TSubmitOutcome TStore::Submit(std::int64_t Hill, const std::string& Sha256,
                                      const std::string& Author, int MaxQueued) {
    return Transaction([&] {
        TSubmitOutcome Out;
        const auto Existing = Db->Query(std::string("SELECT ") + SubmissionColumns +
                                            " FROM submissions WHERE hill = $1 AND sha256 = $2",
                                        {Hill, Sha256});
        // Tested before the limit, so sending the same program again returns the existing
        // submission, whatever its state, even when the author's queue is full.
        if (!Existing.empty()) {
            Out.Submission = SubmissionOf(Existing[0]);
            Out.Duplicate = true;
            return Out;
        }
        const auto Waiting = Db->Query("SELECT COUNT(*) FROM submissions WHERE author = $1 AND "
                                       "state IN ('queued', 'playing')",
                                       {Author});
        // The count covers the author's waiting submissions on all hills. With MaxQueued 3, two
        // waiting let this one in and three refuse it; 0 refuses any new one.
        if (Integer(Waiting.at(0), 0) >= MaxQueued) {
            Out.QueueFull = true;
            return Out;
        }
        const auto Rows = Db->Query(
            std::string("INSERT INTO submissions (hill, sha256, author, state, submitted) "
                        "VALUES ($1, $2, $3, 'queued', $4) RETURNING ") +
                SubmissionColumns,
            {Hill, Sha256, Author, Now()});
        Out.Submission = SubmissionOf(Rows.at(0));
        return Out;
    });
}

std::optional<TSubmission> TStore::Submission(std::int64_t Id) {
    return Transaction([&]() -> std::optional<TSubmission> {
        const auto Rows = Db->Query(
            std::string("SELECT ") + SubmissionColumns + " FROM submissions WHERE id = $1", {Id});
        if (Rows.empty())
            return std::nullopt;
        return SubmissionOf(Rows[0]);
    });
}

// Ids give the order, so the submission with the lowest id comes first, whether it is queued or
// already playing.
std::vector<TSubmission> TStore::Queue(std::int64_t Hill) {
    return Transaction([&] {
        std::vector<TSubmission> Out;
        for (const TRow& R :
             Db->Query(std::string("SELECT ") + SubmissionColumns +
                           " FROM submissions WHERE hill = $1 AND state IN ('queued', 'playing') "
                           "ORDER BY id",
                       {Hill}))
            Out.push_back(SubmissionOf(R));
        return Out;
    });
}

// Hill 0 drops the filter by hill. Unlike Queue, this also returns submissions that were decided.
std::vector<TSubmission> TStore::Submissions(std::int64_t Hill, const std::string& Sha256) {
    return Transaction([&] {
        std::vector<TSubmission> Out;
        for (const TRow& R : Db->Query(std::string("SELECT ") + SubmissionColumns +
                                           " FROM submissions WHERE (hill = $1 OR $1 = 0) AND "
                                           "(sha256 = $2 OR $2 = '') ORDER BY id",
                                       {Hill, Sha256}))
            Out.push_back(SubmissionOf(R));
        return Out;
    });
}

void TStore::MarkPlaying(std::int64_t Submission) {
    Transaction([&] {
        // The test on the state makes a repeated call harmless and keeps a decided submission from
        // going back into play.
        Db->Query("UPDATE submissions SET state = 'playing' WHERE id = $1 AND state = 'queued'",
                  {Submission});
    });
}

// With ActiveOnly, $2 is 1 and the row's own active flag must hold; otherwise $2 is 0 and former
// members come too. The author is taken from the submission that brought the program in.
std::vector<TMember> TStore::Members(std::int64_t Hill, bool ActiveOnly) {
    return Transaction([&] {
        std::vector<TMember> Out;
        for (const TRow& R :
             Db->Query("SELECT m.sha256, m.submission, s.author, m.age, m.active, m.entered, "
                       "m.left_at FROM members m JOIN submissions s ON s.id = m.submission "
                       "WHERE m.hill = $1 AND (m.active = 1 OR $2 = 0) ORDER BY m.submission",
                       {Hill, I{ActiveOnly}})) {
            TMember M;
            M.Sha256 = Text(R, 0);
            M.Submission = Integer(R, 1);
            M.Author = Text(R, 2);
            M.Age = static_cast<int>(Integer(R, 3));
            M.Active = Integer(R, 4) != 0;
            M.Entered = Integer(R, 5);
            if (R.at(6))
                M.LeftAt = Integer(R, 6);
            Out.push_back(M);
        }
        return Out;
    });
}

// Takes a member off without a challenger: left_at becomes 0, where Decide stores the id of the
// submission that pushed it out. Returns false if no active member matched, so a second call gives
// false. Ages and history stay as they are.
bool TStore::Retire(std::int64_t Hill, const std::string& Sha256) {
    return Transaction([&] {
        return !Db->Query("UPDATE members SET active = 0, left_at = 0 WHERE hill = $1 AND "
                          "sha256 = $2 AND active = 1 RETURNING sha256",
                          {Hill, Sha256})
                    .empty();
    });
}

// Matches the exact range: a stored block of 200 rounds from 0 does not answer a request for 100
// rounds from 0.
std::optional<TBlock> TStore::Block(const TPairKey& Pair, std::uint64_t FirstRound,
                                    std::uint64_t Rounds) {
    return Transaction([&]() -> std::optional<TBlock> {
        auto Values = KeyValues(Pair);
        Values.push_back(static_cast<I>(FirstRound));
        Values.push_back(static_cast<I>(Rounds));
        const auto Rows = Db->Query(
            "SELECT first_round, rounds, first_wins, draws, second_wins, cycles, games FROM "
            "results "
            "WHERE engine = $1 AND small = $2 AND first = $3 AND second = $4 AND seed = $5 "
            "AND first_round = $6 AND rounds = $7",
            Values);
        if (Rows.empty())
            return std::nullopt;
        return BlockOf(Rows[0]);
    });
}

// Returns the blocks as stored, ordered by first round and then by length; nothing is merged.
std::vector<TBlock> TStore::Blocks(const TPairKey& Pair) {
    return Transaction([&] {
        std::vector<TBlock> Out;
        for (const TRow& R : Db->Query(
                 "SELECT first_round, rounds, first_wins, draws, second_wins, cycles, games FROM "
                 "results "
                 "WHERE engine = $1 AND small = $2 AND first = $3 AND second = $4 AND seed = $5 "
                 "ORDER BY first_round, rounds",
                 KeyValues(Pair)))
            Out.push_back(BlockOf(R));
        return Out;
    });
}

std::vector<std::pair<TPairKey, TBlock>> TStore::AllBlocks(const std::string& Engine, bool Small) {
    return Transaction([&] {
        std::vector<std::pair<TPairKey, TBlock>> Out;
        // The games are not read here. A literal fills position 6 so that BlockOf can be used
        // unchanged, and first, second and seed follow at 7 to 9.
        for (const TRow& R :
             Db->Query("SELECT first_round, rounds, first_wins, draws, second_wins, cycles, '', "
                       "first, second, seed FROM results WHERE engine = $1 AND small = $2 "
                       "ORDER BY first, second, seed, first_round, rounds",
                       {Engine, I{Small}}))
            Out.emplace_back(TPairKey{Engine,
                                      Small,
                                      {Text(R, 7), Text(R, 8)},
                                      static_cast<std::uint32_t>(Integer(R, 9))},
                             BlockOf(R));
        return Out;
    });
}

// Returns true only if a new job was queued. A block with a stored result needs none, and one with
// a job already has at most its priority changed; its verify flag stays as first set.
bool TStore::EnsureJob(const TPairKey& Pair, std::uint64_t FirstRound, std::uint64_t Rounds,
                       int Priority, bool Verify) {
    return Transaction([&] {
        const std::vector<TValue> Key = {Pair.Engine,           I{Pair.Small},
                                         Pair.Programs.First,   Pair.Programs.Second,
                                         I{Pair.Seed},          static_cast<I>(FirstRound),
                                         static_cast<I>(Rounds)};
        const std::vector<TValue> KeyAndPriority = {Pair.Engine,
                                                    I{Pair.Small},
                                                    Pair.Programs.First,
                                                    Pair.Programs.Second,
                                                    I{Pair.Seed},
                                                    static_cast<I>(FirstRound),
                                                    static_cast<I>(Rounds),
                                                    I{Priority},
                                                    I{Verify}};
        const std::string Where =
            " WHERE engine = $1 AND small = $2 AND first = $3 AND second = $4 "
            "AND seed = $5 AND first_round = $6 AND rounds = $7";
        // Results are asked first, since a finished job keeps its row and would otherwise be taken
        // for one still to be played.
        if (!Db->Query("SELECT 1 FROM results" + Where, Key).empty())
            return false;
        if (!Db->Query("SELECT 1 FROM jobs" + Where, Key).empty()) {
            // A lower number is more urgent, and the priority only moves that way: a request with
            // 2 turns a stored 5 into 2, while a request with 7 leaves it. The last value, verify,
            // is cut off so that the list matches $1 to $8.
            Db->Query("UPDATE jobs SET priority = $8" + Where + " AND priority > $8",
                      std::vector<TValue>(KeyAndPriority.begin(), KeyAndPriority.end() - 1));
            return false;
        }
        return !Db->Query(
                      "INSERT INTO jobs (engine, small, first, second, seed, first_round, rounds, "
                      "priority, verify, state) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
                      "'queued') "
                      "ON CONFLICT DO NOTHING RETURNING id",
                      KeyAndPriority)
                    .empty();
    });
}

// Leased jobs count as pending too, even past their deadline, because they have no result yet.
std::int64_t TStore::PendingJobs() {
    return Transaction([&] {
        return Integer(
            Db->Query("SELECT COUNT(*) FROM jobs WHERE state IN ('queued', 'leased')").at(0), 0);
    });
}

// Hands the most urgent free job of this engine to Worker. A job is free if it is queued or its
// lease has run out. With Time 1000 and LeaseSeconds 60, a lease with deadline 999 can be taken
// over, and the new deadline is 1060.
std::optional<TJob> TStore::ClaimJob(const std::string& Engine, const std::string& Worker,
                                     int LeaseSeconds) {
    return Transaction([&]() -> std::optional<TJob> {
        // A fresh lease for each claim cuts off the previous holder: its old value no longer
        // matches in Heartbeat or FinishJob.
        const std::string Lease = RandomHex(16);
        const I Time = Now();
        // A worker whose games for a job are held in checks is kept from that job for
        // LeaseSeconds, which leaves time for another to take it. With the numbers above, a check
        // played at 950 excludes it and one at 940 does not. Blocked workers get nothing.
        const std::string Pick =
            "SELECT id FROM jobs WHERE engine = $4 AND (state = 'queued' OR (state = 'leased' "
            "AND deadline < $5)) AND NOT EXISTS (SELECT 1 FROM checks c WHERE c.job = jobs.id "
            "AND c.worker = $2 AND c.played > $6) AND NOT EXISTS (SELECT 1 FROM blocked_workers b "
            "WHERE b.worker = $2) ORDER BY priority, id LIMIT 1";
        // On PostgreSQL, servers sharing the database skip a row that another is claiming instead
        // of waiting for it. SQLite has no such clause and needs none, as BEGIN IMMEDIATE admits
        // one writer at a time.
        const std::string Sql =
            "UPDATE jobs SET state = 'leased', lease = $1, worker = $2, deadline = $3 "
            "WHERE id = (" +
            Pick + (Db->Dialect() == TDialect::Postgresql ? " FOR UPDATE SKIP LOCKED" : "") +
            ") RETURNING id, small, first, second, seed, first_round, rounds";
        const auto Rows =
            Db->Query(Sql, {Lease, Worker, Time + LeaseSeconds, Engine, Time, Time - LeaseSeconds});
        if (Rows.empty())
            return std::nullopt;
        const TRow& R = Rows[0];
        TJob Job;
        Job.Id = Integer(R, 0);
        Job.Pair = TPairKey{Engine,
                            Integer(R, 1) != 0,
                            {Text(R, 2), Text(R, 3)},
                            static_cast<std::uint32_t>(Integer(R, 4))};
        Job.FirstRound = static_cast<std::uint64_t>(Integer(R, 5));
        Job.Rounds = static_cast<std::uint64_t>(Integer(R, 6));
        Job.Lease = Lease;
        return Job;
    });
}

// Moves the deadline to LeaseSeconds from now. The old deadline is not tested, so a late worker
// can still renew until someone else claims the job; false means the lease is gone.
bool TStore::Heartbeat(std::int64_t Job, const std::string& Lease, int LeaseSeconds) {
    return Transaction([&] {
        return !Db->Query("UPDATE jobs SET deadline = $1 WHERE id = $2 AND lease = $3 AND "
                          "state = 'leased' RETURNING id",
                          {Now() + LeaseSeconds, Job, Lease})
                    .empty();
    });
}

// A pair with many open blocks appears once, since the block range is not among the selected
// columns.
std::vector<TPairKey> TStore::PendingPairs() {
    return Transaction([&] {
        std::vector<TPairKey> Out;
        for (const TRow& R : Db->Query("SELECT DISTINCT engine, small, first, second, seed FROM "
                                       "jobs WHERE state IN ('queued', 'leased')"))
            Out.push_back(TPairKey{Text(R, 0),
                                   Integer(R, 1) != 0,
                                   {Text(R, 2), Text(R, 3)},
                                   static_cast<std::uint32_t>(Integer(R, 4))});
        return Out;
    });
}

// Takes the games for a leased job, and either stores them as the result or holds them until they
// are confirmed. The outcomes are ordinary returns, so rows written before Held or Blocked are
// committed. As in Heartbeat, a passed deadline alone does not refuse the games.
TFinish TStore::FinishJob(std::int64_t Job, const std::string& Lease, const TPlayedBlock& Block,
                          const std::string& Worker) {
    const TPairCount& C = Block.Count;
    return Transaction([&] {
        const auto Rows = Db->Query("SELECT state, lease, engine, small, first, second, seed, "
                                    "first_round, rounds, verify FROM jobs WHERE id = $1",
                                    {Job});
        if (Rows.empty())
            return TFinish::LostLease;
        const TRow& R = Rows[0];
        if (!Db->Query("SELECT 1 FROM blocked_workers WHERE worker = $1", {Worker}).empty())
            return TFinish::Blocked;
        if (!R.at(1) || Text(R, 1) != Lease) {
            // The same games posted again for a block held for verification
            // (whose lease it gave up) are taken once.
            const bool Held = !Db->Query("SELECT 1 FROM checks WHERE job = $1 AND worker = $2 "
                                         "AND games = $3",
                                         {Job, Worker, Block.Games})
                                   .empty();
            return Held ? TFinish::Held : TFinish::LostLease;
        }
        // A finished job keeps its lease, so a worker that posts again after losing the answer
        // arrives here and the result is not stored twice.
        if (Text(R, 0) == "done")
            return TFinish::Repeated;
        // A job of 100 rounds refuses a count of 99. Nothing is written, so the lease stands and
        // the worker may still post a full block.
        if (C.Rounds() != static_cast<std::uint64_t>(Integer(R, 8)))
            return TFinish::WrongSize;
        // An example: A posts games X, which are held and the job queued again. B posts Y, which
        // match nothing and are held too. C posts Y, which agree with B's; C's block becomes the
        // result and A is blocked.
        if (Integer(R, 9) != 0) {
            // The server's own threads are trusted; a worker elsewhere needs
            // another that played the same games.
            std::vector<std::pair<std::string, std::string>> Checks;
            bool Agreed = Worker == LocalWorker;
            for (const TRow& Check :
                 Db->Query("SELECT worker, games FROM checks WHERE job = $1", {Job})) {
                Checks.emplace_back(Text(Check, 0), Text(Check, 1));
                Agreed = Agreed || Checks.back().second == Block.Games;
            }
            if (!Agreed) {
                // A worker whose games for a block differ from its own
                // earlier ones is not to be trusted either.
                for (const auto& [Other, Games] : Checks)
                    if (Other == Worker) {
                        // This also puts the job back in the queue, since BlockWorker frees the
                        // leases the worker holds.
                        BlockWorker(Worker, Job);
                        return TFinish::Blocked;
                    }
                Db->Query("INSERT INTO checks (job, worker, games, played) VALUES ($1, $2, $3, "
                          "$4)",
                          {Job, Worker, Block.Games, Now()});
                // Clearing the lease lets another worker claim the block right away. The first one
                // is recognized afterwards by its row in checks, not by the lease.
                Db->Query("UPDATE jobs SET state = 'queued', lease = NULL, worker = NULL, "
                          "deadline = NULL WHERE id = $1",
                          {Job});
                return TFinish::Held;
            }
            // The rows were copied into Checks above, so they can be deleted before the loop
            // compares them.
            Db->Query("DELETE FROM checks WHERE job = $1", {Job});
            for (const auto& [Other, Games] : Checks)
                if (Games != Block.Games)
                    BlockWorker(Other, Job);
        }
        // The key comes from the job's row rather than from the posted block, so a worker can't
        // store games under another pair or range.
        Db->Query("INSERT INTO results (engine, small, first, second, seed, first_round, rounds, "
                  "first_wins, draws, second_wins, cycles, games, worker, played) VALUES ($1, "
                  "$2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) ON CONFLICT DO NOTHING",
                  {Text(R, 2), Integer(R, 3), Text(R, 4), Text(R, 5), Integer(R, 6), Integer(R, 7),
                   Integer(R, 8), static_cast<I>(C.FirstWins), static_cast<I>(C.Draws),
                   static_cast<I>(C.SecondWins), static_cast<I>(C.Cycles), Block.Games, Worker,
                   Now()});
        Db->Query("UPDATE jobs SET state = 'done' WHERE id = $1", {Job});
        return TFinish::Accepted;
    });
}

// Runs inside the transaction FinishJob has open, and so calls Db directly. If a later step
// throws, the block and the moved results are undone together.
void TStore::BlockWorker(const std::string& Worker, std::int64_t Job) {
    const I Time = Now();
    // A worker blocked before keeps its first job and time.
    Db->Query("INSERT INTO blocked_workers (worker, job, at) VALUES ($1, $2, $3) ON CONFLICT DO "
              "NOTHING",
              {Worker, Job, Time});
    // Its results are moved out, and their blocks played again.
    for (const TRow& R : Db->Query("SELECT engine, small, first, second, seed, first_round, "
                                   "rounds, games, played FROM results WHERE worker = $1",
                                   {Worker})) {
        const std::vector<TValue> Key = {Text(R, 0),    Integer(R, 1), Text(R, 2),   Text(R, 3),
                                         Integer(R, 4), Integer(R, 5), Integer(R, 6)};
        const std::string Where = " WHERE engine = $1 AND small = $2 AND first = $3 AND "
                                  "second = $4 AND seed = $5 AND first_round = $6 AND rounds = $7";
        std::vector<TValue> Discarded = Key;
        // Continues the seven key values as $8 to $11: games, worker, when it was played, and when
        // it was discarded.
        Discarded.insert(Discarded.end(), {Text(R, 7), Worker, Integer(R, 8), Time});
        Db->Query("INSERT INTO discarded (engine, small, first, second, seed, first_round, rounds, "
                  "games, worker, played, discarded) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
                  "$10, $11)",
                  Discarded);
        Db->Query("DELETE FROM results" + Where, Key);
        // Results carry no job id, so the job is found by its key. Without this step the job would
        // stay done with no result, and EnsureJob would not queue it again.
        Db->Query("UPDATE jobs SET state = 'queued', lease = NULL, worker = NULL, deadline = NULL" +
                      Where,
                  Key);
    }
    // Its held games must not confirm or contradict anyone else's later.
    Db->Query("DELETE FROM checks WHERE worker = $1", {Worker});
    Db->Query("UPDATE jobs SET state = 'queued', lease = NULL, worker = NULL, deadline = NULL "
              "WHERE state = 'leased' AND worker = $1",
              {Worker});
}

bool TStore::WorkerBlocked(const std::string& Worker) {
    return Transaction([&] {
        return !Db->Query("SELECT 1 FROM blocked_workers WHERE worker = $1", {Worker}).empty();
    });
}

std::optional<std::string> TStore::JobEngine(std::int64_t Job) {
    return Transaction([&]() -> std::optional<std::string> {
        const auto Rows = Db->Query("SELECT engine FROM jobs WHERE id = $1", {Job});
        if (Rows.empty())
            return std::nullopt;
        return Text(Rows[0], 0);
    });
}

// Queues the worker's jobs again at once instead of leaving them until their deadlines. Games
// posted later under an old lease no longer match it.
void TStore::ReleaseLeases(const std::string& Worker) {
    Transaction([&] {
        Db->Query("UPDATE jobs SET state = 'queued', lease = NULL, worker = NULL, deadline = NULL "
                  "WHERE state = 'leased' AND worker = $1",
                  {Worker});
    });
}

// Writes the whole outcome of a challenge together, so a reader does not see a decided submission
// beside the old members. An unknown submission makes at(0) throw before anything is written.
void TStore::Decide(const TDecision& D) {
    Transaction([&] {
        const auto Sub = Db->Query("SELECT sha256 FROM submissions WHERE id = $1", {D.Submission});
        const std::string Challenger = Text(Sub.at(0), 0);
        const I Time = Now();
        Db->Query("UPDATE submissions SET state = $1, place = $2, decided = $3 WHERE id = $4",
                  {std::string(D.Entered ? "entered" : "refused"), I{D.Place}, Time, D.Submission});
        // Here left_at holds the id of the submission that pushed the member off, not a time. It
        // goes before the ageing step, so the leaver's age stays as it was.
        if (D.FellOff)
            Db->Query("UPDATE members SET active = 0, left_at = $1 WHERE hill = $2 AND sha256 = $3",
                      {D.Submission, D.Hill, *D.FellOff});
        // Ageing comes before the insert, so the newcomer starts at 0. If members aged 4, 2 and 0
        // lose the last one, the hill ends with 5, 3 and the new 0. A refused challenger ages the
        // members as well.
        Db->Query("UPDATE members SET age = age + 1 WHERE hill = $1 AND active = 1", {D.Hill});
        if (D.Entered)
            Db->Query("INSERT INTO members (hill, sha256, submission, age, active, entered) "
                      "VALUES ($1, $2, $3, 0, 1, $4)",
                      {D.Hill, Challenger, D.Submission, Time});
        Db->Query("INSERT INTO history (hill, submission, standings, at) VALUES ($1, $2, $3, $4)",
                  {D.Hill, D.Submission, D.Standings, Time});
        // Each event is filed under the decision's hill and time; just the kind and data are taken
        // from E.
        for (const TEvent& E : D.Events)
            Db->Query("INSERT INTO events (hill, kind, data, at) VALUES ($1, $2, $3, $4)",
                      {D.Hill, E.Kind, E.Data, Time});
    });
}

std::vector<THistoryEntry> TStore::History(std::int64_t Hill) {
    return Transaction([&] {
        std::vector<THistoryEntry> Out;
        for (const TRow& R :
             Db->Query("SELECT submission, standings, at FROM history WHERE hill = $1 ORDER BY id",
                       {Hill}))
            Out.push_back({Integer(R, 0), Text(R, 1), Integer(R, 2)});
        return Out;
    });
}

void TStore::AddEvent(std::int64_t Hill, const std::string& Kind, const std::string& Data) {
    Transaction([&] {
        Db->Query("INSERT INTO events (hill, kind, data, at) VALUES ($1, $2, $3, $4)",
                  {Hill, Kind, Data, Now()});
    });
}

// AfterId is exclusive, so a reader pages by passing the last id it saw. With ids 5, 6 and 8 and
// Limit 1, AfterId 5 gives 6, and then 6 gives 8. Hill 0 covers all hills.
std::vector<TEvent> TStore::Events(std::int64_t AfterId, std::int64_t Hill, int Limit) {
    return Transaction([&] {
        std::vector<TEvent> Out;
        for (const TRow& R :
             Db->Query("SELECT e.id, h.name, e.kind, e.data, e.at FROM events e JOIN hills h ON "
                       "h.id = e.hill WHERE e.id > $1 AND (e.hill = $2 OR $2 = 0) ORDER BY e.id "
                       "LIMIT $3",
                       {AfterId, Hill, I{Limit}}))
            Out.push_back({Integer(R, 0), Text(R, 1), Text(R, 2), Text(R, 3), Integer(R, 4)});
        return Out;
    });
}

TStore::TLockCounters TStore::LockCounters() const {
    // Waiting time is summed in nanoseconds and given in seconds: 2500000000 becomes 2.5.
    return {Transactions, Waits, static_cast<double>(WaitNanoseconds) * 1e-9};
}

} // namespace kvirlan::hill
