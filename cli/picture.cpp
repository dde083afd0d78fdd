#include "cli/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "scene/layout.h"
#include "scene/scene.h"

namespace kvirlan {

namespace {

// Where the runtime folder cannot be made (no temporary folder to write
// in), Qt warns that it has none, which does not matter for a picture drawn
// off screen; everything else it says goes on to stderr.
QtMessageHandler DefaultMessageHandler = nullptr;

void ReportQtMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
    if (Message.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    DefaultMessageHandler(Type, Context, Message);
}

// The picture is drawn off screen, whatever platform the environment names:
// a QT_QPA_PLATFORM inherited from a desktop session, ssh or cron (xcb
// without a display, wayland, a name Qt does not know, or empty) would stop
// Qt before the first picture, and the minimal platform has no fonts, which
// would leave the picture without its text. A desktop's platform theme
// (QT_QPA_PLATFORMTHEME=gtk3) would end the tool where there is no display.
// Qt takes the platform and the theme given on its command line over the
// environment's, so the application is given the off-screen platform and
// that platform's own theme.
int Argc = 5;
char Name[] = "kvirlan-arena";
char PlatformOption[] = "-platform";
char ThemeOption[] = "-platformtheme";
char Offscreen[] = "offscreen";
char* Argv[] = {Name, PlatformOption, Offscreen, ThemeOption, Offscreen, nullptr};

// Qt looks into the user's runtime folder (XDG_RUNTIME_DIR) as it starts,
// and warns where there is none, or where it is not the user's own, with no
// one else's access: as under sudo, cron or a container. A warning would
// end the tool where QT_FATAL_WARNINGS is set, so the application is given
// a sound folder: the one named where it is sound, else a private one made
// for the tool, removed with the painter.
class TRuntimeFolder {
  public:
    TRuntimeFolder() {
        const char* Named = std::getenv("XDG_RUNTIME_DIR");
        struct stat Info {};
        if (Named && *Named == '/' && ::stat(Named, &Info) == 0 && S_ISDIR(Info.st_mode) &&
            Info.st_uid == ::geteuid() && (Info.st_mode & 07777) == 0700)
            return;
        const char* Temporary = std::getenv("TMPDIR");
        std::string Pattern = Temporary && *Temporary == '/' ? Temporary : "/tmp";
        Pattern += "/kvirlan-runtime-XXXXXX";
        if (::mkdtemp(Pattern.data())) { // made with mode 0700
            Made = Pattern;
            ::setenv("XDG_RUNTIME_DIR", Made.c_str(), 1);
        }
    }
    ~TRuntimeFolder() {
        if (Made.empty())
            return;
        std::error_code Ignored;
        std::filesystem::remove_all(Made, Ignored);
    }
    TRuntimeFolder(const TRuntimeFolder&) = delete;
    TRuntimeFolder& operator=(const TRuntimeFolder&) = delete;

  private:
    std::string Made;
};

// The picture needs fonts, which need an application object.
class TScenePainter final : public TPicturePainter {
  public:
    std::optional<std::string> Png(const TGameState& S,
                                   const std::optional<TTournamentOutcome>& Tournament) override;

  private:
    struct TMessages {
        TMessages() { DefaultMessageHandler = qInstallMessageHandler(ReportQtMessage); }
    } Messages; // before the application, which may already warn
    TRuntimeFolder Runtime;
    QGuiApplication Application{Argc, Argv};
    QImage BackBuffer{DefaultBufferWidth, DefaultBufferHeight, QImage::Format_RGB32};
};

std::optional<std::string> TScenePainter::Png(const TGameState& S,
                                              const std::optional<TTournamentOutcome>& Tournament) {
    BackBuffer.fill(Qt::black);
    if (Tournament)
        DrawScene(BackBuffer, S, CountersOf(*Tournament));
    else
        DrawScene(BackBuffer, S);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    if (!Buffer.open(QIODevice::WriteOnly) || !BackBuffer.save(&Buffer, "PNG"))
        return std::nullopt;
    return std::string(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
}

} // namespace

} // namespace kvirlan

// The module exports this one name; everything else in it is hidden.
extern "C" Q_DECL_EXPORT kvirlan::TPicturePainter* KvirlanMakePicturePainter() {
    return new kvirlan::TScenePainter;
}
