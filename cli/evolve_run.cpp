/*
 * Plays an evolution run, either with the islands together (PlayRun) or one island for one epoch
 * (PlayIslandEpoch). PlayRun loads TEvolution from the checkpoint, then breeds, evaluates and
 * merges each generation and saves the checkpoint last. PlayIslandEpoch leaves the checkpoint
 * alone: it starts from the island files of the epoch before and writes one island file, which
 * PlayRun takes in through TasksEpoch and Absorb instead of playing that epoch. Both paths must
 * breed and update maps and hall in the same order to agree. Generations, epochs and islands count
 * from 1, vectors of islands from 0.
 */
#include "cli/evolve_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "arena/rounds.h"
#include "arena/text.h"
#include "cli/exit.h"
#include "cli/hill.h"
#include "cli/message.h"
#include "cli/progress.h"
#include "cli/stdout.h"
#include "engine/codepage.h"
#include "evolve/evaluate.h"
#include "evolve/folder.h"
#include "evolve/hall.h"
#include "evolve/map.h"
#include "evolve/plot.h"

namespace kvirlan {

namespace {

// An ancestor list as the ALife data standard writes it in CSV: "[]",
// "[12]", and "[12,40]" in quotes, since it holds a comma.
std::string AncestorList(const std::vector<std::uint64_t>& Parents) {
    std::string List = "[";
    for (std::size_t i = 0; i < Parents.size(); ++i)
        List += (i > 0 ? "," : "") + std::to_string(Parents[i]);
    List += "]";
    // The quotes depend on the number of parents and not on the text, so an empty list and a
    // single ancestor stay bare.
    return Parents.size() > 1 ? "\"" + List + "\"" : List;
}

// Takes twice the median, so that the half between two middle scores survives in whole numbers: 45
// prints as "22.5" and 44 as "22".
std::string Median(std::uint64_t Twice) {
    return std::to_string(Twice / 2) + (Twice % 2 ? ".5" : "");
}

// The score of a program that wins each round against each evaluated opponent. It is the "of N" in
// the summaries and the upper limit given to the plot and the map picture.
std::uint64_t MaxScore(const TEvolveSettings& Settings) {
    return WinPoints * Settings.Rounds * static_cast<std::uint64_t>(EvaluatedOpponents(Settings));
}

// A program's score against the opponents given alone, without the hall.
std::uint64_t GivenScore(const TEvolveSettings& Settings, const TMember& Member) {
    // Relies on the results of the given opponents standing first, as EvaluationOpponents orders
    // them: with 3 given and 2 places in the hall, results 0 to 2 count. A member with fewer
    // results adds just those it has.
    std::uint64_t Score = 0;
    for (std::size_t o = 0;
         o < Member.Results.size() && o < static_cast<std::size_t>(Settings.Opponents); ++o)
        Score += TallyScore(Member.Results[o]);
    return Score;
}

// The first line of an appended file; in an arms race the log tells the
// best's score against the opponents given and against the hall too.
std::string Header(const TEvolveSettings& Settings, const TAppendedFile& File) {
    // Load writes this text to new files and also measures it, both for FileLengths and to tell
    // whether the log holds any rows, so it must come out the same for the same settings.
    std::string Text = File.Header;
    // Inserting before the last character keeps the header's line end in its place. The columns
    // added here and below must stand in the order in which Merge builds Split, or the log's rows
    // would not fit their header.
    if (Settings.HallSize > 0 && std::string_view(File.Name) == run_files::Log)
        Text.insert(Text.size() - 1, ",best_given,best_hall");
    if (Settings.Race && std::string_view(File.Name) == run_files::Log)
        Text.insert(Text.size() - 1, ",rounds_played");
    return Text;
}

// With Migration 50, generations 1 to 50 are epoch 1 and generation 51 is epoch 2. Generation must
// be at least 1, since 0 would wrap round in the unsigned subtraction.
std::uint32_t EpochOf(const TEvolveSettings& Settings, std::uint32_t Generation) {
    return (Generation - 1) / Settings.Migration + 1;
}

// The inverse of EpochOf: with Migration 50, epoch 3 starts at 2 * 50 + 1 = 101. The product is
// taken in 64 bits, and Epoch must be at least 1.
std::uint32_t EpochStart(const TEvolveSettings& Settings, std::uint32_t Epoch) {
    return static_cast<std::uint32_t>((std::uint64_t{Epoch} - 1) * Settings.Migration + 1);
}

// The last generation of Epoch in a run of Planned generations.
std::uint32_t EpochEnd(const TEvolveSettings& Settings, std::uint32_t Epoch,
                       std::uint32_t Planned) {
    // A run may end inside an epoch: with Migration 50 and 120 generations planned, epoch 3 ends
    // at min(150, 120) = 120. Callers that need a whole epoch must therefore compare with Epoch *
    // Migration as well.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{Epoch} * Settings.Migration, Planned));
}

// The progress of all the rounds that a command plays in several calls of
// EvaluateGeneration, each of which counts its own from 0: Before is the
// number played in the calls before.
std::function<void(std::uint64_t)> ProgressAfter(const TRoundsControl& Control,
                                                 std::uint64_t Before) {
    // Without a progress callback the result is an empty function, not one that would call an
    // empty Control.Progress and throw.
    if (!Control.Progress)
        return {};
    // Control is held by reference, so the returned function must not outlive it. Before is
    // copied, which fixes the starting count even when the caller adds to its own total later.
    return [&Control, Before](std::uint64_t Done) { Control.Progress(Before + Done); };
}

// A failure of a file of the run, as the command reports it.
std::string FailureText(const TFileFailure& Failure) {
    return Failure.Path + ": " + Failure.Reason;
}

// The run as it goes on: its checkpoint in memory, and the writing of the
// run's files.
class TEvolution {
  public:
    // Keeps references to R and its settings, so the loaded run must outlive this object. State
    // stays empty until Load; PlayIslandEpoch never calls that and uses just the paths, the field
    // and the opponents.
    explicit TEvolution(const TLoadedRun& R) : Run(R), Settings(R.Settings) {
        Field = std::make_unique<TGameState>();
        if (Settings.Small)
            SetSmallField(*Field);
        // The opponents are set up for slot 2 once here, and the same records then serve each
        // generation's evaluations.
        for (const TProgramText& Text : Run.OpponentTexts)
            Opponents.push_back(ProgramInSlot(Text, 2));
    }

