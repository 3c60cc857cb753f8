// The two login windows on real widgets: the levels of the user-list login
// follow the choices down the tree, the typed password reaches the list,
// and the typed-name login cannot be confirmed with a blank name.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "DialogDriver.h"
#include "ui/LoginDialogUnit.h"
#include "ui/UnlistedLoginFormUnit.h"
#include "util/Cp1251.h"

namespace mirvex::ui {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// root "Факультет": Физмат ("Курс": 1 курс (Иванов with a password, Петров
// without)), Гуманитарный ("Отделение", but its first child is a user:
// Сидоров with a password), Гость without a password.
class UserListLogin : public ::testing::Test {
protected:
    UserListLogin() {
        users.Root().ChildLabel = Cp1251("Факультет");
        TUserCategory* physics = users.Root().AddCategory();
        physics->Name = Cp1251("Физмат");
        physics->ChildLabel = Cp1251("Курс");
        TUserCategory* first = physics->AddCategory();
        first->Name = Cp1251("1 курс");
        first->ChildLabel = Cp1251("Студент");
        ivanov = first->AddUser();
        ivanov->Name = Cp1251("Иванов");
        ivanov->Password = Cp1251("секрет");
        petrov = first->AddUser();
        petrov->Name = Cp1251("Петров");
        TUserCategory* humanities = users.Root().AddCategory();
        humanities->Name = Cp1251("Гуманитарный");
        humanities->ChildLabel = Cp1251("Отделение");
        sidorov = humanities->AddUser();
        sidorov->Name = Cp1251("Сидоров");
        sidorov->Password = "x";
        guest = users.Root().AddUser();
        guest->Name = Cp1251("Гость");
    }

