// A quiz as "test.yaml" and media files. Every text is written double-quoted
// so that no answer ("да", "1", "true") is read back as another kind of value.
#include "SourceWriter.h"

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <map>
#include <set>

#include "util/Cp1251.h"

namespace mirvex::tools::exchange {
namespace {

namespace fs = std::filesystem;

// The answers of a typed question are joined with this character in a
// package, so a variant cannot hold it.
const char* const kBrokenBar = "\xC2\xA6";

// Used once per write. Emitting the questions fills m_files as a side effect, through File, and
// the files are written only after the whole YAML has been emitted without error.
class TSourceWriter {
public:
    TSourceWriter(const fs::path& folder, TQuizLog& log) : m_folder(folder), m_log(log) {}

    bool Write(const TQuiz& quiz, const std::string& origin, std::string& error) {
        // Categories get numbers in the order they first appear.
        std::map<std::string, int> categories;
        std::vector<std::string> categoryNames;
        for (const TQuizQuestion& q : quiz.Questions)
            if (!q.Category.empty() && !categories.count(q.Category)) {
                categories[q.Category] = static_cast<int>(categoryNames.size()) + 1;
                categoryNames.push_back(q.Category);
            }

        YAML::Emitter y;
        y.SetIndent(2);
        y << YAML::Comment("Вопросы перенесены командой mirvex-build import из " + origin) << YAML::Newline;
        y << YAML::BeginMap;
        // A light background: the package's default is black.
        y << YAML::Key << "settings" << YAML::Value << YAML::BeginMap;
        y << YAML::Key << "back_color" << YAML::Value << YAML::DoubleQuoted << "#FFFFFF";
        y << YAML::Key << "mark_rule" << YAML::Value << 1;
        y << YAML::Key << "max_mark" << YAML::Value << 5;
        y << YAML::EndMap;
        if (!categoryNames.empty()) {
            y << YAML::Key << "categories" << YAML::Value << YAML::BeginSeq;
            for (std::size_t i = 0; i < categoryNames.size(); ++i)
                y << YAML::Flow << YAML::BeginMap << YAML::Key << "id" << YAML::Value << static_cast<int>(i + 1)
                  << YAML::Key << "name" << YAML::Value << YAML::DoubleQuoted << categoryNames[i] << YAML::EndMap;
            y << YAML::EndSeq;
        }
        y << YAML::Key << "questions" << YAML::Value << YAML::BeginSeq;
        // Looking up categories[q.Category] inserts nothing new, since the loop above added every
        // non-empty name.
        for (const TQuizQuestion& q : quiz.Questions) Question(y, q, q.Category.empty() ? 0 : categories[q.Category]);
        y << YAML::EndSeq << YAML::EndMap;
        // Emitter errors are checked before anything touches the disk, so a failed emission writes
        // no file.
        if (!y.good()) {
            error = y.GetLastError();
            return false;
        }
        std::error_code ec;
        // The error of create_directories is ignored on purpose: a folder that cannot be made
        // shows up as a failed write below.
        fs::create_directories(m_folder, ec);
        // Media files go first and test.yaml last. If one of them fails, test.yaml is not written,
        // so the existence check in WriteQuizSource does not refuse the same folder later,
        // although the files already written remain.
        for (const auto& [name, data] : m_files)
            if (!WriteFileBytes((m_folder / fs::u8path(name)).string(), data.data(), data.size())) {
                error = "не удалось записать файл «" + name + "»";
                return false;
            }
        const std::string text = std::string(y.c_str()) + "\n";
        if (!WriteFileBytes((m_folder / "test.yaml").string(), text.data(), text.size())) {
            error = "не удалось записать test.yaml";
            return false;
        }
        return true;
    }

private:
    static void String(YAML::Emitter& y, const std::string& s) { y << YAML::DoubleQuoted << s; }

    // Rich texts keep any character, but typed variants, short texts and
    // category names are stored in code page 1251 only.
    void CodePage(const std::string& text, const TQuizPlace& at, const std::string& what) {
        // A text that changes on the round trip through code page 1251 has characters that code
        // page lacks. This only warns; the text is still written unchanged.
        if (Cp1251ToUtf8(Utf8ToCp1251(text)) == text) return;
        m_log.Warn(at, what + " «" + text + "» содержит знаки, которых нет в кодировке 1251: в тесте они станут «?»");
    }

    // A file name for the medium: a bare, safe name, unique in the folder;
    // the same bytes under the same name are written once.
    std::string File(const TQuizMedia& media) {
        std::string name;
        for (const char c : fs::u8path(media.Name).filename().string()) {
            const unsigned char u = static_cast<unsigned char>(c);
            name += (u < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) ? '_' : c;
        }
        if (name.empty() || name == "." || name == ".." || name == "test.yaml") name = "picture.png";
        const fs::path base = fs::u8path(name);
        // The same name with the same bytes reuses the file. Other bytes under a taken name try
        // stem-2.ext, stem-3.ext and so on, so two different "a.png" give "a.png" and "a-2.png".
        // Every name tried is new, so the loop ends.
        for (int n = 2;; ++n) {
            const auto it = m_files.find(name);
            if (it == m_files.end()) {
                m_files[name] = media.Data;
                return name;
            }
            if (it->second == media.Data) return name;
            name = base.stem().string() + "-" + std::to_string(n) + base.extension().string();
        }
    }

    void Attachments(YAML::Emitter& y, const std::vector<TQuizMedia>& media) {
        // File is called for each attachment, which is how its bytes get into m_files for writing.
        y << YAML::Key << "attachments" << YAML::Value << YAML::Flow << YAML::BeginSeq;
        for (const TQuizMedia& m : media) String(y, File(m));
        y << YAML::EndSeq;
    }

