// Whole sessions: login, the road of a run, numbering and the endings.
#include <set>

#include "EngineFixture.h"

namespace mirvex::testing {
namespace {

// Turns a CP1251 string from the engine into UTF-8 for comparison with this file's literals.
std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// ---------------------------------------------------------------- login

TEST(EngineLogin, EachModeGivesTheRunItsUser) {
    // Each case logs in under one mode, states what the window sends and states what the run must
    // end up with.
    struct Case {
        TLoginMode Mode;
        const char* Typed;  // the login name the window sends
        bool PickIvanov;    // the window sends Ivanov's identifier
        const char* Password;
        // WantName is the name the record and the prepare packet must carry; WantIvanovId says
        // whether the record's id is the listed user's rather than 0.
        const char* WantName;
        bool WantIvanovId;
        // WantReselect is the AllowReselectUser flag expected in the prepare packet.
        bool WantReselect;
    };
    // NoLogin gives an empty name, id 0 and no reselecting. AnyName keeps the typed name, still
    // with id 0.
    const Case cases[] = {
        {TLoginMode::NoLogin, "", false, "", "", false, false},
        {TLoginMode::AnyName, "Гость", false, "", "Гость", false, true},
        // The identifier is the one found by name; the name stays as typed.
        {TLoginMode::ListedName, "Иванов", false, "secret", "Иванов", true, true},
        // The name comes from the list, whatever the window sent.
        {TLoginMode::PickUser, "кто-то", true, "secret", "Иванов И.", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        TSessionRig rig;
        rig.Add(*TwoChoices("Один"));
        TUser* ivanov = rig.driver.Host.Users.Root().AddUser();
        // Under PickUser the listed name differs from anything typed, so the expected name shows
        // that it came from the list.
        ivanov->Name = Cp1251(c.Mode == TLoginMode::PickUser ? "Иванов И." : "Иванов");
        ivanov->Password = "secret";
        rig.driver.Host.Settings.LoginMode = c.Mode;
        rig.driver.OnLogin = [&](const TServerPleaseLogin& login) {
            EXPECT_EQ(login.LoginMode, static_cast<std::uint8_t>(c.Mode));
            auto reply = std::make_unique<TClientLogedIn>();
            reply->LoginName = Cp1251(c.Typed);
            // Only PickUser sends the user's identifier; every other case sends 0.
            reply->UserId = c.PickIvanov ? ivanov->UserId : 0;
            // The hash of "secret" matches the listed user's password; the other modes send the
            // hash of an empty password.
            reply->PasswordHash = PasswordHash(c.Password);
            return reply;
        };
        rig.AnswerAll([](const auto&) { return Single(0); });
        ASSERT_TRUE(rig.RunSession());
        ASSERT_NE(rig.driver.LastPrepare(), nullptr);
        EXPECT_EQ(rig.driver.LastPrepare()->AllowReselectUser, c.WantReselect);
        // The prepare packet carries the user string in CP1251, hence the conversion of the
        // expected name.
        EXPECT_EQ(rig.driver.LastPrepare()->UserString, Cp1251(c.WantName));
        const TSingleRecord& record = rig.Saved();
        EXPECT_EQ(U(record.UserName), c.WantName);
        const std::int32_t wantId = c.WantIvanovId ? ivanov->UserId : 0;
        EXPECT_EQ(record.UserId, wantId);
        // The script variable SysUserIdent mirrors the record's id.
        EXPECT_EQ(VarInt(rig.Sys("SysUserIdent")), wantId);
    }
}

// Under ListedName the id comes from the name, so the other user's identifier sent with the reply
// is ignored.
TEST_F(EngineSession, ListedNameLoginTakesTheNameOfTheUserFoundByName) {
    Add(*TwoChoices("Один"));
    TUser* ivanov = driver.Host.Users.Root().AddUser();
    ivanov->Name = Cp1251("Иванов");
    ivanov->Password = "secret";
    // A second user gives the window a wrong identifier to send.
    TUser* petrov = driver.Host.Users.Root().AddUser();
    petrov->Name = Cp1251("Петров");
    driver.Host.Settings.LoginMode = TLoginMode::ListedName;
    driver.OnLogin = [&](const TServerPleaseLogin&) {
        auto reply = std::make_unique<TClientLogedIn>();
        reply->LoginName = Cp1251("Иванов");
        reply->UserId = petrov->UserId;  // a stale choice in the window
        reply->PasswordHash = PasswordHash("secret");
        return reply;
    };
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(Saved().UserId, ivanov->UserId);
    EXPECT_EQ(U(Saved().UserName), "Иванов");
}

TEST_F(EngineSession, RefusedLoginsAskAgainUntilTheAttemptsAreUsedUpAcrossRuns) {
    Add(*TwoChoices("Один"));
    TUser* user = driver.Host.Users.Root().AddUser();
    user->Name = Cp1251("Иванов");
    user->Password = "secret";
    driver.Host.Settings.LoginMode = TLoginMode::ListedName;
    // Four attempts are allowed, and the tries list holds one refusal per attempt.
    driver.Host.Settings.MaxLoginAttempts = 4;
    // An unknown name, a name of blanks only, then a wrong password twice.
    std::vector<std::pair<const char*, const char*>> tries = {
        {"Никто", "secret"}, {"  ", ""}, {"Иванов", "wrong"}, {"Иванов", "wrong"}};
    std::size_t next = 0;
    driver.OnLogin = [&](const TServerPleaseLogin&) {
        auto reply = std::make_unique<TClientLogedIn>();
        // std::min keeps handing out the last try if more requests come than there are tries.
        const auto& [name, password] = tries[std::min(next++, tries.size() - 1)];
        reply->LoginName = Cp1251(name);
        reply->PasswordHash = PasswordHash(password);
        return reply;
    };
    // No answer handler is set, because the run must never reach a question.
    ASSERT_TRUE(RunSession());
    const auto logins = driver.Sent<TServerPleaseLogin>();
    ASSERT_EQ(logins.size(), 4u);
    // The first request carries no message; each later one tells why the attempt before it was
    // refused.
    EXPECT_EQ(logins[0]->Message, "");
    // Login i carries the refusal of try i-1: try 0 is not found, try 1's blanks count as an empty
    // field, and try 2 has a wrong password. The fourth refusal ends the logins without a fifth
    // request.
    const char* const messages[] = {"Указанный Вами пользователь не найден!",
                                    "Не разрешается оставлять поле ввода пустым!", "Введенный пароль неверен!"};
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(U(logins[static_cast<std::size_t>(i)]->Message), messages[i - 1]);
        EXPECT_EQ(U(logins[static_cast<std::size_t>(i)]->MessageCaption), "Ошибка входа пользователя.");
    }
    // All four attempts are used up, so no run is prepared and nothing is saved.
    EXPECT_TRUE(driver.Host.AttemptsExhausted);
    EXPECT_EQ(driver.LastPrepare(), nullptr);
    EXPECT_TRUE(driver.Host.Saved.empty());

    // The count is never reset: in a second run one refusal is the end.
    driver.Host.AttemptsExhausted = false;
    // With the flag cleared and the packets gone, only the second attempt's effects remain
    // visible.
    driver.Packets.clear();
    ASSERT_TRUE(driver.Pump());
    // The one request sent is answered with the handler's last try, a wrong password. Because the
    // count carried over, that single refusal sets the flag again.
    driver.Engine().RequestLogin("", "");
    ASSERT_TRUE(driver.Pump());
    EXPECT_EQ(driver.Sent<TServerPleaseLogin>().size(), 1u);
    EXPECT_TRUE(driver.Host.AttemptsExhausted);
}

// A cancelled reply sends the window back to the start before anything of the run happens: no
// prepare packet, no package path, no record.
TEST_F(EngineSession, CancelledLoginGoesBackWithoutLoadingThePackage) {
    Add(*TwoChoices("Один"));
    driver.Host.Settings.LoginMode = TLoginMode::AnyName;
    driver.OnLogin = [](const TServerPleaseLogin&) {
        auto reply = std::make_unique<TClientLogedIn>();
        reply->Cancelled = true;
        return reply;
    };
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(driver.Host.BackToStartCount, 1);
    EXPECT_EQ(driver.LastPrepare(), nullptr);
    EXPECT_TRUE(Process().PackagePath.empty());
    EXPECT_TRUE(driver.Host.Saved.empty());
}

// ------------------------------------------------------- the road of a run

TEST_F(EngineSession, StraightRunNumbersQuestionsLogsAndSavesTheRecord) {
    Add(*TwoChoices("Первый"));
    Add(*TwoChoices("Второй"));
    Add(*TwoChoices("Третий"));
    // The false argument keeps this question out of the run; only the first three are put.
    Add(*TwoChoices("Выключен"), 0, 0, 1, false);
    int n = 0;
    // Only the second answer picks choice 1, the wrong one, so the run goes right, wrong, right.
    AnswerAll([&](const TServerPleaseAnswerQuestion&) { return Single(++n == 2 ? 1 : 0); });
    ASSERT_TRUE(RunSession());

    EXPECT_EQ(PutTexts(), (std::vector<std::string>{"Первый", "Второй", "Третий"}));
    EXPECT_EQ(PutNumbers(), (std::vector<std::int32_t>{1, 2, 3}));
    // Each question in the process keeps the number it was put with, counting from 1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Process().Questions[static_cast<std::size_t>(i)].Number, i + 1);
    EXPECT_EQ(Process().FinishReason, kFinishAllDone);
    // Scripts see kFinishAllDone as 1.
    EXPECT_EQ(VarInt(Sys("SysTestFinishReason")), 1);
    EXPECT_EQ(driver.Host.BackToStartCount, 1);
    ASSERT_NE(driver.LastPrepare(), nullptr);
    EXPECT_EQ(driver.LastPrepare()->QuestionCount, 3);
    EXPECT_EQ(VarInt(Sys("SysTotalQuestsCount")), 3);

    const TSingleRecord& record = Saved();
    EXPECT_EQ(record.TestFileName, "test.mtp");
    // The record names the package file and its GUID, and takes the computer name from the
    // window's hello as its address.
    EXPECT_EQ(record.TestGuid, "{00000000-0000-0000-0000-00000000C0DE}");
    EXPECT_EQ(record.NetAddr, driver.Engine().Hello.ComputerName);
    EXPECT_EQ(record.Answers, (std::vector<TQuestionOutcome>{
                                  {0, TOutcome::Right}, {1, TOutcome::Wrong}, {2, TOutcome::Right}}));
    // Two right answers of weight 1 each give mark 2 and StrMark "2".
    EXPECT_DOUBLE_EQ(record.Mark, 2.0);
    EXPECT_EQ(record.StrMark, "2");
    EXPECT_GE(record.FinishTime, record.StartTime);
    // Id stays 0 in the saved record.
    EXPECT_EQ(record.Id, 0);

    // Entry codes seen here are 1 start, 3 question put, 4 right answer, 9 wrong answer and 5 all
    // done. log[3] is the second question being put.
    const auto log = Entries(record.Log);
    ASSERT_GE(log.size(), 8u);
    // The start entry gives the expected count of 3, which leaves out the disabled question.
    EXPECT_EQ(log[0], std::make_pair(1, std::string("Начало тестирования. Предполагаемое количество задаваемых "
                                                    "вопросов вопросов равно 3")));
    EXPECT_EQ(log[1], std::make_pair(3, std::string("Задан вопрос № 1. Индекс 0. Вес 1. Билет \"Билет по-умолчанию\". "
                                                    "Категория \"Категория по-умолчанию\"\r\nКраткий текст вопроса : "
                                                    "\"Первый\r\n\"\r\nОтветы на вопрос:\r\n1. Приоритет 1. Текст: "
                                                    "\"Верно\"\r\n2. Приоритет 0. Текст: \"Неверно\"\r\n")));
    EXPECT_EQ(log[2], std::make_pair(4, std::string("Ответ пользователя: \"Верно\"\r\nТекущая оценка    1,000")));
    // After the wrong answer the mark stays at 1,000.
    EXPECT_EQ(log[4], std::make_pair(9, std::string("Ответ пользователя: \"Неверно\"\r\nТекущая оценка    1,000")));
    EXPECT_EQ(log.back(), std::make_pair(5, std::string("Все вопросы отработаны. Тестирование завершено.")));

    // The short log, which the result window shows, carries no indexes, weights or priorities.
    const auto shortLog = Entries(Process().ShortLog);
    ASSERT_GE(shortLog.size(), 3u);
    EXPECT_EQ(shortLog[0], std::make_pair(1, std::string("Начало тестирования")));
    EXPECT_EQ(shortLog[1], std::make_pair(3, std::string("Задан вопрос: \"Первый\r\n\"\r\nВарианты ответов:\r\n1. "
                                                         "Текст: \"Верно\"\r\n2. Текст: \"Неверно\"\r\n")));
    EXPECT_EQ(shortLog.back(), std::make_pair(5, std::string("Тестирование завершено")));

    // ShowResultRule 1 and no mark texts: the result window.
    const auto results = driver.Sent<TServerPleaseWatchTestResult>();
    ASSERT_EQ(results.size(), 1u);
    // 3 asked is 2 right plus 1 wrong, with none partly right and none skipped.
    const TServerPleaseWatchTestResult& r = *results[0];
    EXPECT_EQ(r.AskedCount, 3);
    EXPECT_EQ(r.RightCount, 2);
    EXPECT_EQ(r.WrongCount, 1);
    EXPECT_EQ(r.PartlyRightCount, 0);
    EXPECT_EQ(r.SkipCount, 0);
    // With no login, the user string is "Аноним" followed by the host name in quotes.
    EXPECT_EQ(U(r.UserString), "Аноним, хост \"" + U(driver.Engine().Hello.ComputerName) + "\"");
    EXPECT_EQ(r.TestName, file.Name);
    EXPECT_EQ(r.LogText, Process().ShortLog);
    EXPECT_DOUBLE_EQ(r.Mark, 2.0);
}

TEST_F(EngineSession, SkippedAndReservedNumbersAreReachedInNumberOrder) {
    for (const char* text : {"Q1", "Q2", "Q3", "Q4"}) Add(*TwoChoices(text));
    int step = 0;
    // This handler replaces AnswerAll: the first put is skipped, and every later one is answered
    // with choice 0.
    driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
        // At number 1 the user picks number 3 in the question list.
        if (++step == 1) return driver.Skip(q, 3, 7);
        return driver.Answer(q, Single(0));
    };
    ASSERT_TRUE(RunSession());
    // The successor (2) comes first; number 3 was only reserved; number 1,
    // left open, comes back after 4 under its old number.
    EXPECT_EQ(PutNumbers(), (std::vector<std::int32_t>{1, 2, 3, 4, 1}));
    EXPECT_EQ(PutTexts(), (std::vector<std::string>{"Q1", "Q2", "Q3", "Q4", "Q1"}));
    // The skipped question counts one skip, with the time 7 that was passed to Skip.
    EXPECT_EQ(Process().Questions[0].SkipCount, 1);
    EXPECT_EQ(Process().Questions[0].SkipTime, 7);
    EXPECT_EQ(Process().FinishReason, kFinishAllDone);
    // The next packet reports the skip as the previous outcome.
    EXPECT_EQ(driver.Sent<TServerPleaseAnswerQuestion>()[1]->PrevOutcome, 3);
    // The previous question is given by its number, 1.
    EXPECT_EQ(driver.Sent<TServerPleaseAnswerQuestion>()[1]->PrevQuestion, 1);

