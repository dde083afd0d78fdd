/*
 * Turns a hill's queue into blocks of rounds to play and, once they are played, into decisions,
 * and renders the results as JSON. Advance takes the hills a step on: it queues missing rounds as
 * jobs, has a close cut play more, and decides the challenge at the front. The worker threads
 * claim those jobs, play them and give news, which wakes the scheduler to advance again. Standings
 * are not stored as the truth but reckoned from the kept blocks, so the same blocks serve
 * decisions, pages and the archive.
 */
#include "hill/service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "arena/game.h"
#include "engine/codepage.h"
#include "hill/crypto.h"

namespace kvirlan::hill {

namespace {

// One text for all that decides a pair's rounds: engine, field, both hashes in slot order and
// seed. It keys the maps and sets of this file and is also hashed by Verified, so a change of its
// form changes which blocks are picked to be played twice.
std::string KeyText(const TPairKey& K) {
    return K.Engine + "/" + (K.Small ? "s" : "l") + "/" + K.Programs.First + "/" +
           K.Programs.Second + "/" + std::to_string(K.Seed);
}

// Text that doesn't parse gives an empty list, so that one bad row doesn't fail a whole answer.
// HistoryJson reads its stored rankings through this too.
TJson RemarksOf(const std::string& Json) {
    try {
        return TJson::parse(Json);
    } catch (const TJson::exception&) {
        return TJson::array();
    }
}

// Bytes that are valid UTF-8 are shown as they are, others are read as code page 1251. The hash
// and the rounds use the stored bytes, not this text.
std::string TextOfProgram(const std::string& Bytes) {
    return IsValidUtf8(Bytes) ? Bytes : Cp1251ToUtf8(Bytes);
}

} // namespace

// The programs stand in slot order, each in a file named by its hash, since a swap would play
// other rounds. Seed 7 with 100 rounds on the small field gives "kvirlan-arena tournament --seed 7
// --rounds 100 --small FIRST.prg SECOND.prg", with the hashes in place of FIRST and SECOND.
std::string ReplayLine(const TPairKey& Key, std::uint64_t Rounds) {
    return "kvirlan-arena tournament --seed " + std::to_string(Key.Seed) + " --rounds " +
           std::to_string(Rounds) + (Key.Small ? " --small " : " ") + Key.Programs.First + ".prg " +
           Key.Programs.Second + ".prg";
}

// A whole score goes out as an integer, 150 rather than 150.0; one from scaled pairs is cut to
// three decimals, 133.33333 to 133.333. The bound of 9e15 lies below 2^53, where a double still
// holds whole numbers exactly and the cast cannot overflow.
TJson ScoreJson(double Score) {
    if (Score == std::floor(Score) && std::fabs(Score) < 9e15)
        return static_cast<std::int64_t>(Score);
    return std::round(Score * 1000) / 1000;
}

// Picks blocks for a second playing by hash rather than by chance, so the same block gets the same
// answer whenever it is asked. The first 8 hex digits are taken as a number below 2^32 and
// compared with the share of that range. At 0.02 the limit is about 85,899,346: 05000000
// (83,886,080) is picked, 06000000 (100,663,296) is not. A share of 1 picks all.
bool Verified(const TPairKey& Key, std::uint64_t FirstRound, std::uint64_t Rounds, double Share) {
    if (Share <= 0)
        return false;
    const std::string Hash =
        Sha256Hex(KeyText(Key) + "/" + std::to_string(FirstRound) + "/" + std::to_string(Rounds));
    const auto Bits = static_cast<double>(std::stoul(Hash.substr(0, 8), nullptr, 16));
    return Bits < Share * 4294967296.0;
}

bool THillService::Ensure(const TPairKey& Key, std::uint64_t FirstRound, std::uint64_t Rounds,
                          int Priority) {
    return Db.EnsureJob(Key, FirstRound, Rounds, Priority,
                        Verified(Key, FirstRound, Rounds, Setting.VerifyShare));
}

// Splits Count rounds from round From into jobs of nearly equal size, none above MaxBlockRounds.
// 100 rounds with a maximum of 40 make 3 blocks of size 34, so 34, 34 and 32 rather than 40, 40
// and 20. Returns whether at least one job was added; a Count of 0 adds none.
bool THillService::EnsureRounds(const TPairKey& Key, std::uint64_t From, std::uint64_t Count,
                                int Priority) {
    // At least 1, as the next line divides by it.
    const std::uint64_t Max = std::max<std::uint32_t>(1, Setting.MaxBlockRounds);
    const std::uint64_t Blocks = (Count + Max - 1) / Max;
    const std::uint64_t Size = Blocks == 0 ? 0 : (Count + Blocks - 1) / Blocks;
    bool Added = false;
    // Ensure stands left of the || so that it runs for every block. The other way round, the first
    // job added would keep the rest from being asked for.
    for (std::uint64_t At = 0; At < Count; At += Size)
        Added = Ensure(Key, From + At, std::min(Size, Count - At), Priority) || Added;
    return Added;
}

// Reads the blocks of one engine and field in one go, so that standings over many pairs need no
// query per pair. Within a pair the blocks keep the order in which the store gives them, which
// PairRounds needs.
THillService::TKept THillService::KeptBlocks(const std::string& Engine, bool Small) {
    TKept Out;
    for (auto& [Key, Block] : Db.AllBlocks(Engine, Small))
        Out[KeyText(Key)].push_back(std::move(Block));
    return Out;
}

THillService::THillService(TStore& Store, TServiceOptions Options) : Db(Store), Setting(Options) {}

// The workers use the members of this object, so they must have ended before those are destroyed.
THillService::~THillService() {
    Stop();
}

// Gives news to all who wait. The counts are raised under the lock, so a waiter can't check the
// old count and then fall asleep past the change. Notify(false), used for new jobs and finished
// blocks, leaves StrongNews as it is.
void THillService::Notify(bool Strong) {
    {
        std::lock_guard Guard(NewsLock);
        ++NewsCount;
        if (Strong)
            ++StrongNews;
        ++AllNews;
    }
    News.notify_all();
}

// The caller passes the count it last saw and keeps the one returned. News that came between two
// calls is therefore not lost: with Seen at 5 and the count at 7 it returns 7 at once. At the time
// limit the count comes back unchanged, and a stopping service doesn't wait at all.
std::uint64_t THillService::WaitForNews(std::uint64_t Seen, double Seconds) {
    std::unique_lock Guard(NewsLock);
    News.wait_for(Guard, std::chrono::duration<double>(Seconds),
                  [&] { return NewsCount != Seen || Stopping.load(); });
    return NewsCount;
}

TPairKey THillService::KeyOf(const THill& Hill, const std::string& A, const std::string& B,
                             const std::string& Engine) const {
    TPairKey Key;
    // The engine asked for comes first, then the one the hill's standings are under, then this
    // server's. A challenge passes the server's engine by name, as the hill may still be under an
    // older one.
    Key.Engine = !Engine.empty() ? Engine : !Hill.Engine.empty() ? Hill.Engine : Setting.Engine;
    Key.Small = Hill.Small;
    // The slots come before the seed, which is made from the ordered pair. A and B may thus be
    // given either way round and lead to the same blocks.
    Key.Programs = SlotOrder(A, B);
    Key.Seed = PairSeed(Hill.Seed, Key.Programs);
    return Key;
}

// Adds up a pair's rounds as an unbroken chain from round 0. Blocks of 25 rounds at 0, 25 and 75
// count as 50 rounds: the one at 75 waits until the gap at 50 is filled. Without this the replay
// line, which gives just a number of rounds, wouldn't describe what was counted. Where Blocks is
// given, it receives the blocks of the chain in order.
TPairCount THillService::PairRounds(const THill&, const TPairKey& Key, std::vector<TBlock>* Blocks,
                                    const TKept* Kept) {
    TPairCount Count;
    std::uint64_t Next = 0;
    // Stands for a pair that has no kept blocks, so that From can point at something that outlives
    // the branch.
    static const std::vector<TBlock> None;
    std::vector<TBlock> Read;
    const std::vector<TBlock>* From = &Read;
    if (Kept) {
        const auto Found = Kept->find(KeyText(Key));
        From = Found == Kept->end() ? &None : &Found->second;
    } else
        Read = Db.Blocks(Key);
    // In the order of their first rounds, then sizes: where blocks of two
    // sizes start at one round, the chain goes on by the smaller.
    for (const TBlock& B : *From) {
        if (B.FirstRound != Next || B.Rounds == 0)
            continue;
        Count.Add(B.Count);
        Next += B.Rounds;
        if (Blocks)
            Blocks->push_back(B);
    }
    return Count;
}

// Counts all pairs of the entries and ranks them. An entry's number is its index in Entries, and
// Pairs and Keys run in parallel, so Keys[p] is the key of Pairs[p]. 21 entries make 210 pairs.
// Where Kept is given it must be of the same engine and field as the keys, or the pairs are found
// without rounds.
TStandings THillService::StandingsOf(const THill& Hill, const std::vector<std::string>& Entries,
                                     const std::string& Engine, const TKept* Kept) {
    TStandings S;
    TKept Read;
    if (!Kept) {
        Read = KeptBlocks(!Engine.empty()        ? Engine
                          : !Hill.Engine.empty() ? Hill.Engine
                                                 : Setting.Engine,
                          Hill.Small);
        Kept = &Read;
    }
    S.Entries = Entries;
    const int N = static_cast<int>(Entries.size());
    for (int i = 0; i < N; ++i)
        for (int j = i + 1; j < N; ++j) {
            const auto& A = Entries[static_cast<std::size_t>(i)];
            const auto& B = Entries[static_cast<std::size_t>(j)];
            const TPairKey Key = KeyOf(Hill, A, B, Engine);
            TEntryPair Pair;
            // The hashes decide the slots, not the order of entry, so entry j may well be the one
            // in slot 1.
            const bool AFirst = Key.Programs.First == A;
            Pair.First = AFirst ? i : j;
            Pair.Second = AFirst ? j : i;
            Pair.Count = PairRounds(Hill, Key, nullptr, Kept);
            // Capped at the planned rounds, so that extra rounds of one pair don't hide those
            // missing in another: a pair with 300 rounds on a hill of 100 counts as 100 of 100.
            S.RoundsDone += std::min<std::uint64_t>(Pair.Count.Rounds(), Hill.Rounds);
            S.RoundsPlanned += Hill.Rounds;
            S.Pairs.push_back(Pair);
            S.Keys.push_back(Key);
        }
    S.Lines = RankLadder(N, S.Pairs, Hill.Rounds);
    return S;
}

// One pass over the hills, by one thread at a time, which also guards PlayedAhead. The result
// tells whether something changed, and the scheduler calls again until it is false, so a step may
// return early and leave the rest to the next pass.
bool THillService::Advance() {
    std::lock_guard Guard(AdvanceLock);
    bool Changed = false;
    for (const THill& Hill : Db.Hills())
        Changed = AdvanceHill(Hill) || Changed;
    // New jobs wake the workers that wait for them.
    if (Changed)
        Notify(false);
    return Changed;
}

// Brings the members' pairs to this server's engine. While rounds are missing the hill keeps its
// old engine and standings, and the result tells whether jobs were added. A hill with no engine
// yet has no standings to protect and takes the engine at once, even with rounds missing.
bool THillService::Reevaluate(THill& Hill, const std::vector<std::string>& Members) {
    bool Added = false, Missing = false;
    const TKept Kept = KeptBlocks(Setting.Engine, Hill.Small);
    for (std::size_t i = 0; i < Members.size(); ++i)
        for (std::size_t j = i + 1; j < Members.size(); ++j) {
            const TPairKey Key = KeyOf(Hill, Members[i], Members[j], Setting.Engine);
            if (PairRounds(Hill, Key, nullptr, &Kept).Rounds() < Hill.Rounds) {
                Added = EnsureRounds(Key, 0, Hill.Rounds, ReevaluatePriority) || Added;
                Missing = true;
            }
        }
    if (Missing && !Hill.Engine.empty())
        return Added;
    // Every pair played again: the standings switch at once.
    if (!Hill.Engine.empty()) {
        // Lists just the members whose place differs between the two engines, for the event.
        TJson Moved = TJson::array();
        const TStandings Old = StandingsOf(Hill, Members, Hill.Engine);
        const TStandings New = StandingsOf(Hill, Members, Setting.Engine);
        for (const TLadderLine& Before : Old.Lines)
            for (const TLadderLine& After : New.Lines)
                if (Before.Entry == After.Entry && Before.Place != After.Place)
                    Moved.push_back({{"sha256", Members[static_cast<std::size_t>(Before.Entry)]},
                                     {"place_before", Before.Place},
                                     {"place_after", After.Place}});
        Db.AddEvent(Hill.Id, "engine",
                    TJson{{"from", Hill.Engine}, {"to", Setting.Engine}, {"moved", Moved}}.dump());
    }
    Db.SetHillEngine(Hill.Id, Setting.Engine);
    // The caller goes on with this same object, so its copy must agree with the row just written.
    Hill.Engine = Setting.Engine;
    Notify();
    return true;
}

// One step for one hill, around the challenge at the front of its queue: mark it as playing, queue
// the rounds its pairs lack, queue more where the cut is close, then decide. It returns as soon as
// there is something to wait for and finds its place again from the database, so a restart loses
// nothing. Hill is a copy, as Reevaluate may change its engine.
bool THillService::AdvanceHill(THill Hill) {
    const std::vector<TSubmission> Queue = Db.Queue(Hill.Id);
    // Under a new engine the members' pairs are played again in the
    // background, unless a challenge asks for them first; a challenge is
    // always played and decided under this server's engine.
    bool Changed = false;
    if (Hill.Engine != Setting.Engine) {
        std::vector<std::string> Members;
        for (const TMember& M : Db.Members(Hill.Id, true))
            Members.push_back(M.Sha256);
        Changed = Reevaluate(Hill, Members);
    }
    // The archive is the last use of idle time: the queue is empty, this pass changed nothing and
    // the hill is already under the server's engine.
    if (Queue.empty())
        return Setting.Archive && !Changed && Hill.Engine == Setting.Engine ? PlayArchive(Hill)
                                                                            : Changed;
    const TSubmission& Challenger = Queue.front();
    if (Challenger.State == "queued") {
        Db.MarkPlaying(Challenger.Id);
        Db.AddEvent(Hill.Id, "challenge",
                    TJson{{"submission", Challenger.Id}, {"sha256", Challenger.Sha256}}.dump());
        Notify();
        Changed = true;
    }
    const std::vector<TMember> Members = Db.Members(Hill.Id, true);
    std::vector<std::string> Entries;
    for (const TMember& M : Members)
        Entries.push_back(M.Sha256);
    // The challenger is the last entry, N - 1. The decision and the comparison with the old king
    // both count on that.
    Entries.push_back(Challenger.Sha256);
    const int N = static_cast<int>(Entries.size());

    // Every pair's first rounds; the challenger's pairs are those missing,
    // and any other a change of engine has left unplayed. The pairs with
    // jobs not done are read first: a job done by then has its result kept,
    // so the blocks read after them are all the rounds those pairs have.
    std::set<std::string> Pending;
    for (const TPairKey& Key : Db.PendingPairs())
        Pending.insert(KeyText(Key));
    // Queue was read before MarkPlaying, so on the pass that starts the challenge the state here
    // still says "queued". That pass goes on past the check below and asks for the rounds even
    // where some jobs exist already.
    const bool Starting = Challenger.State == "queued";
    // While the challenge's jobs are under way there is nothing to decide:
    // the blocks are not read for it (this runs after every block).
    if (!Starting && !Pending.empty())
        for (int i = 0; i < N; ++i)
            for (int j = i + 1; j < N; ++j)
                if (Pending.contains(
                        KeyText(KeyOf(Hill, Entries[static_cast<std::size_t>(i)],
                                      Entries[static_cast<std::size_t>(j)], Setting.Engine))))
                    return PlayAhead(Hill, Queue, Entries) || Changed;
    const TKept Kept = KeptBlocks(Setting.Engine, Hill.Small);
    bool Missing = false;
    for (int i = 0; i < N; ++i)
        for (int j = i + 1; j < N; ++j) {
            const TPairKey Key = KeyOf(Hill, Entries[static_cast<std::size_t>(i)],
                                       Entries[static_cast<std::size_t>(j)], Setting.Engine);
            if (PairRounds(Hill, Key, nullptr, &Kept).Rounds() >= Hill.Rounds)
                continue;
            Missing = true;
            // A pair with jobs under way has them all, made as the challenge
            // began (which also raised any made for the archive or a
            // re-evaluation to the challenge's priority).
            if (Starting || !Pending.contains(KeyText(Key)))
                Changed = EnsureRounds(Key, 0, Hill.Rounds, ChallengePriority) || Changed;
        }
    if (Missing)
        return PlayAhead(Hill, Queue, Entries) || Changed;
    TStandings S = StandingsOf(Hill, Entries, Setting.Engine, &Kept);
    // On the starting pass all pairs may have their rounds and some still have jobs under way. The
    // decision waits for those, so that it doesn't rest on counts about to change.
    for (const TPairKey& Key : S.Keys)
        if (Pending.contains(KeyText(Key)))
            return Changed;

    // The cut: the last place kept against the first that falls off. While
    // the likelihood that the one above is better stays below 0.95, the
    // pairs of the two play another block each, up to the hill's cap.
    const bool Full = N > Hill.Size;
    // With 20 places and 21 entries, Upper is the entry at index 19, the last kept, and Lower the
    // one at index 20.
    if (Full) {
        const int Upper = S.Lines[static_cast<std::size_t>(Hill.Size - 1)].Entry;
        const int Lower = S.Lines[static_cast<std::size_t>(Hill.Size)].Entry;
        if (LikelihoodOfSuperiority(Upper, Lower, S.Pairs, Hill.Rounds) < SettledLikelihood) {
            bool Added = false;
            for (std::size_t p = 0; p < S.Pairs.size(); ++p) {
                const TEntryPair& Pair = S.Pairs[p];
                // All pairs of either entry play on, not just the one between them, as their
                // scores come from the rounds against everyone.
                const bool Decides = Pair.First == Upper || Pair.Second == Upper ||
                                     Pair.First == Lower || Pair.Second == Lower;
                const std::uint64_t Played = Pair.Count.Rounds();
                // The new rounds go on where the chain ends. At 100 rounds a block and a cap of
                // 400 a pair gets blocks from rounds 100, 200 and 300; at 400 there is no room for
                // another.
                if (Decides && Played + Hill.Rounds <= Hill.MaxRounds) {
                    EnsureRounds(S.Keys[p], Played, Hill.Rounds, SettlePriority);
                    Added = true;
                }
            }
            // The next pass finds these jobs pending and waits. Where no pair has room left, the
            // cut is decided by the points as they are.
            if (Added)
                return true;
        }
    }

    // The decision.
    const int ChallengerEntry = N - 1;
    // The lines are ranked best first, so the last one falls off. On a hill with room it is -1,
    // which is no entry, so the challenger enters.
    const int Fallen = Full ? S.Lines.back().Entry : -1;
    TDecision D;
    D.Hill = Hill.Id;
    D.Submission = Challenger.Id;
    D.Entered = Fallen != ChallengerEntry;
    std::vector<std::string> After;
    std::vector<TMember> AfterMembers;
    // The entries that stay keep their order, with the challenger last if it entered. The order
    // matters because the ranking breaks ties by the earlier entry.
    for (int e = 0; e < N; ++e) {
        if (e == Fallen || (e == ChallengerEntry && !D.Entered))
            continue;
        After.push_back(Entries[static_cast<std::size_t>(e)]);
        TMember M;
        if (e == ChallengerEntry) {
            M.Sha256 = Challenger.Sha256;
            M.Submission = Challenger.Id;
            M.Author = Challenger.Author;
            M.Entered = Now();
        } else {
            // The members that stay grow older by one with each decided challenge, also when the
            // challenger is refused.
            M = Members[static_cast<std::size_t>(e)];
            ++M.Age;
        }
        AfterMembers.push_back(M);
    }
    if (Fallen >= 0 && Fallen != ChallengerEntry)
        D.FellOff = Entries[static_cast<std::size_t>(Fallen)];
    // Ranked anew without the program that falls off, since the points made against it no longer
    // count and places can change.
    const TStandings New = StandingsOf(Hill, After, Setting.Engine, &Kept);
    // A challenger that entered is placed among those that remain, where it is the last of After.
    // A refused one isn't among them, so its place comes from the ranking that still had it.
    if (D.Entered) {
        for (const TLadderLine& Line : New.Lines)
            if (Line.Entry == static_cast<int>(After.size()) - 1)
                D.Place = Line.Place;
    } else {
        for (const TLadderLine& Line : S.Lines)
            if (Line.Entry == ChallengerEntry)
                D.Place = Line.Place;
    }
    // The ranking is kept as text with the decision, and HistoryJson later shows it as it was
    // then.
    D.Standings = RankingJson(Hill, New, AfterMembers, false).dump();
    const TJson Who = {{"submission", Challenger.Id},
                       {"sha256", Challenger.Sha256},
                       {"name", Db.Program(Challenger.Sha256)->Name},
                       {"place", D.Place}};
    D.Events.push_back({0, Hill.Name, D.Entered ? "entered" : "refused", Who.dump(), 0});
    if (D.FellOff)
        D.Events.push_back(
            {0, Hill.Name, "fell_off",
             TJson{{"sha256", *D.FellOff}, {"name", Db.Program(*D.FellOff)->Name}}.dump(), 0});
    if (!New.Lines.empty()) {
        const std::string King = After[static_cast<std::size_t>(New.Lines[0].Entry)];
        // Stays empty where the hill had no members, so its first program counts as a new king.
        // Otherwise the old king is found by ranking the entries without the challenger.
        std::string OldKing;
        if (!Members.empty()) {
            std::vector<std::string> Before(Entries.begin(), Entries.end() - 1);
            const TStandings Old = StandingsOf(Hill, Before, Setting.Engine, &Kept);
            OldKing = Before[static_cast<std::size_t>(Old.Lines[0].Entry)];
        }
        if (King != OldKing)
            D.Events.push_back({0, Hill.Name, "king",
                                TJson{{"sha256", King}, {"name", Db.Program(King)->Name}}.dump(),
                                0});
    }
    Db.Decide(D);
    Notify();
    // The queue has moved on, so the next pass can start the next challenge without waiting for
    // news.
    return true;
}

bool THillService::PlayAhead(const THill& Hill, const std::vector<TSubmission>& Queue,
                             const std::vector<std::string>& Entries) {
    // While the hill is not full every challenger enters, so the next one
    // meets this one's entries, challenger and all, and the one after it
    // those and the next, as long as the hill keeps them all. A pair's
    // rounds depend on the two programs and the hill's seed alone, so
    // playing them early changes nothing the hill shows; a challenge's own
    // jobs raise them to its priority as it begins. Where the hill is full,
    // whoever falls off is not known yet, and nothing is played ahead.
    constexpr std::size_t Depth = 8;
    std::vector<std::string> Opponents = Entries;
    std::optional<TKept> Kept;
    bool Added = false;
    for (std::size_t Next = 1; Next < Queue.size() && Next <= Depth; ++Next) {
        // With 20 places, 19 members and the challenger, there are 20 opponents, and the next
        // submission is played against them. It would make 21, more than the hill keeps, so the
        // loop ends before the one after it.
        if (Opponents.size() > static_cast<std::size_t>(Hill.Size))
            break;
        const TSubmission& Ahead = Queue[Next];
        // Each submission is handled once in a run of the service, as this is reached again after
        // every block played. The kept blocks are read when the first new one turns up, so that a
        // repeated call costs no read.
        if (!PlayedAhead.contains(Ahead.Id)) {
            PlayedAhead.insert(Ahead.Id);
            if (!Kept)
                Kept = KeptBlocks(Setting.Engine, Hill.Small);
            for (const std::string& Entry : Opponents) {
                // A program is not played against itself.
                if (Entry == Ahead.Sha256)
                    continue;
                const TPairKey Key = KeyOf(Hill, Entry, Ahead.Sha256, Setting.Engine);
                if (PairRounds(Hill, Key, nullptr, &*Kept).Rounds() < Hill.Rounds)
                    Added = EnsureRounds(Key, 0, Hill.Rounds, NextChallengePriority) || Added;
            }
        }
        // Outside the check above, so that the later ones meet this submission even where its own
        // jobs were made on an earlier call.
        Opponents.push_back(Ahead.Sha256);
    }
    return Added;
}

// Plays all submitted programs against each other, members or not. It adds nothing while jobs are
// pending, and then at most 64 pairs, so the archive doesn't pile up a long queue. Pairs that have
// their rounds are passed over, so the next idle pass goes on from there.
bool THillService::PlayArchive(const THill& Hill) {
    if (Db.PendingJobs() > 0)
        return false;
    std::vector<std::string> All;
    for (const TSubmission& S : Db.Submissions(Hill.Id))
        All.push_back(S.Sha256);
    constexpr int Batch = 64;
    int Added = 0;
    const TKept Kept = KeptBlocks(Setting.Engine, Hill.Small);
    for (std::size_t i = 0; i < All.size() && Added < Batch; ++i)
        for (std::size_t j = i + 1; j < All.size() && Added < Batch; ++j) {
            const TPairKey Key = KeyOf(Hill, All[i], All[j], Setting.Engine);
            if (PairRounds(Hill, Key, nullptr, &Kept).Rounds() < Hill.Rounds &&
                EnsureRounds(Key, 0, Hill.Rounds, ArchivePriority))
                ++Added;
        }
    return Added > 0;
}

// Ranks all programs submitted to the hill, those that fell off or were refused included. It can
// be asked for while pairs are still unplayed, hence the two counts of pairs beside the ranking.
TJson THillService::ArchiveJson(const THill& Hill) {
    std::vector<std::string> All;
    std::vector<TMember> Known = Db.Members(Hill.Id, false);
    for (const TSubmission& S : Db.Submissions(Hill.Id)) {
        All.push_back(S.Sha256);
        bool Member = false;
        for (const TMember& M : Known)
            Member = Member || M.Sha256 == S.Sha256;
        // A program that was never a member has no membership to take its author from, so it gets
        // a stand-alone entry made from its submission for RankingJson to find.
        if (!Member) {
            TMember Pseudo;
            Pseudo.Sha256 = S.Sha256;
            Pseudo.Submission = S.Id;
            Pseudo.Author = S.Author;
            Known.push_back(Pseudo);
        }
    }
    const TStandings S = StandingsOf(Hill, All, Setting.Engine);
    std::uint64_t Played = 0;
    // A pair counts as played from its first round on, even where it lacks the full number.
    for (const TEntryPair& Pair : S.Pairs)
        Played += Pair.Count.Rounds() > 0 ? 1 : 0;
    return {{"programs", All.size()},
            {"pairs_played", Played},
            {"pairs", S.Pairs.size()},
            {"ranking", RankingJson(Hill, S, Known, false)}};
}

void THillService::StartWorkers(int Count) {
    for (int i = 0; i < Count; ++i)
        Workers.emplace_back([this] { WorkLoop(); });
}

// Waits for the blocks being played to end, as a worker looks at Stopping between jobs. The list
// is cleared after the joins, so the destructor may call this a second time.
void THillService::Stop() {
    Stopping = true;
    News.notify_all();
    for (std::thread& T : Workers)
        T.join();
    Workers.clear();
}

// A worker's life: claim a job, play it while a second thread keeps the lease alive, hand in the
// result and give news. It claims jobs of this server's engine alone, as that is the engine it
// plays with. Without a job it sleeps until news or for a second.
void THillService::WorkLoop() {
    std::uint64_t Seen = 0;
    while (!Stopping) {
        try {
            const auto Job = Db.ClaimJob(Setting.Engine, LocalWorker, Setting.LeaseSeconds);
            if (!Job) {
                Seen = WaitForNews(Seen, 1.0);
                continue;
            }
            const auto First = Db.Program(Job->Pair.Programs.First);
            const auto Second = Db.Program(Job->Pair.Programs.Second);
            if (!First || !Second)
                continue;
            // The lease is renewed while the block plays.
            std::mutex BeatLock;
            // A condition variable rather than a plain sleep, so that a finished block ends the
            // heartbeat thread at once instead of after its interval.
            std::condition_variable Beat;
            bool Done = false;
            std::thread Heart([&] {
                std::unique_lock Guard(BeatLock);
                // wait_for gives false when the time runs out, which means another heartbeat, and
                // true once Done is set. A lease of 60 seconds is renewed every 20; for one of 2
                // seconds the division gives 0, so 1 is used.
                while (!Beat.wait_for(Guard,
                                      std::chrono::seconds(std::max(1, Setting.LeaseSeconds / 3)),
                                      [&] { return Done; })) {
                    try {
                        Db.Heartbeat(Job->Id, Job->Lease, Setting.LeaseSeconds);
                    } catch (const TDatabaseError&) {
                    }
                }
            });
            const TPlayedBlock Played = PlayBlock(First->Bytes, Second->Bytes, Job->Pair.Small,
                                                  Job->Pair.Seed, Job->FirstRound, Job->Rounds);
            {
                // Done is set under the lock the heartbeat thread waits with, so the wake-up can't
                // fall between its check and its sleep.
                std::lock_guard Guard(BeatLock);
                Done = true;
            }
            Beat.notify_all();
            // Joined before the job is finished, so that no heartbeat is sent for it afterwards.
            Heart.join();
            // The store may turn a result down, so the rounds are counted just when it was
            // accepted.
            if (Db.FinishJob(Job->Id, Job->Lease, Played, LocalWorker) == TFinish::Accepted)
                RoundsPlayed += Job->Rounds;
            Notify(false);
        } catch (const std::exception& Error) {
            std::fprintf(stderr, "kvirlan-hill: worker: %s\n", Error.what());
            // The pause keeps a lasting failure, such as a database that is away, from filling the
            // log in a tight loop.
            Seen = WaitForNews(Seen, 1.0);
        }
    }
}

// Keeps the statistics by all the numbers they are made from, as the 200 drawn rankings are costly
// and a page asks again for the same ladder. The hashes aren't needed in the key: equal counts,
// rounds and seed give equal statistics, whichever programs they belong to.
std::vector<TEntryStatistics> THillService::StatisticsOf(const THill& Hill, const TStandings& S) {
    std::string Key = std::to_string(S.Entries.size()) + "/" + std::to_string(Hill.Rounds) + "/" +
                      std::to_string(Hill.Seed);
    for (const TEntryPair& Pair : S.Pairs)
        Key += "/" + std::to_string(Pair.First) + "," + std::to_string(Pair.Second) + "," +
               std::to_string(Pair.Count.FirstWins) + "," + std::to_string(Pair.Count.Draws) + "," +
               std::to_string(Pair.Count.SecondWins) + "," + std::to_string(Pair.Count.Cycles);
    {
        std::lock_guard Guard(StatisticsLock);
        if (const auto Found = KeptStatistics.find(Key); Found != KeptStatistics.end())
            return Found->second;
    }
    // Made without the lock, so that a slow ladder doesn't hold up the others. Two threads may
    // make the same one; the results are equal and emplace keeps the first.
    auto Made =
        LadderStatistics(static_cast<int>(S.Entries.size()), S.Pairs, Hill.Rounds, Hill.Seed);
    std::lock_guard Guard(StatisticsLock);
    // New rounds bring new keys and old ones are not asked for again, so at 64 the whole map is
    // simply emptied.
    if (KeptStatistics.size() >= 64)
        KeptStatistics.clear();
    KeptStatistics.emplace(std::move(Key), Made);
    return Made;
}

// Writes one row per ranked entry, best first. Lines are in order of rank while the statistics and
// the entries go by entry number, so both are looked up through Line.Entry.
TJson THillService::RankingJson(const THill& Hill, const TStandings& S,
                                const std::vector<TMember>& Members, bool Provisional) {
    TJson Ranking = TJson::array();
    const auto Statistics = StatisticsOf(Hill, S);
    for (std::size_t k = 0; k < S.Lines.size(); ++k) {
        const TLadderLine& Line = S.Lines[k];
        const TEntryStatistics& Numbers = Statistics[static_cast<std::size_t>(Line.Entry)];
        const std::string& Sha = S.Entries[static_cast<std::size_t>(Line.Entry)];
        const auto Program = Db.Program(Sha);
        TJson Row = {{"place", Line.Place},
                     {"name", Program ? Program->Name : ""},
                     {"sha256", Sha},
                     {"author", ""},
                     {"score", ScoreJson(Line.Score)},
                     {"wins", Line.Wins},
                     {"draws", Line.Draws},
                     {"losses", Line.Losses},
                     {"age", 0},
                     {"entered", nullptr},
                     {"provisional", Provisional},
                     {"place_low", Numbers.PlaceLow},
                     {"place_high", Numbers.PlaceHigh},
                     {"better_than_next", nullptr},
                     {"rating", std::round(Numbers.Rating * 10) / 10},
                     {"rating_interval", std::round(Numbers.RatingInterval * 10) / 10}};
        // Compared with the line right below, to four decimals. The last line has none below and
        // keeps its null.
        if (k + 1 < S.Lines.size())
            Row["better_than_next"] =
                std::round(LikelihoodOfSuperiority(Line.Entry, S.Lines[k + 1].Entry, S.Pairs,
                                                   Hill.Rounds) *
                           1e4) /
                1e4;
        // Matched by hash and not by index, since the callers' lists need not run in the order of
        // the entries. An entry without a match keeps the empty author and an age of 0.
        for (const TMember& M : Members)
            if (M.Sha256 == Sha) {
                Row["author"] = M.Author;
                Row["age"] = M.Age;
                Row["entered"] = M.Entered;
            }
        Ranking.push_back(Row);
    }
    return Ranking;
}

TJson THillService::HillJson(const THill& Hill) {
    const std::vector<TMember> Members = Db.Members(Hill.Id, true);
    std::vector<std::string> Entries;
    for (const TMember& M : Members)
        Entries.push_back(M.Sha256);
    // The blocks are read once for the standings and the challenge's.
    const std::string Shown = Hill.Engine.empty() ? Setting.Engine : Hill.Engine;
    const TKept Kept = KeptBlocks(Shown, Hill.Small);
    const TStandings S = StandingsOf(Hill, Entries, Shown, &Kept);
    const auto Queue = Db.Queue(Hill.Id);
    TJson Out = {{"name", Hill.Name},
                 {"small", Hill.Small},
                 {"size", Hill.Size},
                 {"rounds", Hill.Rounds},
                 {"max_rounds", Hill.MaxRounds},
                 {"seed", Hill.Seed},
                 {"publish_texts", Hill.PublishTexts},
                 {"engine", Hill.Engine.empty() ? Setting.Engine : Hill.Engine},
                 {"members", Members.size()},
                 {"queue", Queue.size()},
                 {"ranking", RankingJson(Hill, S, Members, false)},
                 {"challenge", nullptr}};
    if (!Queue.empty() && Queue.front().State == "playing") {
        const TSubmission& C = Queue.front();
        std::vector<TMember> With = Members;
        TMember Pseudo;
        Pseudo.Sha256 = C.Sha256;
        Pseudo.Submission = C.Id;
        Pseudo.Author = C.Author;
        With.push_back(Pseudo);
        Entries.push_back(C.Sha256);
        // The challenge is played under the server's engine. The blocks read above serve for it
        // when that is also the engine shown; otherwise they hold none of its rounds and are read
        // anew.
        const TStandings P = Shown == Setting.Engine
                                 ? StandingsOf(Hill, Entries, Setting.Engine, &Kept)
                                 : StandingsOf(Hill, Entries, Setting.Engine);
        std::uint64_t Done = 0, Planned = 0;
        const int Last = static_cast<int>(Entries.size()) - 1;
        // Progress counts the challenger's pairs alone, as the members' were there before. Against
        // 20 members at 100 rounds that is 2000 planned.
        for (const TEntryPair& Pair : P.Pairs)
            if (Pair.First == Last || Pair.Second == Last) {
                Done += std::min<std::uint64_t>(Pair.Count.Rounds(), Hill.Rounds);
                Planned += Hill.Rounds;
            }
        const auto Program = Db.Program(C.Sha256);
        Out["challenge"] = {{"submission", C.Id},
                            {"sha256", C.Sha256},
                            {"name", Program ? Program->Name : ""},
                            {"author", C.Author},
                            {"rounds_done", Done},
                            {"rounds_planned", Planned},
                            {"provisional", RankingJson(Hill, P, With, true)}};
    }
    return Out;
}

TJson THillService::HillsJson() {
    TJson List = TJson::array();
    for (const THill& Hill : Db.Hills()) {
        const auto Members = Db.Members(Hill.Id, true);
        std::vector<std::string> Entries;
        for (const TMember& M : Members)
            Entries.push_back(M.Sha256);
        // Stays null for a hill without members, which has no first line to read.
        TJson King = nullptr;
        if (!Entries.empty()) {
            const TStandings S = StandingsOf(Hill, Entries);
            const std::string& Sha = Entries[static_cast<std::size_t>(S.Lines[0].Entry)];
            const auto Program = Db.Program(Sha);
            King = {{"sha256", Sha}, {"name", Program ? Program->Name : ""}};
        }
        List.push_back({{"name", Hill.Name},
                        {"small", Hill.Small},
                        {"size", Hill.Size},
                        {"rounds", Hill.Rounds},
                        {"max_rounds", Hill.MaxRounds},
                        {"seed", Hill.Seed},
                        {"members", Members.size()},
                        {"queue", Db.Queue(Hill.Id).size()},
                        {"king", King}});
    }
    return {{"hills", List}};
}

TJson THillService::PairsJson(const THill& Hill) {
    std::vector<std::string> Entries;
    for (const TMember& M : Db.Members(Hill.Id, true))
        Entries.push_back(M.Sha256);
    const auto Queue = Db.Queue(Hill.Id);
    // A challenger being played is listed with the members, so its pairs can be followed as they
    // fill.
    if (!Queue.empty() && Queue.front().State == "playing")
        Entries.push_back(Queue.front().Sha256);
    TJson Pairs = TJson::array();
    const TStandings S = StandingsOf(Hill, Entries);
    for (std::size_t p = 0; p < S.Pairs.size(); ++p) {
        const TPairCount& C = S.Pairs[p].Count;
        const TPairKey& K = S.Keys[p];
        Pairs.push_back({{"first", K.Programs.First},
                         {"second", K.Programs.Second},
                         {"seed", K.Seed},
                         {"rounds", C.Rounds()},
                         {"first_wins", C.FirstWins},
                         {"draws", C.Draws},
                         {"second_wins", C.SecondWins},
                         {"cycles", C.Cycles},
                         {"replay", ReplayLine(K, C.Rounds())}});
    }
    return {{"pairs", Pairs}};
}

// The two programs may be named in either order; the answer gives them in slot order, and "first"
// is the one in slot 1.
TJson THillService::PairJson(const THill& Hill, const std::string& First,
                             const std::string& Second) {
    const TPairKey K = KeyOf(Hill, First, Second);
    std::vector<TBlock> Blocks;
    const TPairCount C = PairRounds(Hill, K, &Blocks);
    TJson Rounds = TJson::array();
    // Counts on across the blocks. PairRounds returns an unbroken chain from round 0, so this is
    // also the round's number for its seed.
    std::uint64_t Round = 0;
    for (const TBlock& B : Blocks) {
        std::size_t At = 0;
        // Takes the games apart at the commas. In "1:523,0:50000" the first ends at index 5 and
        // gives winner 1 and 523 cycles; the second begins at 6, finds no comma and ends with the
        // text. The winner is a single digit, so the cycles start at index 2.
        while (At < B.Games.size()) {
            const std::size_t End = std::min(B.Games.find(',', At), B.Games.size());
            const std::string Game = B.Games.substr(At, End - At);
            Rounds.push_back({{"round", Round},
                              {"seed", RoundSeed(K.Seed, Round)},
                              {"winner", Game[0] - '0'},
                              {"cycles", std::stoi(Game.substr(2))}});
            ++Round;
            At = End + 1;
        }
    }
    return {{"first", K.Programs.First},
            {"second", K.Programs.Second},
            {"seed", K.Seed},
            {"small", K.Small},
            {"engine", K.Engine},
            {"rounds", C.Rounds()},
            {"first_wins", C.FirstWins},
            {"draws", C.Draws},
            {"second_wins", C.SecondWins},
            {"cycles", C.Cycles},
            {"replay", ReplayLine(K, C.Rounds())},
            {"games", Rounds}};
}

TJson THillService::QueueJson(const THill& Hill) {
    TJson List = TJson::array();
    for (const TSubmission& S : Db.Queue(Hill.Id))
        List.push_back(SubmissionJson(S));
    return {{"queue", List}};
}

// The rankings are those stored at each decision, not reckoned again, so later rounds or a new
// engine don't change them.
TJson THillService::HistoryJson(const THill& Hill) {
    TJson List = TJson::array();
    for (const THistoryEntry& H : Db.History(Hill.Id)) {
        const auto S = Db.Submission(H.Submission);
        List.push_back({{"submission", H.Submission},
                        {"sha256", S ? S->Sha256 : ""},
                        {"result", S ? S->State : ""},
                        {"place", S && S->Place ? TJson(*S->Place) : TJson(nullptr)},
                        {"at", H.At},
                        {"ranking", RemarksOf(H.Standings)}});
    }
    return {{"history", List}};
}

TJson THillService::SubmissionJson(const TSubmission& S) {
    const auto Program = Db.Program(S.Sha256);
    // A submission holds its hill's number, so the name is looked up among the hills.
    std::string HillName;
    for (const THill& H : Db.Hills())
        if (H.Id == S.Hill)
            HillName = H.Name;
    return {{"submission", S.Id},
            {"hill", HillName},
            {"sha256", S.Sha256},
            {"name", Program ? Program->Name : ""},
            {"author", S.Author},
            {"state", S.State},
            {"place", S.Place ? TJson(*S.Place) : TJson(nullptr)},
            {"submitted", S.Submitted},
            {"decided", S.Decided ? TJson(*S.Decided) : TJson(nullptr)},
            {"status_url", "/api/v1/submissions/" + std::to_string(S.Id)}};
}

// Tells what became of a program on each hill it was submitted to, with its rounds against the
// present members. Hills that never had it are left out.
TJson THillService::ProgramJson(const TProgram& P) {
    TJson Hills = TJson::array();
    bool Published = false;
    for (const THill& H : Db.Hills()) {
        const auto Subs = Db.Submissions(H.Id, P.Sha256);
        if (Subs.empty())
            continue;
        // One hill that publishes its texts is enough to show the program's text, even if another
        // it was sent to keeps them private.
        Published = Published || H.PublishTexts;
        TJson Entry = {
            {"hill", H.Name}, {"submission", SubmissionJson(Subs[0])}, {"member", nullptr}};
        for (const TMember& M : Db.Members(H.Id, false))
            if (M.Sha256 == P.Sha256)
                Entry["member"] = {{"active", M.Active},
                                   {"age", M.Age},
                                   {"entered", M.Entered},
                                   {"fell_at", M.LeftAt ? TJson(*M.LeftAt) : TJson(nullptr)}};
        TJson Results = TJson::array();
        for (const TMember& M : Db.Members(H.Id, true)) {
            if (M.Sha256 == P.Sha256)
                continue;
            const TPairKey K = KeyOf(H, P.Sha256, M.Sha256);
            const TPairCount C = PairRounds(H, K);
            // The counts are kept from slot 1's side. Where this program is in slot 2, its wins
            // are the pair's SecondWins and its losses the FirstWins.
            const bool First = K.Programs.First == P.Sha256;
            const auto Other = Db.Program(M.Sha256);
            Results.push_back({{"opponent", M.Sha256},
                               {"name", Other ? Other->Name : ""},
                               {"wins", First ? C.FirstWins : C.SecondWins},
                               {"draws", C.Draws},
                               {"losses", First ? C.SecondWins : C.FirstWins},
                               {"rounds", C.Rounds()},
                               {"replay", ReplayLine(K, C.Rounds())}});
        }
        Entry["results"] = Results;
        Hills.push_back(Entry);
    }
    TJson Out = {{"sha256", P.Sha256},     {"name", P.Name},
                 {"size", P.Bytes.size()}, {"remarks", RemarksOf(P.Remarks)},
                 {"text", nullptr},        {"hills", Hills}};
    if (Published)
        Out["text"] = TextOfProgram(P.Bytes);
    return Out;
}

} // namespace kvirlan::hill
