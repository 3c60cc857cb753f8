// Sessions cut off and resumed from their journal: every crash point of a
// session with all five question types, a skip, a script dialog, a program,
// the scripts' random numbers and their file routines gives the record and
// the files of the same session run without a crash; journals cut at any byte; journals that do not belong.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "EngineFixture.h"
#include "engine/SessionJournal.h"

namespace mirvex::testing {
namespace {

using Q = TQuestionType;

// The user's moves in order, each for the question on screen.
using TMove = std::function<std::unique_ptr<TPacketTestToServer>(TSessionDriver&, const TServerPleaseAnswerQuestion&)>;

struct TCrash {};  // thrown from inside the engine's call, as a kill ends it

class TJournalRig {
public:
    TJournalRig() : folder("journal") {
        builder.SetIdentity("{00000000-0000-0000-0000-0000000000A1}");
        builder.Settings.TimeLimitRule = 0;
        builder.Settings.RandomizeAnswers = true;
        builder.Settings.UseSkipQuests = true;
        builder.Settings.CalcMarkRule = 1;
        builder.Settings.MaxMark = 5;
        builder.Settings.ShowAnswerRule = 1;  // the right-answer window after each answer
        // After each answer: a dialog, a program, the scripts' random
        // numbers, the local settings file and the file routines, whose
        // outcomes the log shows (a repeated append or a second CreateDir
        // would change them).
        builder.Settings.AfterAnswerScript = Cp1251(
            "var b: Integer; f: String;\n"
            "b := ShowMessage('Вопрос', 'Дальше?', 'Да|Нет', 0, 2);\n"
            "AddLineToLog('кнопка ' + IntToStr(b));\n"
            "AddLineToLog('программа ' + IntToStr(ShellExecute('sh -c \"exit ' + IntToStr(SysCurQuestionIndex + 3) + "
            "'\"', True, True)));\n"
            "AddLineToLog('случай ' + IntToStr(Random(1000000)));\n"
            "LocalSaveToIni('Счёт', 'Ответов', IntToStr(StrToIntDef(LocalLoadFromIni('Счёт', 'Ответов', '0'), 0) + "
            "1));\n"
            "AddLineToLog('ответов ' + LocalLoadFromIni('Счёт', 'Ответов', '?'));\n"
            "f := '" + FilesStem() + "';\n"
            "AppendStringToFile(f + '.txt', IntToStr(SysCurQuestionIndex) + ';');\n"
            "AddLineToLog('файл ' + LoadStringFromFile(f + '.txt'));\n"
            "AddLineToLog('папка ' + BoolToStr(CreateDir(f), True) + ' копия ' + BoolToStr(FileExists(f + '.old'), True));\n"
            "SaveStringToFile(f + '.new', IntToStr(b) + IntToStr(Random(1000)));\n"
            "AddLineToLog('удалена ' + BoolToStr(DeleteFile(f + '.old'), True) + ' замена ' + "
            "BoolToStr(RenameFile(f + '.new', f + '.old'), True));\n");
        const auto add = [this](std::unique_ptr<TTestQuestion> q) {
            TFullQuestionInfo info;
            info.EntryName = "Q" + std::to_string(++m_count);
            info.Text = TrimTrailingCrLf(q->RichText.Text());
            builder.AddQuestion(info, *q);
        };
        add(MakeQuestion(Q::SingleChoice, {{"Москва", 1}, {"Казань", 0}, {"Самара", 0}}, "Столица"));
        add(MakeQuestion(Q::MultipleChoice, {{"Азот", 1}, {"Кислород", 1}, {"Гелий", -1}}, "Воздух"));
        add(MakeQuestion(Q::Ordering, {{"Меркурий", 0}, {"Венера", 1}, {"Земля", 2}}, "Планеты"));
        add(MakeQuestion(Q::TypedInput, {{"Париж", 1}}, "Франция"));
        add(MakeQuestion(Q::Conformity, {{"Франция", 0, true, "fr", "p"}, {"Япония", 0, true, "jp", "t"},
                                         {"Париж", 0, false, "p"}, {"Токио", 0, false, "t"}},
                         "Столицы"));
        package = folder.Path("test.mxt");
        EXPECT_TRUE(builder.Write(package).Ok());
        EXPECT_TRUE(file.LoadFromPackage(package));
        EXPECT_TRUE(PackageFingerprint(package, packageSize, packageCrc));
    }