    const TLoadedRun& Run;
    const TEvolveSettings& Settings;
    // The starting field, small or large, which is handed to EvaluateGeneration for each
    // generation.
    std::unique_ptr<TGameState> Field;
    // Holds the given opponents alone. The hall changes from epoch to epoch, so
    // EvaluationOpponents joins it on anew for each generation.
    std::vector<TProgramRec> Opponents;
    // What a resumed run goes on from. State.Generation is the last generation finished, and
    // Partial holds the results of one that was stopped midway.
    TCheckpoint State;

    std::string Path(const std::string& Name) const { return InFolder(Run.Folder, Name); }

    // The checkpoint, or a fresh start when there is none yet; the
    // appended files are cut to the lengths the checkpoint counts.
    void Load() {
        // Leftovers of unfinished writes are cleared first, before any of the run's files is read
        // or written.
        RemovePendingWrites(Run.Folder);
        const std::string CheckpointPath = Path(run_files::Checkpoint);
        if (const auto Bytes = ReadFileBytes(CheckpointPath)) {
            try {
                State = ReadCheckpoint(*Bytes, Settings);
            } catch (const TStoreError& Error) {
                throw TFileFailure{CheckpointPath, "damaged checkpoint: " + Error.Message};
            }
            // Rows are appended before the checkpoint that counts them is saved. A process that
            // ended in between left rows of a generation that will now be played again, and
            // without the cut they would stand in the file twice.
            for (const TAppendedFile& File : AppendedFiles) {
                const auto Length = State.FileLengths.find(File.Name);
                if (Length == State.FileLengths.end())
                    throw TFileFailure{CheckpointPath, std::string("damaged checkpoint: no "
                                                                   "length of ") +
                                                           File.Name};
                CutFile(Path(File.Name), Length->second);
            }
            return;
        }
        const auto Log = ReadFileBytes(Path(run_files::Log));
        // A log longer than its header has rows of generations played. Starting afresh would
        // overwrite them, so a lost checkpoint is reported instead. The comparison needs the log
        // to be the first entry of AppendedFiles.
        if (Log && Log->size() > Header(Settings, AppendedFiles.front()).size())
            throw TFileFailure{CheckpointPath,
                               std::string("missing, while ") + run_files::Log +
                                   " tells of generations played: the run cannot go on"};
        State = TCheckpoint{};
        if (Settings.HallSize > 0)
            State.Hall = FirstHall(Settings);
        // One empty archive per island has to exist before the first generation, because PlayRun
        // indexes State.Maps by island without resizing it.
        if (Settings.Map)
            State.Maps.assign(static_cast<std::size_t>(Settings.Islands), TArchive{});
        // The header counts towards the recorded length, so that a later cut to that length keeps
        // it.
        for (const TAppendedFile& File : AppendedFiles) {
            WriteFile(Path(File.Name), Header(Settings, File));
            State.FileLengths[File.Name] = Header(Settings, File).size();
        }
    }

    // The length grows in memory only and reaches the disk with the next SaveCheckpoint. Writing
    // to an appended file by any other way would make the next Load cut it at the wrong place.
    void Append(const char* Name, const std::string& Text) {
        AppendFile(Path(Name), Text);
        State.FileLengths[Name] += Text.size();
    }

    // The opponents of the current epoch's evaluations: the given ones,
    // then the hall's places.
    std::vector<TProgramRec> EvaluationOpponents() const {
        // The qualified name is needed: inside the class, the plain name finds this method and
        // hides the free function of the same name.
        return kvirlan::EvaluationOpponents(Opponents, State.Hall);
    }

    // After the last generation of a whole epoch: its champion joins the
    // hall for the next.
    void EpochOver(std::uint32_t Epoch) {
        // Reads State.Champion without a test, so Merge must have run at least once before. It
        // must also come after the epoch's last Merge and its island files, since both still use
        // the old hall.
        if (Settings.HallSize > 0)
            State.Hall = NextHall(Settings, State.Hall, Epoch, *State.Champion);
    }

    void SaveCheckpoint() { WriteFile(Path(run_files::Checkpoint), CheckpointJson(State)); }

