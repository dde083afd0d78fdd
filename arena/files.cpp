#include "arena/files.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvirlan {

namespace {

std::string Reason(int Error) {
    return std::strerror(Error);
}

// The most links the system follows in one path (Linux's MAXSYMLINKS).
constexpr int MaxLinkHops = 40;

// The file that Path names once symbolic links are followed; a link to a
// file that does not exist yet leads to that file's name. None when the
// links lead to no file: a loop, or a chain longer than the system follows,
// which the shell's ">" refuses too.
std::optional<std::string> FollowLinks(const std::string& Path) {
    namespace fs = std::filesystem;
    fs::path Target = Path;
    for (int Hops = 0;; ++Hops) {
        std::error_code Error;
        if (!fs::is_symlink(Target, Error))
            break;
        if (Hops == MaxLinkHops)
            return std::nullopt;
        const fs::path Link = fs::read_symlink(Target, Error);
        if (Error)
            break;
        Target = Link.is_absolute() ? Link : Target.parent_path() / Link;
    }
    return Target.string();
}

bool WriteAll(int Fd, std::string_view Bytes) {
    while (!Bytes.empty()) {
        const ssize_t Written = ::write(Fd, Bytes.data(), Bytes.size());
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written == 0)
            errno = EIO;
        if (Written <= 0)
            return false;
        Bytes.remove_prefix(static_cast<std::size_t>(Written));
    }
    return true;
}

void (*FileMadeHook)() = nullptr;

// The new file beside the target, as a signal handler sees it: its name,
// and how far it has come. While it is being made, the handler cannot know
// whether the file exists yet, so a signal that ends the tool waits until
// the open has returned, and is then obeyed with the file removed. Only
// what a signal handler may touch is here.
enum : int { NoPendingFile = 0, MakingPendingFile = 1, PendingFileMade = 2 };
char PendingName[4096];
// One of the three, or the number of a signal that arrived while the file
// was being made, negated.
std::atomic<int> PendingState{NoPendingFile};
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");

// Ends the tool by Signal as it would have ended without the handler.
void StopBySignal(int Signal) {
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    sigaction(Signal, &Default, nullptr);
    std::raise(Signal);
}

extern "C" void RemovePendingAndStop(int Signal) {
    EndBySignal(Signal);
}

// Makes the new file beside the target and removes it when Ctrl-C, a
// hang-up or a termination signal ends the tool while it exists. The
// handlers are in place before the file is made, so that no moment is left
// in which a signal would leave it behind; the signals' former handling
// comes back afterwards. A signal that was ignored or already handled is
// left alone. One file at a time: the tool writes its files from one thread.
class TPendingFile {
  public:
    TPendingFile() {
        for (std::size_t i = 0; i < Signals.size(); ++i) {
            struct sigaction Action {};
            Action.sa_handler = RemovePendingAndStop;
            Action.sa_flags = SA_RESTART;
            sigemptyset(&Action.sa_mask);
            Installed[i] = sigaction(Signals[i], nullptr, &Former[i]) == 0 &&
                           Former[i].sa_handler == SIG_DFL &&
                           sigaction(Signals[i], &Action, nullptr) == 0;
        }
    }
    ~TPendingFile() {
        PendingState.store(NoPendingFile);
        for (std::size_t i = 0; i < Signals.size(); ++i)
            if (Installed[i])
                sigaction(Signals[i], &Former[i], nullptr);
    }
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    // Creates a new file beside Target, named ".NAME.XXXXXX", with the
    // permissions a new file gets (0666 less the umask). Returns its
    // descriptor and name, or -1 with errno set.
    int Create(const std::string& Target, std::string& Name) {
        PendingState.store(MakingPendingFile);
        const int Fd = Open(Target, Name);
        const int Error = errno;
        if (Fd >= 0 && FileMadeHook)
            FileMadeHook();
        int State = MakingPendingFile;
        if (!PendingState.compare_exchange_strong(State,
                                                  Fd >= 0 ? PendingFileMade : NoPendingFile)) {
            // A signal came while the file was being made.
            if (Fd >= 0)
                ::unlink(Name.c_str());
            StopBySignal(-State);
        }
        errno = Error;
        return Fd;
    }

