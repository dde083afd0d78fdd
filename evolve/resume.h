// Where a run goes on from: what a resume finds in the run's folder, read
// and checked whole before anything in it is written, so that a resume that
// cannot go on leaves the folder as it was. The checkpoint must be this
// run's (its digest), the files it counts on as long as it says, and the
// island files of the epochs played there and whole; the files of earlier
// generations that the checkpoint and the island files tell (the hall of
// fame's programs, the champion, the plot) are written again where they
// are missing or not what the run wrote, so that the folder ends as the
// run never stopped leaves it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "evolve/run.h"
#include "evolve/store.h"

namespace kvirlan {

struct TResumePoint {
    // The checkpoint, or a fresh start (generation 0) where there is none.
    TCheckpoint Checkpoint;
    bool Fresh = false;
    // Files of earlier generations to write again: path, bytes.
    std::vector<std::pair<std::string, std::string>> Rewrites;
};

// Reads and checks the folder of Run; throws TFileFailure, having written
// nothing.
TResumePoint FindResumePoint(const TLoadedRun& Run);

// Whether a log holds a line of a generation after the first, which only a
// run past its first checkpoint writes (or a first line that is not its
// header).
bool LogTellsOfLaterGenerations(std::string_view Log);

} // namespace kvirlan
