// Reading a test source: "test.yaml" with its keys checked, texts from
// Markdown or RTF files, attachments, scripts compiled against the testing
// session's library, and the checks of each question kind.
#include "TestSource.h"

#include <yaml-cpp/yaml.h>

#include <QTextDocument>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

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
    return out + (Warning ? ": warning: " : ": error: ") + Text;
}

bool TSourceResult::HasErrors() const {
    for (const TSourceMessage& m : Messages)
        if (!m.Warning) return true;
    return false;
}

namespace {

namespace fs = std::filesystem;

const char* const kSourceFile = "test.yaml";

const TSystemScriptValues& SystemValueNames() {
    static const TSystemScriptValues values;
    return values;
}

class TSourceReader {
public:
    TSourceReader(const std::string& folder, TPackageBuilder& builder, TSourceResult& result)
        : m_folder(folder), m_builder(builder), m_result(result) {}

    void Run() {
        YAML::Node root;
        try {
            root = YAML::LoadFile((m_folder / kSourceFile).string());
        } catch (const YAML::ParserException& e) {
            Message(e.mark.line + 1, e.mark.column + 1, e.msg, false);
            return;
        } catch (const YAML::Exception& e) {
            Message(0, 0, e.what(), false);
            return;
        }
        if (!root.IsMap()) {
            Error(root, "the test is a mapping of keys");
            return;
        }
        try {
            Test(root);
        } catch (const YAML::Exception& e) {
            Message(e.mark.line + 1, e.mark.column + 1, e.msg, false);
        }
    }

private:
    // ---- messages

    void Message(int line, int column, const std::string& text, bool warning, const std::string& file = kSourceFile) {
        m_result.Messages.push_back({file, line, column, text, warning});
    }
    void Error(const YAML::Node& at, const std::string& text) {
        Message(at.Mark().line + 1, at.Mark().column + 1, text, false);
    }
    void Warn(const YAML::Node& at, const std::string& text) {
        Message(at.Mark().line + 1, at.Mark().column + 1, text, true);
    }

    // Reports the keys of `map` that are not in `known`.
    bool Keys(const YAML::Node& map, std::initializer_list<std::string_view> known, const char* what) {
        if (!map.IsMap()) {
            Error(map, std::string(what) + ": a mapping is expected");
            return false;
        }
        for (const auto& kv : map) {
            const std::string key = kv.first.Scalar();
            bool found = false;
            for (const auto k : known) found = found || key == k;
            if (!found) Error(kv.first, std::string("unknown key \"") + key + "\" in " + what);
        }
        return true;
    }

    // ---- scalars

    template <typename T>
    T Get(const YAML::Node& node, T fallback) {
        if (!node) return fallback;
        try {
            return node.as<T>();
        } catch (const YAML::Exception&) {
            Error(node, "\"" + node.Scalar() + "\" is not a value of the expected kind");
            return fallback;
        }
    }
    int Int(const YAML::Node& node, int fallback, int low, int high) {
        const int v = Get<int>(node, fallback);
        if (node && (v < low || v > high)) {
            Error(node, "the value must lie between " + std::to_string(low) + " and " + std::to_string(high));
            return fallback;
        }
        return v;
    }
    std::string Text1251(const YAML::Node& node) { return Utf8ToCp1251(Get<std::string>(node, "")); }

    // "#RRGGBB" or a number (0x00BBGGRR).
    std::int32_t Colour(const YAML::Node& node, std::int32_t fallback) {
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
        const fs::path path = m_folder / fs::u8path(name);
        if (!ReadFileBytes(path.string(), out)) {
            Error(at, "the file \"" + name + "\" cannot be read");
            return false;
        }
        return true;
    }

    // ---- texts