    // Picks an item of a level's list with the arrow keys, as a user would;
    // every step in between changes the levels too.
    static void Choose(TfLogin& form, std::size_t level, int item) {
        ASSERT_LT(level, form.Levels().size());
        QComboBox* list = form.Levels()[level]->Choice;
        ASSERT_NE(list, nullptr);
        while (list->currentIndex() != item) {
            const int before = list->currentIndex();
            QTest::keyClick(list, before < item ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_NE(list->currentIndex(), before);
            list = form.Levels()[level]->Choice;
        }
    }

    static QStringList Items(const QComboBox* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
        return items;
    }

    TUsers users;
    TUser* ivanov = nullptr;
    TUser* petrov = nullptr;
    TUser* sidorov = nullptr;
    TUser* guest = nullptr;
};

TEST_F(UserListLogin, LevelsFollowTheChoicesDownTheTree) {
    TfLogin form(users);
    form.show();
    EXPECT_EQ(form.windowTitle(), U("Вход"));
    EXPECT_EQ(form.size(), QSize(400, 192));
    EXPECT_EQ(form.btnOk->text(), "OK");
    EXPECT_TRUE(form.btnOk->isDefault());
    EXPECT_EQ(form.btnCancel->text(), U("Отмена"));

    ASSERT_EQ(form.Levels().size(), 1u);
    EXPECT_EQ(form.Levels()[0]->Caption->text(), U("Факультет"));
    EXPECT_EQ(Items(form.Levels()[0]->Choice),
              (QStringList{U("- выбирайте пункт -"), U("Физмат"), U("Гуманитарный"), U("Гость")}));
    EXPECT_FALSE(form.btnOk->isEnabled());

    Choose(form, 0, 1);
    Choose(form, 1, 1);
    ASSERT_EQ(form.Levels().size(), 3u);
    EXPECT_EQ(form.Levels()[1]->Caption->text(), U("Курс"));
    // The first child is a user: the caption names users, not the label.
    EXPECT_EQ(form.Levels()[2]->Caption->text(), U("Пользователь"));
    EXPECT_EQ(Items(form.Levels()[2]->Choice), (QStringList{U("- выбирайте пункт -"), U("Иванов"), U("Петров")}));
    EXPECT_FALSE(form.btnOk->isEnabled());
    EXPECT_EQ(form.ChosenUser, nullptr);

    Choose(form, 2, 1);
    ASSERT_EQ(form.Levels().size(), 4u);
    EXPECT_EQ(form.ChosenUser, ivanov);
    EXPECT_TRUE(form.btnOk->isEnabled());
    const TLoginLevel& password = *form.Levels()[3];
    EXPECT_EQ(password.Caption->text(), U("Пароль доступа"));
    ASSERT_NE(password.Password, nullptr);
    EXPECT_EQ(password.Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password.Choice, nullptr);
    // Tab walks down the levels, then to the buttons.
    QApplication::setActiveWindow(&form);
    form.Levels()[1]->Choice->setFocus();
    for (QWidget* next : {static_cast<QWidget*>(form.Levels()[2]->Choice), static_cast<QWidget*>(password.Password),
                          static_cast<QWidget*>(form.btnOk)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }

    // Every level at its place: captions 41 pixels apart from 10, controls
    // 15 below their caption, as wide as the box less 50; the back panel as
    // wide as the box less 28 and as high as the levels need.
    for (std::size_t k = 0; k < form.Levels().size(); ++k) {
        SCOPED_TRACE(k);
        const TLoginLevel& level = *form.Levels()[k];
        EXPECT_EQ(level.Caption->pos(), QPoint(20, static_cast<int>(k) * 41 + 10));
        QWidget* control = level.Choice ? static_cast<QWidget*>(level.Choice) : level.Password;
        EXPECT_EQ(control->geometry(), QRect(20, static_cast<int>(k) * 41 + 25, form.sbMain->width() - 50, 21));
        EXPECT_EQ(control->parentWidget(), form.pnlBack);
    }
    EXPECT_EQ(form.pnlBack->width(), form.sbMain->width() - 28);
    EXPECT_EQ(form.pnlBack->height(), 3 * 41 + 61);
    // Four levels do not fit: the box shows its end, where the password is.
    QScrollBar* bar = form.sbMain->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Another faculty: the deeper levels and the password field go.
    Choose(form, 0, 2);
    ASSERT_EQ(form.Levels().size(), 2u);
    EXPECT_EQ(form.findChild<QLineEdit*>("ePassword"), nullptr);
    EXPECT_EQ(form.ChosenUser, nullptr);
    EXPECT_FALSE(form.btnOk->isEnabled());
    EXPECT_EQ(form.Levels()[1]->Caption->text(), U("Пользователь"));
    EXPECT_EQ(form.pnlBack->height(), 41 + 61);

    // Back to "- выбирайте пункт -": only the first level is left.
    Choose(form, 0, 0);
    ASSERT_EQ(form.Levels().size(), 1u);
    EXPECT_EQ(form.pnlBack->height(), 61);
    EXPECT_FALSE(form.btnOk->isEnabled());

    // A user without a password: OK at once, a level without controls.
    Choose(form, 0, 3);
    ASSERT_EQ(form.Levels().size(), 2u);
    EXPECT_EQ(form.ChosenUser, guest);
    EXPECT_TRUE(form.btnOk->isEnabled());
    EXPECT_EQ(form.Levels()[1]->Caption, nullptr);
    EXPECT_EQ(form.Levels()[1]->Password, nullptr);
}

TEST_F(UserListLogin, AnEmptyRootOffersNothingToConfirm) {
    TUsers empty;
    empty.Root().ChildLabel = Cp1251("Группа");
    bool ok = true;
    TUser* user = guest;
    WhenModal<TfLogin>([](TfLogin& form) {
        EXPECT_EQ(form.Levels().size(), 1u);
        EXPECT_EQ(form.Levels()[0]->Caption->text(), U("Группа"));
        EXPECT_EQ(Items(form.Levels()[0]->Choice), QStringList{U("- выбирайте пункт -")});
        EXPECT_FALSE(form.btnOk->isEnabled());
        QTest::keyClick(&form, Qt::Key_Return);  // the default button is off
        EXPECT_TRUE(form.isVisible());
        form.close();  // the close box answers cancel
    });
    EXPECT_TRUE(ShowUserListLogin(nullptr, empty, ok, user));
    EXPECT_FALSE(ok);
    EXPECT_EQ(user, nullptr);
}

TEST_F(UserListLogin, ShowingReturnsTheUserAndWritesTheTypedPasswordBack) {
    enum TEnd { kOk, kEnter, kCancel, kEscape, kAbort };
    struct Case {
        const char* Name;
        TUser* Chosen;
        QString Typed;
        TEnd End;
        TUser* WantUser;
        bool Answered, OkPressed;
        std::string WantIvanovPassword;
    };
    const std::vector<std::pair<std::size_t, int>> toIvanov = {{0, 1}, {1, 1}, {2, 1}};
    const std::vector<std::pair<std::size_t, int>> toPetrov = {{0, 1}, {1, 1}, {2, 2}};
    const Case cases[] = {
        {"password typed", ivanov, U("пароль Ё1"), kOk, ivanov, true, true, Cp1251("пароль Ё1")},
        {"nothing typed", ivanov, QString(), kEnter, ivanov, true, true, ""},
        {"user without a password", petrov, QString(), kEnter, petrov, true, true, Cp1251("секрет")},
        {"cancel", ivanov, "abc", kCancel, nullptr, true, false, Cp1251("секрет")},
        {"escape", ivanov, "abc", kEscape, nullptr, true, false, Cp1251("секрет")},
        {"abort", ivanov, "abc", kAbort, nullptr, false, false, Cp1251("секрет")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ivanov->Password = Cp1251("секрет");
        WhenModal<TfLogin>([&](TfLogin& form) {
            for (const auto& [level, item] : c.Chosen == ivanov ? toIvanov : toPetrov) Choose(form, level, item);
            if (QLineEdit* edit = form.Levels().back()->Password) TypeText(edit, c.Typed);
            switch (c.End) {
                case kOk: QTest::mouseClick(form.btnOk, Qt::LeftButton); break;
                case kEnter: QTest::keyClick(&form, Qt::Key_Return); break;
                case kCancel: QTest::mouseClick(form.btnCancel, Qt::LeftButton); break;
                case kEscape: QTest::keyClick(&form, Qt::Key_Escape); break;
                case kAbort: form.SetModalResult(mrAbort); break;
            }
        });
        bool ok = !c.OkPressed;
        TUser* user = guest;
        EXPECT_EQ(ShowUserListLogin(nullptr, users, ok, user), c.Answered);
        EXPECT_EQ(ok, c.OkPressed);
        EXPECT_EQ(user, c.WantUser);
        EXPECT_EQ(ivanov->Password, c.WantIvanovPassword);
        EXPECT_TRUE(petrov->Password.empty());
    }
}

TEST(UnlistedLogin, ABlankNameCannotBeConfirmed) {
    for (const QString& blank : {QString(), QString("   "), QString(" \t ")}) {
        SCOPED_TRACE(blank.toStdString());
        int refusedVisible = 0;
        WhenModal<TfUnlistedLogin>([&](TfUnlistedLogin& form) {
            EXPECT_EQ(form.windowTitle(), U("Вход в систему"));
            EXPECT_EQ(form.size(), QSize(340, 119));
            EXPECT_EQ(form.ePass->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(form.btnOk->isDefault());
            form.eUserName->insert(blank);  // a tab cannot be typed into an edit
            TypeText(form.ePass, "pw");
            QTest::mouseClick(form.btnOk, Qt::LeftButton);
            QTest::keyClick(form.eUserName, Qt::Key_Return);
            refusedVisible = form.isVisible() && form.ModalResult() == mrNone;
            // After the refused OK the close box still answers cancel.
            form.close();
        });
        bool ok = true;
        QString name = "x", password = "y";
        EXPECT_TRUE(ShowUnlistedLogin(nullptr, ok, name, password));
        EXPECT_EQ(refusedVisible, 1);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(name.isEmpty());
        EXPECT_TRUE(password.isEmpty());
    }
}

TEST(UnlistedLogin, OkHandsBackBothTextsAsTyped) {
    WhenModal<TfUnlistedLogin>([](TfUnlistedLogin& form) {
        TypeText(form.eUserName, U(" Пётр Ёлкин "));
        TypeText(form.ePass, U("Пароль 2"));
        QTest::keyClick(form.ePass, Qt::Key_Return);
    });
    bool ok = false;
    QString name, password;
    EXPECT_TRUE(ShowUnlistedLogin(nullptr, ok, name, password));
    EXPECT_TRUE(ok);
    EXPECT_EQ(name, U(" Пётр Ёлкин "));
    EXPECT_EQ(password, U("Пароль 2"));

    WhenModal<TfUnlistedLogin>([](TfUnlistedLogin& form) {
        TypeText(form.eUserName, "name");
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    });
    EXPECT_TRUE(ShowUnlistedLogin(nullptr, ok, name, password));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(name.isEmpty());

    WhenModal<TfUnlistedLogin>([](TfUnlistedLogin& form) { form.SetModalResult(mrAbort); });
    EXPECT_FALSE(ShowUnlistedLogin(nullptr, ok, name, password));
    EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace mirvex::ui
