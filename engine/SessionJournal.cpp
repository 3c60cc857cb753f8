// The session journal: its file, its reading, and recording and replaying a
// session through the engine's hooks.
#include "SessionJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "TestClient.h"
#include "protocol/PacketRegistry.h"
#include "scripting/Builtins.h"
#include "util/Coding.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"

namespace mirvex {
namespace {

constexpr char kMagic[8] = {'M', 'X', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr char kHeaderMark[] = "MIRVEX-JOURNAL";
// A record larger than this is damage, not a record.
constexpr std::uint32_t kMaxRecord = 64u << 20;

std::uint32_t Crc(const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32_z(crc32_z(0L, Z_NULL, 0), data, size));
}

TBytes EncodeHeader(const TJournalHeader& h) {
    TMemoryStream s;
    bool ok = WriteEnum(s, TJournalEntryKind::Header) && WriteString(s, kHeaderMark) && WriteInt32(s, h.Version) &&
              WriteString(s, h.TestIdentity) && WriteInt64(s, h.PackageSize) &&
              WriteInt32(s, static_cast<std::int32_t>(h.PackageCrc)) &&
              WriteInt64(s, static_cast<std::int64_t>(h.Seed)) && WriteDouble(s, h.Started) &&
              WriteString(s, h.UserName) && WriteString(s, h.ComputerName) && WriteString(s, h.OsVersionText) &&
              WriteInt32(s, h.ScreenWidth) && WriteInt32(s, h.ScreenHeight);
    (void)ok;  // a memory stream always takes its bytes
    return s.TakeBytes();
}

bool DecodeHeader(TMemoryStream& s, TJournalHeader& h) {
    std::string mark;
    std::int32_t crc = 0;
    std::int64_t seed = 0;
    return ReadString(s, mark) && mark == kHeaderMark && ReadInt32(s, h.Version) && h.Version >= 1 &&
           h.Version <= kJournalVersion &&
           ReadString(s, h.TestIdentity) && ReadInt64(s, h.PackageSize) && ReadInt32(s, crc) &&
           (h.PackageCrc = static_cast<std::uint32_t>(crc), ReadInt64(s, seed)) &&
           (h.Seed = static_cast<std::uint64_t>(seed), ReadDouble(s, h.Started)) && ReadString(s, h.UserName) &&
           ReadString(s, h.ComputerName) && ReadString(s, h.OsVersionText) && ReadInt32(s, h.ScreenWidth) &&
           ReadInt32(s, h.ScreenHeight);
}

TBytes EncodeEntry(const TJournalEntry& e) {
    TMemoryStream s;
    bool ok = WriteEnum(s, e.Kind) && WriteDouble(s, e.Time);
    switch (e.Kind) {
        case TJournalEntryKind::Packet: ok = ok && WriteInt64(s, e.Seq) && WriteBytes(s, e.Packet); break;
        case TJournalEntryKind::Effect:
            ok = ok && WriteEnum(s, e.Effect) && WriteInt64(s, e.Number) && WriteString(s, e.Text);
            break;
        case TJournalEntryKind::Heartbeat:
            ok = ok && WriteInt32(s, e.TestSeconds) && WriteInt32(s, e.QuestionSeconds);
            break;
        case TJournalEntryKind::Resumed: ok = ok && WriteDouble(s, e.FailureTime); break;
        default: break;
    }
    (void)ok;
    return s.TakeBytes();
}

bool DecodeEntry(TMemoryStream& s, TJournalEntry& e) {
    if (!ReadEnum(s, e.Kind) || !ReadDouble(s, e.Time)) return false;
    switch (e.Kind) {
        case TJournalEntryKind::Packet: return ReadInt64(s, e.Seq) && ReadBytes(s, e.Packet);
        case TJournalEntryKind::Effect: return ReadEnum(s, e.Effect) && ReadInt64(s, e.Number) && ReadString(s, e.Text);
        case TJournalEntryKind::Heartbeat: return ReadInt32(s, e.TestSeconds) && ReadInt32(s, e.QuestionSeconds);
        case TJournalEntryKind::Resumed: return ReadDouble(s, e.FailureTime);
        case TJournalEntryKind::Saved:
        case TJournalEntryKind::Began: return true;
        default: return false;
    }
}

// Length, CRC and payload.
TBytes Frame(const TBytes& payload) {
    TMemoryStream s;
    bool ok = WriteInt32(s, static_cast<std::int32_t>(payload.size())) &&
              WriteInt32(s, static_cast<std::int32_t>(Crc(payload.data(), payload.size()))) &&
              s.Write(payload.data(), static_cast<std::int64_t>(payload.size())) ==
                  static_cast<std::int64_t>(payload.size());
    (void)ok;
    return s.TakeBytes();
}

bool WriteAll(int fd, const TBytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// An open-file-description write lock on the whole file.
bool LockFile(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void SyncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    (void)::fsync(dir);
    ::close(dir);
}

std::string TimeText(TDateTime t) {
    const TFormatSettings& fs = FormatSettings();
    return FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, t);
}

}  // namespace

// ------------------------------------------------------------------- file

TBytes JournalRecord(const TBytes& payload) { return Frame(payload); }

std::optional<TJournalContent> ReadJournal(const std::string& path, std::string* error) {
    const auto fail = [error](const char* utf8) -> std::optional<TJournalContent> {
        if (error) *error = Cp1251(utf8);
        return std::nullopt;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("файл журнала не читается");
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < sizeof kMagic || !std::equal(kMagic, kMagic + sizeof kMagic, all.begin()))
        return fail("это не журнал сеанса");
    TJournalContent content;
    std::size_t at = sizeof kMagic;
    bool header = false;
    while (at < all.size()) {
        if (all.size() - at < 8) {
            content.Cut = true;
            break;
        }
        const auto* p = reinterpret_cast<const std::uint8_t*>(all.data() + at);
        const std::uint32_t length = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        const std::uint32_t crc = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<std::uint32_t>(p[7]) << 24);
        if (length > kMaxRecord || all.size() - at - 8 < length || Crc(p + 8, length) != crc) {
            content.Cut = true;
            break;
        }
        TMemoryStream s(p + 8, length);
        if (!header) {
            TJournalEntryKind kind{};
            if (!ReadEnum(s, kind) || kind != TJournalEntryKind::Header || !DecodeHeader(s, content.Header))
                return fail("заголовок журнала повреждён");
            header = true;
        } else {
            TJournalEntry entry;
            if (!DecodeEntry(s, entry)) {
                content.Cut = true;
                break;
            }
            if (entry.Kind == TJournalEntryKind::Saved) content.Saved = true;
            if (entry.Kind == TJournalEntryKind::Began) content.Began = true;
            content.Entries.push_back(std::move(entry));
        }
        at += 8 + length;
        content.ValidBytes = static_cast<std::int64_t>(at);
    }
    if (!header) return fail("журнал оборван до конца своего заголовка");
    return content;
}

