// mirvex-build simulate PACKAGE --plan PLAN [options]: a dry run of a whole
// test. The real engine runs the real package; a simulated user plays the
// testing window's end of the connection as the plan says, and the run is
// printed as one JSON document.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <optional>

#include "CommandHelp.h"
#include "ArchiveJson.h"
#include "Commands.h"
#include "PacketJson.h"
#include "RecordJson.h"
#include "UsersYaml.h"
#include "YamlSupport.h"
#include "engine/SessionDriver.h"
#include "engine/SessionJournal.h"
#include "engine/VariantMath.h"
#include "statistics/Statistic.h"
#include "util/Cp1251.h"
#include "util/Strings.h"
#include "util/UtilsUnit.h"

namespace mirvex::tools {
namespace {

// Both plan mistakes and run failures are thrown as this type, and SimulateCommand catches them to
// print one error line. A zero Line means the message carries no plan position.
struct TPlanError {
    std::string Message;
    int Line = 0, Column = 0;  // in the plan, 1-based; 0 when not about one place
};

// This overload leaves Line and Column at zero. It is used for mistakes that belong to no single
// node, or that come from other files.
[[noreturn]] void Fail(const std::string& message) { throw TPlanError{message}; }
// A mistake at a place in the plan.
[[noreturn]] void Fail(const YAML::Node& at, const std::string& message) {
    // yaml-cpp marks count from 0, so one is added to both line and column to get the usual
    // 1-based editor position.
    throw TPlanError{message, at.Mark().line + 1, at.Mark().column + 1};
}

int Usage() { return UsageError("simulate"); }

// Scalars from yaml-cpp are UTF-8, and the engine works in 1251. A non-scalar node makes
// as<std::string> throw YAML::Exception, which SimulateCommand reports as a bad conversion.
std::string Text(const YAML::Node& node) { return Utf8ToCp1251(node.as<std::string>()); }

// ---------------------------------------------------------------- the user

class TSimulatedUser {
public:
    // The login, steps and dialogs lists are copied into queues that are consumed from the front
    // as the driver asks. The callbacks capture this, so the object must outlive the driver's run.
    // SimulateCommand keeps it in a unique_ptr until the output has been written.
    TSimulatedUser(TSessionDriver& driver, const YAML::Node& plan) : m_driver(driver) {
        if (const YAML::Node login = plan["login"]) {
            if (login.IsMap()) m_logins.push_back(login);
            else if (login.IsSequence())
                for (const YAML::Node& l : login) m_logins.push_back(l);
            else Fail(login, "login: ожидается словарь или список словарей");
        }
        // Without "select", m_select stays empty, and that empty optional is what OnSelect
        // returns.
        if (const YAML::Node select = plan["select"]) m_select = select.as<std::int32_t>();
        if (const YAML::Node steps = plan["steps"]) {
            if (!steps.IsSequence()) Fail(steps, "steps: ожидается список шагов");
            for (const YAML::Node& s : steps) m_steps.push_back(s);
        }
        if (const YAML::Node dialogs = plan["dialogs"]) {
            if (!dialogs.IsSequence()) Fail(dialogs, "dialogs: ожидается список ответов на окна");
            for (const YAML::Node& d : dialogs) m_dialogs.push_back(d);
        }
        if (const YAML::Node ini = plan["ini"]) {
            if (!ini.IsMap()) Fail(ini, "ini: ожидается словарь «Раздел/Ключ: значение»");
            for (const auto& kv : ini) {
                const std::string path = kv.first.as<std::string>();
                // The key is split at its first slash, so "A/B/C" gives section "A" and key "B/C".
                // A key with no slash is an error, but an empty section ("/K") is accepted.
                const std::size_t slash = path.find('/');
                if (slash == std::string::npos) Fail("ini: «" + path + "» — не «Раздел/Ключ»");
                driver.RemoteIni[Utf8ToCp1251(path.substr(0, slash))][Utf8ToCp1251(path.substr(slash + 1))] =
                    Text(kv.second);
            }
        }
        driver.OnLogin = [this](const TServerPleaseLogin& p) { return Login(p); };
        driver.OnQuestion = [this](const TServerPleaseAnswerQuestion& q) { return Step(q); };
        driver.OnSelect = [this](const TServerPleaseSelectTicketOrCat&) { return m_select; };
        driver.OnMessageBox = [this](const TServerPleaseAnswerMessageBox& box, TClientAnsweredMessageBox& reply) {
            return MessageBox(box, reply);
        };
        driver.OnUserText = [this](const TServerPleaseAnswerUserText& t) { return UserText(t); };
        // A shell-execute request always gets an empty optional as its answer.
        driver.OnShellExecute = [](const TServerPleaseShellExecute&) { return std::optional<std::int32_t>(); };
    }

