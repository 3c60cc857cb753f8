// A small hand-made class of six sessions for the item statistics, with
// logs written in the engine's format, and the package they belong to.
// The expected figures in the tests were worked out by hand and checked
// with a separate script, not with the code under test.
//
// Questions: 0 single (Москва, Казань, Омск), 1 multiple (three variants,
// one with quotes, one on two lines), 2 typed, 3 ordering (everyone right),
// 4 single (Да, Нет) under random selection: not asked in sessions 2 and 4.
//
//   session  q0       q1             q2            q3  q4   score  percent
//   1        Москва R Небо+Солнце R  камертон R    R   Да R  5/5   100
//   2        Москва R Небо P         " свисток " W R   -     2.5/4  62.5
//   3        Казань W skip, Солнце P камертон R    R   Нет W 2.5/5  50
//   4        none W   Море W         skip          R   -     1/4    25
//   5        Москва R Небо+Солнце R  камертон R    R   Нет W 4/5    80
//   6        skip     Море+Небо W    свисток W     R   Да R  2/5    40
//
// Session 5 also names question 9, which the catalogue lacks; a session of
// another test and one without outcomes are in the file too.
#pragma once

#include <string>
#include <vector>

#include "package/PackageBuilder.h"
#include "statistics/SingleRecord.h"
#include "statistics/TestingLog.h"
#include "util/Cp1251.h"

namespace mirvex::testing {

inline const char* const kItemGuid = "{1A2B3C4D-0000-4000-8000-00000000A001}";

struct TItemFixture {
    static std::string Put(int number, int index) {
        return FormatLogEntry(TLogCode::QuestionPut, 45000,
                              Cp1251("Задан вопрос № " + std::to_string(number) + ". Индекс " + std::to_string(index) +
                                     ". Вес 1. Билет \"\". Категория \"\"\r\nКраткий текст вопроса : \"В\"\r\n"
                                     "Ответы на вопрос:\r\n1. Приоритет 0. Текст: \"x\"\r\n"));
    }
    // `answerUtf8` is AnswerAsText as the engine writes it.
    static std::string Answer(TLogCode code, const std::string& answerUtf8) {
        return FormatLogEntry(code, 45000, Cp1251("Ответ пользователя: " + answerUtf8 + "Текущая оценка    1.000 (Хорошо)"));
    }
    static std::string Skip() {
        return FormatLogEntry(TLogCode::Skipped, 45000,
                              Cp1251("Пользователь пропустил этот вопрос и перешел на вопрос №3\r\nТекущая оценка    0.000"));
    }
    static std::string One(const std::string& text) { return "\"" + text + "\"\r\n"; }
    static std::string Typed(const std::string& text) { return "Пользователь ввел строку \"" + text + "\"\r\n"; }

    static TSingleRecord Record(const std::string& user) {
        TSingleRecord r;
        r.TestGuid = kItemGuid;
        r.TestFileName = "items.mxt";
        r.UserName = Cp1251(user);
        r.StartTime = 45000;
        r.FinishTime = 45000.01;
        r.NetAddr = "PC";
        return r;
    }

