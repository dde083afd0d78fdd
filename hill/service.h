// The hill as a service, between the store and the HTTP handlers: it moves
// every hill's challenge on (the jobs its pairs lack, the rounds that settle
// its cut, its decision), plays jobs on the server's own threads, and says
// what the API answers, as JSON.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "hill/store.h"

namespace kvirlan::hill {

using TJson = nlohmann::ordered_json;

// The job priorities, most urgent first. The next challenge's pairs are
// played ahead, while the hill is not full, so that no thread waits while
// a challenge's last blocks play and it is decided (see AdvanceHill).
enum TPriority {
    ChallengePriority = 0,
    SettlePriority = 1,
    NextChallengePriority = 2,
    ReevaluatePriority = 3,
    ArchivePriority = 4
};

// Whether the block of a pair from FirstRound is one of the Share of blocks
// that are verified: a function of the block alone (the first 32 bits of
// the SHA-256 of its key against Share of 2^32), so that which blocks are
// played twice does not depend on who asked first.
constexpr double DefaultVerifyShare = 0.02;
bool Verified(const TPairKey& Key, std::uint64_t FirstRound, std::uint64_t Rounds, double Share);

// The likelihood of superiority that settles a cut.
constexpr double SettledLikelihood = 0.95;

struct TServiceOptions {
    int LeaseSeconds = 60;
    int MaxQueuedPerAuthor = 10;
    // The engine that plays here (tests stand in another).
    std::string Engine = EngineVersion();
    // Ranks the archive too: when nothing else is left to play, every pair
    // of the programs ever submitted to a hill that has not played.
    bool Archive = false;
    // A pair's rounds are played in blocks of at most this many, so that a
    // challenge of a few pairs still gives every thread work. Each block is
    // kept under its first round and size; the rounds are seeded by their
    // number alone, so a pair's counts are the same however it is split.
    std::uint32_t MaxBlockRounds = 20;
    // The share of blocks that a second worker plays too.
    double VerifyShare = DefaultVerifyShare;
};

// A hill's entries (members in order of entry, then the challenger if one
// plays) with the rounds each pair has played so far.
struct TStandings {
    std::vector<std::string> Entries; // SHA-256
    std::vector<TEntryPair> Pairs;
    std::vector<TPairKey> Keys; // beside Pairs
    std::vector<TLadderLine> Lines;
    std::uint64_t RoundsDone = 0, RoundsPlanned = 0;
};

class THillService {
  public:
    THillService(TStore& Store, TServiceOptions Options = {});
    ~THillService();

    TStore& Store() { return Db; }
    const TServiceOptions& Options() const { return Setting; }

    // Moves every hill on as far as the results kept allow. True when a
    // challenge was decided or jobs were added.
    bool Advance();

    // Plays jobs on Count threads of this process until Stop.
    void StartWorkers(int Count);
    void Stop();
    // Wakes whoever waits for news (a result kept, a submission). News that
    // only adds rounds to a challenge's pairs is not Strong: an answer made
    // before it may be served while a new one is made; after Strong news
    // (a challenge begun or decided, a submission, a hill made) it may not.
    void Notify(bool Strong = true);
    // The news counters: all news, and the strong.
    std::uint64_t NewsNow() const { return AllNews; }
    std::uint64_t StrongNewsNow() const { return StrongNews; }
    // Waits until notified or Seconds pass; the news counter.
    std::uint64_t WaitForNews(std::uint64_t Seen, double Seconds);

    // The pair under the engine whose results Hill's standings show (or
    // Engine, when given).
    TPairKey KeyOf(const THill& Hill, const std::string& A, const std::string& B,
                   const std::string& Engine = {}) const;
    // The blocks kept, by pair (KeyText), as TStore::AllBlocks gives them.
    using TKept = std::map<std::string, std::vector<TBlock>>;
    TKept KeptBlocks(const std::string& Engine, bool Small);
    // Rounds of a pair as the hill counts them: its blocks from round 0 on
    // while each next one is kept (from Kept where given, else the store).
    TPairCount PairRounds(const THill& Hill, const TPairKey& Key,
                          std::vector<TBlock>* Blocks = nullptr, const TKept* Kept = nullptr);
    TStandings StandingsOf(const THill& Hill, const std::vector<std::string>& Entries,
                           const std::string& Engine = {}, const TKept* Kept = nullptr);

    TJson HillJson(const THill& Hill);
    TJson HillsJson();
    TJson PairsJson(const THill& Hill);
    TJson PairJson(const THill& Hill, const std::string& First, const std::string& Second);
    TJson QueueJson(const THill& Hill);
    TJson HistoryJson(const THill& Hill);
    // Every program ever submitted to the hill, ranked by the pairs among
    // them played so far.
    TJson ArchiveJson(const THill& Hill);
    TJson SubmissionJson(const TSubmission& Submission);
    TJson ProgramJson(const TProgram& Program);
    TJson RankingJson(const THill& Hill, const TStandings& Standings,
                      const std::vector<TMember>& Members, bool Provisional);

    std::atomic<std::uint64_t> RoundsPlayed{0};

  private:
    // LadderStatistics of the standings, kept for the last few (a pure
    // function of the pairs' counts, the hill's rounds and seed): the
    // decision of a challenge makes the statistics of the standings after
    // it, which every answer then shows again.
    std::vector<TEntryStatistics> StatisticsOf(const THill& Hill, const TStandings& Standings);
    std::mutex StatisticsLock;
    std::map<std::string, std::vector<TEntryStatistics>> KeptStatistics;

    bool AdvanceHill(THill Hill);
    // Jobs for the pairs of the next few challenges after this one, as far
    // as the hill keeps every entry of those before whatever they come to,
    // so that their opponents are known now.
    bool PlayAhead(const THill& Hill, const std::vector<TSubmission>& Queue,
                   const std::vector<std::string>& Entries);
    // EnsureJob, the block verified where it is one of the share.
    bool Ensure(const TPairKey& Key, std::uint64_t FirstRound, std::uint64_t Rounds, int Priority);
    // Jobs for rounds From .. From + Count - 1 of a pair, in blocks of at
    // most MaxBlockRounds as even as they go. True when a job was made.
    bool EnsureRounds(const TPairKey& Key, std::uint64_t From, std::uint64_t Count, int Priority);
    // Plays the members' pairs again under a new engine, and switches the
    // standings to it once they all are, recording what moved. True while
    // the hill still shows another engine's standings.
    bool Reevaluate(THill& Hill, const std::vector<std::string>& Members);
    // The archive's pairs not yet played, up to a batch, once the hill has
    // nothing else to play.
    bool PlayArchive(const THill& Hill);
    void WorkLoop();

    TStore& Db;
    TServiceOptions Setting;
    std::mutex AdvanceLock;
    // The submissions whose pairs were given out ahead (under AdvanceLock).
    std::set<std::int64_t> PlayedAhead;
    std::mutex NewsLock;
    std::condition_variable News;
    std::uint64_t NewsCount = 0;
    std::atomic<std::uint64_t> AllNews{0}, StrongNews{0};
    std::atomic<bool> Stopping{false};
    std::vector<std::thread> Workers;
};

// "kvirlan-arena tournament --seed S --rounds R [--small] FIRST.prg SECOND.prg"
std::string ReplayLine(const TPairKey& Key, std::uint64_t Rounds);

// A score as JSON: a whole number where it is one.
TJson ScoreJson(double Score);

} // namespace kvirlan::hill
