/*
 * Turns played rounds into a hill's standings. PlayBlock plays a pair's rounds and writes them as
 * text, and CountGames reads that format back into counts. RankLadder, LikelihoodOfSuperiority and
 * LadderStatistics work from such counts alone and pass over pairs without rounds; pairs name
 * their entries by index from 0. JudgeProgram stands apart: it decides whether a submitted file is
 * accepted and what is remarked about it.
 */
#include "hill/ladder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <regex>

#include "arena/game.h"
#include "arena/tournament.h"
#include "engine/codepage.h"
#include "engine/control.h"
#include "engine/loader.h"
#include "engine/records.h"
#include "engine/repeats.h"
#include "hill/crypto.h"

namespace kvirlan::hill {

std::string EngineVersion() {
    return KVIRLAN_VERSION;
}

bool ValidHillName(const std::string& Name) {
    static const std::regex Pattern("[A-Za-z0-9][A-Za-z0-9_.-]{0,63}");
    return std::regex_match(Name, Pattern);
}

// Orders the two by their bytes, so a pair gets the same slots, and through PairSeed the same
// seed, whichever program is named first.
TPairPrograms SlotOrder(const std::string& A, const std::string& B) {
    return A < B ? TPairPrograms{A, B} : TPairPrograms{B, A};
}

std::uint32_t PairSeed(std::uint32_t HillSeed, const TPairPrograms& Pair) {
    const std::string Digest =
        Sha256Hex(std::to_string(HillSeed) + ":" + Pair.First + ":" + Pair.Second);
    // The first 8 hexadecimal digits are 32 bits, which exactly fill the seed: a digest starting
    // 0000000a gives 10.
    return static_cast<std::uint32_t>(std::stoul(Digest.substr(0, 8), nullptr, 16));
}

void TPairCount::Add(const TPairCount& Other) {
    FirstWins += Other.FirstWins;
    Draws += Other.Draws;
    SecondWins += Other.SecondWins;
    Cycles += Other.Cycles;
}

// Reads WINNER:CYCLES items joined by commas: "1:120,0:300" with Rounds 2 gives one first win, one
// draw and 420 cycles. One bad item refuses the whole text, so a caller never gets a partial
// count.
std::optional<TPairCount> CountGames(std::string_view Games, std::uint64_t Rounds) {
    TPairCount C;
    std::uint64_t Count = 0;
    std::size_t At = 0;
    while (At < Games.size()) {
        const std::size_t End = std::min(Games.find(',', At), Games.size());
        const std::string_view Game = Games.substr(At, End - At);
        // The length is tested first, so that Game[1] exists. At most 7 characters leave at most
        // five digits, so Cycles stays below 100000 and cannot overflow.
        if (Game.size() < 3 || Game[1] != ':' || Game[0] < '0' || Game[0] > '2' || Game.size() > 7)
            return std::nullopt;
        std::uint64_t Cycles = 0;
        for (const char Digit : Game.substr(2)) {
            if (Digit < '0' || Digit > '9')
                return std::nullopt;
            Cycles = Cycles * 10 + static_cast<std::uint64_t>(Digit - '0');
        }
        if (Cycles > TournamentCycleLimit)
            return std::nullopt;
        ++(Game[0] == '1' ? C.FirstWins : Game[0] == '2' ? C.SecondWins : C.Draws);
        C.Cycles += Cycles;
        ++Count;
        At = End + 1;
        // A comma at the very end would put At at the text's end and finish the loop unseen;
        // "1:120," is refused here.
        if (End == Games.size() - 1)
            return std::nullopt;
    }
    if (Count != Rounds)
        return std::nullopt;
    return C;
}

namespace {

// What a thread plays blocks with, kept from one block to the next: a fresh
// state is over a megabyte and the memory of repeats several, and a block
// of a few rounds would spend more on making them than on playing.
struct TBlockBuffers {
    TGameState Fresh, Loaded, Round;
    TRepeatMemory Memory;
};

// One set per thread, so blocks on different threads share no buffers and need no lock; the next
// PlayBlock on the same thread overwrites them.
TBlockBuffers& BlockBuffers() {
    thread_local const auto Buffers = std::make_unique<TBlockBuffers>();
    return *Buffers;
}

} // namespace

TPlayedBlock PlayBlock(std::string_view FirstBytes, std::string_view SecondBytes, bool Small,
                       std::uint32_t Seed, std::uint64_t FirstRound, std::uint64_t Rounds) {
    TBlockBuffers& B = BlockBuffers();
    // The loaded state as a fresh one with the two programs stored, and each
    // round started from it and seeded as the arena's tournament does
    // (RunRounds from the block's first round's seed).
    RestoreState(B.Loaded, B.Fresh);
    if (Small)
        SetSmallField(B.Loaded);
    StoreProgram(B.Loaded, SplitProgramText(FirstBytes));
    StoreProgram(B.Loaded, SplitProgramText(SecondBytes));
    const std::uint32_t Base = RoundSeed(Seed, FirstRound);
    TPlayedBlock Block;
    for (std::uint64_t r = 0; r < Rounds; ++r) {
        StartRound(B.Round, B.Loaded);
        const TRoundResult Game = PlayTournament(B.Round, RoundSeed(Base, r), nullptr, &B.Memory);
        // The comma goes before an item, not after it, as CountGames refuses a trailing one.
        if (r > 0)
            Block.Games += ',';
        Block.Games += std::to_string(Game.Winner) + ":" + std::to_string(Game.Cycles);
        ++(Game.Winner == 1   ? Block.Count.FirstWins
           : Game.Winner == 2 ? Block.Count.SecondWins
                              : Block.Count.Draws);
        Block.Count.Cycles += static_cast<std::uint64_t>(Game.Cycles);
    }
    return Block;
}

namespace {

// Points of the entry in slot 1 (Slot1) or slot 2 per round of a pair.
double PointsPerRound(const TPairCount& C, bool Slot1) {
    const double Wins = static_cast<double>(Slot1 ? C.FirstWins : C.SecondWins);
    return (static_cast<double>(WinPoints) * Wins + static_cast<double>(DrawPoints * C.Draws)) /
           static_cast<double>(C.Rounds());
}

} // namespace

// Adds a pair's result to both its entries and lets RankLines rank them. Wins, draws and losses
// stay as played, while the score is brought to HillRounds, so that unfinished pairs weigh as much
// as finished ones.
std::vector<TLadderLine> RankLadder(int Entries, const std::vector<TEntryPair>& Pairs,
                                    std::uint32_t HillRounds) {
    std::vector<TLadderLine> Lines(static_cast<std::size_t>(Entries));
    for (int i = 0; i < Entries; ++i)
        Lines[static_cast<std::size_t>(i)].Entry = i;
    for (const TEntryPair& Pair : Pairs) {
        if (Pair.Count.Rounds() == 0)
            continue;
        TLadderLine& A = Lines[static_cast<std::size_t>(Pair.First)];
        TLadderLine& B = Lines[static_cast<std::size_t>(Pair.Second)];
        A.Wins += Pair.Count.FirstWins;
        A.Losses += Pair.Count.SecondWins;
        B.Wins += Pair.Count.SecondWins;
        B.Losses += Pair.Count.FirstWins;
        A.Draws += Pair.Count.Draws;
        B.Draws += Pair.Count.Draws;
        if (Pair.Count.Rounds() == HillRounds) {
            // Whole points, kept exact.
            A.Score += static_cast<double>(WinPoints * Pair.Count.FirstWins +
                                           DrawPoints * Pair.Count.Draws);
            B.Score += static_cast<double>(WinPoints * Pair.Count.SecondWins +
                                           DrawPoints * Pair.Count.Draws);
        } else {
            // Say A won 20, drew 10 and lost 10 of 40 rounds on a hill of 200: at 3 points a win
            // and 1 a draw that is 70 / 40 = 1.75 a round, so 350 points.
            A.Score += HillRounds * PointsPerRound(Pair.Count, true);
            B.Score += HillRounds * PointsPerRound(Pair.Count, false);
        }
    }
    RankLines(Lines);
    return Lines;
}

// Estimates the chance that Upper is truly ahead of Lower: sums the expected difference of their
// scores and its variance over the pairs either plays in, then reads the chance from a normal
// distribution. Pairs are taken as independent, so variances add.
double LikelihoodOfSuperiority(int Upper, int Lower, const std::vector<TEntryPair>& Pairs,
                               std::uint32_t HillRounds) {
    double Difference = 0, Variance = 0;
    const double R = HillRounds;
    for (const TEntryPair& Pair : Pairs) {
        const TPairCount& C = Pair.Count;
        const double N = static_cast<double>(C.Rounds());
        if (N == 0)
            continue;
        const bool HasUpper = Pair.First == Upper || Pair.Second == Upper;
        const bool HasLower = Pair.First == Lower || Pair.Second == Lower;
        if (!HasUpper && !HasLower)
            continue;
        const double W1 = static_cast<double>(C.FirstWins) / N,
                     D = static_cast<double>(C.Draws) / N,
                     W2 = static_cast<double>(C.SecondWins) / N;
        if (HasUpper && HasLower) {
            // One round gives Upper 3 more points than Lower, none more, or
            // 3 fewer.
            const double Sign = Pair.First == Upper ? 1 : -1;
            const double Mean = Sign * 3 * (W1 - W2);
            const double Square = 9 * (W1 + W2);
            Difference += R * Mean;
            // One round's variance is divided by N for the mean of N rounds, then scaled by R
            // squared because the score is R times that mean. With W1 0.5, D 0.2 and W2 0.3,
            // Square is 7.2, Mean 0.6 or -0.6, and one round's variance 6.84.
            Variance += R * R * (Square - Mean * Mean) / N;
            continue;
        }
        const bool Slot1 = Pair.First == (HasUpper ? Upper : Lower);
        const double Win = Slot1 ? W1 : W2;
        const double Mean = 3 * Win + D;
        const double Square = 9 * Win + D;
        Difference += (HasUpper ? 1 : -1) * R * Mean;
        Variance += R * R * (Square - Mean * Mean) / N;
    }
    // No spread, as when no rounds were played or all results were the same, would divide by zero
    // below; the sign of the difference then decides.
    if (Variance <= 0)
        return Difference > 0 ? 1.0 : Difference < 0 ? 0.0 : 0.5;
    // The normal distribution function at Difference over its standard deviation: 20 with variance
    // 100 is two deviations, about 0.977.
    return 0.5 * std::erfc(-Difference / std::sqrt(2 * Variance));
}

namespace {

// Solves A x = b in place by Gaussian elimination with partial pivoting; A
// is symmetric negative definite here, so it never meets a zero pivot.
std::vector<double> Solve(std::vector<std::vector<double>> A, std::vector<double> B) {
    // A and B are copies, so the elimination leaves the caller's matrix intact; LadderStatistics
    // solves with the same Curvature once per entry.
    const std::size_t N = B.size();
    for (std::size_t c = 0; c < N; ++c) {
        std::size_t Pivot = c;
        for (std::size_t r = c + 1; r < N; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[Pivot][c]))
                Pivot = r;
        std::swap(A[c], A[Pivot]);
        std::swap(B[c], B[Pivot]);
        for (std::size_t r = c + 1; r < N; ++r) {
            const double F = A[r][c] / A[c][c];
            for (std::size_t k = c; k < N; ++k)
                A[r][k] -= F * A[c][k];
            B[r] -= F * B[c];
        }
    }
    std::vector<double> X(N);
    for (std::size_t i = N; i-- > 0;) {
        double Sum = B[i];
        for (std::size_t k = i + 1; k < N; ++k)
            Sum -= A[i][k] * X[k];
        X[i] = Sum / A[i][i];
    }
    return X;
}

} // namespace

