// What the hill keeps: hills, programs, tokens, submissions, members, the
// results of every block of rounds played, the jobs that play them, the
// standings after every challenge and the events. One class over either
// database (TDatabase); every operation is one transaction, and the
// operations of one store run one at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hill/database.h"
#include "hill/ladder.h"

namespace kvirlan::hill {

struct THill {
    std::int64_t Id = 0;
    std::string Name;
    bool Small = false;
    int Size = DefaultHillSize;
    std::uint32_t Rounds = DefaultHillRounds;
    std::uint32_t MaxRounds = DefaultHillMaxRounds;
    std::uint32_t Seed = 0;
    bool PublishTexts = true;
    std::int64_t Created = 0;
    // The engine whose results the standings show ("" until it has one).
    std::string Engine;
};

struct TProgram {
    std::string Sha256;
    std::string Bytes;
    std::string Name;    // as shown, UTF-8
    std::string Remarks; // a JSON list of the checker's remarks
};

enum class TTokenKind { Author, Worker, Admin };
const char* TokenKindName(TTokenKind Kind);
std::optional<TTokenKind> TokenKindOf(std::string_view Name);

struct TTokenOwner {
    TTokenKind Kind;
    std::string Name;
};

struct TSubmission {
    std::int64_t Id = 0;
    std::int64_t Hill = 0;
    std::string Sha256;
    std::string Author;
    std::string State; // queued, playing, entered, refused
    std::optional<int> Place;
    std::int64_t Submitted = 0;
    std::optional<std::int64_t> Decided;
};

struct TMember {
    std::string Sha256;
    std::int64_t Submission = 0;
    std::string Author;
    int Age = 0;
    bool Active = true;
    std::int64_t Entered = 0;
    std::optional<std::int64_t> LeftAt; // the submission whose challenge it fell at
};

// What a pair's results are kept under, with the block's first round and
// size: the engine, the field, the two programs in slot order, the seed.
struct TPairKey {
    std::string Engine;
    bool Small = false;
    TPairPrograms Programs;
    std::uint32_t Seed = 0;
};

struct TBlock {
    std::uint64_t FirstRound = 0, Rounds = 0;
    TPairCount Count;
    std::string Games; // as TPlayedBlock keeps them
};

struct TJob {
    std::int64_t Id = 0;
    TPairKey Pair;
    std::uint64_t FirstRound = 0, Rounds = 0;
    std::string Lease;
};

// Accepted: the result is kept. Held: a block chosen for verification
// keeps the games until another worker has played it too. Blocked: the
// worker was found to disagree with the others.
enum class TFinish { Accepted, Held, Repeated, LostLease, WrongSize, Blocked };

struct TEvent {
    std::int64_t Id = 0;
    std::string Hill;
    std::string Kind;
    std::string Data; // JSON
    std::int64_t At = 0;
};

struct THistoryEntry {
    std::int64_t Submission = 0;
    std::string Standings; // JSON
    std::int64_t At = 0;
};

// What a challenge came to, written at once.
struct TDecision {
    std::int64_t Hill = 0;
    std::int64_t Submission = 0;
    bool Entered = false;
    int Place = 0;
    std::optional<std::string> FellOff; // its SHA-256
    std::string Standings;              // JSON, after the challenge
    std::vector<TEvent> Events;
};

std::int64_t Now();

// The name under which the server's own threads hold their leases.
constexpr const char* LocalWorker = "local";

class TStore {
  public:
    explicit TStore(std::unique_ptr<TDatabase> Db);
    TDialect Dialect() const { return Db->Dialect(); }

    // Throws TDatabaseError with Unique for a name taken.
    THill CreateHill(THill Hill);
    std::optional<THill> FindHill(const std::string& Name);
    void SetHillEngine(std::int64_t Hill, const std::string& Engine);
    std::vector<THill> Hills();

    // A new token of 256 random bits, returned once; only its hash is kept.
    std::string IssueToken(TTokenKind Kind, const std::string& Name);
    // Revokes every token of that kind and name; the number revoked.
    int RevokeTokens(TTokenKind Kind, const std::string& Name);
    std::optional<TTokenOwner> Authenticate(const std::string& Token);

    void PutProgram(const TProgram& Program);
    // A program is immutable once kept (its key is the hash of its bytes),
    // so those read once are answered from memory, without the store's
    // lock.
    std::optional<TProgram> Program(const std::string& Sha256);