    // Writes the run's files for generation G from the islands' records.
    void Merge(std::uint32_t G, const std::vector<TGenerationRecord>& Records) {
        // Must run exactly once per generation and in rising order, because it appends rows and
        // adds to the running totals and series. Records holds one entry per island in island
        // order, with at least one program among them, or the median below would read outside
        // Scores.
        std::vector<std::uint64_t> Scores;
        for (const TGenerationRecord& Record : Records)
            for (const TPlaceRecord& Place : Record.Places)
                Scores.push_back(Place.Score);
        const std::size_t BestIsland = kvirlan::BestIsland(Records);
        std::sort(Scores.begin(), Scores.end());
        const std::size_t n = Scores.size();
        // Four sorted scores 10, 20, 25, 40 give 20 + 25 = 45, and three scores 10, 20, 25 give 2
        // * 20 = 40. Either way the value is twice the median and needs no fraction.
        const std::uint64_t TwiceMedian =
            n % 2 ? 2 * Scores[n / 2] : Scores[n / 2 - 1] + Scores[n / 2];
        const TGenerationRecord& Top = Records[BestIsland];
        const TMember& Best = Top.Best;
        // BestIsland is an index from 0, while the files and the seeds use island numbers from 1.
        const int Island = static_cast<int>(BestIsland) + 1;

        // Rounds counts each generation at its full size, worked out from G. RoundsPlayed sums
        // what the records say was played, which is why the log shows it as a column of its own in
        // a race.
        State.Rounds = G * Run.RoundsPerGeneration;
        for (const TGenerationRecord& Record : Records)
            State.RoundsPlayed += Record.Played;
        State.Series.emplace_back(Best.Score, TwiceMedian);
        const std::uint64_t BestGiven = GivenScore(Settings, Best);
        if (Settings.HallSize > 0)
            State.GivenSeries.push_back(BestGiven);
        // The champion changes only when BetterChampion says so, so it may come from an earlier
        // generation than Best. The rows below therefore tell both apart.
        if (BetterChampion(Settings, G, Best, State.Champion))
            State.Champion = TChampion{G, Island, Best};
        const TChampion& Champion = *State.Champion;
        // The hall's share is what remains of the best's score after the given opponents' share:
        // 70 in all with 50 from the given ones leaves 20.
        std::string Split = Settings.HallSize > 0 ? "," + std::to_string(BestGiven) + "," +
                                                        std::to_string(Best.Score - BestGiven)
                                                  : std::string();
        if (Settings.Race)
            Split += "," + std::to_string(State.RoundsPlayed);

        Append(run_files::Log, std::to_string(G) + "," + std::to_string(State.Rounds) + "," +
                                   std::to_string(Best.Score) + "," + Median(TwiceMedian) + "," +
                                   std::to_string(Best.Id) + "," +
                                   std::to_string(Champion.Member.Id) + "," +
                                   std::to_string(Champion.Member.Score) + "," +
                                   HashText(GenomeHash(Champion.Member.Genome)) + "," +
                                   AncestorList(Champion.Member.Parents) + Split + "\n");
        // A program gets a row only in the generation of its birth. One that lives on into later
        // generations appears in Records again, and without the test on Born it would be listed
        // once for each of them.
        std::string Lineage;
        for (std::size_t i = 0; i < Records.size(); ++i)
            for (const TPlaceRecord& Place : Records[i].Places)
                if (Place.Born == G)
                    Lineage += std::to_string(Place.Id) + "," + AncestorList(Place.Parents) + "," +
                               std::to_string(G) + "," + std::to_string(i + 1) + "," +
                               PrintableName(GeneratedName(Place.Id)) + "," +
                               std::to_string(Place.Score) + "\n";
        Append(run_files::Lineage, Lineage);
        const TTally Total = TotalTally(Best);
        const std::string HallFile = HallProgramName(G);
        Append(run_files::Hall,
               std::to_string(G) + "," + std::to_string(Best.Id) + "," +
                   PrintableName(MemberName(Best)) + "," + std::to_string(Island) + "," +
                   std::to_string(Best.Score) + "," + std::to_string(MaxScore(Settings)) + "," +
                   std::to_string(Total.Wins) + "," + std::to_string(Total.Draws) + "," +
                   std::to_string(Total.Losses) + "," + std::to_string(Total.WinCycles) + "," +
                   HashText(GenomeHash(Best.Genome)) + "," + AncestorList(Best.Parents) + "," +
                   HallFile + "\n");
        std::string Evaluations;
        // One row per opponent of the generation's best, with the seed that its island, slot and
        // opponent number lead to. OpponentFile looks into State.Hall, so this must run while the
        // hall is still the one the generation was played against.
        for (std::size_t o = 0; o < Best.Results.size(); ++o) {
            const TTally& Tally = Best.Results[o];
            const int Opponent = static_cast<int>(o) + 1;
            Evaluations +=
                std::to_string(G) + "," + std::to_string(Best.Id) + "," + std::to_string(Opponent) +
                "," + OpponentFile(Settings, State.Hall, Opponent) + "," +
                std::to_string(EvaluationSeed(Settings, G, Island, Top.BestSlot, Opponent)) + "," +
                std::to_string(Settings.Rounds) + "," + std::to_string(Tally.Wins) + "," +
                std::to_string(Tally.Draws) + "," + std::to_string(Tally.Losses) + "," +
                std::to_string(Tally.WinCycles) + "\n";
        }
        Append(run_files::Evaluations, Evaluations);

        // Each generation's best goes into a file named for G, while the champion's file and the
        // plot are written over each time. A name given in the run's record replaces the
        // champion's own name in its file.
        MakeFolder(Path(run_files::HallFolder));
        WriteFile(Path(HallFile), ProgramFileBytes(MemberName(Best), Best.Genome));
        WriteFile(Path(run_files::Champion),
                  ProgramFileBytes(Run.Record.Name.value_or(MemberName(Champion.Member)),
                                   Champion.Member.Genome));
        WriteFile(Path(run_files::Plot),
                  EvolutionPlot(State.Series, MaxScore(Settings),
                                Settings.HallSize > 0 ? &State.GivenSeries : nullptr));
    }

    // The island files of every island's epoch Epoch as they stand.
    void WriteIslandFiles(std::uint32_t Epoch) {
        // Needs the epoch's records, populations, maps and hall as they stood while it was played,
        // so it has to run before State.Epochs is cleared and before EpochOver puts the next hall
        // in place.
        MakeFolder(Path(IslandEpochFolder(Epoch)));
        for (int i = 1; i <= Settings.Islands; ++i)
            WriteFile(Path(IslandEpochName(Epoch, i)),
                      IslandEpochJson({i, Epoch, State.Epochs[static_cast<std::size_t>(i - 1)],
                                       State.Populations[static_cast<std::size_t>(i - 1)],
                                       State.Hall, IslandMap(i)}));
        WriteMapFiles();
    }

