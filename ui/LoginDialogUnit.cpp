// The user-list login window.
#include "LoginDialogUnit.h"

#include <QScrollBar>

#include "DialogLook.h"
#include "QtBridge.h"

namespace mirvex::ui {
namespace {


constexpr int kLevelLeft = 20;
constexpr int kCaptionTop = 10;
constexpr int kControlTop = 25;
constexpr int kControlHeight = 21;

}  // namespace

TLoginLevel::~TLoginLevel() {
    delete Caption;
    delete Choice;
    delete Password;
}

TfLogin::TfLogin(TUsers& userList, QWidget* parent) : TStackedModalForm(parent), UserList(&userList) {
    setWindowTitle(QStringLiteral("Вход"));
    SetDialogFrame(*this, 400, 192);

    auto* picture = new QLabel(this);
    picture->setObjectName("imgLogin");
    picture->setPixmap(LoginPicture());
    picture->setGeometry(8, 8, 64, 64);

    sbMain = new QScrollArea(this);
    sbMain->setObjectName("sbMain");
    sbMain->setGeometry(84, 8, 308, 144);
    sbMain->setFrameShape(QFrame::StyledPanel);
    sbMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbMain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sbMain->setWidgetResizable(false);
    sbMain->setFocusPolicy(Qt::NoFocus);  // a frame, not a stop of the Tab order
    pnlBack = new QWidget;
    pnlBack->setObjectName("pnlBack");
    pnlBack->resize(sbMain->width() - 28, sbMain->height() - 4);
    sbMain->setWidget(pnlBack);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(236, 160, 75, 25);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(317, 160, 75, 25);
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    AddCategoryLevel(&UserList->Root());
    CutBack(0);
}

void TfLogin::showEvent(QShowEvent* event) {
    CentreOnDesktop(*this);
    TStackedModalForm::showEvent(event);
    sbMain->verticalScrollBar()->setValue(sbMain->verticalScrollBar()->maximum());
}

void TfLogin::AddCategoryLevel(TUserCategory* category) {
    const std::size_t k = m_levels.size();
    auto level = std::make_unique<TLoginLevel>();
    level->Unit = category;
    const TCustomUserUnit* first = category->Child(0);
    level->Caption = new QLabel(first && !first->IsCategory() ? QStringLiteral("Пользователь") : FromCp1251(category->ChildLabel),
                                pnlBack);
    level->Caption->setObjectName(QStringLiteral("lbLevel%1").arg(k));
    level->Caption->move(kLevelLeft, LevelTop(k) + kCaptionTop);
    level->Caption->show();

    level->Choice = new QComboBox(pnlBack);
    level->Choice->setObjectName(QStringLiteral("cbLevel%1").arg(k));
    level->Choice->setEditable(false);
    level->Choice->addItem(QStringLiteral("- выбирайте пункт -"));
    for (int i = 0; i < category->ChildCount(); ++i) level->Choice->addItem(FromCp1251(category->Child(i)->Name));
    level->Choice->setCurrentIndex(0);
    level->Choice->setGeometry(kLevelLeft, LevelTop(k) + kControlTop, sbMain->width() - 50, kControlHeight);
    level->Choice->show();
    ChainControl(level->Choice);
    TLoginLevel* raw = level.get();
    QObject::connect(level->Choice, &QComboBox::currentIndexChanged, this,
                     [this, raw](int index) { LevelChoiceChanged(raw, index); });
    m_levels.push_back(std::move(level));
    Refit();
}

void TfLogin::AddUserLevel(TUser* user) {
    const std::size_t k = m_levels.size();
    ChosenUser = user;
    auto level = std::make_unique<TLoginLevel>();
    level->Unit = user;
    if (!user->Password.empty()) {
        level->Caption = new QLabel(QStringLiteral("Пароль доступа"), pnlBack);
        level->Caption->setObjectName(QStringLiteral("lbLevel%1").arg(k));
        level->Caption->move(kLevelLeft, LevelTop(k) + kCaptionTop);
        level->Caption->show();
        level->Password = new QLineEdit(pnlBack);
        level->Password->setObjectName("ePassword");
        level->Password->setEchoMode(QLineEdit::Password);
        level->Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
        level->Password->setGeometry(kLevelLeft, LevelTop(k) + kControlTop, sbMain->width() - 50, kControlHeight);
        level->Password->show();
        ChainControl(level->Password);
    }
    m_levels.push_back(std::move(level));
    btnOk->setEnabled(true);
    Refit();
}

void TfLogin::ChainControl(QWidget* control) {
    // Levels are made after the buttons; Tab still walks them top to bottom
    // and then to the buttons.
    for (auto it = m_levels.rbegin(); it != m_levels.rend(); ++it)
        if ((*it)->Choice) {
            QWidget::setTabOrder((*it)->Choice, control);
            break;
        }
    QWidget::setTabOrder(control, btnOk);
}

void TfLogin::Refit() {
    const TLoginLevel& last = *m_levels.back();
    if (last.Caption)
        pnlBack->resize(pnlBack->width(), last.Caption->y() - m_levels.front()->Caption->y() + 61);
    sbMain->verticalScrollBar()->setValue(sbMain->verticalScrollBar()->maximum());
}

void TfLogin::CutBack(std::size_t index) {
    ChosenUser = nullptr;
    if (m_levels.size() > index + 1) m_levels.resize(index + 1);
    btnOk->setEnabled(false);
}

void TfLogin::LevelChoiceChanged(TLoginLevel* level, int itemIndex) {
    std::size_t index = 0;
    while (index < m_levels.size() && m_levels[index].get() != level) ++index;
    if (index == m_levels.size()) return;
    CutBack(index);
    auto* category = static_cast<TUserCategory*>(level->Unit);
    TCustomUserUnit* child = itemIndex > 0 ? category->Child(itemIndex - 1) : nullptr;
    if (!child) {
        Refit();
        return;
    }
    if (child->IsCategory()) AddCategoryLevel(static_cast<TUserCategory*>(child));
    else AddUserLevel(static_cast<TUser*>(child));
}

bool ShowUserListLogin(QWidget* parent, TUsers& users, bool& okPressed, TUser*& user) {
    TfLogin form(users, parent);
    const int result = form.ShowModal();
    okPressed = result == mrOk;
    user = nullptr;
    if (result == mrAbort) return false;
    if (okPressed && form.ChosenUser) {
        user = form.ChosenUser;
        if (const QLineEdit* password = form.Levels().back()->Password)
            user->Password = ToCp1251(password->text());
    }
    return true;
}

}  // namespace mirvex::ui
