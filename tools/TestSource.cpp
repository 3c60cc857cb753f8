// Reading a test source: "test.yaml" with its keys checked, texts from
// Markdown or RTF files, attachments, scripts compiled against the testing
// session's library, and the checks of each question kind.
#include "TestSource.h"

#include <yaml-cpp/yaml.h>

#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "ScriptMessages.h"
#include "YamlSupport.h"
#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptsDataUnit.h"
#include "util/Cp1251.h"
#include "util/Stream.h"
#include "util/UtilsUnit.h"

namespace mirvex::tools {

std::string TSourceMessage::Format() const {
    std::string out = File;
    if (Line > 0) out += ":" + std::to_string(Line) + ":" + std::to_string(Column);
    return out + (Warning ? ": предупреждение: " : ": ошибка: ") + Text;
}

// Only errors count: a result that holds nothing but warnings reports no errors.
bool TSourceResult::HasErrors() const {
    for (const TSourceMessage& m : Messages)
        if (!m.Warning) return true;
    return false;
}

namespace {

namespace fs = std::filesystem;

// The one source file looked for in the folder. It is also the default file of every message, and
// the only file whose byte columns are turned into character columns.
const char* const kSourceFile = "test.yaml";

// The system variable names are built once, on first use, and kept for the whole run. Values
// checks test values against them so that no test value takes a system name.
const TSystemScriptValues& SystemValueNames() {
    static const TSystemScriptValues values;
    return values;
}

// Walks the parsed YAML tree once, fills the package builder and collects every problem in the
// result's message list. Most checks report and go on, so one run shows as many problems as it
// can. Scripts are only gathered during the walk and are compiled at the end, once all test values
// are known.
class TSourceReader {
public:
    TSourceReader(const std::string& folder, TPackageBuilder& builder, TSourceResult& result)
        : m_folder(folder), m_builder(builder), m_result(result) {}

    // The raw bytes are kept in m_text before parsing. The parser's byte columns are turned into
    // character columns from them, and the character at a script's mark tells what kind of scalar
    // the script is.
    void Run() {
        {
            TBytes bytes;
            if (ReadFileBytes((m_folder / kSourceFile).string(), bytes)) m_text.assign(bytes.begin(), bytes.end());
        }
        YAML::Node root;
        TYamlSyntaxError syntax;
        // A failed load with no line number is taken to mean that the file is missing or cannot be
        // read, not that its syntax is bad. The message is then replaced by one that names the
        // folder.
        if (!LoadYamlFile((m_folder / kSourceFile).string(), root, syntax)) {
            if (syntax.Line == 0)
                syntax.Text = "нет файла test.yaml в папке «" + m_folder.string() + "» или он не читается";
            Message(syntax.Line, syntax.Column, syntax.Text, false);
            return;
        }
        // Anything other than a mapping at the top is rejected at once, because every later step
        // looks up keys in root.
        if (!root.IsMap()) {
            Error(root, "тест описывается словарём ключей (identity:, settings:, questions: ...)");
            return;
        }
        // Conversions and lookups deeper in the tree can still throw. The parser's 0-based mark
        // becomes a 1-based line and column, so such an exception still ends up as an ordinary
        // message.
        try {
            Test(root);
        } catch (const YAML::Exception& e) {
            Message(e.mark.line + 1, e.mark.column + 1, std::string("ошибка чтения YAML: ") + e.msg, false);
        }
    }

private:
    // ---- messages

    // Columns arrive counted in bytes, as the parser counts them; the author
    // reads them in characters.
    void Message(int line, int column, const std::string& text, bool warning, const std::string& file = kSourceFile) {
        // Other files keep their columns as given: script files report columns that are already in
        // characters.
        if (file == kSourceFile) column = CharacterColumn(m_text, line, column);
        MessageInCharacters(line, column, text, warning, file);
    }
    // Stores the position as given, without any conversion. It is for columns that are already
    // counted in characters.
    void MessageInCharacters(int line, int column, const std::string& text, bool warning,
                             const std::string& file = kSourceFile) {
        m_result.Messages.push_back({file, line, column, text, warning});
    }
    // YAML marks are 0-based, while messages use 1-based lines and columns, hence the +1 on both.
    void Error(const YAML::Node& at, const std::string& text) {
        Message(at.Mark().line + 1, at.Mark().column + 1, text, false);
    }
    void Warn(const YAML::Node& at, const std::string& text) {
        Message(at.Mark().line + 1, at.Mark().column + 1, text, true);
    }

    // Reports the keys of `map` that are not in `known`, each with the known
    // key nearest to it. `where` ends "in ..." in Russian: "в вопросе".
    bool Keys(const YAML::Node& map, std::initializer_list<std::string_view> known, const char* where) {
        // Returns false only when the node is not a mapping. Unknown keys are reported, but the
        // caller still goes on reading the known ones.
        if (!map.IsMap()) {
            Error(map, std::string("ожидается словарь ключей (") + where + ")");
            return false;
        }
        const std::vector<std::string_view> names(known);
        for (const auto& kv : map) {
            const std::string key = kv.first.Scalar();
            // Matching is exact and case-sensitive, so a key written "Text" is reported as
            // unknown.
            if (std::find(names.begin(), names.end(), key) != names.end()) continue;
            std::string text = "неизвестный ключ «" + key + "» " + where;
            // When NearestName finds a close known key, it is offered as "perhaps «…»?". Otherwise
            // the message lists every allowed key.
            if (const std::string near = NearestName(key, names); !near.empty()) text += "; может быть, «" + near + "»?";
            else {
                text += "; допустимы:";
                for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : " ") + std::string(names[i]);
            }
            Error(kv.first, text);
        }
        return true;
    }

    // ---- scalars

    template <typename T>
    static const char* KindName() {
        // Picks the wording of the type error at compile time. bool is tested before the integral
        // types because bool is itself integral. Anything else, such as std::string, gets "text
        // expected".
        if constexpr (std::is_same_v<T, bool>) return "ожидается true или false";
        else if constexpr (std::is_integral_v<T>) return "ожидается целое число";
        else if constexpr (std::is_floating_point_v<T>) return "ожидается число (дробная часть — через точку)";
        else return "ожидается текст";
    }

