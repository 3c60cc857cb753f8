// Every window and dialog a person can meet speaks Russian: each is opened
// for real (Qt's own message boxes, file, print and preview dialogs
// included), and the texts a person reads in it hold no English word but
// the "OK" of the program's own buttons. The test's own content is Russian.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ScratchFolder.h"
#include "app/MainFormUnit.h"
#include "engine/EngineFixture.h"
#include "package/PackageBuilder.h"
#include "reports/AnalizeFormUnit.h"
#include "reports/ReportFormUnit.h"
#include "reports/TestLogFormUnit.h"
#include "statistics/Statistic.h"
#include "statistics/TestingLog.h"
#include "ui/AnswerUserTextFormUnit.h"
#include "ui/ChoiceFormUnit.h"
#include "ui/InputQueryModalFormUnit.h"
#include "ui/LoginDialogUnit.h"
#include "ui/MainTestingForm.h"
#include "ui/MessageBoxModalFormUnit.h"
#include "ui/MessageBoxes.h"
#include "ui/RightAnswerFormUnit.h"
#include "ui/SelectTicketOrCatFormUnit.h"
#include "ui/TestResultFormUnit.h"
#include "ui/UnlistedLoginFormUnit.h"
#include "util/Cp1251.h"
#include "util/DateTime.h"

namespace mirvex {
namespace {

using namespace mirvex::testing;
namespace fs = std::filesystem;

// Adds the encoded calendar day and time of day into one TDateTime, with seconds and milliseconds
// always zero. Each encoding is checked with EXPECT_TRUE, so a bad date fails the test, and the
// sum is still returned from values that start at zero.
TDateTime At(int year, int month, int day, int hour, int minute) {
    TDateTime date = 0, time = 0;
    EXPECT_TRUE(TryEncodeDate(year, month, day, date));
    EXPECT_TRUE(TryEncodeTime(hour, minute, 0, 0, time));
    return date + time;
}

// Only text that Qt's heuristic flags as rich text is parsed as HTML, so markup tags are not read
// as Latin words; ordinary text passes through unchanged.
QString Plain(const QString& text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Collects the text and tooltip of each visible action, recursing into submenus so nested menu
// commands are read too; hidden actions are skipped as no one can read them.
void AddActions(const QList<QAction*>& actions, QStringList& texts) {
    for (const QAction* a : actions) {
        if (!a->isVisible()) continue;
        texts << a->text() << a->toolTip();
        if (a->menu()) AddActions(a->menu()->actions(), texts);
    }
}

// What a person reads in a window: its title, and every shown label,
// button, group, field hint, list item, column caption, tab, tooltip and
// menu command. The lists of files and folders a file dialog shows are the
// user's own names, not the program's words.
QStringList ReadableTexts(QWidget* window) {
    // The window title goes first. Empty strings may enter the list and are harmless, since the
    // word search finds nothing in them.
    QStringList texts{window->windowTitle()};
    // findChildren is recursive, so nested widgets are reached; the window itself is prepended so
    // its own tooltips and actions go through the same loop.
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        // isVisibleTo checks the chain up to the window, so a widget on a hidden page or in a
        // hidden panel is skipped even though the window is shown.
        if (w != window && !w->isVisibleTo(window)) continue;
        const QString name = w->objectName();
        // Set when the widget or any ancestor below the window carries one of the object names
        // used inside Qt's own file dialog; the widget itself counts, so the file tree view is
        // marked as well.
        bool fileNames = false;
        for (QWidget* p = w; p && p != window; p = p->parentWidget())
            fileNames |= p->objectName() == "listView" || p->objectName() == "treeView" || p->objectName() == "sidebar" ||
                         p->objectName() == "lookInCombo" || p->objectName() == "fileNameEdit";
        // Of a file list, the names are the user's; the other columns (type,
        // size, modification time) are the program's words.
        if (auto* list = qobject_cast<QTreeView*>(w); list && name == "treeView" && list->model()) {
            // Only rows under the root index are read, which are the entries of the folder being
            // shown; columns start at 1 so column 0, the names, is left out.
            const QAbstractItemModel* m = list->model();
            for (int r = 0; r < m->rowCount(list->rootIndex()); ++r)
                for (int c = 1; c < m->columnCount(list->rootIndex()); ++c)
                    texts << m->data(m->index(r, c, list->rootIndex())).toString();
        }
        // Marked widgets stop here, so the generic item-view pass below, which would also read
        // column 0 and the header, never runs for the file list.
        if (fileNames) continue;
        // These three are read from every widget, whatever its kind.
        texts << w->toolTip() << w->statusTip() << w->whatsThis();
        AddActions(w->actions(), texts);
        // Labels may hold HTML, which is reduced to plain text first.
        if (auto* l = qobject_cast<QLabel*>(w)) texts << Plain(l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
        if (auto* e = qobject_cast<QLineEdit*>(w)) texts << e->placeholderText();
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) texts << t->tabText(i) << t->tabToolTip(i);
        // Reads horizontal header captions and every cell of the top-level rows; children of tree
        // rows are not visited, because the default parent index is used.
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
            const QAbstractItemModel* m = v->model();
            for (int c = 0; c < m->columnCount(); ++c) texts << m->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c) texts << m->data(m->index(r, c)).toString();
        }
        (void)name;
    }
    // The list may hold duplicates and empty strings; EnglishWords copes with both.
    return texts;
}

