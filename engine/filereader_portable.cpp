// The program file reader for systems without the POSIX calls, written with
// the standard library alone, so that the engine builds wherever a C++20
// compiler does. It keeps the rules of the POSIX reader as far as the
// standard library lets it: only a regular file is read, the kind is tested
// before the open (not again on what was opened, which the standard library
// cannot ask), and no more than MaxSize bytes are read whatever size the
// file tells. The messages are the same.
#include "filereader.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace kvirlan {

namespace {

struct TCloseFile {
    void operator()(std::FILE* File) const { std::fclose(File); }
};

} // namespace

std::optional<std::string> ReadRegularFile(const std::string& Path, std::uintmax_t MaxSize,
                                           const std::function<bool(std::string_view)>& Take) {
    std::error_code Failed;
    const std::filesystem::path File(Path);
    const auto Status = std::filesystem::status(File, Failed);
    if (Status.type() == std::filesystem::file_type::not_found)
        return "File not found";
    if (Failed)
        return "Cannot open file: " + Failed.message();
    if (std::filesystem::is_directory(Status))
        return "Cannot read a folder as a program file";
    if (!std::filesystem::is_regular_file(Status))
        return "Not a regular file";
    const std::uintmax_t Size = std::filesystem::file_size(File, Failed);
    if (Failed)
        return "Cannot open file: " + Failed.message();
    if (Size > MaxSize)
        return "File too large";

    errno = 0;
    const std::unique_ptr<std::FILE, TCloseFile> Stream(std::fopen(Path.c_str(), "rb"));
    if (!Stream) {
        if (errno == ENOENT)
            return "File not found";
        return std::string("Cannot open file: ") + std::strerror(errno);
    }
    std::array<char, 64 * 1024> Buffer;
    std::uintmax_t Total = 0;
    for (;;) {
        const std::size_t Count = std::fread(Buffer.data(), 1, Buffer.size(), Stream.get());
        Total += Count;
        if (Total > MaxSize)
            return "File too large";
        if (Count > 0 && !Take(std::string_view(Buffer.data(), Count)))
            return std::nullopt;
        if (Count < Buffer.size()) {
            if (std::ferror(Stream.get()))
                return std::string("Read error: ") + std::strerror(errno);
            return std::nullopt;
        }
    }
}

} // namespace kvirlan