    bool Crashed() const { return m_crashed; }

private:
    // Each login window takes the next plan entry, and nullptr is returned once the list runs out.
    // "cancel" defaults to false. Name and user are set only when given. A missing password is
    // hashed as the empty string.
    std::unique_ptr<TClientLogedIn> Login(const TServerPleaseLogin&) {
        if (m_logins.empty()) return nullptr;
        const YAML::Node l = m_logins.front();
        m_logins.pop_front();
        auto reply = std::make_unique<TClientLogedIn>();
        reply->Cancelled = l["cancel"] && l["cancel"].as<bool>();
        if (l["name"]) reply->LoginName = Text(l["name"]);
        if (l["user"]) reply->UserId = l["user"].as<std::int32_t>();
        reply->PasswordHash = PasswordHash(l["password"] ? Text(l["password"]) : std::string());
        return reply;
    }

    // Message boxes and user-text windows share this one queue, so plan entries are used in the
    // order those windows appear, whatever their kind.
    std::optional<YAML::Node> NextDialog() {
        if (m_dialogs.empty()) return std::nullopt;
        YAML::Node d = m_dialogs.front();
        m_dialogs.pop_front();
        return d;
    }

    bool MessageBox(const TServerPleaseAnswerMessageBox& box, TClientAnsweredMessageBox& reply) {
        // The verdict after an answer is the engine's own message (the only
        // one with a font size); it is acknowledged and takes no entry.
        if (box.FontSize != 0) return true;
        // With no dialog entry left, the box gets false instead of a reply.
        const std::optional<YAML::Node> d = NextDialog();
        if (!d) return false;
        // The button defaults to 0. The item and the text are written only when the entry gives
        // them, so the other reply fields keep their defaults.
        reply.ButtonIndex = (*d)["button"] ? (*d)["button"].as<std::int32_t>() : 0;
        if ((*d)["item"]) reply.ItemIndex = (*d)["item"].as<std::int32_t>();
        if ((*d)["text"]) reply.InputText = Text((*d)["text"]);
        return true;
    }

    // The closing mark text is the engine's own window: the text and name
    // of a mark of the scale, shown while the run finishes.
    bool IsClosingMarkText(const TServerPleaseAnswerUserText& t) const {
        const TTestingProcessInfo& process = m_driver.Engine().Process;
        // The mark texts are compared only while FinishReason is between 1 and 3. For any other
        // value, no window counts as the closing mark text.
        if (process.FinishReason < 1 || process.FinishReason > 3) return false;
        for (int i = 0; i < process.TestSettings.MarkCount(); ++i) {
            const TMarkDescription m = process.TestSettings.GetMark(i);
            // A window matches a mark when the mark's text object is present, its caption equals
            // the mark's text, and the plain text of both rich texts is equal.
            if (m.TextObject && m.TextObject->Present && m.Text == t.Caption &&
                m.TextObject->Text.RichText.Text() == t.Text.RichText.Text())
                return true;
        }
        return false;
    }

    std::optional<std::int32_t> UserText(const TServerPleaseAnswerUserText& t) {
        // The engine's own closing window is answered with 0 and uses no dialog entry, so plans do
        // not have to list it.
        if (IsClosingMarkText(t)) return 0;
        const std::optional<YAML::Node> d = NextDialog();
        if (!d) return std::nullopt;
        return (*d)["button"] ? (*d)["button"].as<std::int32_t>() : 0;
    }

