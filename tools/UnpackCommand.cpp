// mirvex-build unpack FILE.mxt -o SOURCE: a package turned back into a
// source folder that builds into an equivalent package. A source kept in
// the package comes back as it was; otherwise texts become Markdown where
// that gives back the same bytes, else RTF files (with their stored lines
// only where the RTF does not give them), media and scripts go to files of
// their own, everything else into "test.yaml".
#include <yaml-cpp/yaml.h>

#include <QTextDocument>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <iostream>

#include "CommandHelp.h"
#include "Commands.h"
#include "KeptSource.h"
#include "QtSupport.h"
#include "package/ZipTest.h"
#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "util/Cp1251.h"
#include "util/Stream.h"
#include "util/Strings.h"

namespace mirvex::tools {
namespace {

namespace fs = std::filesystem;

// Builds test.yaml in one emitter pass, writing each text, medium and script to its own file under
// m_folder as it goes. A failed file write sets m_failed but does not stop the pass, so callers
// must check Failed() as well as the result of Run.
class TUnpacker {
public:
    TUnpacker(const fs::path& folder, const std::string& package) : m_folder(folder), m_package(package) {}

    // Keys are emitted in a fixed order: identity, protection, description, settings, marks, extra
    // texts, test scripts, values, categories, tickets, pictures, questions. Returns false on an
    // unreadable question or a bad emitter state. test.yaml is written last, so files from earlier
    // steps may already exist when this returns false.
    bool Run(TZipTest& package) {
        YAML::Emitter y;
        y.SetIndent(2);
        y << YAML::BeginMap;
        y << YAML::Key << "identity" << YAML::Value << YAML::DoubleQuoted << U(package.TestIdentity());
        const std::string protection = package.Ini().ReadString("Values", "Protection", "");
        if (!protection.empty()) {
            // Only the first letter counts: R gives readonly, E or S gives protected, and any
            // other letter gives none. For example, "Secret" is written as protected.
            const char first = protection[0];
            y << YAML::Key << "protection" << YAML::Value
              << (first == 'R' ? "readonly" : (first == 'E' || first == 'S') ? "protected" : "none");
        }
        const TTestSettings& s = package.Settings();
        // A description with neither plain lines nor RTF is left out of the file.
        if (!s.Description.PlainText.empty() || !s.Description.RtfData.empty()) {
            y << YAML::Key << "description" << YAML::Value;
            RichText(y, s.Description, "description");
        }
        Settings(y, s);
        Marks(y, s);
        if (s.ExtraTexts.Count() > 0) {
            y << YAML::Key << "extra_texts" << YAML::Value << YAML::BeginSeq;
            for (int i = 0; i < s.ExtraTexts.Count(); ++i)
                Text(y, *s.ExtraTexts.Items(i), "extra" + std::to_string(i + 1));
            y << YAML::EndSeq;
        }
        // The four test scripts in a fixed order. Each non-empty one goes to scripts/NAME.pas, for
        // example scripts/before_question.pas.
        const std::pair<const char*, const std::string*> scripts[] = {{"start", &s.StartScript},
                                                                      {"before_question", &s.BeforeQuestionScript},
                                                                      {"after_answer", &s.AfterAnswerScript},
                                                                      {"finish", &s.FinishScript}};
        bool anyScript = false;
        // The scripts map is opened only if at least one script has text, so an empty map is never
        // emitted.
        for (const auto& [name, text] : scripts) anyScript = anyScript || !text->empty();
        if (anyScript) {
            y << YAML::Key << "scripts" << YAML::Value << YAML::BeginMap;
            for (const auto& [name, text] : scripts)
                if (!text->empty()) {
                    y << YAML::Key << name << YAML::Value;
                    Script(y, *text, std::string(name) + ".pas");
                }
            y << YAML::EndMap;
        }
        Values(y, s.ScriptValues);
        IdLines(y, "categories", package.Categories());
        IdLines(y, "tickets", package.Tickets());
        Pictures(y, package);
        y << YAML::Key << "questions" << YAML::Value << YAML::BeginSeq;
        // Questions are numbered from 1 in messages and file stems (q1, q2, ...). The first
        // unreadable question aborts the whole run before test.yaml is written.
        for (int i = 0; i < package.Count(); ++i) {
            auto question = package.LoadQuestion(i);
            if (!question) {
                std::cerr << m_package << ": ошибка: вопрос " << i + 1 << " («" << U(package.Info(i)->EntryName)
                          << "») не читается: пакет повреждён\n";
                return false;
            }
            Question(y, *package.Info(i), *question, i + 1);
        }
        y << YAML::EndSeq << YAML::EndMap;
        // yaml-cpp reports misuse, such as unbalanced Begin/End calls, through good(). Checking it
        // here keeps a broken document from being written.
        if (!y.good()) {
            std::cerr << m_package << ": ошибка: test.yaml не составить (" << y.GetLastError() << ")\n";
            return false;
        }
        const std::string text = std::string(y.c_str()) + "\n";
        return Write("test.yaml", text.data(), text.size());
    }

private:
    // Stored strings are CP1251. Every string emitted into YAML or used in a file name passes
    // through this conversion to UTF-8.
    static std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

