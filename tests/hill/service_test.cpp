// The ladder's rules as the service applies them, on both databases, with
// every round's winner chosen by the test: entry while the hill is not
// full, the push-off, ties, age, the rounds that settle the cut, the
// history and the events.
#include "tests/hill/support.h"

namespace kvirlan::hill::test {
namespace {

class HillRules : public testing::TestWithParam<std::string> {
  protected:
    TTestDatabase Db{GetParam()};
    TStore Store{OpenDatabase(Db.Url)};
    THillService Service{Store};

    THill MakeHill(int Size, std::uint32_t Rounds = 4, std::uint32_t MaxRounds = 4) {
        THill Hill;
        Hill.Name = "rules";
        Hill.Size = Size;
        Hill.Rounds = Rounds;
        Hill.MaxRounds = MaxRounds;
        Hill.Seed = 11;
        return Store.CreateHill(Hill);
    }
    std::int64_t Submit(const THill& Hill, const std::string& Sha) {
        return Store.Submit(Hill.Id, Sha, "alice", 100).Submission->Id;
    }
    std::vector<std::string> Ranking(const THill& Hill) {
        std::vector<std::string> Out;
        const TJson H = Service.HillJson(Hill);
        for (const auto& Line : H["ranking"])
            Out.push_back(Line["name"]);
        return Out;
    }
};

TEST_P(HillRules, EveryoneEntersUntilTheHillIsFullThenTheLastFallsOff) {
    const THill Hill = MakeHill(3);
    std::map<std::string, int> Strength;
    std::vector<std::string> Sha;
    for (const auto& [Name, S] : std::vector<std::pair<std::string, int>>{
             {"B", 2}, {"A", 1}, {"C", 3}, {"D", 4}, {"Z", 0}}) {
        Sha.push_back(AddProgram(Store, Name));
        Strength[Sha.back()] = S;
    }
    std::vector<std::int64_t> Ids;
    for (const std::string& S : Sha)
        Ids.push_back(Submit(Hill, S));
    PlayToTheEnd(Service, ByStrength(Strength));

    EXPECT_EQ(Ranking(Hill), (std::vector<std::string>{"D", "C", "B"}));
    const std::vector<std::pair<std::string, int>> Expected = {
        {"entered", 1}, {"entered", 2}, {"entered", 1}, {"entered", 1}, {"refused", 4}};
    for (std::size_t i = 0; i < Ids.size(); ++i) {
        const auto S = Store.Submission(Ids[i]);
        EXPECT_EQ(S->State, Expected[i].first) << i;
        EXPECT_EQ(S->Place.value_or(0), Expected[i].second) << i;
    }
    // A fell off at D's challenge; nothing is deleted.
    const auto All = Store.Members(Hill.Id, false);
    ASSERT_EQ(All.size(), 4u);
    EXPECT_FALSE(All[1].Active);
    EXPECT_EQ(All[1].LeftAt, Ids[3]);
    // Ages: every member that stays gains one per challenge after its own.
    const TJson H = Service.HillJson(Hill);
    std::map<std::string, int> Age;
    for (const auto& Line : H["ranking"])
        Age[Line["name"]] = Line["age"];
    EXPECT_EQ(Age["B"], 4);
    EXPECT_EQ(Age["C"], 2);
    EXPECT_EQ(Age["D"], 1);
    // Scores: 3 a win over 4 rounds a pair.
    EXPECT_EQ(H["ranking"][0]["score"], 24);
    EXPECT_EQ(H["ranking"][0]["wins"], 8);
    EXPECT_EQ(H["ranking"][2]["losses"], 8);

    const auto History = Store.History(Hill.Id);
    ASSERT_EQ(History.size(), 5u);
    EXPECT_EQ(TJson::parse(History[3].Standings).size(), 3u);
    std::vector<std::string> Kinds;
    for (const TEvent& E : Store.Events(0, Hill.Id, 1000))
        if (E.Kind != "submitted" && E.Kind != "challenge")
            Kinds.push_back(E.Kind);
    EXPECT_EQ(Kinds, (std::vector<std::string>{"entered", "king", "entered", "entered", "king",
                                               "entered", "fell_off", "king", "refused"}));
}

TEST_P(HillRules, AChallengerTiedWithTheLastMemberDoesNotEnter) {
    const THill Hill = MakeHill(2);
    std::map<std::string, int> Strength;
    for (const char* Name : {"X", "Y", "W"})
        Strength[AddProgram(Store, Name)] = 0;
    for (const char* Name : {"X", "Y", "W"})
        Submit(Hill, Sha256Hex(std::string(Name) + "\nmov 1 1\n"));
    PlayToTheEnd(Service, ByStrength(Strength));
    EXPECT_EQ(Ranking(Hill), (std::vector<std::string>{"X", "Y"}));
    const TJson H = Service.HillJson(Hill);
    EXPECT_EQ(H["ranking"][1]["place"], 1);
    EXPECT_EQ(Store.Queue(Hill.Id).size(), 0u);
}

TEST_P(HillRules, AnUnsettledCutPlaysMoreRoundsUpToTheCap) {
    // Size 2, 10 rounds a pair, at most 30. K beats both; L and M are
    // close: L wins 6 of 10 against M, and they score alike against K.
    const THill Hill = MakeHill(2, 10, 30);
    const std::string K = AddProgram(Store, "K"), L = AddProgram(Store, "L"),
                      M = AddProgram(Store, "M");
    for (const std::string& S : {K, L, M})
        Submit(Hill, S);
    const TJudge Judge = [&](const TJob& Job, std::uint64_t Round) {
        const std::string& F = Job.Pair.Programs.First;
        const std::string& S = Job.Pair.Programs.Second;
        if (F == K || S == K)
            return F == K ? 1 : 2;
        const bool LWins = Round % 10 < 6;
        return (F == L) == LWins ? 1 : 2;
    };
    PlayToTheEnd(Service, Judge);
    auto RoundsOf = [&](const std::string& A, const std::string& B) {
        const TPairKey Key = Service.KeyOf(Hill, A, B);
        return Service.PairRounds(Hill, Key).Rounds();
    };
    // L's and M's pairs were played to the cap; the cut stayed close.
    EXPECT_EQ(RoundsOf(L, M), 30u);
    EXPECT_EQ(RoundsOf(K, M), 30u);
    EXPECT_EQ(RoundsOf(K, L), 30u);
    EXPECT_EQ(Ranking(Hill), (std::vector<std::string>{"K", "L"}));
    // Weighted by points per round, scaled to the hill's 10 rounds.
    const TJson H = Service.HillJson(Hill);
    EXPECT_EQ(H["ranking"][0]["score"], 30);
    EXPECT_EQ(H["ranking"][0]["wins"], 30);
}

TEST_P(HillRules, ASettledCutPlaysNoMoreRounds) {
    const THill Hill = MakeHill(2, 10, 40);
    std::map<std::string, int> Strength;
    for (const auto& [Name, S] :
         std::vector<std::pair<std::string, int>>{{"P", 3}, {"Q", 2}, {"R", 1}})
        Strength[AddProgram(Store, Name)] = S;
    for (const auto& [Sha, S] : Strength)
        Submit(Hill, Sha);
    PlayToTheEnd(Service, ByStrength(Strength));
    const TJson Pairs = Service.PairsJson(Hill);
    for (const auto& Pair : Pairs["pairs"])
        EXPECT_EQ(Pair["rounds"], 10);
    EXPECT_EQ(Ranking(Hill), (std::vector<std::string>{"P", "Q"}));
}

TEST_P(HillRules, AnotherEngineReplaysTheMembersPairsThenSwitchesAtOnce) {
    const THill Hill = MakeHill(3);
    std::map<std::string, int> Strength;
    for (const auto& [Name, S] :
         std::vector<std::pair<std::string, int>>{{"A", 1}, {"B", 2}, {"C", 3}}) {
        Strength[AddProgram(Store, Name)] = S;
        Submit(Hill, Sha256Hex(Name + "\nmov 1 1\n"));
    }
    PlayToTheEnd(Service, ByStrength(Strength));
    EXPECT_EQ(Ranking(Hill), (std::vector<std::string>{"C", "B", "A"}));

    // The new engine finds the order reversed. Until its rounds are all
    // played, the hill shows the old standings.
    TServiceOptions Options;
    Options.Engine = "another engine";
    THillService Newer(Store, Options);
    EXPECT_TRUE(Newer.Advance());
    const THill Now = *Store.FindHill("rules");
    EXPECT_EQ(Now.Engine, EngineVersion());
    EXPECT_EQ(Newer.HillJson(Now)["ranking"][0]["name"], "C");
    std::map<std::string, int> Reversed;
    for (const auto& [Sha, S] : Strength)
        Reversed[Sha] = -S;
    PlayToTheEnd(Newer, ByStrength(Reversed));
    const THill After = *Store.FindHill("rules");
    EXPECT_EQ(After.Engine, "another engine");
    const TJson H = Newer.HillJson(After);
    EXPECT_EQ(H["ranking"][0]["name"], "A");
    EXPECT_EQ(H["engine"], "another engine");
    const auto Events = Store.Events(0, Hill.Id, 1000);
    ASSERT_EQ(Events.back().Kind, "engine");
    const TJson Moved = TJson::parse(Events.back().Data);
    EXPECT_EQ(Moved["from"], EngineVersion());
    EXPECT_EQ(Moved["moved"].size(), 2u); // A and C swap; B stays
    // Nothing was deleted: the old engine's results are kept.
    const auto Members = Store.Members(Hill.Id, true);
    EXPECT_TRUE(Store.Block(
        Service.KeyOf(Hill, Members[0].Sha256, Members[1].Sha256, EngineVersion()), 0, 4));
}

TEST_P(HillRules, TheArchiveIsRankedWhenNothingElseIsLeft) {
    // Size 2: of A, B, C, D (weakest first), A and B fall off, and the
    // pairs among those that never met, A - D, are left for the archive.
    const THill Hill = MakeHill(2);
    std::map<std::string, int> Strength;
    for (const auto& [Name, S] :
         std::vector<std::pair<std::string, int>>{{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}}) {
        Strength[AddProgram(Store, Name)] = S;
        Submit(Hill, Sha256Hex(Name + "\nmov 1 1\n"));
    }
    PlayToTheEnd(Service, ByStrength(Strength));
    TJson Archive = Service.ArchiveJson(*Store.FindHill("rules"));
    EXPECT_EQ(Archive["programs"], 4);
    EXPECT_LT(Archive["pairs_played"].get<int>(), 6);

    TServiceOptions Options;
    Options.Archive = true;
    THillService Ranker(Store, Options);
    PlayToTheEnd(Ranker, ByStrength(Strength));
    Archive = Ranker.ArchiveJson(*Store.FindHill("rules"));
    EXPECT_EQ(Archive["pairs_played"], 6);
    std::vector<std::string> Order;
    for (const auto& Line : Archive["ranking"])
        Order.push_back(Line["name"]);
    EXPECT_EQ(Order, (std::vector<std::string>{"D", "C", "B", "A"}));
    // The hill itself is as it was.
    EXPECT_EQ(Ranking(Hill), (std::vector<std::string>{"D", "C"}));
}

// While the hill is not full, the next submissions' pairs are given out
// as the challenge before them begins, after that challenge's own and in
// the order of the queue; nothing is played ahead for a challenge that
// finds the hill full, since who falls off is not known before.
TEST_P(HillRules, TheNextChallengesPairsArePlayedAheadWhileTheHillIsNotFull) {
    const THill Hill = MakeHill(3);
    std::vector<std::string> Sha;
    for (const char* Name : {"A", "B", "C", "D", "E"})
        Sha.push_back(AddProgram(Store, Name));
    for (const std::string& S : Sha)
        Submit(Hill, S);
    // A enters alone; B's challenge begins with its pair, and C's and D's
    // pairs are given out behind it: the hill keeps A, B and C whatever
    // they score. E's are not: D's challenge finds the hill full.
    EXPECT_TRUE(Service.Advance());
    EXPECT_TRUE(Service.Advance());
    EXPECT_EQ(Store.PendingJobs(), 1 + 2 + 3);
    std::vector<std::string> Order;
    while (const auto Job = Store.ClaimJob(EngineVersion(), "test", 60)) {
        std::string Who;
        for (std::size_t i = 0; i < Sha.size(); ++i)
            if (Job->Pair.Programs.First == Sha[i] || Job->Pair.Programs.Second == Sha[i])
                Who += static_cast<char>('A' + i);
        Order.push_back(Who);
    }
    EXPECT_EQ(Order, (std::vector<std::string>{"AB", "AC", "BC", "AD", "BD", "CD"}));

    // Played to the end, every pair of the challenges was played once: AB;
    // AC, BC; AD, BD, CD; and E against B, C and D, A having fallen.
    std::map<std::string, int> Strength;
    for (std::size_t i = 0; i < Sha.size(); ++i)
        Strength[Sha[i]] = static_cast<int>(i);
    Store.ReleaseLeases("test");
    PlayToTheEnd(Service, ByStrength(Strength));
    EXPECT_EQ(Ranking(Hill), (std::vector<std::string>{"E", "D", "C"}));
    EXPECT_EQ(Store.AllBlocks(EngineVersion(), false).size(), 9u);
}

// A pair's rounds given out in smaller blocks (here of at most 3) come to
// the same standings, pairs and settled cut as in blocks of the whole, and
// no job is bigger than the limit.
TEST_P(HillRules, SmallerBlocksChangeNothingTheHillShows) {
    auto Play = [&](TStore& Into, std::uint32_t MaxBlockRounds) {
        TServiceOptions Options;
        Options.MaxBlockRounds = MaxBlockRounds;
        THillService Own(Into, Options);
        THill Hill;
        Hill.Name = "split";
        Hill.Size = 2;
        Hill.Rounds = 10;
        Hill.MaxRounds = 30;
        Hill.Seed = 3;
        Hill = Into.CreateHill(Hill);
        const std::string K = AddProgram(Into, "K"), L = AddProgram(Into, "L"),
                          M = AddProgram(Into, "M");
        for (const std::string& S : {K, L, M})
            Into.Submit(Hill.Id, S, "alice", 100);
        PlayToTheEnd(Own, [&](const TJob& Job, std::uint64_t Round) {
            EXPECT_LE(Job.Rounds, MaxBlockRounds);
            const std::string& F = Job.Pair.Programs.First;
            const std::string& S = Job.Pair.Programs.Second;
            if (F == K || S == K)
                return Round % 7 == 0 ? 0 : F == K ? 1 : 2;
            return (F == L) == (Round % 10 < 6) ? 1 : 2;
        });
        TJson H = Own.HillJson(Hill);
        for (auto& Line : H["ranking"])
            Line.erase("entered");
        return H["ranking"].dump() + Own.PairsJson(Hill).dump();
    };
    TTestDatabase Other{GetParam()};
    TStore OtherStore{OpenDatabase(Other.Url)};
    const std::string Whole = Play(Store, 100), Split = Play(OtherStore, 3);
    EXPECT_EQ(Split, Whole);
    EXPECT_NE(Whole.find("\"rounds\":30"), std::string::npos) << Whole;
}

INSTANTIATE_TEST_SUITE_P(Backends, HillRules, testing::ValuesIn(Backends()));

} // namespace
} // namespace kvirlan::hill::test