    const TSingleRecord& record = Saved();
    // The skip is recorded as an outcome of its own, followed by four right answers; the last of
    // these is for Q1 again.
    EXPECT_EQ(record.Answers, (std::vector<TQuestionOutcome>{{0, TOutcome::Skipped},
                                                              {1, TOutcome::Right},
                                                              {2, TOutcome::Right},
                                                              {3, TOutcome::Right},
                                                              {0, TOutcome::Right}}));
    // The skip entry, code 11, names the target number and shows the mark before any answer was
    // given.
    EXPECT_TRUE(HasEntry(record.Log, 11,
                         "Пользователь пропустил этот вопрос и перешел на вопрос №3\r\nТекущая оценка    0,000"));
    const auto results = driver.Sent<TServerPleaseWatchTestResult>();
    ASSERT_EQ(results.size(), 1u);
    // AskedCount counts four different questions, though five were put.
    EXPECT_EQ(results[0]->AskedCount, 4);
    EXPECT_EQ(results[0]->SkipCount, 1);
}

TEST_F(EngineSession, AnswerThatDisagreesWithTheNumberingEndsTheRunWithAMessage) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
        auto answer = driver.Answer(q, Single(0));
        // Question 1 is on screen, so the reply's 2 disagrees with the engine's numbering.
        answer->CurrentQuestion = 2;  // not the question on screen
        return answer;
    };
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(Process().FinishReason, kFinishEngineMessage);
    // The mismatched answer is not scored.
    EXPECT_TRUE(Saved().Answers.empty());
    EXPECT_TRUE(HasEntry(Saved().Log, 2,
                         "Тестирование прервано: Произошла ошибка согласования индексов вопросов. Сообщите об "
                         "ошибке администратору!"));
    // The window returns to the start but gets no result window.
    EXPECT_EQ(driver.Host.BackToStartCount, 1);
    EXPECT_TRUE(driver.Sent<TServerPleaseWatchTestResult>().empty());
}

