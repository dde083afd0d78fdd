// An evolution run in its folder: the generations played one after the
// other in one process, or one island's epoch played alone as a task of a
// run shared out over many processes or machines; both leave the same
// files.
//
// The generations of a run are grouped into epochs of Migration
// generations; within an epoch the islands never meet, so each island's
// epoch can be computed by a task of its own, given the populations of the
// epoch before (its own and its neighbour's, from the shared folder). A
// run in one process computes the same epochs, writes the same island
// files, and besides writes the run's own files (log, lineage, hall of
// fame, champion, plot, checkpoint) from the islands' records generation
// by generation. A run that goes on in a folder where the tasks have left
// an epoch's island files takes that epoch from them instead of computing
// it, which is how the tasks' results are gathered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arena/rounds.h"
#include "engine/loader.h"
#include "evolve/store.h"

namespace kvirlan {

// The rounds a new run plays at most when no --generations bounds it.
constexpr std::uint64_t DefaultBudget = 1000000;

// A run ready to play: its folder, settings and opponents.
struct TLoadedRun {
    std::string Folder;
    TRunRecord Record;
    TEvolveSettings Settings; // with the programs to start from
    std::vector<TProgramText> OpponentTexts;
    std::uint64_t RoundsPerGeneration = 0;
    std::uint32_t Generations = 0; // planned in all
    std::string Digest;            // RunDigest, which the run's checkpoints carry
    // The run's limits were raised: run.json is written anew once the
    // checkpoint has been read.
    bool LimitsRaised = false;
};

// The most score a program can earn in one generation: every round against
// every opponent won.
std::uint64_t MaxScore(const TEvolveSettings& Settings);

// The rounds of one generation: every program of every island against
// every opponent, Rounds times.
std::uint64_t GenerationRounds(const TEvolveSettings& Settings);

// The generations a run plays: as many as --generations says, and as fit
// into --budget rounds, whichever is fewer; 0 when not one fits.
std::uint32_t PlannedGenerations(const TRunRecord& Run);

// The number of epochs of a run of Generations generations.
std::uint32_t EpochCount(const TEvolveSettings& Settings, std::uint32_t Generations);

// A run played on in this process, from its checkpoint (from the start
// when there is none) to its last generation. Each generation is bred
// from the one before (selection and variation, and migration where an
// epoch starts: NextPopulation) and evaluated against the opponents; its
// records go into the run's files and the checkpoint. An epoch whose
// island files tasks have left is taken from them instead.
class TEvolution {
  public:
    explicit TEvolution(const TLoadedRun& Run);
    ~TEvolution();
    TEvolution(const TEvolution&) = delete;
    TEvolution& operator=(const TEvolution&) = delete;

    // Reads the checkpoint, or starts the run's files when there is none
    // yet, and writes run.json anew when the limits were raised. Throws
    // TFileFailure.
    void Open();
    // Called after every generation played or taken from the tasks' files,
    // with the rounds of the generations this call has played and taken so
    // far, and those taken.
    using TGenerationDone = std::function<void(std::uint64_t Rounds, std::uint64_t Taken)>;

    // Plays the generations on, Jobs threads sharing the rounds; Control's
    // Stop ends them after the evaluations under way, which the checkpoint
    // keeps. The rounds played count those of the generations taken from
    // the tasks' files; a stop's Interruption says where the run stands
    // ("after generation 3"), a failure of a run's file "PATH: REASON".
    TRoundsPlayed PlayOn(const TRoundsControl& Control, unsigned Jobs,
                         const TGenerationDone& Done = {});

    const TLoadedRun& Run() const;
    const TCheckpoint& State() const;
    // A file of the run by its name in the folder.
    std::string Path(const std::string& Name) const;

  private:
    friend class TIslandTask;
    struct TRun;
    std::unique_ptr<TRun> Impl;
};

// One island's epoch played alone, as a task of a run shared out over many
// processes or machines, from the island files of the epoch before; it
// writes the epoch's island file and nothing else.
class TIslandTask {
  public:
    TIslandTask(const TLoadedRun& Run, int Island, std::uint32_t Epoch);
    // Reads the populations the epoch starts from. Throws TFileFailure.
    void Open();
    std::uint64_t PlannedRounds() const;
    // Plays the epoch's generations and writes the island file. A stop
    // writes nothing; its Interruption says where ("in generation 12").
    TRoundsPlayed Play(const TRoundsControl& Control, unsigned Jobs);

    // The epoch played, complete once Play has played it all.
    const TIslandEpoch& Played() const { return Result; }
    std::uint32_t FirstGeneration() const { return First; }
    std::uint32_t LastGeneration() const { return Last; }
    // The island file the epoch goes into.
    std::string FilePath() const;

  private:
    TEvolution Evolution;
    int Island;
    std::uint32_t Epoch, First, Last;
    TPopulation Population;
    TIslandEpoch Result;
};

} // namespace kvirlan
