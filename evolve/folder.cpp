/*
 * Recognises, cleans and locks a run's folder and does its file reads and writes, turning failures
 * that matter into a thrown TFileFailure. Names are built by zero-padded formats and recognised by
 * matching patterns, so a change to a format must be made in its pattern too. ForeignEntry walks
 * the folder by these patterns, and ClearRun relies on that walk having been done first, since it
 * deletes whatever it finds. The patterns also tell a killed write's leftover from a stranger's
 * file. The CSV files are appended to here and cut back to a recorded length, while other files go
 * through WriteWholeFile. The lock is an open descriptor on the folder, held by TRunLock.
 */
#include "evolve/folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arena/files.h"

namespace kvirlan {

namespace fs = std::filesystem;

// Each header ends its line, so the first row appended starts on a line of its own. The names are
// also listed in TopFile: a file added only here would make ForeignEntry report the run's own
// folder as foreign.
const std::vector<TAppendedFile> AppendedFiles = {
    {run_files::Log, "generation,rounds,best,median,best_id,champion_id,champion_score,"
                     "champion_hash,champion_parents\n"},
    {run_files::Lineage, "id,ancestor_list,origin_time,island,name,score\n"},
    {run_files::Hall,
     "generation,id,name,island,score,max_score,wins,draws,losses,win_cycles,hash,ancestor_list,"
     "file\n"},
    {run_files::Evaluations,
     "generation,id,opponent,opponent_file,seed,rounds,wins,draws,losses,win_cycles\n"},
};

namespace {

bool AllDigits(std::string_view Text) {
    return !Text.empty() &&
           std::all_of(Text.begin(), Text.end(), [](char Ch) { return Ch >= '0' && Ch <= '9'; });
}

// Prefix, digits (at least MinDigits), Suffix.
bool Numbered(std::string_view Name, std::string_view Prefix, std::size_t MinDigits,
              std::string_view Suffix) {
    // The length is checked first so that prefix and suffix cannot overlap and the subtraction
    // below cannot wrap around. "gen-000001.prg" has 14 characters, 4 + 6 + 4, and just passes;
    // more digits pass too, since the formats' widths are minimums.
    if (Name.size() < Prefix.size() + MinDigits + Suffix.size() || !Name.starts_with(Prefix) ||
        !Name.ends_with(Suffix))
        return false;
    return AllDigits(Name.substr(Prefix.size(), Name.size() - Prefix.size() - Suffix.size()));
}

// The new file that a whole-file write makes beside its target (".NAME."
// and six characters), left behind when the write was killed.
bool PendingWrite(std::string_view Name, bool (*Known)(std::string_view)) {
    // Nine is the least length: a dot, a name of one character, a dot and six more.
    if (Name.size() < 9 || Name[0] != '.' || Name[Name.size() - 7] != '.')
        return false;
    // For ".run.json.a1B2c3", 16 characters, this takes the 8 after the first dot, "run.json", and
    // asks Known about them. So a leftover counts only beside a target that the same folder may
    // hold.
    return Known(Name.substr(1, Name.size() - 8));
}

bool TopFile(std::string_view Name) {
    for (const char* Known : {run_files::Run, run_files::Checkpoint, run_files::Champion,
                              run_files::Plot, run_files::Log, run_files::Lineage, run_files::Hall,
                              run_files::Evaluations, run_files::MapTable, run_files::MapPicture})
        if (Name == Known)
            return true;
    return false;
}
bool StoredProgram(std::string_view Name) {
    return Numbered(Name, "", 2, ".prg");
}
bool HallProgram(std::string_view Name) {
    return Numbered(Name, "gen-", 6, ".prg");
}
bool MapProgram(std::string_view Name) {
    return Numbered(Name, "cell-", 2, ".prg");
}
bool IslandFile(std::string_view Name) {
    return Numbered(Name, "island-", 2, ".json");
}

// The status is that of the entry itself, not of what a link points to, so a symbolic link is
// neither file nor folder here and ForeignEntry reports it. An entry whose status cannot be read
// also gives false.
bool IsFile(const fs::directory_entry& Entry) {
    std::error_code Error;
    return Entry.symlink_status(Error).type() == fs::file_type::regular;
}
bool IsFolder(const fs::directory_entry& Entry) {
    std::error_code Error;
    return Entry.symlink_status(Error).type() == fs::file_type::directory;
}

// The list is complete before a caller sees it, so callers may remove entries while they go
// through it. It is sorted because a directory is listed in no fixed order, and ForeignEntry
// should name the same first entry each time.
std::vector<fs::directory_entry> Entries(const fs::path& Folder) {
    std::error_code Error;
    std::vector<fs::directory_entry> List;
    for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error))
        List.push_back(*It);
    // A failed step also ends the loop, as the iterator becomes the end one, so the error is
    // looked at only here; a partly read folder is never returned as a whole one.
    if (Error)
        throw TFileFailure{Folder.string(), Error.message()};
    std::sort(List.begin(), List.end());
    return List;
}