    // relative uses '/' and is read as UTF-8 via u8path. Parent folders are created as needed; a
    // create error is ignored because the write that follows reports the failure.
    bool Write(const std::string& relative, const void* data, std::size_t size) {
        const fs::path path = m_folder / fs::u8path(relative);
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (!WriteFileBytes(path.string(), data, size)) {
            std::cerr << path.string() << ": ошибка: файл не записать\n";
            m_failed = true;
            return false;
        }
        return true;
    }

    // A file name safe on every system, from a stored name.
    static std::string SafeName(const std::string& cp1251) {
        std::string out;
        for (const char c : U(cp1251)) out += (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                                               c == '<' || c == '>' || c == '|' || static_cast<unsigned char>(c) < 0x20)
                                                  ? '_'
                                                  : c;
        // Names that would be empty or would refer to the folder itself or its parent are
        // replaced.
        if (out.empty() || out == "." || out == "..") out = "file";
        return out;
    }

    // A Markdown text builds into exactly the stored RTF and lines when
    // read back; then it is written instead of an RTF file.
    static std::optional<std::string> LosslessMarkdown(const TRTFText& text) {
        if (text.RtfData.empty()) return std::nullopt;
        QTextDocument doc;
        const std::string_view rtf(reinterpret_cast<const char*>(text.RtfData.data()), text.RtfData.size());
        if (!richtext::ReadRtf(rtf, doc).Complete) return std::nullopt;
        std::string markdown = doc.toMarkdown().toStdString();
        while (!markdown.empty() && (markdown.back() == '\n' || markdown.back() == ' ')) markdown.pop_back();
        QTextDocument again;
        again.setMarkdown(QString::fromStdString(markdown));
        TRTFText rebuilt;
        richtext::StoreRichText(rebuilt, again);
        if (rebuilt.RtfData != text.RtfData || rebuilt.PlainText != text.PlainText) return std::nullopt;
        return markdown;
    }

    // Whether the stored lines are the ones the RTF gives by itself, so
    // that "lines:" need not be written.
    static bool LinesFollowRtf(const TRTFText& text) {
        QTextDocument doc;
        const std::string_view rtf(reinterpret_cast<const char*>(text.RtfData.data()), text.RtfData.size());
        (void)richtext::ReadRtf(rtf, doc);
        TRTFText rebuilt;
        richtext::StoreRichText(rebuilt, doc);
        return rebuilt.PlainText == text.PlainText;
    }

    static void Markdown(YAML::Emitter& y, const std::string& markdown) {
        // Multi-line Markdown goes out as a literal block to keep its line breaks. A single line
        // is double-quoted so that YAML punctuation in it stays plain text.
        if (markdown.find('\n') != std::string::npos) y << YAML::Literal << markdown;
        else y << YAML::DoubleQuoted << markdown;
    }