TEST_F(EngineSession, QuestionThatCannotBeReadEndsTheRunWithTheEngineMessage) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
        // The package disappears while the first question is on screen.
        std::filesystem::remove(Process().PackagePath);
        return driver.Answer(q, Single(0));
    };
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(PutTexts().size(), 1u);
    EXPECT_EQ(Process().FinishReason, kFinishEngineMessage);
    // Q1's answer still counts; the run stops when Q2 cannot be read.
    EXPECT_EQ(Saved().Answers.size(), 1u);
    EXPECT_TRUE(HasEntry(Saved().Log, 2, "Тестирование прервано: На сервере произошла ошибка извлечения вопроса теста!"));
    EXPECT_EQ(driver.Host.BackToStartCount, 1);
}

// Kind 7 is not a kind the engine knows, so the question is never put and the run ends with the
// engine's message.
TEST_F(EngineSession, UnknownQuestionKindIsNotPut) {
    auto odd = TwoChoices("Q1");
    odd->QuestionType = static_cast<TQuestionType>(7);
    Add(*odd);
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_TRUE(PutTexts().empty());
    EXPECT_EQ(Process().FinishReason, kFinishEngineMessage);
}

TEST_F(EngineSession, ScriptIndexBeyondThirtyTwoBitsIsNoQuestion) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    // Rule 8 lets the start script choose the count and the first question by index.
    builder.Settings.SelectQuestsRule = 8;
    // 4294967296 is 2^32; cut to 32 bits it would be 0, the first question. Even so, nothing is
    // put and the run still ends as all done.
    builder.Settings.StartScript = "SysWantedQuestionsCount := 2; SysWantedNextQuestionIndex := 4294967296;";
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_TRUE(PutTexts().empty());
    EXPECT_EQ(Process().FinishReason, kFinishAllDone);
}

