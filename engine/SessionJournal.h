// The journal of one testing session, kept so that a session cut off by a
// crash or a power cut can be rebuilt exactly and continued.
//
// The engine is deterministic given its random seed and the packets the
// user interface sends it: the journal records the seed, every packet the
// engine receives (with the moment it arrived and where in the engine's own
// sends it arrived), and the result of every outside effect a script
// causes (a program's exit code, a read of the local settings file, each
// file routine's outcome and what it read). A
// replay feeds the packets back at the same points, with the clock fixed at
// the recorded moments, serves the effects from the journal instead of
// repeating them, and hands the session over to the real user interface
// where the journal ends.
//
// File layout: the 8 bytes "MXJOURN1", then records, each an uint32
// payload length, the payload's CRC-32 and the payload. A payload starts
// with its kind byte; the first record is the header. A record cut off by
// a crash (short, or with a wrong CRC) ends the journal: everything before
// it is read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/PacketTestFromServer.h"
#include "protocol/PacketTestToServer.h"
#include "scripting/ScriptEffects.h"
#include "util/DateTime.h"
#include "util/Stream.h"

namespace mirvex {

class TTestClient;

enum class TJournalEntryKind : std::uint8_t {
    Header = 0,
    Packet = 1,     // a packet from the user interface
    Effect = 2,     // the result of a script's outside effect
    Heartbeat = 3,  // the session is alive, with the window's time counters
    Resumed = 4,    // the session went on after a failure
    Saved = 5,      // the session's record is stored: nothing to resume
    Began = 6,      // testing began (the login is behind): worth resuming
};

// Stored as one byte: a value once written keeps its meaning. The file
// routines' kinds hold what script::TScriptEffect says of each; their
// acts are not repeated by a replay, their reads are served from the
// journal.
enum class TJournalEffect : std::uint8_t {
    Program = 1,     // a program run on the engine's side: its exit code
    IniRead = 2,     // a value read from the local script settings file
    IniWrite = 3,    // a value written there (not repeated by a replay)
    FileWrite = 4,
    FileAppend = 5,
    FileRead = 6,
    FileExists = 7,
    FileDelete = 8,
    FileRename = 9,
    FolderCreate = 10,
    FolderRemove = 11,
    FolderChange = 12,
    CurrentFolder = 13,
    FileSearch = 14,
};
TJournalEffect JournalEffectOf(script::TScriptEffect kind);

// The journal's layout version. 1: the scripts' file routines were not
// journaled (a replay of such a journal runs them again, as the program
// that wrote it did); 2: they are.
constexpr std::int32_t kJournalVersion = 2;

struct TJournalHeader {
    std::int32_t Version = kJournalVersion;
    std::string TestIdentity;  // code page 1251
    std::int64_t PackageSize = 0;
    std::uint32_t PackageCrc = 0;
    std::uint64_t Seed = 0;
    TDateTime Started = 0;
    // The machine and account the session began on, as the engine saw them.
    std::string UserName, ComputerName, OsVersionText;
    std::int32_t ScreenWidth = 0, ScreenHeight = 0;
};

struct TJournalEntry {
    TJournalEntryKind Kind = TJournalEntryKind::Packet;
    TDateTime Time = 0;
    // Packet: the engine's send in progress when it arrived (numbered from
    // 1 in the order of the session's sends), 0 when none was.
    std::int64_t Seq = 0;
    TBytes Packet;  // type byte and tanker block, as on the connection
    // Effect.
    TJournalEffect Effect = TJournalEffect::Program;
    std::int64_t Number = 0;
    std::string Text;
    // Heartbeat: seconds the window had counted for the test and for the
    // question on screen.
    std::int32_t TestSeconds = 0, QuestionSeconds = 0;
    // Resumed: when the session had stopped.
    TDateTime FailureTime = 0;
};

struct TJournalContent {
    TJournalHeader Header;
    std::vector<TJournalEntry> Entries;
    // Bytes of whole records, header and magic included.
    std::int64_t ValidBytes = 0;
    // Something after the last whole record was cut off or damaged.
    bool Cut = false;
    bool Saved = false;
    // Testing began before the journal ended.
    bool Began = false;
};

// Reads a journal up to its last whole record; none when the file cannot
// be read or its header is not whole (the reason in `error`, in Russian).
std::optional<TJournalContent> ReadJournal(const std::string& path, std::string* error = nullptr);

// One record as the file holds it: length, CRC-32 and the payload (for the
// fuzz target, which writes payloads of its own).
TBytes JournalRecord(const TBytes& payload);

// The size and CRC-32 of a package file, which a journal must match.
bool PackageFingerprint(const std::string& path, std::int64_t& size, std::uint32_t& crc);

// The open journal file of a running session: appends each record and
// flushes it to the disk before returning, and holds a lock on the file so
// that another program sees the session is alive.
class TJournalFile {
public:
    ~TJournalFile();
    TJournalFile(const TJournalFile&) = delete;
    TJournalFile& operator=(const TJournalFile&) = delete;

    // A new journal with its header, created with `mode` whatever the umask;
    // null when it cannot be created (an existing file is never replaced).
    static std::unique_ptr<TJournalFile> Create(const std::string& path, const TJournalHeader& header,
                                                unsigned mode = 0600);
    // An existing journal to go on with: cut back to its whole records and
    // locked; null when it cannot be opened or another program holds it.
    static std::unique_ptr<TJournalFile> Continue(const std::string& path, std::int64_t validBytes);
    // Whether a program holds the journal of a running session.
    static bool InUse(const std::string& path);