    // Once a crash step has run, every later question gets nullptr. When the steps run out, the
    // test is interrupted as if by the user. The step keys are tested in a fixed order: crash,
    // interrupt, skip, timeout, answer. A step holding both skip and answer is therefore a skip.
    std::unique_ptr<TPacketTestToServer> Step(const TServerPleaseAnswerQuestion& q) {
        if (m_crashed) return nullptr;
        if (m_steps.empty()) {
            auto stop = std::make_unique<TClientInterruptedTesting>();
            stop->ReasonCode = TInterruptReason::UserInterrupted;
            return stop;
        }
        const YAML::Node s = m_steps.front();
        m_steps.pop_front();
        if (!s.IsMap()) Fail(s, "steps: каждый шаг — словарь");
        // "crash: false" does not stop here; the step goes on to its other keys.
        if (const YAML::Node c = s["crash"]) {
            // The program dies here, as a kill would end it: no move, no
            // finish, the journal left as it is.
            if (c.as<bool>()) {
                m_crashed = true;
                return nullptr;
            }
        }
        if (const YAML::Node n = s["interrupt"]) {
            auto stop = std::make_unique<TClientInterruptedTesting>();
            // The number is cast straight to the interrupt reason, with no range check.
            stop->ReasonCode = static_cast<TInterruptReason>(n.as<int>());
            return stop;
        }
        // "seconds" defaults to 0. It is passed to Skip and is also stored on answers and timeouts
        // below.
        const std::int32_t seconds = s["seconds"] ? s["seconds"].as<std::int32_t>() : 0;
        if (const YAML::Node n = s["skip"]) return m_driver.Skip(q, n.as<std::int32_t>(), seconds);
        std::unique_ptr<TClientAnsweredQuestion> move;
        if (const YAML::Node t = s["timeout"]) {
            const std::string kind = t.as<std::string>();
            if (kind != "question" && kind != "test") Fail(t, "timeout: ожидается «question» или «test»");
            // A timeout answers with an empty result. The reason tells the engine whether the
            // question's time or the test's time ran out.
            move = m_driver.Answer(q, Nothing(q.QuestionType),
                                   kind == "test" ? TAnswerReason::TestTimeOut : TAnswerReason::QuestionTimeOut);
        } else if (const YAML::Node a = s["answer"]) {
            move = m_driver.Answer(q, Given(a));
        } else {
            // Fail throws, so by the next line move has been set by one of the two branches above.
            Fail(s, "steps: в шаге нужен один из ключей answer, skip, timeout, interrupt или crash");
        }
        move->SecondsSpent = seconds;
        return move;
    }

    static TQuestionResult Nothing(TQuestionType type) {
        TQuestionResult r;
        r.ResultKind = static_cast<std::uint8_t>(type);
        // SingleAnswer -1 means no choice. The other result fields start empty.
        r.SingleAnswer = -1;
        return r;
    }

    // The display position of the answer stored at `stored` (1-based).
    int DisplayOf(int stored) const {
        // The plan numbers answers in their stored order, from 1. The driver needs the index in
        // the displayed, possibly shuffled list, and the two are matched by pointer identity. For
        // example, stored 2 → AnswersInStoredOrder[1]; if that pointer is shown first, the result
        // is 0. A number out of range fails; a pointer not found gives -1.
        const TTestingProcessInfo& process = m_driver.Engine().Process;
        if (stored < 1 || stored > static_cast<int>(process.AnswersInStoredOrder.size()))
            Fail("answer: нет ответа номер " + std::to_string(stored));
        const TTestAnswer* a = process.AnswersInStoredOrder[static_cast<std::size_t>(stored - 1)];
        for (int i = 0; i < process.Question.Answers.Count(); ++i)
            if (process.Question.Answers.Items(i) == a) return i;
        return -1;
    }

