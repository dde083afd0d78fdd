#include "cli/output.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/exit.h"
#include "cli/message.h"

namespace kvirlan {

namespace {

std::string Reason(int Error) {
    return std::strerror(Error);
}

// The file that Path names once symbolic links are followed; a link to a
// file that does not exist yet leads to that file's name.
std::string FollowLinks(const std::string& Path) {
    namespace fs = std::filesystem;
    fs::path Target = Path;
    for (int Hops = 0; Hops < 40; ++Hops) {
        std::error_code Error;
        if (!fs::is_symlink(Target, Error))
            break;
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

// The new file beside the target, while it exists: a signal that ends the
// tool removes it first. Only what a signal handler may touch is here.
char PendingName[4096];
volatile std::sig_atomic_t PendingActive = 0;

extern "C" void RemovePendingAndStop(int Signal) {
    if (PendingActive)
        ::unlink(PendingName);
    // The handler was installed to run once: the signal raised again ends
    // the tool as it would have without it.
    std::raise(Signal);
}

// Removes the pending file when Ctrl-C, a hang-up or a termination signal
// ends the tool while it exists; the signals' former handling comes back
// afterwards. A signal that was ignored or already handled is left alone.
class TPendingFile {
  public:
    explicit TPendingFile(const std::string& Name) {
        if (Name.size() >= sizeof PendingName)
            return;
        std::memcpy(PendingName, Name.c_str(), Name.size() + 1);
        PendingActive = 1;
        for (std::size_t i = 0; i < Signals.size(); ++i) {
            struct sigaction Action {};
            Action.sa_handler = RemovePendingAndStop;
            Action.sa_flags = static_cast<int>(SA_RESETHAND);
            sigemptyset(&Action.sa_mask);
            Installed[i] = sigaction(Signals[i], nullptr, &Former[i]) == 0 &&
                           Former[i].sa_handler == SIG_DFL &&
                           sigaction(Signals[i], &Action, nullptr) == 0;
        }
    }
    ~TPendingFile() {
        PendingActive = 0;
        for (std::size_t i = 0; i < Signals.size(); ++i)
            if (Installed[i])
                sigaction(Signals[i], &Former[i], nullptr);
    }
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

  private:
    static constexpr std::array<int, 3> Signals = {SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> Former{};
    std::array<bool, 3> Installed{};
};

// Creates a new file beside Target, named ".NAME.XXXXXX", with the
// permissions a new file gets (0666 less the umask). Returns its descriptor
// and name, or -1 with errno set.
int CreateBeside(const std::string& Target, std::string& Name) {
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
        const int Fd =
            ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (Fd >= 0 || errno != EEXIST)
            return Fd;
    }
    return -1;
}

} // namespace

void TOutput::Line(std::string& Text) {
    Text += '\n';
    this->Text(Text);
    Text.clear();
}

void TOutput::Text(std::string_view Text) {
    Buffer += Text;
    if (Buffer.size() >= (1u << 20))
        Flush();
}

void TOutput::Flush() {
    if (!Buffer.empty() && std::fwrite(Buffer.data(), 1, Buffer.size(), stdout) != Buffer.size() &&
        Error == 0)
        Error = errno != 0 ? errno : EIO;
    Buffer.clear();
    if (std::fflush(stdout) != 0 && Error == 0)
        Error = errno != 0 ? errno : EIO;
}

int TOutput::Finish() {
    Flush();
    if (Error == 0 && std::ferror(stdout))
        Error = EIO;
    if (Error == 0)
        return ExitDone;
    if (!Reported)
        ReportMessage("cannot write the output: " + Reason(Error));
    Reported = true;
    return ExitFailed;
}

std::optional<std::string> WriteWholeFile(const std::string& Path, std::string_view Bytes) {
    const std::string Target = FollowLinks(Path);
    struct stat Info {};
    const bool Exists = ::stat(Target.c_str(), &Info) == 0;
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
    const int Fd = CreateBeside(Target, Name);
    if (Fd < 0)
        return Reason(errno);
    const TPendingFile Pending(Name);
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

bool SameFile(const std::string& A, const std::string& B) {
    struct stat First {
    }, Second{};
    return ::stat(A.c_str(), &First) == 0 && ::stat(B.c_str(), &Second) == 0 &&
           First.st_dev == Second.st_dev && First.st_ino == Second.st_ino;
}

} // namespace kvirlan