// --------------------------------------------------------------- selection

TEST(EngineSelection, RandomRuleAsksNDifferentQuestionsOrAllOfThem) {
    // With 20 questions, n = 5 asks five different ones and n = 30 asks all 20, since want =
    // min(n, 20).
    for (const int n : {5, 30}) {
        SCOPED_TRACE(n);
        TSessionRig rig;
        for (int i = 0; i < 20; ++i) rig.Add(*TwoChoices("Q" + std::to_string(i)));
        rig.builder.Settings.SelectQuestsRule = 2;
        rig.builder.Settings.SelectQuestsRuleCount = n;
        rig.AnswerAll([](const auto&) { return Single(0); });
        ASSERT_TRUE(rig.RunSession());
        const int want = std::min(n, 20);
        EXPECT_EQ(rig.driver.LastPrepare()->QuestionCount, want);
        const auto texts = rig.PutTexts();
        EXPECT_EQ(texts.size(), static_cast<std::size_t>(want));
        // Distinct texts show that no question is asked twice.
        EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), static_cast<std::size_t>(want));
        EXPECT_EQ(rig.Process().FinishReason, kFinishAllDone);
    }
    // Different seeds give different orders.
    std::set<std::vector<std::string>> orders;
    // Four seeds over the same package; at least two of the resulting five-question orders must
    // differ.
    for (int seed = 0; seed < 4; ++seed) {
        TSessionRig rig;
        for (int i = 0; i < 20; ++i) rig.Add(*TwoChoices("Q" + std::to_string(i)));
        rig.builder.Settings.SelectQuestsRule = 2;
        rig.builder.Settings.SelectQuestsRuleCount = 5;
        // The seed is set before the run, so it drives the random pick.
        rig.driver.Engine().Random.seed(static_cast<std::uint64_t>(seed));
        rig.AnswerAll([](const auto&) { return Single(0); });
        ASSERT_TRUE(rig.RunSession());
        orders.insert(rig.PutTexts());
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST_F(EngineSession, CategoryQuotaTakesUpToNFromEachCategoryInTurn) {
    builder.AddCategory(1, "A");
    builder.AddCategory(2, "B");
    builder.AddCategory(3, "C");
    for (const char* text : {"A1", "A2", "A3"}) Add(*TwoChoices(text), 1);
    Add(*TwoChoices("B1"), 2);
    // Rule 3 takes up to SelectQuestsRuleCount from each category: 2 of A's three, B's one and
    // none from the empty C, 3 in all.
    builder.Settings.SelectQuestsRule = 3;
    builder.Settings.SelectQuestsRuleCount = 2;
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(driver.LastPrepare()->QuestionCount, 3);
    const auto texts = PutTexts();
    ASSERT_EQ(texts.size(), 3u);
    // A's two come first, in either order, then B1.
    EXPECT_EQ(texts[0][0], 'A');
    EXPECT_EQ(texts[1][0], 'A');
    EXPECT_NE(texts[0], texts[1]);
    EXPECT_EQ(texts[2], "B1");
}

TEST(EngineSelection, TicketDialogListsEveryLineAndItsCancelEndsTheRun) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        TSessionRig rig;
        rig.builder.AddTicket(1, Cp1251("Т1"));
        rig.builder.AddTicket(2, Cp1251("Т2"));
        rig.builder.AddTicket(3, Cp1251("Т3"));
        rig.Add(*TwoChoices("Т1-а"), 0, 1);
        rig.Add(*TwoChoices("Т2-а"), 0, 2);
        rig.Add(*TwoChoices("Т1-б"), 0, 1);
        // Rule 4 asks the window to pick a ticket.
        rig.builder.Settings.SelectQuestsRule = 4;
        rig.builder.Settings.InternalDialogPrompt = Cp1251("Выберите билет");
        rig.driver.OnSelect = [&](const TServerPleaseSelectTicketOrCat& s) {
            EXPECT_EQ(U(s.Prompt), "Выберите билет");
            // Each ticket is listed as id=name, and the default ticket follows with id 0. The
            // lines for Т3 and the default ticket, which hold no question, end in an extra mark.
            EXPECT_EQ(U(s.Items), "1=Т1\r\n2=Т2\r\n3=Т3\xC2\xA6\r\n0=Билет по-умолчанию\xC2\xA6\r\n");
            // -1 cancels; 0 picks the first listed ticket, Т1.
            return cancel ? -1 : 0;
        };
        rig.AnswerAll([](const auto&) { return Single(0); });
        ASSERT_TRUE(rig.RunSession());
        EXPECT_EQ(rig.driver.Sent<TServerPleaseSelectTicketOrCat>().size(), 1u);
        EXPECT_EQ(rig.driver.Host.BackToStartCount, 1);
        if (cancel) {
            // Cancelling still saves a record with its log entry, but prepares no run and shows no
            // result.
            EXPECT_EQ(rig.Process().FinishReason, kFinishSelectionCancelled);
            EXPECT_EQ(rig.driver.LastPrepare(), nullptr);
            EXPECT_TRUE(rig.HasEntry(rig.Saved().Log, 2, "Пользователь отменил выбор билета/категории"));
            EXPECT_TRUE(rig.driver.Sent<TServerPleaseWatchTestResult>().empty());
        } else {
            // The ticket's questions in list order.
            EXPECT_EQ(rig.driver.LastPrepare()->QuestionCount, 2);
            EXPECT_EQ(rig.PutTexts(), (std::vector<std::string>{"Т1-а", "Т1-б"}));
            EXPECT_EQ(rig.Process().FinishReason, kFinishAllDone);
        }
    }
}

