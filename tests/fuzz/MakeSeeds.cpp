// Writes the seed corpora of the record fuzz targets from the test fixtures:
// make_fuzz_seeds OUTPUT_FOLDER
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "SessionPackage.h"
#include "engine/SessionDriver.h"
#include "engine/SessionJournal.h"
#include "model/Fixtures.h"
#include "package/PackageBuilder.h"
#include "protocol/PacketRegistry.h"
#include "protocol/PacketTestFromServer.h"
#include "protocol/PacketTestToServer.h"
#include "statistics/Statistic.h"
#include "statistics/TestingLog.h"
#include "util/Cp1251.h"

namespace fs = std::filesystem;
using namespace mirvex;

// Creates the kind folder under root if needed and writes the bytes to a file named name inside
// it, replacing any earlier file of that name; the write's result is not checked.
static void Put(const fs::path& root, const char* kind, const char* name, const TBytes& bytes) {
    fs::create_directories(root / kind);
    std::ofstream(root / kind / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Exits with 2 on wrong usage and with 1 as soon as a fixture, archive or seed step fails; seeds
// written before that failure stay on disk.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds OUTPUT_FOLDER\n";
        return 2;
    }
    const fs::path root = argv[1];
    auto conformity = fixtures::ConformityQuestion();
    auto typed = fixtures::TypedQuestion();
    auto settings = fixtures::FullSettings();
    TRTFText emptyText;
    // Each folder named by kind collects seeds for one record type: the saved bytes of a fixture
    // object, plus a default-constructed object for the empty cases.
    Put(root, "rtf", "empty", SaveToBytes(emptyText));
    Put(root, "rtf", "text", SaveToBytes(conformity->RichText));
    Put(root, "attach", "picture", SaveToBytes(*conformity->Attachments.Items(0)));
    Put(root, "attach", "sound", SaveToBytes(*conformity->Attachments.Items(1)));
    Put(root, "textwithattaches", "extra", SaveToBytes(*conformity->ExtraTexts.Items(0)));
    Put(root, "textwithattaches", "marktext", SaveToBytes(settings->MarkText(1)->Text));
    Put(root, "question", "conformity", SaveToBytes(*conformity));
    Put(root, "question", "typed", SaveToBytes(*typed));
    Put(root, "testsettings", "full", SaveToBytes(*settings));
    TTestSettings fresh;
    Put(root, "testsettings", "fresh", SaveToBytes(fresh));
    Put(root, "users", "school", SaveToBytes(*fixtures::SchoolUsers()));
    TUsers emptyUsers;
    Put(root, "users", "empty", SaveToBytes(emptyUsers));
    Put(root, "selfsettings", "info", SaveToBytes(*fixtures::InfoExample()));
    Put(root, "scriptvalues", "author", SaveToBytes(*fixtures::AuthorValues()));
    TVariableValues values;
    values.Add("SysUserString", Cp1251("Иванов"));
    Put(root, "variablevalues", "user", SaveToBytes(values));

    // Archives: a small package, the same with one question, a statistics
    // file of two records.
    TPackageBuilder builder;
    // The package builder starts from the full fixture settings, so the archives carry every
    // settings field the fixture sets.
    if (!builder.Settings.CopyFrom(*settings)) return 1;
    builder.SetIdentity("{11111111-2222-4333-8444-555555555555}");
    builder.AddCategory(1, Cp1251("Категория"));
    builder.AddQuestion({true, 1, 0, "Q", "Q1", 1}, *typed);
    builder.SetPicture(1, "icon.png", {1, 2, 3});
    // Archives are built in a scratch folder, copied into the corpora, and the folder is removed
    // once every copy has succeeded.
    const fs::path scratch = fs::temp_directory_path() / "mirvex-seeds";
    fs::create_directories(scratch);
    const auto copy = [&](const fs::path& from, const char* kind, const char* name) {
        TBytes bytes;
        if (!ReadFileBytes(from.string(), bytes)) return false;
        Put(root, kind, name, bytes);
        return true;
    };
    if (!builder.Write((scratch / "small.mxt").string()).Ok()) return 1;
    // The builder keeps its questions, so two.mxt is small.mxt's content with a second question
    // added.
    builder.AddQuestion({false, 0, 0, "C", "Q2", 3}, *conformity);
    if (!builder.Write((scratch / "two.mxt").string()).Ok()) return 1;
    // Removing the statistics file first ensures records left by an earlier run are not carried
    // over, so it holds only the two records appended below.
    fs::remove(scratch / "stat.dat");
    TStatistic statistic;
    statistic.LoadFromFile((scratch / "stat.dat").string());
    for (int i = 0; i < 2; ++i) {
        TSingleRecord r;
        r.UserName = Cp1251("Иванов");
        r.Log = FormatLogEntry(TLogCode::Started, 46000.5, Cp1251("Начало"));
        r.Answers = {{0, TOutcome::Right}};
        // A negative result from Append counts as failure.
        if (statistic.Append(r) < 0) return 1;
    }
    // The same archive bytes seed several corpora: the raw zip reader, the package reader and the
    // statistics reader.
    if (!copy(scratch / "small.mxt", "zip", "small") || !copy(scratch / "two.mxt", "zip", "two") ||
        !copy(scratch / "small.mxt", "package", "small") || !copy(scratch / "two.mxt", "package", "two") ||
        !copy(scratch / "stat.dat", "statistics", "two") || !copy(scratch / "stat.dat", "zip", "stat"))
        return 1;
    fs::remove_all(scratch);

    // Packets: a selector byte (0 engine end, 1 user interface end), then
    // the type byte and the block.
    const auto packet = [&](std::uint8_t end, const TPacket& p, const char* name) {
        // Image layout: selector byte, packet type byte, then the saved block. For example, a
        // client packet sent to the engine starts 0 then its type.
        TBytes image = {end, p.PacketType()};
        const TBytes block = SaveToBytes(p);
        image.insert(image.end(), block.begin(), block.end());
        Put(root, "receive", name, image);
    };
    TClientAnsweredQuestion answered;
    answered.Result.ResultKind = 4;
    answered.Result.Conformity = {{true, "R1", "L1"}};
    answered.SecondsSpent = 12;
    // Client packets, which the engine receives, use selector 0; the server packets further down
    // use 1.
    packet(0, answered, "answered-conformity");
    TClientAnsweredQuestion checked;
    checked.Result.ResultKind = 1;
    checked.Result.Checked = {1, 0, 1};
    packet(0, checked, "answered-checked");
    packet(0, TClientLogedIn(), "logged-in");
    TServerPleaseAnswerQuestion put;
    put.Text.Assign(*conformity);
    put.Answers.Assign(conformity->Answers);
    put.Values.Add("a", "b");
    packet(1, put, "put-question");
    TServerPleaseLogin login;
    if (!login.Users.CopyFrom(*fixtures::SchoolUsers())) return 1;
    packet(1, login, "login");
    packet(1, TServerPleaseAnswerMessageBox(), "message-box");
    TServerPleaseWatchTestResult result;
    result.LogText = "log";
    packet(1, result, "result");

    // Sessions: what the window sends during real runs of the session
    // target's package, its moves and its replies one after another.
    const fs::path sessionPackage = fs::temp_directory_path() / "mirvex-seeds-session.mtp";
    if (!fuzz::WriteSessionPackage(sessionPackage.string())) return 1;
    TTestFile file;
    if (!file.LoadFromPackage(sessionPackage.string())) return 1;
    // Runs the session package with the driver, letting move pick the reply to each question; step
    // counts the questions asked so far, starting at 0.
    const auto session = [&](const char* name, const std::function<std::unique_ptr<TPacketTestToServer>(
                                                   TSessionDriver&, const TServerPleaseAnswerQuestion&, int)>& move) {
        TSessionDriver driver;
        driver.Engine().Random.seed(1);
        driver.Engine().ProgramFolder = fs::temp_directory_path().string();
        int step = 0;
        driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) { return move(driver, q, step++); };
        if (!driver.Run(file)) return false;
        TBytes image;
        // Only packets sent toward the engine are kept, each as type byte then block, back to
        // back. This is the same shape FuzzSession reads with Receive.
        for (const auto& r : driver.Packets) {
            if (r.Direction != TPacketDirection::ToServer) continue;
            image.push_back(r.Packet->PacketType());
            const TBytes block = SaveToBytes(*r.Packet);
            image.insert(image.end(), block.begin(), block.end());
        }
        Put(root, "session", name, image);
        return true;
    };
    // Fills the result fields of every question kind at once and sets ResultKind from the
    // question's type, so one function can answer any of the package's five questions.
    const auto answerFirst = [](TSessionDriver& d, const TServerPleaseAnswerQuestion& q, TAnswerReason reason) {
        TQuestionResult r;
        r.ResultKind = static_cast<std::uint8_t>(q.QuestionType);
        r.Checked = {1, 0, 1, 0};
        r.Ordered = {3, 2, 1, 0};
        r.TypedText = "yes";
        r.Conformity = {{true, "2", "L0"}, {true, "3 2", "L1"}};
        return d.Answer(q, r, reason);
    };
    // The && stops at the first session that fails, but the journal seeds below are still written.
    const bool sessions =
        session("answers", [&](TSessionDriver& d, const TServerPleaseAnswerQuestion& q, int) -> std::unique_ptr<TPacketTestToServer> {
            return answerFirst(d, q, TAnswerReason::AnswerButton);
        }) &&
        session("skips-and-timeouts", [&](TSessionDriver& d, const TServerPleaseAnswerQuestion& q, int step) -> std::unique_ptr<TPacketTestToServer> {
            // Questions 0 and 1 are skipped. From then on the reason alternates: step 2 gives
            // TestTimeOut, step 3 gives QuestionTimeOut.
            if (step < 2) return d.Skip(q, 0, 5);
            return answerFirst(d, q, step % 2 ? TAnswerReason::QuestionTimeOut : TAnswerReason::TestTimeOut);
        }) &&
        session("interrupt", [&](TSessionDriver& d, const TServerPleaseAnswerQuestion& q, int step) -> std::unique_ptr<TPacketTestToServer> {
            // The first question is answered and the second gets an interrupt packet in place of
            // an answer, which ends the run.
            if (step < 1) return answerFirst(d, q, TAnswerReason::AnswerButton);
            auto stop = std::make_unique<TClientInterruptedTesting>();
            stop->ReasonCode = TInterruptReason::UserInterrupted;
            return stop;
        });
    // Journals: the record payloads of a session's journal, each an uint16
    // length and its bytes, from a session stopped on its fourth question.
    const auto journal = [&](const char* name, int crashAt) {
        const fs::path path = fs::temp_directory_path() / "mirvex-seeds-journal.mxj";
        fs::remove(path);
        std::int64_t packageSize = 0;
        std::uint32_t packageCrc = 0;
        if (!PackageFingerprint(sessionPackage.string(), packageSize, packageCrc)) return false;
        {
            // The driver and the journal keeper live in this block, so the journal file is read
            // only after both are destroyed.
            TSessionDriver driver;
            driver.Engine().ProgramFolder = fs::temp_directory_path().string();
            TSessionJournal keeper(driver.Engine());
            // The new journal's header is built like the one in FuzzJournal (same identity,
            // fingerprint and seed 1), so the seed payloads match the package that target reads.
            keeper.NewJournal = [&](TJournalHeader& h) {
                h.TestIdentity = file.TestId;
                h.PackageSize = packageSize;
                h.PackageCrc = packageCrc;
                h.Seed = 1;
                return TJournalFile::Create(path.string(), h);
            };
            int step = 0;
            driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
                if (step++ >= crashAt) return nullptr;  // stops there, as a kill would
                // step has already been incremented here, so step 2 means question index 1, the
                // one answered with OtherQuestionChosen.
                return answerFirst(driver, q, step == 2 ? TAnswerReason::OtherQuestionChosen : TAnswerReason::AnswerButton);
            };
            if (!driver.Run(file)) return false;
        }
        TBytes whole;
        if (!ReadFileBytes(path.string(), whole)) return false;
        TBytes seed;
        // Past the magic and the header record: length, CRC, payload.
        std::size_t at = 8;
        bool header = true;
        // The loop stops once fewer than 8 bytes remain, so a partial record at the end is
        // ignored.
        while (at + 8 <= whole.size()) {
            // Little-endian 32-bit payload length. For a 20-byte payload at offset 8, the next
            // record starts at 8 + 8 + 20 = 36.
            const std::size_t length = whole[at] | (whole[at + 1] << 8) | (whole[at + 2] << 16) | (whole[at + 3] << 24);
            // Only the low two bytes of the length are kept, matching the uint16 length prefix
            // that FuzzJournal reads before each payload.
            if (!header) {
                seed.push_back(static_cast<std::uint8_t>(length & 0xFF));
                seed.push_back(static_cast<std::uint8_t>(length >> 8));
                seed.insert(seed.end(), whole.begin() + static_cast<std::ptrdiff_t>(at + 8),
                            whole.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
            }
            // Only the first record read is treated as the header.
            header = false;
            at += 8 + length;
        }
        fs::remove(path);
        Put(root, "journal", name, seed);
        return true;
    };
    // "first-question" answers question 0 and stops at question 1.
    const bool journals = journal("third-question", 3) && journal("first-question", 1);
    fs::remove(sessionPackage);
    // The exit code is 0 only when every session seed and both journal seeds were written.
    return sessions && journals ? 0 : 1;
}