// Words of two or more Latin letters, other than the allowed ones: "OK" on
// the program's own buttons, the product's name "Tervan" in the report's
// title, and the names of file formats the program's own menus and Qt's
// Russian print dialog use ("В файл Excel", "В файл txt", "PDF"). File name
// patterns (*.xlsx) are no words.
QStringList EnglishWords(const QStringList& texts) {
    // Matching is exact and case-sensitive, so "Ok" or "ok" would still be reported.
    static const QStringList allowed{"OK", "Tervan", "Excel", "txt", "html", "PDF"};
    // Two or more ASCII letters, not preceded by a dot, an asterisk or a word character, and not
    // followed by a word character. In "Файлы Excel (*.xlsx)", "Excel" matches and is allowed,
    // while "xlsx" is skipped because a dot precedes it.
    static const QRegularExpression word(QStringLiteral("(?<![\\.\\*\\w])[A-Za-z]{2,}(?!\\w)"));
    QStringList found;
    for (const QString& text : texts) {
        QString t = text;
        // Removing '&' turns "&OK" into "OK" before matching, but the report below quotes the
        // original text.
        t.remove('&');  // mnemonics
        for (auto it = word.globalMatch(t); it.hasNext();) {
            const QString w = it.next().captured();
            if (allowed.contains(w)) continue;
            // Each hit carries the whole text it came from, so a failure shows its context.
            found << w + " in \"" + text + "\"";
        }
    }
    // A word met several times in the same text is reported once.
    found.removeDuplicates();
    return found;
}

// Ends a modal window whatever its kind.
void CloseModal(QWidget* w) {
    // Tried in this order: the program's stacked forms end through a Cancel modal result, TfChoice
    // is closed, and any other QDialog is rejected. A widget of none of these kinds is left open.
    if (auto* stacked = dynamic_cast<ui::TStackedModalForm*>(w)) stacked->SetModalResult(ui::mrCancel);
    else if (auto* choice = dynamic_cast<ui::TfChoice*>(w)) choice->close();
    else if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
}

// Fixture that turns off automatic answers and counts how many windows were checked.
class RussianTexts : public ::testing::Test {
protected:
    // With the default answer cleared and the record of shown messages emptied, message boxes
    // really appear and can be read.
    RussianTexts() : folder("russian") {
        ui::SetDefaultAnswer(std::nullopt);  // every dialog shows for real
        ui::ClearShownMessages();
    }
    // Restores the Ok default, so later tests in the same process get auto-answered boxes again.
    ~RussianTexts() override { ui::SetDefaultAnswer(QMessageBox::Ok); }

