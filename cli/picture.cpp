#include "cli/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include "cli/output.h"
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

int Argc = 1;
char Name[] = "kvirlan-arena";
char* Argv[] = {Name, nullptr};

// The picture needs fonts, which need an application object; the offscreen
// platform lets it run with no display.
class TScenePictureWriter final : public TPictureWriter {
  public:
    std::optional<std::string> Write(const TGameState& S, const std::string& Path,
                                     const std::optional<TTournamentOutcome>& Tournament) override;

  private:
    struct TPlatform {
        TPlatform() {
            if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            DefaultMessageHandler = qInstallMessageHandler(ReportQtMessage);
        }
    } Platform; // before the application object, which reads it
    QGuiApplication Application{Argc, Argv};
    QImage BackBuffer{DefaultBufferWidth, DefaultBufferHeight, QImage::Format_RGB32};
};

std::optional<std::string>
TScenePictureWriter::Write(const TGameState& S, const std::string& Path,
                           const std::optional<TTournamentOutcome>& Tournament) {
    BackBuffer.fill(Qt::black);
    if (Tournament)
        DrawScene(BackBuffer, S, CountersOf(*Tournament));
    else
        DrawScene(BackBuffer, S);
    // The picture is encoded in memory and written by the tool's own file
    // writer, which takes the path as the bytes it is and leaves no cut
    // file when the disk is full.
    QByteArray Png;
    QBuffer Buffer(&Png);
    if (!Buffer.open(QIODevice::WriteOnly) || !BackBuffer.save(&Buffer, "PNG"))
        return "cannot encode the PNG picture";
    if (const auto Failure = WriteWholeFile(
            Path, std::string_view(Png.constData(), static_cast<std::size_t>(Png.size()))))
        return "cannot write the PNG file: " + *Failure;
    return std::nullopt;
}

} // namespace

std::unique_ptr<TPictureWriter> MakePictureWriter() {
    return std::make_unique<TScenePictureWriter>();
}

} // namespace kvirlan