    // The moves of the whole session: the first question is skipped and
    // comes back at the end.
    std::vector<TMove> Moves() const {
        const auto answer = [](TSessionDriver& d, const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
            TQuestionResult r;
            r.ResultKind = static_cast<std::uint8_t>(q.QuestionType);
            switch (q.QuestionType) {
                case Q::SingleChoice: r.SingleAnswer = PositionOf(q, "Москва"); break;
                case Q::MultipleChoice:
                    r.Checked.assign(static_cast<std::size_t>(q.Answers.Count()), 0);
                    r.Checked[static_cast<std::size_t>(PositionOf(q, "Азот"))] = 1;
                    break;
                case Q::Ordering:
                    for (const char* t : {"Венера", "Меркурий", "Земля"}) r.Ordered.push_back(PositionOf(q, t));
                    break;
                case Q::TypedInput: r.TypedText = Cp1251("г. Париж"); break;
                case Q::Conformity: r.Conformity = {{true, "p", "fr"}, {true, "p", "jp"}}; break;
            }
            return d.Answer(q, r);
        };
        std::vector<TMove> moves{[](TSessionDriver& d, const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
            return d.Skip(q, 0, 7);
        }};
        for (int i = 0; i < 5; ++i) moves.push_back(answer);
        return moves;
    }

    // A driver for one program run, keeping or resuming the journal.
    struct TRun {
        TSessionDriver Driver;
        std::unique_ptr<TSessionJournal> Journal;
        std::size_t Moves = 0;
        int Dialogs = 0;
    };

    void Prepare(TRun& run, const std::vector<TMove>& moves, std::size_t firstMove, std::size_t crashAfter,
                 int crashAtDialog) {
        run.Driver.Engine().ProgramFolder = folder.string();
        run.Journal = std::make_unique<TSessionJournal>(run.Driver.Engine());
        run.Journal->NewJournal = [this](TJournalHeader& h) {
            h.TestIdentity = file.TestId;
            h.PackageSize = packageSize;
            h.PackageCrc = packageCrc;
            h.Seed = 424242;
            return TJournalFile::Create(JournalPath(), h);
        };
        run.Driver.OnQuestion = [&run, &moves, firstMove, crashAfter](const TServerPleaseAnswerQuestion& q) {
            const std::size_t index = firstMove + run.Moves++;
            if (index >= crashAfter) throw TCrash{};
            return moves.at(index)(run.Driver, q);
        };
        run.Driver.OnMessageBox = [&run, crashAtDialog](const TServerPleaseAnswerMessageBox& box, TClientAnsweredMessageBox& reply) {
            if (box.Caption != Cp1251("Вопрос")) return true;
            if (++run.Dialogs == crashAtDialog) throw TCrash{};
            reply.ButtonIndex = run.Dialogs % 2;
            return true;
        };
    }

    std::string JournalPath() const { return folder.Path("session.mxj"); }
    // The scripts' files: the stem with ".txt", ".new" and ".old", and a
    // folder of that name.
    std::string FilesStem() const { return folder.Path("ответы"); }
    // What the scripts leave behind, to compare runs by.
    std::pair<std::string, std::string> ScriptFiles() const {
        TBytes text, old;
        (void)ReadFileBytes(FilesStem() + ".txt", text);
        (void)ReadFileBytes(FilesStem() + ".old", old);
        return {std::string(text.begin(), text.end()), std::string(old.begin(), old.end())};
    }
    void ResetScriptFiles() {
        std::filesystem::remove(folder.Path("ScriptData.ini"));
        for (const char* ext : {".txt", ".new", ".old", ""}) std::filesystem::remove(FilesStem() + ext);
    }