    // The keys of a text's stored form: markdown, or rtf with the lines it
    // does not give by itself, or the plain lines alone.
    void TextBody(YAML::Emitter& y, const TRTFText& text, const std::string& stem) {
        if (const auto markdown = LosslessMarkdown(text)) {
            y << YAML::Key << "markdown" << YAML::Value;
            Markdown(y, *markdown);
            return;
        }
        if (!text.RtfData.empty()) {
            const std::string file = "texts/" + stem + ".rtf";
            Write(file, text.RtfData.data(), text.RtfData.size());
            y << YAML::Key << "rtf" << YAML::Value << file;
            if (LinesFollowRtf(text)) return;
        }
        y << YAML::Key << "lines" << YAML::Value << YAML::BeginSeq;
        for (const std::string& line : text.PlainText) y << YAML::DoubleQuoted << U(line);
        y << YAML::EndSeq;
    }

    // A text that survives the Markdown round trip is emitted as a bare scalar. Any other text
    // becomes a map filled by TextBody.
    void RichText(YAML::Emitter& y, const TRTFText& text, const std::string& stem) {
        if (const auto markdown = LosslessMarkdown(text)) return Markdown(y, *markdown);
        y << YAML::BeginMap;
        TextBody(y, text, stem);
        y << YAML::EndMap;
    }

    void Text(YAML::Emitter& y, const TTextWithAttaches& text, const std::string& stem) {
        // Attachments force the map form even for Markdown text, because a scalar cannot carry an
        // attachments key.
        if (text.Attachments.Count() == 0) return RichText(y, text.RichText, stem);
        y << YAML::BeginMap;
        TextBody(y, text.RichText, stem);
        if (text.Attachments.Count() > 0) {
            y << YAML::Key << "attachments" << YAML::Value << YAML::BeginSeq;
            for (int i = 0; i < text.Attachments.Count(); ++i)
                Attachment(y, *text.Attachments.Items(i), stem + "-" + std::to_string(i + 1));
            y << YAML::EndSeq;
        }
        y << YAML::EndMap;
    }

    // The data goes to media/STEM/SAFE_NAME. The stored name is kept under name only when SafeName
    // changed it, so it can be restored on build.
    void Attachment(YAML::Emitter& y, const TAttach& a, const std::string& stem) {
        static const char* const kKinds[] = {"none", "picture", "sound", "video", "document"};
        static const char* const kPlay[] = {"auto", "auto_panel", "manual"};
        static const char* const kFit[] = {"natural", "stretch", "proportional"};
        const std::string file = "media/" + stem + "/" + SafeName(a.FileName);
        Write(file, a.FileData.data(), a.FileData.size());
        y << YAML::BeginMap << YAML::Key << "file" << YAML::Value << file;
        if (SafeName(a.FileName) != U(a.FileName)) y << YAML::Key << "name" << YAML::Value << U(a.FileName);
        const auto kind = static_cast<std::size_t>(a.Kind);
        // Kind 0 and values above 4 leave kind out. play and fit are written only when their value
        // is below 3. repeat, layout, width and height are always written.
        if (kind >= 1 && kind <= 4) y << YAML::Key << "kind" << YAML::Value << kKinds[kind];
        if (static_cast<std::size_t>(a.PlayMode) < 3)
            y << YAML::Key << "play" << YAML::Value << kPlay[static_cast<std::size_t>(a.PlayMode)];
        if (static_cast<std::size_t>(a.FitMode) < 3)
            y << YAML::Key << "fit" << YAML::Value << kFit[static_cast<std::size_t>(a.FitMode)];
        y << YAML::Key << "repeat" << YAML::Value << int{a.RepeatPlay} << YAML::Key << "layout" << YAML::Value
          << int{a.LayoutFlag} << YAML::Key << "width" << YAML::Value << a.Width << YAML::Key << "height"
          << YAML::Value << a.Height << YAML::EndMap;
    }

    // The script text is converted to UTF-8 and written to scripts/FILE. The YAML holds only the
    // path, as a one-key map.
    void Script(YAML::Emitter& y, const std::string& text, const std::string& file) {
        const std::string utf8 = U(text);
        Write("scripts/" + file, utf8.data(), utf8.size());
        y << YAML::BeginMap << YAML::Key << "file" << YAML::Value << "scripts/" + file << YAML::EndMap;
    }

