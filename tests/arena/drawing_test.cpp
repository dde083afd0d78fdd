// The arena tool's drawing: a module that only render loads, so that the
// commands that draw nothing start without Qt; the same picture whatever
// platform the environment names; and a clear failure when the module is
// missing or broken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/arena/arena_runner.h"

namespace kvirlan::tests {
namespace {

namespace fs = std::filesystem;

const std::string Hunter = Fixture("randomhunter.prg");
const std::string Breeder = Fixture("spiralbreeder.prg");

// What the dynamic loader reports of every library it loads (LD_DEBUG=files)
// while the tool runs Args.
std::string LibrariesLoaded(const std::vector<std::string>& Args) {
    TRunLimits Limits;
    Limits.Environment = {{"LD_DEBUG", "files"}};
    return RunArenaLimited(Args, Limits).Err;
}

struct TStartUpCase {
    std::vector<std::string> Args;
};

void PrintTo(const TStartUpCase& Case, std::ostream* Out) {
    *Out << Case.Args.front();
}

class ArenaStartUp : public ::testing::TestWithParam<TStartUpCase> {};

TEST_P(ArenaStartUp, CommandThatDrawsNothingLoadsNoQt) {
    const std::string Loaded = LibrariesLoaded(GetParam().Args);
    ASSERT_NE(Loaded.find("file=libstdc++"), std::string::npos)
        << "LD_DEBUG does not report the libraries loaded:\n"
        << Loaded.substr(0, 400);
    EXPECT_EQ(Loaded.find("libQt6"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ArenaStartUp,
    ::testing::Values(
        TStartUpCase{{"run", "--seed", "1", "--cycles", "20", Hunter}},
        TStartUpCase{{"trace", "--seed", "1", "--cycles", "2", Hunter}},
        TStartUpCase{{"show", "--seed", "1", "--cycles", "2", Hunter}},
        TStartUpCase{{"tournament", "--seed", "1", "--rounds", "2", "--small", Hunter, Breeder}},
        TStartUpCase{{"hill", "--seed", "1", "--rounds", "1", "--small", Hunter, Breeder}},
        TStartUpCase{{"check", Hunter}}, TStartUpCase{{"help"}}, TStartUpCase{{"--version"}},
        // A render command line that is refused draws nothing either.
        TStartUpCase{{"render", "--idle"}}));

#ifdef KVIRLAN_ARENA_RENDER
TEST(ArenaStartUpRender, RenderLoadsQt) {
    const std::string Out = TemporaryPath(".png");
    const std::string Loaded = LibrariesLoaded({"render", "--idle", "--out", Out});
    std::remove(Out.c_str());
    EXPECT_NE(Loaded.find("file=libQt6Gui"), std::string::npos) << Loaded.substr(0, 400);
}

// --- the platform --------------------------------------------------------

struct TPlatformCase {
    const char* Name;
    std::vector<std::pair<std::string, std::optional<std::string>>> Environment;
};

void PrintTo(const TPlatformCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ArenaRenderPlatform : public ::testing::TestWithParam<TPlatformCase> {};

// A QT_QPA_PLATFORM or QT_QPA_PLATFORMTHEME inherited from a desktop
// session, ssh or cron changes nothing: the picture is the one drawn
// without it, byte for byte.
TEST_P(ArenaRenderPlatform, PictureIsTheOneDrawnWithoutTheVariable) {
    const std::vector<std::string> Game = {"--seed", "3", "--cycles", "40", Hunter, Breeder};
    auto Render = [&](const TRunLimits& Limits) {
        const std::string Out = TemporaryPath(".png");
        std::vector<std::string> Args = {"render", "--out", Out};
        Args.insert(Args.end(), Game.begin(), Game.end());
        const TArenaRun Run = RunArenaLimited(Args, Limits);
        const std::string Picture = ReadWholeFile(Out);
        std::remove(Out.c_str());
        return std::pair{Run, Picture};
    };
    TRunLimits Plain;
    Plain.Environment = {{"QT_QPA_PLATFORM", std::nullopt},
                         {"QT_QPA_PLATFORMTHEME", std::nullopt},
                         {"DISPLAY", std::nullopt},
                         {"WAYLAND_DISPLAY", std::nullopt}};
    const auto [PlainRun, PlainPicture] = Render(Plain);
    ASSERT_EQ(PlainRun.Status, 0) << PlainRun.Err;
    ASSERT_EQ(PlainPicture.substr(0, 4), "\x89PNG");

    TRunLimits Named = Plain;
    Named.Environment.insert(Named.Environment.end(), GetParam().Environment.begin(),
                             GetParam().Environment.end());
    const auto [Run, Picture] = Render(Named);
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Err, "");
    EXPECT_TRUE(Picture == PlainPicture) << "another picture, of " << Picture.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ArenaRenderPlatform,
    ::testing::Values(
        // Without a display, where Qt would stop the tool with SIGABRT.
        TPlatformCase{"xcb", {{"QT_QPA_PLATFORM", "xcb"}}},
        TPlatformCase{"wayland", {{"QT_QPA_PLATFORM", "wayland"}}},
        TPlatformCase{"unknown", {{"QT_QPA_PLATFORM", "no-such-platform"}}},
        TPlatformCase{"empty", {{"QT_QPA_PLATFORM", ""}}},
        // A platform without fonts, whose picture would have no text.
        TPlatformCase{"minimal", {{"QT_QPA_PLATFORM", "minimal"}}},
        // A display that is named but not there.
        TPlatformCase{"xcb_absent_display", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":99999"}}},
        // A desktop's platform theme, which ends the tool
        // without a display where it is installed (Qt's
        // GUI library recommends it).
        TPlatformCase{"gtk3_theme", {{"QT_QPA_PLATFORMTHEME", "gtk3"}}},
        // Warnings made fatal, with no runtime folder (sudo,
        // cron, a container) or one open to others: Qt finds
        // nothing to warn about.
        TPlatformCase{"fatal_warnings_no_runtime_folder",
                      {{"QT_FATAL_WARNINGS", "1"}, {"XDG_RUNTIME_DIR", std::nullopt}}},
        TPlatformCase{"fatal_warnings_open_runtime_folder",
                      {{"QT_FATAL_WARNINGS", "1"}, {"XDG_RUNTIME_DIR", "/"}}},
        TPlatformCase{"fatal_warnings_runtime_folder_is_a_file",
                      {{"QT_FATAL_WARNINGS", "1"}, {"XDG_RUNTIME_DIR", "/etc/hostname"}}}));

// --- the module ------------------------------------------------------------

// A copy of the tool in a folder of its own, with whatever the test puts
// into its modules/ folder.
class ArenaDrawingModule : public TFolderTest {
  protected:
    void SetUp() override {
        TFolderTest::SetUp();
        fs::copy_file(KVIRLAN_ARENA, In("kvirlan-arena"));
        fs::create_directory(In("modules"));
    }
    TArenaRun Render() const {
        TRunLimits Limits;
        Limits.Program = In("kvirlan-arena");
        return RunArenaLimited({"render", "--idle", "--out", In("idle.png")}, Limits);
    }
    std::string Module() const { return In("modules/kvirlan-picture.so"); }
};

TEST_F(ArenaDrawingModule, MissingModuleIsToldAndNothingWritten) {
    const TArenaRun Run = Render();
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err, "kvirlan-arena: render: cannot load the drawing module: " + Module() +
                           ": cannot open shared object file: No such file or directory\n");
    EXPECT_FALSE(fs::exists(In("idle.png")));
}

TEST_F(ArenaDrawingModule, ModuleThatIsNoLibraryIsToldAndNothingWritten) {
    // Bytes that are no library, and a program that cannot be loaded as one.
    for (const bool Executable : {false, true}) {
        fs::remove(Module());
        if (Executable)
            fs::copy_file(KVIRLAN_ARENA, Module());
        else
            std::ofstream(Module()) << "not a library\n";
        const TArenaRun Run = Render();
        EXPECT_EQ(Run.Status, 1);
        const std::string Told =
            "kvirlan-arena: render: cannot load the drawing module: " + Module() + ": ";
        EXPECT_EQ(Run.Err.substr(0, Told.size()), Told) << Run.Err;
        EXPECT_FALSE(fs::exists(In("idle.png")));
    }
}

// A module file cut short, as a half-finished copy or install leaves it, is
// told as damaged before it is mapped (the loader would end the tool with
// SIGBUS on the missing pages).
TEST_F(ArenaDrawingModule, ModuleCutShortIsToldAndNothingWritten) {
    const std::string Whole = ReadWholeFile(KVIRLAN_PICTURE_MODULE);
    ASSERT_GT(Whole.size(), 200000u);
    // Within the header, within the parts that are loaded (from the first
    // page on), and short of the table of sections at the end.
    for (const std::size_t Length : {std::size_t{6}, std::size_t{100}, std::size_t{4196},
                                     std::size_t{30000}, std::size_t{200000}, Whole.size() - 1}) {
        fs::remove(Module());
        std::ofstream(Module(), std::ios::binary) << Whole.substr(0, Length);
        const TArenaRun Run = Render();
        EXPECT_EQ(Run.Status, 1) << Length;
        const std::string Told = "kvirlan-arena: render: the drawing module " + Module() +
                                 " is damaged: it is cut short: " + std::to_string(Length) +
                                 " bytes";
        EXPECT_EQ(Run.Err.substr(0, Told.size()), Told) << Run.Err;
        EXPECT_TRUE(Run.Err.ends_with("\n")) << Run.Err;
        EXPECT_FALSE(fs::exists(In("idle.png")));
    }
}

TEST_F(ArenaDrawingModule, ModuleThatMakesNoPainterIsToldAndNothingWritten) {
    fs::copy_file(KVIRLAN_NO_PAINTER_MODULE, Module());
    const TArenaRun Run = Render();
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err,
              "kvirlan-arena: render: the drawing module " + Module() + " made no painter\n");
    EXPECT_FALSE(fs::exists(In("idle.png")));
}

// The tool is found through /proc/self/exe, so a link to it, as on PATH,
// loads the module beside the tool and not one beside the link.
TEST_F(ArenaDrawingModule, LinkToTheToolLoadsTheModuleBesideTheTool) {
    fs::create_directories(In("elsewhere/modules"));
    std::ofstream(In("elsewhere/modules/kvirlan-picture.so")) << "not a library\n";
    fs::create_symlink(KVIRLAN_ARENA, In("elsewhere/kvirlan-arena"));
    TRunLimits Limits;
    Limits.Program = In("elsewhere/kvirlan-arena");
    const TArenaRun Run = RunArenaLimited({"render", "--idle", "--out", In("idle.png")}, Limits);
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(ReadWholeFile(In("idle.png")).substr(0, 4), "\x89PNG");
}
#endif

} // namespace
} // namespace kvirlan::tests
