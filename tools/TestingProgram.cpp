/*
 * Locates the mirvex executable: first beside the running tool, then by walking PATH's
 * colon-separated folders in order and taking the first regular file the current user may execute.
 * An empty string means none was found.
 */
#include "TestingProgram.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "util/SystemInfo.h"

namespace mirvex::tools {
namespace {

bool IsProgram(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindTestingProgram() {
    const std::filesystem::path beside = std::filesystem::path(ProgramFolder()) / "mirvex";
    if (IsProgram(beside)) return beside.string();
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // The last element has no colon after it, so rest becomes empty and the loop ends after
        // checking it.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // An empty element of PATH means the current folder.
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / "mirvex";
        if (IsProgram(candidate)) return std::filesystem::absolute(candidate).string();
    }
    return {};
}

}  // namespace mirvex::tools
