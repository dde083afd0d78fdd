#include "cli/render.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include "ui/layout.h"
#include "ui/scene.h"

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

} // namespace

std::optional<std::string> RenderPicture(const TGameState& S, const std::string& Path) {
    // The picture needs fonts, which need an application object; the
    // offscreen platform lets it run with no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    DefaultMessageHandler = qInstallMessageHandler(ReportQtMessage);
    static int Argc = 1;
    static char Name[] = "kvirlan-arena";
    static char* Argv[] = {Name, nullptr};
    QGuiApplication Application(Argc, Argv);

    QImage BackBuffer(DefaultBufferWidth, DefaultBufferHeight, QImage::Format_RGB32);
    BackBuffer.fill(Qt::black);
    DrawScene(BackBuffer, S);
    if (!BackBuffer.save(QFile::decodeName(Path.c_str()), "PNG"))
        return "cannot write the PNG file";
    return std::nullopt;
}

} // namespace kvirlan