// The first entry of Folder that is not a file named as Known says, if any.
std::optional<std::string> ForeignFile(const fs::path& Folder, bool (*Known)(std::string_view)) {
    for (const fs::directory_entry& Entry : Entries(Folder)) {
        const std::string Name = Entry.path().filename().string();
        if (!IsFile(Entry) || !(Known(Name) || PendingWrite(Name, Known)))
            return Entry.path().string();
    }
    return std::nullopt;
}

std::string Reason(int Error) {
    return std::strerror(Error);
}

} // namespace

std::string InFolder(const std::string& Folder, const std::string& Name) {
    return (fs::path(Folder) / Name).string();
}

// Two digits are a minimum: 7 gives "07.prg" and 100 gives "100.prg", both of which StoredProgram
// accepts.
std::string StoredProgramName(const char* Folder, int n) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "%02d.prg", n);
    return std::string(Folder) + "/" + Name;
}

std::string HallProgramName(std::uint32_t Generation) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "gen-%06u.prg", static_cast<unsigned>(Generation));
    return std::string(run_files::HallFolder) + "/" + Name;
}

std::string IslandEpochFolder(std::uint32_t Epoch) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "epoch-%04u", static_cast<unsigned>(Epoch));
    return std::string(run_files::Islands) + "/" + Name;
}

std::string IslandEpochName(std::uint32_t Epoch, int Island) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "island-%02d.json", Island);
    return IslandEpochFolder(Epoch) + "/" + Name;
}

// A known folder name must belong to a real folder, and the files in it must fit that folder's own
// pattern: a hall program inside the map folder is foreign. Missing files and folders are no
// objection, so an empty folder gives none.
std::optional<std::string> ForeignEntry(const std::string& Folder) {
    for (const fs::directory_entry& Entry : Entries(Folder)) {
        const std::string Name = Entry.path().filename().string();
        std::optional<std::string> Inside;
        if (Name == run_files::Opponents || Name == run_files::From) {
            if (!IsFolder(Entry))
                return Entry.path().string();
            Inside = ForeignFile(Entry.path(), StoredProgram);
        } else if (Name == run_files::HallFolder) {
            if (!IsFolder(Entry))
                return Entry.path().string();
            Inside = ForeignFile(Entry.path(), HallProgram);
        } else if (Name == run_files::MapFolder) {
            if (!IsFolder(Entry))
                return Entry.path().string();
            Inside = ForeignFile(Entry.path(), MapProgram);
        } else if (Name == run_files::Islands) {
            if (!IsFolder(Entry))
                return Entry.path().string();
            for (const fs::directory_entry& Epoch : Entries(Entry.path())) {
                if (!IsFolder(Epoch) ||
                    !Numbered(Epoch.path().filename().string(), "epoch-", 4, ""))
                    return Epoch.path().string();
                // The break leaves only the loop over the epochs; the path found is returned by
                // the check of Inside after the branches.
                if ((Inside = ForeignFile(Epoch.path(), IslandFile)))
                    break;
            }
        } else if (!IsFile(Entry) || !(TopFile(Name) || PendingWrite(Name, TopFile))) {
            return Entry.path().string();
        }
        if (Inside)
            return Inside;
    }
    return std::nullopt;
}

