// The window tests run in one application object on the off-screen
// platform, so they need no display, and with settings of their own: the
// open dialog remembers its folder, view and columns in the user's Qt
// settings, which the tests neither read nor change.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir Settings;
    if (Settings.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Settings.path()));
    QApplication Application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