// Gives each entry a 95% range of places, by drawing the pairs' results anew and ranking again,
// and a rating with its interval, from a logistic model of wins with a normal prior. Seed affects
// the places alone.
std::vector<TEntryStatistics> LadderStatistics(int Entries, const std::vector<TEntryPair>& Pairs,
                                               std::uint32_t HillRounds, std::uint64_t Seed) {
    const auto N = static_cast<std::size_t>(Entries);
    std::vector<TEntryStatistics> Out(N);
    if (N == 0)
        return Out;

    // The place intervals.
    std::mt19937_64 Random(Seed);
    std::vector<std::vector<int>> Places(N);
    std::vector<TEntryPair> Drawn = Pairs;
    for (int b = 0; b < BootstrapSamples; ++b) {
        for (std::size_t p = 0; p < Pairs.size(); ++p) {
            const TPairCount& C = Pairs[p].Count;
            const std::uint64_t Rounds = C.Rounds();
            TPairCount& D = Drawn[p].Count;
            if (Rounds == 0)
                continue;
            // Three outcomes are drawn as two binomials. For 50 wins, 20 draws and 30 losses, wins
            // come from 100 rounds at 0.5; if 46 come up, draws come from the other 54 at 20 / 50
            // = 0.4, and losses are what remains, so the total stays at Rounds.
            const double Win = static_cast<double>(C.FirstWins) / static_cast<double>(Rounds);
            std::binomial_distribution<std::uint64_t> Wins(Rounds, Win);
            D.FirstWins = Wins(Random);
            const std::uint64_t Rest = Rounds - D.FirstWins;
            const std::uint64_t NotWon = C.Draws + C.SecondWins;
            const double Draw =
                NotWon == 0 ? 0 : static_cast<double>(C.Draws) / static_cast<double>(NotWon);
            std::binomial_distribution<std::uint64_t> Draws(Rest, Draw);
            D.Draws = Draws(Random);
            D.SecondWins = Rest - D.Draws;
        }
        for (const TLadderLine& Line : RankLadder(Entries, Drawn, HillRounds))
            Places[static_cast<std::size_t>(Line.Entry)].push_back(Line.Place);
    }
    for (std::size_t e = 0; e < N; ++e) {
        std::sort(Places[e].begin(), Places[e].end());
        const auto Count = static_cast<double>(Places[e].size());
        // The low end rounds down and the high end up, so the range errs on the wide side: of 1000
        // samples, indices 24 and 975 would be taken.
        Out[e].PlaceLow = Places[e][static_cast<std::size_t>(std::floor(0.025 * (Count - 1)))];
        Out[e].PlaceHigh = Places[e][static_cast<std::size_t>(std::ceil(0.975 * (Count - 1)))];
    }

    // The ratings: Newton's method on the log of the posterior.
    std::vector<double> Strength(N, 0.0);
    // The prior pulls strengths towards 0. It keeps the curvature invertible, and holds an entry
    // that won all its rounds at a finite strength.
    const double Prior = 1 / (RatingPriorSigma * RatingPriorSigma);
    std::vector<std::vector<double>> Curvature;
    for (int Step = 0; Step < 100; ++Step) {
        std::vector<double> Gradient(N);
        Curvature.assign(N, std::vector<double>(N, 0.0));
        for (std::size_t i = 0; i < N; ++i) {
            Gradient[i] = -Strength[i] * Prior;
            Curvature[i][i] = -Prior;
        }
        for (const TEntryPair& Pair : Pairs) {
            const double Rounds = static_cast<double>(Pair.Count.Rounds());
            if (Rounds == 0)
                continue;
            const auto i = static_cast<std::size_t>(Pair.First),
                       j = static_cast<std::size_t>(Pair.Second);
            const double Won = static_cast<double>(Pair.Count.FirstWins) +
                               0.5 * static_cast<double>(Pair.Count.Draws);
            const double P = 1 / (1 + std::exp(Strength[j] - Strength[i]));
            // Points won less those expected: 60 wins and 20 draws in 100 rounds make 70, against
            // 50 at equal strengths, so i is pushed up by 20 and j down by 20.
            Gradient[i] += Won - Rounds * P;
            Gradient[j] -= Won - Rounds * P;
            const double W = Rounds * P * (1 - P);
            Curvature[i][i] -= W;
            Curvature[j][j] -= W;
            Curvature[i][j] += W;
            Curvature[j][i] += W;
        }
        const std::vector<double> Move = Solve(Curvature, Gradient);
        double Largest = 0;
        for (std::size_t i = 0; i < N; ++i) {
            Strength[i] -= Move[i];
            Largest = std::max(Largest, std::fabs(Move[i]));
        }
        if (Largest < 1e-10)
            break;
    }
    double Mean = 0;
    for (const double S : Strength)
        Mean += S / static_cast<double>(N);
    // Strengths are on the scale of natural log odds; a gap of 400 points stands for odds of 10 to
    // 1.
    const double Elo = 400 / std::log(10.0);
    for (std::size_t i = 0; i < N; ++i) {
        std::vector<double> Unit(N, 0.0);
        // Solving for minus the unit vector gives column i of the inverse of the negated
        // curvature; its element i approximates the variance of that strength.
        Unit[i] = -1;
        const double Variance = Solve(Curvature, Unit)[i];
        Out[i].Rating = Elo * (Strength[i] - Mean);
        Out[i].RatingInterval = Elo * 1.96 * std::sqrt(std::max(0.0, Variance));
    }
    return Out;
}