    template <typename T>
    T Get(const YAML::Node& node, T fallback) {
        // An absent key is not an error: the fallback is used silently. Only a value that is
        // present but cannot be converted is reported, and then the fallback is used as well.
        if (!node) return fallback;
        try {
            return node.as<T>();
        } catch (const YAML::Exception&) {
            Error(node, "«" + node.Scalar() + "» — " + KindName<T>());
            return fallback;
        }
    }
    int Int(const YAML::Node& node, int fallback, int low, int high) {
        const int v = Get<int>(node, fallback);
        // The range is checked only when the key is present. An out-of-range value is reported and
        // replaced by the fallback, so a value such as 300 for a 0..255 field never reaches the
        // narrowing casts at the call sites.
        if (node && (v < low || v > high)) {
            Error(node, "значение должно быть от " + std::to_string(low) + " до " + std::to_string(high));
            return fallback;
        }
        return v;
    }
    // Missing text gives an empty string. Texts are stored in code page 1251, so every author
    // string passes through here.
    std::string Text1251(const YAML::Node& node) { return Utf8ToCp1251(Get<std::string>(node, "")); }

    // "#RRGGBB" or a number (0x00BBGGRR).
    std::int32_t Colour(const YAML::Node& node, std::int32_t fallback) {
        // "#RRGGBB" is reversed into the stored byte order. For example, "#112233" parses to
        // 0x112233 and becomes (0x33<<16)|0x2200|0x11 = 0x332211. Any other form, or bad hex
        // digits, falls through to a plain integer conversion.
        if (!node) return fallback;
        const std::string s = node.Scalar();
        if (s.size() == 7 && s[0] == '#') {
            try {
                const unsigned long rgb = std::stoul(s.substr(1), nullptr, 16);
                return static_cast<std::int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
            } catch (const std::exception&) {
            }
        }
        return Get<std::int32_t>(node, fallback);
    }

    // ---- files

    bool ReadFile(const YAML::Node& at, const std::string& name, TBytes& out) {
        // The name is read as UTF-8 and taken relative to the test.yaml folder, so authors can
        // give non-ASCII file names.
        const fs::path path = m_folder / fs::u8path(name);
        if (!ReadFileBytes(path.string(), out)) {
            std::error_code ec;
            // Both the absolute path and the existence test are only used to make the message
            // clearer. The error_code overloads keep a failure here from throwing.
            const fs::path absolute = fs::absolute(path, ec).lexically_normal();
            const bool exists = fs::exists(path, ec);
            Error(at, "файл «" + name + "» " + (exists ? "не читается (нет прав на чтение или это папка)" : "не найден") +
                          "; искали здесь: " + absolute.string() +
                          " (путь отсчитывается от папки, где лежит test.yaml)");
            return false;
        }
        return true;
    }

    // ---- texts

    // A text: Markdown in a string, or {markdown:, rtf:, attachments:}.
    void Text(const YAML::Node& node, TTextWithAttaches& text) {
        if (!node) return;
        // One document serves each form. Markdown and RTF are both loaded into it, and
        // StoreRichText turns it into the stored rich text.
        QTextDocument doc;
        if (node.IsScalar()) {
            doc.setMarkdown(QString::fromStdString(node.Scalar()));
            richtext::StoreRichText(text.RichText, doc);
            return;
        }
        if (!Keys(node, {"markdown", "rtf", "lines", "attachments"}, "в тексте")) return;
        // rtf wins when both rtf and markdown are given, and markdown is then ignored.
        if (node["rtf"]) {
            TBytes bytes;
            if (!ReadFile(node["rtf"], node["rtf"].Scalar(), bytes)) return;
            const std::string_view rtf(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // A partly damaged RTF is still used: what could be read is stored, and the author
            // only gets a warning.
            if (!richtext::ReadRtf(rtf, doc).Complete) Warn(node["rtf"], "файл RTF повреждён: его текст прочитан, насколько это удалось");
            richtext::StoreRichText(text.RichText, doc);
            text.RichText.RtfData = bytes;  // the author's stream as it is
        } else if (node["markdown"]) {
            doc.setMarkdown(QString::fromStdString(Get<std::string>(node["markdown"], "")));
            richtext::StoreRichText(text.RichText, doc);
        }  // else only the plain lines: a text without a rich form
        // The plain lines as stored, when the source gives them.
        if (const YAML::Node lines = node["lines"]) {
            if (!lines.IsSequence()) {
                Error(lines, "lines: ожидается список строк");
            } else {
                const std::vector<std::string> derived = text.RichText.PlainText;
                text.RichText.PlainText.clear();
                for (const YAML::Node& line : lines) text.RichText.PlainText.push_back(Text1251(line));
                // The student sees the rich text; the lines go only where a
                // plain text is used (lists of questions, the log, typed
                // answers). An edit of one alone is almost always a mistake.
                if ((node["rtf"] || node["markdown"]) && text.RichText.PlainText != derived)
                    Warn(lines, std::string("строки lines: расходятся с текстом из ") + (node["rtf"] ? "rtf" : "markdown") +
                                    ": ученик увидит текст из " + (node["rtf"] ? "rtf" : "markdown") +
                                    ", а lines: попадут только в списки вопросов и журнал; уберите lines:, и строки "
                                    "возьмутся из текста");
            }
        }
        if (const YAML::Node list = node["attachments"]) {
            if (!list.IsSequence()) Error(list, "attachments: ожидается список вложений");
            else
                for (const YAML::Node& a : list) Attachment(a, *text.Attachments.Add());
        }
    }

    void Attachment(const YAML::Node& node, TAttach& a) {
        // A bare string is shorthand for {file: NAME}. A one-key map is built for it, and the
        // scalar itself is kept as the place to report errors.
        if (node.IsScalar()) {
            YAML::Node map;
            map["file"] = node.Scalar();
            return AttachmentFrom(node, map, a);
        }
        if (!Keys(node, {"file", "name", "kind", "play", "repeat", "layout", "fit", "width", "height"}, "во вложении"))
            return;
        // Errors about the file point at the file key when there is one, and at the whole mapping
        // when it is missing.
        AttachmentFrom(node["file"] ? node["file"] : node, node, a);
    }

    // `at` is where the file is named; `node` holds the attachment's keys.
    void AttachmentFrom(const YAML::Node& at, const YAML::Node& node, TAttach& a) {
        // A missing or empty file key ends the attachment here. The entry the caller added stays
        // with its default fields.
        const std::string file = Get<std::string>(node["file"], "");
        if (file.empty()) {
            Error(at, "у вложения должен быть ключ «file» с именем файла");
            return;
        }
        if (!ReadFile(at, file, a.FileData)) return;
        // Without a name key, the shown name is the file's last path part, converted to code page
        // 1251.
        a.FileName = node["name"] ? Text1251(node["name"]) : Utf8ToCp1251(fs::u8path(file).filename().string());
        std::string ext = fs::u8path(file).extension().string();
        // The extension is lowercased before the lookup, so ".PNG" and ".png" map to the same
        // kind.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        static const std::map<std::string, TAttachKind> kByExtension = {
            {".png", TAttachKind::Picture}, {".jpg", TAttachKind::Picture}, {".jpeg", TAttachKind::Picture},
            {".gif", TAttachKind::Picture}, {".bmp", TAttachKind::Picture}, {".svg", TAttachKind::Picture},
            {".wav", TAttachKind::Sound},   {".mp3", TAttachKind::Sound},   {".ogg", TAttachKind::Sound},
            {".mid", TAttachKind::Sound},   {".avi", TAttachKind::Video},   {".mp4", TAttachKind::Video},
            {".mpg", TAttachKind::Video},   {".wmv", TAttachKind::Video},   {".webm", TAttachKind::Video},
            {".mkv", TAttachKind::Video}};
        static const std::map<std::string, TAttachKind> kByName = {
            {"picture", TAttachKind::Picture}, {"sound", TAttachKind::Sound}, {"video", TAttachKind::Video},
            {"document", TAttachKind::Ole}};
        // An explicit kind always wins over the extension. document can only be chosen this way,
        // since no extension maps to it.
        if (const YAML::Node kind = node["kind"]) {
            const auto it = kByName.find(kind.Scalar());
            if (it == kByName.end()) Error(kind, "kind: ожидается picture, sound, video или document");
            else a.Kind = it->second;
        } else if (const auto it = kByExtension.find(ext); it != kByExtension.end()) {
            a.Kind = it->second;
        } else {
            // An unknown extension without a kind is reported, but the attachment is still kept
            // with the kind it already had.
            Error(at, "вид файла «" + file + "» не понять по расширению; укажите «kind»");
        }
        static const std::map<std::string, TPlayMode> kPlay = {
            {"auto", TPlayMode::AutoNoPanel}, {"auto_panel", TPlayMode::AutoWithPanel}, {"manual", TPlayMode::Manual}};
        if (const YAML::Node play = node["play"]) {
            const auto it = kPlay.find(play.Scalar());
            if (it == kPlay.end()) Error(play, "play: ожидается auto, auto_panel или manual");
            else a.PlayMode = it->second;
        }
        static const std::map<std::string, TFitMode> kFit = {
            {"natural", TFitMode::Natural}, {"stretch", TFitMode::Stretch}, {"proportional", TFitMode::Proportional}};
        if (const YAML::Node fit = node["fit"]) {
            const auto it = kFit.find(fit.Scalar());
            if (it == kFit.end()) Error(fit, "fit: ожидается natural, stretch или proportional");
            else a.FitMode = it->second;
        }
        // repeat and layout are limited to 0..255 by Int, so the narrowing to uint8 cannot wrap.
        a.RepeatPlay = static_cast<std::uint8_t>(Int(node["repeat"], 0, 0, 255));
        a.LayoutFlag = static_cast<std::uint8_t>(Int(node["layout"], 0, 0, 255));
        a.Width = Int(node["width"], 0, 0, 100000);
        a.Height = Int(node["height"], 0, 0, 100000);
    }