    // "#RRGGBB" for a colour stored as 0x00BBGGRR; a value with its top
    // byte set (a system colour) stays a number.
    static std::string Colour(std::int32_t bgr) {
        const auto v = static_cast<std::uint32_t>(bgr);
        if (v >> 24) return std::to_string(bgr);
        // Eight bytes hold '#', six hex digits and the terminator. Each component is at most 0xFF
        // here, so each takes two digits.
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
        return text;
    }

    // The settings map is written in full every time, with rule fields as plain integers. Marks,
    // values, categories and tickets, by contrast, are left out when empty.
    static void Settings(YAML::Emitter& y, const TTestSettings& s) {
        y << YAML::Key << "settings" << YAML::Value << YAML::BeginMap;
        y << YAML::Key << "time_limit_rule" << YAML::Value << int{s.TimeLimitRule};
        y << YAML::Key << "time_limit" << YAML::Value << s.TimeLimitValue;
        y << YAML::Key << "show_answer_rule" << YAML::Value << int{s.ShowAnswerRule};
        y << YAML::Key << "answer_auto_close" << YAML::Value << s.AnswerAutoCloseSecs;
        y << YAML::Key << "select_rule" << YAML::Value << int{s.SelectQuestsRule};
        y << YAML::Key << "select_count" << YAML::Value << s.SelectQuestsRuleCount;
        y << YAML::Key << "randomize_answers" << YAML::Value << s.RandomizeAnswers;
        y << YAML::Key << "skips" << YAML::Value << s.UseSkipQuests;
        y << YAML::Key << "max_skips" << YAML::Value << s.SkipQuestsMaxCount;
        y << YAML::Key << "questions_panel" << YAML::Value << s.ShowQuestsPanel;
        y << YAML::Key << "premark" << YAML::Value << s.ShowPremark;
        y << YAML::Key << "max_mark" << YAML::Value << s.MaxMark;
        y << YAML::Key << "mark_rule" << YAML::Value << int{s.CalcMarkRule};
        y << YAML::Key << "max_penalty" << YAML::Value << s.MaxAssessesPoints;
        y << YAML::Key << "back_color" << YAML::Value << Colour(s.BackColor);
        y << YAML::Key << "back_picture_mode" << YAML::Value << int{s.BackPictureMode};
        y << YAML::Key << "animation" << YAML::Value << s.UseAnimation;
        y << YAML::Key << "interrupt_button" << YAML::Value << s.ShowInterruptBtn;
        y << YAML::Key << "show_result_rule" << YAML::Value << int{s.ShowResultRule};
        y << YAML::Key << "internal_dialog" << YAML::Value << s.UseInternalDialog;
        y << YAML::Key << "internal_dialog_prompt" << YAML::Value << YAML::DoubleQuoted << U(s.InternalDialogPrompt);
        y << YAML::EndMap;
    }

    // Each mark band writes low, high, colour and name. Its rich text is written only when the
    // mark's text object exists and is flagged present, under the stem markN.
    void Marks(YAML::Emitter& y, const TTestSettings& s) {
        if (s.MarkCount() == 0) return;
        y << YAML::Key << "marks" << YAML::Value << YAML::BeginSeq;
        for (int i = 0; i < s.MarkCount(); ++i) {
            const TMarkDescription m = s.GetMark(i);
            y << YAML::BeginMap << YAML::Key << "low" << YAML::Value << m.Low << YAML::Key << "high" << YAML::Value
              << m.High << YAML::Key << "color" << YAML::Value << Colour(m.Colour) << YAML::Key << "name" << YAML::Value
              << YAML::DoubleQuoted << U(m.Text);
            if (m.TextObject && m.TextObject->Present) {
                y << YAML::Key << "text" << YAML::Value;
                Text(y, m.TextObject->Text, "mark" + std::to_string(i + 1));
            }
            y << YAML::EndMap;
        }
        y << YAML::EndSeq;
    }