// The size is checked before the text is split, and the first check that fails returns a verdict
// with only Refusal set. Remarks are gathered last and do not refuse the program.
TProgramVerdict JudgeProgram(std::string_view Bytes) {
    TProgramVerdict Verdict;
    if (Bytes.size() > MaxSubmittedBytes) {
        Verdict.Refusal = "File too large: " + std::to_string(Bytes.size()) + " bytes, at most " +
                          std::to_string(MaxSubmittedBytes);
        return Verdict;
    }
    const TProgramText Text = SplitProgramText(Bytes);
    if (Text.DroppedLineCount > 0) {
        Verdict.Refusal =
            "Too many lines: " + std::to_string(Text.Lines.size() + Text.DroppedLineCount) +
            " instruction lines, at most " + std::to_string(MaxLines);
        return Verdict;
    }
    auto S = std::make_unique<TGameState>();
    StoreProgram(*S, Text);
    Verdict.Name = Cp1251ToUtf8(S->Programs[1].Name.Str());
    for (const TWarning& W : CheckProgramText(Text, WholeNameLine(Bytes)))
        Verdict.Remarks.push_back(std::to_string(W.Line) + ": " +
                                  (W.Kind == TWarningKind::Note ? "note: " : "warning: ") + W.Text);
    return Verdict;
}

} // namespace kvirlan::hill