    // Opens the modal window that `open` shows, reads it and closes it;
    // `inside` may open further windows from it first.
    void ReadModal(const std::string& what, const std::function<void()>& open,
                   const std::function<void(QWidget*)>& inside = nullptr) {
        // Set only when a new modal window was found and read.
        bool seen = false;
        // A modal already active when this is called, such as the result window during the nested
        // log check, is remembered so the poll waits for a newer one.
        QWidget* before = QApplication::activeModalWidget();
        std::function<void()> poll;
        // The timer is re-armed every 5 ms until a new modal appears. Because open() blocks in
        // that modal's own event loop, the timers fire inside it; closing the modal then lets
        // open() return.
        poll = [&, before] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == before) {
                QTimer::singleShot(5, poll);
                return;
            }
            seen = true;
            Check(what, modal);
            if (inside) inside(modal);
            CloseModal(modal);
        };
        // Queued before open() so that it runs once open() enters the modal loop.
        QTimer::singleShot(0, poll);
        open();
        // False if open() returned without a new modal window ever being seen.
        EXPECT_TRUE(seen) << what;
    }
    // Each found word is joined into the failure message, and every call, clean or not, raises the
    // count.
    void Check(const std::string& what, QWidget* window) {
        const QStringList english = EnglishWords(ReadableTexts(window));
        EXPECT_TRUE(english.isEmpty()) << what << ": " << english.join("; ").toStdString();
        ++checked;
    }

    TScratchFolder folder;
    int checked = 0;
};

