// libFuzzer target over a whole testing session: a run of a small package
// is started, then the input is read as packet images (type byte and block,
// one after another) delivered to the engine as the user interface's end
// would send them. Whatever arrives, the engine must neither crash nor
// hang, and every request it makes must be finished.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "SessionPackage.h"
#include "engine/SessionDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mirvex;
    static const std::string package = [] {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("mirvex-fuzz-session-" + std::to_string(::getpid()) + ".mtp")).string();
        if (!fuzz::WriteSessionPackage(path)) std::abort();
        return path;
    }();
    static TTestFile file;
    static const bool loaded = file.LoadFromPackage(package);
    if (!loaded) std::abort();

    TSessionDriver driver;
    driver.Engine().Random.seed(1);
    driver.Engine().ProgramFolder = std::filesystem::temp_directory_path().string();
    if (!driver.Run(file)) std::abort();
    TMemoryStream stream(data, size);
    while (stream.Position() < stream.Size()) {
        const std::int64_t before = stream.Position();
        if (!driver.Engine().ServerConnection.Receive(stream)) break;
        if (stream.Position() <= before) std::abort();
        if (!driver.Pump(1000)) std::abort();
    }
    if (driver.Engine().PendingCount() != 0) std::abort();
    return 0;
}
