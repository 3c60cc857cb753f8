// The modal window bases.
#include "ModalFormsStack.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace mirvex::ui {
namespace {

// A function-local static, so the list exists before the first form is built and every form can
// register from its constructor and leave it from its destructor; it holds each live stacked form
// in construction order.
std::vector<TStackedModalForm*>& Stack() {
    static std::vector<TStackedModalForm*> forms;
    return forms;
}

// Strips characters with codes up to 32 (space and control codes) from both ends only; inner ones
// stay. For example, "\t OK \n" becomes "OK", and a string of nothing but such codes becomes
// empty.
QString TrimControls(const QString& s) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && s[begin].unicode() <= 32) ++begin;
    while (end > begin && s[end - 1].unicode() <= 32) --end;
    return s.mid(begin, end - begin);
}

}  // namespace

QStringList SplitCaptions(const QString& text) {
    QStringList out;
    QString piece;
    // A sentinel "|" is appended so the last piece is flushed by the same branch as the others.
    for (const QChar c : text + QChar('|')) {
        if (c == QChar('|')) {
            const QString trimmed = TrimControls(piece);
            // Blank pieces are dropped: "Да||Нет| " gives ["Да", "Нет"], and an empty text gives
            // an empty list.
            if (!trimmed.isEmpty()) out.push_back(trimmed);
            piece.clear();
        } else {
            piece += c;
        }
    }
    return out;
}

// Traced: request 500 on a 1920 screen gives 500, and 3000 gives 1920. Request -50 gives 1920 /
// 100 * 50 = 960. Request -25 on a 1002 screen gives 250.5, rounded to the even 250. A positive
// request of 40 is raised to 100.
int RequestedWidth(int request, int screenWidth, int designWidth) {
    if (request > 0) return std::max(100, std::min(screenWidth, request));
    if (request < 0) {
        const double share = std::nearbyint(static_cast<double>(screenWidth) / 100.0 * -static_cast<double>(request));
        return std::max(100, static_cast<int>(std::min<double>(screenWidth, share)));
    }
    return designWidth;
}

// ------------------------------------------------------------ stacked form

TStackedModalForm::TStackedModalForm(QWidget* parent) : QDialog(parent) { Stack().push_back(this); }

TStackedModalForm::~TStackedModalForm() { std::erase(Stack(), this); }

const std::vector<TStackedModalForm*>& TStackedModalForm::OpenStackedForms() { return Stack(); }

// Outside ShowModal the result is only stored, and done() is not called. A result of mrNone never
// ends a run.
void TStackedModalForm::SetModalResult(int result) {
    m_modalResult = result;
    if (result != mrNone && m_inModal) done(result);
}

// The result is reset so that one left from an earlier run cannot end this one at once. The value
// returned is m_modalResult, not exec's own return code.
int TStackedModalForm::ShowModal() {
    m_modalResult = mrNone;
    m_inModal = true;
    exec();
    m_inModal = false;
    return m_modalResult;
}

// Outside a modal run with no result set, Escape and the close box do nothing. CanClose can still
// veto after a result is set.
void TStackedModalForm::reject() {
    // The close box and Escape of a modal window answer "cancel".
    if (m_inModal && m_modalResult == mrNone) m_modalResult = mrCancel;
    if (m_modalResult == mrNone || !CanClose()) return;
    done(m_modalResult);
}

