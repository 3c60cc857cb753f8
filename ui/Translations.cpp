// Qt's Russian translations.
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace mirvex::ui {

bool InstallRussianTranslations() {
    static QTranslator* installed = nullptr;
    if (installed) return true;
    // The program's texts and formats are Russian whatever the desktop's
    // language: Qt's dialogs follow the same locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qt_ru" pulls in qtbase_ru and the other modules' catalogues.
    if (!translator->load(QLocale(QLocale::Russian), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

}  // namespace mirvex::ui
