// IMS QTI 2.1 content packages: a zip whose "imsmanifest.xml" lists item
// resources; each assessmentItem gives one question from its first
// interaction (choice, order, textEntry, match or associate) and its
// correctResponse or mapping. Pictures are read from the same zip.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "Formats.h"
#include "XmlTree.h"
#include "package/ZipArchive.h"

namespace mirvex::tools::exchange {
namespace {

namespace fs = std::filesystem;

// Reads an IMS QTI package into a quiz. Read opens the zip, parses imsmanifest.xml and gathers
// every item resource with Collect, then hands each href to Item. Item sets the per-item file name
// and base folder that At and the media resolver in Html read, so they are valid only while that
// item is being read. The body is rebuilt as HTML without the interactions named in kInteractions.
// The first interaction fixes the kind of question, and its responseDeclaration supplies the
// correct answers and points; an item with an error is left out.
const std::set<std::string> kInteractions = {"choiceInteraction", "orderInteraction", "textEntryInteraction",
                                             "matchInteraction", "associateInteraction", "extendedTextInteraction",
                                             "inlineChoiceInteraction", "hottextInteraction", "gapMatchInteraction",
                                             "hotspotInteraction", "sliderInteraction", "uploadInteraction",
                                             "drawingInteraction", "graphicOrderInteraction", "selectPointInteraction",
                                             "graphicAssociateInteraction", "graphicGapMatchInteraction",
                                             "positionObjectInteraction", "mediaInteraction", "customInteraction"};

// "a/b/../c.png" relative to the item's folder, as a zip entry name.
std::string Resolve(const std::string& base, const std::string& reference) {
    // Parts are kept as a stack. Empty parts and "." are ignored, and ".." drops the last part but
    // never goes above the zip root. For example, base "items" with "../img/a.png" gives
    // "img/a.png", and with "../../a.png" gives "a.png".
    std::vector<std::string> parts;
    std::stringstream all(base.empty() ? reference : base + "/" + reference);
    for (std::string part; std::getline(all, part, '/');) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

class TQtiReader {
public:
    // m_name is only the file name of the path, and prefixes every place in the log.
    TQtiReader(const std::string& path, TQuizLog& log)
        : m_path(path), m_name(fs::u8path(path).filename().string()), m_log(log) {}

    TQuiz Read() {
        // The zip stays open so that Item and the media resolver can extract entries from it.
        const TZipStatus status = m_zip.Open(m_path);
        if (!status.Ok()) {
            m_log.Error({m_path, 0, 0}, "файл не открывается как zip-архив: " + status.Message);
            return {};
        }
        TBytes bytes;
        if (!m_zip.Extract("imsmanifest.xml", bytes).Ok()) {
            m_log.Error({m_path, 0, 0}, "в архиве нет imsmanifest.xml: это не пакет IMS QTI");
            return {};
        }
        const std::string manifestName = m_name + "/imsmanifest.xml";
        std::string error;
        int line = 0, column = 0;
        const auto manifest = ParseXml(std::string(bytes.begin(), bytes.end()), error, line, column);
        if (!manifest) {
            m_log.Error({manifestName, line, column}, "imsmanifest.xml не читается как XML: " + error);
            return {};
        }
        std::vector<std::string> items;
        Collect(*manifest, items);
        if (items.empty()) m_log.Error({manifestName, 0, 0}, "в imsmanifest.xml нет ни одного задания (imsqti_item_xmlv2p1)");
        // Items are read in manifest order, each adding at most one question.
        for (const std::string& href : items) Item(href);
        // m_quiz is moved out, so a reader yields its result only once.
        return std::move(m_quiz);
    }

private:
    // The whole manifest tree is searched, but a matching resource is not descended into. Hrefs
    // are percent-decoded and normalised, so they serve directly as zip entry names.
    void Collect(const TXmlNode& n, std::vector<std::string>& items) {
        for (const auto& c : n.Children) {
            if (c->IsText) continue;
            if (c->Name == "resource" && c->Attribute("type").starts_with("imsqti_item_xmlv2p")) {
                items.push_back(Resolve("", PercentDecoded(c->Attribute("href"))));
                continue;
            }
            Collect(*c, items);
        }
    }

    TQuizPlace At(const TXmlNode& n) const { return {m_file, n.Line, n.Column}; }

    TQuizText Html(const std::string& html, const TXmlNode& at) {
        // References such as image sources are resolved against the current item's folder. An
        // entry that cannot be extracted makes the resolver return false.
        const TMediaResolver resolve = [this](const std::string& reference, TQuizMedia& media) {
            const std::string entry = Resolve(m_base, PercentDecoded(reference));
            if (!m_zip.Extract(entry, media.Data).Ok()) return false;
            media.Name = fs::u8path(entry).filename().string();
            return true;
        };
        return TextFromHtml(html, resolve, m_log, At(at));
    }

    // The item body as HTML without its interactions; an inline text entry
    // becomes a blank, a prompt is kept.
    std::string Body(const TXmlNode& n, std::string& prompts) {
        // Text is escaped again and other elements are rewritten with their attributes, since the
        // parsed tree holds unescaped values. Each interaction is cut out with its contents, but
        // its prompt goes into prompts for the caller to append. Text entry and inline choice sit
        // inside a sentence, so they leave " _____ " in their place.
        std::string out;
        for (const auto& c : n.Children) {
            if (c->IsText) {
                out += XmlEscaped(c->Text);
            } else if (kInteractions.count(c->Name)) {
                if (c->Name == "textEntryInteraction" || c->Name == "inlineChoiceInteraction") out += " _____ ";
                if (const TXmlNode* p = c->Child("prompt")) prompts += "<p>" + p->InnerXml() + "</p>";
            } else {
                out += "<" + c->Name;
                for (const auto& [k, v] : c->Attributes) out += " " + k + "=\"" + XmlEscaped(v) + "\"";
                out += ">" + Body(*c, prompts) + "</" + c->Name + ">";
            }
        }
        return out;
    }

    // Interactions are gathered in document order, including any nested in another one, so the
    // first entry is the earliest in the body.
    static void Find(const TXmlNode& n, std::vector<const TXmlNode*>& out) {
        for (const auto& c : n.Children) {
            if (c->IsText) continue;
            if (kInteractions.count(c->Name)) out.push_back(c.get());
            Find(*c, out);
        }
    }

    // Correct holds the trimmed correctResponse values. Mapped tells whether a mapping exists; if
    // so, Mapping gives the points per key and Default gives the points for any key not listed.
    struct TResponse {
        std::vector<std::string> Correct;
        std::map<std::string, double> Mapping;
        double Default = 0;
        bool Mapped = false;
    };

    TResponse Response(const TXmlNode& item, const std::string& id) {
        TResponse r;
        // Every declaration with this identifier is merged: correct values accumulate, and a later
        // mapping replaces the default and the points of equal keys.
        for (const TXmlNode* d : item.ChildrenNamed("responseDeclaration")) {
            if (d->Attribute("identifier") != id) continue;
            if (const TXmlNode* c = d->Child("correctResponse"))
                for (const TXmlNode* v : c->ChildrenNamed("value")) r.Correct.push_back(Trimmed(v->InnerText()));
            if (const TXmlNode* m = d->Child("mapping")) {
                r.Mapped = true;
                r.Default = Number(m->Attribute("defaultValue", "0"));
                for (const TXmlNode* e : m->ChildrenNamed("mapEntry"))
                    r.Mapping[Trimmed(e->Attribute("mapKey"))] = Number(e->Attribute("mappedValue", "0"));
            }
        }
        return r;
    }

    // A value std::stod cannot read counts as 0. Since std::stod reads a leading number, "2pt"
    // gives 2.
    static double Number(const std::string& s) {
        try {
            return std::stod(s);
        } catch (const std::exception&) {
            return 0;
        }
    }

    void Item(const std::string& href) {
        // These two members are set first because At and the resolver in Html read them for every
        // place and picture of this item. For "items/q1.xml" the base is "items"; for "q1.xml" it
        // is empty.
        m_file = m_name + "/" + href;
        const auto slash = href.rfind('/');
        m_base = slash == std::string::npos ? "" : href.substr(0, slash);
        TBytes bytes;
        if (!m_zip.Extract(href, bytes).Ok()) {
            m_log.Error({m_file, 0, 0}, "задание, названное в imsmanifest.xml, в архиве не найдено");
            return;
        }
        std::string error;
        int line = 0, column = 0;
        const auto root = ParseXml(std::string(bytes.begin(), bytes.end()), error, line, column);
        if (!root) {
            m_log.Error({m_file, line, column}, "задание не читается как XML: " + error);
            return;
        }
        const TXmlNode* item = root->Child("assessmentItem");
        const TXmlNode* body = item ? item->Child("itemBody") : nullptr;
        if (!body) {
            m_log.Error({m_file, 0, 0}, "нет элемента assessmentItem с itemBody");
            return;
        }
        TQuizQuestion q;
        q.Place = At(*item);
        q.Title = Trimmed(item->Attribute("title"));
        std::vector<const TXmlNode*> interactions;
        Find(*body, interactions);
        if (interactions.empty()) {
            m_log.Warn(q.Place, "в задании нет взаимодействия с ответом; оно не переносится");
            return;
        }
        // Only the first interaction gives the answers; the warning points at the second.
        if (interactions.size() > 1)
            m_log.Warn(At(*interactions[1]), "в задании несколько взаимодействий: переносится только первое");
        const TXmlNode& in = *interactions[0];
        std::string prompts;
        // Prompts follow the whole body, even when they stood before their interaction.
        const std::string html = Body(*body, prompts) + prompts;
        q.Text = Html(html, *body);
        const TResponse r = Response(*item, in.Attribute("responseIdentifier"));
        if (!item->ChildrenNamed("modalFeedback").empty())
            m_log.Warn(At(*item->ChildrenNamed("modalFeedback")[0]), "отзывы (modalFeedback) не переносятся");

        const std::string kind = in.Name;
        // value gives the raw points of a key. With a mapping, they come from the mapping, or from
        // its default for an unlisted key. Without one, a correct key gets 1 and any other 0.
        const auto value = [&](const std::string& key, bool correct) {
            if (r.Mapped) {
                const auto it = r.Mapping.find(key);
                return it == r.Mapping.end() ? r.Default : it->second;
            }
            return correct ? 1.0 : 0.0;
        };
        const auto isCorrect = [&](const std::string& key) {
            return std::find(r.Correct.begin(), r.Correct.end(), key) != r.Correct.end();
        };
        if (kind == "choiceInteraction") {
            // maxChoices 1, also the default here, makes a single choice; any other value, 0
            // included, makes a multiple one.
            const int maxChoices = static_cast<int>(Number(in.Attribute("maxChoices", "1")));
            q.Kind = maxChoices == 1 ? TQuizKind::Single : TQuizKind::Multiple;
            std::vector<double> values;
            double top = 0, sum = 0;
            for (const TXmlNode* c : in.ChildrenNamed("simpleChoice")) {
                const std::string id = c->Attribute("identifier");
                values.push_back(value(id, isCorrect(id)));
                top = std::max(top, values.back());
                sum += std::max(0.0, values.back());
                q.Choices.push_back({Html(c->InnerXml(), *c), 0});
            }
            // Single choice scales by the best value and multiple by the sum of positive values,
            // so full marks are 100. For example, mapped values 1, 1 and -0.5 in a multiple choice
            // sum to 2 and give 50, 50 and -25. With no positive value, all points are 0.
            const double scale = q.Kind == TQuizKind::Single ? top : sum;
            for (double& v : values) v = scale > 0 ? v * 100 / scale : 0;
            // With no mapping, each correct choice here gets an equal share, so partly correct
            // answers earn partial points; the log says so.
            if (q.Kind == TQuizKind::Multiple && !r.Mapped && r.Correct.size() > 1)
                m_log.Warn(At(in), "здесь за часть верных ответов дают часть баллов, а не ноль");
            // A question SetChoicePoints rejects is left out.
            if (!SetChoicePoints(q, values, m_log)) return;
        } else if (kind == "orderInteraction") {
            q.Kind = TQuizKind::Order;
            std::map<std::string, const TXmlNode*> choices;
            for (const TXmlNode* c : in.ChildrenNamed("simpleChoice")) choices[c->Attribute("identifier")] = c;
            // The choices are taken in correctResponse order, which is the right order; the order
            // of the simpleChoice elements is not used.
            for (const std::string& id : r.Correct) {
                const auto it = choices.find(id);
                if (it == choices.end()) {
                    m_log.Error(At(in), "в правильном порядке назван элемент «" + id + "», которого нет");
                    return;
                }
                q.Choices.push_back({Html(it->second->InnerXml(), *it->second), 0});
            }
            // The correct order needs at least two entries and as many as there are distinct
            // choice identifiers, or the question is dropped.
            if (q.Choices.size() < 2 || q.Choices.size() != choices.size()) {
                m_log.Error(At(in), "правильный порядок (correctResponse) должен назвать все элементы");
                return;
            }
        } else if (kind == "textEntryInteraction") {
            q.Kind = TQuizKind::Typed;
            std::vector<double> weights;
            std::vector<std::string> variants;
            // The correct responses first, then the other mapped ones.
            std::vector<std::pair<std::string, double>> all;
            // Without a mapping every correct value counts 1; with one, it takes its mapped points
            // or the default.
            for (const std::string& v : r.Correct) all.emplace_back(v, r.Mapped ? value(v, true) : 1);
            // Mapped keys that are not correct follow in the map's key order, for example a
            // misspelling worth fewer points.
            for (const auto& [k, v] : r.Mapping)
                if (!isCorrect(k)) all.emplace_back(k, v);
            double top = 0;
            // The best variant gets 100, so mapped 2 and 1 become 100 and 50. Empty keys are
            // skipped only after the top has been found.
            for (const auto& [k, v] : all) top = std::max(top, v);
            for (const auto& [k, v] : all) {
                if (k.empty()) continue;
                variants.push_back(k);
                weights.push_back(top > 0 ? v * 100 / top : 0);
            }
            if (!SetTypedAnswers(q, weights, variants, m_log)) return;
        } else if (kind == "matchInteraction" || kind == "associateInteraction") {
            q.Kind = TQuizKind::Matching;
            std::map<std::string, const TXmlNode*> items;
            std::vector<std::string> order;
            std::vector<std::string> firsts;  // the first set of a match
            const auto sets = in.ChildrenNamed("simpleMatchSet");
            const auto add = [&](const TXmlNode& set, bool first) {
                for (const TXmlNode* c : set.ChildrenNamed("simpleAssociableChoice")) {
                    items[c->Attribute("identifier")] = c;
                    order.push_back(c->Attribute("identifier"));
                    if (first) firsts.push_back(c->Attribute("identifier"));
                }
            };
            // With exactly two match sets, the first supplies the left side. Otherwise only the
            // simpleAssociableChoice elements directly under the interaction are taken, and none
            // is marked first.
            if (kind == "matchInteraction" && sets.size() == 2) add(*sets[0], true), add(*sets[1], false);
            else add(in, false);
            std::vector<std::pair<std::string, std::string>> pairs;
            // Each correct value is two identifiers separated by whitespace; a pair naming an
            // unknown identifier drops the question.
            for (const std::string& v : r.Correct) {
                std::istringstream s(v);
                std::string a, b;
                s >> a >> b;
                if (!items.count(a) || !items.count(b)) {
                    m_log.Error(At(in), "пара «" + v + "» называет элемент, которого нет");
                    return;
                }
                pairs.emplace_back(a, b);
            }
            if (pairs.empty()) {
                m_log.Error(At(in), "нет правильных пар (correctResponse)");
                return;
            }
            if (kind == "associateInteraction")
                m_log.Warn(At(in), "пары без направления перенесены как соответствие: первый элемент пары — слева, "
                                   "второй — справа");
            // One warning is given, at the first mapped value other than 1.
            if (r.Mapped)
                for (const auto& [k, v] : r.Mapping)
                    if (v != 1) {
                        m_log.Warn(At(in), "баллы пар из mapping не переносятся: здесь каждая верная связь — балл");
                        break;
                    }
            // left and right map identifiers to their index on each side, in order of first
            // appearance in the pairs. q.Links is indexed by the left index and lists right
            // indexes, so pairs "A X" and "A Y" give one left item linked to two right ones.
            std::map<std::string, int> left, right;
            for (const auto& [a, b] : pairs) {
                if (!left.count(a)) {
                    left[a] = static_cast<int>(q.Left.size());
                    q.Left.push_back({Html(items[a]->InnerXml(), *items[a]), 0});
                    q.Links.emplace_back();
                }
                if (!right.count(b)) {
                    right[b] = static_cast<int>(q.Right.size());
                    q.Right.push_back({Html(items[b]->InnerXml(), *items[b]), 0});
                }
                q.Links[left[a]].push_back(right[b]);
            }
            // The items that take part in no pair stay as distractors on the
            // right (a match's second set) or are said to be lost.
            for (const std::string& id : order) {
                if (left.count(id) || right.count(id)) continue;
                // An unpaired item of a match's second set stays as a right-hand distractor; any
                // other unpaired item is dropped with a warning.
                if (kind == "matchInteraction" && std::find(firsts.begin(), firsts.end(), id) == firsts.end()) {
                    right[id] = static_cast<int>(q.Right.size());
                    q.Right.push_back({Html(items[id]->InnerXml(), *items[id]), 0});
                } else {
                    m_log.Warn(At(*items[id]), "элемент «" + id + "» без пары слева не переносится");
                }
            }
        } else {
            // The other listed interactions, such as extendedTextInteraction, drop the whole item.
            m_log.Warn(At(in), "взаимодействие " + kind + " не переносится: такого вида вопроса здесь нет");
            return;
        }
        m_quiz.Questions.push_back(std::move(q));
    }

    // m_path and m_name describe the package; m_file and m_base describe the item being read.
    std::string m_path, m_name, m_file, m_base;
    TQuizLog& m_log;
    TZipArchive m_zip{kStandardZipSignatures};
    TQuiz m_quiz;
};

}  // namespace

// Each call uses a fresh reader, so nothing from one package carries into the next.
TQuiz ReadQtiPackage(const std::string& path, TQuizLog& log) { return TQtiReader(path, log).Read(); }

}  // namespace mirvex::tools::exchange
