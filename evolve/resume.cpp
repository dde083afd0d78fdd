#include "evolve/resume.h"

#include <algorithm>
#include <optional>

#include "evolve/folder.h"
#include "evolve/genome.h"
#include "evolve/plot.h"
#include "evolve/population.h"

namespace kvirlan {

namespace {

std::uint32_t EpochStart(const TEvolveSettings& Settings, std::uint32_t Epoch) {
    return static_cast<std::uint32_t>((std::uint64_t{Epoch} - 1) * Settings.Migration + 1);
}

// Every island's file of Epoch that is there, read and checked as the
// epoch's; Whole (the epoch was played to its end before the checkpoint)
// asks for all of them, each to the epoch's last generation.
std::vector<std::optional<TIslandEpoch>> ReadEpochFiles(const TLoadedRun& Run, std::uint32_t Epoch,
                                                        bool Whole) {
    const TEvolveSettings& S = Run.Settings;
    const std::uint64_t End = std::uint64_t{Epoch} * S.Migration;
    std::vector<std::optional<TIslandEpoch>> Files;
    for (int i = 1; i <= S.Islands; ++i) {
        const std::string Path = InFolder(Run.Folder, IslandEpochName(Epoch, i));
        const auto Bytes = ReadFileBytes(Path);
        if (!Bytes) {
            if (Whole)
                throw TFileFailure{Path, "missing: island " + std::to_string(i) + "'s epoch " +
                                             std::to_string(Epoch) + ", which generation " +
                                             std::to_string(End) +
                                             " ended, is part of the run, which cannot go on "
                                             "without it"};
            Files.emplace_back();
            continue;
        }
        TIslandEpoch File;
        try {
            File = ReadIslandEpoch(*Bytes, S);
        } catch (const TStoreError& Error) {
            throw TFileFailure{Path, "damaged island file: " + Error.Message};
        }
        if (File.Island != i || File.Epoch != Epoch)
            throw TFileFailure{Path, "damaged island file: it holds island " +
                                         std::to_string(File.Island) + ", epoch " +
                                         std::to_string(File.Epoch)};
        if (Whole && File.Generations.back().Generation != End)
            throw TFileFailure{Path, "damaged island file: it ends at generation " +
                                         std::to_string(File.Generations.back().Generation) +
                                         ", not at the epoch's end, " + std::to_string(End)};
        Files.push_back(std::move(File));
    }
    return Files;
}

// The program of the hall of fame of a generation: the best of the
// islands' bests, the first island's where they play alike.
const TMember& HallBest(const std::vector<const TGenerationRecord*>& Records, bool Maximin) {
    std::size_t Best = 0;
    for (std::size_t i = 0; i < Records.size(); ++i)
        if (PlaysBetter(Records[i]->Best, Records[Best]->Best, Maximin))
            Best = i;
    return Records[Best]->Best;
}

void RewriteWhereDifferent(TResumePoint& Point, const std::string& Path, std::string Bytes) {
    const auto Held = ReadFileBytes(Path);
    if (!Held || *Held != Bytes)
        Point.Rewrites.emplace_back(Path, std::move(Bytes));
}

} // namespace

bool LogTellsOfLaterGenerations(std::string_view Log) {
    // The header's fields, and in an arms race or with racing a few more
    // on the same line.
    std::string_view Header = AppendedFiles.front().Header;
    Header.remove_suffix(1);
    if (!Log.starts_with(Header))
        return !Log.empty() && !Header.starts_with(Log);
    const std::size_t FirstEnd = Log.find('\n');
    if (FirstEnd == std::string_view::npos)
        return false;
    for (std::string_view Rest = Log.substr(FirstEnd + 1); !Rest.empty();) {
        const std::size_t End = Rest.find('\n');
        const std::string_view Line = Rest.substr(0, End);
        if (!Line.starts_with("1,") && !std::string_view("1,").starts_with(Line))
            return true;
        if (End == std::string_view::npos)
            break;
        Rest.remove_prefix(End + 1);
    }
    return false;
}

TResumePoint FindResumePoint(const TLoadedRun& Run) {
    const TEvolveSettings& S = Run.Settings;
    TResumePoint Point;
    const std::string CheckpointPath = InFolder(Run.Folder, run_files::Checkpoint);
    if (const auto Bytes = ReadFileBytes(CheckpointPath)) {
        try {
            Point.Checkpoint = ReadCheckpoint(*Bytes, S);
        } catch (const TStoreError& Error) {
            throw TFileFailure{CheckpointPath, "damaged checkpoint: " + Error.Message};
        }
        if (!Point.Checkpoint.Run.empty() && Point.Checkpoint.Run != Run.Digest)
            throw TFileFailure{CheckpointPath,
                               "not this run's checkpoint: it names the run " +
                                   Point.Checkpoint.Run + ", and this folder's " + run_files::Run +
                                   " and program copies make the run " + Run.Digest +
                                   " (a checkpoint of another run, or a run.json or program "
                                   "copy changed since): the run cannot go on with it"};
        for (const TAppendedFile& File : AppendedFiles) {
            const auto Length = Point.Checkpoint.FileLengths.find(File.Name);
            if (Length == Point.Checkpoint.FileLengths.end())
                throw TFileFailure{CheckpointPath,
                                   std::string("damaged checkpoint: no length of ") + File.Name};
            RequireFileLength(InFolder(Run.Folder, File.Name), Length->second);
        }
    } else {
        // The first generation adds its lines before its checkpoint is
        // written, so a run stopped there (killed, or out of disk space)
        // has them and no checkpoint: it starts again, its files cut back
        // to their first lines. A log that tells of a later generation
        // had a checkpoint, which is lost.
        const auto Log = ReadFileBytes(InFolder(Run.Folder, run_files::Log));
        if (Log && LogTellsOfLaterGenerations(*Log))
            throw TFileFailure{CheckpointPath,
                               std::string("missing, while ") + run_files::Log +
                                   " tells of generations played: the run cannot go on"};
        Point.Fresh = true;
    }

    // The island files: those of the epochs played before the checkpoint
    // whole, and any that tasks left beyond it readable as their epoch's.
    const TCheckpoint& C = Point.Checkpoint;
    const std::uint32_t Last = std::max(Run.Generations, C.Generation);
    const std::uint32_t Epochs = Last == 0 ? 0 : (Last - 1) / S.Migration + 1;
    for (std::uint32_t Epoch = 1; Epoch <= Epochs; ++Epoch) {
        const std::uint32_t First = EpochStart(S, Epoch);
        const bool Whole = std::uint64_t{Epoch} * S.Migration <= C.Generation;
        const auto Files = ReadEpochFiles(Run, Epoch, Whole);
        // The hall of fame's programs of the epoch's generations before the
        // checkpoint, from the island files of a whole epoch or from the
        // checkpoint's records of the epoch under way.
        for (std::uint32_t G = First; G <= C.Generation && G < First + S.Migration; ++G) {
            std::vector<const TGenerationRecord*> Records;
            for (int i = 0; i < S.Islands; ++i) {
                const auto Island = static_cast<std::size_t>(i);
                if (!Whole && Island >= C.Epochs.size())
                    break;
                const std::vector<TGenerationRecord>& Kept =
                    Whole ? Files[Island]->Generations : C.Epochs[Island];
                if (G - First < Kept.size() && Kept[G - First].Generation == G)
                    Records.push_back(&Kept[G - First]);
            }
            if (Records.size() != static_cast<std::size_t>(S.Islands))
                continue;
            const TMember& Best = HallBest(Records, S.Maximin);
            RewriteWhereDifferent(Point, InFolder(Run.Folder, HallProgramName(G)),
                                  ProgramFileBytes(MemberName(Best), Best.Genome));
        }
    }
    if (C.Champion) {
        const TMember& Champion = C.Champion->Member;
        RewriteWhereDifferent(
            Point, InFolder(Run.Folder, run_files::Champion),
            ProgramFileBytes(Run.Record.Name.value_or(MemberName(Champion)), Champion.Genome));
        RewriteWhereDifferent(
            Point, InFolder(Run.Folder, run_files::Plot),
            EvolutionPlot(C.Series, MaxScore(S), S.HallSize > 0 ? &C.GivenSeries : nullptr));
    }
    return Point;
}

} // namespace kvirlan