bool PackageFingerprint(const std::string& path, std::int64_t& size, std::uint32_t& crc) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    uLong value = crc32_z(0L, Z_NULL, 0);
    size = 0;
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize n = in.gcount();
        if (n <= 0) break;
        value = crc32_z(value, reinterpret_cast<const Bytef*>(buffer), static_cast<z_size_t>(n));
        size += n;
    }
    crc = static_cast<std::uint32_t>(value);
    return !in.bad();
}

TJournalFile::~TJournalFile() {
    if (m_fd >= 0) ::close(m_fd);
}

std::unique_ptr<TJournalFile> TJournalFile::Create(const std::string& path, const TJournalHeader& header,
                                                   unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    // The umask may have taken bits a shared folder's journal needs.
    (void)::fchmod(fd, static_cast<mode_t>(mode));
    std::unique_ptr<TJournalFile> file(new TJournalFile(path, fd));
    TBytes start(kMagic, kMagic + sizeof kMagic);
    const TBytes head = Frame(EncodeHeader(header));
    start.insert(start.end(), head.begin(), head.end());
    if (!LockFile(fd) || !WriteAll(fd, start) || ::fdatasync(fd) != 0) {
        (void)file->Remove();
        return nullptr;
    }
    SyncFolderOf(path);
    return file;
}

std::unique_ptr<TJournalFile> TJournalFile::Continue(const std::string& path, std::int64_t validBytes) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::unique_ptr<TJournalFile> file(new TJournalFile(path, fd));
    // A record cut off by the crash goes, so that new ones follow whole ones.
    if (!LockFile(fd) || ::ftruncate(fd, validBytes) != 0 || ::lseek(fd, 0, SEEK_END) < 0 || ::fdatasync(fd) != 0)
        return nullptr;
    return file;
}

