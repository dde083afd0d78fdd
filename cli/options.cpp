/*
 * Registers the shared options on a command line and later turns the parsed values into settings
 * and a loaded game. The Add functions come before parsing, the Read and Start functions after it.
 * Failure takes two ways: a wrong number of files throws TUsageError, while a file that does not
 * load is reported on stderr and gives a null state, which the caller has to check.
 */
#include "cli/options.h"

#include <algorithm>
#include <cstdio>

#include "arena/cpus.h"
#include "arena/game.h"
#include "cli/message.h"
#include "engine/random.h"

namespace kvirlan {

void AddSeedAndField(TCommandLine& Line, TGameOptions& Options) {
    Line.Number("--seed", Options.Seed, "N",
                "Seed the game start's generator with N (0..4294967295) instead of the clock", 0,
                UINT32_MAX);
    Line.Switch("--small", Options.Small, "The small field (20 x 20) instead of the large");
}

void AddCycles(TCommandLine& Line, TGameOptions& Options, std::string_view Stop) {
    Line.Number("--cycles", Options.Cycles, "N",
                std::string(Stop) + " after N cycles at most (default " +
                    std::to_string(TournamentCycleLimit) + ")",
                0, INT32_MAX);
}

TGameSetting ReadGameOptions(const TGameOptions& Options) {
    TGameSetting Game;
    Game.Small = Options.Small;
    Game.SeedFromClock = !Options.Seed.Given();
    // The cast loses nothing, since AddSeedAndField bounds --seed to 0..4294967295, the range of
    // uint32_t.
    Game.Seed = Game.SeedFromClock ? ClockSeed() : static_cast<std::uint32_t>(Options.Seed.Value());
    Game.CycleLimit = Options.Cycles.Or<std::int32_t>(TournamentCycleLimit);
    return Game;
}

void AnnounceSeed(const TGameSetting& Game) {
    if (Game.SeedFromClock)
        std::fprintf(stderr, "seed: %u\n", static_cast<unsigned>(Game.Seed));
}

std::unique_ptr<TGameState> LoadedState(const TGameSetting& Game,
                                        const std::vector<std::string>& Files,
                                        std::vector<TProgramText>* Texts) {
    auto S = std::make_unique<TGameState>();
    if (Game.Small)
        SetSmallField(*S);
    if (const auto Failure = LoadPrograms(*S, Files, Texts)) {
        ReportFailure(Failure->Path, Failure->Message);
        return nullptr;
    }
    return S;
}

std::unique_ptr<TGameState> StartingState(const TGameSetting& Game,
                                          const std::vector<std::string>& Files,
                                          std::vector<TProgramText>* Texts) {
    auto S = LoadedState(Game, Files, Texts);
    // The seed is told only once the files have loaded, so a failed load prints its failure and no
    // seed.
    if (S)
        AnnounceSeed(Game);
    return S;
}

void AddTimedGame(TCommandLine& Line, TTimedGameOptions& Options, const std::string& EveryHelp) {
    AddSeedAndField(Line, Options.Game);
    AddCycles(Line, Options.Game);
    Line.Number("--every", Options.Every, "K", EveryHelp, 1, INT32_MAX);
    Line.Files(Options.Files, PlayedFiles);
}

TTimedGame StartTimedGame(const TTimedGameOptions& Options, std::string_view Command) {
    TTimedGame Timed;
    Timed.Game = ReadGameOptions(Options.Game);
    // 0 can stand for a missing --every because the option itself starts at 1.
    Timed.Every = Options.Every.Or<std::int32_t>(0);
    // The count is checked before StartingState opens a file, but after the game options are read,
    // so a bad --seed is told before a wrong count.
    RequireFileCount(Options.Files, 1, Command);
    Timed.State = StartingState(Timed.Game, Options.Files);
    return Timed;
}

void RequireFileCount(const std::vector<std::string>& Files, std::size_t Least,
                      std::string_view Command, std::size_t Most) {
    if (Files.size() > Most)
        throw TUsageError{"at most " + std::to_string(Most) + " program files, not " +
                          std::to_string(Files.size())};
    // Least is 1 or 2: the message has words for these two only.
    if (Files.size() < Least)
        throw TUsageError{std::string(Command) + " needs at least " +
                          (Least == 1 ? "one program file" : "two program files")};
}

void AddRounds(TCommandLine& Line, TRoundsOptions& Options, const std::string& RoundsHelp,
               const std::string& FilesHelp) {
    // --cycles is not added here, so ReadGameOptions gives these games the TournamentCycleLimit.
    AddSeedAndField(Line, Options.Game);
    Line.Number("--rounds", Options.Rounds, "R", RoundsHelp, 1, UINT32_MAX);
    Line.Number("--jobs", Options.Jobs, "J",
                "Threads to play the rounds on (default: the CPUs the tool may use)", 1, MaxJobs);
    Line.Switch("--json", Options.Json, "Print the result as one line of JSON");
    Line.Files(Options.Files, FilesHelp);
}

unsigned ReadJobs(const TNumberOption& Jobs) {
    // A given number was already bounded to 1..MaxJobs by AddRounds; only the CPU count needs the
    // clamp: 0 becomes 1, and 2000 becomes 1024.
    return Jobs.Given() ? static_cast<unsigned>(Jobs.Value())
                        : std::clamp(AllowedCpus(), 1u, MaxJobs);
}

} // namespace kvirlan
