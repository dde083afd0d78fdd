#include "cli/render.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "arena/files.h"
#include "arena/game.h"
#include "cli/exit.h"
#include "cli/message.h"
#include "cli/options.h"

namespace kvirlan {

namespace {

struct TRenderOptions {
    TGameOptions Game;
    bool Idle = false;
    bool Tournament = false;
    std::optional<std::string> Out, Frames;
    TNumberOption Every;
    std::vector<std::string> Files;
};

// The name of frame n: DIR/frame-000000.png, DIR/frame-000001.png, ...
std::string FrameName(const std::string& Folder, int Frame) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "frame-%06d.png", Frame);
    return (std::filesystem::path(Folder) / Name).string();
}

// Whether Name is one that --frames writes: frame-, six or more digits, .png.
bool IsFrameName(const std::string& Name) {
    constexpr std::string_view Head = "frame-", Tail = ".png";
    if (Name.size() < Head.size() + 6 + Tail.size() || !Name.starts_with(Head) ||
        !Name.ends_with(Tail))
        return false;
    return std::all_of(Name.begin() + Head.size(), Name.end() - Tail.size(),
                       [](char Ch) { return Ch >= '0' && Ch <= '9'; });
}

// A command never writes over one of its own program files, whatever name
// (a link, another path to the same file) the output is given: the files
// are compared as files, by device and inode.
void RefuseOverwritingInputs(const TRenderOptions& O) {
    auto Refuse = [&](const std::string& Option, const std::string& Target) {
        for (const std::string& File : O.Files)
            if (SameFile(Target, File))
                throw TUsageError{Option + " " + Target + " is the program file " + File +
                                  ", which it would overwrite"};
    };
    if (O.Out)
        Refuse("--out", *O.Out);
    if (O.Frames) {
        std::error_code Error;
        for (const auto& Entry : std::filesystem::directory_iterator(*O.Frames, Error))
            if (IsFrameName(Entry.path().filename().string()))
                Refuse("--frames", Entry.path().string());
    }
}

int RenderCommand(const TRenderOptions& O, const TToolParts& Parts) {
    const TGameSetting Game = ReadGameOptions(O.Game);
    if (O.Game.Cycles.Given() && (O.Idle || O.Tournament))
        throw TUsageError{
            "--cycles applies only to a rendered game, not to --idle or --tournament"};
    if (O.Frames && (O.Idle || O.Tournament))
        throw TUsageError{
            "--frames applies only to a rendered game, not to --idle or --tournament"};
    if (O.Every.Given() && !O.Frames)
        throw TUsageError{"--every applies only to --frames"};
    const auto Every = O.Every.Or<std::int32_t>(1);
    if (!O.Out && !O.Frames)
        throw TUsageError{"--out is required (or --frames for a game's pictures)"};
    RequireFileCount(O.Files, O.Idle ? 0 : O.Tournament ? 2 : 1, "render");
    RefuseOverwritingInputs(O);
    if (!Parts.MakePictureWriter) {
        ReportMessage("render: this build of the tool has no drawing (built without Qt)");
        return ExitFailed;
    }
    // A drawing that cannot be loaded is told before anything is read or
    // written.
    const std::unique_ptr<TPictureWriter> Writer = Parts.MakePictureWriter();
    if (!Writer)
        return ExitFailed;
    const auto S = LoadedState(Game, O.Files);
    if (!S)
        return ExitFailed;
    if (O.Frames) {
        std::error_code Error;
        std::filesystem::create_directories(*O.Frames, Error);
        if (Error) {
            // A link that leads nowhere cannot be made into a folder, which
            // the system tells as "File exists".
            std::error_code Ignored;
            if (std::filesystem::is_symlink(std::filesystem::symlink_status(*O.Frames, Ignored)))
                ReportFailure(*O.Frames,
                              "a symbolic link to " +
                                  std::filesystem::read_symlink(*O.Frames, Ignored).string() +
                                  ", which does not exist");
            else
                ReportFailure(*O.Frames, Error.message());
            return ExitFailed;
        }
    }

    // After a tournament the window shows the picture drawn at its end, with
    // the cycles it reached, for as long as its result panel is up.
    std::optional<TTournamentOutcome> Tournament;
    std::optional<std::string> Failure;
    std::string FailedPath;
    auto Write = [&](const TGameState& State, const std::string& Path) {
        if (Failure)
            return;
        Failure = Writer->Write(State, Path, Tournament);
        if (Failure)
            FailedPath = Path;
    };
    if (O.Tournament) {
        AnnounceSeed(Game);
        Tournament.emplace();
        PlayTournament(*S, Game.Seed, &*Tournament);
    } else if (O.Frames) {
        AnnounceSeed(Game);
        int Frame = 0;
        // A film begins with the start of the game, the field as the game
        // start placed it, before the first cycle.
        PlayWithSnapshots(
            *S, Game.Seed, Game.CycleLimit, Every,
            [&](const TGameState& State) { Write(State, FrameName(*O.Frames, Frame++)); },
            TFirstSnapshot::GameStart, [&] { return Failure.has_value(); });
    } else if (!O.Idle) {
        AnnounceSeed(Game);
        PlayTimedGame(*S, Game.Seed, Game.CycleLimit);
    }
    if (O.Out)
        Write(*S, *O.Out);
    if (Failure) {
        ReportFailure(FailedPath, *Failure);
        return ExitFailed;
    }
    return ExitDone;
}

} // namespace

TRun DefineRender(TCommandLine& Line) {
    auto O = std::make_shared<TRenderOptions>();
    AddSeedAndField(Line, O->Game);
    AddCycles(Line, O->Game, "Stop the game");
    Line.Switch("--idle", O->Idle, "Draw the loaded programs without starting a game");
    Line.Switch("--tournament", O->Tournament,
                "Draw the picture the window shows after a tournament");
    Line.Exclusive("--idle", "--tournament");
    Line.Text("--out", O->Out, "PNG", "The PNG file to write");
    Line.Text("--frames", O->Frames, "DIR",
              "Write the start of the game, then the picture after every K-th cycle, into "
              "DIR/frame-000000.png, ...");
    Line.Number("--every", O->Every, "K", "With --frames: a picture every K cycles (default 1)", 1,
                INT32_MAX);
    Line.Files(O->Files, "Program files (.prg), loaded into slots 1, 2, ... (0 to 15)");
    return [O, Parts = Line.Parts()] { return RenderCommand(*O, Parts); };
}

} // namespace kvirlan
