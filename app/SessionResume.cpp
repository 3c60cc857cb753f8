// Journals of this test: options, places, candidates and set-asides.
#include "SessionResume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/TestClient.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"
#include "util/Strings.h"
#include "util/SystemInfo.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;

// FindUnfinished compares the last 4 characters of each file name with this extension.
constexpr const char* kExtension = ".mxj";

std::string Utf8(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// Who logged in: the name of the session's first login reply.
std::string LoginNameOf(const TJournalContent& content) {
    // Returns the name from the first login reply in the journal that was not cancelled, or an
    // empty string if there is none.
    for (const TJournalEntry& e : content.Entries) {
        if (e.Kind != TJournalEntryKind::Packet) continue;
        TMemoryStream image(e.Packet);
        std::uint8_t type = 0;
        TClientLogedIn login;
        if (ReadByte(image, type) && type == TClientLogedIn::kPacketType && login.LoadFromStream(image) &&
            !login.Cancelled)
            return login.LoginName;
    }
    return {};
}

}  // namespace

// Each byte other than an ASCII letter, a digit, '{', '}', '-' or '.' becomes '_', so each byte of
// a multi-byte UTF-8 character becomes its own '_'; "{a b}" gives "{a_b}", and an empty input
// gives "_".
std::string JournalNamePart(const std::string& utf8) {
    std::string out;
    for (const char c : utf8) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '{' ||
                           c == '}' || c == '-' || c == '.';
        out += plain ? c : '_';
    }
    return out.empty() ? std::string("_") : out;
}

// With no resource the defaults stay. Lines without '=' are skipped, keys and values are trimmed,
// any mode other than "always" or "never" means Ask, only "1" turns on "beside", and a later line
// overrides an earlier one.
TResumeOptions TResumeOptions::Parse(const std::optional<TBytes>& resource) {
    TResumeOptions options;
    if (!resource) return options;
    for (const std::string& line : SplitLines(std::string(resource->begin(), resource->end()))) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (key == "mode") {
            if (value == "always") options.Mode = TMode::Always;
            else if (value == "never") options.Mode = TMode::Never;
            else options.Mode = TMode::Ask;
        } else if (key == "beside") {
            options.BesideStatistics = value == "1";
        }
    }
    return options;
}

std::string TResumeOptions::Text() const {
    // Writes both keys as CRLF lines that Parse reads back.
    const char* mode = Mode == TMode::Always ? "always" : Mode == TMode::Never ? "never" : "ask";
    return std::string("mode=") + mode + "\r\nbeside=" + (BesideStatistics ? "1" : "0") + "\r\n";
}

TSessionResume::TSessionResume(TTestClient& engine) : Keeper(engine) {
    // Every new journal the keeper starts goes through CreateJournal, which may refuse by
    // returning null.
    Keeper.NewJournal = [this](TJournalHeader& header) { return CreateJournal(header); };
}

void TSessionResume::Configure(const TResumeOptions& options, const std::string& identity,
                               const std::string& packagePath, const std::string& statPath) {
    m_options = options;
    m_identity = identity;
    const std::string stat = Trim(statPath);
    // With "beside" set and a non-blank statistics path, journals go to a "journal" folder next to
    // the statistics file; otherwise they go under the user's data folder.
    m_folder = options.BesideStatistics && !stat.empty() ? (fs::path(stat).parent_path() / "journal").string()
                                                         : UserDataFolder() + "/journal";
    // The package size and CRC are stored in each header, so FindUnfinished can reject a journal
    // whose test has changed.
    m_fingerprinted = PackageFingerprint(packagePath, m_packageSize, m_packageCrc);
}

std::string TSessionResume::Folder() const { return m_folder; }

