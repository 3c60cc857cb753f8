// Packing a source folder into one package entry and writing it back.
#include "KeptSource.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "package/ZipArchive.h"
#include "util/UtilsUnit.h"

namespace mirvex::tools {
namespace {

namespace fs = std::filesystem;

// A temporary file for the archive image, removed with this object.
class TTempImage {
public:
    // Only builds a unique name in the system temporary folder from the tag, the process id and
    // eight characters of a new GUID text taken from index 1; no file is created here. If the
    // temporary folder cannot be found, the error is ignored and the path is relative, so the file
    // lands in the current directory.
    explicit TTempImage(const char* tag) {
        std::error_code ec;
        m_path = (fs::temp_directory_path(ec) / ("mirvex-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" +
                                                 NewGuidText().substr(1, 8)))
                     .string();
    }
    ~TTempImage() {
        std::error_code ec;
        // Errors are swallowed, so the destructor never throws, and a file that was never created
        // is simply not there to remove.
        fs::remove(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Invariant: a kept name is relative, uses "/", and has no empty, "." or
// ".." part, so it cannot leave the folder it is written into.
bool SafeRelativeName(const std::string& name) {
    // Absolute names, backslashes and embedded NUL bytes are refused before any part is looked at.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // The loop runs while start <= size, so the text after the last "/" is checked too. A trailing
    // "/" leaves an empty last part, which is refused: "a/b" passes, while "a/", "a//b" and
    // "x/../y" do not.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// True when any component starts with a dot, so "docs/.cache/x" is hidden through its folder.
bool Hidden(const fs::path& relative) {
    for (const fs::path& part : relative)
        if (part.string().starts_with(".")) return true;
    return false;
}

}  // namespace

std::string PackSourceFolder(const std::string& folder, const std::string& skip,
                             const std::map<std::string, std::string>& replace, TBytes& image) {
    std::error_code ec;
    // canonical needs the folder to exist and resolves links, so the relative names below are
    // taken against the real path.
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return "папка «" + folder + "» не найдена";
    // The skipped path need not exist, which weakly_canonical allows. An empty skip leaves nothing
    // out by path.
    const fs::path skipped = skip.empty() ? fs::path() : fs::weakly_canonical(skip, ec);
    std::vector<std::string> names;
    // directory_options::none means links to folders are not descended into. Any walk error ends
    // the loop and is reported after it.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(root);
        if (Hidden(relative)) {
            // A hidden folder is not entered at all, so nothing under ".git" is even listed.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        std::error_code same;
        // equivalent compares file identity, so the skipped file is left out even when named by
        // another path. It has its own error code, so a failure there makes it false without
        // ending the walk.
        if (relative.extension() == ".mxt" || (!skipped.empty() && fs::equivalent(it->path(), skipped, same))) continue;
        // generic_string gives "/" between parts on every platform, the form under which names are
        // kept and looked up in replace.
        names.push_back(relative.generic_string());
    }
    if (ec) return "папка «" + folder + "» не читается: " + ec.message();
    // The same folder always packs into the same bytes.
    std::sort(names.begin(), names.end());
    // Declared before the archive so it is destroyed after it: the archive is gone before its file
    // is removed.
    TTempImage temp("source");
    TZipArchive archive(kStandardZipSignatures);
    archive.CreateNew(temp.Path());
    for (const std::string& name : names) {
        TBytes bytes;
        // A replaced file is never read from disk. A replace key with no matching file found in
        // the walk adds nothing.
        if (const auto r = replace.find(name); r != replace.end()) {
            bytes.assign(r->second.begin(), r->second.end());
        } else if (!ReadFileBytes((root / fs::u8path(name)).string(), bytes)) {
            return "файл «" + (root / fs::u8path(name)).string() + "» не читается";
        }
        if (const TZipStatus s = archive.Put(name, bytes); !s.Ok()) return "файл «" + name + "» не сложить: " + s.Message;
    }
    // The archive is committed and closed before its file is read back into image; on any earlier
    // error, image is left as it was.
    if (const TZipStatus s = archive.Commit(); !s.Ok()) return "исходник не сложить во временный файл: " + s.Message;
    archive.Close();
    if (!ReadFileBytes(temp.Path(), image)) return "временный файл «" + temp.Path() + "» не читается";
    return std::string();
}

// Works through a temporary file because the archive is opened by path.
std::string UnpackSourceFolder(const TBytes& image, const std::string& folder) {
    TTempImage temp("unpack");
    if (!WriteFileBytes(temp.Path(), image.data(), image.size())) return "временный файл «" + temp.Path() + "» не записать";
    TZipArchive archive(kStandardZipSignatures);
    if (const TZipStatus s = archive.Open(temp.Path()); !s.Ok()) return "сохранённый исходник повреждён: " + s.Message;
    // Every name is checked before any file is written, so an image with one bad name writes
    // nothing at all.
    for (int i = 0; i < archive.Count(); ++i)
        if (!SafeRelativeName(archive.Entry(i).Name))
            return "в сохранённом исходнике недопустимое имя файла «" + archive.Entry(i).Name + "»";
    const fs::path root = fs::u8path(folder);
    for (int i = 0; i < archive.Count(); ++i) {
        const std::string& name = archive.Entry(i).Name;
        TBytes bytes;
        if (const TZipStatus s = archive.Extract(i, bytes); !s.Ok())
            return "файл «" + name + "» сохранённого исходника повреждён: " + s.Message;
        const fs::path path = root / fs::u8path(name);
        std::error_code ec;
        // Parent folders for nested names such as "sub/a.txt" are made before the file is written.
        fs::create_directories(path.parent_path(), ec);
        if (!WriteFileBytes(path.string(), bytes.data(), bytes.size())) return "файл «" + path.string() + "» не записать";
    }
    return std::string();
}

}  // namespace mirvex::tools