    static std::vector<TSingleRecord> Records() {
        using L = TLogCode;
        using O = TOutcome;
        const std::string sun = "Солнце \"яркое\"", sea = "Море\r\nтёплое";
        std::vector<TSingleRecord> out;

        TSingleRecord s1 = Record("Первый");
        s1.Answers = {{0, O::Right}, {1, O::Right}, {2, O::Right}, {3, O::Right}, {4, O::Right}};
        s1.Log = Put(1, 0) + Answer(L::Right, One("Москва")) + Put(2, 1) +
                 Answer(L::Right, "1. \"Небо\"\r\n2. \"" + sun + "\"\r\n") + Put(3, 2) + Answer(L::Right, Typed("камертон")) +
                 Put(4, 3) + Answer(L::Right, "1. \"a\"\r\n") + Put(5, 4) + Answer(L::Right, One("Да"));
        out.push_back(s1);

        TSingleRecord s2 = Record("Второй");
        s2.Answers = {{0, O::Right}, {1, O::PartlyRight}, {2, O::Wrong}, {3, O::Right}};
        s2.Log = Put(1, 0) + Answer(L::Right, One("Москва")) + Put(2, 1) + Answer(L::PartlyRight, "1. \"Небо\"\r\n") +
                 Put(3, 2) + Answer(L::Wrong, Typed(" свисток ")) + Put(4, 3) + Answer(L::Right, "1. \"a\"\r\n");
        out.push_back(s2);

        // Question 1 skipped, then answered after question 2.
        TSingleRecord s3 = Record("Третий");
        s3.Answers = {{0, O::Wrong}, {1, O::Skipped}, {2, O::Right}, {1, O::PartlyRight}, {3, O::Right}, {4, O::Wrong}};
        s3.Log = Put(1, 0) + Answer(L::Wrong, One("Казань")) + Put(2, 1) + Skip() + Put(3, 2) +
                 Answer(L::Right, Typed("камертон")) + Put(2, 1) + Answer(L::PartlyRight, "1. \"" + sun + "\"\r\n") +
                 Put(4, 3) + Answer(L::Right, "1. \"a\"\r\n") + Put(5, 4) + Answer(L::Wrong, One("Нет"));
        out.push_back(s3);

        TSingleRecord s4 = Record("Четвёртый");
        s4.Answers = {{0, O::Wrong}, {1, O::Wrong}, {2, O::Skipped}, {3, O::Right}};
        s4.Log = Put(1, 0) + Answer(L::Wrong, "Не выбран ни один ответ\r\n") + Put(2, 1) +
                 Answer(L::Wrong, "1. \"" + sea + "\"\r\n") + Put(3, 2) + Skip() + Put(4, 3) + Answer(L::Right, "1. \"a\"\r\n");
        out.push_back(s4);

        TSingleRecord s5 = Record("Пятый");
        s5.Answers = {{0, O::Right}, {1, O::Right}, {9, O::Right}, {2, O::Right}, {3, O::Right}, {4, O::Wrong}};
        s5.Log = Put(1, 0) + Answer(L::Right, One("Москва")) + Put(2, 1) +
                 Answer(L::Right, "1. \"Небо\"\r\n2. \"" + sun + "\"\r\n") + Put(3, 2) + Answer(L::Right, Typed("камертон")) +
                 Put(4, 3) + Answer(L::Right, "1. \"a\"\r\n") + Put(5, 4) + Answer(L::Wrong, One("Нет"));
        out.push_back(s5);

        TSingleRecord s6 = Record("Шестой");
        s6.Answers = {{0, O::Skipped}, {1, O::Wrong}, {2, O::Wrong}, {3, O::Right}, {4, O::Right}};
        s6.Log = Put(1, 0) + Skip() + Put(2, 1) + Answer(L::Wrong, "1. \"Небо\"\r\n2. \"" + sea + "\"\r\n") + Put(3, 2) +
                 Answer(L::Wrong, Typed("свисток")) + Put(4, 3) + Answer(L::Right, "1. \"a\"\r\n") + Put(5, 4) +
                 Answer(L::Right, One("Да"));
        out.push_back(s6);

        TSingleRecord other = Record("Чужой");
        other.TestGuid = "{another test}";
        other.Answers = {{0, O::Wrong}, {1, O::Wrong}};
        out.push_back(other);
        TSingleRecord empty = Record("Пустой");
        out.push_back(empty);
        return out;
    }

    static void Question(TTestQuestion& q, TQuestionType type, const std::vector<std::vector<std::string>>& answers) {
        q.QuestionType = type;
        q.RichText.PlainText = {"?"};
        for (const auto& lines : answers) {
            TTestAnswer* a = q.Answers.Add();
            for (const std::string& line : lines) a->RichText.PlainText.push_back(Cp1251(line));
        }
    }

    static void WritePackage(const std::string& path) {
        TPackageBuilder b;
        b.SetIdentity(kItemGuid);
        TTestQuestion questions[5];
        Question(questions[0], TQuestionType::SingleChoice, {{"Москва"}, {"Казань"}, {"Омск"}});
        Question(questions[1], TQuestionType::MultipleChoice, {{"Небо"}, {"Солнце \"яркое\""}, {"Море", "тёплое"}});
        Question(questions[2], TQuestionType::TypedInput, {{"камертон"}});
        Question(questions[3], TQuestionType::Ordering, {{"a"}, {"b"}});
        Question(questions[4], TQuestionType::SingleChoice, {{"Да"}, {"Нет"}});
        const char* shorts[] = {"Столица", "Небо", "Звук", "Порядок", "Да или нет"};
        for (int i = 0; i < 5; ++i) {
            TFullQuestionInfo info;
            info.Text = Cp1251(shorts[i]);
            info.EntryName = "Q" + std::to_string(i + 1);
            b.AddQuestion(info, questions[i]);
        }
        (void)b.Write(path);
    }
};

}  // namespace mirvex::testing
