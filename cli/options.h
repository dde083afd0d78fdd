// The options that several commands share, and what the commands that play
// do with them: the seed and the field of every game, the cycle bound of a
// timer-driven one, the rounds and threads of many, the program files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "engine/control.h"
#include "engine/loader.h"
#include "engine/records.h"

namespace kvirlan {

// --seed N and --small, which every command that plays has, and --cycles N,
// which those that play one timer-driven game have.
struct TGameOptions {
    TNumberOption Seed;
    TNumberOption Cycles;
    bool Small = false;
};

void AddSeedAndField(TCommandLine& Line, TGameOptions& Options);
// The help says "Stop after N cycles at most", or what it says instead of
// "Stop", and the default.
void AddCycles(TCommandLine& Line, TGameOptions& Options, std::string_view Stop = "Stop");

// The game options read: the seed from the clock where none was given, and
// the cycle bound of a timer-driven game, by default the tournament's.
struct TGameSetting {
    std::uint32_t Seed = 0;
    bool SeedFromClock = false;
    bool Small = false;
    std::int32_t CycleLimit = TournamentCycleLimit;
};

// Reads --seed, then --cycles; a bad number is a usage error.
TGameSetting ReadGameOptions(const TGameOptions& Options);

// A game seeded from the clock tells its seed on stderr, "seed: N", so that
// it can be replayed with --seed.
void AnnounceSeed(const TGameSetting& Game);

// A fresh state with the chosen field and the files loaded; null after
// reporting the file that could not be loaded. Texts, when given, receives
// the files' texts as the loader read them.
std::unique_ptr<TGameState> LoadedState(const TGameSetting& Game,
                                        const std::vector<std::string>& Files,
                                        std::vector<TProgramText>* Texts = nullptr);

// The state a timer-driven game starts from: loaded, and its seed told.
std::unique_ptr<TGameState> StartingState(const TGameSetting& Game,
                                          const std::vector<std::string>& Files,
                                          std::vector<TProgramText>* Texts = nullptr);

// What the commands that show a timer-driven game while it runs (run,
// show) take: the game, --every K, the program files.
struct TTimedGameOptions {
    TGameOptions Game;
    TNumberOption Every;
    std::vector<std::string> Files;
};

void AddTimedGame(TCommandLine& Line, TTimedGameOptions& Options, const std::string& EveryHelp);

// A timer-driven game read from its options and ready to play: the files
// loaded (State is null after reporting one that could not be), the seed
// told.
struct TTimedGame {
    TGameSetting Game;
    std::int32_t Every = 0; // 0 without --every
    std::unique_ptr<TGameState> State;
};

TTimedGame StartTimedGame(const TTimedGameOptions& Options, std::string_view Command);

// The help of the program files of the commands that play one game.
constexpr const char* PlayedFiles = "Program files (.prg), loaded into slots 1, 2, ... (1 to 15)";

// A usage error unless there are Least to Most files. Too many are refused
// before any file is read.
void RequireFileCount(const std::vector<std::string>& Files, std::size_t Least,
                      std::string_view Command, std::size_t Most = MaxPrograms);

// What the commands that play many rounds (tournament, hill) take: the
// seed and the field, --rounds R, --jobs J, --json, the program files.
struct TRoundsOptions {
    TGameOptions Game;
    TNumberOption Rounds;
    TNumberOption Jobs;
    bool Json = false;
    std::vector<std::string> Files;
};

constexpr unsigned MaxJobs = 1024;

void AddRounds(TCommandLine& Line, TRoundsOptions& Options, const std::string& RoundsHelp,
               const std::string& FilesHelp);

// --jobs, by default the CPUs the tool may use (AllowedCpus).
unsigned ReadJobs(const TNumberOption& Jobs);

} // namespace kvirlan