    // Each element of the sequence becomes one text in list. Elements are read with Text, so each
    // may be Markdown or a mapping.
    void TextList(const YAML::Node& node, TTextWithAttachesList& list) {
        if (!node) return;
        if (!node.IsSequence()) {
            Error(node, "ожидается список текстов");
            return;
        }
        for (const YAML::Node& t : node) Text(t, *list.Add());
    }

    // ---- scripts

    struct TPendingScript {
        // The text is held in code page 1251 so that the compiler's character columns match the
        // file.
        std::string Text;  // code page 1251
        std::string File;  // the file it came from, or empty for test.yaml
        // Inline: the line of test.yaml the script's first line is on, and
        // how its columns map to those of test.yaml.
        int FirstLine = 0;
        bool Block = false;     // "|" or ">": every line indented in the file
        int FirstColumn = 0;    // otherwise: where the first line starts, 0-based
    };

    // A script: inline text, or {file: NAME}.
    void Script(const YAML::Node& node, std::string& target) {
        if (!node) return;
        TPendingScript s;
        if (node.IsMap()) {
            if (!Keys(node, {"file"}, "в сценарии")) return;
            TBytes bytes;
            const std::string file = Get<std::string>(node["file"], "");
            if (!ReadFile(node["file"], file, bytes)) return;
            const std::string raw(bytes.begin(), bytes.end());
            // When converting the bytes to code page 1251 and back gives them unchanged, the file
            // is taken as UTF-8 and converted. Otherwise its bytes are kept as they are.
            s.Text = Cp1251ToUtf8(Utf8ToCp1251(raw)) == raw ? Utf8ToCp1251(raw) : raw;
            s.File = file;
        } else {
            s.Text = Utf8ToCp1251(node.Scalar());
            const YAML::Mark mark = node.Mark();
            // The node's mark points at the scalar's first character in the file: an indicator, a
            // quote or the text itself. A mark outside m_text counts as a plain scalar.
            const char at = mark.pos >= 0 && static_cast<std::size_t>(mark.pos) < m_text.size() ? m_text[mark.pos] : ' ';
            // A block scalar starts on the line after its indicator; a
            // quoted one after its quote.
            s.Block = at == '|' || at == '>';
            s.FirstLine = mark.line + (s.Block ? 2 : 1);
            s.FirstColumn = mark.column + (at == '"' || at == '\'' ? 1 : 0);
        }
        target = s.Text;
        m_scripts.push_back(std::move(s));
    }

    // The indentation of a line of test.yaml (1-based).
    int Indent(int line) const {
        // The loop walks forward one newline per earlier line. A line number past the end of the
        // file gives npos and then indentation 0.
        std::size_t start = 0;
        for (int l = 1; l < line && start != std::string::npos; ++l) {
            start = m_text.find('\n', start);
            if (start != std::string::npos) ++start;
        }
        if (start == std::string::npos) return 0;
        int indent = 0;
        while (start + indent < m_text.size() && m_text[start + indent] == ' ') ++indent;
        return indent;
    }