    // A text: Markdown in a string, or {markdown:, rtf:, attachments:}.
    void Text(const YAML::Node& node, TTextWithAttaches& text) {
        if (!node) return;
        QTextDocument doc;
        if (node.IsScalar()) {
            doc.setMarkdown(QString::fromStdString(node.Scalar()));
            richtext::StoreRichText(text.RichText, doc);
            return;
        }
        if (!Keys(node, {"markdown", "rtf", "lines", "attachments"}, "a text")) return;
        if (node["rtf"]) {
            TBytes bytes;
            if (!ReadFile(node["rtf"], node["rtf"].Scalar(), bytes)) return;
            const std::string_view rtf(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (!richtext::ReadRtf(rtf, doc).Complete) Warn(node["rtf"], "the RTF file is damaged; its text is read as far as it goes");
            richtext::StoreRichText(text.RichText, doc);
            text.RichText.RtfData = bytes;  // the author's stream as it is
        } else if (node["markdown"]) {
            doc.setMarkdown(QString::fromStdString(Get<std::string>(node["markdown"], "")));
            richtext::StoreRichText(text.RichText, doc);
        }  // else only the plain lines: a text without a rich form
        // The plain lines as stored, when the source gives them.
        if (const YAML::Node lines = node["lines"]) {
            if (!lines.IsSequence()) {
                Error(lines, "lines: a list is expected");
            } else {
                text.RichText.PlainText.clear();
                for (const YAML::Node& line : lines) text.RichText.PlainText.push_back(Text1251(line));
            }
        }
        if (const YAML::Node list = node["attachments"]) {
            if (!list.IsSequence()) Error(list, "attachments: a list is expected");
            else
                for (const YAML::Node& a : list) Attachment(a, *text.Attachments.Add());
        }
    }

    void Attachment(const YAML::Node& node, TAttach& a) {
        if (node.IsScalar()) {
            YAML::Node map;
            map["file"] = node.Scalar();
            return AttachmentFrom(node, map, a);
        }
        if (!Keys(node, {"file", "name", "kind", "play", "repeat", "layout", "fit", "width", "height"}, "an attachment"))
            return;
        AttachmentFrom(node["file"] ? node["file"] : node, node, a);
    }

    // `at` is where the file is named; `node` holds the attachment's keys.
    void AttachmentFrom(const YAML::Node& at, const YAML::Node& node, TAttach& a) {
        const std::string file = Get<std::string>(node["file"], "");
        if (file.empty()) {
            Error(at, "an attachment needs \"file\"");
            return;
        }
        if (!ReadFile(at, file, a.FileData)) return;
        a.FileName = node["name"] ? Text1251(node["name"]) : Utf8ToCp1251(fs::u8path(file).filename().string());
        std::string ext = fs::u8path(file).extension().string();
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
        if (const YAML::Node kind = node["kind"]) {
            const auto it = kByName.find(kind.Scalar());
            if (it == kByName.end()) Error(kind, "kind: picture, sound, video or document is expected");
            else a.Kind = it->second;
        } else if (const auto it = kByExtension.find(ext); it != kByExtension.end()) {
            a.Kind = it->second;
        } else {
            Error(at, "the kind of \"" + file + "\" cannot be told from its extension; give \"kind\"");
        }
        static const std::map<std::string, TPlayMode> kPlay = {
            {"auto", TPlayMode::AutoNoPanel}, {"auto_panel", TPlayMode::AutoWithPanel}, {"manual", TPlayMode::Manual}};
        if (const YAML::Node play = node["play"]) {
            const auto it = kPlay.find(play.Scalar());
            if (it == kPlay.end()) Error(play, "play: auto, auto_panel or manual is expected");
            else a.PlayMode = it->second;
        }
        static const std::map<std::string, TFitMode> kFit = {
            {"natural", TFitMode::Natural}, {"stretch", TFitMode::Stretch}, {"proportional", TFitMode::Proportional}};
        if (const YAML::Node fit = node["fit"]) {
            const auto it = kFit.find(fit.Scalar());
            if (it == kFit.end()) Error(fit, "fit: natural, stretch or proportional is expected");
            else a.FitMode = it->second;
        }
        a.RepeatPlay = static_cast<std::uint8_t>(Int(node["repeat"], 0, 0, 255));
        a.LayoutFlag = static_cast<std::uint8_t>(Int(node["layout"], 0, 0, 255));
        a.Width = Int(node["width"], 0, 0, 100000);
        a.Height = Int(node["height"], 0, 0, 100000);
    }

    void TextList(const YAML::Node& node, TTextWithAttachesList& list) {
        if (!node) return;
        if (!node.IsSequence()) {
            Error(node, "a list of texts is expected");
            return;
        }
        for (const YAML::Node& t : node) Text(t, *list.Add());
    }

    // ---- scripts

    struct TPendingScript {
        std::string Text;  // code page 1251
        std::string File;  // the file it came from, or empty for test.yaml
        int LineOffset = 0, Column = 0;
    };

    // A script: inline text, or {file: NAME}.
    void Script(const YAML::Node& node, std::string& target) {
        if (!node) return;
        TPendingScript s;
        if (node.IsMap()) {
            if (!Keys(node, {"file"}, "a script")) return;
            TBytes bytes;
            const std::string file = Get<std::string>(node["file"], "");
            if (!ReadFile(node["file"], file, bytes)) return;
            const std::string raw(bytes.begin(), bytes.end());
            s.Text = Cp1251ToUtf8(Utf8ToCp1251(raw)) == raw ? Utf8ToCp1251(raw) : raw;
            s.File = file;
        } else {
            s.Text = Utf8ToCp1251(node.Scalar());
            // A block scalar starts on the line after its indicator.
            s.LineOffset = node.Mark().line + (node.Tag() == "!" || node.Scalar().find('\n') != std::string::npos ? 1 : 0);
            s.Column = node.Mark().column;
        }
        target = s.Text;
        m_scripts.push_back(std::move(s));
    }

    void CompileScripts() {
        TDataModuleScripts host;
        host.SetTestValues(&m_builder.Settings.ScriptValues);
        for (const TPendingScript& s : m_scripts) {
            if (s.Text.empty()) continue;
            const auto program = script::CompileScript(s.Text, {&host.Unit()});
            for (const script::TScriptError& e : program->Errors()) {
                if (s.File.empty()) Message(s.LineOffset + e.Line, e.Column, "script: " + Cp1251ToUtf8(e.Message), false);
                else Message(e.Line, e.Column, Cp1251ToUtf8(e.Message), false, s.File);
            }
        }
        host.SetTestValues(nullptr);
    }

    // ---- the test

    void Test(const YAML::Node& root) {
        Keys(root, {"identity", "protection", "description", "settings", "marks", "extra_texts", "scripts", "values",
                    "categories", "tickets", "pictures", "questions"},
             "the test");
        TTestSettings& s = m_builder.Settings;
        if (const YAML::Node id = root["identity"]) {
            const std::string text = id.Scalar();
            if (text.size() != 38 || text.front() != '{' || text.back() != '}') Error(id, "identity: a GUID in braces is expected");
            m_builder.SetIdentity(text);
        } else {
            m_result.NewIdentity = NewGuidText();
            m_builder.SetIdentity(m_result.NewIdentity);
        }
        if (const YAML::Node p = root["protection"]) {
            const std::string v = p.Scalar();
            if (v == "readonly") m_builder.SetProtection("R");
            else if (v == "protected") m_builder.SetProtection("E");
            else if (v != "none") Error(p, "protection: none, readonly or protected is expected");
        }
        if (const YAML::Node d = root["description"]) {
            TTextWithAttaches description;
            Text(d, description);
            s.Description.Assign(description.RichText);
        }
        if (const YAML::Node settings = root["settings"]) Settings(settings);
        TextList(root["extra_texts"], s.ExtraTexts);
        if (const YAML::Node scripts = root["scripts"]) {
            if (Keys(scripts, {"start", "before_question", "after_answer", "finish"}, "scripts")) {
                Script(scripts["start"], s.StartScript);
                Script(scripts["before_question"], s.BeforeQuestionScript);
                Script(scripts["after_answer"], s.AfterAnswerScript);
                Script(scripts["finish"], s.FinishScript);
            }
        }
        Values(root["values"]);
        IdList(root["categories"], "categories", m_categories, [this](std::int32_t id, const std::string& n) {
            m_builder.AddCategory(id, n);
        });
        IdList(root["tickets"], "tickets", m_tickets, [this](std::int32_t id, const std::string& n) {
            m_builder.AddTicket(id, n);
        });
        if (const YAML::Node pictures = root["pictures"]) {
            if (Keys(pictures, {"icon", "user", "background"}, "pictures")) {
                const std::pair<const char*, int> kinds[] = {{"icon", 1}, {"user", 2}, {"background", 3}};
                for (const auto& [key, kind] : kinds)
                    if (const YAML::Node p = pictures[key]) {
                        TBytes bytes;
                        if (ReadFile(p, p.Scalar(), bytes))
                            m_builder.SetPicture(kind, Utf8ToCp1251(fs::u8path(p.Scalar()).filename().string()), bytes);
                    }
            }
        }
        const YAML::Node questions = root["questions"];
        if (!questions || !questions.IsSequence() || questions.size() == 0) {
            Error(questions ? questions : root, "questions: a list with at least one question is expected");
        } else {
            int n = 0;
            for (const YAML::Node& q : questions) Question(q, ++n);
        }
        Marks(root["marks"], questions && questions.IsSequence() ? static_cast<int>(questions.size()) : 0);
        CompileScripts();
    }

    void Settings(const YAML::Node& node) {
        if (!Keys(node, {"time_limit_rule", "time_limit", "show_answer_rule", "answer_auto_close", "select_rule",
                         "select_count", "randomize_answers", "skips", "max_skips", "questions_panel", "premark",
                         "max_mark", "mark_rule", "max_penalty", "back_color", "back_picture_mode", "animation",
                         "interrupt_button", "show_result_rule", "internal_dialog", "internal_dialog_prompt"},
                  "settings"))
            return;
        TTestSettings& s = m_builder.Settings;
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
            Error(node, "values: a list is expected");
            return;
        }
        static const std::map<std::string, TScriptValueKind> kKinds = {
            {"boolean", TScriptValueKind::Boolean}, {"datetime", TScriptValueKind::DateTime},
            {"float", TScriptValueKind::Float},     {"integer", TScriptValueKind::Integer},
            {"string", TScriptValueKind::String},   {"variant", TScriptValueKind::Variant}};
        std::set<std::string> names;
        for (const YAML::Node& v : node) {
            if (!Keys(v, {"name", "kind", "value", "description", "readonly"}, "a value")) continue;
            TScriptValueInfo* entry = m_builder.Settings.ScriptValues.Add();
            entry->Name = Text1251(v["name"]);
            if (entry->Name.empty()) Error(v, "a value needs \"name\"");
            else if (SystemValueNames().FindByName(entry->Name))
                Error(v["name"], "\"" + v["name"].Scalar() +
                                     "\" is the name of a system variable; a test value needs a name of its own");
            else if (!names.insert(UpperCaseAscii(entry->Name)).second) Error(v["name"], "duplicate value name \"" + v["name"].Scalar() + "\"");
            const std::string kind = Get<std::string>(v["kind"], "integer");
            const auto it = kKinds.find(kind);
            if (it == kKinds.end()) {
                Error(v["kind"], "kind: boolean, datetime, float, integer, string or variant is expected");
                continue;
            }
            entry->ValueKind = it->second;
            entry->Description = Text1251(v["description"]);
            entry->ReadOnly = Get<bool>(v["readonly"], false);
            const YAML::Node value = v["value"];
            switch (entry->ValueKind) {
                case TScriptValueKind::Boolean: entry->Value = TVariant(Get<bool>(value, false)); break;
                case TScriptValueKind::Float:
                case TScriptValueKind::Variant: entry->Value = TVariant(Get<double>(value, 0.0)); break;
                case TScriptValueKind::DateTime: entry->Value = TVariant::DateTime(Get<double>(value, 0.0)); break;
                case TScriptValueKind::Integer: entry->Value = TVariant(Get<std::int64_t>(value, 0)); break;
                case TScriptValueKind::String:
                    // A stored package keeps no string value: the script sets it.
                    if (value && !value.Scalar().empty()) Warn(value, "a string value is not stored in a package; it starts empty");
                    entry->Value = TVariant(std::string());
                    break;
            }
        }
    }