// Opens each kind of window in turn, reads it with Check and closes it.
TEST_F(RussianTexts, EveryWindowAndDialogOfTheProgram) {
    // Visible parent for every dialog, so they open as window-modal children of a shown window.
    QWidget owner;
    owner.resize(800, 600);
    owner.show();

    // ---- the program's message boxes through their seam, shown for real
    ReadModal("the interrupt question", [&] {
        ui::ShowMessageBox(&owner, QMessageBox::Question, QStringLiteral("Внмание!"),
                           QStringLiteral("Вы действительно хотите прервать тестирование?"),
                           QMessageBox::Ok | QMessageBox::Cancel);
    });
    ReadModal("a yes-no question", [&] {
        ui::ShowMessageBox(&owner, QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("Удалить?"),
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    });
    ReadModal("the start-up failure", [&] {
        ui::ShowMessageBox(&owner, QMessageBox::Critical, QString::fromUtf8(kStartFailureCaption),
                           QString::fromUtf8(kStartFailureText));
    });

    // ---- file dialogs, over a folder with a subfolder and a file in it,
    // read once the file list has them
    fs::create_directory(folder.Path("Класс 9А"));
    // The file gets a non-zero size and, with the subfolder, the list gets two rows whose size,
    // type and date columns must be Russian.
    std::ofstream(folder.Path("Stat.dat")) << std::string(2500, 'x');
    // QFileSystemModel fills in the background, so this waits until two rows exist and each has
    // column 3, the modification date, filled before checking again.
    const auto listed = [&](QWidget* dialog) {
        auto* list = dialog->findChild<QTreeView*>("treeView");
        // A failed ASSERT returns only from this lambda; the outer poll still closes the dialog.
        ASSERT_TRUE(list);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QAbstractItemModel* m = list->model();
            if (m->rowCount(list->rootIndex()) < 2) return false;
            for (int r = 0; r < 2; ++r)
                if (m->data(m->index(r, 3, list->rootIndex())).toString().isEmpty()) return false;
            return true;
        }));
        // Second check of the same dialog; the first ran in ReadModal's poll, before the list was
        // filled.
        Check("the open dialog's file list", dialog);
    };
    ReadModal(
        "the open dialog",
        [&] {
            ui::GetOpenFileName(&owner, QStringLiteral("Укажите место сохранения статистики"),
                                QString::fromStdString(folder.string()), QStringLiteral("Stat.dat"),
                                QStringLiteral("*.dat (*.dat);;*.* (*)"));
        },
        listed);
    ReadModal("the save dialog", [&] {
        ui::GetSaveFileName(&owner, QStringLiteral("Укажите файл для сохранения"), QStringLiteral("Статистика"),
                            QStringLiteral("Файлы Excel (*.xlsx)"), QStringLiteral("xlsx"));
    });

    // ---- the testing window's dialogs
    ReadModal("the choice", [&] {
        // The dialog is built inside the opening step, so exec() blocks while the poll reads it
        // and closes it.
        ui::TfChoice choice(&owner);
        choice.exec();
    });
    // An empty user list is enough for the login window's own captions.
    TUsers users;
    ReadModal("the user-list login", [&] {
        bool ok = false;
        TUser* user = nullptr;
        ui::ShowUserListLogin(&owner, users, ok, user);
    });
    ReadModal("the unlisted login", [&] {
        bool ok = false;
        QString name, password;
        ui::ShowUnlistedLogin(&owner, ok, name, password);
    });
    ReadModal("the typed-name login", [&] {
        QString text;
        bool ok = false;
        ui::ShowTextQuery(&owner, QStringLiteral("Ввод пользовательских данных"), QStringLiteral("Ваше имя"), text, 2, ok);
    });
    ReadModal("the ticket choice", [&] {
        // Items are given as key=value lines separated by CRLF, converted to the program's
        // single-byte encoding.
        ui::SelectTicketOrCat(&owner, Cp1251("Выберите билет"), Cp1251("1=Первый\r\n2=Второй\xA6\r\n"));
    });
    ReadModal("a script message with a countdown", [&] {
        int chosen = -1;
        ui::ShowMessageButtons(&owner, QStringLiteral("Сообщение"), QStringLiteral("Текст"), QStringLiteral("Да|Нет"), 1, 0,
                               5, chosen);
    });
    // Each query control kind gets its own window; control is captured by reference, which works
    // because open runs before the loop moves on.
    for (const ui::TQueryControl control : {ui::TQueryControl::Radio, ui::TQueryControl::List, ui::TQueryControl::Edit})
        ReadModal("a script query", [&] {
            ui::TScriptQuery q;
            q.Control = control;
            q.Caption = QStringLiteral("Вопрос");
            q.Prompt = QStringLiteral("Выберите");
            q.ButtonCaptions = QStringLiteral("Готово|Отмена");
            q.ItemsOrText = QStringLiteral("Один|Два");
            int chosen = -1, item = -1;
            QString text;
            ui::ShowScriptQuery(&owner, q, chosen, item, text);
        });
    TTextWithAttaches rich;
    SetText(rich.RichText, "Итоговый текст");
    ReadModal("a rich text message", [&] {
        int chosen = -1;
        ui::ShowUserText(&owner, QStringLiteral("Итог"), &rich, QString(), nullptr, 0, 0, chosen);
    });
    // Two answers, the first with priority 1 and the second with 0, shared by the right-answer
    // windows, the testing window and the package below.
    TTestAnswers answers;
    for (const char* t : {"Первый", "Второй"}) {
        TTestAnswer* a = answers.Add();
        SetText(a->RichText, t);
        a->Priority = a == answers.Items(0) ? 1 : 0;
    }
    // Both question types are opened, since they may lay out the answers differently.
    for (const TQuestionType type : {TQuestionType::SingleChoice, TQuestionType::Ordering})
        ReadModal("the right answer", [&] { ui::ShowRightAnswer(&owner, 0, type, answers, 0, 0, nullptr); });
    // Two log entries in the program's encoding, read by the result window's log link and by the
    // session log window.
    const std::string log = FormatLogEntry(1, Now(), Cp1251("Начало тестирования")) +
                            FormatLogEntry(4, Now(), Cp1251("Ответ пользователя: \"Первый\""));
    ReadModal(
        "the result window and its log", [&] {
            ui::ShowTestResult(&owner, QStringLiteral("Петров"), QStringLiteral("Тест"), log, 0x8000, 2, 1, 0, 1, 0, 95,
                               4.5, QStringLiteral("Хорошо"));
        },
        [&](QWidget* result) {
            // The link to the session's log opens the log window.
            auto* link = result->findChild<QLabel*>("lbTestLog");
            // On failure only this inner lambda returns; the outer poll still closes the result
            // window.
            ASSERT_NE(link, nullptr);
            // Nested ReadModal: its "before" is the result window, so it waits for the log window
            // that the link opens.
            ReadModal("the session log from the result", [&] { emit link->linkActivated(QStringLiteral("log")); });
        });

    // ---- the testing window itself, with a question on screen
    {
        // The testing window is not modal, so it is shown and checked directly rather than through
        // ReadModal.
        ui::TfMainTesting window;
        auto prepare = std::make_unique<TServerPleasePrepareToTest>();
        prepare->QuestionCount = 3;
        prepare->ShowQuestsPanel = true;
        prepare->ShowInterruptBtn = true;
        prepare->TestTimeLimit = 100;
        prepare->UserString = Cp1251("Петров");
        // Moved into a base-class pointer, since HandlePacket takes a unique_ptr<TPacket> by
        // reference.
        std::unique_ptr<TPacket> packet = std::move(prepare);
        window.resize(1024, 768);
        window.show();
        // The prepare packet comes first; the question packet then fills the panels it set up.
        window.HandlePacket(packet);
        auto question = std::make_unique<TServerPleaseAnswerQuestion>();
        question->QuestionType = TQuestionType::SingleChoice;
        question->CurrentQuestion = 1;
        question->QuestionTimeLimit = 30;
        SetText(question->Text.RichText, "Какой город — столица России?");
        question->Answers.Assign(answers);
        packet = std::move(question);
        window.HandlePacket(packet);
        Check("the testing window", &window);
        // Called before the block ends and the window is destroyed.
        window.SetTimers(false, 0);
    }

    // ---- the report, its analysis, its log, printing and exports
    const std::string stat = folder.Path("stat.dat");
    TSingleRecord record;
    record.UserName = Cp1251("Иванов");
    record.StartTime = At(2026, 5, 20, 10, 0);
    // 300 seconds as a fraction of a day, because At builds TDateTime as days plus a day fraction:
    // five minutes.
    record.FinishTime = record.StartTime + 300 / 86400.0;
    record.NetAddr = Cp1251("Класс-1");
    record.TestGuid = "{00000000-0000-0000-0000-0000000000AA}";
    record.Mark = 4;
    record.StrMark = Cp1251("Хорошо");
    record.Log = log;
    record.Answers = {{0, TOutcome::Right}};
    {
        TStatistic writer;
        writer.LoadFromFile(stat);
        ASSERT_GE(writer.Append(record), 0);
    }
    TPackageBuilder builder;
    // The package gets the record's TestGuid, so the report can match the statistics row to this
    // test.
    builder.SetIdentity(record.TestGuid);
    TTestQuestion q;
    q.QuestionType = TQuestionType::SingleChoice;
    SetText(q.RichText, "Столица России?");
    q.Answers.Assign(answers);
    TFullQuestionInfo info;
    info.EntryName = "Q1";
    info.Text = Cp1251("Столица России?");
    builder.AddQuestion(info, q);
    const std::string package = folder.Path("test.mxt");
    // The report's Prepare step reads this package file.
    ASSERT_TRUE(builder.Write(package).Ok());
    TStatistic statistic;
    statistic.LoadFromFile(stat);
    reports::TfReport report(&owner);
    report.Prepare(package, &statistic);
    report.resize(1000, 600);
    report.show();
    Check("the report", &report);
    ReadModal("the print preview", [&] { report.Preview(); });
    ReadModal("the print dialog", [&] { report.PrintWithDialog(); });
    ReadModal("the report's export dialog", [&] { report.Export(reports::TReportFormat::Spreadsheet); });
    ReadModal("removing rows from the list", [&] {
        report.Grid()->selectAll();
        report.ClearSelected();
    });
    ReadModal("the analysis", [&] { report.AnalizeTest(); });
    ReadModal("the session log", [&] { reports::ShowTestLog(&owner, log); });
    // Each ReadModal whose window appears counts once, the open dialog twice, and each direct
    // Check once, so a run with every window read reaches 28; this floor catches windows that were
    // silently skipped.
    EXPECT_GE(checked, 25);
}

}  // namespace
}  // namespace mirvex