    // Runs after the whole tree has been read. By then every script is queued and every test value
    // is in Settings.ScriptValues, so scripts that name test values compile against the full list.
    void CompileScripts() {
        TDataModuleScripts host;
        // The host gets a pointer into the builder's settings only for the loop. The pointer is
        // cleared again at the end, so the host does not keep it beyond this method.
        host.SetTestValues(&m_builder.Settings.ScriptValues);
        for (const TPendingScript& s : m_scripts) {
            // Keys that were given but left empty produce no compiler run.
            if (s.Text.empty()) continue;
            const auto program = script::CompileScript(s.Text, {&host.Unit()});
            for (const script::TScriptError& e : program->Errors()) {
                const std::string text = "сценарий: " + ScriptErrorRu(Cp1251ToUtf8(e.Message));
                // The compiler counts columns in characters (code page 1251).
                if (!s.File.empty()) {
                    MessageInCharacters(e.Line, e.Column, text, false, s.File);
                    continue;
                }
                // The place in test.yaml: a block's lines are indented there,
                // a one-line script starts after its key.
                const int line = s.FirstLine + e.Line - 1;
                const int first = CharacterColumn(m_text, s.FirstLine, s.FirstColumn + 1) - 1;
                // A block's lines all sit at their file indentation, so that is added on every
                // line. For other scalars only the first line is shifted by first, and later lines
                // keep the compiler's column.
                const int column = s.Block ? Indent(line) + e.Column : (e.Line == 1 ? first + e.Column : e.Column);
                MessageInCharacters(line, column, text, false);
            }
        }
        host.SetTestValues(nullptr);
    }

    // ---- the test

    void Test(const YAML::Node& root) {
        // The order of the steps below matters. Values comes before CompileScripts. Categories and
        // tickets come before the questions that refer to them. The questions come before Marks,
        // which needs their priority sum.
        Keys(root, {"identity", "protection", "description", "settings", "marks", "extra_texts", "scripts", "values",
                    "categories", "tickets", "pictures", "questions"},
             "в тесте");
        TTestSettings& s = m_builder.Settings;
        if (const YAML::Node id = root["identity"]) {
            const std::string text = id.Scalar();
            // A GUID in braces is 36 characters plus the two braces, so 38 characters in all. Only
            // the length and the braces are checked, and the text is stored even after the error.
            if (text.size() != 38 || text.front() != '{' || text.back() != '}') Error(id, "identity: ожидается GUID в фигурных скобках, например {6D1F3C52-7A0B-4E4B-9C1D-2B7E5A9F0C31}");
            m_builder.SetIdentity(text);
        } else {
            // A source without an identity gets a new GUID. It is kept in the result so the caller
            // can write it back with WriteIdentityBack.
            m_result.NewIdentity = NewGuidText();
            m_builder.SetIdentity(m_result.NewIdentity);
        }
        if (const YAML::Node p = root["protection"]) {
            const std::string v = p.Scalar();
            // none is accepted and sets nothing. Any other word is reported.
            if (v == "readonly") m_builder.SetProtection("R");
            else if (v == "protected") m_builder.SetProtection("E");
            else if (v != "none") Error(p, "protection: ожидается none, readonly или protected");
        }
        if (const YAML::Node d = root["description"]) {
            TTextWithAttaches description;
            Text(d, description);
            s.Description.Assign(description.RichText);
        }
        // Settings is read before the scripts and values, so their keys only fill fields of the
        // same settings object.
        if (const YAML::Node settings = root["settings"]) Settings(settings);
        TextList(root["extra_texts"], s.ExtraTexts);
        if (const YAML::Node scripts = root["scripts"]) {
            if (Keys(scripts, {"start", "before_question", "after_answer", "finish"}, "в scripts")) {
                Script(scripts["start"], s.StartScript);
                Script(scripts["before_question"], s.BeforeQuestionScript);
                Script(scripts["after_answer"], s.AfterAnswerScript);
                Script(scripts["finish"], s.FinishScript);
            }
        }
        Values(root["values"]);
        // Ids are collected in m_categories and m_tickets so that Question can report references
        // to ids that were never declared.
        IdList(root["categories"], "categories", "в categories", m_categories, [this](std::int32_t id, const std::string& n) {
            m_builder.AddCategory(id, n);
        });
        IdList(root["tickets"], "tickets", "в tickets", m_tickets, [this](std::int32_t id, const std::string& n) {
            m_builder.AddTicket(id, n);
        });
        if (const YAML::Node pictures = root["pictures"]) {
            if (Keys(pictures, {"icon", "user", "background"}, "в pictures")) {
                const std::pair<const char*, int> kinds[] = {{"icon", 1}, {"user", 2}, {"background", 3}};
                // Each present key reads its own file. The number paired with the key is passed to
                // SetPicture, together with the file's last name part in code page 1251.
                for (const auto& [key, kind] : kinds)
                    if (const YAML::Node p = pictures[key]) {
                        TBytes bytes;
                        if (ReadFile(p, p.Scalar(), bytes))
                            m_builder.SetPicture(kind, Utf8ToCp1251(fs::u8path(p.Scalar()).filename().string()), bytes);
                    }
            }
        }
        const YAML::Node questions = root["questions"];
        // An absent, non-sequence or empty questions key is an error. The error points at
        // questions when it exists, and at the whole test when it does not.
        if (!questions || !questions.IsSequence() || questions.size() == 0) {
            Error(questions ? questions : root, "questions: ожидается список хотя бы из одного вопроса");
        } else {
            int n = 0;
            // Numbering starts at 1 and counts every entry, even rejected ones. The number only
            // names questions without an id, such as "Q0001".
            for (const YAML::Node& q : questions) Question(q, ++n);
        }
        // Marks gets 0 when questions is unusable.
        Marks(root["marks"], questions && questions.IsSequence() ? static_cast<int>(questions.size()) : 0);
        CompileScripts();
    }