    const TArchive& IslandMap(int Island) const {
        // A static object lets the method return a reference, and Breed take its address, even in
        // a run without maps, when State.Maps may be empty.
        static const TArchive None;
        return Settings.Map ? State.Maps[static_cast<std::size_t>(Island - 1)] : None;
    }

    // The run's map of strategies from the islands' maps, at an epoch's
    // end, when the islands' maps are in their files too.
    void WriteMapFiles() {
        if (!Settings.Map)
            return;
        // Joins the islands' maps into one with a single entry per cell. The programs, the table
        // and the picture below are all drawn from this one map, so they agree with each other.
        const std::map<int, TMapEntry> Map = RunMap(State.Maps);
        MakeFolder(Path(run_files::MapFolder));
        std::map<int, std::uint64_t> Scores;
        for (const auto& [Cell, Entry] : Map) {
            Scores[Cell] = Entry.Member.Score;
            WriteFile(Path(MapProgramName(Cell)),
                      ProgramFileBytes(MemberName(Entry.Member), Entry.Member.Genome));
        }
        WriteFile(Path(run_files::MapTable), MapCsv(Map, MaxScore(Settings)));
        std::vector<std::string> Rows, Columns;
        for (int r = 0; r < MapRows; ++r)
            Rows.push_back(MapKind(r));
        for (int c = 0; c < MapColumns; ++c)
            Columns.push_back(MapLength(c));
        WriteFile(Path(run_files::MapPicture),
                  MapPicture(Rows, Columns, Scores, MaxScore(Settings)));
    }

    // The island files that tasks left for the epoch of generation G, when
    // every island's is there and they go beyond the checkpoint.
    std::optional<std::vector<TIslandEpoch>> TasksEpoch(std::uint32_t G) {
        // An empty result means that PlayRun plays generation G itself, so a missing file is no
        // error. A file that is there but cannot be read, or is not the one its name tells, ends
        // the run with a failure.
        const std::uint32_t Epoch = EpochOf(Settings, G);
        std::vector<TIslandEpoch> Files;
        for (int i = 1; i <= Settings.Islands; ++i) {
            const std::string FilePath = Path(IslandEpochName(Epoch, i));
            const auto Bytes = ReadFileBytes(FilePath);
            if (!Bytes)
                return std::nullopt;
            try {
                Files.push_back(ReadIslandEpoch(*Bytes, Settings));
            } catch (const TStoreError& Error) {
                throw TFileFailure{FilePath, "damaged island file: " + Error.Message};
            }
            // A file copied or renamed to another island's or epoch's name can be well formed and
            // still wrong, so the numbers inside are checked against those in the path.
            if (Files.back().Island != i || Files.back().Epoch != Epoch)
                throw TFileFailure{FilePath, "damaged island file: it holds island " +
                                                 std::to_string(Files.back().Island) + ", epoch " +
                                                 std::to_string(Files.back().Epoch)};
        }
        // Merge needs each island's record for each generation, so files that end at different
        // generations cannot be taken together.
        const std::uint32_t Last = Files.front().Generations.back().Generation;
        for (const TIslandEpoch& File : Files)
            if (File.Generations.back().Generation != Last)
                return std::nullopt;
        // Last can lie before G when a run that ended inside an epoch gets more generations. With
        // Migration 50, files of epoch 3 written at generation 120 add nothing for G = 121, and
        // PlayRun plays on from there. Files that go past the planned end are left alone too.
        if (Last < G || Last > Run.Generations)
            return std::nullopt;
        return Files;
    }

    // Takes generations G.. from the tasks' island files.
    void Absorb(std::uint32_t G, const std::vector<TIslandEpoch>& Files) {
        const std::uint32_t Epoch = Files.front().Epoch;
        const std::uint32_t First = EpochStart(Settings, Epoch);
        const std::uint32_t Last = Files.front().Generations.back().Generation;
        // The scores in a file count only against the hall they were played with. This is checked
        // before anything in State changes or a row is appended.
        for (const TIslandEpoch& File : Files)
            if (File.Hall != State.Hall)
                throw TFileFailure{Path(IslandEpochName(Epoch, File.Island)),
                                   "damaged island file: its hall is not the run's"};
        State.Populations.resize(static_cast<std::size_t>(Settings.Islands));
        State.Epochs.resize(static_cast<std::size_t>(Settings.Islands));
        // G may lie inside the epoch when the checkpoint already has its first part. The records
        // start at the epoch's first generation, so with First 101 and G 121 the loop begins at
        // index 20 and merges no generation twice.
        for (std::uint32_t g = G; g <= Last; ++g) {
            std::vector<TGenerationRecord> Records;
            for (const TIslandEpoch& File : Files)
                Records.push_back(File.Generations[g - First]);
            Merge(g, Records);
        }
        // True only for a whole epoch. When the run's planned end cuts it short, the records are
        // kept below, so that a run with raised limits can still write the complete island files
        // later.
        const bool EpochOver = Last == std::uint64_t{Epoch} * Settings.Migration;
        if (Settings.Map)
            State.Maps.resize(static_cast<std::size_t>(Settings.Islands));
        for (std::size_t i = 0; i < Files.size(); ++i) {
            if (Settings.Map)
                State.Maps[i] = Files[i].Map;
            State.Populations[i] = Files[i].Population;
            State.Epochs[i] = EpochOver ? std::vector<TGenerationRecord>{} : Files[i].Generations;
        }
        // Results kept from a stopped generation belong to one that the files have now covered, so
        // they are dropped.
        State.Generation = Last;
        State.Partial.reset();
        WriteMapFiles();
        // The local flag hides the method of the same name, hence the this->. The new hall comes
        // last, after Merge has named the opponents of the old one.
        if (EpochOver)
            this->EpochOver(Epoch);
    }

