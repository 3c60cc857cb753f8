// Test packages.
#include "ZipTest.h"

#include "util/Coding.h"
#include "util/Cp1251.h"
#include "util/FormatSettings.h"

namespace mirvex {
namespace {

constexpr const char* kCatalogueEntry = "Settings.ini";
constexpr const char* kSettingsEntry = "Settings.bin";

}  // namespace

// m_settings is never null: the constructor, Clear and LoadCatalogue each put a fresh object
// there, and Settings() dereferences it.
TZipTest::TZipTest() : m_settings(std::make_unique<TTestSettings>()) {}

void TZipTest::Clear() {
    m_catalogue.clear();
    m_ini.Clear();
    // A fresh object: every field at its default.
    m_settings = std::make_unique<TTestSettings>();
    m_buffer.Clear();
}

// The first error wins: later failures leave it as it is until ClearLastError or Open resets it.
void TZipTest::SetError(TPackageError error) {
    if (m_lastError == TPackageError::None) m_lastError = error;
}

void TZipTest::Progress() {
    if (OnProgress) OnProgress(100);
}

bool TZipTest::Open(const std::string& path, const std::string& password, bool withSettings) {
    Close(false);
    // Writable before loading, so ReadEntry is not refused because of the state of the package
    // closed just before.
    m_protection = TProtectionState::Writable;
    m_lastError = TPackageError::None;
    m_path = path;
    (void)password;  // packages carry no encrypted entries
    if (!m_archive.Open(path).Ok()) {
        SetError(TPackageError::OpenFailed);
    } else if (!LoadCatalogue(withSettings)) {
        SetError(TPackageError::EntryRead);
    }
    // Example: Extract reports a password error, so ReadEntry sets Password, LoadCatalogue fails,
    // its EntryRead is ignored, and the state becomes PasswordError.
    switch (m_lastError) {
        case TPackageError::OpenFailed:
        case TPackageError::EntryRead: m_protection = TProtectionState::NotOpened; break;
        case TPackageError::Password: m_protection = TProtectionState::PasswordError; break;
        default: ReadProtection(); break;
    }
    Progress();
    return m_lastError == TPackageError::None;
}

// The guard's destructor runs even when Save throws ETestAccess, so the object is cleared and the
// archive closed either way; the result of Save is not reported.
void TZipTest::Close(bool writeBack) {
    struct ClearOnExit {
        TZipTest& self;
        ~ClearOnExit() {
            self.Clear();
            self.m_archive.Close();
            self.m_path.clear();
        }
    } clear{*this};
    if (m_archive.IsOpen() && writeBack) Save();
}

// Each key of "Main" holds a question's entry name, which also names the section that holds its
// fields; a missing field takes the default given here.
bool TZipTest::LoadCatalogue(bool withSettings) {
    if (!ReadEntry(kCatalogueEntry)) return false;
    m_ini.SetText(std::string_view(reinterpret_cast<const char*>(m_buffer.Data()), static_cast<std::size_t>(m_buffer.Size())));
    const TIniText::TSectionReader main = m_ini.Reader("Main");
    const TStringList names = m_ini.ReadSection("Main");
    m_catalogue.reserve(names.size());
    for (const std::string& line : names) {
        TFullQuestionInfo info;
        info.EntryName = main.ReadString(line, "");
        const TIniText::TSectionReader entry = m_ini.Reader(info.EntryName);
        info.TurnOn = entry.ReadBool("TurnOn", true);
        info.Category = entry.ReadInteger("Category", 0);
        info.Ticket = entry.ReadInteger("Ticket", 0);
        info.Text = entry.ReadString("Text", "");
        info.Prio = entry.ReadInteger("Prio", 1);
        m_catalogue.push_back(std::move(info));
    }
    // Recorded before the settings are read, so Save writes "Settings.bin" back only for packages
    // opened with settings.
    m_settingsLoaded = withSettings;
    if (!withSettings) return true;
    if (!ReadEntry(kSettingsEntry)) {
        m_settings = std::make_unique<TTestSettings>();
        return false;
    }
    // A settings block that does not load keeps what was read of it.
    (void)m_settings->LoadFromStream(m_buffer);
    return true;
}

// Only the first character of the value counts: "Read" gives ReadOnly, "E…" or "S…" Protected,
// anything else or an empty value Writable.
void TZipTest::ReadProtection() {
    m_protection = TProtectionState::Writable;
    const std::string value = m_ini.ReadString("Values", "Protection", "");
    if (value.empty()) return;
    if (value[0] == 'E' || value[0] == 'S') m_protection = TProtectionState::Protected;
    else if (value[0] == 'R') m_protection = TProtectionState::ReadOnly;
}

bool TZipTest::ReadEntry(const std::string& name) {
    // Cleared first, so a failed read leaves the buffer empty.
    m_buffer.Clear();
    if (m_protection == TProtectionState::PasswordError || m_protection == TProtectionState::NotOpened) return false;
    if (!m_archive.IsOpen()) return false;
    TBytes bytes;
    const TZipStatus status = m_archive.Extract(name, bytes);
    if (status.Code == TZipError::Password) SetError(TPackageError::Password);
    if (!status.Ok()) return false;
    m_buffer = TMemoryStream(std::move(bytes));
    return true;
}

bool TZipTest::WriteEntry(const std::string& name) {
    // Throws before the archive is touched; each successful write commits the whole archive, so
    // Save commits once or twice.
    if (m_protection != TProtectionState::Writable && !WriteOverride) {
        static const std::string kMessage = Cp1251("Запись в тест %s запрещена");
        throw ETestAccess(Format(kMessage, {Utf8ToCp1251(m_path)}));
    }
    if (!m_archive.IsOpen()) return false;
    const bool ok = m_archive.Put(name, m_buffer.Bytes()).Ok() && m_archive.Commit().Ok();
    // Rewound whether or not the write succeeded.
    m_buffer.SetPosition(0);
    if (ok) Progress();
    return ok;
}

bool TZipTest::Save() {
    // "Main" is rebuilt with keys 0 to n-1 in catalogue order; the sections of other questions are
    // left as they are.
    m_ini.ClearSection("Main");
    for (std::size_t i = 0; i < m_catalogue.size(); ++i) {
        const TFullQuestionInfo& info = m_catalogue[i];
        m_ini.WriteString("Main", std::to_string(i), info.EntryName);
        m_ini.WriteBool(info.EntryName, "TurnOn", info.TurnOn);
        m_ini.WriteInteger(info.EntryName, "Category", info.Category);
        m_ini.WriteInteger(info.EntryName, "Ticket", info.Ticket);
        m_ini.WriteString(info.EntryName, "Text", info.Text);
        m_ini.WriteInteger(info.EntryName, "Prio", info.Prio);
    }
    const std::string text = m_ini.Text();
    m_buffer = TMemoryStream(text.data(), text.size());
    if (!WriteEntry(kCatalogueEntry)) return false;
    if (!m_settingsLoaded) return true;
    m_buffer.Clear();
    return m_settings->SaveToStream(m_buffer) && WriteEntry(kSettingsEntry);
}

const TFullQuestionInfo* TZipTest::Info(int index) const {
    return index >= 0 && index < Count() ? &m_catalogue[static_cast<std::size_t>(index)] : nullptr;
}

TFullQuestionInfo* TZipTest::Info(int index) {
    return index >= 0 && index < Count() ? &m_catalogue[static_cast<std::size_t>(index)] : nullptr;
}

// Outside the catalogue these give false, 0 or an empty string; Prio gives 0 there, not the
// catalogue default of 1.
bool TZipTest::TurnOn(int index) const { return Info(index) && Info(index)->TurnOn; }
std::int32_t TZipTest::Category(int index) const { return Info(index) ? Info(index)->Category : 0; }
std::int32_t TZipTest::Ticket(int index) const { return Info(index) ? Info(index)->Ticket : 0; }
std::int32_t TZipTest::Prio(int index) const { return Info(index) ? Info(index)->Prio : 0; }
std::string TZipTest::Text(int index) const { return Info(index) ? Info(index)->Text : std::string(); }

int TZipTest::TurnOnCount() const {
    int n = 0;
    for (const auto& info : m_catalogue) n += info.TurnOn ? 1 : 0;
    return n;
}

TFullQuestionInfo& TZipTest::AddInfo(TFullQuestionInfo info) {
    m_catalogue.push_back(std::move(info));
    return m_catalogue.back();
}

bool TZipTest::LoadQuestion(int index, TTestQuestion& question) {
    // Cleared first, so after a failure LastError holds the reason for this call alone.
    ClearLastError();
    const TFullQuestionInfo* info = Info(index);
    if (!info) {
        SetError(TPackageError::IndexOutOfRange);
        return false;
    }
    if (!ReadEntry(info->EntryName)) {
        SetError(TPackageError::EntryRead);
        return false;
    }
    if (!question.LoadFromStream(m_buffer)) {
        SetError(TPackageError::QuestionLoad);
        return false;
    }
    Progress();
    return true;
}

// Null on failure; LastError tells which step failed.
std::unique_ptr<TTestQuestion> TZipTest::LoadQuestion(int index) {
    auto question = std::make_unique<TTestQuestion>();
    if (!LoadQuestion(index, *question)) return nullptr;
    return question;
}

// The kinds are the values of TPictureKind, 1 to 3.
const char* TZipTest::PictureEntryName(int kind) {
    switch (kind) {
        case 1: return "TESTICON.BIN";
        case 2: return "USERBMP.BIN";
        case 3: return "BACKPIC.BIN";
        default: return nullptr;
    }
}

bool TZipTest::Picture(int kind, std::string& name, TStream& data) {
    name.clear();
    const char* entry = PictureEntryName(kind);
    if (!entry || !ReadEntry(entry)) return false;
    // The entry is a name read by ReadString followed by the picture bytes; at least one byte must
    // follow the name, and all of the rest is copied.
    const bool ok = ReadString(m_buffer, name) && m_buffer.Remaining() > 0 &&
                    data.CopyFrom(m_buffer, m_buffer.Remaining());
    m_buffer.Clear();
    if (ok) Progress();
    return ok;
}

}  // namespace mirvex