    // The record of the session with a crash before move `crashAfter` (or
    // at dialog `crashAtDialog`), resumed in a second program run;
    // `whileDown` runs between the two.
    std::optional<TSingleRecord> CrashAndResume(std::size_t crashAfter, int crashAtDialog = 0,
                                                const std::function<void()>& whileDown = {}) {
        const std::vector<TMove> moves = Moves();
        int dialogs = 0;
        {
            TRun first;
            Prepare(first, moves, 0, crashAfter, crashAtDialog);
            try {
                first.Driver.Run(file);
            } catch (const TCrash&) {
            }
            dialogs = first.Dialogs;
            EXPECT_TRUE(first.Driver.Host.Saved.empty());
        }
        if (whileDown) whileDown();
        std::string error;
        const auto content = ReadJournal(JournalPath(), &error);
        EXPECT_TRUE(content) << error;
        if (!content) return std::nullopt;
        TRun second;
        // The rest of the moves, from the first the journal does not hold.
        std::size_t recorded = 0;
        for (const TJournalEntry& e : content->Entries) {
            if (e.Kind != TJournalEntryKind::Packet) continue;
            TMemoryStream image(e.Packet);
            std::uint8_t type = 0;
            if (ReadByte(image, type) && type == TClientAnsweredQuestion::kPacketType) ++recorded;
        }
        Prepare(second, moves, recorded, moves.size(), 0);
        second.Dialogs = crashAtDialog ? dialogs - 1 : dialogs;
        second.Journal->OnLive = [&second] {
            const TTestingProcessInfo& p = second.Driver.Engine().Process;
            second.Driver.AnsweredNumbers.assign(static_cast<std::size_t>(p.SysInt(TSys::TotalAskQuestsCount)) + 1, false);
            for (const TOneQuestionInfo& q : p.Questions)
                if (q.Number > 0 && q.Answered) second.Driver.AnsweredNumbers[static_cast<std::size_t>(q.Number)] = true;
        };
        auto continued = TJournalFile::Continue(JournalPath(), content->ValidBytes);
        EXPECT_NE(continued, nullptr);
        EXPECT_TRUE(second.Journal->Replay(*content, std::move(continued), [&] { second.Driver.Begin(file); }));
        EXPECT_TRUE(second.Driver.Pump());
        EXPECT_EQ(second.Driver.Host.Saved.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(JournalPath()));  // the record is stored: the journal goes
        if (second.Driver.Host.Saved.empty()) return std::nullopt;
        return second.Driver.Host.Saved.back();
    }

    TSingleRecord Uncut() {
        ResetScriptFiles();
        const std::vector<TMove> moves = Moves();
        TRun run;
        Prepare(run, moves, 0, moves.size(), 0);
        EXPECT_TRUE(run.Driver.Run(file));
        EXPECT_EQ(run.Driver.Host.Saved.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(JournalPath()));
        return run.Driver.Host.Saved.empty() ? TSingleRecord() : run.Driver.Host.Saved.back();
    }

    // The log as codes and texts, without the times and the resumption.
    static std::vector<std::pair<int, std::string>> Comparable(const TSingleRecord& r) {
        std::vector<std::pair<int, std::string>> out;
        for (const TLogEntry& e : SplitLog(r.Log))
            if (e.Message.rfind(Cp1251("Сеанс продолжен после сбоя"), 0) != 0) out.emplace_back(e.Code, e.Message);
        return out;
    }

