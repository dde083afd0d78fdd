// Start-up: the application object with the game's title, the one window,
// and the message loop until the player closes it. Nothing is saved.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ui/untMain.h"

int main(int argc, char* argv[]) {
    // The picture is laid out pixel by pixel; on a scaled screen it is
    // enlarged by a whole factor so that it stays sharp and a click lands on
    // the button drawn under it.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvirlan"));
    QApplication::setApplicationDisplayName(kvirlan::GameTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("kvirlan"));

    // The window speaks Russian, so the open dialog and the error box do too,
    // in Qt's own translation where it is installed.
    QTranslator QtTexts;
    if (QtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&QtTexts);

    kvirlan::TfrmMain frmMain;
    frmMain.show();
    return Application.exec();
}