// Rule 6 picks a category, but only one category holds questions. No dialog is sent, and all three
// of its questions are asked.
TEST_F(EngineSession, OneCategoryWithQuestionsNeedsNoDialog) {
    builder.AddCategory(5, Cp1251("Один"));
    builder.AddCategory(6, Cp1251("Пусто"));
    for (const char* text : {"a", "b", "c"}) Add(*TwoChoices(text), 5);
    builder.Settings.SelectQuestsRule = 6;
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_TRUE(driver.Sent<TServerPleaseSelectTicketOrCat>().empty());
    // SysCategoryNumber reads 0 after this choice made without a dialog.
    EXPECT_EQ(VarInt(Sys("SysCategoryNumber")), 0);
    EXPECT_EQ(driver.LastPrepare()->QuestionCount, 3);
    EXPECT_EQ(PutTexts().size(), 3u);
}

TEST_F(EngineSession, ScriptChosenRunWithoutAFinishCauseEndsQuietly) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    builder.Settings.SelectQuestsRule = 8;
    // The start script asks for two questions and begins at index 1, which is Q2.
    builder.Settings.StartScript = "SysWantedQuestionsCount := 2; SysWantedNextQuestionIndex := 1;";
    // After Q2 the next index is -1, which names no question, so the run ends although two were
    // wanted.
    builder.Settings.BeforeQuestionScript = "SysWantedNextQuestionIndex := -1;";
    builder.Settings.FinishScript = "LocalSaveToIni('run', 'finish', 'ran');";
    AnswerAll([](const auto&) { return Single(0); });
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(PutTexts(), std::vector<std::string>{"Q2"});
    // A run that ends this way gets no finish reason. The record is still saved, but the finish
    // script does not run, since no ini file is written, and no result window comes.
    EXPECT_EQ(Process().FinishReason, kFinishNone);
    EXPECT_EQ(Saved().Answers.size(), 1u);  // still saved
    EXPECT_FALSE(std::filesystem::exists(folder / "ScriptData.ini"));
    EXPECT_TRUE(driver.Sent<TServerPleaseWatchTestResult>().empty());
    // The window is still sent back to its start: it would otherwise stay
    // on an empty question area.
    EXPECT_EQ(driver.Host.BackToStartCount, 1);
}

// ---------------------------------------------------- what the window gets

TEST_F(EngineSession, AnswersAreShuffledByRuleAndTheKeyStaysWithTheEngine) {
    Add(*MakeQuestion(TQuestionType::SingleChoice, {{"н1", 0}, {"в", 1}, {"н2", 0}}, "single"));
    Add(*MakeQuestion(TQuestionType::Ordering, {{"Первый", 0}, {"Второй", 1}}, "order"));
    // The typed question's synonyms are split at the separator and logged as "Москва; Moscow".
    Add(*MakeQuestion(TQuestionType::TypedInput, {{"Москва\xC2\xA6Moscow", 1}}, "typed"));
    // The first answer is the left item L, linked to the right items 1 and 2, which are named
    // "Один" and "Два".
    Add(*MakeQuestion(TQuestionType::Conformity,
                     {{"Лево", 0, true, "L", "1 2"}, {"Один", 0, false, "1"}, {"Два", 0, false, "2"}}, "match"));
    // Each reply finds its answers by text through PositionOf, so it stays correct whatever order
    // the packet used.
    AnswerAll([](const TServerPleaseAnswerQuestion& q) {
        TQuestionResult r;
        r.ResultKind = static_cast<std::uint8_t>(q.QuestionType);
        switch (q.QuestionType) {
            case TQuestionType::SingleChoice: r.SingleAnswer = PositionOf(q, "в"); break;
            case TQuestionType::Ordering: r.Ordered = {PositionOf(q, "Первый"), PositionOf(q, "Второй")}; break;
            // "г. москва" differs from the synonym in letter case and prefix, yet it is scored
            // right.
            case TQuestionType::TypedInput: r.TypedText = Cp1251("г. москва"); break;
            // The one match links L to 1 and 2.
            default: r.Conformity = {{true, "1 2", "L"}};
        }
        return r;
    });
    ASSERT_TRUE(RunSession());
    const auto put = driver.Sent<TServerPleaseAnswerQuestion>();
    ASSERT_EQ(put.size(), 4u);
    // Single choice, no randomizing: stored order, every priority hidden.
    ASSERT_EQ(put[0]->Answers.Count(), 3);
    // "в" stays at its stored position 1.
    EXPECT_EQ(PositionOf(*put[0], "в"), 1);
    for (const auto& a : put[0]->Answers) EXPECT_EQ(a->Priority, 0);
    // Ordering answers go out without their places.
    for (const auto& a : put[1]->Answers) EXPECT_EQ(a->Priority, 0);
    // Typed input: no answers at all.
    EXPECT_EQ(put[2]->Answers.Count(), 0);
    EXPECT_EQ(put[2]->QuestionType, TQuestionType::TypedInput);
    // Matching: the left item's links are gone, the right items keep their names.
    ASSERT_EQ(put[3]->Answers.Count(), 3);
    // The left item's links, which are the key of the match, are not sent.
    EXPECT_TRUE(put[3]->Answers.Items(0)->Conformity.Links.empty());
    EXPECT_EQ(put[3]->Answers.Items(2)->Conformity.Ident, "2");
    // The engine kept its key and scored everything right.
    EXPECT_EQ(Saved().Answers, (std::vector<TQuestionOutcome>{{0, TOutcome::Right},
                                                               {1, TOutcome::Right},
                                                               {2, TOutcome::Right},
                                                               {3, TOutcome::Right}}));
    EXPECT_TRUE(HasEntry(Saved().Log, 3,
                         "Задан вопрос № 3. Индекс 2. Вес 1. Билет \"Билет по-умолчанию\". Категория \"Категория "
                         "по-умолчанию\"\r\nКраткий текст вопроса : \"typed\r\n\"\r\nОтветы на вопрос:\r\n1. "
                         "Приоритет 1. Синонимы: \"Москва; Moscow\"\r\n"));
    EXPECT_TRUE(HasEntry(Saved().Log, 3,
                         "Задан вопрос № 4. Индекс 3. Вес 1. Билет \"Билет по-умолчанию\". Категория \"Категория "
                         "по-умолчанию\"\r\nКраткий текст вопроса : \"match\r\n\"\r\nОтветы на вопрос:\r\n1. Текст: "
                         "\"Лево\". Поставлен в соответствие с (1).\"Один\" (2).\"Два\" "));
}