    // The populations of generation G, before they are evaluated.
    std::vector<TPopulation> Breed(std::uint32_t G) const {
        // Reads State and changes nothing in it, so the populations do not depend on the order of
        // the islands: a neighbour's programs are those of the generation before. A resumed
        // generation is bred again from the same State, and its kept results fit only if the same
        // programs come out.
        std::vector<TPopulation> Next;
        for (int i = 1; i <= Settings.Islands; ++i) {
            if (G == 1) {
                Next.push_back(FirstPopulation(Settings, i));
                continue;
            }
            // Null when no programs move between islands before this generation. Island numbers
            // start at 1, hence the - 1 for the index.
            const TPopulation* Neighbour =
                MigrationBefore(Settings, G)
                    ? &State.Populations[static_cast<std::size_t>(NeighbourIsland(Settings, i) - 1)]
                    : nullptr;
            Next.push_back(NextPopulation(Settings, G, i,
                                          State.Populations[static_cast<std::size_t>(i - 1)],
                                          Neighbour, Settings.Map ? &IslandMap(i) : nullptr));
        }
        return Next;
    }
};

// The evaluations of a generation, numbered as EvaluateGeneration numbers
// them, and their results.
// Evaluation e's result, in the order EvaluateGeneration numbers them:
// program by program, or with racing as Order (RacingOrder) lists them.
template <typename TPopulations>
auto& ResultAt(const TEvolveSettings& Settings, const std::vector<TRacedEvaluation>& Order,
               TPopulations& Populations, std::uint64_t e) {
    // Members are numbered through the islands one after another. With 10 programs per island, 4
    // opponents and no racing, e = 57 is member 14 and opponent 1, thus
    // Populations[1][4].Results[1]. As a template it serves Evaluated, which reads, and
    // FillEvaluated, which writes, so both use the same numbering.
    const auto Opponents = static_cast<std::uint64_t>(EvaluatedOpponents(Settings));
    const auto Programs = static_cast<std::uint64_t>(Settings.Population);
    const std::uint64_t Member =
        Settings.Race ? Order[static_cast<std::size_t>(e)].Program : e / Opponents;
    const std::uint64_t Opponent =
        Settings.Race ? Order[static_cast<std::size_t>(e)].Opponent : e % Opponents;
    return Populations[static_cast<std::size_t>(Member / Programs)]
                      [static_cast<std::size_t>(Member % Programs)]
                          .Results[static_cast<std::size_t>(Opponent)];
}

// The order is empty without racing, and ResultAt does not look at it then. A stopped generation
// must be resumed with the order it was stopped with, as the checkpoint keeps just a count and the
// results in sequence.
std::vector<TRacedEvaluation> OrderOf(const TEvolveSettings& Settings, std::size_t Islands) {
    return Settings.Race ? RacingOrder(Settings, Islands) : std::vector<TRacedEvaluation>{};
}

// Copies the results of evaluations 0 to Count - 1 in evaluation order, which is the form a
// partial generation has in the checkpoint. The members' Results must already have a place for
// each opponent.
std::vector<TTally> Evaluated(const TEvolveSettings& Settings,
                              const std::vector<TPopulation>& Populations, std::uint64_t Count) {
    const std::vector<TRacedEvaluation> Order = OrderOf(Settings, Populations.size());
    std::vector<TTally> Results;
    for (std::uint64_t e = 0; e < Count; ++e)
        Results.push_back(ResultAt(Settings, Order, Populations, e));
    return Results;
}

void FillEvaluated(const TEvolveSettings& Settings, std::vector<TPopulation>& Populations,
                   const std::vector<TTally>& Results) {
    const std::vector<TRacedEvaluation> Order = OrderOf(Settings, Populations.size());
    // Freshly bred members get a zero tally for each opponent first, so that ResultAt has places
    // to write to. Evaluations beyond the kept ones stay at zero until EvaluateGeneration plays
    // them.
    for (TPopulation& Population : Populations)
        for (TMember& Member : Population)
            Member.Results.assign(static_cast<std::size_t>(EvaluatedOpponents(Settings)), TTally{});
    for (std::uint64_t e = 0; e < Results.size(); ++e)
        ResultAt(Settings, Order, Populations, e) = Results[static_cast<std::size_t>(e)];
}

std::string FieldName(const TEvolveSettings& Settings) {
    return Settings.Small ? "small field" : "large field";
}

void AppendSummary(std::string& Out, const TEvolution& E, bool Interrupted) {
    const TEvolveSettings& S = E.Settings;
    Out += "Evolve: generation " + std::to_string(E.State.Generation) + " of " +
           std::to_string(E.Run.Generations) + (Interrupted ? " (interrupted)" : "") + ", " +
           std::to_string(E.State.Rounds) + " rounds" +
           (S.Race ? " (" + std::to_string(E.State.RoundsPlayed) + " played)" : "") +
           ", base seed " + std::to_string(S.Seed) + ", " + std::to_string(S.Islands) +
           (S.Islands == 1 ? " island of " : " islands of ") + std::to_string(S.Population) +
           " programs, " + FieldName(S) + "\n";
    // A run stopped inside its first generation has had no Merge yet, and so no champion.
    if (!E.State.Champion) {
        Out += "champion: none yet\n";
        return;
    }
    const TChampion& C = *E.State.Champion;
    const TTally Total = TotalTally(C.Member);
    Out += "champion: " + PrintableName(E.Run.Record.Name.value_or(MemberName(C.Member))) +
           " (program " + std::to_string(C.Member.Id) + ", generation " +
           std::to_string(C.Generation) + ", island " + std::to_string(C.Island) + "): score " +
           std::to_string(C.Member.Score) + " of " + std::to_string(MaxScore(S)) + " in " +
           std::to_string(S.Rounds * static_cast<std::uint64_t>(EvaluatedOpponents(S))) +
           " rounds: " + std::to_string(Total.Wins) + " won in " + std::to_string(Total.WinCycles) +
           " cycles, " + std::to_string(Total.Draws) + " drawn, " + std::to_string(Total.Losses) +
           " lost\n";
    Out += Printable(E.Path(run_files::Champion)) + "\n";
}

// A line per generation on stderr while it is no terminal (a batch job, a
// log file), where no progress bar is shown: how far the run is, how it
// scores and how long the rest takes at the speed of this process so far.
class TGenerationReport {
  public:
    // Any answer other than 1 counts as no terminal. The clock starts here, so the object should
    // be made just before the rounds begin, or the speed would come out too low.
    explicit TGenerationReport(std::uint64_t Rounds)
        : On(isatty(STDERR_FILENO) != 1), Planned(Rounds), Start(Clock::now()) {}

