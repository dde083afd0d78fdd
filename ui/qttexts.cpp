#include "ui/qttexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace kvirlan {

namespace {

// Qt 6 asks for the type names of the open dialog's files ("Folder",
// "Drive", ...) under the context QAbstractFileIconProvider, while its
// Russian translation still has them under QFileDialog, where Qt 5 asked
// for them: so the dialog said «Folder» beside «Имя», «Размер», «Тип». This
// translator answers the new context from the old one.
class TMovedQtTexts final : public QTranslator {
  public:
    explicit TMovedQtTexts(const QTranslator& Qt) : Texts(Qt) {}

    QString translate(const char* Context, const char* Source, const char* Disambiguation,
                      int n) const override {
        if (Context && std::strcmp(Context, "QAbstractFileIconProvider") == 0)
            return Texts.translate("QFileDialog", Source, nullptr, n);
        (void)Disambiguation;
        return {};
    }
    bool isEmpty() const override { return false; }

  private:
    const QTranslator& Texts;
};

} // namespace

bool InstallQtTexts() {
    static QTranslator Texts;
    static TMovedQtTexts Moved(Texts);
    if (!Texts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(&Texts);
    QCoreApplication::installTranslator(&Moved);
    return true;
}

} // namespace kvirlan