    TQuestionResult Given(const YAML::Node& a) const {
        const TTestQuestion& question = m_driver.Engine().Process.Question;
        const TTestAnswers& answers = question.Answers;
        TQuestionResult r = Nothing(question.QuestionType);
        // The scalar "right" or "wrong" works for every question type and is built from the key
        // instead of being read from the plan.
        if (a.IsScalar() && (a.Scalar() == "right" || a.Scalar() == "wrong")) return ByKey(a.Scalar() == "right");
        switch (question.QuestionType) {
            case TQuestionType::SingleChoice:
            case TQuestionType::MultipleChoice:
            case TQuestionType::Ordering: {
                if (!a.IsSequence()) Fail(a, "answer: ожидается список номеров ответов");
                std::vector<int> shown;
                for (const YAML::Node& n : a) shown.push_back(DisplayOf(n.as<int>()));
                if (question.QuestionType == TQuestionType::SingleChoice) {
                    // A single-choice step may name at most one answer. An empty list leaves
                    // SingleAnswer at -1.
                    if (shown.size() > 1) Fail(a, "answer: в вопросе с одним верным ответом выбирается один номер");
                    r.SingleAnswer = shown.empty() ? -1 : shown[0];
                } else if (question.QuestionType == TQuestionType::MultipleChoice) {
                    r.Checked.assign(static_cast<std::size_t>(answers.Count()), 0);
                    // One flag per displayed answer, set at each named position. Naming the same
                    // answer twice just sets its flag again.
                    for (const int p : shown) r.Checked[static_cast<std::size_t>(p)] = 1;
                } else {
                    // Ordering keeps the plan's sequence, turned into display positions.
                    r.Ordered.assign(shown.begin(), shown.end());
                }
                break;
            }
            case TQuestionType::TypedInput:
                if (!a.IsScalar()) Fail(a, "answer: в вопросе с вводом ответа ожидается текст");
                r.TypedText = Text(a);
                break;
            case TQuestionType::Conformity: {
                if (!a.IsMap()) Fail(a, "answer: в вопросе на соответствие ожидается словарь «id слева: id справа»");
                // One entry is produced for each left item, in answer order, keyed by the item's
                // Ident converted to UTF-8 for lookup in the plan map. A left item missing from
                // the map gets empty links.
                for (const auto& item : answers) {
                    if (!item->Conformity.IsLeft) continue;
                    TConformitySettings c{true, "", item->Conformity.Ident};
                    if (const YAML::Node links = a[Cp1251ToUtf8(item->Conformity.Ident)]) {
                        std::vector<std::string> ids;
                        if (links.IsSequence())
                            for (const YAML::Node& id : links) ids.push_back(Text(id));
                        else ids.push_back(Text(links));
                        // Several right ids are joined with single spaces, so {L1: [a, b]} gives
                        // the links "a b".
                        for (std::size_t k = 0; k < ids.size(); ++k) c.Links += (k ? " " : "") + ids[k];
                    }
                    r.Conformity.push_back(std::move(c));
                }
                break;
            }
        }
        return r;
    }