// Ignoring the event keeps the window open, by the same rule as reject().
void TStackedModalForm::closeEvent(QCloseEvent* event) {
    if (m_inModal && m_modalResult == mrNone) m_modalResult = mrCancel;
    if (m_modalResult == mrNone || !CanClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ------------------------------------------------------------ auto buttons

TModalFormWithAutoButtons::TModalFormWithAutoButtons(QWidget* parent) : TStackedModalForm(parent) {
    // Ticks once a second. Each tick runs AutoCloseTick, which counts down m_remaining.
    m_autoClose.setObjectName("tmrAutoClose");
    m_autoClose.setInterval(1000);
    QObject::connect(&m_autoClose, &QTimer::timeout, this, [this] { AutoCloseTick(); });
}

// Buttons are placed right to left from 12 px inside the frame's right edge, 4 px apart, 25 px
// high and 31 px above the bottom. Each is at least 100 px wide, or its text width plus 30. With a
// frame width of 400 and two 100-px buttons, x ends at 180. The row then moves left by (180 - 8) /
// 2 = 86 to centre it. Blank captions give a single "OK".
void TModalFormWithAutoButtons::SetButtons(const QString& captions) {
    for (QPushButton* b : m_autoButtons) delete b;
    m_autoButtons.clear();
    const QStringList pieces = SplitCaptions(TrimControls(captions).isEmpty() ? QStringLiteral("OK") : captions);
    const QFontMetrics metrics(font());
    int x = frameGeometry().width() - 12;
    std::vector<QPushButton*> row(static_cast<std::size_t>(pieces.size()), nullptr);
    for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
        auto* button = new QPushButton(pieces[i], this);
        const int w = std::max(100, metrics.horizontalAdvance(pieces[i]) + 30);
        x -= w;
        button->setGeometry(x, height() - 31, w, 25);
        x -= 4;
        // The tag is the caption's index left to right, so with "Да|Нет" pressing "Нет" sets
        // ChosenButton to 1.
        button->setProperty("tag", static_cast<int>(i));
        button->setObjectName(QStringLiteral("AutoButton%1").arg(i));
        QObject::connect(button, &QPushButton::clicked, this, [this, button] {
            const auto it = std::find(m_autoButtons.begin(), m_autoButtons.end(), button);
            // A click from a button that is not in the current row is ignored.
            if (it == m_autoButtons.end()) return;
            ChosenButton = button->property("tag").toInt();
            SetModalResult(mrOk);
        });
        button->show();
        row[static_cast<std::size_t>(i)] = button;
    }
    const int shift = (x - 8) / 2;
    for (QPushButton* b : row) b->move(b->x() - shift, b->y());
    m_autoButtons = std::move(row);
    // Enter presses the first button; focus is where a window's Enter goes.
    if (!m_autoButtons.empty()) m_autoButtons.front()->setFocus();
    // Each button's distance from the right edge is recorded so that later resizes keep it.
    m_rightMargins.clear();
    for (QPushButton* b : m_autoButtons) m_rightMargins.push_back(width() - (b->x() + b->width()));
}

void TModalFormWithAutoButtons::resizeEvent(QResizeEvent* event) {
    TStackedModalForm::resizeEvent(event);
    PlaceAutoButtons();
}

void TModalFormWithAutoButtons::PlaceAutoButtons() {
    // Bounded by both vectors, so a row built without recorded margins is left where it is.
    for (std::size_t i = 0; i < m_autoButtons.size() && i < m_rightMargins.size(); ++i)
        m_autoButtons[i]->move(width() - m_rightMargins[i] - m_autoButtons[i]->width(), height() - 31);
}

// The caption is set even when seconds is 0 or less, but no countdown starts then.
void TModalFormWithAutoButtons::StartAutoClose(int seconds, const QString& caption) {
    SavedCaption = caption;
    setWindowTitle(caption);
    if (seconds <= 0) return;
    m_remaining = seconds;
    m_autoClose.start();
    // The countdown lengthens the caption: the window is made wide enough
    // for the title bar to show it whole, beside its icon and close box.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    // The countdown text at its starting number is taken as the longest: the number only shrinks
    // from there.
    const QString longest = CountdownCaption(caption, seconds);
    const int needed = QFontMetrics(titleFont).horizontalAdvance(longest) + kTitleBarExtras;
    if (width() >= needed) return;
    // The button row was centred for the narrower window: it moves by half
    // the growth to stay in the middle.
    const int grow = needed - width();
    // For example, width 300 and needed 400 give a growth of 100, so each margin grows by 50 and
    // the row shifts right by half the growth.
    for (int& margin : m_rightMargins) margin += grow / 2;
    resize(needed, height());
    PlaceAutoButtons();
}

QString TModalFormWithAutoButtons::CountdownCaption(const QString& caption, int seconds) {
    return QStringLiteral("%1 [автозакрытие через %2 сек.]").arg(caption).arg(seconds);
}

// With 3 seconds, the first tick shows 2, the second shows 1, and the third stops the timer and
// ends the run with mrCancel. ChosenButton is left unchanged.
void TModalFormWithAutoButtons::AutoCloseTick() {
    --m_remaining;
    if (m_remaining > 0) {
        setWindowTitle(CountdownCaption(SavedCaption, m_remaining));
        return;
    }
    m_autoClose.stop();
    SetModalResult(mrCancel);
}

}  // namespace mirvex::ui
