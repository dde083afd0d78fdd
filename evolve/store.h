// What an evolution keeps in its folder to go on from: the run's own
// settings (run.json), the checkpoint after every generation
// (checkpoint.json) and each island's epochs (islands/epoch-E/island-I.json),
// as JSON, and their reading back. Reading checks everything it reads, so
// that a damaged or foreign file is refused with a reason instead of
// continuing a run on wrong data.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "evolve/population.h"

namespace kvirlan {

// A stored file that cannot be used, and why.
struct TStoreError {
    std::string Message;
};

// Where a run's last opponents came from when they are a hill's members
// (--hill URL NAME), downloaded once when it started: the server as given,
// the hill, and each member's place, name (as the server showed it) and
// SHA-256, in the order of the opponents they are.
struct THillMemberRecord {
    int Place = 0;
    std::string Name, Sha256;
    friend bool operator==(const THillMemberRecord&, const THillMemberRecord&) = default;
};
struct THillSource {
    std::string Server, Name;
    std::vector<THillMemberRecord> Members;
    friend bool operator==(const THillSource&, const THillSource&) = default;
};

// The run's settings, as given when it started (a resume may raise its
// limits), and the files it was given, by the names they had.
struct TRunRecord {
    TEvolveSettings Settings; // From and Opponents are counts only here
    int FromCount = 0;
    std::optional<std::uint32_t> Generations;
    std::optional<std::uint64_t> Budget;
    std::optional<std::string> Name;         // the champion's name, code page 1251
    std::vector<std::string> OpponentsGiven; // as given, printable
    std::vector<std::string> FromGiven;
    // With --hill: the hill's members are the last of the opponents.
    std::optional<THillSource> Hill;
};

// A place of an arms race's hall: an opponent given (Generation 0), or a
// champion, program Id, the best of generation Generation.
struct THallPlace {
    std::uint32_t Generation = 0;
    std::uint64_t Id = 0;
    TGenome Genome;
    friend bool operator==(const THallPlace&, const THallPlace&) = default;
};
using THall = std::vector<THallPlace>; // empty without an arms race

// One island's programs in one generation, which is what the run's files
// (the log, the lineage, the hall of fame) are made of: every place's
// program by its number, parents, generation of birth and score, and the
// island's best in full, with its results against each opponent.
struct TPlaceRecord {
    std::uint64_t Id = 0;
    std::vector<std::uint64_t> Parents;
    std::uint32_t Born = 0;
    std::uint64_t Score = 0;
    friend bool operator==(const TPlaceRecord&, const TPlaceRecord&) = default;
};
struct TGenerationRecord {
    std::uint32_t Generation = 0;
    std::vector<TPlaceRecord> Places;
    int BestSlot = 0;
    TMember Best;
    std::uint64_t Played = 0; // with racing: the rounds its programs played
    friend bool operator==(const TGenerationRecord&, const TGenerationRecord&) = default;
};

// The rounds an evaluated program played: all of them, or with racing those
// before it stopped.
std::uint64_t RoundsPlayed(const TMember& Member);

// The record of an evaluated population; with Race, with the rounds played.
TGenerationRecord RecordGeneration(std::uint32_t Generation, const TPopulation& Evaluated,
                                   bool Race = false, bool Maximin = false);

// One island's epoch, as a task that computes it alone leaves it for the
// others: the records of its generations and its population at the last
// of them.
struct TIslandEpoch {
    int Island = 0;
    std::uint32_t Epoch = 0;
    std::vector<TGenerationRecord> Generations;
    TPopulation Population;
    THall Hall;   // the hall its generations played
    TArchive Map; // with --map: the island's map at its last generation
};

// The best program so far, and where it was found.
struct TChampion {
    std::uint32_t Generation = 0;
    int Island = 0;
    TMember Member;
};

// The evaluations of a generation that were complete when the run was
// stopped in the middle of it, and the rounds played of the next.
struct TPartialGeneration {
    std::uint32_t Generation = 0;
    std::uint64_t Evaluations = 0;
    std::uint64_t Rounds = 0;    // of evaluation Evaluations, less than the run's rounds
    std::vector<TTally> Results; // evaluation e at index e; that of the next last, if Rounds
};

// Everything the run needs to go on after generation Generation (0 before
// the first): each island's population, evaluated, and the records of the
// current epoch so far; the champion; the best and twice the median score
// of every generation (for the plot); the lengths of the files the run
// appends to.
struct TCheckpoint {
    std::string Run; // the digest of the run it belongs to (RunDigest); empty in older ones
    std::uint32_t Generation = 0;
    std::uint64_t Rounds = 0;
    std::vector<TPopulation> Populations;               // island i at i - 1
    std::vector<std::vector<TGenerationRecord>> Epochs; // likewise
    std::optional<TChampion> Champion;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Series;
    // In an arms race: the hall of the current epoch, and the best's score
    // against the opponents given in every generation.
    THall Hall;
    std::vector<std::uint64_t> GivenSeries;
    std::uint64_t RoundsPlayed = 0; // with racing: the rounds played so far
    std::vector<TArchive> Maps;     // with --map: island i's at i - 1
    std::map<std::string, std::uint64_t> FileLengths;
    std::optional<TPartialGeneration> Partial;
};

// The digest that names a run, which its checkpoint carries so that a
// checkpoint of another run (copied in, or left by a run whose run.json or
// program copies were changed since) is told as such: FNV-1a (64 bits), as
// 16 hexadecimal digits, of its run.json without the limits that a resume
// may raise, and of the bytes of its copies of the opponents and of the
// programs it started from.
std::string RunDigest(const TRunRecord& Run, const std::vector<std::string>& Opponents,
                      const std::vector<std::string>& From);

std::string RunRecordJson(const TRunRecord& Run);
std::string CheckpointJson(const TCheckpoint& Checkpoint);
std::string IslandEpochJson(const TIslandEpoch& Epoch);

// The readers throw TStoreError. A checkpoint or an island's epoch is
// checked against the run's settings: its islands, places, opponents and
// lines.
TRunRecord ReadRunRecord(const std::string& Bytes);
TCheckpoint ReadCheckpoint(const std::string& Bytes, const TEvolveSettings& Settings);
TIslandEpoch ReadIslandEpoch(const std::string& Bytes, const TEvolveSettings& Settings);

} // namespace kvirlan
