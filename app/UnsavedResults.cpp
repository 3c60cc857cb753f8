// Files of results that their statistics file could not take.
#include "UnsavedResults.h"

#include <cstdio>
#include <filesystem>

#include "util/SystemInfo.h"

namespace mirvex {
namespace {

// Only ASCII letters, digits, braces, hyphens and dots are kept. Every other byte becomes "_", so
// each byte of a multibyte character gets its own "_": "Тест 1" in code page 1251 gives "_____1".
// A text that yields nothing gives the fallback.
std::string FileNamePart(const std::string& text, const char* fallback) {
    std::string out;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '{' || c == '}' || c == '-' || c == '.';
        out += plain ? c : '_';
    }
    return out.empty() ? fallback : out;
}

}  // namespace

std::string UnsavedResultsFolder() { return UserDataFolder() + "/unsaved"; }

std::string UnsavedResultName(const std::string& identity, const std::string& computer, const std::tm& when) {
    char time[80];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets. The result is a fixed-width
    // stamp that sorts by time.
    std::snprintf(time, sizeof time, "%04d-%02d-%02d_%02d-%02d-%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    return FileNamePart(identity, "test") + "_" + FileNamePart(computer, "computer") + "_" + time + ".dat";
}

TStatStatus SaveUnsavedResult(const TSingleRecord& record, const std::string& identity, std::string& path) {
    namespace fs = std::filesystem;
    const std::string folder = UnsavedResultsFolder();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // An empty identity falls back to the record's TestGuid.
    const std::string name = UnsavedResultName(identity.empty() ? record.TestGuid : identity, LocalComputerName(), local);
    path = folder + "/" + name;
    std::error_code ec;
    // Errors go into ec and throw nothing. A folder that cannot be made shows up, if at all, only
    // in the status below.
    fs::create_directories(folder, ec);
    // Two sessions in one second: the second file gets a number.
    for (int n = 2; fs::exists(path, ec) && n < 1000; ++n)
        path = folder + "/" + name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".dat";
    TStatistic statistic;
    statistic.SetFileName(path);
    (void)statistic.Append(record);
    // The index that Append returns is dropped. The caller learns the outcome from LastStatus and
    // already has the path.
    return statistic.LastStatus();
}

}  // namespace mirvex