    // A right answer from the key, or a wrong one.
    TQuestionResult ByKey(bool right) const {
        const TTestQuestion& question = m_driver.Engine().Process.Question;
        const TTestAnswers& answers = question.Answers;
        const int count = answers.Count();
        TQuestionResult r = Nothing(question.QuestionType);
        switch (question.QuestionType) {
            case TQuestionType::SingleChoice: {
                // best is the first answer with the highest Priority, and worst is the first with
                // the lowest. A wrong answer picks worst only when its priority is strictly lower
                // than best's. With priorities [0, 2, 0], right gives 1 and wrong gives 0. With
                // all priorities equal, or no answers, wrong gives -1.
                int best = -1, worst = -1;
                for (int i = 0; i < count; ++i) {
                    const std::int32_t p = answers.Items(i)->Priority;
                    if (best < 0 || p > answers.Items(best)->Priority) best = i;
                    if (worst < 0 || p < answers.Items(worst)->Priority) worst = i;
                }
                r.SingleAnswer = right ? best : (worst >= 0 && answers.Items(worst)->Priority < answers.Items(best)->Priority ? worst : -1);
                break;
            }
            case TQuestionType::MultipleChoice: {
                r.Checked.assign(static_cast<std::size_t>(count), 0);
                for (int i = 0; i < count; ++i) {
                    // A Priority of 1 or more counts as good. Right ticks exactly the good answers
                    // and wrong ticks exactly the others, so [1, 0, 2] gives 1,0,1 for right and
                    // 0,1,0 for wrong.
                    const bool good = answers.Items(i)->Priority >= 1;
                    if (good == right) r.Checked[static_cast<std::size_t>(i)] = 1;
                }
                break;
            }
            case TQuestionType::Ordering: {
                for (int i = 0; i < count; ++i) r.Ordered.push_back(i);
                // Indices are sorted by ascending Priority, and stable_sort keeps tied answers in
                // list order. Priorities [3, 1, 2] give [1, 2, 0] for right; wrong reverses this
                // to [0, 2, 1].
                std::stable_sort(r.Ordered.begin(), r.Ordered.end(), [&](int x, int y) {
                    return answers.Items(x)->Priority < answers.Items(y)->Priority;
                });
                if (!right) std::reverse(r.Ordered.begin(), r.Ordered.end());
                break;
            }
            case TQuestionType::TypedInput: {
                if (!right) break;  // nothing typed
                for (int i = 0; i < count; ++i) {
                    if (answers.Items(i)->Priority <= 0) continue;
                    // The first synonym of each variant that gives points.
                    const std::string text = TrimTrailingCrLf(answers.Items(i)->RichText.Text());
                    std::size_t start = 0;
                    while (start <= text.size()) {
                        std::size_t end = text.find(kTypedAnswerSeparator, start);
                        if (end == std::string::npos) end = text.size();
                        const std::string piece = Trim(text.substr(start, end - start));
                        start = end + 1;
                        if (piece.empty()) continue;
                        if (!r.TypedText.empty()) r.TypedText += ' ';
                        r.TypedText += piece;
                        break;
                    }
                }
                break;
            }
            case TQuestionType::Conformity:
                for (const auto& item : answers)
                    if (item->Conformity.IsLeft)
                        r.Conformity.push_back({true, right ? item->Conformity.Links : "", item->Conformity.Ident});
                break;
        }
        return r;
    }

    // The driver reference is also used to read the engine's current question and process state
    // while answers are built.
    TSessionDriver& m_driver;
    std::deque<YAML::Node> m_logins, m_steps, m_dialogs;
    std::optional<std::int32_t> m_select;
    // Once set, this stays true. Step then answers nothing more, and the JSON "crashed" field
    // reports it.
    bool m_crashed = false;
};

// The record's value for the JSON: a system variable by kind.
void WriteVariables(TJsonWriter& w, TDataModuleScripts& scripts) {
    w.BeginObject();
    TSystemScriptValues& values = scripts.SystemValues();
    for (int i = 0; i < values.Count(); ++i) {
        const TScriptValueInfo& v = *values.Items(i);
        // Each system value becomes a key holding its variant value, in the collection's own
        // order.
        w.Key(v.Name);
        json::WriteVariant(w, v.Value);
    }
    w.EndObject();
}

}  // namespace

int SimulateCommand(const TArgs& args) {
    std::string package, planPath, statPath, usersPath, prompt, journalPath, resumePath;
    std::optional<std::uint64_t> seed;
    int loginMode = 0, attempts = 3;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // stoull and stoi throw on non-numeric or out-of-range text. The catch turns that into a
        // usage error instead of ending the program.
        try {
            if (a == "--plan" && hasValue) planPath = args[++i];
            else if (a == "--seed" && hasValue) seed = std::stoull(args[++i]);
            else if (a == "--stat" && hasValue) statPath = args[++i];
            else if (a == "--users" && hasValue) usersPath = args[++i];
            else if (a == "--prompt" && hasValue) prompt = Utf8ToCp1251(args[++i]);
            else if (a == "--login-mode" && hasValue) loginMode = std::stoi(args[++i]);
            else if (a == "--attempts" && hasValue) attempts = std::stoi(args[++i]);
            else if (a == "--journal" && hasValue) journalPath = args[++i];
            else if (a == "--resume" && hasValue) resumePath = args[++i];
            else if (package.empty() && !a.starts_with("--")) package = a;
            else return Usage();
        } catch (const std::exception&) {
            return Usage();
        }
    }
    // The package and plan are required, and login mode must be 0 to 3. Writing a new journal and
    // resuming an old one cannot be combined.
    if (package.empty() || planPath.empty() || loginMode < 0 || loginMode > 3) return Usage();
    if (!journalPath.empty() && !resumePath.empty()) return Usage();

