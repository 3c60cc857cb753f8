// One QGuiApplication for the life of the tool.
#include "QtSupport.h"

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <iostream>

#include "ui/MessageBoxes.h"
#include "ui/Translations.h"

namespace mirvex::tools {

namespace {
// Set only by EnsureGuiApplication; ReleaseGuiApplication deletes it.
QGuiApplication* made = nullptr;
}

void EnsureGuiApplication() {
    // Any existing application, including one from MakeWindowApplication, is reused, and made then
    // stays null.
    if (QGuiApplication::instance()) return;
    // offscreen is chosen only when QT_QPA_PLATFORM is unset or empty, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because Qt keeps references to argc and argv for the application's life.
    static int argc = 1;
    static char name[] = "mirvex-build";
    static char* argv[] = {name, nullptr};
    made = new QGuiApplication(argc, argv);
}

std::unique_ptr<QApplication> MakeWindowApplication() {
    static int argc = 1;
    static char name[] = "mirvex-build";
    static char* argv[] = {name, nullptr};
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tervan Mirvex"));
    (void)ui::InstallRussianTranslations();
    return app;
}

int FailInWindow(const QString& caption, const std::string& message) {
    std::cerr << message << '\n';
    // The box appears only when standard error is not a terminal and a real platform is in use.
    if (!::isatty(STDERR_FILENO) && QGuiApplication::platformName() != QLatin1String("offscreen"))
        ui::ShowMessageBox(nullptr, QMessageBox::Critical, caption, QString::fromStdString(message));
    return 1;
}

void ReleaseGuiApplication() {
    // Deleting a null pointer does nothing, so this is harmless when no application was made here.
    delete made;
    made = nullptr;
}

}  // namespace mirvex::tools