    void Settings(const YAML::Node& node) {
        // Unknown keys are only reported. A non-mapping settings node skips every setting, and the
        // defaults stay.
        if (!Keys(node, {"time_limit_rule", "time_limit", "show_answer_rule", "answer_auto_close", "select_rule",
                         "select_count", "randomize_answers", "skips", "max_skips", "questions_panel", "premark",
                         "max_mark", "mark_rule", "max_penalty", "back_color", "back_picture_mode", "animation",
                         "interrupt_button", "show_result_rule", "internal_dialog", "internal_dialog_prompt"},
                  "в settings"))
            return;
        TTestSettings& s = m_builder.Settings;
        // Each fallback is the current value, so an absent, bad or out-of-range key leaves the
        // builder's default in place.
        s.TimeLimitRule = static_cast<std::uint8_t>(Int(node["time_limit_rule"], s.TimeLimitRule, 0, 5));
        s.TimeLimitValue = Int(node["time_limit"], s.TimeLimitValue, 0, 1000000);
        s.ShowAnswerRule = static_cast<std::uint8_t>(Int(node["show_answer_rule"], s.ShowAnswerRule, 0, 2));
        s.AnswerAutoCloseSecs = Int(node["answer_auto_close"], s.AnswerAutoCloseSecs, 0, 100000);
        s.SelectQuestsRule = static_cast<std::uint8_t>(Int(node["select_rule"], s.SelectQuestsRule, 0, 8));
        s.SelectQuestsRuleCount = Int(node["select_count"], s.SelectQuestsRuleCount, 0, 1000000);
        s.RandomizeAnswers = Get<bool>(node["randomize_answers"], s.RandomizeAnswers);
        s.UseSkipQuests = Get<bool>(node["skips"], s.UseSkipQuests);
        s.SkipQuestsMaxCount = Int(node["max_skips"], s.SkipQuestsMaxCount, 0, 1000000);
        s.ShowQuestsPanel = Get<bool>(node["questions_panel"], s.ShowQuestsPanel);
        s.ShowPremark = Get<bool>(node["premark"], s.ShowPremark);
        s.MaxMark = Get<double>(node["max_mark"], s.MaxMark);
        s.CalcMarkRule = static_cast<std::uint8_t>(Int(node["mark_rule"], s.CalcMarkRule, 0, 2));
        s.MaxAssessesPoints = Int(node["max_penalty"], s.MaxAssessesPoints, 0, 1000000);
        s.BackColor = Colour(node["back_color"], s.BackColor);
        s.BackPictureMode = static_cast<std::uint8_t>(Int(node["back_picture_mode"], s.BackPictureMode, 0, 255));
        s.UseAnimation = Get<bool>(node["animation"], s.UseAnimation);
        s.ShowInterruptBtn = Get<bool>(node["interrupt_button"], s.ShowInterruptBtn);
        s.ShowResultRule = static_cast<std::uint8_t>(Int(node["show_result_rule"], s.ShowResultRule, 0, 2));
        s.UseInternalDialog = Get<bool>(node["internal_dialog"], s.UseInternalDialog);
        if (node["internal_dialog_prompt"]) s.InternalDialogPrompt = Text1251(node["internal_dialog_prompt"]);
    }

    void Values(const YAML::Node& node) {
        if (!node) return;
        if (!node.IsSequence()) {
            Error(node, "values: ожидается список значений");
            return;
        }
        static const std::map<std::string, TScriptValueKind> kKinds = {
            {"boolean", TScriptValueKind::Boolean}, {"datetime", TScriptValueKind::DateTime},
            {"float", TScriptValueKind::Float},     {"integer", TScriptValueKind::Integer},
            {"string", TScriptValueKind::String},   {"variant", TScriptValueKind::Variant}};
        // Names are compared in ASCII upper case, so "Score" and "SCORE" clash. Letters outside
        // ASCII are compared as written.
        std::set<std::string> names;
        for (const YAML::Node& v : node) {
            if (!Keys(v, {"name", "kind", "value", "description", "readonly"}, "в значении")) continue;
            // The entry is added before its checks, so even a value with errors takes a slot in
            // ScriptValues.
            TScriptValueInfo* entry = m_builder.Settings.ScriptValues.Add();
            entry->Name = Text1251(v["name"]);
            if (entry->Name.empty()) Error(v, "у значения должен быть ключ «name»");
            else if (SystemValueNames().FindByName(entry->Name))
                Error(v["name"], "«" + v["name"].Scalar() +
                                     "» — имя системной переменной; значению теста нужно своё имя");
            else if (!names.insert(UpperCaseAscii(entry->Name)).second) Error(v["name"], "имя значения «" + v["name"].Scalar() + "» уже встречалось");
            // kind defaults to integer when absent. An unknown kind is reported, and the entry
            // keeps only its name.
            const std::string kind = Get<std::string>(v["kind"], "integer");
            const auto it = kKinds.find(kind);
            if (it == kKinds.end()) {
                Error(v["kind"], "kind: ожидается boolean, datetime, float, integer, string или variant");
                continue;
            }
            entry->ValueKind = it->second;
            entry->Description = Text1251(v["description"]);
            entry->ReadOnly = Get<bool>(v["readonly"], false);
            const YAML::Node value = v["value"];
            switch (entry->ValueKind) {
                case TScriptValueKind::Boolean: entry->Value = TVariant(Get<bool>(value, false)); break;
                case TScriptValueKind::Float:
                // variant values are read and stored as a number, the same as float.
                case TScriptValueKind::Variant: entry->Value = TVariant(Get<double>(value, 0.0)); break;
                // A datetime is given as a number and wrapped with TVariant::DateTime, not parsed
                // from a date string.
                case TScriptValueKind::DateTime: entry->Value = TVariant::DateTime(Get<double>(value, 0.0)); break;
                case TScriptValueKind::Integer: entry->Value = TVariant(Get<std::int64_t>(value, 0)); break;
                case TScriptValueKind::String:
                    // A stored package keeps no string value: the script sets it.
                    if (value && !value.Scalar().empty()) Warn(value, "строковое значение в пакете не хранится: оно начинается пустым, задайте его в сценарии");
                    // Whatever the author wrote, a string value always starts empty.
                    entry->Value = TVariant(std::string());
                    break;
            }
        }
    }

    template <typename F>
    void IdList(const YAML::Node& node, const char* key, const char* where, std::set<std::int32_t>& ids, F add) {
        if (!node) return;
        if (!node.IsSequence()) {
            Error(node, std::string(key) + ": ожидается список");
            return;
        }
        for (const YAML::Node& item : node) {
            if (!Keys(item, {"id", "name"}, where)) continue;
            // Ids must be 1 or more, because 0 means "none" when a question refers to a category
            // or ticket.
            const std::int32_t id = Int(item["id"], 0, 1, INT32_MAX);
            if (!item["id"]) Error(item, "у элемента должен быть ключ «id»");
            else if (!ids.insert(id).second) Error(item["id"], "номер " + std::to_string(id) + " уже встречался " + where);
            // add is called even after an id error, with id 0 when the id was missing or bad.
            add(id, Text1251(item["name"]));
        }
    }

    // ---- marks

