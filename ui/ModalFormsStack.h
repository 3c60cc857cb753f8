// The two base classes of the program's modal windows: a stacked modal
// window that cannot close without a modal result, and a dialog whose row
// of buttons is built from one "|"-separated text and that remembers the
// button which ended it; with the auto-close countdown and the width
// request the message dialogs share.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <vector>

namespace mirvex::ui {

// Modal results of the program's windows.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

// The non-empty pieces of `text` between "|", trimmed of codes up to 32.
QStringList SplitCaptions(const QString& text);

// The window width for a width request: > 0 pixels, < 0 a percentage of the
// screen width (rounded to nearest, ties to even), 0 the design width; at
// least 100 and at most the screen width.
int RequestedWidth(int request, int screenWidth, int designWidth);

class TStackedModalForm : public QDialog {
public:
    explicit TStackedModalForm(QWidget* parent = nullptr);
    ~TStackedModalForm() override;

    const bool CloseGuard = true;
    int ModalResult() const { return m_modalResult; }
    // Sets the modal result; anything but none ends a modal run.
    void SetModalResult(int result);
    // Shows the window modally and returns its modal result.
    int ShowModal();

    // Every live stacked window, in order of construction.
    static const std::vector<TStackedModalForm*>& OpenStackedForms();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Escape and the close box
    // The derived window's own close query.
    virtual bool CanClose() { return true; }

private:
    int m_modalResult = mrNone;
    bool m_inModal = false;
};

class TModalFormWithAutoButtons : public TStackedModalForm {
public:
    explicit TModalFormWithAutoButtons(QWidget* parent = nullptr);

    int ChosenButton = -1;
    // Replaces the row of auto buttons by one button per caption.
    void SetButtons(const QString& captions);
    const std::vector<QPushButton*>& AutoButtons() const { return m_autoButtons; }

    // The auto-close countdown: `seconds` > 0 starts it, with `caption` as
    // the caption it counts down in.
    void StartAutoClose(int seconds, const QString& caption);
    // "caption [автозакрытие через N сек.]".
    static QString CountdownCaption(const QString& caption, int seconds);
    // Room the title bar takes beside its text: the window icon and the
    // close box with their margins.
    static constexpr int kTitleBarExtras = 110;
    // One tick of the countdown's timer (every second).
    void AutoCloseTick();
    QTimer& AutoCloseTimer() { return m_autoClose; }
    QString SavedCaption;

    // Auto buttons keep their distances from the right and bottom edges;
    // windows call this after changing their size while hidden (a hidden
    // window gets no resize events).
    void PlaceAutoButtons();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<QPushButton*> m_autoButtons;
    std::vector<int> m_rightMargins;
    QTimer m_autoClose;
    int m_remaining = 0;
};

}  // namespace mirvex::ui
