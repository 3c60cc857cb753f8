// The login by a typed user name and password.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "ModalFormsStack.h"

namespace mirvex::ui {

class TfUnlistedLogin : public TStackedModalForm {
public:
    explicit TfUnlistedLogin(QWidget* parent = nullptr);

    QLineEdit* eUserName = nullptr;
    QLineEdit* ePass = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // Invariant: the window never ends with OK while the user name, trimmed,
    // is empty; such an OK is refused silently and the window stays.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the login; returns whether it was answered (not aborted). When OK
// was pressed `name` and `password` are the texts as typed, otherwise empty.
bool ShowUnlistedLogin(QWidget* parent, bool& okPressed, QString& name, QString& password);

}  // namespace mirvex::ui