    // Kinds index a fixed table, and an index of 6 or more is written as variant. value is written
    // only for boolean, integer, float and datetime variants, with datetime written as its float
    // number. Other variant kinds leave value out.
    static void Values(YAML::Emitter& y, const TScriptValues& values) {
        if (values.Count() == 0) return;
        static const char* const kKinds[] = {"boolean", "datetime", "float", "integer", "string", "variant"};
        y << YAML::Key << "values" << YAML::Value << YAML::BeginSeq;
        for (int i = 0; i < values.Count(); ++i) {
            const TScriptValueInfo& v = *values.Items(i);
            const auto kind = static_cast<std::size_t>(v.ValueKind);
            y << YAML::BeginMap << YAML::Key << "name" << YAML::Value << U(v.Name) << YAML::Key << "kind" << YAML::Value
              << (kind < 6 ? kKinds[kind] : "variant");
            switch (v.Value.GetKind()) {
                case TVariant::Kind::Boolean: y << YAML::Key << "value" << YAML::Value << v.Value.AsBoolean(); break;
                case TVariant::Kind::Integer: y << YAML::Key << "value" << YAML::Value << v.Value.AsInteger(); break;
                case TVariant::Kind::Float:
                case TVariant::Kind::DateTime: y << YAML::Key << "value" << YAML::Value << v.Value.AsFloat(); break;
                default: break;
            }
            if (!v.Description.empty()) y << YAML::Key << "description" << YAML::Value << U(v.Description);
            if (v.ReadOnly) y << YAML::Key << "readonly" << YAML::Value << true;
            y << YAML::EndMap;
        }
        y << YAML::EndSeq;
    }

    // Each line has the form ID=NAME. The part before the first '=' must parse as an integer, or
    // the line is skipped with a warning. A line with no '=' uses its whole text as the id and
    // gets an empty name, so "7" gives {id: 7, name: ""}.
    void IdLines(YAML::Emitter& y, const char* key, const TStringList& lines) {
        if (lines.empty()) return;
        y << YAML::Key << key << YAML::Value << YAML::BeginSeq;
        for (const std::string& line : lines) {
            const std::size_t eq = line.find('=');
            const auto id = TryStrToInt(line.substr(0, eq));
            if (!id) {
                std::cerr << m_package << ": предупреждение: строка «" << U(line) << "» раздела " << key
                          << " без числового номера пропущена\n";
                continue;
            }
            // Each entry is written as a flow map, so it stays on one line in the YAML.
            y << YAML::Flow << YAML::BeginMap << YAML::Key << "id" << YAML::Value << *id << YAML::Key << "name"
              << YAML::Value << YAML::DoubleQuoted << U(eq == std::string::npos ? std::string() : line.substr(eq + 1))
              << YAML::EndMap;
        }
        y << YAML::EndSeq;
    }

    // Picture kinds 1 to 3 are requested in order, and those the package lacks are skipped. Each
    // picture found goes to media/KEY/SAFE_NAME.
    void Pictures(YAML::Emitter& y, TZipTest& package) {
        const std::pair<const char*, int> kinds[] = {{"icon", 1}, {"user", 2}, {"background", 3}};
        bool any = false;
        for (const auto& [key, kind] : kinds) {
            std::string name;
            TMemoryStream data;
            if (!package.Picture(kind, name, data)) continue;
            // The pictures map is opened at the first picture found, so it is left out entirely
            // when there are none.
            if (!any) y << YAML::Key << "pictures" << YAML::Value << YAML::BeginMap;
            any = true;
            const std::string file = "media/" + std::string(key) + "/" + SafeName(name);
            const TBytes bytes = data.TakeBytes();
            Write(file, bytes.data(), bytes.size());
            y << YAML::Key << key << YAML::Value << file;
        }
        if (any) y << YAML::EndMap;
    }

