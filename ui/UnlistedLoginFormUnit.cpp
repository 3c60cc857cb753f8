// The typed-name login window.
#include "UnlistedLoginFormUnit.h"

#include <QLabel>
#include <algorithm>

#include "DialogLook.h"

namespace mirvex::ui {
namespace {

// Blank as the engine's trimming sees it: nothing but codes up to 32.
bool Blank(const QString& text) {
    // Every code from 0 to 32 counts as blank, so a name of only spaces, tabs or line breaks is
    // blank; an empty text is blank too, since all_of holds on an empty range.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 32; });
}

}  // namespace

TfUnlistedLogin::TfUnlistedLogin(QWidget* parent) : TStackedModalForm(parent) {
    setWindowTitle(QStringLiteral("Вход в систему"));
    SetDialogFrame(*this, 340, 119);

    auto* picture = new QLabel(this);
    picture->setObjectName("imgLogin");
    picture->setPixmap(LoginPicture());
    picture->setGeometry(8, 8, 64, 64);

    auto* nameCaption = new QLabel(QStringLiteral("Имя пользователя"), this);
    nameCaption->setObjectName("lbUserName");
    nameCaption->move(84, 6);
    eUserName = new QLineEdit(this);
    eUserName->setObjectName("eUserName");
    eUserName->setGeometry(84, 22, 248, 21);
    nameCaption->setBuddy(eUserName);

    auto* passCaption = new QLabel(QStringLiteral("Пароль"), this);
    passCaption->setObjectName("lbPass");
    passCaption->move(84, 46);
    ePass = new QLineEdit(this);
    ePass->setObjectName("ePass");
    ePass->setGeometry(84, 62, 248, 21);
    ePass->setEchoMode(QLineEdit::Password);
    // The stylesheet sets the character shown for each typed password character by its character
    // code.
    ePass->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    passCaption->setBuddy(ePass);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(176, 89, 75, 25);
    // As the default button, OK is pressed by Enter in either field.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(257, 89, 75, 25);
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // Focus starts in the name field, so the user can type at once.
    eUserName->setFocus();
}

// Only an OK with a blank name is held back; cancel, abort and every other result close the window
// through the base class.
void TfUnlistedLogin::done(int result) {
    if (result == mrOk && Blank(eUserName->text())) {
        // Forget the refused OK, so that the close box still answers cancel.
        SetModalResult(mrNone);
        // Returning without the base call keeps the window open with both fields as typed.
        return;
    }
    TStackedModalForm::done(result);
}

void TfUnlistedLogin::showEvent(QShowEvent* event) {
    CentreOnDesktop(*this);
    TStackedModalForm::showEvent(event);
}

bool ShowUnlistedLogin(QWidget* parent, bool& okPressed, QString& name, QString& password) {
    TfUnlistedLogin form(parent);
    const int result = form.ShowModal();
    okPressed = result == mrOk;
    // Both texts are cleared first, so cancel and abort leave them empty whatever the caller
    // passed in.
    name.clear();
    password.clear();
    // Abort gives false with okPressed false; cancel or the close box gives true with okPressed
    // false and empty texts.
    if (result == mrAbort) return false;
    if (okPressed) {
        name = form.eUserName->text();
        password = form.ePass->text();
    }
    return true;
}

}  // namespace mirvex::ui