    // A new submission to the hill, queued; or the one that already holds
    // these bytes (Duplicate); or none where the author has MaxQueued
    // waiting already (QueueFull).
    struct TSubmitOutcome {
        std::optional<TSubmission> Submission;
        bool Duplicate = false;
        bool QueueFull = false;
    };
    TSubmitOutcome Submit(std::int64_t Hill, const std::string& Sha256, const std::string& Author,
                          int MaxQueued);
    std::optional<TSubmission> Submission(std::int64_t Id);
    // The submissions not yet decided, in submission order.
    std::vector<TSubmission> Queue(std::int64_t Hill);
    std::vector<TSubmission> Submissions(std::int64_t Hill, const std::string& Sha256 = {});
    void MarkPlaying(std::int64_t Submission);

    // Members in the order of entry; all or only those on the hill.
    std::vector<TMember> Members(std::int64_t Hill, bool ActiveOnly);
    // Takes a member off the hill by hand (an admin's retire).
    bool Retire(std::int64_t Hill, const std::string& Sha256);

    std::optional<TBlock> Block(const TPairKey& Pair, std::uint64_t FirstRound,
                                std::uint64_t Rounds);
    std::vector<TBlock> Blocks(const TPairKey& Pair);
    // Every block kept under Engine on the field, without its games, in one
    // go: each with its pair's key, in the order of Blocks.
    std::vector<std::pair<TPairKey, TBlock>> AllBlocks(const std::string& Engine, bool Small);
    // A job for the block unless its result is kept or a job is there (which
    // moves up to Priority where that is more urgent). True when a job was
    // made.
    // A job to Verify is kept done only once two workers elsewhere played the
    // same games (or one of the server's own threads played them).
    bool EnsureJob(const TPairKey& Pair, std::uint64_t FirstRound, std::uint64_t Rounds,
                   int Priority, bool Verify = false);
    // The jobs not done.
    std::int64_t PendingJobs();

    // The next job a worker of Engine may play, leased to Worker until
    // LeaseSeconds from now: a job never leased, or one whose lease ran
    // out, the most urgent (lowest priority) first, then the oldest. A job
    // that waits for a second worker's games is not given back to the one
    // that played it, unless it waited longer than LeaseSeconds (so that a
    // hill served by one worker does not stall).
    std::optional<TJob> ClaimJob(const std::string& Engine, const std::string& Worker,
                                 int LeaseSeconds);
    bool Heartbeat(std::int64_t Job, const std::string& Lease, int LeaseSeconds);
    // The result of a lease. Where the job is to be verified, the games
    // wait until another worker's agree; a worker whose games disagree with
    // those the others agree on (or with the server's own thread's) is
    // blocked, and every result it gave is discarded, its jobs queued again.
    TFinish FinishJob(std::int64_t Job, const std::string& Lease, const TPlayedBlock& Block,
                      const std::string& Worker);
    bool WorkerBlocked(const std::string& Worker);
    // The pairs that have jobs not done.
    std::vector<TPairKey> PendingPairs();
    std::optional<std::string> JobEngine(std::int64_t Job);
    // Returns to the queue every job leased to Worker (whose threads are
    // known to be gone).
    void ReleaseLeases(const std::string& Worker);

    void Decide(const TDecision& Decision);
    std::vector<THistoryEntry> History(std::int64_t Hill);
    void AddEvent(std::int64_t Hill, const std::string& Kind, const std::string& Data);
    // Events after AfterId, oldest first, of one hill or (Hill 0) of all.
    std::vector<TEvent> Events(std::int64_t AfterId, std::int64_t Hill, int Limit);

    // How the one connection is shared: the transactions run, those that
    // found another under way and waited for it, and the time they waited.
    struct TLockCounters {
        std::uint64_t Transactions = 0, Waits = 0;
        double WaitSeconds = 0;
    };
    TLockCounters LockCounters() const;

  private:
    template <typename F> auto Transaction(F&& Body);
    void BlockWorker(const std::string& Worker, std::int64_t Job);
    std::unique_ptr<TDatabase> Db;
    std::mutex Lock;
    std::atomic<std::uint64_t> Transactions{0}, Waits{0}, WaitNanoseconds{0};
    std::mutex ProgramLock;
    std::map<std::string, TProgram> Programs;
};

} // namespace kvirlan::hill
