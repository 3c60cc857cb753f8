// mirvex: the testing program. Everything it needs comes from the resource
// bundle appended to its own file.
#include <QApplication>

#include "MainFormUnit.h"
#include "StandInTestingWindow.h"
#include "ui/TervanAdmin.h"
#include "package/ZipArchive.h"
#include "protocol/PacketRegistry.h"

int main(int argc, char** argv) {
    mirvex::InstallZipSignatures(mirvex::kSystemZipSignatures);
    mirvex::RegisterPacketClasses();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tervan Mirvex (https://mirvex.example.org)"));
    // Another program can bring this one to the front.
    const mirvex::ui::TTervanAdmin activation;
    const mirvex::TFileResources resources;
    auto testingWindow = std::make_unique<mirvex::TStandInTestingWindow>();
    mirvex::TStandInTestingWindow* standIn = testingWindow.get();
    mirvex::TfMain host(resources, std::move(testingWindow));
    standIn->File = host.TestFile.get();
    host.setWindowTitle(QApplication::applicationName());
    host.show();
    return app.exec();
}
