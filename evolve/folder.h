// The folder of an evolution: the names of its files, whether a folder holds
// an earlier run and nothing else, and the writes a run makes there.
//
//   run.json               the run's settings
//   opponents/01.prg ...   copies of the opponents, read by every resume
//   from/01.prg ...        copies of the programs the run started from
//   checkpoint.json        everything needed to go on, after every generation
//   champion.prg           the best program so far
//   hall/gen-000001.prg    the best program of every generation
//   hall-of-fame.csv       those programs, one line each
//   evaluations.csv        their evaluations: seed and results per opponent
//   log.csv                one line per generation
//   lineage.csv            every program made: id,ancestor_list,origin_time
//   plot.png               best and median score over the generations
//   islands/epoch-0001/island-01.json   each island's epoch
//   map.csv, map.png, map/cell-00.prg   with --map: the map of strategies
//
// Every file but the four CSV files is written whole, by a new file renamed
// over the old, so that a kill leaves either the old or the new. The CSV
// files grow by a line or a few per generation, and the checkpoint records
// their lengths: a resume cuts off whatever was added after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvirlan {

// A file of the run that could not be read or written, and the system's
// reason.
struct TFileFailure {
    std::string Path;
    std::string Reason;
};

namespace run_files {
constexpr const char* Run = "run.json";
constexpr const char* Checkpoint = "checkpoint.json";
constexpr const char* Champion = "champion.prg";
constexpr const char* Log = "log.csv";
constexpr const char* Lineage = "lineage.csv";
constexpr const char* Hall = "hall-of-fame.csv";
constexpr const char* Evaluations = "evaluations.csv";
constexpr const char* Plot = "plot.png";
constexpr const char* HallFolder = "hall";
constexpr const char* Opponents = "opponents";
constexpr const char* From = "from";
constexpr const char* Islands = "islands";
constexpr const char* MapTable = "map.csv";
constexpr const char* MapPicture = "map.png";
constexpr const char* MapFolder = "map";
} // namespace run_files

// The files the run appends to, with their first lines.
struct TAppendedFile {
    const char* Name;
    const char* Header;
};
extern const std::vector<TAppendedFile> AppendedFiles;

std::string InFolder(const std::string& Folder, const std::string& Name);
// opponents/01.prg, from/01.prg (n from 1)
std::string StoredProgramName(const char* Folder, int n);
// hall/gen-000001.prg
std::string HallProgramName(std::uint32_t Generation);
// islands/epoch-0001/island-01.json, and its folder
std::string IslandEpochFolder(std::uint32_t Epoch);
std::string IslandEpochName(std::uint32_t Epoch, int Island);

// The first thing in Folder (a path inside it) that is no part of a run, if
// any: a run's folder holds only the names above (and the new files that a
// write killed halfway left beside them).
std::optional<std::string> ForeignEntry(const std::string& Folder);

// Every file of a run in Folder, for comparing with the program files given.
std::vector<std::string> RunFiles(const std::string& Folder);

// Removes the earlier run from Folder (which ForeignEntry found clean).
void ClearRun(const std::string& Folder);

// Removes the new files that writes killed halfway left in Folder and its
// folders, so that a resumed run ends with the files of one never killed.
void RemovePendingWrites(const std::string& Folder);

// Removes the new files of island Island's files that writes killed
// halfway left in the epochs' folders of Folder: a task of one island
// leaves the other islands' alone, which other tasks may be writing.
void RemovePendingIslandWrites(const std::string& Folder, int Island);

// Creates Folder and its parents when missing.
void MakeFolder(const std::string& Folder);

// A run's folder belongs to one process at a time: the one that holds this
// lock, an exclusive flock on the folder itself, for as long as it lives.
// The lock is the folder's own, so that it adds no file to the run and
// ends with the process however it ends. Where the file system keeps no
// such locks (some network file systems), the folder is used unlocked.
class TRunLock {
  public:
    TRunLock() = default;
    ~TRunLock();
    TRunLock(TRunLock&& Other) noexcept;
    TRunLock& operator=(TRunLock&& Other) noexcept;
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

  private:
    friend std::optional<TRunLock> LockRunFolder(const std::string& Folder);
    int Fd = -1;
};

// Takes the lock of Folder (an existing folder); none when another process
// holds it. Throws when the folder cannot be opened.
std::optional<TRunLock> LockRunFolder(const std::string& Folder);

// The bytes of a file, or none when it does not exist; other failures
// throw.
std::optional<std::string> ReadFileBytes(const std::string& Path);

// Writes a file whole (WriteWholeFile, arena/files.h); throws on failure.
void WriteFile(const std::string& Path, std::string_view Bytes);

// Appends Bytes to a file; throws on failure.
void AppendFile(const std::string& Path, std::string_view Bytes);

// Throws when a file is shorter than Length (it lost what the checkpoint
// counts on), or cannot be looked at.
void RequireFileLength(const std::string& Path, std::uint64_t Length);

// Cuts a file to Length bytes; throws when it cannot, or when the file is
// shorter (it lost what the checkpoint counts on).
void CutFile(const std::string& Path, std::uint64_t Length);

} // namespace kvirlan