    void Marks(const YAML::Node& node, int questionCount) {
        if (!node) return;
        if (!node.IsSequence()) {
            Error(node, "marks: ожидается список оценок");
            return;
        }
        TTestSettings& s = m_builder.Settings;
        std::vector<std::pair<int, int>> ranges;
        for (const YAML::Node& m : node) {
            if (!Keys(m, {"low", "high", "color", "name", "text"}, "в оценке")) continue;
            // A missing bound reads as 0 and is reported. The mark line is still added, so later
            // checks see every line.
            const int low = Get<int>(m["low"], 0), high = Get<int>(m["high"], 0);
            if (!m["low"] || !m["high"]) Error(m, "у оценки должны быть ключи «low» и «high»");
            if (low > high) Error(m["low"], "low больше, чем high");
            // Each mark is stored as one line: "low high colour name", with the colour as a
            // decimal number. For example, low 0, high 2, "#FF0000" and name "bad" give "0 2 255
            // bad".
            const std::string line = std::to_string(low) + " " + std::to_string(high) + " " +
                                     std::to_string(Colour(m["color"], 0)) + " " + Text1251(m["name"]);
            TUserTextWithAttach* text = s.AddMark(line);
            // A text is only filled when AddMark returned a slot. Present marks that the mark has
            // one.
            if (m["text"] && text) {
                text->Present = true;
                Text(m["text"], text->Text);
            }
            ranges.emplace_back(low, high);
        }
        // Gaps and overlaps over the marks a run can get: rule 1 gives 0 to
        // max_mark, the counting rule 0 to the sum of the priorities. A
        // fractional mark that no line holds takes the line of its whole
        // mark rounded half up, so every whole mark from 0 to the top
        // rounded needs a line.
        (void)questionCount;
        // Rule 2 gets no coverage check, and neither does an empty scale.
        if (s.CalcMarkRule == 2 || ranges.empty()) return;
        // Needs m_prioritySum from every enabled question, which is why Marks runs after the
        // questions.
        const double top = s.CalcMarkRule == 0 ? static_cast<double>(m_prioritySum) : s.MaxMark;
        const std::int64_t last = static_cast<std::int64_t>(RoundHalfUp(std::max(0.0, top)));
        std::vector<std::int64_t> gaps, overlaps;
        for (std::int64_t mark = 0; mark <= last && mark <= 100000; ++mark) {
            int covering = 0;
            for (const auto& [low, high] : ranges) covering += low <= mark && mark <= high ? 1 : 0;
            if (covering == 0) gaps.push_back(mark);
            else if (covering > 1) overlaps.push_back(mark);
        }
        const std::string rule = s.CalcMarkRule == 0 ? "по правилу подсчёта (mark_rule 0) оценка бывает от 0 до суммы "
                                                       "весов вопросов, " + FormatNumber(top)
                                                     : "по mark_rule 1 оценка бывает от 0 до max_mark, " + FormatNumber(top);
        if (!gaps.empty())
            Warn(node, "ни одна строка шкалы не покрывает оценку " + Ranges(gaps) + ": " + rule +
                           ", а дробная оценка берёт строку своей целой части, округлённой до ближайшего целого");
        if (!overlaps.empty())
            Warn(node, "строки шкалы перекрываются на оценке " + Ranges(overlaps) + "; берётся первая из них");
    }

    // "2", "2-4, 7": runs of consecutive whole marks.
    static std::string Ranges(const std::vector<std::int64_t>& marks) {
        // Sorted whole marks are joined into runs. For example, {2,3,4,7} gives "2-4, 7". The
        // input must be ascending, as Marks builds it.
        std::string out;
        for (std::size_t i = 0; i < marks.size();) {
            std::size_t j = i;
            while (j + 1 < marks.size() && marks[j + 1] == marks[j] + 1) ++j;
            if (!out.empty()) out += ", ";
            out += std::to_string(marks[i]);
            if (j > i) out += "-" + std::to_string(marks[j]);
            i = j + 1;
        }
        return out;
    }
    static std::string FormatNumber(double v) {
        char buffer[32];
        // %g drops trailing zeros, so 5.0 prints as "5" and 4.5 as "4.5".
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }

    // ---- questions

    void Question(const YAML::Node& node, int number) {
        // A non-mapping question is reported by Keys and skipped whole. It still uses up a number.
        if (!Keys(node, {"id", "type", "text", "short", "time_limit", "priority", "category", "ticket", "enabled",
                         "answers", "left", "right", "extra_texts", "scripts"},
                  "в вопросе"))
            return;
        static const std::map<std::string, TQuestionType> kTypes = {
            {"single", TQuestionType::SingleChoice}, {"multiple", TQuestionType::MultipleChoice},
            {"order", TQuestionType::Ordering},      {"typed", TQuestionType::TypedInput},
            {"matching", TQuestionType::Conformity}};
        TTestQuestion q;
        const YAML::Node type = node["type"];
        // type is required: a missing or unknown type drops the question, and nothing is added to
        // the builder.
        const auto it = type ? kTypes.find(type.Scalar()) : kTypes.end();
        if (it == kTypes.end()) {
            Error(type ? type : node, "type: ожидается single, multiple, order, typed или matching");
            return;
        }
        q.QuestionType = it->second;
        // TTestQuestion is passed as the text itself, so its rich text and attachments are filled
        // directly.
        Text(node["text"], q);
        if (q.RichText.PlainText.empty()) Warn(node, "у вопроса нет текста");
        q.TimeLimit = Int(node["time_limit"], 0, 0, 1000000);
        TextList(node["extra_texts"], q.ExtraTexts);
        if (const YAML::Node scripts = node["scripts"]) {
            if (Keys(scripts, {"question", "answer"}, "в сценариях вопроса")) {
                Script(scripts["question"], q.QuestionScript);
                Script(scripts["answer"], q.AnswerScript);
            }
        }
        // Each type reads its own answer keys. answers, left and right are accepted by Keys for
        // every type, and only the reader of that type uses them.
        switch (q.QuestionType) {
            case TQuestionType::SingleChoice:
            case TQuestionType::MultipleChoice: Choices(node, q); break;
            case TQuestionType::Ordering: Order(node, q); break;
            case TQuestionType::TypedInput: Typed(node, q); break;
            case TQuestionType::Conformity: Matching(node, q); break;
        }

        TFullQuestionInfo info;
        // Questions are enabled unless enabled: false. Only enabled ones add their priority, which
        // defaults to 1, to the top mark of rule 0.
        info.TurnOn = Get<bool>(node["enabled"], true);
        info.Prio = Int(node["priority"], 1, 0, 1000000);
        if (info.TurnOn) m_prioritySum += info.Prio;
        info.Category = Get<std::int32_t>(node["category"], 0);
        info.Ticket = Get<std::int32_t>(node["ticket"], 0);
        // Category and ticket 0 mean none and are not looked up.
        if (info.Category != 0 && !m_categories.count(info.Category))
            Error(node["category"], "категории " + std::to_string(info.Category) + " нет в списке categories");
        if (info.Ticket != 0 && !m_tickets.count(info.Ticket))
            Error(node["ticket"], "билета " + std::to_string(info.Ticket) + " нет в списке tickets");
        // Without short, the question list uses the first plain line of the text, or nothing if
        // the text is empty.
        info.Text = node["short"] ? Text1251(node["short"])
                                  : (q.RichText.PlainText.empty() ? std::string() : q.RichText.PlainText.front());
        char name[16];
        // Q followed by the number padded to four digits: number 7 gives "Q0007". Numbers beyond
        // 9999 just grow longer, and the buffer still holds them.
        std::snprintf(name, sizeof name, "Q%04d", number);
        info.EntryName = node["id"] ? Get<std::string>(node["id"], name) : name;
        // Entry names must be unique ignoring ASCII case.
        if (!m_entries.insert(UpperCaseAscii(info.EntryName)).second)
            Error(node["id"] ? node["id"] : node, "вопрос с id «" + info.EntryName + "» уже есть");
        static const std::set<std::string> kReserved = {"MAIN", "VALUES", "CATEGORIES", "TICKETS", "SETTINGS.INI",
                                                        "SETTINGS.BIN", "TESTICON.BIN", "USERBMP.BIN", "BACKPIC.BIN",
                                                        TZipTest::kKeptSourceEntry};
        // The comparison is in upper case, so "main" clashes with "MAIN" as well.
        if (kReserved.count(UpperCaseAscii(info.EntryName)))
            Error(node["id"], "«" + info.EntryName + "» — имя, которое пакет занимает для себя; выберите другое id");
        m_builder.AddQuestion(info, q);
    }