TEST(EngineSelection, RandomizedAnswersMoveButASingleAnswerNever) {
    std::set<std::string> firsts, orderFirsts;
    // Eight seeds, each on a fresh rig with RandomizeAnswers on.
    for (int seed = 0; seed < 8; ++seed) {
        TSessionRig rig;
        rig.Add(*MakeQuestion(TQuestionType::MultipleChoice, {{"a", 1}, {"b", 1}, {"c", 0}, {"d", 0}}, "multi"));
        rig.Add(*MakeQuestion(TQuestionType::SingleChoice, {{"only", 1}}, "one"));
        rig.Add(*MakeQuestion(TQuestionType::TypedInput, {{"x", 1}, {"y", 1}}, "typed"));
        rig.Add(*MakeQuestion(TQuestionType::Ordering, {{"first", 0}, {"second", 1}}, "order"));
        rig.builder.Settings.RandomizeAnswers = true;
        rig.driver.Engine().Random.seed(static_cast<std::uint64_t>(seed));
        // Empty results are enough here, because only the order of what was sent is checked.
        rig.AnswerAll([](const TServerPleaseAnswerQuestion& q) {
            TQuestionResult r;
            r.ResultKind = static_cast<std::uint8_t>(q.QuestionType);
            return r;
        });
        ASSERT_TRUE(rig.RunSession());
        const auto put = rig.driver.Sent<TServerPleaseAnswerQuestion>();
        ASSERT_EQ(put.size(), 4u);
        // Text() ends with CRLF, as the expected ordering text shows.
        firsts.insert(put[0]->Answers.Items(0)->RichText.Text());
        orderFirsts.insert(put[3]->Answers.Items(0)->RichText.Text());
        // A question with only one answer keeps it at position 0.
        EXPECT_EQ(PositionOf(*put[1], "only"), 0);
        // The engine's own order of the typed answers is never shuffled.
        EXPECT_TRUE(rig.HasEntry(rig.Saved().Log, 3,
                                 "Задан вопрос № 3. Индекс 2. Вес 1. Билет \"Билет по-умолчанию\". Категория "
                                 "\"Категория по-умолчанию\"\r\nКраткий текст вопроса : \"typed\r\n\"\r\nОтветы на "
                                 "вопрос:\r\n1. Приоритет 1. Синонимы: \"x\"\r\n2. Приоритет 1. Синонимы: \"y\"\r\n"));
    }
    // The multiple-choice question's first answer varies across the seeds.
    EXPECT_GT(firsts.size(), 1u);
    // An ordering question is never shown in its right order: with two
    // answers that leaves one display.
    EXPECT_EQ(orderFirsts, (std::set<std::string>{"second\r\n"}));
}

// ------------------------------------------------------------ endings

TEST_F(EngineSession, PenaltyLimitStopsAtTheAnswerAfterTheLimitWasReached) {
    for (const char* text : {"Q1", "Q2", "Q3", "Q4", "Q5"}) Add(*TwoChoices(text));
    // The penalty limit is 2 and every answer is wrong: the second answer reaches the limit and
    // the third stops the run.
    builder.Settings.MaxAssessesPoints = 2;
    AnswerAll([](const auto&) { return Single(1); });  // always wrong
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(PutTexts().size(), 3u);
    EXPECT_EQ(Process().FinishReason, kFinishPenalty);
    const TSingleRecord& record = Saved();
    EXPECT_EQ(record.Answers.size(), 3u);  // the third answer still counts
    EXPECT_TRUE(HasEntry(record.Log, 2, "Тестирование прервано: достигнут максимально допустимый штрафной балл."));
    ASSERT_EQ(driver.Sent<TServerPleaseWatchTestResult>().size(), 1u);
    // The result window also counts three wrong answers.
    EXPECT_EQ(driver.Sent<TServerPleaseWatchTestResult>()[0]->WrongCount, 3);
    // The three answered and the two questions the run never reached.
    EXPECT_EQ(VarInt(Sys("SysMaxAvailPoints")), 5);
}

TEST(EngineLimits, TimeLimitRulesGiveTheQuestionAndTestLimits) {
    struct Case {
        std::uint8_t Rule;
        std::int32_t Single, Typed, Test;
    };
    // Each row gives a rule with the limits expected for the single-choice and typed questions (45
    // seconds each) and for the whole test (TimeLimitValue 600). Rule 1 uses each question's own
    // 45, rule 3 puts 600 on every question and rule 4 only on the single-choice one. Rule 2
    // limits the test, and rule 5 applies both kinds of limit.
    const Case cases[] = {{0, 0, 0, 0},  {1, 45, 45, 0},   {2, 0, 0, 600},
                          {3, 600, 600, 0}, {4, 600, 0, 0}, {5, 45, 45, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.Rule});
        TSessionRig rig;
        auto single = TwoChoices("single");
        single->TimeLimit = 45;
        auto typed = MakeQuestion(TQuestionType::TypedInput, {{"x", 1}}, "typed");
        typed->TimeLimit = 45;
        rig.Add(*single);
        rig.Add(*typed);
        rig.builder.Settings.TimeLimitRule = c.Rule;
        rig.builder.Settings.TimeLimitValue = 600;
        // Both answers come because the question's time ran out: the run goes on.
        rig.driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
            TQuestionResult r;
            r.ResultKind = static_cast<std::uint8_t>(q.QuestionType);
            r.SingleAnswer = -1;
            // A QuestionTimeOut reply with no choice (-1) is logged under code 9, as a wrong
            // answer is, and the run moves on to the next question.
            return rig.driver.Answer(q, r, TAnswerReason::QuestionTimeOut);
        };
        ASSERT_TRUE(rig.RunSession());
        const auto put = rig.driver.Sent<TServerPleaseAnswerQuestion>();
        ASSERT_EQ(put.size(), 2u);
        EXPECT_EQ(put[0]->QuestionTimeLimit, c.Single);
        EXPECT_EQ(put[1]->QuestionTimeLimit, c.Typed);
        EXPECT_EQ(rig.driver.LastPrepare()->TestTimeLimit, c.Test);
        EXPECT_EQ(rig.Process().FinishReason, kFinishAllDone);
        EXPECT_TRUE(rig.HasEntry(rig.Saved().Log, 9,
                                 "Пользователь не успел ответить на вопрос (вышло время вопроса)\r\nОтвет "
                                 "пользователя: Не выбран ни один ответ\r\nТекущая оценка    0,000"));
    }
}