std::unique_ptr<TJournalFile> TSessionResume::CreateJournal(TJournalHeader& header) {
    // No identity or no fingerprint: a journal could never be matched to
    // this test again, so none is kept.
    if (m_identity.empty() || !m_fingerprinted || m_options.Mode == TResumeOptions::TMode::Never) return nullptr;
    std::error_code ec;
    if (!fs::exists(m_folder, ec)) {
        fs::create_directories(m_folder, ec);
        // A folder beside shared statistics is shared by its group, like the
        // statistics folder; the user's own is private.
        (void)::chmod(m_folder.c_str(), m_options.BesideStatistics ? 02770 : 0700);
    }
    header.TestIdentity = m_identity;
    header.PackageSize = m_packageSize;
    header.PackageCrc = m_packageCrc;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char time[40];
    // The name is built from the identity, computer, user, local time as YYYY-MM-DD_hh-mm-ss and
    // the process id, each part sanitised, with the .mxj extension.
    std::snprintf(time, sizeof time, "%04d-%02d-%02d_%02d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::string name = JournalNamePart(Utf8(m_identity)) + "_" + JournalNamePart(Utf8(header.ComputerName)) + "_" +
                             JournalNamePart(Utf8(header.UserName)) + "_" + time + "_" + std::to_string(::getpid()) +
                             kExtension;
    // Another account on another computer may have to go on with a journal
    // kept beside the statistics: its group may read and write it.
    return TJournalFile::Create(m_folder + "/" + name, header, m_options.BesideStatistics ? 0660 : 0600);
}

// Renames to path + "." + suffix; if that name is taken it tries suffix2 up to suffix999. It
// returns the new path, or an empty string if the rename failed.
std::string TSessionResume::SetAside(const std::string& path, const std::string& suffix) {
    std::string target = path + "." + suffix;
    std::error_code ec;
    for (int n = 2; fs::exists(target, ec) && n < 1000; ++n) target = path + "." + suffix + std::to_string(n);
    fs::rename(path, target, ec);
    return ec ? std::string() : target;
}

std::optional<TSessionResume::TCandidate> TSessionResume::FindUnfinished(std::vector<std::string>& notices) {
    std::error_code ec;
    // With no identity or no folder there is no candidate and no notice.
    if (m_identity.empty() || !fs::is_directory(m_folder, ec)) return std::nullopt;
    const std::string prefix = JournalNamePart(Utf8(m_identity)) + "_";
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(m_folder, ec)) {
        const std::string name = item.path().filename().string();
        // Only regular files that start with the sanitised identity and '_' and end in .mxj are
        // considered.
        if (item.is_regular_file(ec) && name.rfind(prefix, 0) == 0 && name.size() > 4 &&
            name.substr(name.size() - 4) == kExtension)
            files.push_back(item.path());
    }
    // The newest first: names carry the start time.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() > b.filename(); });
    std::optional<TCandidate> found;
    for (const fs::path& file : files) {
        const std::string path = file.string();
        // A journal still held by a running session is left untouched.
        if (TJournalFile::InUse(path)) continue;  // a session that still runs
        std::string error;
        // An unreadable journal, one from another test and one whose package has changed are each
        // renamed ".aside" with a notice; saved journals and ones where testing never began are
        // deleted without a word.
        std::optional<TJournalContent> content = ReadJournal(path, &error);
        const auto aside = [&](const std::string& why) {
            const std::string moved = SetAside(path, "aside");
            notices.push_back("Журнал прерванного сеанса " + file.filename().string() + " нельзя продолжить: " + why +
                              ". " + (moved.empty() ? "Переместить его не удалось." : "Он отложен: " + moved));
        };
        if (!content) {
            aside(Utf8(error));
            continue;
        }
        if (content->Saved) {
            // The session ended and its record is stored: nothing is left.
            fs::remove(file, ec);
            continue;
        }
        if (content->Header.TestIdentity != m_identity) {
            aside("он относится к другому тесту");
            continue;
        }
        if (content->Header.PackageSize != m_packageSize || content->Header.PackageCrc != m_packageCrc) {
            aside("тест изменился после сбоя");
            continue;
        }
        if (!content->Began) {
            // Stopped before testing began: there is nothing to go on with.
            fs::remove(file, ec);
            continue;
        }
        // Only the first acceptable journal in the sorted order is kept, but the loop goes on so
        // the rest are still cleaned up or set aside.
        if (!found) found = TCandidate{path, std::move(*content), {}};
    }
    // The login name is worked out only for the chosen candidate.
    if (found) found->LoginName = LoginNameOf(found->Content);
    return found;
}

}  // namespace mirvex