// Errors end the walk without a throw, so a folder that does not exist gives an empty list. Unlike
// IsFile, the test here follows a symbolic link to a file.
std::vector<std::string> RunFiles(const std::string& Folder) {
    std::vector<std::string> Files;
    std::error_code Error;
    for (fs::recursive_directory_iterator It(Folder, Error), End; !Error && It != End;
         It.increment(Error))
        if (It->is_regular_file(Error))
            Files.push_back(It->path().string());
    return Files;
}

// Only the contents go; the folder itself stays, and with it a lock held on it, which a folder
// made anew would not have. Nothing is checked here, and a failure midway leaves the entries after
// it in place.
void ClearRun(const std::string& Folder) {
    for (const fs::directory_entry& Entry : Entries(Folder)) {
        std::error_code Error;
        fs::remove_all(Entry.path(), Error);
        if (Error)
            throw TFileFailure{Entry.path().string(), Error.message()};
    }
}

void RemovePendingWrites(const std::string& Folder) {
    auto Clean = [](const fs::path& In, bool (*Known)(std::string_view)) {
        std::error_code Error;
        // A run need not have every folder, so a missing one is passed over, while one that exists
        // but cannot be listed throws from Entries.
        if (!fs::is_directory(In, Error))
            return;
        for (const fs::directory_entry& Entry : Entries(In))
            if (IsFile(Entry) && PendingWrite(Entry.path().filename().string(), Known))
                fs::remove(Entry.path(), Error);
    };
    const fs::path Top = Folder;
    Clean(Top, TopFile);
    Clean(Top / run_files::HallFolder, HallProgram);
    Clean(Top / run_files::MapFolder, MapProgram);
    std::error_code Error;
    if (fs::is_directory(Top / run_files::Islands, Error))
        for (const fs::directory_entry& Epoch : Entries(Top / run_files::Islands))
            Clean(Epoch.path(), IslandFile);
}

void RemovePendingIslandWrites(const std::string& Folder, int Island) {
    char Own[32];
    std::snprintf(Own, sizeof Own, "island-%02d.json", Island);
    const fs::path Islands = fs::path(Folder) / run_files::Islands;
    std::error_code Error;
    if (!fs::is_directory(Islands, Error))
        return;
    for (const fs::directory_entry& Epoch : Entries(Islands)) {
        if (!IsFolder(Epoch))
            continue;
        for (const fs::directory_entry& Entry : Entries(Epoch.path())) {
            const std::string Name = Entry.path().filename().string();
            // PendingWrite must come first: it makes sure of at least nine characters, which the
            // lengths below rely on. For Island 3, ".island-03.json.x7Kp2Q" yields
            // "island-03.json" and is removed, while the same leftover of island 4 stays.
            if (IsFile(Entry) && PendingWrite(Name, IslandFile) &&
                Name.substr(1, Name.size() - 8) == Own)
                fs::remove(Entry.path(), Error);
        }
    }
}

void MakeFolder(const std::string& Folder) {
    std::error_code Error;
    fs::create_directories(Folder, Error);
    if (Error)
        throw TFileFailure{Folder, Error.message()};
}

// Closing the descriptor gives up the lock with it, so the object must live as long as the folder
// is in use.
TRunLock::~TRunLock() {
    if (Fd >= 0)
        ::close(Fd);
}

TRunLock::TRunLock(TRunLock&& Other) noexcept : Fd(Other.Fd) {
    // Without this the moved-from object's destructor would close the descriptor and end the lock
    // that its new owner counts on.
    Other.Fd = -1;
}

TRunLock& TRunLock::operator=(TRunLock&& Other) noexcept {
    // Moving onto itself would otherwise close the descriptor and then keep nothing.
    if (this != &Other) {
        if (Fd >= 0)
            ::close(Fd);
        Fd = Other.Fd;
        Other.Fd = -1;
    }
    return *this;
}