TEST_F(EngineSession, TestTimeOutEndsAtOnceButTheAnswerCounts) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    builder.Settings.TimeLimitRule = 2;
    builder.Settings.TimeLimitValue = 60;
    driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
        // The reply gives the right answer and also reports that the test's time is over.
        return driver.Answer(q, Single(0), TAnswerReason::TestTimeOut);
    };
    ASSERT_TRUE(RunSession());
    // Only Q1 is put, because the run stops at once.
    EXPECT_EQ(PutTexts().size(), 1u);
    EXPECT_EQ(Process().FinishReason, kFinishTestTime);
    // The answer sent with the timeout is still scored right.
    EXPECT_EQ(Saved().Answers, (std::vector<TQuestionOutcome>{{0, TOutcome::Right}}));
    EXPECT_TRUE(HasEntry(Saved().Log, 4,
                         "Пользователь не успел ответить на вопрос (вышло время теста)\r\nОтвет пользователя: "
                         "\"Верно\"\r\nТекущая оценка    1,000"));
    EXPECT_TRUE(HasEntry(Saved().Log, 2, "Тестирование прервано: вышло время теста"));
    // A test timeout still shows the result window.
    EXPECT_EQ(driver.Sent<TServerPleaseWatchTestResult>().size(), 1u);
}

TEST(EngineLimits, SkipPermissionFollowsTheSkipsLeft) {
    struct Case {
        bool Use;
        std::int32_t Max;
        std::vector<bool> Free;
        std::vector<std::int32_t> Left;
    };
    // With skipping on and 2 allowed, navigation is free while skips are left (2, then 1) and
    // locked at 0. A maximum of 0 leaves navigation free with 0 shown. With skipping off,
    // navigation is never free, though the count still drops.
    const Case cases[] = {
        {true, 2, {true, true, false, false}, {2, 1, 0, 0}},
        {true, 0, {true, true, true, true}, {0, 0, 0, 0}},
        {false, 2, {false, false, false, false}, {2, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Max);
        TSessionRig rig;
        for (const char* text : {"Q1", "Q2", "Q3", "Q4"}) rig.Add(*TwoChoices(text));
        rig.builder.Settings.UseSkipQuests = c.Use;
        rig.builder.Settings.SkipQuestsMaxCount = c.Max;
        int step = 0;
        // Skip the first two questions put, then answer.
        rig.driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
            // Skip is called with no target. The two skipped questions are put again later, six
            // puts in all.
            if (++step <= 2) return rig.driver.Skip(q);
            return rig.driver.Answer(q, Single(0));
        };
        ASSERT_TRUE(rig.RunSession());
        const auto put = rig.driver.Sent<TServerPleaseAnswerQuestion>();
        ASSERT_EQ(put.size(), 6u);  // two skipped ones come back
        // Only the first four puts are checked against the case's tables.
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(put[i]->FreeNavigation, c.Free[i]) << i;
            EXPECT_EQ(put[i]->SkipsLeft, c.Left[i]) << i;
        }
        // Both skips are counted under every case.
        EXPECT_EQ(VarInt(rig.Sys("SysSkippedQuestsCount")), 2);
    }
}

TEST_F(EngineSession, UserInterruptionFinishesAndTheNextRunStartsClean) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    // The start script logs 'dirty' if SysTestFinishReason is not 0 when a run begins, that is, if
    // a previous run's reason has survived.
    builder.Settings.StartScript = "if SysTestFinishReason <> 0 then AddLineToLog('dirty');";
    driver.OnQuestion = [](const TServerPleaseAnswerQuestion&) -> std::unique_ptr<TPacketTestToServer> {
        auto stop = std::make_unique<TClientInterruptedTesting>();
        // The first question is answered with the user's interruption.
        stop->ReasonCode = TInterruptReason::UserInterrupted;
        return stop;
    };
    ASSERT_TRUE(RunSession());
    EXPECT_EQ(Process().FinishReason, kFinishUserInterrupt);
    // The interrupted run is still saved, with its reason logged under code 2.
    EXPECT_TRUE(HasEntry(driver.Host.Saved[0].Log, 2, "Пользователь прервал тестирование"));
    EXPECT_EQ(driver.Host.BackToStartCount, 1);
    EXPECT_TRUE(driver.Sent<TServerPleaseWatchTestResult>().empty());

    // The same engine runs again: everything of the first run is gone.
    AnswerAll([](const auto&) { return Single(0); });
    // Only the second run's packets are counted from here on.
    driver.Packets.clear();
    ASSERT_TRUE(driver.Run(file));
    EXPECT_EQ(Process().FinishReason, kFinishAllDone);
    ASSERT_EQ(driver.Host.Saved.size(), 2u);
    const TSingleRecord& second = driver.Host.Saved[1];
    EXPECT_EQ(second.Answers.size(), 2u);
    EXPECT_FALSE(HasEntry(second.Log, 6, "dirty"));
    EXPECT_FALSE(HasEntry(second.Log, 2, "Пользователь прервал тестирование"));
    // Numbering starts again at 1.
    EXPECT_EQ(PutNumbers(), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(EngineSession, MovesOutsideARunOrInsideAnotherAnswerAreIgnored) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    // Each answer opens a script dialog, which gives the window a chance to send another answer
    // while the engine waits.
    builder.Settings.AfterAnswerScript = "ShowMessage('c', 'm', 'OK', 0, 1);";
    const TServerPleaseAnswerQuestion* last = nullptr;
    driver.OnQuestion = [&](const TServerPleaseAnswerQuestion& q) -> std::unique_ptr<TPacketTestToServer> {
        last = &q;
        return driver.Answer(q, Single(0));
    };
    int boxes = 0;
    driver.OnMessageBox = [&](const TServerPleaseAnswerMessageBox&, TClientAnsweredMessageBox&) {
        // While the dialog is open the window sends the answer once more.
        if (++boxes == 1) {
            auto again = std::make_unique<TClientAnsweredQuestion>();
            again->CurrentQuestion = 1;
            again->NextQuestion = 2;
            again->Reason = TAnswerReason::AnswerButton;
            driver.SendNow(std::move(again));
        }
        return true;
    };
    ASSERT_TRUE(RunSession());
    ASSERT_EQ(driver.Host.Saved.size(), 1u);
    // The duplicate produced no third answer and no extra question.
    EXPECT_EQ(driver.Host.Saved[0].Answers.size(), 2u);
    EXPECT_EQ(PutNumbers(), (std::vector<std::int32_t>{1, 2}));

    // After the finish: a stray answer and an interruption change nothing.
    ASSERT_NE(last, nullptr);
    // After the finish, the engine gets an answer to the last question and a window-closed
    // interruption.
    driver.Queue(driver.Answer(*last, Single(0)));
    auto stop = std::make_unique<TClientInterruptedTesting>();
    stop->ReasonCode = TInterruptReason::WindowClosed;
    driver.Queue(std::move(stop));
    ASSERT_TRUE(driver.Pump());
    // Neither adds a record, changes the reason or sends the window back again.
    EXPECT_EQ(driver.Host.Saved.size(), 1u);
    EXPECT_EQ(Process().FinishReason, kFinishAllDone);
    EXPECT_EQ(driver.Host.BackToStartCount, 1);
}