    bool Append(const TJournalEntry& entry);
    const std::string& Path() const { return m_path; }
    // Closes and deletes the file.
    bool Remove();

private:
    TJournalFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    std::string m_path;
    int m_fd;
};

// How much time a resumed session had used, from its journal.
struct TResumeTiming {
    TDateTime FailureTime = 0;       // the last moment the session was alive
    std::int32_t TestSeconds = 0;    // counted for the whole test before it
    std::int32_t QuestionSeconds = 0;  // counted for the question on screen
    double EarlierDowntimeDays = 0;  // failures resumed before this one
};
TResumeTiming ResumeTimingOf(const TJournalContent& content);

// What the engine calls around its packets and its outside effects while a
// journal is kept; the scripts' file routines act through it too.
class IEngineJournal : public script::IScriptEffects {
public:
    virtual ~IEngineJournal() = default;
    // Around each packet the engine sends; `deliver` hands it to the user
    // interface.
    virtual bool Send(const TPacketTestFromServer& packet, const std::function<bool()>& deliver) = 0;
    // A packet from the user interface, before the engine acts on it.
    virtual void Received(const TPacket& packet) = 0;
    // An outside effect: `perform` runs it and gives its number and text;
    // a replay gives the recorded result without running it.
    using TResult = script::TEffectResult;
    virtual TResult Effect(TJournalEffect kind, const std::function<TResult()>& perform) = 0;
    using script::IScriptEffects::Effect;
    // The run is over: its record was handed to the host, or kept out of
    // the statistics on purpose.
    virtual void SessionEnded(bool recordSaved) = 0;
};

// Keeps the journal of the engine's sessions: records a new session, or
// replays a journal and then goes on recording into it.
class TSessionJournal : public IEngineJournal {
public:
    explicit TSessionJournal(TTestClient& engine);
    ~TSessionJournal() override;

    // Seeds every random source of a session: the engine's choices, the
    // scripts' Random and Randomize's new seeds.
    static void SeedSession(TTestClient& engine, std::uint64_t seed);

    // Starts recording a session: seeds the engine's and the scripts' random
    // numbers from `header.Seed` and writes into `file`.
    void StartRecording(std::unique_ptr<TJournalFile> file, const TJournalHeader& header);

    // Replays `content`: seeds and clock as recorded, `start` begins the
    // session as it began (a login request), then every recorded packet is
    // delivered where it first arrived. Where the journal ends the session
    // goes live: packets reach the user interface and recording goes on into
    // `file`. False when the engine did not follow the journal (the rest is
    // then live from where it parted).
    bool Replay(const TJournalContent& content, std::unique_ptr<TJournalFile> file, const std::function<void()>& start);

    // While replaying: the packets the user interface would have received,
    // for state it keeps (a window's question list); none are delivered.
    std::function<void(const TPacketTestFromServer&)> OnReplayedPacket;
    // When a replay hands the session over to the user interface, just
    // before the first packet it receives.
    std::function<void()> OnLive;
    // Opens the journal of a session that is starting (at its login
    // request): the header carries the seed, the start and the machine; the
    // callback adds the test's identity and creates the file, or gives none
    // and the session keeps no journal.
    std::function<std::unique_ptr<TJournalFile>(TJournalHeader& header)> NewJournal;
    // The time the replayed session had used before it stopped.
    const TResumeTiming& Timing() const { return m_timing; }

    bool Replaying() const { return m_replaying; }
    bool Recording() const { return m_file != nullptr; }
    // The window is alive; its counters go into the journal.
    void Heartbeat(std::int32_t testSeconds, std::int32_t questionSeconds);
    // The session's record is stored: the journal goes.
    void RecordSaved();
    // The session ended without a record: the journal goes.
    void Discard();

    // ---- IEngineJournal
    bool Send(const TPacketTestFromServer& packet, const std::function<bool()>& deliver) override;
    void Received(const TPacket& packet) override;
    TResult Effect(TJournalEffect kind, const std::function<TResult()>& perform) override;
    void SessionEnded(bool recordSaved) override;
    // ---- script::IScriptEffects
    TResult Effect(script::TScriptEffect kind, const std::function<TResult()>& perform,
                   const std::function<void(const TResult&)>& replayed) override;

private:
    void Seed(std::uint64_t seed);
    void Append(TJournalEntry entry);
    // Delivers the recorded packets that arrived during send `seq`.
    void DeliverAt(std::int64_t seq);
    bool DeliverEntry(const TJournalEntry& entry);
    const TJournalEntry* NextPacketOrEffect();
    TResult Keep(TJournalEffect kind, const std::function<TResult()>& perform,
                 const std::function<void(const TResult&)>& replayed);
    void GoLive();

    TTestClient& m_engine;
    std::unique_ptr<TJournalFile> m_file;
    // Sends in progress, innermost last, with the request each carried.
    struct TSend {
        std::int64_t Seq;
        std::int32_t RequestId;
    };
    std::vector<TSend> m_sends;
    std::int64_t m_sendCount = 0;
    bool m_began = false;
    // Replay state.
    bool m_replaying = false;
    bool m_diverged = false;
    const TJournalContent* m_content = nullptr;
    std::size_t m_next = 0;
    TResumeTiming m_timing;
};

}  // namespace mirvex
