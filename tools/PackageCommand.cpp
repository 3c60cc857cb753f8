// mirvex-build package SOURCE -o FILE [--keep-source]: a test package from
// its readable source. Every problem is reported with its place; with an
// error nothing is written.
#include <cstring>
#include <filesystem>
#include <iostream>

#include "CommandHelp.h"
#include "Commands.h"
#include "KeptSource.h"
#include "QtSupport.h"
#include "TestSource.h"
#include "util/Stream.h"

namespace mirvex::tools {

// Turns a zip status into a Russian message. Io, and any code not listed, falls through to the
// last line, which adds the system error text only when SysError is nonzero.
std::string ZipStatusText(const TZipStatus& status) {
    switch (status.Code) {
        case TZipError::None: return "нет ошибки";
        case TZipError::NotAnArchive: return "это не архив";
        case TZipError::Damaged: return "архив повреждён";
        case TZipError::Password: return "элемент архива зашифрован";
        case TZipError::Unsupported: return "неподдерживаемый способ сжатия";
        case TZipError::NotFound: return "нет такого элемента";
        case TZipError::TooLarge: return "элемент слишком велик";
        case TZipError::Io: break;
    }
    return "ошибка записи или чтения" + (status.SysError ? " (" + std::string(std::strerror(status.SysError)) + ")" : "");
}

// Returns the usage error for bad arguments, 1 for source errors or a failed write, and 0
// otherwise, including when only the identity write-back fails.
int PackageCommand(const TArgs& args) {
    std::string source, output;
    bool keepSource = false, bad = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A "-o" with nothing after it, a second positional argument or any other dash option sets
        // bad.
        if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
        else if (args[i] == "--keep-source") keepSource = true;
        else if (source.empty() && !args[i].starts_with("-")) source = args[i];
        else bad = true;
    }
    if (bad || source.empty() || output.empty()) {
        return UsageError("package");
    }
    // The Qt application must exist before the source is read.
    EnsureGuiApplication();
    TPackageBuilder builder;
    const TSourceResult result = ReadTestSource(source, builder);
    // Every message, warnings included, is printed with the source folder in front, before
    // deciding whether to stop.
    for (const TSourceMessage& m : result.Messages) std::cerr << source << "/" << m.Format() << '\n';
    // Stopping here means no package is written and nothing is written back.
    if (result.HasErrors()) return 1;
    if (keepSource) {
        // The folder as it will be once the new identity is written back.
        std::map<std::string, std::string> replace;
        // test.yaml differs from the disk only when a new identity was assigned. If reading it
        // fails, the file on disk is packed unchanged.
        if (!result.NewIdentity.empty()) {
            TBytes yaml;
            if (ReadFileBytes((std::filesystem::path(source) / "test.yaml").string(), yaml))
                replace["test.yaml"] = WithIdentityLine(std::string(yaml.begin(), yaml.end()), result.NewIdentity);
        }
        TBytes image;
        // The output path goes in as skip, so an older package at that path is not packed into the
        // new one, even under a name that is not *.mxt.
        if (const std::string error = PackSourceFolder(source, output, replace, image); !error.empty()) {
            std::cerr << source << ": ошибка: " << error << '\n';
            return 1;
        }
        // The image is moved into the builder and goes into the package written next.
        builder.SetKeptSource(std::move(image));
    }
    const TZipStatus status = builder.Write(output);
    if (!status.Ok()) {
        std::cerr << output << ": ошибка: пакет не записать: " << ZipStatusText(status) << '\n';
        return 1;
    }
    // The identity keeps the statistics of later builds with this test.
    if (!result.NewIdentity.empty() && !WriteIdentityBack(source, result.NewIdentity))
        std::cerr << source << "/test.yaml: предупреждение: новый идентификатор теста не удалось записать в test.yaml; "
                     "следующая сборка даст тесту другой, и его статистика начнётся заново\n";
    return 0;
}

}  // namespace mirvex::tools
