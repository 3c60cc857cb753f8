// The test result window.
#include "TestResultFormUnit.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "QtBridge.h"
#include "statistics/TestingLog.h"
#include "util/UtilsUnit.h"

namespace mirvex::ui {
namespace {

// Builds the left column of right-aligned captions, x 8 to 204; the parent owns the label.
QLabel* Caption(QWidget* parent, const char* text, int top) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(8, top, 196, 18);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

template <typename T>
T* Value(QWidget* parent, const char* name, int top, bool bold) {
    auto* value = new T(parent);
    value->setObjectName(QLatin1String(name));
    value->setGeometry(212, top, 227, 18);
    if (bold) {
        QFont f = value->font();
        f.setBold(true);
        value->setFont(f);
    }
    return value;
}

QFrame* Separator(QWidget* parent, int top) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Spans both columns, x 8 to 439 in the 447-wide form.
    line->setGeometry(8, top, 431, 2);
    return line;
}

// The default log viewer: each entry as its time, two spaces and its shown message, converted from
// code page 1251, in a read-only box; it blocks until closed.
void ShowSimpleLog(QWidget* parent, const std::string& log) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Журнал тестирования"));
    dialog.resize(600, 400);
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    for (const TLogEntry& entry : SplitLog(log))
        text->appendPlainText(FromCp1251(entry.TimeText + "  " + entry.ShownMessage()));
    layout->addWidget(text);
    dialog.exec();
}

}  // namespace

QString MarkText(double mark, const QString& markString) {
    // A non-blank text is returned as given, surrounding spaces kept.
    if (!markString.trimmed().isEmpty()) return markString;
    // NaN and the infinities land here too, so the rounding below always gets a finite number.
    if (mark == -1.0 || !std::isfinite(mark)) return QStringLiteral("Не определено");
    // Halves round up, as the scale reads a mark between its lines.
    const double rounded = RoundHalfUp(mark);
    // Converting a double outside int's range to int is undefined, so such marks give an empty
    // text instead.
    if (!(std::fabs(rounded) < 2147483647.0)) return QString();
    return QString::number(static_cast<int>(rounded));
}

std::function<void(QWidget*, const std::string&)>& TestLogViewer() {
    // Starts as ShowSimpleLog; the program may replace or clear it, and the link does nothing
    // while it is empty.
    static std::function<void(QWidget*, const std::string&)> viewer = ShowSimpleLog;
    return viewer;
}

TfTestResult::TfTestResult(QWidget* parent) : TStackedModalForm(parent) {
    setObjectName("fTestResult");
    setWindowTitle(QStringLiteral("Результат тестирования"));
    resize(447, 318);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);

    Caption(this, "Пользователь", 12);
    eUser = Value<QLineEdit>(this, "eUser", 12, true);
    Caption(this, "Тест", 34);
    eTest = Value<QLineEdit>(this, "eTest", 34, true);
    // Read-only, frameless and white, so the user and test names look like the labels yet can
    // still be selected and scrolled.
    for (QLineEdit* e : {eUser, eTest}) {
        e->setReadOnly(true);
        e->setFrame(false);
        QPalette ep = e->palette();
        ep.setColor(QPalette::Base, Qt::white);
        e->setPalette(ep);
    }
    Separator(this, 58);
    Caption(this, "Общее время тестирования", 66);
    lbTestingTime = Value<QLabel>(this, "lbTestingTime", 66, true);
    Caption(this, "Задано вопросов", 86);
    lbQuestsCount = Value<QLabel>(this, "lbQuestsCount", 86, true);
    Separator(this, 110);
    Caption(this, "Из них:", 116);
    Caption(this, "- правильных ответов", 134);
    lbRightCount = Value<QLabel>(this, "lbRightCount", 134, false);
    Caption(this, "- неточных ответов", 152);
    lbHalfRightCount = Value<QLabel>(this, "lbHalfRightCount", 152, false);
    Caption(this, "- неверных ответов", 170);
    lbWrongCount = Value<QLabel>(this, "lbWrongCount", 170, false);
    Caption(this, "- пропусков", 188);
    lbSkippedCount = Value<QLabel>(this, "lbSkippedCount", 188, false);
    Separator(this, 212);
    QLabel* markCaption = Caption(this, "Итоговый результат", 228);
    // Moved up and doubled in height so the caption lines up with the 34-pixel mark box.
    markCaption->setGeometry(8, 220, 196, 34);
    lbMark = new QLabel(this);
    lbMark->setObjectName("lbMark");
    lbMark->setGeometry(212, 220, 227, 34);
    lbMark->setFrameShape(QFrame::Box);
    lbMark->setAlignment(Qt::AlignCenter);
    QFont markFont(QStringLiteral("Arial"));
    markFont.setPixelSize(21);
    markFont.setBold(true);
    lbMark->setFont(markFont);
    Separator(this, 262);
    lbTestLog = new QLabel(QStringLiteral("<a href=\"log\" style=\"color:#000080\">Журнал тестирования</a>"), this);
    lbTestLog->setObjectName("lbTestLog");
    lbTestLog->setGeometry(12, 287, 200, 20);
    lbTestLog->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(lbTestLog, &QLabel::linkActivated, this, [this] {
        if (TestLogViewer()) TestLogViewer()(this, LogText);
    });
    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    // Bottom right with 8-pixel margins: x 364, y 287 in the 447 by 318 form.
    btnOk->setGeometry(447 - 8 - 75, 318 - 31, 75, 25);
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

