#include "filereader.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvirlan {

namespace {

// The message of a failed open, by its cause.
std::string OpenFailure(int Error) {
    switch (Error) {
    case ENOENT:
    case ENOTDIR:
        return "File not found";
    case EISDIR:
        return "Cannot read a folder as a program file";
    case ENXIO: // a socket, or a device without its hardware
    case ENODEV:
        return "Not a regular file";
    default:
        return std::string("Cannot open file: ") + std::strerror(Error);
    }
}

std::string ReadFailure(int Error) {
    return std::string("Read error: ") + std::strerror(Error);
}

std::optional<std::string> KindFailure(const struct stat& Info, std::uintmax_t MaxSize) {
    if (S_ISDIR(Info.st_mode))
        return "Cannot read a folder as a program file";
    if (!S_ISREG(Info.st_mode))
        return "Not a regular file";
    if (static_cast<std::uintmax_t>(Info.st_size) > MaxSize)
        return "File too large";
    return std::nullopt;
}

class TFileDescriptor {
  public:
    explicit TFileDescriptor(int Fd) : Value(Fd) {}
    ~TFileDescriptor() {
        if (Value >= 0)
            ::close(Value);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return Value; }

  private:
    int Value;
};

} // namespace

// The kind of file is tested before the open, so that no device is opened,
// and again on what was opened, because the path may have been replaced in
// between: the open itself never waits (O_NONBLOCK), so a FIFO swapped in is
// seen and refused.
std::optional<std::string> ReadRegularFile(const std::string& Path, std::uintmax_t MaxSize,
                                           const std::function<bool(std::string_view)>& Take) {
    struct stat Info {};
    if (::stat(Path.c_str(), &Info) != 0)
        return OpenFailure(errno);
    if (auto Failure = KindFailure(Info, MaxSize))
        return Failure;
    int Fd;
    do
        Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        return OpenFailure(errno);
    const TFileDescriptor File(Fd);
    if (::fstat(Fd, &Info) != 0)
        return ReadFailure(errno);
    if (auto Failure = KindFailure(Info, MaxSize))
        return Failure;
    // A regular file never blocks; reads go back to the ordinary kind.
    if (const int Flags = ::fcntl(Fd, F_GETFL); Flags >= 0)
        ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK);

    // The size was only the size at the open: a file that grows, or one that
    // tells no size (as those of /proc), is still read no further than the
    // cap.
    std::array<char, 64 * 1024> Buffer;
    std::uintmax_t Total = 0;
    for (;;) {
        const ssize_t Count = ::read(Fd, Buffer.data(), Buffer.size());
        if (Count < 0) {
            if (errno == EINTR)
                continue;
            return ReadFailure(errno);
        }
        if (Count == 0)
            return std::nullopt;
        Total += static_cast<std::uintmax_t>(Count);
        if (Total > MaxSize)
            return "File too large";
        if (!Take(std::string_view(Buffer.data(), static_cast<std::size_t>(Count))))
            return std::nullopt;
    }
}

} // namespace kvirlan