    TTestFile file;
    if (!file.LoadFromPackage(package)) {
        std::cerr << package << ": ошибка: пакет теста не открывается (его нет, он повреждён или это не пакет теста)\n";
        return 1;
    }
    TSessionDriver driver;
    driver.Host.Settings.LoginMode = static_cast<TLoginMode>(loginMode);
    driver.Host.Settings.LoginPrompt = prompt;
    driver.Host.Settings.MaxLoginAttempts = attempts;
    // The seed is applied to the engine before the journal is built, so a new journal records the
    // seeded session.
    if (seed) TSessionJournal::SeedSession(driver.Engine(), *seed);
    TSessionJournal journal(driver.Engine());
    std::optional<TJournalContent> resumed;
    std::unique_ptr<TSimulatedUser> user;
    try {
        if (!usersPath.empty())
            if (const std::string error = ReadUsersYaml(usersPath, driver.Host.Users); !error.empty()) Fail(error);
        YAML::Node plan;
        TYamlSyntaxError syntax;
        if (!LoadYamlFile(planPath, plan, syntax)) throw TPlanError{syntax.Text, syntax.Line, syntax.Column};
        // An empty plan file loads as null and is accepted. With no steps, the first question is
        // interrupted at once.
        if (!plan.IsMap() && !plan.IsNull()) Fail(plan, "план — словарь ключей (login:, steps:, dialogs: ...)");
        user = std::make_unique<TSimulatedUser>(driver, plan);
        std::int64_t packageSize = 0;
        std::uint32_t packageCrc = 0;
        // The package size and CRC are needed only to stamp a new journal or to check an old one
        // against this package.
        if ((!journalPath.empty() || !resumePath.empty()) && !PackageFingerprint(package, packageSize, packageCrc))
            Fail("пакет «" + package + "» не читается");
        if (!journalPath.empty()) {
            // The journal calls this when it needs a file. It captures the locals by reference,
            // and they live until SimulateCommand returns.
            journal.NewJournal = [&](TJournalHeader& header) {
                header.TestIdentity = file.TestId;
                header.PackageSize = packageSize;
                header.PackageCrc = packageCrc;
                if (seed) header.Seed = *seed;
                auto created = TJournalFile::Create(journalPath, header);
                if (!created) Fail("журнал «" + journalPath + "» не создаётся");
                return created;
            };
        }
        if (!resumePath.empty()) {
            std::string error;
            resumed = ReadJournal(resumePath, &error);
            if (!resumed) Fail("сеанс из журнала «" + resumePath + "» не продолжить: " + Cp1251ToUtf8(error));
            // Resuming needs the same test identity, package size and CRC. Any difference means
            // another test or another build of this one.
            if (resumed->Header.TestIdentity != file.TestId || resumed->Header.PackageSize != packageSize ||
                resumed->Header.PackageCrc != packageCrc)
                Fail("журнал «" + resumePath + "» — от другого теста или от прежней версии этого");
            if (resumed->Saved) Fail("сеанс журнала «" + resumePath + "» уже закончен");
            auto continued = TJournalFile::Continue(resumePath, resumed->ValidBytes);
            if (!continued) Fail("журнал «" + resumePath + "» не открывается для продолжения");
            // The user's question list as the session left it: every number
            // the engine has seen answered.
            journal.OnLive = [&driver] {
                const TTestingProcessInfo& process = driver.Engine().Process;
                // The vector is indexed by question number, starting at 1, so it holds total + 1
                // slots and slot 0 is unused. For example, total 3 with questions 1 and 3 answered
                // gives [false, true, false, true]. total is clamped to [0, 1000000] before
                // sizing.
                const auto total = std::clamp<std::int64_t>(process.SysInt(TSys::TotalAskQuestsCount), 0, 1000000);
                driver.AnsweredNumbers.assign(static_cast<std::size_t>(total) + 1, false);
                for (const TOneQuestionInfo& q : process.Questions)
                    if (q.Number >= 1 && q.Number <= total && q.Answered)
                        driver.AnsweredNumbers[static_cast<std::size_t>(q.Number)] = true;
            };
            // The recorded session is replayed first, then Pump carries it on live under the plan.
            // Both parts share the same step limit.
            if (!journal.Replay(*resumed, std::move(continued), [&] { driver.Begin(file); }))
                Fail("сеанс пошёл не так, как записано в журнале «" + resumePath + "»");
            if (!driver.Pump(100000)) Fail("сеанс не закончился за 100000 шагов");
        } else if (!driver.Run(file, 100000)) {
            Fail("сеанс не закончился за 100000 шагов");
        }
    } catch (const TPlanError& e) {
        // Messages that name their own file are printed as they are.
        if (e.Line > 0) std::cerr << planPath << ':' << e.Line << ':' << e.Column << ": ошибка: " << e.Message << '\n';
        else std::cerr << (e.Message.find(": ошибка: ") != std::string::npos ? std::string() : planPath + ": ошибка: ") << e.Message << '\n';
        // Plan errors with a position print as "plan:line:col". Others get the plan-path prefix
        // only when they do not already carry an error label.
        return 1;
    } catch (const YAML::Exception& e) {
        // YAML exception marks are 0-based as well. A bad conversion gets a plain note about the
        // expected kind of value, not the library's text.
        std::cerr << planPath << ':' << e.mark.line + 1 << ':' << e.mark.column + 1 << ": ошибка: "
                  << (e.msg == YAML::ErrorMsg::BAD_CONVERSION ? std::string("значение не того вида (число, текст, true/false)")
                                                              : "ошибка чтения YAML: " + e.msg)
                  << '\n';
        return 1;
    }

