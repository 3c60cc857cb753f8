// One QGuiApplication for the life of the tool.
#include "QtSupport.h"

#include <QGuiApplication>

namespace mirvex::tools {

namespace {
QGuiApplication* made = nullptr;
}

void EnsureGuiApplication() {
    if (QGuiApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "mirvex-build";
    static char* argv[] = {name, nullptr};
    made = new QGuiApplication(argc, argv);
}

void ReleaseGuiApplication() {
    delete made;
    made = nullptr;
}

}  // namespace mirvex::tools
