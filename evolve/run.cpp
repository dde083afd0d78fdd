#include "evolve/run.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "arena/hill.h"
#include "arena/text.h"
#include "engine/codepage.h"
#include "evolve/evaluate.h"
#include "evolve/folder.h"
#include "evolve/hall.h"
#include "evolve/map.h"
#include "evolve/plot.h"
#include "evolve/resume.h"

namespace kvirlan {

namespace {

// An ancestor list as the ALife data standard writes it in CSV: "[]",
// "[12]", and "[12,40]" in quotes, since it holds a comma.
std::string AncestorList(const std::vector<std::uint64_t>& Parents) {
    std::string List = "[";
    for (std::size_t i = 0; i < Parents.size(); ++i)
        List += (i > 0 ? "," : "") + std::to_string(Parents[i]);
    List += "]";
    return Parents.size() > 1 ? "\"" + List + "\"" : List;
}

std::string Median(std::uint64_t Twice) {
    return std::to_string(Twice / 2) + (Twice % 2 ? ".5" : "");
}

std::uint32_t EpochOf(const TEvolveSettings& Settings, std::uint32_t Generation) {
    return (Generation - 1) / Settings.Migration + 1;
}

std::uint32_t EpochStart(const TEvolveSettings& Settings, std::uint32_t Epoch) {
    return static_cast<std::uint32_t>((std::uint64_t{Epoch} - 1) * Settings.Migration + 1);
}

// The last generation of Epoch in a run of Planned generations.
std::uint32_t EpochEnd(const TEvolveSettings& Settings, std::uint32_t Epoch,
                       std::uint32_t Planned) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{Epoch} * Settings.Migration, Planned));
}

// The progress of all the rounds that a command plays in several calls of
// EvaluateGeneration, each of which counts its own from 0: Before is the
// number played in the calls before.
std::function<void(std::uint64_t)> ProgressAfter(const TRoundsControl& Control,
                                                 std::uint64_t Before) {
    if (!Control.Progress)
        return {};
    return [&Control, Before](std::uint64_t Done) { Control.Progress(Before + Done); };
}

// A program's score against the opponents given alone, without the hall.
std::uint64_t GivenScore(const TEvolveSettings& Settings, const TMember& Member) {
    std::uint64_t Score = 0;
    for (std::size_t o = 0;
         o < Member.Results.size() && o < static_cast<std::size_t>(Settings.Opponents); ++o)
        Score += TallyScore(Member.Results[o]);
    return Score;
}

// The first line of an appended file; in an arms race the log tells the
// best's score against the opponents given and against the hall too, with
// racing the rounds played.
std::string Header(const TEvolveSettings& Settings, const TAppendedFile& File) {
    std::string Text = File.Header;
    if (Settings.HallSize > 0 && std::string_view(File.Name) == run_files::Log)
        Text.insert(Text.size() - 1, ",best_given,best_hall");
    if (Settings.Race && std::string_view(File.Name) == run_files::Log)
        Text.insert(Text.size() - 1, ",rounds_played");
    return Text;
}

// A failure of a file of the run, as the command reports it.
std::string FailureText(const TFileFailure& Failure) {
    return Failure.Path + ": " + Failure.Reason;
}

// Evaluation e's result, in the order EvaluateGeneration numbers them:
// program by program, or with racing as Order (RacingOrder) lists them.
template <typename TPopulations>
auto& ResultAt(const TEvolveSettings& Settings, const std::vector<TRacedEvaluation>& Order,
               TPopulations& Populations, std::uint64_t e) {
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

std::vector<TRacedEvaluation> OrderOf(const TEvolveSettings& Settings, std::size_t Islands) {
    return Settings.Race ? RacingOrder(Settings, Islands) : std::vector<TRacedEvaluation>{};
}

// The evaluations of a generation, numbered as EvaluateGeneration numbers
// them, and their results.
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
    for (TPopulation& Population : Populations)
        for (TMember& Member : Population)
            Member.Results.assign(static_cast<std::size_t>(EvaluatedOpponents(Settings)), TTally{});
    for (std::uint64_t e = 0; e < Results.size(); ++e)
        ResultAt(Settings, Order, Populations, e) = Results[static_cast<std::size_t>(e)];
}

} // namespace