    TScratchFolder folder;
    TPackageBuilder builder;
    TTestFile file;
    std::string package;
    std::int64_t packageSize = 0;
    std::uint32_t packageCrc = 0;

private:
    int m_count = 0;
};

TEST(SessionJournal, EveryCrashPointResumesToTheRecordOfTheUncutSession) {
    TJournalRig rig;
    const TSingleRecord uncut = rig.Uncut();
    ASSERT_EQ(uncut.Answers.size(), 6u);  // a skip and five answers
    const auto log = TJournalRig::Comparable(uncut);
    const auto files = rig.ScriptFiles();
    ASSERT_EQ(std::count(files.first.begin(), files.first.end(), ';'), 6);  // one append per answer
    // Crashes before each move (the question on screen), and inside the
    // script dialog after each answer.
    struct TPoint {
        std::size_t Move;
        int Dialog;
    };
    std::vector<TPoint> points;
    for (std::size_t m = 1; m <= 5; ++m) points.push_back({m, 0});
    for (int d = 1; d <= 5; ++d) points.push_back({100, d});
    for (const TPoint& p : points) {
        SCOPED_TRACE(std::to_string(p.Move) + "/" + std::to_string(p.Dialog));
        rig.ResetScriptFiles();
        const auto resumed = rig.CrashAndResume(p.Move, p.Dialog);
        ASSERT_TRUE(resumed);
        EXPECT_EQ(resumed->Answers, uncut.Answers);
        EXPECT_DOUBLE_EQ(resumed->Mark, uncut.Mark);
        EXPECT_EQ(resumed->StrMark, uncut.StrMark);
        EXPECT_EQ(TJournalRig::Comparable(*resumed), log);
        EXPECT_EQ(rig.ScriptFiles(), files);
        // The log says where the session went on, once.
        int resumptions = 0;
        for (const TLogEntry& e : SplitLog(resumed->Log))
            resumptions += e.Message.rfind(Cp1251("Сеанс продолжен после сбоя. Время сбоя: "), 0) == 0 ? 1 : 0;
        EXPECT_EQ(resumptions, 1);
        EXPECT_LE(resumed->StartTime, resumed->FinishTime);
    }
}

TEST(SessionJournal, AJournalOfTheFirstVersionStillResumesRunningTheFileRoutinesAgain) {
    TJournalRig rig;
    const TSingleRecord uncut = rig.Uncut();
    rig.ResetScriptFiles();
    // The journal as the first version wrote it: the same records without
    // the file routines' results, which it did not keep.
    const auto resumed = rig.CrashAndResume(3, 0, [&rig] {
        const auto content = ReadJournal(rig.JournalPath());
        ASSERT_TRUE(content);
        ASSERT_TRUE(std::filesystem::remove(rig.JournalPath()));
        TJournalHeader header = content->Header;
        header.Version = 1;
        auto old = TJournalFile::Create(rig.JournalPath(), header);
        ASSERT_NE(old, nullptr);
        int dropped = 0;
        for (const TJournalEntry& e : content->Entries) {
            if (e.Kind == TJournalEntryKind::Effect && e.Effect >= TJournalEffect::FileWrite) {
                ++dropped;
                continue;
            }
            ASSERT_TRUE(old->Append(e));
        }
        EXPECT_GT(dropped, 0);
    });
    ASSERT_TRUE(resumed);  // replayed whole
    EXPECT_EQ(resumed->Answers, uncut.Answers);
    EXPECT_EQ(resumed->StrMark, uncut.StrMark);
    // The appends of the three recorded moves ran once more in the replay.
    const std::string lines = rig.ScriptFiles().first;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ';'), 6 + 3);  // a skip and two answers
}

TEST(SessionJournal, AJournalCutAnywhereIsReadUpToItsLastWholeRecord) {
    TJournalRig rig;
    const std::vector<TMove> moves = rig.Moves();
    {
        TJournalRig::TRun run;
        rig.Prepare(run, moves, 0, 4, 0);
        try {
            run.Driver.Run(rig.file);
        } catch (const TCrash&) {
        }
    }
    TBytes whole;
    ASSERT_TRUE(ReadFileBytes(rig.JournalPath(), whole));
    const auto full = ReadJournal(rig.JournalPath());
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->Cut);
    EXPECT_EQ(full->ValidBytes, static_cast<std::int64_t>(whole.size()));
    const std::string cutPath = rig.folder.Path("cut.mxj");
    std::size_t previous = 0;
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        ASSERT_TRUE(WriteFileBytes(cutPath, whole.data(), size));
        std::string error;
        const auto cut = ReadJournal(cutPath, &error);
        if (!cut) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(previous, 0u) << "a header once read stays readable";
            continue;
        }
        EXPECT_EQ(cut->Header.TestIdentity, full->Header.TestIdentity);
        EXPECT_LE(cut->ValidBytes, static_cast<std::int64_t>(size));
        EXPECT_EQ(cut->Cut, cut->ValidBytes < static_cast<std::int64_t>(size));
        EXPECT_GE(cut->Entries.size(), previous);
        previous = cut->Entries.size();
        // Whole records are exactly those of the uncut journal.
        for (std::size_t i = 0; i < cut->Entries.size(); ++i) EXPECT_EQ(cut->Entries[i].Packet, full->Entries[i].Packet);
    }
    EXPECT_EQ(previous, full->Entries.size());

    // Flipped bytes end the journal where they are; a flip in the header
    // leaves nothing to resume.
    TBytes damaged = whole;
    damaged[whole.size() - 3] ^= 0x40;
    ASSERT_TRUE(WriteFileBytes(cutPath, damaged.data(), damaged.size()));
    const auto flipped = ReadJournal(cutPath);
    ASSERT_TRUE(flipped);
    EXPECT_TRUE(flipped->Cut);
    EXPECT_EQ(flipped->Entries.size(), full->Entries.size() - 1);
    damaged = whole;
    damaged[20] ^= 0x01;
    ASSERT_TRUE(WriteFileBytes(cutPath, damaged.data(), damaged.size()));
    EXPECT_FALSE(ReadJournal(cutPath));
    ASSERT_TRUE(WriteFileBytes(cutPath, "not a journal", 13));
    EXPECT_FALSE(ReadJournal(cutPath));
}

