// Resuming testing sessions cut off by a crash or a power cut: where the
// journals of this test live, which of them can be offered, and what is set
// aside. The host keeps one TSessionResume beside its engine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/SessionJournal.h"
#include "util/Stream.h"

namespace mirvex {

// The bundle's resource "RESUME": lines "mode=ask|always|never" and
// "beside=0|1". Without the resource: ask, journals in the user's data
// folder.
struct TResumeOptions {
    enum class TMode { Ask, Always, Never };
    TMode Mode = TMode::Ask;
    // Journals beside the statistics file, so that a session can be resumed
    // on another computer (and by another account).
    bool BesideStatistics = false;

    static TResumeOptions Parse(const std::optional<TBytes>& resource);
    // The resource's text for these options.
    std::string Text() const;
};

class TSessionResume {
public:
    explicit TSessionResume(TTestClient& engine);

    TSessionJournal Keeper;

    // The test whose journals these are (identity in code page 1251), its
    // package file and the statistics file (for journals kept beside it).
    void Configure(const TResumeOptions& options, const std::string& identity, const std::string& packagePath,
                   const std::string& statPath);
    const TResumeOptions& Options() const { return m_options; }
    // The folder of this test's journals (native path).
    std::string Folder() const;

    struct TCandidate {
        std::string Path;
        TJournalContent Content;
        std::string LoginName;  // who logged in, code page 1251; empty without a login
    };
    // The newest journal of an unfinished session of this test that no
    // running program holds. Journals that cannot be resumed (damaged, of
    // another test or of a package that has changed since) are set aside,
    // each with a Russian line for the user in `notices`; journals of
    // finished sessions are removed.
    std::optional<TCandidate> FindUnfinished(std::vector<std::string>& notices);
    // Renames a journal out of the way ("<name>.<suffix>"); the new path,
    // or empty when it could not be moved.
    static std::string SetAside(const std::string& path, const std::string& suffix);

private:
    std::unique_ptr<TJournalFile> CreateJournal(TJournalHeader& header);

    TResumeOptions m_options;
    std::string m_identity;
    std::string m_folder;
    std::int64_t m_packageSize = 0;
    std::uint32_t m_packageCrc = 0;
    bool m_fingerprinted = false;
};

// A file-name part of a text: characters that do not belong in a name
// become "_".
std::string JournalNamePart(const std::string& utf8);

}  // namespace mirvex
