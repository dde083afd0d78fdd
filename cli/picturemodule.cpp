#include "cli/picturemodule.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <dlfcn.h>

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
    explicit TModulePictureWriter(TMakePicturePainter Make) : MakePainter(Make) {}

    std::optional<std::string> Write(const TGameState& S, const std::string& Path,
                                     const std::optional<TTournamentOutcome>& Tournament) override {
        if (!Painter)
            Painter.reset(MakePainter());
        const std::optional<std::string> Png = Painter->Png(S, Tournament);
        if (!Png)
            return "cannot encode the PNG picture";
        if (const auto Failure = WriteWholeFile(Path, *Png))
            return "cannot write the PNG file: " + *Failure;
        return std::nullopt;
    }

  private:
    TMakePicturePainter MakePainter;
    std::unique_ptr<TPicturePainter> Painter;
};

std::string LoaderError() {
    const char* Error = dlerror();
    return Error ? Error : "unknown error";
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
    return std::make_unique<TModulePictureWriter>(reinterpret_cast<TMakePicturePainter>(Entry));
}

} // namespace kvirlan