    // A text: Markdown as a string, or {markdown, attachments}.
    void Text(YAML::Emitter& y, const TQuizText& text) {
        // A text without media is a bare string; otherwise it is a map with markdown and
        // attachments, so a reader must accept both forms.
        if (text.Media.empty()) return String(y, text.Markdown);
        y << YAML::BeginMap << YAML::Key << "markdown" << YAML::Value;
        String(y, text.Markdown);
        Attachments(y, text.Media);
        y << YAML::EndMap;
    }

    // An answer's or item's text with its own keys beside it.
    void Item(YAML::Emitter& y, const TQuizItem& item, const std::function<void()>& keys) {
        // Unlike Text, an item is always a map. Its attachments and the keys the callback adds sit
        // beside "text" in that one map.
        y << YAML::BeginMap << YAML::Key << "text" << YAML::Value;
        String(y, item.Text.Markdown);
        if (!item.Text.Media.empty()) Attachments(y, item.Text.Media);
        keys();
        y << YAML::EndMap;
    }

    void Question(YAML::Emitter& y, const TQuizQuestion& q, int category) {
        y << YAML::BeginMap;
        y << YAML::Key << "type" << YAML::Value << KindName(q.Kind);
        // Empty strings pass the round trip, so an empty title or category never warns.
        CodePage(q.Title, q.Place, "краткий текст");
        CodePage(q.Category, q.Place, "имя категории");
        if (!q.Title.empty()) {
            y << YAML::Key << "short" << YAML::Value;
            String(y, q.Title);
        }
        y << YAML::Key << "text" << YAML::Value;
        Text(y, q.Text);
        // A weight of 1 and a category of 0 are defaults and are left out of the output.
        if (q.Weight != 1) y << YAML::Key << "priority" << YAML::Value << q.Weight;
        if (category != 0) y << YAML::Key << "category" << YAML::Value << category;
        switch (q.Kind) {
            case TQuizKind::Single:
            case TQuizKind::Multiple:
                y << YAML::Key << "answers" << YAML::Value << YAML::BeginSeq;
                for (const TQuizItem& a : q.Choices)
                    Item(y, a, [&] { y << YAML::Key << "points" << YAML::Value << a.Points; });
                y << YAML::EndSeq;
                break;
            case TQuizKind::Order:
                y << YAML::Key << "answers" << YAML::Value << YAML::BeginSeq;
                // For an order question the list order is the right order, so no extra keys are
                // needed.
                for (const TQuizItem& a : q.Choices) Item(y, a, [] {});
                y << YAML::EndSeq;
                break;
            case TQuizKind::Typed:
                y << YAML::Key << "answers" << YAML::Value << YAML::BeginSeq;
                for (const TQuizTypedAnswer& a : q.Typed) {
                    y << YAML::Flow << YAML::BeginMap << YAML::Key << "variants" << YAML::Value << YAML::BeginSeq;
                    // The variant is taken by copy so the replacement below does not change the
                    // quiz. The broken bar is two bytes in UTF-8, hence the replacement length of
                    // 2.
                    for (std::string v : a.Variants) {
                        CodePage(v, q.Place, "вариант ответа");
                        if (v.find(kBrokenBar) != std::string::npos) {
                            m_log.Warn(q.Place, "знак «¦» в варианте ответа «" + v + "» заменён на «|»");
                            for (std::size_t p; (p = v.find(kBrokenBar)) != std::string::npos;) v.replace(p, 2, "|");
                        }
                        String(y, v);
                    }
                    y << YAML::EndSeq << YAML::Key << "points" << YAML::Value << a.Points << YAML::EndMap;
                }
                y << YAML::EndSeq;
                break;
            case TQuizKind::Matching:
                y << YAML::Key << "left" << YAML::Value << YAML::BeginSeq;
                for (std::size_t i = 0; i < q.Left.size(); ++i)
                    Item(y, q.Left[i], [&] {
                        // Left items get ids "l1", "l2", …, and links refer to right items by
                        // index + 1, so Links[0] = {1} gives "r2". Links must have an entry for
                        // every left item.
                        y << YAML::Key << "id" << YAML::Value << "l" + std::to_string(i + 1);
                        y << YAML::Key << "links" << YAML::Value << YAML::Flow << YAML::BeginSeq;
                        for (const int r : q.Links[i]) y << "r" + std::to_string(r + 1);
                        y << YAML::EndSeq;
                    });
                y << YAML::EndSeq;
                y << YAML::Key << "right" << YAML::Value << YAML::BeginSeq;
                for (std::size_t i = 0; i < q.Right.size(); ++i)
                    Item(y, q.Right[i], [&] { y << YAML::Key << "id" << YAML::Value << "r" + std::to_string(i + 1); });
                y << YAML::EndSeq;
                break;
        }
        y << YAML::EndMap;
    }

    fs::path m_folder;
    TQuizLog& m_log;
    // The keys are file names in the folder and the values their bytes. Being a std::map, the
    // files are written in name order.
    std::map<std::string, TBytes> m_files;
};

}  // namespace

bool WriteQuizSource(const TQuiz& quiz, const std::string& folder, const std::string& origin, TQuizLog& log,
                     std::string& error) {
    const fs::path path = fs::u8path(folder);
    std::error_code ec;
    // Because exists is called with an error_code, a failure to check counts as no file, and the
    // write goes ahead.
    if (fs::exists(path / "test.yaml", ec)) {
        error = "в папке «" + folder + "» уже есть исходник теста (test.yaml); он не перезаписывается";
        return false;
    }
    return TSourceWriter(path, log).Write(quiz, origin, error);
}

}  // namespace mirvex::tools::exchange