    // After generation G of the run; Played is the rounds this process has
    // played or taken from the tasks' files so far, Taken those taken.
    void Tell(const TEvolution& E, std::uint64_t Played, std::uint64_t Taken) const {
        if (!On || E.State.Series.empty() || !E.State.Champion)
            return;
        const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
        // Rounds taken from island files cost this process almost no time and would make it look
        // too fast. With 1000 planned, 600 played of which 200 taken, and 40 seconds gone, the
        // speed is 400 / 40 = 10 rounds/s, and the 400 left need 40 seconds.
        const std::uint64_t OwnRounds = Played - Taken;
        std::string Line =
            "evolve: generation " + std::to_string(E.State.Generation) + " of " +
            std::to_string(E.Run.Generations) + ", " + std::to_string(E.State.Rounds) +
            " rounds, best " + std::to_string(E.State.Series.back().first) + ", median " +
            Median(E.State.Series.back().second) + ", champion " +
            PrintableName(E.Run.Record.Name.value_or(MemberName(E.State.Champion->Member))) + " " +
            std::to_string(E.State.Champion->Member.Score) + " of " +
            std::to_string(MaxScore(E.Settings));
        // Without rounds of its own there is no speed to divide by, so the line ends after the
        // champion's score.
        if (OwnRounds > 0 && Seconds > 0) {
            const double Rate = static_cast<double>(OwnRounds) / Seconds;
            Line +=
                ", " + std::to_string(static_cast<std::uint64_t>(Rate + 0.5)) + " rounds/s, " +
                TimeLeftText(static_cast<std::uint64_t>(
                    static_cast<double>(Planned > Played ? Planned - Played : 0) / Rate + 0.5)) +
                " left";
        }
        std::fputs((Line + "\n").c_str(), stderr);
        std::fflush(stderr);
    }

