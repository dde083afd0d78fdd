#include "cli/check.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arena/checker.h"
#include "arena/text.h"
#include "cli/exit.h"
#include "cli/message.h"
#include "cli/stdout.h"
#include "engine/filereader.h"
#include "engine/rules.h"

namespace kvirlan {

namespace {

// The whole name line of the file at Path, which the loader has read once
// and kept the first characters of. None when it cannot be read again.
std::optional<std::string> ReadNameLine(const std::string& Path) {
    std::string Bytes;
    const std::optional<std::string> Error =
        ReadRegularFile(Path, MaxProgramFileSize, [&](std::string_view Piece) {
            Bytes += Piece;
            return Piece.find('\n') == std::string_view::npos;
        });
    if (Error)
        return std::nullopt;
    return WholeNameLine(Bytes);
}

// The file's bytes tell what the text the loader kept cannot: that the file
// is empty or is no text at all. Read once more for them; a file that cannot
// be read again is judged by its text alone.
std::vector<TWarning> CheckReadFile(const std::string& Path, const TProgramText& Text) {
    std::string Bytes;
    const std::optional<std::string> Error =
        ReadRegularFile(Path, MaxProgramFileSize, [&](std::string_view Piece) {
            Bytes += Piece;
            return true;
        });
    if (!Error)
        return CheckProgramFile(Bytes);
    // Only a name kept byte for byte counts differently from what the
    // loader kept of it: the line is read again for its characters.
    std::optional<std::string> NameLine;
    if (Text.NameOutsideCodePage != 0 && Text.DroppedNameLength > 0)
        NameLine = ReadNameLine(Path);
    return CheckProgramText(Text, NameLine);
}

int CheckCommand(const std::vector<std::string>& Files) {
    if (Files.empty())
        throw TUsageError{"check needs at least one program file"};
    TOutput Output;
    bool Warned = false;
    for (const std::string& Path : Files) {
        const TReadResult File = ReadProgramFile(Path);
        if (File.Error) {
            Output.Finish();
            ReportFailure(Path, *File.Error);
            Warned = true;
            continue;
        }
        for (const TWarning& Warning : CheckReadFile(Path, File.Text)) {
            const bool Note = Warning.Kind == TWarningKind::Note;
            Output.Text(Printable(Path) + ":" + std::to_string(Warning.Line) +
                        (Note ? ": note: " : ": warning: ") + Warning.Text + "\n");
            Warned = Warned || !Note;
        }
    }
    const int Status = Output.Finish();
    return Status != ExitDone ? Status : Warned ? ExitFailed : ExitDone;
}

} // namespace

TRun DefineCheck(TCommandLine& Line) {
    auto Files = std::make_shared<std::vector<std::string>>();
    Line.Files(*Files, "Program files (.prg) to check");
    return [Files] { return CheckCommand(*Files); };
}

} // namespace kvirlan