// The run as it goes on: its checkpoint in memory, the writing of the run's
// files, and the generations played.
struct TEvolution::TRun {
    explicit TRun(const TLoadedRun& R) : Run(R), Settings(R.Settings) {
        Field = std::make_unique<TGameState>();
        if (Settings.Small)
            SetSmallField(*Field);
        for (const TProgramText& Text : Run.OpponentTexts)
            Opponents.push_back(ProgramInSlot(Text, 2));
    }

    const TLoadedRun& Run;
    const TEvolveSettings& Settings;
    std::unique_ptr<TGameState> Field;
    std::vector<TProgramRec> Opponents;
    TCheckpoint State;

    std::string Path(const std::string& Name) const { return InFolder(Run.Folder, Name); }

    // The checkpoint, or a fresh start when there is none yet, everything
    // checked before anything is written (evolve/resume.h); then the
    // appended files are cut to the lengths the checkpoint counts, and the
    // files of earlier generations that went missing are written again.
    void Load() {
        TResumePoint Point = FindResumePoint(Run);
        RemovePendingWrites(Run.Folder);
        State = std::move(Point.Checkpoint);
        State.Run = Run.Digest;
        if (Point.Fresh) {
            if (Settings.HallSize > 0)
                State.Hall = FirstHall(Settings);
            if (Settings.Map)
                State.Maps.assign(static_cast<std::size_t>(Settings.Islands), TArchive{});
            for (const TAppendedFile& File : AppendedFiles) {
                WriteFile(Path(File.Name), Header(Settings, File));
                State.FileLengths[File.Name] = Header(Settings, File).size();
            }
        } else {
            for (const TAppendedFile& File : AppendedFiles)
                CutFile(Path(File.Name), State.FileLengths[File.Name]);
        }
        for (const auto& [File, Bytes] : Point.Rewrites) {
            MakeFolder(std::filesystem::path(File).parent_path().string());
            WriteFile(File, Bytes);
        }
    }

    void Append(const char* Name, const std::string& Text) {
        AppendFile(Path(Name), Text);
        State.FileLengths[Name] += Text.size();
    }

    void SaveCheckpoint() { WriteFile(Path(run_files::Checkpoint), CheckpointJson(State)); }

    // The opponents of the current epoch's evaluations: the given ones,
    // then the hall's places.
    std::vector<TProgramRec> EvaluationOpponents() const {
        return kvirlan::EvaluationOpponents(Opponents, State.Hall);
    }

    // After the last generation of a whole epoch: its champion joins the
    // hall for the next.
    void EpochOver(std::uint32_t Epoch) {
        if (Settings.HallSize > 0)
            State.Hall = NextHall(Settings, State.Hall, Epoch, *State.Champion);
    }

    const TArchive& IslandMap(int Island) const {
        static const TArchive None;
        return Settings.Map ? State.Maps[static_cast<std::size_t>(Island - 1)] : None;
    }

    // The run's map of strategies from the islands' maps, at an epoch's
    // end, when the islands' maps are in their files too.
    void WriteMapFiles() {
        if (!Settings.Map)
            return;
        const std::map<int, TMapEntry> Map = RunMap(State.Maps, Settings.Maximin);
        MakeFolder(Path(run_files::MapFolder));
        std::map<int, std::uint64_t> Scores;
        for (const auto& [Cell, Entry] : Map) {
            Scores[Cell] = Entry.Member.Score;
            WriteFile(Path(MapProgramName(Cell)),
                      ProgramFileBytes(MemberName(Entry.Member), Entry.Member.Genome));
        }
        WriteFile(Path(run_files::MapTable), MapCsv(Map, MaxScore(Settings)));
        std::vector<std::string> Rows, Columns;
        // The picture names a row by its instructions, which read the same
        // in every language; the row of none of them gets a dash.
        for (int r = 0; r < MapRows; ++r)
            Rows.push_back(r == 0 ? "-" : MapKind(r));
        for (int c = 0; c < MapColumns; ++c)
            Columns.push_back(MapLength(c));
        WriteFile(Path(run_files::MapPicture),
                  MapPicture(Rows, Columns, Scores, MaxScore(Settings)));
    }

