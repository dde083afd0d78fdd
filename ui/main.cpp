// Start-up: the application object with the game's title, the one window,
// and the message loop until the player closes it. Nothing is saved.
//
// Program files named on the command line (kvirlan FILE...) are loaded once
// the window is up, in order, as if each had been chosen in the open dialog;
// a desktop's "Open with" passes the chosen files this way.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ui/controller.h"
#include "ui/qttexts.h"
#include "ui/untMain.h"

namespace {

// The command line's options, described as "kvirlan --help" shows them.
void DescribeOptions(QCommandLineParser& Options) {
    Options.setApplicationDescription(
        QStringLiteral("Kvirlan (Квирлан), a programming game: machine programs fight for the "
                       "field."));
    Options.addHelpOption();
    Options.addVersionOption();
    Options.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("Program files (.prg) to load at start, in the order given (at most 15)."),
        QStringLiteral("[FILE...]"));
}

// Whether the command line asks only for the help or the version, which
// need no display.
bool AsksForHelpOrVersion(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray Arg(argv[i]);
        if (Arg == "--")
            return false;
        if (Arg == "-h" || Arg == "--help" || Arg == "--help-all" || Arg == "-?" || Arg == "-v" ||
            Arg == "--version")
            return true;
    }
    return false;
}

// The program files named on the command line, as the bytes given: Qt's
// own list of the arguments holds them as text, which loses every byte of a
// name that is not valid UTF-8. By now Qt has taken its own options out of
// argv and the parser has refused every other option, so what is left are
// the files, and a "--" before the first file that begins with "-".
std::vector<std::string> FileArguments(int argc, char* argv[]) {
    std::vector<std::string> Files;
    bool Options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string Arg = argv[i];
        if (Options && Arg == "--")
            Options = false;
        else if (!Options || Arg.size() < 2 || Arg[0] != '-')
            Files.push_back(Arg);
    }
    return Files;
}

// The first argument before any "--" that begins with "-" and reads as a
// file name, holding a dot or a slash (kvirlan -x.prg), which no option of
// the game's or of Qt's does; empty where there is none. The parser would
// take it for a row of one-letter options ("Unknown options: x, ., p, r,
// g"), which hides what happened.
std::string DashedFileName(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view Arg = argv[i];
        if (Arg == "--")
            break;
        if (Arg.size() > 1 && Arg[0] == '-' && Arg.find('=') == std::string_view::npos &&
            Arg.find_first_of("./") != std::string_view::npos)
            return std::string(Arg);
    }
    return {};
}

void NameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("kvirlan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KVIRLAN_VERSION));
}

} // namespace

int main(int argc, char* argv[]) {
    if (AsksForHelpOrVersion(argc, argv)) {
        QCoreApplication Text(argc, argv);
        NameApplication();
        QCommandLineParser Options;
        DescribeOptions(Options);
        Options.process(Text); // prints and ends the program
        return 0;
    }

    // Told before the window needs a display.
    if (const std::string Dashed = DashedFileName(argc, argv); !Dashed.empty()) {
        std::fprintf(stderr,
                     "kvirlan: %s is no option; a file whose name begins with \"-\" is named "
                     "after \"--\": kvirlan -- %s\n",
                     Dashed.c_str(), Dashed.c_str());
        return 1;
    }

    // The picture is laid out pixel by pixel; on a scaled screen it is
    // enlarged by a whole factor so that it stays sharp and a click lands on
    // the button drawn under it.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    QApplication Application(argc, argv);
    NameApplication();
    QApplication::setApplicationDisplayName(kvirlan::GameTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("kvirlan"));

    // Qt has taken its own options (-platform, -display, ...) by now.
    QCommandLineParser Options;
    DescribeOptions(Options);
    Options.process(Application);

    // The window speaks Russian, so the open dialog and the error box do too,
    // in Qt's own translation where it is installed.
    kvirlan::InstallQtTexts();

    kvirlan::TfrmMain frmMain;
    frmMain.show();

    // Relative names are taken from the folder the game was started in, and
    // kept whole so that the open dialog offers the last of them later.
    std::vector<std::string> Files = FileArguments(argc, argv);
    if (Files.size() != static_cast<std::size_t>(Options.positionalArguments().size())) {
        Files.clear();
        for (const QString& File : Options.positionalArguments())
            Files.push_back(QFile::encodeName(File).toStdString());
    }
    std::error_code Failed;
    const std::string Folder = std::filesystem::current_path(Failed).native();
    for (std::string& File : Files)
        File = kvirlan::AbsoluteFileName(File, Folder);
    if (!Files.empty()) {
        // Once the message loop runs, so that an error box comes up over the
        // window.
        QTimer::singleShot(0, &frmMain, [&frmMain, Files] { frmMain.LoadProgramFiles(Files); });
    }
    return Application.exec();
}
