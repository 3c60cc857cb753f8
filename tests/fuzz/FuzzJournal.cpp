// libFuzzer target over a session journal. The input is a list of record
// payloads, each an uint16 length and its bytes, framed (length and CRC) as
// records of a journal of the session target's package, after that
// package's header. Reading must never crash; a readable journal is
// replayed through the engine as a resumed session, which must neither
// crash nor hang, and must finish every request it makes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SessionPackage.h"
#include "engine/SessionDriver.h"
#include "engine/SessionJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mirvex;
    namespace fs = std::filesystem;
    static const std::string folder = [] {
        const fs::path f = fs::temp_directory_path() / ("mirvex-fuzz-journal-" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f.string();
    }();
    static const std::string package = [] {
        const std::string path = folder + "/session.mtp";
        if (!fuzz::WriteSessionPackage(path)) std::abort();
        return path;
    }();
    static TTestFile file;
    static const bool loaded = file.LoadFromPackage(package);
    if (!loaded) std::abort();
    static TJournalHeader header = [] {
        TJournalHeader h;
        h.TestIdentity = file.TestId;
        if (!PackageFingerprint(package, h.PackageSize, h.PackageCrc)) std::abort();
        h.Seed = 1;
        h.Started = 46000;
        return h;
    }();

    const std::string path = folder + "/journal.mxj";
    fs::remove(path);
    if (!TJournalFile::Create(path, header)) std::abort();
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        std::size_t at = 0;
        while (at + 2 <= size) {
            const std::size_t length = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
            const TBytes record = JournalRecord(TBytes(data + at + 2, data + at + 2 + length));
            out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
            at += 2 + length;
        }
    }
    const std::optional<TJournalContent> content = ReadJournal(path);
    if (!content) return 0;

    TSessionDriver driver;
    driver.Engine().ProgramFolder = folder;
    TSessionJournal keeper(driver.Engine());
    // Replayed without a file to go on with: nothing is written.
    (void)keeper.Replay(*content, nullptr, [&] { driver.Begin(file); });
    if (!driver.Pump(1000)) std::abort();
    if (driver.Engine().PendingCount() != 0) std::abort();
    return 0;
}
