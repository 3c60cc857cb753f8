// mirvex: the testing program. Everything it needs comes from the resource
// bundle appended to its own file.
#include <QApplication>

#include "MainFormUnit.h"
#include "package/ZipArchive.h"
#include "protocol/PacketRegistry.h"
#include "ui/MainTestingForm.h"
#include "ui/TervanAdmin.h"
#include "ui/Translations.h"

int main(int argc, char** argv) {
    mirvex::InstallZipSignatures(mirvex::kSystemZipSignatures);
    mirvex::RegisterPacketClasses();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tervan Mirvex (https://mirvex.example.org)"));
    (void)mirvex::ui::InstallRussianTranslations();
    mirvex::InstallProgramHooks();
    // Another program can bring this one to the front.
    const mirvex::ui::TTervanAdmin activation;
    const mirvex::TFileResources resources;
    mirvex::TfMain host(resources, std::make_unique<mirvex::ui::TfMainTesting>());
    host.setWindowTitle(QApplication::applicationName());
    host.show();
    return app.exec();
}