    int statIndex = -1;
    TStatistic statistic;
    // The statistics file is touched only when a path was given and the run saved a record. The
    // last saved record is the one appended.
    if (!statPath.empty() && !driver.Host.Saved.empty()) {
        statistic.LoadFromFile(statPath);
        // Append returns the new entry's index, or a negative value on failure.
        statIndex = statistic.Append(driver.Host.Saved.back());
        if (statIndex < 0) {
            std::cerr << statPath << ": ошибка: запись о сеансе не добавить в файл статистики ("
                      << statistic.LastStatus().Message << ")\n";
            return 1;
        }
    }

    TJsonWriter w;
    // The output is one JSON object holding the packets, the saved record, finish_reason, crashed
    // and the system variables.
    w.BeginObject().Key("packets").BeginArray();
    for (const auto& p : driver.Packets) json::WritePacket(w, *p.Packet);
    w.EndArray().Key("record");
    if (driver.Host.Saved.empty()) w.Null();
    else if (statIndex >= 0) json::WriteRecord(w, statistic.Items(statIndex)->Record, &statistic.Items(statIndex)->EntryName);
    else json::WriteRecord(w, driver.Host.Saved.back());
    w.Key("finish_reason").Integer(driver.Engine().Process.FinishReason);
    // A run that stopped at a "crash" step left its journal to be resumed.
    w.Key("crashed").Boolean(user && user->Crashed());
    w.Key("variables");
    WriteVariables(w, driver.Engine().Scripts);
    w.EndObject();
    std::cout << w.Text() << '\n';
    return 0;
}

}  // namespace mirvex::tools