std::optional<TRunLock> LockRunFolder(const std::string& Folder) {
    TRunLock Lock;
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor, which
    // would hold the lock after this process has ended.
    Lock.Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Lock.Fd < 0)
        throw TFileFailure{Folder, Reason(errno)};
    while (::flock(Lock.Fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // An flock belongs to the open descriptor, not to the process, so a second call for the
        // same folder within one process also ends here while the first lock lives. Returning
        // destroys Lock, which closes the descriptor just opened.
        if (errno == EWOULDBLOCK)
            return std::nullopt;
        break; // no locks here (ENOLCK, EOPNOTSUPP): unlocked
    }
    return Lock;
}

std::optional<std::string> ReadFileBytes(const std::string& Path) {
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer, so that the check below
    // can refuse it; O_NOCTTY keeps a terminal from becoming the process's own.
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (Fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw TFileFailure{Path, Reason(errno)};
    }
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        ::close(Fd);
        throw TFileFailure{Path, S_ISDIR(Info.st_mode) ? "Is a directory" : "Not a regular file"};
    }
    std::string Bytes;
    char Piece[1 << 16];
    for (;;) {
        const ssize_t Read = ::read(Fd, Piece, sizeof Piece);
        if (Read < 0 && errno == EINTR)
            continue;
        if (Read < 0) {
            // Kept before the close, which may itself change errno. A read may also return less
            // than asked for, so only a result of 0 ends the loop.
            const int Error = errno;
            ::close(Fd);
            throw TFileFailure{Path, Reason(Error)};
        }
        if (Read == 0)
            break;
        Bytes.append(Piece, static_cast<std::size_t>(Read));
    }
    ::close(Fd);
    return Bytes;
}

void WriteFile(const std::string& Path, std::string_view Bytes) {
    if (const auto Failure = WriteWholeFile(Path, Bytes))
        throw TFileFailure{Path, *Failure};
}

// A failure midway may leave the first part of Bytes in the file; the length recorded by the
// checkpoint is what lets CutFile remove it later.
void AppendFile(const std::string& Path, std::string_view Bytes) {
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (Fd < 0)
        throw TFileFailure{Path, Reason(errno)};
    while (!Bytes.empty()) {
        const ssize_t Written = ::write(Fd, Bytes.data(), Bytes.size());
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0) {
            // A write of 0 bytes sets no errno, so an error is chosen for it; going round again
            // could loop forever.
            const int Error = Written == 0 ? EIO : errno;
            ::close(Fd);
            throw TFileFailure{Path, Reason(Error)};
        }
        Bytes.remove_prefix(static_cast<std::size_t>(Written));
    }
    // Some file systems report a failed write only at the close, so its result counts here, unlike
    // after a read.
    if (::close(Fd) != 0)
        throw TFileFailure{Path, Reason(errno)};
}

namespace {

// Returns the status so that CutFile need not ask for the size again. With Length 500, a file of
// 480 bytes throws, while files of 500 and 530 bytes pass.
struct stat LengthChecked(const std::string& Path, std::uint64_t Length) {
    struct stat Info {};
    if (::stat(Path.c_str(), &Info) != 0)
        throw TFileFailure{Path, Reason(errno)};
    if (static_cast<std::uint64_t>(Info.st_size) < Length)
        throw TFileFailure{Path, "shorter than the checkpoint says (" +
                                     std::to_string(Info.st_size) + " bytes, not at least " +
                                     std::to_string(Length) + ")"};
    return Info;
}

} // namespace

void RequireFileLength(const std::string& Path, std::uint64_t Length) {
    LengthChecked(Path, Length);
}

void CutFile(const std::string& Path, std::uint64_t Length) {
    const struct stat Info = LengthChecked(Path, Length);
    // Only a longer file is touched: 530 bytes are cut to 500, and a file of exactly 500 is left
    // as it is. The length check above matters, since truncate would fill a shorter file up with
    // zero bytes.
    if (static_cast<std::uint64_t>(Info.st_size) > Length &&
        ::truncate(Path.c_str(), static_cast<off_t>(Length)) != 0)
        throw TFileFailure{Path, Reason(errno)};
}

} // namespace kvirlan
