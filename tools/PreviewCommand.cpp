// mirvex-build preview SOURCE|PACKAGE [--question N]: the test, or one of
// its questions, in the real testing window of this process, without
// bundling and without statistics; after every answer the verdict, the
// points and the right answer.
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <iostream>

#include "CommandHelp.h"
#include "Commands.h"
#include "QtSupport.h"
#include "TestSource.h"
#include "app/PreviewHost.h"
#include "protocol/PacketRegistry.h"
#include "ui/MainTestingForm.h"
#include "util/Strings.h"
#include "util/UtilsUnit.h"

namespace mirvex::tools {
namespace {

namespace fs = std::filesystem;

int Usage() { return UsageError("preview"); }

int Fail(const std::string& message) { return FailInWindow(QStringLiteral("Просмотр теста"), message); }

// A private folder for the packages of this preview, removed at the end.
class TPrivateFolder {
public:
    TPrivateFolder() {
        std::error_code ec;
        m_path = fs::temp_directory_path(ec) / ("mirvex-preview-" + std::to_string(::getpid()) + "-" + NewGuidText().substr(1, 8));
        fs::create_directories(m_path, ec);
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    ~TPrivateFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string Path(const char* name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

}  // namespace

int PreviewCommand(const TArgs& args) {
    std::string input;
    int question = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--question" && i + 1 < args.size()) {
            const auto n = TryStrToInt(args[++i]);
            if (!n || *n < 1) {
                std::cerr << "mirvex-build preview: --question: ожидается номер вопроса от 1\n";
                return 2;
            }
            question = *n;
        } else if (input.empty() && !a.starts_with("-")) {
            input = a;
        } else {
            return Usage();
        }
    }
    if (input.empty()) return Usage();
    // The desktop menu hands over test.yaml itself.
    if (fs::path(input).filename() == "test.yaml") input = fs::path(input).parent_path().string();
    if (input.empty()) input = ".";

    const std::unique_ptr<QApplication> app = MakeWindowApplication();
    RegisterPacketClasses();
    InstallProgramHooks();

    std::error_code ec;
    if (!fs::exists(input, ec))
        return Fail(input + ": ошибка: нет такого файла или папки (искали: " + fs::absolute(input, ec).string() + ")");
    // The packages of the preview live only until their bytes are read: the
    // host writes its own private copy, as the testing program does.
    TBytes bytes;
    std::string identity;
    {
        TPrivateFolder folder;
        std::string package = input;
        if (fs::is_directory(input, ec)) {
            // Built here, not written back: a preview leaves the source as it is.
            TPackageBuilder builder;
            const TSourceResult result = ReadTestSource(input, builder);
            std::string messages;
            for (const TSourceMessage& m : result.Messages) messages += input + "/" + m.Format() + "\n";
            if (!messages.empty()) messages.pop_back();
            if (result.HasErrors()) return Fail(messages);
            if (!messages.empty()) std::cerr << messages << '\n';
            package = folder.Path("source.mxt");
            if (const TZipStatus s = builder.Write(package); !s.Ok())
                return Fail(package + ": ошибка: временный пакет не записать: " + ZipStatusText(s));
        }
        const std::string preview = folder.Path("preview.mxt");
        if (const std::string error = MakePreviewPackage(package, question, preview); !error.empty())
            return Fail(input + ": ошибка: " + error);
        if (!ReadFileBytes(preview, bytes)) return Fail(preview + ": ошибка: временный пакет не читается");
        TZipTest test;
        if (test.Open(preview, "", false)) identity = test.TestIdentity();
    }
    const TMemoryResources resources = PreviewResources(bytes, identity);
    TfPreview host(resources, std::make_unique<ui::TfMainTesting>());
    host.setWindowTitle(QStringLiteral("Просмотр теста"));
    host.show();
    return app->exec();
}

}  // namespace mirvex::tools
