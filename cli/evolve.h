// kvirlan-arena evolve: breeds programs that beat a set of opponents.
//
// A new run (--out DIR) reads the opponents and the programs to start from,
// keeps copies of them and its settings in DIR, and plays its generations;
// --resume DIR goes on with the run in DIR exactly where it stopped, or
// plays one island's epoch of it (--island, --epoch) as a task of a run
// shared out over many processes. docs/arena.md holds the contract,
// docs/evolve.md how to use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/evolve_population.h"

namespace kvirlan {

// The options of evolve as written, for those the other commands do not
// share; numbers are read by the tool's rule after parsing.
struct TEvolveLine {
    std::optional<std::string> Budget, Generations, Islands, Population, Elite, Migrants, Migration,
        Name, Resume, Island, Epoch;
    std::vector<std::string> From;
    bool Prepare = false;
};

// What the command line asks for, its numbers read; an option not given is
// empty.
struct TEvolveRequest {
    std::optional<std::uint32_t> Seed;
    bool Small = false;
    std::optional<std::uint32_t> Rounds;
    unsigned Jobs = 1;
    std::optional<std::uint64_t> Budget;
    std::optional<std::uint32_t> Generations;
    std::optional<int> Islands, Population, Elite, Migrants;
    std::optional<std::uint32_t> Migration;
    std::optional<std::string> Name;
    std::vector<std::string> From;
    std::vector<std::string> Opponents;
    std::optional<std::string> Out, Resume;
    std::optional<int> Island;
    std::optional<std::uint32_t> Epoch;
    bool Prepare = false;
};

// The defaults of a new run.
constexpr std::uint32_t DefaultEvolveRounds = 20;
constexpr int DefaultIslands = 4, DefaultPopulation = 16, DefaultElite = 2, DefaultMigrants = 1;
constexpr std::uint32_t DefaultMigration = 10;
constexpr std::uint64_t DefaultBudget = 1000000;

// What makes the request a usage error before any file is read, if
// anything: options that exclude or need each other, or whose values do
// not fit together.
std::optional<std::string> EvolveUsageError(const TEvolveRequest& Request);

// Runs the request; returns the exit status (0 done, 1 a file could not be
// read or written, 2 a folder or an option refused, 130 stopped by Ctrl-C).
int RunEvolve(const TEvolveRequest& Request);

} // namespace kvirlan
