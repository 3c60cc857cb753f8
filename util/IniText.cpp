// In-memory INI text.
#include "IniText.h"

#include <cstdio>
#include <filesystem>

#include "Cp1251.h"
#include "Stream.h"
#include "UtilsUnit.h"

namespace mirvex {
namespace {

// The key part of a line is everything before the first '=', or the whole line when it has none.
// So "Path=a=b" gives "Path" and a bare "Flag" gives "Flag". No trimming is done here, so "Path
// =x" has the name "Path ".
std::string_view NameOf(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? line : line.substr(0, eq);
}

}  // namespace

TIniText::TIniText(const TIniText& other) { *this = other; }

// This is a deep copy: each Section is copied into a new object, so the two texts never share
// sections.
TIniText& TIniText::operator=(const TIniText& other) {
    // Without this, self-assignment would Clear the very sections it is about to copy.
    if (this == &other) return *this;
    Clear();
    for (const auto& section : other.m_sections) {
        auto copy = std::make_unique<Section>(*section);
        m_sections.push_back(std::move(copy));
    }
    // m_byName must point at this object's own sections, not at those of `other`, so it is rebuilt
    // from the copies.
    Reindex();
    return *this;
}

namespace {

// Sections with at most this many lines are searched line by line. A seventeenth line switches
// FindIndex to the hashed index.
constexpr std::size_t kLinearSearchLimit = 16;

// Only 'a'..'z' are folded. Bytes 0x80 and above, such as Cyrillic letters in CP1251, must match
// exactly.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

// Trims blanks and control characters, as Trim does, without copying.
std::string_view TrimmedView(std::string_view text) {
    // Every byte up to 0x20 counts as blank. The unsigned cast keeps bytes 0x80 and above from
    // reading as negative and being trimmed.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::ptrdiff_t TIniText::Section::FindIndex(std::string_view key) const {
    if (Lines.size() <= kLinearSearchLimit) {
        for (std::size_t i = 0; i < Lines.size(); ++i)
            if (SameName(NameOf(Lines[i]), key)) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    // The index is built lazily even from const lookups, which is why Index and Indexed are
    // mutable. Any edit that shifts line positions must call Reindex so that the next lookup
    // rebuilds it.
    if (!Indexed) {
        Index.clear();
        // try_emplace keeps the first line of a repeated key, matching the linear search, which
        // also returns the first match.
        for (std::size_t i = 0; i < Lines.size(); ++i) Index.try_emplace(UpperCaseAscii(NameOf(Lines[i])), i);
        Indexed = true;
    }
    const auto it = Index.find(UpperCaseAscii(key));
    return it == Index.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

// The returned pointer stays valid only until Lines is next changed.
const std::string* TIniText::Section::Find(std::string_view key) const {
    const std::ptrdiff_t i = FindIndex(key);
    return i < 0 ? nullptr : &Lines[static_cast<std::size_t>(i)];
}

void TIniText::Reindex() {
    m_byName.clear();
    // try_emplace leaves the first of several sections with one name in the map, so lookups reach
    // the earliest of them.
    for (const auto& section : m_sections) m_byName.try_emplace(UpperCaseAscii(section->Name), section.get());
}

void TIniText::Clear() {
    m_sections.clear();
    m_byName.clear();
}

void TIniText::SetText(std::string_view text) {
    Clear();
    // This stays null until the first header, so name=value lines that come before any header are
    // dropped.
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A line ends at CR LF, CR or LF.
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        // Trimming before the checks below lets indented headers and comments be recognised. It
        // also strips trailing blanks from values.
        const std::string_view line = TrimmedView(text.substr(pos, end - pos));
        // This steps over the line ending: two bytes for CR LF, one for a lone CR or LF. For
        // "a\r\nb", end is 1 and pos becomes 3. At the last line pos may pass text.size(), which
        // ends the loop.
        pos = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        // Only a ';' at the start of a trimmed line marks a comment; a ';' after a value stays
        // part of the value.
        if (line.empty() || line[0] == ';') continue;
        // A single "[" is not a header, since its last byte is not ']'. It is kept as an ordinary
        // line.
        if (line.front() == '[' && line.back() == ']') {
            auto section = std::make_unique<Section>();
            section->Name = std::string(TrimmedView(line.substr(1, line.size() - 2)));
            current = section.get();
            m_sections.push_back(std::move(section));
            // A repeated header adds a second section, but the map keeps pointing at the first.
            m_byName.try_emplace(UpperCaseAscii(current->Name), current);
        } else if (current) {
            current->Lines.emplace_back(line);
        }
    }
}

// Dropped comments and blank lines are not restored. Every line ending becomes CR LF, whatever the
// loaded text used.
std::string TIniText::Text() const {
    std::string out;
    for (const auto& section : m_sections) {
        out += '[';
        out += section->Name;
        out += "]\r\n";
        for (const auto& line : section->Lines) {
            out += line;
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

bool TIniText::LoadFromFile(const std::string& path) {
    TBytes bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    // The bytes are taken as they are, with no conversion of encoding.
    SetText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

bool TIniText::SaveToFile(const std::string& path) const {
    const std::string text = Text();
    // The temporary file sits beside the target, so the rename stays on one filesystem and
    // replaces the file in one step: a reader sees either the old text or the new one. The GUID
    // keeps concurrent savers from sharing a temporary file.
    const std::string temp = path + ".tmp" + NewGuidText();
    if (!WriteFileBytes(temp, text.data(), text.size())) {
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

const TIniText::Section* TIniText::FindSection(std::string_view name) const {
    const auto it = m_byName.find(UpperCaseAscii(name));
    return it == m_byName.end() ? nullptr : it->second;
}

TIniText::Section* TIniText::FindSection(std::string_view name) {
    const auto it = m_byName.find(UpperCaseAscii(name));
    return it == m_byName.end() ? nullptr : it->second;
}

TIniText::Section& TIniText::AddSection(std::string_view name) {
    // Any spelling of an existing name returns that section, which keeps its first spelling.
    if (Section* found = FindSection(name)) return *found;
    auto section = std::make_unique<Section>();
    section->Name = std::string(name);
    Section* raw = section.get();
    m_sections.push_back(std::move(section));
    m_byName.try_emplace(UpperCaseAscii(raw->Name), raw);
    return *raw;
}

bool TIniText::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TIniText::ValueExists(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    return s && s->Find(key);
}

// Reads through a null section give the fallback, so a reader of a missing section can still be
// used.
std::string TIniText::TSectionReader::ReadString(std::string_view key, std::string_view fallback) const {
    const std::string* line = m_section ? m_section->Find(key) : nullptr;
    if (!line) return std::string(fallback);
    const std::size_t eq = line->find('=');
    // A present key with no '=' yields an empty string, not the fallback.
    return eq == std::string::npos ? std::string() : line->substr(eq + 1);
}

std::int32_t TIniText::TSectionReader::ReadInteger(std::string_view key, std::int32_t fallback) const {
    const std::string value = ReadString(key, "");
    // Both a missing key and an empty value give the fallback; the "" passed above makes the two
    // cases look alike.
    return value.empty() ? fallback : StrToIntDef(value, fallback);
}

bool TIniText::TSectionReader::ReadBool(std::string_view key, bool fallback) const {
    // The boolean fallback travels through ReadInteger as 1 or 0, so any integer that is present
    // decides the result instead.
    return ReadInteger(key, fallback ? 1 : 0) != 0;
}

std::string TIniText::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
    return Reader(section).ReadString(key, fallback);
}

std::int32_t TIniText::ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const {
    return Reader(section).ReadInteger(key, fallback);
}

bool TIniText::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    return Reader(section).ReadBool(key, fallback);
}

void TIniText::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = AddSection(section);
    std::string line(key);
    line += '=';
    line.append(value);
    // An existing key is overwritten in place and keeps its position; the key's new spelling
    // replaces the old one.
    const std::ptrdiff_t at = s.FindIndex(key);
    if (at >= 0) {
        s.Lines[static_cast<std::size_t>(at)] = std::move(line);
    } else {
        s.Lines.push_back(std::move(line));
        // Appending does not move other lines, so a built index can be extended instead of
        // rebuilt. An index not yet built will pick the line up when it is built.
        if (s.Indexed) s.Index.emplace(UpperCaseAscii(key), s.Lines.size() - 1);
    }
}

void TIniText::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniText::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniText::DeleteKey(std::string_view section, std::string_view key) {
    Section* s = FindSection(section);
    if (!s) return;
    const std::ptrdiff_t at = s->FindIndex(key);
    if (at < 0) return;
    s->Lines.erase(s->Lines.begin() + at);
    // Erasing shifts the indices of later lines, so the index is dropped.
    s->Reindex();
}

void TIniText::EraseSection(std::string_view section) {
    const std::string name = UpperCaseAscii(section);
    // This removes every section of that name, duplicates included. m_byName is rebuilt afterwards
    // because it would still hold pointers to the destroyed sections.
    std::erase_if(m_sections, [&](const auto& s) { return UpperCaseAscii(s->Name) == name; });
    Reindex();
}

void TIniText::ClearSection(std::string_view section) {
    Section& s = AddSection(section);
    s.Lines.clear();
    // Clearing empties Lines, so the old index entries would point past the end.
    s.Reindex();
}

TStringList TIniText::Sections() const {
    TStringList names;
    for (const auto& section : m_sections) names.push_back(section->Name);
    return names;
}

// Only names are returned, without values; a repeated key appears once per line.
TStringList TIniText::ReadSection(std::string_view section) const {
    TStringList names;
    if (const Section* s = FindSection(section))
        for (const auto& line : s->Lines) names.emplace_back(NameOf(line));
    return names;
}

TStringList TIniText::ReadSectionValues(std::string_view section) const {
    const Section* s = FindSection(section);
    return s ? s->Lines : TStringList();
}

}  // namespace mirvex