    template <typename F>
    void IdList(const YAML::Node& node, const char* what, std::set<std::int32_t>& ids, F add) {
        if (!node) return;
        if (!node.IsSequence()) {
            Error(node, std::string(what) + ": a list is expected");
            return;
        }
        for (const YAML::Node& item : node) {
            if (!Keys(item, {"id", "name"}, what)) continue;
            const std::int32_t id = Int(item["id"], 0, 1, INT32_MAX);
            if (!item["id"]) Error(item, "an entry needs \"id\"");
            else if (!ids.insert(id).second) Error(item["id"], "duplicate identifier " + std::to_string(id) + " in " + what);
            add(id, Text1251(item["name"]));
        }
    }

    // ---- marks

    void Marks(const YAML::Node& node, int questionCount) {
        if (!node) return;
        if (!node.IsSequence()) {
            Error(node, "marks: a list is expected");
            return;
        }
        TTestSettings& s = m_builder.Settings;
        std::vector<std::pair<int, int>> ranges;
        for (const YAML::Node& m : node) {
            if (!Keys(m, {"low", "high", "color", "name", "text"}, "a mark")) continue;
            const int low = Get<int>(m["low"], 0), high = Get<int>(m["high"], 0);
            if (!m["low"] || !m["high"]) Error(m, "a mark needs \"low\" and \"high\"");
            if (low > high) Error(m["low"], "low is above high");
            const std::string line = std::to_string(low) + " " + std::to_string(high) + " " +
                                     std::to_string(Colour(m["color"], 0)) + " " + Text1251(m["name"]);
            TUserTextWithAttach* text = s.AddMark(line);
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
        if (s.CalcMarkRule == 2 || ranges.empty()) return;
        const double top = s.CalcMarkRule == 0 ? static_cast<double>(m_prioritySum) : s.MaxMark;
        const std::int64_t last = static_cast<std::int64_t>(RoundHalfUp(std::max(0.0, top)));
        std::vector<std::int64_t> gaps, overlaps;
        for (std::int64_t mark = 0; mark <= last && mark <= 100000; ++mark) {
            int covering = 0;
            for (const auto& [low, high] : ranges) covering += low <= mark && mark <= high ? 1 : 0;
            if (covering == 0) gaps.push_back(mark);
            else if (covering > 1) overlaps.push_back(mark);
        }
        const std::string rule = s.CalcMarkRule == 0 ? "the counting rule (mark_rule 0) gives marks from 0 to the sum of the "
                                                       "priorities, " + FormatNumber(top)
                                                     : "mark_rule 1 gives marks from 0 to max_mark, " + FormatNumber(top);
        if (!gaps.empty())
            Warn(node, "no mark of the scale covers the mark " + Ranges(gaps) + ": " + rule +
                           ", and a fractional mark takes the line of its whole mark rounded half up");
        if (!overlaps.empty())
            Warn(node, "marks of the scale overlap at the mark " + Ranges(overlaps) + "; the first of them is taken");
    }

    // "2", "2-4, 7": runs of consecutive whole marks.
    static std::string Ranges(const std::vector<std::int64_t>& marks) {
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
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }

    // ---- questions

    void Question(const YAML::Node& node, int number) {
        if (!Keys(node, {"id", "type", "text", "short", "time_limit", "priority", "category", "ticket", "enabled",
                         "answers", "left", "right", "extra_texts", "scripts"},
                  "a question"))
            return;
        static const std::map<std::string, TQuestionType> kTypes = {
            {"single", TQuestionType::SingleChoice}, {"multiple", TQuestionType::MultipleChoice},
            {"order", TQuestionType::Ordering},      {"typed", TQuestionType::TypedInput},
            {"matching", TQuestionType::Conformity}};
        TTestQuestion q;
        const YAML::Node type = node["type"];
        const auto it = type ? kTypes.find(type.Scalar()) : kTypes.end();
        if (it == kTypes.end()) {
            Error(type ? type : node, "type: single, multiple, order, typed or matching is expected");
            return;
        }
        q.QuestionType = it->second;
        Text(node["text"], q);
        if (q.RichText.PlainText.empty()) Warn(node, "the question has no text");
        q.TimeLimit = Int(node["time_limit"], 0, 0, 1000000);
        TextList(node["extra_texts"], q.ExtraTexts);
        if (const YAML::Node scripts = node["scripts"]) {
            if (Keys(scripts, {"question", "answer"}, "question scripts")) {
                Script(scripts["question"], q.QuestionScript);
                Script(scripts["answer"], q.AnswerScript);
            }
        }
        switch (q.QuestionType) {
            case TQuestionType::SingleChoice:
            case TQuestionType::MultipleChoice: Choices(node, q); break;
            case TQuestionType::Ordering: Order(node, q); break;
            case TQuestionType::TypedInput: Typed(node, q); break;
            case TQuestionType::Conformity: Matching(node, q); break;
        }

        TFullQuestionInfo info;
        info.TurnOn = Get<bool>(node["enabled"], true);
        info.Prio = Int(node["priority"], 1, 0, 1000000);
        if (info.TurnOn) m_prioritySum += info.Prio;
        info.Category = Get<std::int32_t>(node["category"], 0);
        info.Ticket = Get<std::int32_t>(node["ticket"], 0);
        if (info.Category != 0 && !m_categories.count(info.Category))
            Error(node["category"], "category " + std::to_string(info.Category) + " is not among the categories");
        if (info.Ticket != 0 && !m_tickets.count(info.Ticket))
            Error(node["ticket"], "ticket " + std::to_string(info.Ticket) + " is not among the tickets");
        info.Text = node["short"] ? Text1251(node["short"])
                                  : (q.RichText.PlainText.empty() ? std::string() : q.RichText.PlainText.front());
        char name[16];
        std::snprintf(name, sizeof name, "Q%04d", number);
        info.EntryName = node["id"] ? Get<std::string>(node["id"], name) : name;
        if (!m_entries.insert(UpperCaseAscii(info.EntryName)).second)
            Error(node["id"] ? node["id"] : node, "duplicate question identifier \"" + info.EntryName + "\"");
        static const std::set<std::string> kReserved = {"MAIN", "VALUES", "CATEGORIES", "TICKETS", "SETTINGS.INI",
                                                        "SETTINGS.BIN", "TESTICON.BIN", "USERBMP.BIN", "BACKPIC.BIN"};
        if (kReserved.count(UpperCaseAscii(info.EntryName)))
            Error(node["id"], "\"" + info.EntryName + "\" is a name the package uses for itself");
        m_builder.AddQuestion(info, q);
    }

    YAML::Node Answers(const YAML::Node& node, std::size_t least) {
        const YAML::Node answers = node["answers"];
        if (!answers || !answers.IsSequence() || answers.size() < least) {
            Error(answers ? answers : node, "answers: a list of at least " + std::to_string(least) + " is expected");
            return YAML::Node();
        }
        return answers;
    }

    // An answer's text: a string, or a mapping with "text" and "attachments"
    // among its keys.
    bool AnswerText(const YAML::Node& a, TTestAnswer& answer, std::initializer_list<std::string_view> keys) {
        if (a.IsScalar()) {
            Text(a, answer);
            return true;
        }
        if (!Keys(a, keys, "an answer")) return false;
        Text(a["text"], answer);
        if (const YAML::Node list = a["attachments"]) {
            if (!list.IsSequence()) Error(list, "attachments: a list is expected");
            else
                for (const YAML::Node& at : list) Attachment(at, *answer.Attachments.Add());
        }
        return true;
    }

    void Choices(const YAML::Node& node, TTestQuestion& q) {
        const YAML::Node answers = Answers(node, 1);
        if (!answers) return;
        bool right = false;
        for (const YAML::Node& a : answers) {
            TTestAnswer* answer = q.Answers.Add();
            if (!AnswerText(a, *answer, {"text", "points", "attachments"})) continue;
            answer->Priority = a.IsMap() ? Get<std::int32_t>(a["points"], 0) : 0;
            right = right || answer->Priority > 0;
        }
        if (!right) {
            Error(answers, q.QuestionType == TQuestionType::SingleChoice
                               ? "a single-choice question needs an answer with points"
                               : "a multiple-choice question needs an answer with points");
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
            answer->Priority = position++;
            if (a.IsMap() && a["place"]) answer->Priority = Int(a["place"], 1, 1, 1000000) - 1;
        }
    }

    // A typed answer is right when it contains a variant anywhere: a number
    // or a variant of one or two letters is also found inside answers that
    // are wrong ("8400" inside "84000", "0,5" inside "10,5").
    void LooseVariant(const YAML::Node& at, const std::string& cp1251) {
        const std::string text = Trim(cp1251);
        if (text.empty()) return;
        bool number = false;
        bool other = false;
        for (const char ch : text) {
            if (ch >= '0' && ch <= '9') number = true;
            else if (ch != ',' && ch != '.' && ch != '-' && ch != '+' && ch != ' ') other = true;
        }
        const std::string shown = Cp1251ToUtf8(text);
        if (number && !other)
            Warn(at, "the variant \"" + shown + "\" is a number: it is accepted inside any answer that contains it (\"" +
                         shown + "0\", \"1" + shown + "\"); add the near misses as a variant with negative points");
        else if (text.size() <= 2)
            Warn(at, "the variant \"" + shown + "\" is only " + std::to_string(text.size()) +
                         (text.size() == 1 ? " letter" : " letters") +
                         " long: it is accepted inside any answer that contains it; add the near misses as a variant "
                         "with negative points");
    }

    void Typed(const YAML::Node& node, TTestQuestion& q) {
        const YAML::Node answers = Answers(node, 1);
        if (!answers) return;
        bool right = false;
        for (const YAML::Node& a : answers) {
            if (!Keys(a, {"variants", "text", "points"}, "a typed answer")) continue;
            if (a["text"] && !a["variants"]) {
                // The variants as a text of their own, "¦" between them.
                TTestAnswer* answer = q.Answers.Add();
                Text(a["text"], *answer);
                answer->Priority = Get<std::int32_t>(a["points"], 1);
                right = right || answer->Priority > 0;
                if (answer->Priority > 0) {
                    const std::string all = TrimTrailingCrLf(answer->RichText.Text());
                    std::size_t start = 0;
                    while (start <= all.size()) {
                        std::size_t end = all.find(kTypedAnswerSeparator, start);
                        if (end == std::string::npos) end = all.size();
                        LooseVariant(a["text"], all.substr(start, end - start));
                        start = end + 1;
                    }
                }
                continue;
            }
            const YAML::Node variants = a["variants"];
            if (!variants || !variants.IsSequence() || variants.size() == 0) {
                Error(variants ? variants : a, "variants: a list of accepted texts is expected");
                continue;
            }
            std::string joined;
            for (const YAML::Node& v : variants) {
                const std::string text = Text1251(v);
                if (text.find(kTypedAnswerSeparator) != std::string::npos) Error(v, "a variant must not contain \"¦\"");
                if (Get<std::int32_t>(a["points"], 1) > 0) LooseVariant(v, text);
                if (!joined.empty()) joined += kTypedAnswerSeparator;
                joined += text;
            }
            TTestAnswer* answer = q.Answers.Add();
            answer->RichText.PlainText = {joined};
            answer->Priority = Get<std::int32_t>(a["points"], 1);
            right = right || answer->Priority > 0;
        }
        if (!right) Error(answers, "a typed-input question needs a variant with points");
    }

    void Matching(const YAML::Node& node, TTestQuestion& q) {
        const YAML::Node left = node["left"], right = node["right"];
        if (node["answers"]) Error(node["answers"], "a matching question has \"left\" and \"right\", not \"answers\"");
        if (!left || !left.IsSequence() || left.size() == 0 || !right || !right.IsSequence() || right.size() == 0) {
            Error(node, "a matching question needs the lists \"left\" and \"right\"");
            return;
        }
        std::set<std::string> rightIds, leftIds;
        for (const YAML::Node& r : right) {
            if (!Keys(r, {"id", "text", "attachments"}, "a right item")) continue;
            const std::string id = Get<std::string>(r["id"], "");
            if (id.empty() || id.find(' ') != std::string::npos) Error(r["id"] ? r["id"] : r, "a right item needs an \"id\" without blanks");
            else if (!rightIds.insert(id).second) Error(r["id"], "duplicate identifier \"" + id + "\"");
        }
        for (const YAML::Node& l : left) {
            if (!Keys(l, {"id", "text", "links", "attachments"}, "a left item")) continue;
            TTestAnswer* answer = q.Answers.Add();
            AnswerText(l, *answer, {"id", "text", "links", "attachments"});
            answer->Conformity.IsLeft = true;
            const std::string id = Get<std::string>(l["id"], "");
            if (id.empty() || id.find(' ') != std::string::npos) Error(l["id"] ? l["id"] : l, "a left item needs an \"id\" without blanks");
            else if (!leftIds.insert(id).second || rightIds.count(id)) Error(l["id"], "duplicate identifier \"" + id + "\"");
            answer->Conformity.Ident = id;
            const YAML::Node links = l["links"];
            if (!links || !links.IsSequence() || links.size() == 0) {
                Error(links ? links : l, "links: the list of right items this item matches is expected");
                continue;
            }
            for (const YAML::Node& target : links) {
                const std::string t = target.Scalar();
                if (!rightIds.count(t)) Error(target, "\"" + t + "\" is not the identifier of a right item");
                if (!answer->Conformity.Links.empty()) answer->Conformity.Links += ' ';
                answer->Conformity.Links += t;
            }
        }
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
    std::set<std::int32_t> m_categories, m_tickets;
    std::set<std::string> m_entries;
    std::int64_t m_prioritySum = 0;  // of the enabled questions
};

}  // namespace

TSourceResult ReadTestSource(const std::string& folder, TPackageBuilder& builder) {
    TSourceResult result;
    TSourceReader(folder, builder, result).Run();
    return result;
}

bool WriteIdentityBack(const std::string& folder, const std::string& identity) {
    const std::string path = (fs::path(folder) / kSourceFile).string();
    TBytes bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    const std::string text = "identity: \"" + identity + "\"\n" + std::string(bytes.begin(), bytes.end());
    const std::string temp = path + ".tmp";
    if (!WriteFileBytes(temp, text.data(), text.size())) return false;
    std::error_code ec;
    fs::rename(temp, path, ec);
    return !ec;
}

}  // namespace mirvex::tools