    // Returns an empty node after reporting, so callers can test it and stop. least is the
    // smallest number of answers the type accepts.
    YAML::Node Answers(const YAML::Node& node, std::size_t least) {
        const YAML::Node answers = node["answers"];
        if (!answers || !answers.IsSequence() || answers.size() < least) {
            Error(answers ? answers : node, "answers: ожидается список хотя бы из " + std::to_string(least) + (least == 1 ? " ответа" : " ответов"));
            return YAML::Node();
        }
        return answers;
    }

    // An answer's text: a string, or a mapping with "text" and "attachments"
    // among its keys.
    bool AnswerText(const YAML::Node& a, TTestAnswer& answer, std::initializer_list<std::string_view> keys) {
        // A bare string is Markdown text with no other keys.
        if (a.IsScalar()) {
            Text(a, answer);
            return true;
        }
        // keys is the caller's list, so each question type allows its own extra keys, such as
        // points or place.
        if (!Keys(a, keys, "в ответе")) return false;
        Text(a["text"], answer);
        if (const YAML::Node list = a["attachments"]) {
            if (!list.IsSequence()) Error(list, "attachments: ожидается список вложений");
            else
                for (const YAML::Node& at : list) Attachment(at, *answer.Attachments.Add());
        }
        return true;
    }

    void Choices(const YAML::Node& node, TTestQuestion& q) {
        const YAML::Node answers = Answers(node, 1);
        if (!answers) return;
        // right records whether any answer has points above 0.
        bool right = false;
        for (const YAML::Node& a : answers) {
            TTestAnswer* answer = q.Answers.Add();
            // A rejected answer still keeps the slot it was added to.
            if (!AnswerText(a, *answer, {"text", "points", "attachments"})) continue;
            // Points default to 0. A bare string answer therefore never counts as right.
            answer->Priority = a.IsMap() ? Get<std::int32_t>(a["points"], 0) : 0;
            right = right || answer->Priority > 0;
        }
        if (!right) {
            Error(answers, q.QuestionType == TQuestionType::SingleChoice
                               ? "в вопросе с одним верным ответом нужен ответ с баллами (points больше 0)"
                               : "в вопросе с несколькими верными ответами нужен хотя бы один ответ с баллами (points больше 0)");
        }
    }

    void Order(const YAML::Node& node, TTestQuestion& q) {
        const YAML::Node answers = Answers(node, 2);
        if (!answers) return;
        // Listed in the right order, or in any order with each one's place.
        int position = 0;
        for (const YAML::Node& a : answers) {
            TTestAnswer* answer = q.Answers.Add();
            AnswerText(a, *answer, {"text", "attachments", "place"});
            // Priority holds the 0-based place. Listing order gives 0, 1, 2 and so on, and an
            // explicit place overrides it: "place: 3" becomes 2.
            answer->Priority = position++;
            if (a.IsMap() && a["place"]) answer->Priority = Int(a["place"], 1, 1, 1000000) - 1;
        }
    }

    // A typed answer is right when it contains a variant anywhere: a number
    // or a variant of one or two letters is also found inside answers that
    // are wrong ("8400" inside "84000", "0,5" inside "10,5"). An author who
    // already lists such a near miss with negative points has seen to it.
    void LooseVariant(const YAML::Node& at, const std::string& cp1251, const std::vector<std::string>& nearMisses) {
        // Trim is applied before comparing, so spaces around a variant do not matter.
        const std::string text = Trim(cp1251);
        if (text.empty()) return;
        for (const std::string& miss : nearMisses)
            if (miss.size() > text.size() && miss.find(text) != std::string::npos) return;
        bool number = false;
        bool other = false;
        for (const char ch : text) {
            // A variant made only of digits and , . - + and spaces counts as a number. Any other
            // character makes it count as text.
            if (ch >= '0' && ch <= '9') number = true;
            else if (ch != ',' && ch != '.' && ch != '-' && ch != '+' && ch != ' ') other = true;
        }
        const std::string shown = Cp1251ToUtf8(text);
        if (number && !other)
            Warn(at, "вариант «" + shown + "» — число: он засчитывается внутри любого ответа, где встречается («" +
                         shown + "0», «1" + shown + "»); добавьте похожие неверные ответы вариантом с отрицательными баллами");
        else if (text.size() <= 2)
            Warn(at, "вариант «" + shown + "» длиной всего " + std::to_string(text.size()) +
                         (text.size() == 1 ? " буква" : " буквы") +
                         ": он засчитывается внутри любого ответа, где встречается; добавьте похожие неверные ответы "
                         "вариантом с отрицательными баллами");
    }