TEST_F(EngineSession, WindowClosedDuringAScriptDialogFinishesOnce) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    builder.Settings.AfterAnswerScript = "ShowMessage('c', 'm', 'OK', 0, 1); AddLineToLog('after dialog');";
    AnswerAll([](const auto&) { return Single(0); });
    driver.OnMessageBox = [&](const TServerPleaseAnswerMessageBox&, TClientAnsweredMessageBox&) {
        auto stop = std::make_unique<TClientInterruptedTesting>();
        stop->ReasonCode = TInterruptReason::WindowClosed;
        // The window closes while the dialog waits, and the dialog itself is reported closed.
        driver.SendNow(std::move(stop));
        return false;  // the dialog went away with the window
    };
    ASSERT_TRUE(RunSession());
    // Exactly one record: the run is finished once.
    ASSERT_EQ(driver.Host.Saved.size(), 1u);
    EXPECT_EQ(Process().FinishReason, kFinishWindowClosed);
    // Q2 is never put.
    EXPECT_EQ(PutTexts().size(), 1u);
    // A closed window is not sent back to the start.
    EXPECT_EQ(driver.Host.BackToStartCount, 0);
}

TEST_F(EngineSession, NewRunBegunInsideADialogLeavesTheOldAnswerBehind) {
    Add(*TwoChoices("Q1"));
    Add(*TwoChoices("Q2"));
    // Each answer opens a dialog.
    builder.Settings.AfterAnswerScript = "ShowMessage('c', 'm', 'OK', 0, 1);";
    AnswerAll([](const auto&) { return Single(0); });
    int boxes = 0;
    driver.OnMessageBox = [&](const TServerPleaseAnswerMessageBox&, TClientAnsweredMessageBox&) {
        // Dialogs of the second run close normally.
        if (++boxes > 1) return true;
        // Back to the login window while the dialog is open: without a
        // login the test starts again at once.
        auto back = std::make_unique<TClientInterruptedTesting>();
        back->ReasonCode = TInterruptReason::BackToLogin;
        driver.SendNow(std::move(back));
        return false;
    };
    ASSERT_TRUE(RunSession());
    ASSERT_EQ(driver.Host.Saved.size(), 2u);
    // The first run's answer to Q1, still pending while its dialog was open, is not recorded.
    EXPECT_TRUE(driver.Host.Saved[0].Answers.empty());
    EXPECT_TRUE(HasEntry(driver.Host.Saved[0].Log, 2,
                         "Тестирование прервано: пользователь вернулся к окну входа пользователя"));
    // The second run answers both questions.
    EXPECT_EQ(driver.Host.Saved[1].Answers.size(), 2u);
    EXPECT_EQ(Process().FinishReason, kFinishAllDone);
    // Q1 of the first run, then Q1 and Q2 of the second.
    EXPECT_EQ(PutNumbers(), (std::vector<std::int32_t>{1, 1, 2}));
}

TEST(EngineEndings, EachInterruptionKindHasItsReasonLogAndFollowUp) {
    struct Case {
        TInterruptReason Kind;
        std::uint8_t Reason;
        const char* Log;
        int BackToStart;
        std::size_t Logins;  // login requests, the first included
    };
    // Reason codes are 6 for back to test choice, 7 for back to login, 8 for window closed and 12
    // for the user's interruption. Only back to test choice and the user's interruption return the
    // window to the start, and only back to login asks for a second login.
    const Case cases[] = {
        {TInterruptReason::BackToTestChoice, 6, "Тестирование прервано: пользователь вернулся к выбору тестов", 1, 1},
        {TInterruptReason::BackToLogin, 7, "Тестирование прервано: пользователь вернулся к окну входа пользователя", 0,
         2},
        {TInterruptReason::WindowClosed, 8, "Тестирование прервано: пользователь закрыл окно программы ", 0, 1},
        // A kind the engine does not know counts as the user's interruption.
        {static_cast<TInterruptReason>(4), 12, "Пользователь прервал тестирование", 1, 1},
        {static_cast<TInterruptReason>(255), 12, "Пользователь прервал тестирование", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.Reason});
        TSessionRig rig;
        rig.Add(*TwoChoices("Q1"));
        rig.driver.Host.Settings.LoginMode = TLoginMode::AnyName;
        int logins = 0;
        rig.driver.OnLogin = [&](const TServerPleaseLogin&) -> std::unique_ptr<TClientLogedIn> {
            // Returning nullptr leaves the second login request unanswered, so the run stops
            // there.
            if (++logins > 1) return nullptr;  // the second window stays open
            auto reply = std::make_unique<TClientLogedIn>();
            reply->LoginName = "x";
            reply->PasswordHash = PasswordHash("");
            return reply;
        };
        // The first question is answered with the case's interruption.
        rig.driver.OnQuestion = [&](const TServerPleaseAnswerQuestion&) -> std::unique_ptr<TPacketTestToServer> {
            auto stop = std::make_unique<TClientInterruptedTesting>();
            stop->ReasonCode = c.Kind;
            return stop;
        };
        ASSERT_TRUE(rig.RunSession());
        EXPECT_EQ(rig.Process().FinishReason, c.Reason);
        // Scripts see the same reason through SysTestFinishReason.
        EXPECT_EQ(VarInt(rig.Sys("SysTestFinishReason")), c.Reason);
        EXPECT_TRUE(rig.HasEntry(rig.Saved().Log, 2, c.Log));
        EXPECT_EQ(rig.driver.Host.BackToStartCount, c.BackToStart);
        EXPECT_EQ(rig.driver.Sent<TServerPleaseLogin>().size(), c.Logins);
    }
}

}  // namespace
}  // namespace mirvex::testing