TEST(SessionJournal, ALiveSessionHoldsItsJournalAndTheFileIsPrivate) {
    TJournalRig rig;
    TJournalHeader h;
    h.TestIdentity = "{X}";
    auto file = TJournalFile::Create(rig.JournalPath(), h);
    ASSERT_NE(file, nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(rig.JournalPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(TJournalFile::InUse(rig.JournalPath()));
    // Another program cannot take it over or create it anew while it lives.
    EXPECT_EQ(TJournalFile::Continue(rig.JournalPath(), 0), nullptr);
    EXPECT_EQ(TJournalFile::Create(rig.JournalPath(), h), nullptr);
    file.reset();  // the program died: the lock goes with it
    EXPECT_FALSE(TJournalFile::InUse(rig.JournalPath()));
    const auto content = ReadJournal(rig.JournalPath());
    ASSERT_TRUE(content);
    auto again = TJournalFile::Continue(rig.JournalPath(), content->ValidBytes);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Remove());
    EXPECT_FALSE(std::filesystem::exists(rig.JournalPath()));
}

TEST(SessionJournal, TheTimeUsedComesFromTheWindowsCountersAndTheClock) {
    TJournalContent c;
    c.Header.Started = 100.0;
    const double s = 1.0 / 86400;
    const auto packet = [&](double t) {
        TJournalEntry e;
        e.Kind = TJournalEntryKind::Packet;
        e.Time = t;
        c.Entries.push_back(e);
    };
    const auto beat = [&](double t, int test, int question) {
        TJournalEntry e;
        e.Kind = TJournalEntryKind::Heartbeat;
        e.Time = t;
        e.TestSeconds = test;
        e.QuestionSeconds = question;
        c.Entries.push_back(e);
    };
    packet(100.0 + 10 * s);  // the login, ten seconds in
    beat(100.0 + 40 * s, 28, 28);
    TResumeTiming t = ResumeTimingOf(c);
    EXPECT_DOUBLE_EQ(t.FailureTime, 100.0 + 40 * s);
    EXPECT_EQ(t.TestSeconds, 28);
    EXPECT_EQ(t.QuestionSeconds, 28);
    packet(100.0 + 50 * s);  // an answer after the heartbeat: a new question
    t = ResumeTimingOf(c);
    EXPECT_EQ(t.TestSeconds, 38);  // 28 counted, then 10 more by the clock
    EXPECT_EQ(t.QuestionSeconds, 0);
    // A failure resumed earlier: its downtime is known, not counted again.
    TJournalEntry resumed;
    resumed.Kind = TJournalEntryKind::Resumed;
    resumed.FailureTime = 100.0 + 50 * s;
    resumed.Time = 100.0 + 650 * s;
    c.Entries.push_back(resumed);
    beat(100.0 + 700 * s, 80, 42);
    t = ResumeTimingOf(c);
    EXPECT_NEAR(t.EarlierDowntimeDays, 600 * s, 1e-9);
    EXPECT_EQ(t.TestSeconds, 80);
    EXPECT_EQ(t.QuestionSeconds, 42);
}

}  // namespace
}  // namespace mirvex::testing