    // The stem qN names every file of this question: texts/q4.rtf for its text, q4-2 for its
    // second answer, scripts/q4-question.pas for its question script.
    void Question(YAML::Emitter& y, const TFullQuestionInfo& info, const TTestQuestion& q, int number) {
        static const char* const kTypes[] = {"single", "multiple", "order", "typed", "matching"};
        const std::string stem = "q" + std::to_string(number);
        y << YAML::BeginMap;
        y << YAML::Key << "id" << YAML::Value << YAML::DoubleQuoted << U(info.EntryName);
        // Type indices above 4 are clamped, so any unknown type is written as matching.
        y << YAML::Key << "type" << YAML::Value << kTypes[std::min<std::size_t>(static_cast<std::size_t>(q.QuestionType), 4)];
        y << YAML::Key << "short" << YAML::Value << YAML::DoubleQuoted << U(info.Text);
        if (!info.TurnOn) y << YAML::Key << "enabled" << YAML::Value << false;
        y << YAML::Key << "priority" << YAML::Value << info.Prio;
        // A zero category, ticket or time limit is treated as unset and left out.
        if (info.Category) y << YAML::Key << "category" << YAML::Value << info.Category;
        if (info.Ticket) y << YAML::Key << "ticket" << YAML::Value << info.Ticket;
        if (q.TimeLimit) y << YAML::Key << "time_limit" << YAML::Value << q.TimeLimit;
        y << YAML::Key << "text" << YAML::Value;
        Text(y, q, stem);
        // Matching answers are split into two lists by side. Stems keep the answer's index in the
        // whole list, so a right-side item may be q3-5 even when it comes first in right.
        if (q.QuestionType == TQuestionType::Conformity) {
            for (const bool left : {true, false}) {
                y << YAML::Key << (left ? "left" : "right") << YAML::Value << YAML::BeginSeq;
                for (int i = 0; i < q.Answers.Count(); ++i) {
                    const TTestAnswer& a = *q.Answers.Items(i);
                    if (a.Conformity.IsLeft != left) continue;
                    y << YAML::BeginMap << YAML::Key << "id" << YAML::Value << YAML::DoubleQuoted << U(a.Conformity.Ident);
                    if (left) {
                        y << YAML::Key << "links" << YAML::Value << YAML::Flow << YAML::BeginSeq;
                        // Links are split at blanks, and each link becomes a quoted entry in a
                        // flow list.
                        for (const std::string& link : SplitAtBlanks(a.Conformity.Links)) y << YAML::DoubleQuoted << U(link);
                        y << YAML::EndSeq;
                    }
                    y << YAML::Key << "text" << YAML::Value;
                    Text(y, a, stem + "-" + std::to_string(i + 1));
                    y << YAML::EndMap;
                }
                y << YAML::EndSeq;
            }
        } else {
            y << YAML::Key << "answers" << YAML::Value << YAML::BeginSeq;
            for (int i = 0; i < q.Answers.Count(); ++i) {
                const TTestAnswer& a = *q.Answers.Items(i);
                // Accepted texts without a rich form: the variants they were written as.
                if (q.QuestionType == TQuestionType::TypedInput && a.RichText.RtfData.empty() &&
                    a.RichText.PlainText.size() == 1 && a.Attachments.Count() == 0) {
                    y << YAML::Flow << YAML::BeginMap << YAML::Key << "variants" << YAML::Value << YAML::Flow << YAML::BeginSeq;
                    const std::string& all = a.RichText.PlainText.front();
                    std::size_t start = 0;
                    // Splits at every separator and keeps empty pieces, including a last one. An
                    // empty line emits one empty variant, and a line ending in the separator emits
                    // a final "". The separator is taken as one character wide.
                    while (start <= all.size()) {
                        std::size_t end = all.find(kTypedAnswerSeparator, start);
                        if (end == std::string::npos) end = all.size();
                        y << YAML::DoubleQuoted << U(all.substr(start, end - start));
                        start = end + 1;
                    }
                    y << YAML::EndSeq << YAML::Key << "points" << YAML::Value << a.Priority << YAML::EndMap;
                    continue;
                }
                y << YAML::BeginMap << YAML::Key << "text" << YAML::Value;
                Text(y, a, stem + "-" + std::to_string(i + 1));
                // Ordering keeps the place 0-based in Priority, and it is written 1-based, so 0
                // gives place 1. The addition is done in long long.
                if (q.QuestionType == TQuestionType::Ordering) y << YAML::Key << "place" << YAML::Value << a.Priority + 1LL;
                else y << YAML::Key << "points" << YAML::Value << a.Priority;
                y << YAML::EndMap;
            }
            y << YAML::EndSeq;
        }
        if (q.ExtraTexts.Count() > 0) {
            y << YAML::Key << "extra_texts" << YAML::Value << YAML::BeginSeq;
            for (int i = 0; i < q.ExtraTexts.Count(); ++i) Text(y, *q.ExtraTexts.Items(i), stem + "-extra" + std::to_string(i + 1));
            y << YAML::EndSeq;
        }
        // Question scripts go to scripts/qN-question.pas and scripts/qN-answer.pas. The scripts
        // map appears only when at least one of them is non-empty.
        if (!q.QuestionScript.empty() || !q.AnswerScript.empty()) {
            y << YAML::Key << "scripts" << YAML::Value << YAML::BeginMap;
            if (!q.QuestionScript.empty()) {
                y << YAML::Key << "question" << YAML::Value;
                Script(y, q.QuestionScript, stem + "-question.pas");
            }
            if (!q.AnswerScript.empty()) {
                y << YAML::Key << "answer" << YAML::Value;
                Script(y, q.AnswerScript, stem + "-answer.pas");
            }
            y << YAML::EndMap;
        }
        y << YAML::EndMap;
    }