bool ShowTestResult(QWidget* parent, const QString& userName, const QString&, const std::string& logText,
                    std::int32_t markColor, int asked, int right, int partlyRight, int wrong, int skipped, int seconds,
                    double mark, const QString& markString) {
    TfTestResult form(parent);
    form.eUser->setText(userName);
    form.eTest->setText(QCoreApplication::applicationFilePath());
    // The cursor goes to the start so a long path shows its beginning.
    form.eTest->setCursorPosition(0);
    form.lbTestingTime->setText(FromCp1251(SecondsToText(seconds, false)));
    form.lbQuestsCount->setText(QString::number(asked));
    form.lbRightCount->setText(QString::number(right));
    form.lbHalfRightCount->setText(QString::number(partlyRight));
    form.lbWrongCount->setText(QString::number(wrong));
    form.lbSkippedCount->setText(QString::number(skipped));
    QPalette p = form.lbMark->palette();
    // A number that ColorFromNumber cannot map keeps the label's current text colour.
    p.setColor(QPalette::WindowText, ColorFromNumber(markColor, p.color(QPalette::WindowText)));
    form.lbMark->setPalette(p);
    const QString text = MarkText(mark, markString);
    // A long mark name is made smaller, then wrapped, rather than cut off.
    QFont font = form.lbMark->font();
    // The box width less 8: 219 pixels.
    const int room = form.lbMark->width() - 8;
    // From 21 pixels the font shrinks one pixel at a time, no lower than 12, until the text fits
    // on one line.
    while (font.pixelSize() > 12 && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPixelSize(font.pixelSize() - 1);
    // Still too wide at 12: wrapping goes on and the font keeps shrinking, down to 7, until the
    // wrapped height fits in 30 pixels, the box height less 4.
    if (QFontMetrics(font).horizontalAdvance(text) > room) {
        form.lbMark->setWordWrap(true);
        const auto wrapped = [&] {
            // The 65536-pixel height leaves the box free to grow, so the result is the true
            // wrapped height at this width.
            return QFontMetrics(font).boundingRect(QRect(0, 0, room, 1 << 16), Qt::TextWordWrap, text).height();
        };
        while (font.pixelSize() > 7 && wrapped() > form.lbMark->height() - 4) font.setPixelSize(font.pixelSize() - 1);
    }
    form.lbMark->setFont(font);
    form.lbMark->setText(text);
    // Kept for the log link, which hands it to TestLogViewer unchanged.
    form.LogText = logText;
    form.setFixedSize(form.size());
    // True unless the run ended with mrAbort.
    return form.ShowModal() != mrAbort;
}

}  // namespace mirvex::ui
