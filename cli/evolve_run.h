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
#include <string>
#include <vector>

#include "cli/options.h"
#include "engine/loader.h"
#include "evolve/store.h"

namespace kvirlan {

// A run ready to play: its folder, settings and opponents.
struct TLoadedRun {
    std::string Folder;
    TRunRecord Record;
    TEvolveSettings Settings; // with the programs to start from
    std::vector<TProgramText> OpponentTexts;
    std::uint64_t RoundsPerGeneration = 0;
    std::uint32_t Generations = 0; // planned in all
    // The run's limits were raised: run.json is written anew once the
    // checkpoint has been read.
    bool LimitsRaised = false;
};

// The rounds of one generation: every program of every island against
// every opponent, Rounds times.
std::uint64_t GenerationRounds(const TEvolveSettings& Settings);

// The generations a run plays: as many as --generations says, and as fit
// into --budget rounds, whichever is fewer; 0 when not one fits.
std::uint32_t PlannedGenerations(const TRunRecord& Run);

// The number of epochs of a run of Generations generations.
std::uint32_t EpochCount(const TEvolveSettings& Settings, std::uint32_t Generations);

// Plays the run on from its checkpoint (from the start when there is
// none) to its last generation, in this process, taking the epochs that
// tasks have left from their files. The run's seed is told on stderr once
// the rounds begin when Game says it came from the clock. Ctrl-C stops it:
// the rounds under way end, the checkpoint keeps the evaluations complete,
// and the summary is printed. Returns the exit status: 0 done, 1 a file of
// the run could not be read or written, 130 stopped by Ctrl-C.
int PlayRun(const TLoadedRun& Run, const TGameSetting& Game, unsigned Jobs);

// Plays one island's epoch alone and writes its island file, from the
// island files of the epoch before. Returns the exit status as PlayRun.
int PlayIslandEpoch(const TLoadedRun& Run, int Island, std::uint32_t Epoch, unsigned Jobs);

} // namespace kvirlan