bool TJournalFile::InUse(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool TJournalFile::Append(const TJournalEntry& entry) {
    const TBytes payload = EncodeEntry(entry);
    // A record the reader would take for damage (a file a script read that
    // is larger than a record may be) is not written: the journal fails.
    if (payload.size() > kMaxRecord) return false;
    return m_fd >= 0 && WriteAll(m_fd, Frame(payload)) && ::fdatasync(m_fd) == 0;
}

bool TJournalFile::Remove() {
    const bool removed = ::unlink(m_path.c_str()) == 0;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    return removed;
}

TResumeTiming ResumeTimingOf(const TJournalContent& content) {
    TResumeTiming t;
    t.FailureTime = content.Header.Started;
    TDateTime lastPacket = content.Header.Started;
    const TJournalEntry* beat = nullptr;
    for (const TJournalEntry& e : content.Entries) {
        t.FailureTime = std::max(t.FailureTime, e.Time);
        if (e.Kind == TJournalEntryKind::Packet) lastPacket = e.Time;
        if (e.Kind == TJournalEntryKind::Heartbeat) beat = &e;
        if (e.Kind == TJournalEntryKind::Resumed) t.EarlierDowntimeDays += std::max(0.0, e.Time - e.FailureTime);
    }
    const auto seconds = [](double days) { return static_cast<std::int32_t>(std::lround(std::max(0.0, days) * 86400.0)); };
    // The window's own counters are the truth up to the last heartbeat; the
    // clock covers what came after it.
    if (beat) {
        t.TestSeconds = beat->TestSeconds + seconds(t.FailureTime - beat->Time);
        t.QuestionSeconds = beat->Time >= lastPacket ? beat->QuestionSeconds + seconds(t.FailureTime - beat->Time)
                                                     : seconds(t.FailureTime - lastPacket);
    } else {
        t.TestSeconds = seconds(t.FailureTime - content.Header.Started - t.EarlierDowntimeDays);
        t.QuestionSeconds = seconds(t.FailureTime - lastPacket);
    }
    return t;
}

TJournalEffect JournalEffectOf(script::TScriptEffect kind) {
    using S = script::TScriptEffect;
    switch (kind) {
        case S::FileWrite: return TJournalEffect::FileWrite;
        case S::FileAppend: return TJournalEffect::FileAppend;
        case S::FileRead: return TJournalEffect::FileRead;
        case S::FileExists: return TJournalEffect::FileExists;
        case S::FileDelete: return TJournalEffect::FileDelete;
        case S::FileRename: return TJournalEffect::FileRename;
        case S::FolderCreate: return TJournalEffect::FolderCreate;
        case S::FolderRemove: return TJournalEffect::FolderRemove;
        case S::FolderChange: return TJournalEffect::FolderChange;
        case S::CurrentFolder: return TJournalEffect::CurrentFolder;
        case S::FileSearch: return TJournalEffect::FileSearch;
    }
    return TJournalEffect::FileSearch;  // unreachable: every kind is listed
}

// ----------------------------------------------------------------- keeper

TSessionJournal::TSessionJournal(TTestClient& engine) : m_engine(engine) { m_engine.Journal = this; }

TSessionJournal::~TSessionJournal() {
    if (m_engine.Journal == this) m_engine.Journal = nullptr;
    if (m_replaying) SetFixedNow(std::nullopt);
    script::SetScriptRandomizeSource(nullptr);
}

void TSessionJournal::SeedSession(TTestClient& engine, std::uint64_t seed) {
    // Invariant: every random number of the session comes from this seed:
    // the engine's choices, the scripts' Random, and Randomize's new seeds.
    engine.Random.seed(seed);
    script::SeedScriptRandom(seed ^ 0x9E3779B97F4A7C15ull);
    script::SetScriptRandomizeSource([&engine] { return static_cast<std::uint64_t>(engine.Random()); });
}

void TSessionJournal::Seed(std::uint64_t seed) { SeedSession(m_engine, seed); }

void TSessionJournal::StartRecording(std::unique_ptr<TJournalFile> file, const TJournalHeader& header) {
    m_file = std::move(file);
    m_sends.clear();
    m_sendCount = 0;
    m_began = false;
    Seed(header.Seed);
}

void TSessionJournal::Append(TJournalEntry entry) {
    if (!m_file || m_replaying) return;
    entry.Time = entry.Time != 0 ? entry.Time : Now();
    // A journal that can no longer be written is given up: the session goes
    // on, only without the means to be resumed. The file goes too: a replay
    // of it would act again on what it no longer records.
    if (!m_file->Append(entry)) {
        (void)m_file->Remove();
        m_file.reset();
    }
}

void TSessionJournal::Heartbeat(std::int32_t testSeconds, std::int32_t questionSeconds) {
    TJournalEntry e;
    e.Kind = TJournalEntryKind::Heartbeat;
    e.TestSeconds = testSeconds;
    e.QuestionSeconds = questionSeconds;
    Append(e);
}

void TSessionJournal::RecordSaved() {
    if (!m_file || m_replaying) return;
    TJournalEntry e;
    e.Kind = TJournalEntryKind::Saved;
    Append(e);
    if (m_file) (void)m_file->Remove();
    m_file.reset();
}

void TSessionJournal::SessionEnded(bool recordSaved) {
    // A journal that reaches the end of its run (the program stopped while
    // finishing) finishes it now, and then goes like any other.
    if (m_replaying) GoLive();
    if (recordSaved) RecordSaved();
    else Discard();
}

void TSessionJournal::Discard() {
    if (m_file) (void)m_file->Remove();
    m_file.reset();
}

bool TSessionJournal::Send(const TPacketTestFromServer& packet, const std::function<bool()>& deliver) {
    const bool login = dynamic_cast<const TServerPleaseLogin*>(&packet) != nullptr;
    // A login asked for anew from the start (the last one was cancelled)
    // begins again: a journal that never got past its login goes.
    if (!m_replaying && login && m_sends.empty() && m_file && !m_began) Discard();
    // A login request while no journal is open begins a session: its
    // journal starts here, with this send as the first.
    if (!m_replaying && !m_file && NewJournal && login) {
        TJournalHeader header;
        header.Seed = std::random_device{}() * 0x100000001ull ^ std::random_device{}();
        header.Started = Now();
        header.UserName = m_engine.Hello.UserName;
        header.ComputerName = m_engine.Hello.ComputerName;
        header.OsVersionText = m_engine.Hello.OsVersionText;
        header.ScreenWidth = m_engine.Hello.ScreenWidth;
        header.ScreenHeight = m_engine.Hello.ScreenHeight;
        if (auto file = NewJournal(header)) StartRecording(std::move(file), header);
    }
    if (!m_replaying && m_file && !m_began && dynamic_cast<const TServerPleasePrepareToTest*>(&packet)) {
        TJournalEntry began;
        began.Kind = TJournalEntryKind::Began;
        Append(began);
        m_began = true;
    }
    const std::int64_t seq = ++m_sendCount;
    const auto* request = dynamic_cast<const TServerRequestPacket*>(&packet);
    m_sends.push_back({seq, request ? request->RequestId : 0});
    bool delivered = true;
    if (m_replaying && NextPacketOrEffect()) {
        // The session went on past this packet: the user interface saw it
        // then; what it answered is in the journal.
        if (OnReplayedPacket) OnReplayedPacket(packet);
        DeliverAt(seq);
    } else {
        if (m_replaying) GoLive();
        delivered = deliver();
    }
    m_sends.pop_back();
    return delivered;
}

void TSessionJournal::Received(const TPacket& packet) {
    if (m_replaying || !m_file) return;
    TJournalEntry e;
    e.Kind = TJournalEntryKind::Packet;
    e.Seq = m_sends.empty() ? 0 : m_sends.back().Seq;
    TMemoryStream image;
    if (!WriteByte(image, packet.PacketType()) || !packet.SaveToStream(image)) return;
    e.Packet = image.TakeBytes();
    // Written and on the disk before the engine acts on the packet.
    Append(e);
}

IEngineJournal::TResult TSessionJournal::Effect(TJournalEffect kind, const std::function<TResult()>& perform) {
    return Keep(kind, perform, nullptr);
}

IEngineJournal::TResult TSessionJournal::Effect(script::TScriptEffect kind, const std::function<TResult()>& perform,
                                                const std::function<void(const TResult&)>& replayed) {
    const TJournalEffect journalKind = JournalEffectOf(kind);
    if (m_replaying && m_content && m_content->Header.Version < 2) {
        // Written when these routines were not journaled: where the journal
        // holds no result, the routine runs again, as it did for the program
        // that wrote it (the part recorded since it was resumed here holds
        // them).
        const TJournalEntry* e = NextPacketOrEffect();
        if (!e || e->Kind != TJournalEntryKind::Effect || e->Effect != journalKind) return perform();
    }
    return Keep(journalKind, perform, replayed);
}

IEngineJournal::TResult TSessionJournal::Keep(TJournalEffect kind, const std::function<TResult()>& perform,
                                              const std::function<void(const TResult&)>& replayed) {
    if (m_replaying) {
        const TJournalEntry* e = NextPacketOrEffect();
        if (e && e->Kind == TJournalEntryKind::Effect && e->Effect == kind) {
            ++m_next;
            // The clock stands where the effect had ended: a script that
            // times a program it waited for sees the time it took.
            SetFixedNow(e->Time);
            const TResult result{e->Number, e->Text};
            if (replayed) replayed(result);
            return result;
        }
        // The engine asks for something the journal does not hold here: it
        // has parted from the recorded session, which goes on live.
        m_diverged = true;
        GoLive();
    }
    const TResult result = perform();
    TJournalEntry e;
    e.Kind = TJournalEntryKind::Effect;
    e.Effect = kind;
    e.Number = result.Number;
    e.Text = result.Text;
    // On the disk before the script goes on: a crash after this point
    // replays the result instead of acting again.
    Append(e);
    return result;
}

const TJournalEntry* TSessionJournal::NextPacketOrEffect() {
    if (!m_content) return nullptr;
    while (m_next < m_content->Entries.size()) {
        const TJournalEntry& e = m_content->Entries[m_next];
        if (e.Kind == TJournalEntryKind::Packet || e.Kind == TJournalEntryKind::Effect) return &e;
        // An earlier resumption is part of the session's log as it stood.
        if (e.Kind == TJournalEntryKind::Resumed && m_engine.Process.Running) {
            SetFixedNow(e.Time);
            m_engine.Process.AddLog(
                1, Format(Cp1251("Сеанс продолжен после сбоя. Время сбоя: %s"), {TimeText(e.FailureTime)}));
        }
        ++m_next;
    }
    return nullptr;
}

void TSessionJournal::DeliverAt(std::int64_t seq) {
    while (m_replaying) {
        const TJournalEntry* e = NextPacketOrEffect();
        if (!e || e->Kind != TJournalEntryKind::Packet || e->Seq != seq) return;
        ++m_next;
        if (!DeliverEntry(*e)) return;
    }
}

bool TSessionJournal::DeliverEntry(const TJournalEntry& entry) {
    TMemoryStream image(entry.Packet);
    std::uint8_t type = 0;
    const TPacketClass* packetClass = ReadByte(image, type) ? PacketsToServer().Find(type) : nullptr;
    std::unique_ptr<TPacket> packet = packetClass ? packetClass->Create() : nullptr;
    if (!packet || !packet->LoadFromStream(image)) {
        m_diverged = true;
        GoLive();
        return false;
    }
    // A reply answers the request of the send it arrived in; this run's
    // request carries an identifier of its own.
    if (auto* reply = dynamic_cast<TClientRespond*>(packet.get()))
        for (const TSend& send : m_sends)
            if (send.Seq == entry.Seq && send.RequestId != 0) reply->RequestId = send.RequestId;
    SetFixedNow(entry.Time);
    m_engine.HandlePacket(packet);
    return true;
}

bool TSessionJournal::Replay(const TJournalContent& content, std::unique_ptr<TJournalFile> file,
                             const std::function<void()>& start) {
    m_content = &content;
    m_next = 0;
    m_replaying = true;
    m_diverged = false;
    m_file = std::move(file);
    m_sends.clear();
    m_sendCount = 0;
    m_began = content.Began;
    m_timing = ResumeTimingOf(content);
    const TJournalHeader& h = content.Header;
    Seed(h.Seed);
    // The session keeps the machine it began on.
    m_engine.Hello.UserName = h.UserName;
    m_engine.Hello.ComputerName = h.ComputerName;
    m_engine.Hello.OsVersionText = h.OsVersionText;
    m_engine.Hello.ScreenWidth = h.ScreenWidth;
    m_engine.Hello.ScreenHeight = h.ScreenHeight;
    SetFixedNow(h.Started);
    start();
    while (m_replaying) {
        const TJournalEntry* e = NextPacketOrEffect();
        if (!e) break;
        if (e->Kind != TJournalEntryKind::Packet || e->Seq != 0) {
            m_diverged = true;
            break;
        }
        ++m_next;
        if (!DeliverEntry(*e)) break;
    }
    if (m_replaying) GoLive();
    m_content = nullptr;
    return !m_diverged;
}

void TSessionJournal::GoLive() {
    if (!m_replaying) return;
    m_replaying = false;
    SetFixedNow(std::nullopt);
    const TDateTime now = Now();
    TJournalEntry resumed;
    resumed.Kind = TJournalEntryKind::Resumed;
    resumed.Time = now;
    resumed.FailureTime = m_timing.FailureTime;
    Append(resumed);
    TTestingProcessInfo& process = m_engine.Process;
    if (process.Running) {
        process.DowntimeDays = m_timing.EarlierDowntimeDays + std::max(0.0, now - m_timing.FailureTime);
        process.AddLog(1, Format(Cp1251("Сеанс продолжен после сбоя. Время сбоя: %s"), {TimeText(m_timing.FailureTime)}));
    }
    if (OnLive) OnLive();
}

}  // namespace mirvex