    // Writes the run's files for generation G from the islands' records.
    void Merge(std::uint32_t G, const std::vector<TGenerationRecord>& Records) {
        std::vector<std::uint64_t> Scores;
        for (const TGenerationRecord& Record : Records)
            for (const TPlaceRecord& Place : Record.Places)
                Scores.push_back(Place.Score);
        const std::size_t BestIsland = kvirlan::BestIsland(Records, Settings.Maximin);
        std::sort(Scores.begin(), Scores.end());
        const std::size_t n = Scores.size();
        const std::uint64_t TwiceMedian =
            n % 2 ? 2 * Scores[n / 2] : Scores[n / 2 - 1] + Scores[n / 2];
        const TGenerationRecord& Top = Records[BestIsland];
        const TMember& Best = Top.Best;
        const int Island = static_cast<int>(BestIsland) + 1;

        State.Rounds = G * Run.RoundsPerGeneration;
        for (const TGenerationRecord& Record : Records)
            State.RoundsPlayed += Record.Played;
        State.Series.emplace_back(Best.Score, TwiceMedian);
        const std::uint64_t BestGiven = GivenScore(Settings, Best);
        if (Settings.HallSize > 0)
            State.GivenSeries.push_back(BestGiven);
        if (BetterChampion(Settings, G, Best, State.Champion))
            State.Champion = TChampion{G, Island, Best};
        const TChampion& Champion = *State.Champion;
        std::string More = Settings.HallSize > 0 ? "," + std::to_string(BestGiven) + "," +
                                                       std::to_string(Best.Score - BestGiven)
                                                 : std::string();
        if (Settings.Race)
            More += "," + std::to_string(State.RoundsPlayed);

        Append(run_files::Log, std::to_string(G) + "," + std::to_string(State.Rounds) + "," +
                                   std::to_string(Best.Score) + "," + Median(TwiceMedian) + "," +
                                   std::to_string(Best.Id) + "," +
                                   std::to_string(Champion.Member.Id) + "," +
                                   std::to_string(Champion.Member.Score) + "," +
                                   HashText(GenomeHash(Champion.Member.Genome)) + "," +
                                   AncestorList(Champion.Member.Parents) + More + "\n");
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
        MakeFolder(Path(IslandEpochFolder(Epoch)));
        for (int i = 1; i <= Settings.Islands; ++i)
            WriteFile(Path(IslandEpochName(Epoch, i)),
                      IslandEpochJson({i, Epoch, State.Epochs[static_cast<std::size_t>(i - 1)],
                                       State.Populations[static_cast<std::size_t>(i - 1)],
                                       State.Hall, IslandMap(i)}));
        WriteMapFiles();
    }

