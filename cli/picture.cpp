#include "cli/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include "scene/layout.h"
#include "scene/scene.h"

namespace kvirlan {

namespace {

// Without a desktop session Qt warns that it has no runtime folder, which
// does not matter for a picture drawn off screen; everything else it says
// goes on to stderr.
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

// The picture needs fonts, which need an application object.
class TScenePainter final : public TPicturePainter {
  public:
    std::optional<std::string> Png(const TGameState& S,
                                   const std::optional<TTournamentOutcome>& Tournament) override;

  private:
    struct TMessages {
        TMessages() { DefaultMessageHandler = qInstallMessageHandler(ReportQtMessage); }
    } Messages; // before the application, which may already warn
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