  private:
    using Clock = std::chrono::steady_clock;
    bool On;
    std::uint64_t Planned;
    Clock::time_point Start;
};

} // namespace

// The full size of a generation: 2 islands of 10 programs against 4 opponents with 8 rounds each
// make 640 rounds. The factors are widened first, so that the product is taken in 64 bits.
std::uint64_t GenerationRounds(const TEvolveSettings& Settings) {
    return static_cast<std::uint64_t>(Settings.Islands) *
           static_cast<std::uint64_t>(Settings.Population) *
           static_cast<std::uint64_t>(EvaluatedOpponents(Settings)) * Settings.Rounds;
}

// The smaller of the two limits counts, and a budget pays for whole generations only: 10000 rounds
// at 640 each give 15. A budget below one generation gives 0, and with no limit set the run is
// planned for INT32_MAX generations.
std::uint32_t PlannedGenerations(const TRunRecord& Run) {
    std::uint64_t Planned = Run.Generations.value_or(INT32_MAX);
    if (Run.Budget)
        Planned = std::min(Planned, *Run.Budget / GenerationRounds(Run.Settings));
    return static_cast<std::uint32_t>(Planned);
}

// The test for 0 is needed because EpochOf subtracts 1 from an unsigned number. 120 generations
// with Migration 50 make 3 epochs, the last of them short.
std::uint32_t EpochCount(const TEvolveSettings& Settings, std::uint32_t Generations) {
    return Generations == 0 ? 0 : EpochOf(Settings, Generations);
}

int PlayRun(const TLoadedRun& Run, const TGameSetting& Game, unsigned Jobs) {
    TEvolution E(Run);
    try {
        E.Load();
        // Raised limits are written only after Load has succeeded, so a run that cannot go on
        // keeps its old record.
        if (Run.LimitsRaised)
            WriteFile(E.Path(run_files::Run), RunRecordJson(Run.Record));
    } catch (const TFileFailure& Failure) {
        ReportFailure(Failure.Path, Failure.Reason);
        return ExitFailed;
    }
    const TEvolveSettings& S = Run.Settings;
    const std::uint32_t Start = E.State.Generation;
    // The test keeps the unsigned difference from wrapping round when the checkpoint already
    // stands at or beyond the planned end. The loop in Play then ends at once.
    const std::uint64_t Planned =
        Start < Run.Generations ? (Run.Generations - Start) * Run.RoundsPerGeneration : 0;
    bool Stopped = false;
    const TGenerationReport Report(Planned);
    std::uint64_t Taken = 0;
    auto Play = [&](const TRoundsControl& Control) {
        // The rounds of the generations played to their end, or taken from
        // the tasks' files; a stop leaves them fewer than planned.
        TRoundsPlayed Rounds{0, Planned, {}, {}};
        auto Stop = [&](const std::string& Where) {
            Stopped = true;
            Rounds.Interruption =
                Where + "; 'kvirlan-arena evolve --resume " + Run.Folder + "' goes on";
            return Rounds;
        };
        try {
            while (E.State.Generation < Run.Generations) {
                // Between generations the last checkpoint already holds all that was done, so
                // nothing needs saving before the stop.
                if (Control.Stop())
                    return Stop(" after generation " + std::to_string(E.State.Generation));
                const std::uint32_t G = E.State.Generation + 1;
                // Island files are looked for before each generation, so epochs played by tasks
                // are taken in as they are found, and this process plays only what lies between
                // them.
                if (const auto Files = E.TasksEpoch(G)) {
                    E.Absorb(G, *Files);
                    E.SaveCheckpoint();
                    // E.State.Generation is the last one absorbed by now: taking 101 to 150 adds
                    // 150 - 101 + 1 = 50 generations. Taken grows by the same amount, so that the
                    // report can leave them out of the speed.
                    Rounds.Played += (E.State.Generation - G + 1) * Run.RoundsPerGeneration;
                    Taken += (E.State.Generation - G + 1) * Run.RoundsPerGeneration;
                    Report.Tell(E, Rounds.Played, Taken);
                    continue;
                }
                std::vector<TPopulation> Populations = E.Breed(G);
                std::uint64_t Done = 0;
                // The checkpoint holds results but not the programs bred for this generation, so
                // they are filled into the populations that Breed has just made again.
                if (E.State.Partial && E.State.Partial->Generation == G) {
                    Done = E.State.Partial->Evaluations;
                    FillEvaluated(S, Populations, E.State.Partial->Results);
                }
                std::vector<TIslandPopulation> Islands;
                // The entries point into Populations, which must therefore not be resized or moved
                // until the evaluation is over.
                for (int i = 1; i <= S.Islands; ++i)
                    Islands.push_back({i, &Populations[static_cast<std::size_t>(i - 1)]});
                const std::uint64_t Total = static_cast<std::uint64_t>(S.Islands) *
                                            static_cast<std::uint64_t>(S.Population) *
                                            static_cast<std::uint64_t>(EvaluatedOpponents(S));
                // Done goes in as the number of evaluations to skip and comes back as the number
                // finished in all. Less than Total means that the generation was stopped.
                Done =
                    EvaluateGeneration(S, G, Islands, E.EvaluationOpponents(), *E.Field, Jobs, Done,
                                       ProgressAfter(Control, Rounds.Played), Control.Stop);
                if (Done < Total) {
                    // State.Generation stays at G - 1, so the next resume breeds G again and goes
                    // on after evaluation Done. The maps have not been touched yet, which keeps
                    // that breeding the same.
                    E.State.Partial = TPartialGeneration{G, Done, Evaluated(S, Populations, Done)};
                    E.SaveCheckpoint();
                    return Stop(" in generation " + std::to_string(G) + " after " +
                                std::to_string(Done) + " of " + std::to_string(Total) +
                                " evaluations, which the checkpoint keeps");
                }
                Rounds.Played += Run.RoundsPerGeneration;
                E.State.Partial.reset();
                std::vector<TGenerationRecord> Records;
                E.State.Epochs.resize(static_cast<std::size_t>(S.Islands));
                for (std::size_t i = 0; i < Populations.size(); ++i) {
                    // Maps take in a generation only once it is complete. The next call of Breed
                    // reads them, so this must happen in each generation, and PlayIslandEpoch does
                    // it at the same point.
                    if (S.Map)
                        UpdateArchive(E.State.Maps[i], Populations[i]);
                    Records.push_back(RecordGeneration(G, Populations[i], S.Race));
                    E.State.Epochs[i].push_back(Records.back());
                }
                // The records have been made by now, so the populations can be moved away.
                // WriteIslandFiles and the next Breed read them from State.
                E.State.Populations = std::move(Populations);
                E.Merge(G, Records);
                const std::uint32_t Epoch = EpochOf(S, G);
                // True at the end of a whole epoch and also at the run's planned end inside one,
                // so the island files exist in both cases.
                if (G == EpochEnd(S, Epoch, Run.Generations)) {
                    E.WriteIslandFiles(Epoch);
                    // Only a whole epoch clears its records and changes the hall. If the run ends
                    // at generation 120 of an epoch that lasts to 150, both stay as they are, and
                    // a longer run can go on with the same epoch.
                    if (G == std::uint64_t{Epoch} * S.Migration) {
                        for (auto& Kept : E.State.Epochs)
                            Kept.clear();
                        E.EpochOver(Epoch);
                    }
                }
                E.State.Generation = G;
                // Comes after the generation's other writes, so the files may run ahead of the
                // checkpoint but do not fall behind it. Load cuts the appended rows back, and
                // playing the generation again writes the rest anew.
                E.SaveCheckpoint();
                Report.Tell(E, Rounds.Played, Taken);
            }
        } catch (const TFileFailure& Failure) {
            Rounds.Failure = FailureText(Failure);
        }
        return Rounds;
    };
    auto Print = [&](TOutput& Output) -> std::optional<std::string> {
        std::string Text;
        AppendSummary(Text, E, Stopped);
        Output.Text(Text);
        return std::nullopt;
    };
    return PlayRoundsCommand(Game, Planned, Jobs, "the evolution", Play, Print);
}

int PlayIslandEpoch(const TLoadedRun& Run, int Island, std::uint32_t Epoch, unsigned Jobs) {
    TEvolution E(Run);
    const TEvolveSettings& S = Run.Settings;
    // Epoch must be at least 1 and begin within the planned generations. Otherwise Last would be
    // smaller than First, and the unsigned count of rounds below would wrap round.
    const std::uint32_t First = EpochStart(S, Epoch);
    const std::uint32_t Last = EpochEnd(S, Epoch, Run.Generations);
    TPopulation Population;
    THall Hall;
    TArchive Map;
    try {
        if (Epoch == 1) {
            Population = FirstPopulation(S, Island);
            if (S.HallSize > 0)
                Hall = FirstHall(S);
        } else {
            // Reads one island's file of the epoch before and accepts it only when that epoch was
            // played to its end: for First = 101 the last record must be of generation 100. A file
            // cut short by the run's planned end is refused.
            auto ReadBefore = [&](int i) {
                const std::string FilePath = E.Path(IslandEpochName(Epoch - 1, i));
                const auto Bytes = ReadFileBytes(FilePath);
                if (!Bytes)
                    throw TFileFailure{FilePath, "missing: island " + std::to_string(i) +
                                                     "'s epoch " + std::to_string(Epoch - 1) +
                                                     " must be played first"};
                TIslandEpoch Before;
                try {
                    Before = ReadIslandEpoch(*Bytes, S);
                } catch (const TStoreError& Error) {
                    throw TFileFailure{FilePath, "damaged island file: " + Error.Message};
                }
                if (Before.Island != i || Before.Epoch != Epoch - 1 ||
                    Before.Generations.back().Generation != First - 1)
                    throw TFileFailure{FilePath, "not island " + std::to_string(i) +
                                                     "'s whole epoch " + std::to_string(Epoch - 1)};
                return Before;
            };
            const TIslandEpoch OwnEpoch = ReadBefore(Island);
            const TPopulation& Own = OwnEpoch.Population;
            Map = OwnEpoch.Map;
            // A copy is kept because the file's contents go away at the end of the statement,
            // while NextPopulation needs the programs further down.
            std::optional<TPopulation> Neighbour;
            if (MigrationBefore(S, First))
                Neighbour = ReadBefore(NeighbourIsland(S, Island)).Population;
            // With a hall the files of all islands are needed, so no island can start an epoch
            // before each one has finished the last. Without it, its own file and perhaps its
            // neighbour's are enough.
            if (S.HallSize > 0) {
                // The hall of this epoch: that of the epoch before, with
                // its champion, which any island may have made.
                std::vector<TIslandEpoch> Before;
                for (int i = 1; i <= S.Islands; ++i)
                    Before.push_back(ReadBefore(i));
                // Must come to the same hall that EpochOver builds in PlayRun, since Absorb
                // refuses a file whose hall differs from the run's.
                Hall = NextHall(S, Before.front().Hall, Epoch - 1, EpochChampion(S, Before));
            }
            Population = NextPopulation(S, First, Island, Own, Neighbour ? &*Neighbour : nullptr,
                                        S.Map ? &Map : nullptr);
        }
    } catch (const TFileFailure& Failure) {
        ReportFailure(Failure.Path, Failure.Reason);
        return ExitFailed;
    }

    const std::uint64_t Total = static_cast<std::uint64_t>(S.Population) *
                                static_cast<std::uint64_t>(EvaluatedOpponents(S));
    const std::uint64_t Planned = (Last - First + 1) * Total * S.Rounds;
    const std::string Name = IslandEpochName(Epoch, Island);
    // The hall is stored with the result so that Absorb can compare it, and so that the tasks of
    // the next epoch can build theirs from it.
    TIslandEpoch Result{Island, Epoch, {}, {}, Hall, {}};
    const std::vector<TProgramRec> Opponents = EvaluationOpponents(E.Opponents, Hall);
    auto Play = [&](const TRoundsControl& Control) {
        TRoundsPlayed Rounds{0, Planned, {}, {}};
        // Each generation starts from evaluation 0, because a task keeps no partial results on
        // disk.
        for (std::uint32_t G = First;; ++G) {
            const std::uint64_t Done =
                EvaluateGeneration(S, G, {{Island, &Population}}, Opponents, *E.Field, Jobs, 0,
                                   ProgressAfter(Control, Rounds.Played), Control.Stop);
            // A stop request is ignored once the last generation is finished. The epoch is
            // complete then, and writing it costs less than playing it again.
            if (Done < Total || (G < Last && Control.Stop())) {
                Rounds.Interruption = ": island " + std::to_string(Island) + "'s epoch " +
                                      std::to_string(Epoch) + " stopped in generation " +
                                      std::to_string(G) +
                                      "; nothing written, the task starts again from the "
                                      "epoch's start";
                return Rounds;
            }
            Rounds.Played += Total * S.Rounds;
            if (S.Map)
                UpdateArchive(Map, Population);
            // The record must be taken before the population is replaced by the next one below.
            Result.Generations.push_back(RecordGeneration(G, Population, S.Race));
            if (G == Last)
                break;
            // No neighbour is passed inside an epoch, so islands need each other's files only at
            // an epoch's start. For this to match PlayRun, MigrationBefore may hold only for the
            // first generation of an epoch.
            Population =
                NextPopulation(S, G + 1, Island, Population, nullptr, S.Map ? &Map : nullptr);
        }
        // Population and map are handed over only after the last generation, so an empty
        // Result.Population marks an epoch that was not finished. Print relies on this.
        Result.Population = std::move(Population);
        Result.Map = std::move(Map);
        try {
            MakeFolder(E.Path(IslandEpochFolder(Epoch)));
            WriteFile(E.Path(Name), IslandEpochJson(Result));
        } catch (const TFileFailure& Failure) {
            Rounds.Failure = FailureText(Failure);
        }
        return Rounds;
    };
    auto Print = [&](TOutput& Output) -> std::optional<std::string> {
        // An interrupted epoch has no file to name and perhaps no record at all, so nothing is
        // printed, and Generations.back() is not reached on an empty list.
        if (Result.Population.empty())
            return std::nullopt;
        const TGenerationRecord& End = Result.Generations.back();
        Output.Text("Island " + std::to_string(Island) + ", epoch " + std::to_string(Epoch) +
                    ": generations " + std::to_string(First) + " to " + std::to_string(Last) +
                    ", best score " + std::to_string(End.Best.Score) + " of " +
                    std::to_string(MaxScore(S)) + " (program " + std::to_string(End.Best.Id) +
                    ")\n" + Printable(E.Path(Name)) + "\n");
        return std::nullopt;
    };
    return PlayRoundsCommand(TGameSetting{}, Planned, Jobs, "the island's epoch", Play, Print);
}

} // namespace kvirlan