    // The island files that tasks left for the epoch of generation G, when
    // every island's is there and they go beyond the checkpoint.
    std::optional<std::vector<TIslandEpoch>> TasksEpoch(std::uint32_t G) {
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
            if (Files.back().Island != i || Files.back().Epoch != Epoch)
                throw TFileFailure{FilePath, "damaged island file: it holds island " +
                                                 std::to_string(Files.back().Island) + ", epoch " +
                                                 std::to_string(Files.back().Epoch)};
        }
        const std::uint32_t Last = Files.front().Generations.back().Generation;
        for (const TIslandEpoch& File : Files)
            if (File.Generations.back().Generation != Last)
                return std::nullopt;
        if (Last < G || Last > Run.Generations)
            return std::nullopt;
        return Files;
    }

    // Takes generations G.. from the tasks' island files.
    void Absorb(std::uint32_t G, const std::vector<TIslandEpoch>& Files) {
        const std::uint32_t Epoch = Files.front().Epoch;
        const std::uint32_t First = EpochStart(Settings, Epoch);
        const std::uint32_t Last = Files.front().Generations.back().Generation;
        for (const TIslandEpoch& File : Files)
            if (File.Hall != State.Hall)
                throw TFileFailure{Path(IslandEpochName(Epoch, File.Island)),
                                   "damaged island file: its hall is not the run's"};
        State.Populations.resize(static_cast<std::size_t>(Settings.Islands));
        State.Epochs.resize(static_cast<std::size_t>(Settings.Islands));
        for (std::uint32_t g = G; g <= Last; ++g) {
            std::vector<TGenerationRecord> Records;
            for (const TIslandEpoch& File : Files)
                Records.push_back(File.Generations[g - First]);
            Merge(g, Records);
        }
        const bool EpochOver = Last == std::uint64_t{Epoch} * Settings.Migration;
        if (Settings.Map)
            State.Maps.resize(static_cast<std::size_t>(Settings.Islands));
        for (std::size_t i = 0; i < Files.size(); ++i) {
            if (Settings.Map)
                State.Maps[i] = Files[i].Map;
            State.Populations[i] = Files[i].Population;
            State.Epochs[i] = EpochOver ? std::vector<TGenerationRecord>{} : Files[i].Generations;
        }
        State.Generation = Last;
        State.Partial.reset();
        WriteMapFiles();
        if (EpochOver)
            this->EpochOver(Epoch);
    }

    // The populations of generation G, before they are evaluated: random
    // ones or those started from for the first; else each island's programs
    // selected by tournament and varied by mutation and crossover from its
    // last, with its neighbour's best migrating in where an epoch starts
    // (NextPopulation).
    std::vector<TPopulation> Breed(std::uint32_t G) const {
        std::vector<TPopulation> Next;
        for (int i = 1; i <= Settings.Islands; ++i) {
            if (G == 1) {
                Next.push_back(FirstPopulation(Settings, i));
                continue;
            }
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

    // Generation G evaluated, or as far as a stop let it get: the partial
    // evaluation that the checkpoint of an earlier stop kept is taken up
    // where it was left. False when stopped, with the evaluations complete
    // kept in the checkpoint.
    bool Evaluate(std::uint32_t G, std::vector<TPopulation>& Populations, unsigned Jobs,
                  const TRoundsControl& Control, TRoundsPlayed& Rounds) {
        std::uint64_t Done = 0, Begun = 0;
        if (State.Partial && State.Partial->Generation == G) {
            Done = State.Partial->Evaluations;
            Begun = State.Partial->Rounds;
            FillEvaluated(Settings, Populations, State.Partial->Results);
        }
        std::vector<TIslandPopulation> Islands;
        for (int i = 1; i <= Settings.Islands; ++i)
            Islands.push_back({i, &Populations[static_cast<std::size_t>(i - 1)]});
        const std::uint64_t Total = static_cast<std::uint64_t>(Settings.Islands) *
                                    static_cast<std::uint64_t>(Settings.Population) *
                                    static_cast<std::uint64_t>(EvaluatedOpponents(Settings));
        Done = EvaluateGeneration(Settings, G, Islands, EvaluationOpponents(), *Field, Jobs, Done,
                                  ProgressAfter(Control, Rounds.Played), Control.Stop, &Begun);
        if (Done == Total)
            return true;
        // The rounds played of the evaluation cut short are kept too: an
        // evaluation of very many rounds is not played again from its start.
        State.Partial = TPartialGeneration{
            G, Done, Begun, Evaluated(Settings, Populations, Done + (Begun > 0 ? 1 : 0))};
        SaveCheckpoint();
        Rounds.Interruption =
            "in generation " + std::to_string(G) + " after " + std::to_string(Done) + " of " +
            std::to_string(Total) + " evaluations" +
            (Begun > 0 ? " and " + std::to_string(Begun) + " of the " +
                             std::to_string(Settings.Rounds) + " rounds of the next"
                       : "") +
            ", which the checkpoint keeps";
        return false;
    }

    // Generation G, evaluated, becomes the run's last: its records go into
    // the run's files, and at the end of an epoch into the island files;
    // then the checkpoint.
    void Conclude(std::uint32_t G, std::vector<TPopulation> Populations) {
        State.Partial.reset();
        std::vector<TGenerationRecord> Records;
        State.Epochs.resize(static_cast<std::size_t>(Settings.Islands));
        for (std::size_t i = 0; i < Populations.size(); ++i) {
            if (Settings.Map)
                UpdateArchive(State.Maps[i], Populations[i], Settings.Maximin);
            Records.push_back(RecordGeneration(G, Populations[i], Settings.Race, Settings.Maximin));
            State.Epochs[i].push_back(Records.back());
        }
        State.Populations = std::move(Populations);
        Merge(G, Records);
        const std::uint32_t Epoch = EpochOf(Settings, G);
        if (G == EpochEnd(Settings, Epoch, Run.Generations)) {
            WriteIslandFiles(Epoch);
            if (G == std::uint64_t{Epoch} * Settings.Migration) {
                for (auto& Kept : State.Epochs)
                    Kept.clear();
                EpochOver(Epoch);
            }
        }
        State.Generation = G;
        SaveCheckpoint();
    }

    // The generations from the checkpoint on to the run's last, each bred
    // and evaluated here, or, where tasks have left an epoch's island
    // files, taken from them.
    TRoundsPlayed PlayOn(const TRoundsControl& Control, unsigned Jobs,
                         const TGenerationDone& Done) {
        std::uint64_t Taken = 0;
        const std::uint32_t Start = State.Generation;
        TRoundsPlayed Rounds{
            0,
            Start < Run.Generations ? (Run.Generations - Start) * Run.RoundsPerGeneration : 0,
            {},
            {}};
        try {
            while (State.Generation < Run.Generations) {
                if (Control.Stop()) {
                    Rounds.Interruption = "after generation " + std::to_string(State.Generation);
                    return Rounds;
                }
                const std::uint32_t G = State.Generation + 1;
                // An epoch that tasks have played: their island files are
                // gathered instead.
                if (const auto Files = TasksEpoch(G)) {
                    Absorb(G, *Files);
                    SaveCheckpoint();
                    Rounds.Played += (State.Generation - G + 1) * Run.RoundsPerGeneration;
                    Taken += (State.Generation - G + 1) * Run.RoundsPerGeneration;
                    if (Done)
                        Done(Rounds.Played, Taken);
                    continue;
                }
                // Select, vary, migrate: every island's next population.
                std::vector<TPopulation> Populations = Breed(G);
                // Evaluate it against the opponents.
                if (!Evaluate(G, Populations, Jobs, Control, Rounds))
                    return Rounds;
                Rounds.Played += Run.RoundsPerGeneration;
                // Keep it: the run's files and the checkpoint.
                Conclude(G, std::move(Populations));
                if (Done)
                    Done(Rounds.Played, Taken);
            }
        } catch (const TFileFailure& Failure) {
            Rounds.Failure = FailureText(Failure);
        }
        return Rounds;
    }
};

TEvolution::TEvolution(const TLoadedRun& Run) : Impl(std::make_unique<TRun>(Run)) {}

TEvolution::~TEvolution() = default;

void TEvolution::Open() {
    Impl->Load();
    if (Impl->Run.LimitsRaised)
        WriteFile(Impl->Path(run_files::Run), RunRecordJson(Impl->Run.Record));
}

TRoundsPlayed TEvolution::PlayOn(const TRoundsControl& Control, unsigned Jobs,
                                 const TGenerationDone& Done) {
    return Impl->PlayOn(Control, Jobs, Done);
}

const TLoadedRun& TEvolution::Run() const {
    return Impl->Run;
}

const TCheckpoint& TEvolution::State() const {
    return Impl->State;
}

std::string TEvolution::Path(const std::string& Name) const {
    return Impl->Path(Name);
}

std::uint64_t MaxScore(const TEvolveSettings& Settings) {
    return WinPoints * Settings.Rounds * static_cast<std::uint64_t>(EvaluatedOpponents(Settings));
}

std::uint64_t GenerationRounds(const TEvolveSettings& Settings) {
    return static_cast<std::uint64_t>(Settings.Islands) *
           static_cast<std::uint64_t>(Settings.Population) *
           static_cast<std::uint64_t>(EvaluatedOpponents(Settings)) * Settings.Rounds;
}

std::uint32_t PlannedGenerations(const TRunRecord& Run) {
    std::uint64_t Planned = Run.Generations.value_or(INT32_MAX);
    if (Run.Budget)
        Planned = std::min(Planned, *Run.Budget / GenerationRounds(Run.Settings));
    return static_cast<std::uint32_t>(Planned);
}

std::uint32_t EpochCount(const TEvolveSettings& Settings, std::uint32_t Generations) {
    return Generations == 0 ? 0 : EpochOf(Settings, Generations);
}

TIslandTask::TIslandTask(const TLoadedRun& Run, int TheIsland, std::uint32_t TheEpoch)
    : Evolution(Run), Island(TheIsland), Epoch(TheEpoch), First(EpochStart(Run.Settings, Epoch)),
      Last(EpochEnd(Run.Settings, Epoch, Run.Generations)), Result{Island, Epoch, {}, {}, {}, {}} {}

void TIslandTask::Open() {
    const TLoadedRun& Run = Evolution.Run();
    const TEvolveSettings& S = Run.Settings;
    // What a killed task of this island left beside its files goes; the
    // other islands' are left to their tasks, which may be writing them.
    RemovePendingIslandWrites(Run.Folder, Island);
    if (Epoch == 1) {
        Population = FirstPopulation(S, Island);
        if (S.HallSize > 0)
            Result.Hall = FirstHall(S);
        return;
    }
    auto ReadBefore = [&](int i) {
        const std::string FilePath = Evolution.Path(IslandEpochName(Epoch - 1, i));
        const auto Bytes = ReadFileBytes(FilePath);
        if (!Bytes)
            throw TFileFailure{FilePath, "missing: island " + std::to_string(i) + "'s epoch " +
                                             std::to_string(Epoch - 1) + " must be played first"};
        TIslandEpoch Before;
        try {
            Before = ReadIslandEpoch(*Bytes, S);
        } catch (const TStoreError& Error) {
            throw TFileFailure{FilePath, "damaged island file: " + Error.Message};
        }
        if (Before.Island != i || Before.Epoch != Epoch - 1 ||
            Before.Generations.back().Generation != First - 1)
            throw TFileFailure{FilePath, "not island " + std::to_string(i) + "'s whole epoch " +
                                             std::to_string(Epoch - 1)};
        return Before;
    };
    const TIslandEpoch Own = ReadBefore(Island);
    std::optional<TPopulation> Neighbour;
    if (MigrationBefore(S, First))
        Neighbour = ReadBefore(NeighbourIsland(S, Island)).Population;
    if (S.HallSize > 0) {
        // The hall of this epoch: that of the epoch before, with its
        // champion, which any island may have made.
        std::vector<TIslandEpoch> Before;
        for (int i = 1; i <= S.Islands; ++i)
            Before.push_back(i == Island ? Own : ReadBefore(i));
        Result.Hall = NextHall(S, Own.Hall, Epoch - 1, EpochChampion(S, Before));
    }
    Result.Map = Own.Map;
    Population = NextPopulation(S, First, Island, Own.Population, Neighbour ? &*Neighbour : nullptr,
                                S.Map ? &Result.Map : nullptr);
}

std::uint64_t TIslandTask::PlannedRounds() const {
    const TEvolveSettings& S = Evolution.Run().Settings;
    return (Last - First + 1) * static_cast<std::uint64_t>(S.Population) *
           static_cast<std::uint64_t>(EvaluatedOpponents(S)) * S.Rounds;
}

TRoundsPlayed TIslandTask::Play(const TRoundsControl& Control, unsigned Jobs) {
    const TEvolution::TRun& E = *Evolution.Impl;
    const TEvolveSettings& S = E.Settings;
    const std::uint64_t Total = static_cast<std::uint64_t>(S.Population) *
                                static_cast<std::uint64_t>(EvaluatedOpponents(S));
    const std::vector<TProgramRec> Opponents = EvaluationOpponents(E.Opponents, Result.Hall);
    TRoundsPlayed Rounds{0, PlannedRounds(), {}, {}};
    for (std::uint32_t G = First;; ++G) {
        const std::uint64_t Done =
            EvaluateGeneration(S, G, {{Island, &Population}}, Opponents, *E.Field, Jobs, 0,
                               ProgressAfter(Control, Rounds.Played), Control.Stop);
        if (Done < Total || (G < Last && Control.Stop())) {
            Rounds.Interruption = "in generation " + std::to_string(G);
            return Rounds;
        }
        Rounds.Played += Total * S.Rounds;
        if (S.Map)
            UpdateArchive(Result.Map, Population, S.Maximin);
        Result.Generations.push_back(RecordGeneration(G, Population, S.Race, S.Maximin));
        if (G == Last)
            break;
        Population =
            NextPopulation(S, G + 1, Island, Population, nullptr, S.Map ? &Result.Map : nullptr);
    }
    Result.Population = std::move(Population);
    try {
        MakeFolder(Evolution.Path(IslandEpochFolder(Epoch)));
        WriteFile(FilePath(), IslandEpochJson(Result));
    } catch (const TFileFailure& Failure) {
        Rounds.Failure = FailureText(Failure);
    }
    return Rounds;
}

std::string TIslandTask::FilePath() const {
    return Evolution.Path(IslandEpochName(Epoch, Island));
}

} // namespace kvirlan
