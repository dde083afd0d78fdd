// The store on both databases: its schema, tokens, submissions and the
// leases of jobs.
#include <thread>

#include "tests/hill/support.h"

namespace kvirlan::hill::test {
namespace {

// Runs each store test once per backend, on a database made for that test alone. The fixture
// creates the database first and then opens the store on its URL, and since members are destroyed
// in reverse, the store goes before the database is dropped. Tests that must see the tables
// themselves, or claim from several threads, open further connections by the same URL. The job
// tests follow one path: EnsureJob queues a block of rounds, ClaimJob leases it to a named worker,
// and FinishJob answers with a TFinish that depends on the lease, the size of the result and what
// other workers have posted.
class HillStore : public testing::TestWithParam<std::string> {
  protected:
    TTestDatabase Db{GetParam()};
    TStore Store{OpenDatabase(Db.Url)};
};

TEST_P(HillStore, MigratesOnceAndAgainIsNothing) {
    auto Connection = OpenDatabase(Db.Url);
    const int Version = Migrate(*Connection);
    // The number of migrations differs by dialect, so it is taken from this connection's own list.
    EXPECT_EQ(Version, static_cast<int>(Migrations(Connection->Dialect()).size()));
    EXPECT_EQ(Migrate(*Connection), Version);
    const auto Rows = Connection->Query("SELECT COUNT(*) FROM schema_version");
    // One row is kept per migration applied, so a second run that recorded its steps again would
    // raise the count above the version.
    EXPECT_EQ(Integer(Rows.at(0), 0), Version);
}

TEST_P(HillStore, TokensAreKeptAsHashesAndKeepTheirKinds) {
    const std::string Author = Store.IssueToken(TTokenKind::Author, "alice");
    const std::string Worker = Store.IssueToken(TTokenKind::Worker, "box");
    EXPECT_EQ(Author.size(), 64u);
    EXPECT_NE(Author, Worker);
    const auto A = Store.Authenticate(Author);
    ASSERT_TRUE(A);
    EXPECT_EQ(A->Kind, TTokenKind::Author);
    EXPECT_EQ(A->Name, "alice");
    EXPECT_EQ(Store.Authenticate(Worker)->Kind, TTokenKind::Worker);
    EXPECT_FALSE(Store.Authenticate(""));
    // Shifted by one character and padded, the token still has 64 characters, so it must be
    // refused for its content and not its length.
    EXPECT_FALSE(Store.Authenticate(Author.substr(1) + "0"));
    // Nothing in the database is the token itself.
    auto Connection = OpenDatabase(Db.Url);
    for (const TRow& Row : Connection->Query("SELECT hash, name FROM tokens"))
        EXPECT_NE(Text(Row, 0), Author);
    // The answer is the number of tokens revoked. Kind and name both select them, and the worker's
    // token below still works.
    EXPECT_EQ(Store.RevokeTokens(TTokenKind::Author, "alice"), 1);
    EXPECT_FALSE(Store.Authenticate(Author));
    EXPECT_TRUE(Store.Authenticate(Worker));
}

TEST_P(HillStore, HillNamesAreUnique) {
    THill Hill;
    Hill.Name = "one";
    Store.CreateHill(Hill);
    try {
        Store.CreateHill(Hill);
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        // An exception of another type is not caught here and fails the test as well.
        FAIL() << "a second hill of the same name";
    } catch (const TDatabaseError& Error) {
        EXPECT_TRUE(Error.Unique) << Error.what();
    }
}

TEST_P(HillStore, TheSameBytesTwiceOnAHillAreADuplicateAndTheQueueHasACap) {
    THill Hill;
    Hill.Name = "h";
    Hill = Store.CreateHill(Hill);
    // The bodies are the same, but AddProgram puts the name in front of the bytes, so the three
    // hashes differ.
    const std::string A = AddProgram(Store, "A"), B = AddProgram(Store, "B"),
                      C = AddProgram(Store, "C");
    const auto First = Store.Submit(Hill.Id, A, "alice", 2);
    ASSERT_TRUE(First.Submission);
    EXPECT_FALSE(First.Duplicate);
    // A duplicate is found by hill and bytes, whoever sends it: bob gets alice's submission back,
    // not one of his own.
    const auto Again = Store.Submit(Hill.Id, A, "bob", 2);
    EXPECT_TRUE(Again.Duplicate);
    EXPECT_EQ(Again.Submission->Id, First.Submission->Id);
    EXPECT_TRUE(Store.Submit(Hill.Id, B, "alice", 2).Submission);
    // The cap of 2 is counted per author: alice already has two waiting, so her third is refused,
    // while bob may submit the same program on the next line. The queue then holds three, as the
    // duplicate added nothing.
    EXPECT_TRUE(Store.Submit(Hill.Id, C, "alice", 2).QueueFull);
    EXPECT_TRUE(Store.Submit(Hill.Id, C, "bob", 2).Submission);
    EXPECT_EQ(Store.Queue(Hill.Id).size(), 3u);
}

TEST_P(HillStore, AJobIsLeasedToOneWorkerAndItsResultTakenOnce) {
    // Jobs are keyed by the hashes alone; no program with these hashes is put in the store.
    TPairKey Key{EngineVersion(), false, SlotOrder(std::string(64, 'a'), std::string(64, 'b')), 9};
    Store.EnsureJob(Key, 0, 2, ArchivePriority);
    Store.EnsureJob(Key, 2, 2, ChallengePriority);
    Store.EnsureJob(Key, 2, 2, ChallengePriority); // once
    EXPECT_EQ(Store.PendingJobs(), 2);
    // A worker is given only jobs of the engine it names, even when others are waiting.
    EXPECT_FALSE(Store.ClaimJob("another engine", "w", 60));
    // The most urgent first.
    const auto Job = Store.ClaimJob(EngineVersion(), "w1", 60);
    ASSERT_TRUE(Job);
    EXPECT_EQ(Job->FirstRound, 2u);
    const auto Other = Store.ClaimJob(EngineVersion(), "w2", 60);
    ASSERT_TRUE(Other);
    EXPECT_EQ(Other->FirstRound, 0u);
    EXPECT_FALSE(Store.ClaimJob(EngineVersion(), "w3", 60));

    // The counts are first wins, draws, second wins and cycles, and the text has winner:cycles per
    // round. Here round one goes to the first slot after 100 cycles and round two is a draw at
    // 50000, which gives 1, 1, 0 and 50100.
    TPlayedBlock Block{{1, 1, 0, 50100}, "1:100,0:50000"};
    EXPECT_EQ(Store.FinishJob(Job->Id, "not the lease", Block, "w1"), TFinish::LostLease);
    // One game for a job of two rounds. The refusal leaves the lease in force, as the heartbeat
    // after it shows.
    EXPECT_EQ(Store.FinishJob(Job->Id, Job->Lease, TPlayedBlock{{1, 0, 0, 1}, "1:1"}, "w1"),
              TFinish::WrongSize);
    EXPECT_TRUE(Store.Heartbeat(Job->Id, Job->Lease, 60));
    EXPECT_EQ(Store.FinishJob(Job->Id, Job->Lease, Block, "w1"), TFinish::Accepted);
    // A worker that lost the answer may post again under the same lease: it is told so, and
    // nothing is stored twice.
    EXPECT_EQ(Store.FinishJob(Job->Id, Job->Lease, Block, "w1"), TFinish::Repeated);
    EXPECT_FALSE(Store.Heartbeat(Job->Id, Job->Lease, 60));
    const auto Kept = Store.Block(Key, 2, 2);
    ASSERT_TRUE(Kept);
    EXPECT_EQ(Kept->Count.FirstWins, 1u);
    EXPECT_EQ(Kept->Games, "1:100,0:50000");
    // A result kept makes no job again.
    Store.EnsureJob(Key, 2, 2, ChallengePriority);
    // The job left is the one w2 still holds, so leased jobs count as pending until they are
    // finished.
    EXPECT_EQ(Store.PendingJobs(), 1);
}

TEST_P(HillStore, ALeaseNotRenewedReturnsTheJobAndTheOldLeaseIsLost) {
    TPairKey Key{EngineVersion(), true, SlotOrder(std::string(64, 'c'), std::string(64, 'd')), 1};
    Store.EnsureJob(Key, 0, 1, ChallengePriority);
    const auto Job = Store.ClaimJob(EngineVersion(), "slow", 1);
    ASSERT_TRUE(Job);
    EXPECT_FALSE(Store.ClaimJob(EngineVersion(), "quick", 60));
    // The lease was for one second; the wait passes it by more than another second, so the expiry
    // does not hang on how finely the time is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const auto Again = Store.ClaimJob(EngineVersion(), "quick", 60);
    ASSERT_TRUE(Again);
    // The job keeps its id when leased anew and only the lease changes, which is why the late
    // result below is refused by its lease.
    EXPECT_EQ(Again->Id, Job->Id);
    const TPlayedBlock Block{{0, 0, 1, 7}, "2:7"};
    EXPECT_EQ(Store.FinishJob(Job->Id, Job->Lease, Block, "slow"), TFinish::LostLease);
    EXPECT_FALSE(Store.Heartbeat(Job->Id, Job->Lease, 60));
    EXPECT_EQ(Store.FinishJob(Again->Id, Again->Lease, Block, "quick"), TFinish::Accepted);
}

TEST_P(HillStore, LeasesOfWorkersKnownGoneReturnAtOnce) {
    TPairKey Key{EngineVersion(), false, SlotOrder(std::string(64, 'e'), std::string(64, 'f')), 1};
    Store.EnsureJob(Key, 0, 1, ChallengePriority);
    ASSERT_TRUE(Store.ClaimJob(EngineVersion(), LocalWorker, 60));
    EXPECT_FALSE(Store.ClaimJob(EngineVersion(), "w", 60));
    // The lease had 60 seconds to run, so the claim below can succeed only because it was released
    // by the worker's name.
    Store.ReleaseLeases(LocalWorker);
    EXPECT_TRUE(Store.ClaimJob(EngineVersion(), "w", 60));
}

TEST_P(HillStore, ManyClaimersGetEveryJobOnce) {
    for (int i = 0; i < 40; ++i) {
        TPairKey Key{EngineVersion(), false, SlotOrder(std::string(64, 'a'), std::string(64, 'b')),
                     3};
        Store.EnsureJob(Key, static_cast<std::uint64_t>(i), 1, ChallengePriority);
    }
    std::mutex Lock;
    std::vector<std::int64_t> Claimed;
    std::vector<std::thread> Threads;
    for (int t = 0; t < 6; ++t)
        Threads.emplace_back([&, t] {
            // Each thread has its own store and connection, so the claims meet in the database and
            // not in a shared object.
            TStore Own(OpenDatabase(Db.Url));
            while (const auto Job = Own.ClaimJob(EngineVersion(), "w" + std::to_string(t), 60)) {
                // The name here is not the one the job was claimed under ("w0" to "w5"); the
                // result is accepted on the job's id and lease.
                EXPECT_EQ(Own.FinishJob(Job->Id, Job->Lease, {{1, 0, 0, 1}, "1:1"}, "w"),
                          TFinish::Accepted);
                std::lock_guard Guard(Lock);
                Claimed.push_back(Job->Id);
            }
        });
    for (std::thread& T : Threads)
        T.join();
    std::sort(Claimed.begin(), Claimed.end());
    EXPECT_EQ(Claimed.size(), 40u);
    // Sorting puts equal ids side by side, so 40 ids with no equal neighbours mean that each job
    // was claimed exactly once.
    EXPECT_EQ(std::adjacent_find(Claimed.begin(), Claimed.end()), Claimed.end());
    EXPECT_EQ(Store.PendingJobs(), 0);
}

// A worker that posts wrong games for a block chosen for verification: the
// block waits for a second worker, the disagreement for a third, and the
// liar is blocked, its other result discarded and its block queued again.
TEST_P(HillStore, AWorkerThatDisagreesWithTheOthersIsBlockedAndItsResultsDiscarded) {
    const std::string E = EngineVersion();
    TPairKey Key{E, false, SlotOrder(std::string(64, 'a'), std::string(64, 'b')), 5};
    Store.EnsureJob(Key, 0, 2, ChallengePriority);
    // The last argument marks the block for verification; the block queued before it is accepted
    // on a single result.
    Store.EnsureJob(Key, 2, 2, ChallengePriority, true);
    const TPlayedBlock True{{1, 1, 0, 50100}, "1:100,0:50000"};
    const TPlayedBlock False{{0, 0, 2, 200}, "2:100,2:100"};
    const auto Plain = Store.ClaimJob(E, "worker:liar", 60);
    ASSERT_TRUE(Plain);
    // Both jobs have the same priority, and the one queued first is handed out first.
    EXPECT_EQ(Plain->FirstRound, 0u);
    EXPECT_EQ(Store.FinishJob(Plain->Id, Plain->Lease, False, "worker:liar"), TFinish::Accepted);
    ASSERT_TRUE(Store.Block(Key, 0, 2));

    const auto Lie = Store.ClaimJob(E, "worker:liar", 60);
    ASSERT_TRUE(Lie);
    EXPECT_EQ(Store.FinishJob(Lie->Id, Lie->Lease, False, "worker:liar"), TFinish::Held);
    // Posted again after a lost answer: the same.
    EXPECT_EQ(Store.FinishJob(Lie->Id, Lie->Lease, False, "worker:liar"), TFinish::Held);
    // A held result is not readable as a block, yet its job still counts as pending.
    EXPECT_FALSE(Store.Block(Key, 2, 2));
    EXPECT_EQ(Store.PendingJobs(), 1);
    // Not given back to the worker that played it.
    EXPECT_FALSE(Store.ClaimJob(E, "worker:liar", 60));
    const auto First = Store.ClaimJob(E, "worker:a", 60);
    ASSERT_TRUE(First);
    EXPECT_EQ(First->Id, Lie->Id);
    // One result against one settles nothing: the block stays held and nobody is blocked yet.
    EXPECT_EQ(Store.FinishJob(First->Id, First->Lease, True, "worker:a"), TFinish::Held);
    EXPECT_FALSE(Store.ClaimJob(E, "worker:a", 60));
    EXPECT_FALSE(Store.WorkerBlocked("worker:liar"));
    const auto Second = Store.ClaimJob(E, "worker:b", 60);
    ASSERT_TRUE(Second);
    // Two of three now agree. That settles the block and also shows which worker was wrong.
    EXPECT_EQ(Store.FinishJob(Second->Id, Second->Lease, True, "worker:b"), TFinish::Accepted);

    EXPECT_TRUE(Store.WorkerBlocked("worker:liar"));
    EXPECT_FALSE(Store.WorkerBlocked("worker:a"));
    EXPECT_FALSE(Store.WorkerBlocked("worker:b"));
    ASSERT_TRUE(Store.Block(Key, 2, 2));
    EXPECT_EQ(Store.Block(Key, 2, 2)->Games, True.Games);
    EXPECT_FALSE(Store.Block(Key, 0, 2));
    // The pending job is block 0 again: it had been accepted on the liar's word alone, and was
    // withdrawn when the liar was blocked.
    EXPECT_EQ(Store.PendingJobs(), 1);
    EXPECT_FALSE(Store.ClaimJob(E, "worker:liar", 60));
    // Blocking is answered ahead of anything else: this lease was once accepted, and the games are
    // now the true ones.
    EXPECT_EQ(Store.FinishJob(Plain->Id, Plain->Lease, True, "worker:liar"), TFinish::Blocked);
    const auto Honest = Store.ClaimJob(E, "worker:a", 60);
    ASSERT_TRUE(Honest);
    EXPECT_EQ(Store.FinishJob(Honest->Id, Honest->Lease, True, "worker:a"), TFinish::Accepted);
    EXPECT_EQ(Store.Block(Key, 0, 2)->Games, True.Games);
    EXPECT_EQ(Store.PendingJobs(), 0);
    // Nothing is lost: the discarded result is kept apart.
    auto Raw = OpenDatabase(Db.Url);
    EXPECT_EQ(Text(Raw->Query("SELECT games FROM discarded WHERE worker = 'worker:liar'").at(0), 0),
              False.Games);
}

// The server's own threads are trusted: their games settle a block held for
// verification at once, and one held alone for longer than a lease goes
// back to the worker that played it, so that a hill with one worker does not
// stall.
TEST_P(HillStore, TheServersOwnThreadSettlesAVerifiedBlockAndOneWorkerIsNotStalled) {
    const std::string E = EngineVersion();
    TPairKey Key{E, true, SlotOrder(std::string(64, 'c'), std::string(64, 'd')), 8};
    Store.EnsureJob(Key, 0, 1, ChallengePriority, true);
    Store.EnsureJob(Key, 1, 1, ChallengePriority, true);
    const TPlayedBlock True{{1, 0, 0, 100}, "1:100"}, False{{0, 0, 1, 100}, "2:100"};
    const auto Lie = Store.ClaimJob(E, "worker:liar", 60);
    ASSERT_TRUE(Lie);
    EXPECT_EQ(Store.FinishJob(Lie->Id, Lie->Lease, False, "worker:liar"), TFinish::Held);
    const auto Local = Store.ClaimJob(E, LocalWorker, 60);
    ASSERT_TRUE(Local);
    EXPECT_EQ(Local->Id, Lie->Id);
    // One result against one, as with two remote workers, but here the local one decides and the
    // other worker is blocked.
    EXPECT_EQ(Store.FinishJob(Local->Id, Local->Lease, True, LocalWorker), TFinish::Accepted);
    EXPECT_TRUE(Store.WorkerBlocked("worker:liar"));

    const auto Alone = Store.ClaimJob(E, "worker:alone", 1);
    ASSERT_TRUE(Alone);
    EXPECT_EQ(Store.FinishJob(Alone->Id, Alone->Lease, True, "worker:alone"), TFinish::Held);
    EXPECT_FALSE(Store.ClaimJob(E, "worker:alone", 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const auto Later = Store.ClaimJob(E, "worker:alone", 1);
    ASSERT_TRUE(Later);
    // The second result from the same worker equals its first, and that is enough to settle the
    // block.
    EXPECT_EQ(Store.FinishJob(Later->Id, Later->Lease, True, "worker:alone"), TFinish::Accepted);
    EXPECT_EQ(Store.PendingJobs(), 0);

    // One that disagrees with itself is blocked.
    Store.EnsureJob(Key, 2, 1, ChallengePriority, true);
    const auto Once = Store.ClaimJob(E, "worker:fickle", 1);
    ASSERT_TRUE(Once);
    EXPECT_EQ(Store.FinishJob(Once->Id, Once->Lease, True, "worker:fickle"), TFinish::Held);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const auto Twice = Store.ClaimJob(E, "worker:fickle", 1);
    ASSERT_TRUE(Twice);
    EXPECT_EQ(Store.FinishJob(Twice->Id, Twice->Lease, False, "worker:fickle"), TFinish::Blocked);
    EXPECT_TRUE(Store.WorkerBlocked("worker:fickle"));
    // Neither of the two contradictory results is taken, so the block still waits to be played.
    EXPECT_EQ(Store.PendingJobs(), 1);
}

TEST(HillVerification, TheShareIsAFunctionOfTheBlockAlone) {
    // A fixed engine name keeps the sample below the same whatever EngineVersion() returns.
    TPairKey Key{"1", false, SlotOrder(std::string(64, 'a'), std::string(64, 'b')), 5};
    int Chosen = 0;
    for (std::uint64_t First = 0; First < 20000; First += 2)
        Chosen += Verified(Key, First, 2, 0.02) ? 1 : 0;
    // The loop asks about 10000 blocks of two rounds, so a share of 0.02 should choose about 200;
    // the bounds allow 50 either way.
    EXPECT_GT(Chosen, 150);
    EXPECT_LT(Chosen, 250);
    EXPECT_EQ(Verified(Key, 40, 2, 0.5), Verified(Key, 40, 2, 0.5));
    EXPECT_FALSE(Verified(Key, 40, 2, 0));
    EXPECT_TRUE(Verified(Key, 40, 2, 1));
}

// TTestDatabase takes any kind but "sqlite" for PostgreSQL and throws when no cluster URL can be
// read, so without the cluster that half of the tests fails and is not skipped.
INSTANTIATE_TEST_SUITE_P(Backends, HillStore, testing::ValuesIn(Backends()));

} // namespace
} // namespace kvirlan::hill::test