    void Typed(const YAML::Node& node, TTestQuestion& q) {
        const YAML::Node answers = Answers(node, 1);
        if (!answers) return;
        // The variants that take points away, and the right ones to check
        // against them once all are read.
        std::vector<std::string> nearMisses;
        // Right variants are only checked once the whole list is read, so that near misses listed
        // later still count.
        std::vector<std::pair<YAML::Node, std::string>> loose;
        bool right = false;
        for (const YAML::Node& a : answers) {
            if (!Keys(a, {"variants", "text", "points"}, "в ответе с вводом")) continue;
            // The text form: the variants are one text, with kTypedAnswerSeparator between them.
            if (a["text"] && !a["variants"]) {
                // The variants as a text of their own, "¦" between them.
                TTestAnswer* answer = q.Answers.Add();
                Text(a["text"], *answer);
                // Points default to 1 in both forms, so an answer without points counts as right.
                answer->Priority = Get<std::int32_t>(a["points"], 1);
                right = right || answer->Priority > 0;
                // Zero-point answers are neither checked nor used as near misses.
                if (answer->Priority != 0) {
                    const std::string all = TrimTrailingCrLf(answer->RichText.Text());
                    std::size_t start = 0;
                    // The loop continues while start is at or below the size, so a piece after the
                    // last separator is read even when it is empty. Empty pieces are skipped later
                    // by LooseVariant.
                    while (start <= all.size()) {
                        std::size_t end = all.find(kTypedAnswerSeparator, start);
                        if (end == std::string::npos) end = all.size();
                        if (answer->Priority > 0) loose.emplace_back(a["text"], all.substr(start, end - start));
                        else nearMisses.push_back(Trim(all.substr(start, end - start)));
                        start = end + 1;
                    }
                }
                continue;
            }
            const YAML::Node variants = a["variants"];
            if (!variants || !variants.IsSequence() || variants.size() == 0) {
                Error(variants ? variants : a, "variants: ожидается список принимаемых ответов");
                continue;
            }
            std::string joined;
            for (const YAML::Node& v : variants) {
                const std::string text = Text1251(v);
                // The separator is what divides the stored variants, so a variant that contains it
                // would split into two.
                if (text.find(kTypedAnswerSeparator) != std::string::npos) Error(v, "в варианте не может быть знака «¦»");
                if (Get<std::int32_t>(a["points"], 1) > 0) loose.emplace_back(v, text);
                else if (Get<std::int32_t>(a["points"], 1) < 0) nearMisses.push_back(Trim(text));
                // The variants are stored as one plain line with the separator between them. For
                // example, ["5", "five"] becomes "5" + separator + "five".
                if (!joined.empty()) joined += kTypedAnswerSeparator;
                joined += text;
            }
            TTestAnswer* answer = q.Answers.Add();
            answer->RichText.PlainText = {joined};
            answer->Priority = Get<std::int32_t>(a["points"], 1);
            right = right || answer->Priority > 0;
        }
        for (const auto& [at, text] : loose) LooseVariant(at, text, nearMisses);
        if (!right) Error(answers, "в вопросе с вводом ответа нужен вариант с баллами (points больше 0)");
    }

    void Matching(const YAML::Node& node, TTestQuestion& q) {
        const YAML::Node left = node["left"], right = node["right"];
        // answers is not used for matching questions, and giving it is an error. Reading still
        // goes on.
        if (node["answers"]) Error(node["answers"], "у вопроса на соответствие списки «left» и «right», а не «answers»");
        if (!left || !left.IsSequence() || left.size() == 0 || !right || !right.IsSequence() || right.size() == 0) {
            Error(node, "у вопроса на соответствие должны быть списки «left» и «right»");
            return;
        }
        std::set<std::string> rightIds, leftIds;
        // The right column is read first, so that the left items' links and ids can be checked
        // against the right ids.
        for (const YAML::Node& r : right) {
            if (!Keys(r, {"id", "text", "attachments"}, "в элементе правого столбца")) continue;
            const std::string id = Get<std::string>(r["id"], "");
            if (id.empty() || id.find(' ') != std::string::npos) Error(r["id"] ? r["id"] : r, "у элемента правого столбца должен быть «id» без пробелов");
            else if (!rightIds.insert(id).second) Error(r["id"], "id «" + id + "» уже встречался");
        }
        for (const YAML::Node& l : left) {
            if (!Keys(l, {"id", "text", "links", "attachments"}, "в элементе левого столбца")) continue;
            TTestAnswer* answer = q.Answers.Add();
            AnswerText(l, *answer, {"id", "text", "links", "attachments"});
            answer->Conformity.IsLeft = true;
            const std::string id = Get<std::string>(l["id"], "");
            if (id.empty() || id.find(' ') != std::string::npos) Error(l["id"] ? l["id"] : l, "у элемента левого столбца должен быть «id» без пробелов");
            else if (!leftIds.insert(id).second || rightIds.count(id)) Error(l["id"], "id «" + id + "» уже встречался");
            // The id is stored even after an error, because the answer has already been added.
            answer->Conformity.Ident = id;
            const YAML::Node links = l["links"];
            if (!links || !links.IsSequence() || links.size() == 0) {
                Error(links ? links : l, "links: ожидается список id правого столбца, которым соответствует этот элемент");
                continue;
            }
            for (const YAML::Node& target : links) {
                const std::string t = target.Scalar();
                if (!rightIds.count(t)) Error(target, "«" + t + "» — не id элемента правого столбца");
                // Links are kept as one string with spaces between the ids, which is why ids may
                // contain no spaces.
                if (!answer->Conformity.Links.empty()) answer->Conformity.Links += ' ';
                answer->Conformity.Links += t;
            }
        }
        // The right items are added after all left items. Items that are not mappings were
        // reported in the first pass and are skipped here.
        for (const YAML::Node& r : right) {
            if (!r.IsMap()) continue;
            TTestAnswer* answer = q.Answers.Add();
            AnswerText(r, *answer, {"id", "text", "attachments"});
            answer->Conformity.Ident = Get<std::string>(r["id"], "");
        }
    }

    fs::path m_folder;
    TPackageBuilder& m_builder;
    TSourceResult& m_result;
    std::vector<TPendingScript> m_scripts;
    // Kept for converting columns and for finding the scalar kind at a script's mark.
    std::string m_text;  // test.yaml as read
    // Filled by IdList and read by Question when it checks references.
    std::set<std::int32_t> m_categories, m_tickets;
    // Entry names already used, in ASCII upper case.
    std::set<std::string> m_entries;
    // Read by Marks as the top mark under rule 0.
    std::int64_t m_prioritySum = 0;  // of the enabled questions
};

}  // namespace

// Messages and the new identity, if one was made, go into the returned result. The package parts
// go into builder.
TSourceResult ReadTestSource(const std::string& folder, TPackageBuilder& builder) {
    TSourceResult result;
    TSourceReader(folder, builder, result).Run();
    return result;
}

std::string WithIdentityLine(const std::string& yaml, const std::string& identity) {
    // Prepends an identity line and leaves the rest of the YAML exactly as it was.
    return "identity: \"" + identity + "\"\n" + yaml;
}

bool WriteIdentityBack(const std::string& folder, const std::string& identity) {
    const std::string path = (fs::path(folder) / kSourceFile).string();
    TBytes bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    const std::string text = WithIdentityLine(std::string(bytes.begin(), bytes.end()), identity);
    // The new text goes to a ".tmp" file first and is renamed over test.yaml only after the write
    // has succeeded. A failed write therefore leaves the original file as it was.
    const std::string temp = path + ".tmp";
    if (!WriteFileBytes(temp, text.data(), text.size())) return false;
    std::error_code ec;
    fs::rename(temp, path, ec);
    // Returns false on a failed read, write or rename.
    return !ec;
}

}  // namespace mirvex::tools