    // The output folder that every relative file path is joined to.
    fs::path m_folder;
    // The package path as given on the command line, used only as the prefix of messages.
    std::string m_package;
    // Set by any failed Write and never cleared.
    bool m_failed = false;

public:
    bool Failed() const { return m_failed; }
};

}  // namespace

// Takes exactly one package path and -o FOLDER, in any order. A second positional argument, any
// other option, or a trailing -o without a value gives a usage error. Returns 1 on the other
// errors found here and 0 on success.
int UnpackCommand(const TArgs& args) {
    std::string package, output;
    bool bad = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An -o given as the last argument has no value, so it falls through to the bad branch.
        if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
        else if (package.empty() && !args[i].starts_with("-")) package = args[i];
        else bad = true;
    }
    if (bad || package.empty() || output.empty()) {
        return UsageError("unpack");
    }
    TZipTest test;
    // On failure, whether the file exists decides the message: a present file is reported as
    // damaged, a missing one with the absolute path that was tried.
    if (!test.Open(package, "", true)) {
        std::error_code ec;
        std::cerr << package << ": ошибка: "
                  << (fs::exists(package, ec) ? "пакет теста не открывается: он повреждён или это не пакет теста"
                                              : "файл не найден (искали: " + fs::absolute(package, ec).string() + ")")
                  << '\n';
        return 1;
    }
    std::error_code ec;
    // An existing test.yaml ends the command. Other contents of the folder are not checked.
    if (fs::exists(fs::path(output) / "test.yaml", ec)) {
        std::cerr << output << ": ошибка: в папке уже есть исходник теста (test.yaml); укажите новую папку\n";
        return 1;
    }
    // A source kept by "package --keep-source" comes back as it was written.
    if (test.ReadEntry(TZipTest::kKeptSourceEntry)) {
        const TBytes image = test.EntryBuffer().Bytes();
        test.Close(false);
        if (const std::string error = UnpackSourceFolder(image, output); !error.empty()) {
            std::cerr << package << ": ошибка: " << error << '\n';
            return 1;
        }
        return 0;
    }
    // QTextDocument needs a GUI application, and only the generated path uses it, so the
    // application is created after the kept-source check.
    EnsureGuiApplication();
    TUnpacker unpacker{fs::path(output), package};
    // Both results count: Run reports unreadable questions and emitter failures, and Failed()
    // reports any file that could not be written.
    const bool ok = unpacker.Run(test) && !unpacker.Failed();
    test.Close(false);
    return ok ? 0 : 1;
}

}  // namespace mirvex::tools
