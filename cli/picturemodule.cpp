#include "cli/picturemodule.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arena/files.h"
#include "cli/message.h"
#include "cli/picture.h"

namespace kvirlan {

namespace {

// The module draws and encodes; the file is written by the tool's own
// writer, which takes the path as the bytes it is, leaves no cut file when
// the disk is full, and removes its new file when a signal ends the tool
// (the handlers that do it are the tool's).
class TModulePictureWriter final : public TPictureWriter {
  public:
    explicit TModulePictureWriter(std::unique_ptr<TPicturePainter> Made)
        : Painter(std::move(Made)) {}

    std::optional<std::string> Write(const TGameState& S, const std::string& Path,
                                     const std::optional<TTournamentOutcome>& Tournament) override {
        const std::optional<std::string> Png = Painter->Png(S, Tournament);
        if (!Png)
            return "cannot encode the PNG picture";
        if (const auto Failure = WriteWholeFile(Path, *Png))
            return "cannot write the PNG file: " + *Failure;
        return std::nullopt;
    }

  private:
    std::unique_ptr<TPicturePainter> Painter;
};

std::string LoaderError() {
    const char* Error = dlerror();
    return Error ? Error : "unknown error";
}

// What is wrong with the module file at Path, judged by its ELF header
// before the loader maps it: a file cut short (a half-finished copy or
// install) would be mapped whole and end the tool with SIGBUS where the
// loader touches a page past its end. Nothing when it is whole, or when it
// cannot be opened or is no ELF file at all, which the loader itself
// reports clearly.
std::optional<std::string> DamageOf(const std::string& Path) {
    const int File = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (File < 0)
        return std::nullopt;
    struct stat Info {};
    ElfW(Ehdr) Header{};
    std::vector<ElfW(Phdr)> Segments;
    ssize_t Read = -1;
    if (::fstat(File, &Info) == 0 && S_ISREG(Info.st_mode))
        Read = ::pread(File, &Header, sizeof Header, 0);
    const auto Size = static_cast<std::uint64_t>(Info.st_size);
    const bool Elf = Read >= SELFMAG && std::memcmp(Header.e_ident, ELFMAG, SELFMAG) == 0 &&
                     (Read < EI_CLASS + 1 ||
                      Header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32));
    const bool Whole = Read == static_cast<ssize_t>(sizeof Header);
    if (Elf && Whole && Header.e_phentsize == sizeof(ElfW(Phdr)) &&
        Header.e_phoff + std::uint64_t{Header.e_phnum} * sizeof(ElfW(Phdr)) <= Size) {
        Segments.resize(Header.e_phnum);
        const auto Bytes = static_cast<ssize_t>(Segments.size() * sizeof(ElfW(Phdr)));
        if (::pread(File, Segments.data(), static_cast<std::size_t>(Bytes),
                    static_cast<off_t>(Header.e_phoff)) != Bytes)
            Segments.clear();
    }
    ::close(File);
    if (!Elf)
        return std::nullopt;
    if (!Whole)
        return "it is cut short: " + std::to_string(Size) + " bytes";
    // The header names where its tables and its loaded parts lie; all of
    // them must be within the file.
    std::uint64_t Needed = std::max<std::uint64_t>(
        Header.e_phoff + std::uint64_t{Header.e_phnum} * Header.e_phentsize,
        Header.e_shoff ? Header.e_shoff + std::uint64_t{Header.e_shnum} * Header.e_shentsize : 0);
    for (const ElfW(Phdr) & Segment : Segments)
        if (Segment.p_type == PT_LOAD || Segment.p_type == PT_DYNAMIC)
            Needed = std::max<std::uint64_t>(Needed, Segment.p_offset + Segment.p_filesz);
    if (Needed > Size)
        return "it is cut short: " + std::to_string(Size) + " bytes where its parts need " +
               std::to_string(Needed);
    return std::nullopt;
}

} // namespace

std::unique_ptr<TPictureWriter> LoadPictureWriter() {
    // The module is looked for only beside the executable that runs, as the
    // kernel names it (links followed), in modules/: never on a path from the
    // environment or in the current folder, so that what is loaded is what
    // was built or installed with the tool.
    std::error_code Error;
    const std::filesystem::path Executable = std::filesystem::read_symlink("/proc/self/exe", Error);
    if (Error) {
        ReportMessage("render: cannot find the tool's own folder through /proc/self/exe: " +
                      Error.message());
        return nullptr;
    }
    const std::string Module = (Executable.parent_path() / KVIRLAN_PICTURE_MODULE).string();
    if (const auto Damage = DamageOf(Module)) {
        ReportMessage("render: the drawing module " + Module + " is damaged: " + *Damage);
        return nullptr;
    }
    // Every symbol is bound at once, so that a module that misses a library
    // or a name fails here, with the loader's reason. It is never unloaded:
    // Qt does not expect to be.
    void* Handle = dlopen(Module.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!Handle) {
        ReportMessage("render: cannot load the drawing module: " + LoaderError());
        return nullptr;
    }
    dlerror();
    void* Entry = dlsym(Handle, PicturePainterEntry);
    if (!Entry) {
        ReportMessage("render: " + Module + " is not the drawing module: " + LoaderError());
        return nullptr;
    }
    // The painter is made before any game is played, so that a module that
    // cannot make one is told at once.
    std::unique_ptr<TPicturePainter> Painter;
    try {
        Painter.reset(reinterpret_cast<TMakePicturePainter>(Entry)());
    } catch (const std::exception& Failure) {
        ReportMessage("render: the drawing module " + Module +
                      " could not start: " + Failure.what());
        return nullptr;
    }
    if (!Painter) {
        ReportMessage("render: the drawing module " + Module + " made no painter");
        return nullptr;
    }
    return std::make_unique<TModulePictureWriter>(std::move(Painter));
}

} // namespace kvirlan
