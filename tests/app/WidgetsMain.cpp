// A test driver with a widgets application on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "package/ZipArchive.h"
#include "protocol/PacketRegistry.h"
#include "ui/Translations.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    mirvex::InstallZipSignatures(mirvex::kSystemZipSignatures);
    mirvex::RegisterPacketClasses();
    QApplication app(argc, argv);
    // As the program does: Qt's own texts in Russian.
    mirvex::ui::InstallRussianTranslations();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
