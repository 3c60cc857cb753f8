// The login over a user list: the user walks down the tree of groups one
// drop-down list per level until a user is chosen, and types that user's
// password when the user has one.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QComboBox>
#include <memory>
#include <vector>

#include "ModalFormsStack.h"
#include "model/Users.h"

namespace mirvex::ui {

// One step of the selection. A category level has a caption and a
// drop-down list of the category's children; a user level has a caption and
// a password edit when the user has a password, and no controls otherwise.
struct TLoginLevel {
    TCustomUserUnit* Unit = nullptr;
    QLabel* Caption = nullptr;
    QComboBox* Choice = nullptr;
    QLineEdit* Password = nullptr;

    TLoginLevel() = default;
    TLoginLevel(const TLoginLevel&) = delete;
    TLoginLevel& operator=(const TLoginLevel&) = delete;
    ~TLoginLevel();  // destroys the level's controls
};

class TfLogin : public TStackedModalForm {
public:
    // Shows `userList` (not owned; it must outlive the window) from its root.
    explicit TfLogin(TUsers& userList, QWidget* parent = nullptr);

    TUsers* UserList = nullptr;
    // The user of the last level; null while no user is chosen.
    TUser* ChosenUser = nullptr;
    // Top to bottom.
    const std::vector<std::unique_ptr<TLoginLevel>>& Levels() const { return m_levels; }

    QScrollArea* sbMain = nullptr;
    QWidget* pnlBack = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddCategoryLevel(TUserCategory* category);
    void AddUserLevel(TUser* user);
    // Puts a new level's control after the levels above it in the Tab order.
    void ChainControl(QWidget* control);
    void Refit();
    // Keeps levels 0..index and forgets the chosen user.
    void CutBack(std::size_t index);
    void LevelChoiceChanged(TLoginLevel* level, int itemIndex);
    int LevelTop(std::size_t index) const { return static_cast<int>(index) * 41; }

    std::vector<std::unique_ptr<TLoginLevel>> m_levels;
};

// Shows the login over `users`. Returns whether it was answered (not
// aborted). When OK was pressed `user` is the chosen user, and when that
// user has a password its Password in `users` is replaced by the text typed
// (code page 1251), so that the caller hashes what was typed; otherwise
// `user` is null.
bool ShowUserListLogin(QWidget* parent, TUsers& users, bool& okPressed, TUser*& user);

}  // namespace mirvex::ui