  private:
    static constexpr std::array<int, 3> Signals = {SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> Former{};
    std::array<bool, 3> Installed{};

    static int Open(const std::string& Target, std::string& Name) {
        namespace fs = std::filesystem;
        const fs::path Path = Target;
        static std::minstd_rand Random(static_cast<unsigned>(::getpid()) ^
                                       static_cast<unsigned>(std::random_device{}()));
        constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int Try = 0; Try < 100; ++Try) {
            std::string Suffix = ".";
            for (int i = 0; i < 6; ++i)
                Suffix += Letters[Random() % (sizeof Letters - 1)];
            Name = (Path.parent_path() / ("." + Path.filename().string() + Suffix)).string();
            // No longer name can be opened; the handler must know it whole.
            if (Name.size() >= sizeof PendingName) {
                errno = ENAMETOOLONG;
                return -1;
            }
            std::memcpy(PendingName, Name.c_str(), Name.size() + 1);
            const int Fd =
                ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (Fd >= 0 || errno != EEXIST)
                return Fd;
        }
        return -1;
    }
};

} // namespace

void EndBySignal(int Signal) {
    int State = PendingState.load();
    while (State == MakingPendingFile)
        if (PendingState.compare_exchange_weak(State, -Signal))
            return;
    if (State < 0) // a signal is already waiting for the file to be made
        return;
    if (State == PendingFileMade)
        ::unlink(PendingName);
    StopBySignal(Signal);
}

std::optional<std::string> WriteWholeFile(const std::string& Path, std::string_view Bytes) {
    // A loop of links names no file to replace: the links stay as they are.
    const std::optional<std::string> Followed = FollowLinks(Path);
    if (!Followed)
        return Reason(ELOOP);
    const std::string& Target = *Followed;
    struct stat Info {};
    const bool Exists = ::stat(Target.c_str(), &Info) == 0;
    if (!Exists && errno == ELOOP)
        return Reason(ELOOP);
    if (Exists && S_ISDIR(Info.st_mode))
        return Reason(EISDIR);
    if (Exists && !S_ISREG(Info.st_mode)) {
        // A device or a FIFO: written into, as a shell's redirection would.
        const int Fd = ::open(Target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (Fd < 0)
            return Reason(errno);
        const bool Written = WriteAll(Fd, Bytes);
        const int Error = errno;
        if (::close(Fd) != 0 && Written)
            return Reason(errno);
        if (!Written)
            return Reason(Error);
        return std::nullopt;
    }
    // A file that the user may not write stays as it is, although its folder
    // would let a new file take its place.
    if (Exists && ::access(Target.c_str(), W_OK) != 0)
        return Reason(errno);

    std::string Name;
    TPendingFile Pending;
    const int Fd = Pending.Create(Target, Name);
    if (Fd < 0)
        return Reason(errno);
    bool Done = WriteAll(Fd, Bytes);
    int Error = errno;
    if (Done && Exists && ::fchmod(Fd, Info.st_mode & 07777) != 0)
        Done = false, Error = errno;
    if (::close(Fd) != 0 && Done)
        Done = false, Error = errno;
    if (Done && ::rename(Name.c_str(), Target.c_str()) != 0)
        Done = false, Error = errno;
    if (!Done) {
        ::unlink(Name.c_str());
        return Reason(Error);
    }
    return std::nullopt;
}

void SetFileMadeHookForTests(void (*Hook)()) {
    FileMadeHook = Hook;
}

bool SameFile(const std::string& A, const std::string& B) {
    struct stat First {
    }, Second{};
    return ::stat(A.c_str(), &First) == 0 && ::stat(B.c_str(), &Second) == 0 &&
           First.st_dev == Second.st_dev && First.st_ino == Second.st_ino;
}

} // namespace kvirlan
