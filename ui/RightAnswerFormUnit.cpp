// The right-answer window.
#include "RightAnswerFormUnit.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "MessageBoxModalFormUnit.h"
#include "QtBridge.h"
#include "frCommonDataUnit.h"
#include "util/Strings.h"

namespace mirvex::ui {
namespace {

// The header: a rounded rectangle in the tooltip colour.
class THeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The 4.5 inset puts the one-pixel outline on pixel centres, 4 pixels inside the widget, so
    // the antialiased edge stays sharp; the corners have an 8-pixel radius.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(palette().color(QPalette::Dark));
        painter.setBrush(palette().color(QPalette::ToolTipBase));
        painter.drawRoundedRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 8, 8);
    }
};

// Indexed by the outcome (0 wrong, 1 partly right, 2 right); ShowRightAnswer checks the range
// before reading it.
const char* const kOutcomeTexts[3] = {
    "Вы неправильно ответили на вопрос! Правильный ответ приведен ниже",
    "Ваш ответ не до конца верный. Точный ответ приведен ниже",
    "Вы правильно ответили на вопрос!",
};

}  // namespace

// A function-local static, so every caller shares one object; it starts empty, and ShowRightAnswer
// calls it only once it has been set.
std::function<QString()>& RightAnswerNote() {
    static std::function<QString()> note;
    return note;
}

QString AcceptedTextsList(const TTestAnswers& answers) {
    QString list;
    for (const auto& answer : answers) {
        // Only answers with a positive Priority count as accepted.
        if (answer->Priority <= 0) continue;
        // One answer may hold several accepted variants; each is a line of its own.
        std::string text = answer->RichText.Text();
        std::replace(text.begin(), text.end(), kTypedAnswerSeparator, '\n');
        for (const std::string& variant : SplitLines(text))
            list += FromCp1251(variant) + QStringLiteral("\r\n,");
    }
    // Each variant is followed by CRLF and a comma, and only the last comma is cut: variants "a"
    // and "b" give "a\r\n,b\r\n", so each line after the first starts with the comma.
    if (list.endsWith(QChar(','))) list.chop(1);
    return list;
}

TfRightAnswer::TfRightAnswer(QWidget* parent) : TModalFormWithAutoButtons(parent) {
    setObjectName("fRightAnswer");
    resize(292, 273);
    pnlHeader = new THeader(this);
    pnlHeader->setObjectName("pnlHeader");
    imgResult = new QLabel(pnlHeader);
    imgResult->setObjectName("imgResult");
    imgResult->setGeometry(14, 16, 16, 16);
    lbResult = new QLabel(pnlHeader);
    lbResult->setObjectName("lbResult");
    lbResult->setWordWrap(true);
    lbResult->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = lbResult->font();
    bold.setBold(true);
    lbResult->setFont(bold);
    lbNote = new QLabel(this);
    lbNote->setObjectName("lbNote");
    lbNote->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbNote->hide();
    sbAnswer = new QScrollArea(this);
    sbAnswer->setObjectName("sbAnswer");
    sbAnswer->setFrameShape(QFrame::StyledPanel);
    sbAnswer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area does not stretch its content; ShowRightAnswer sizes the content to what it holds,
    // and the area scrolls when that is taller.
    sbAnswer->setWidgetResizable(false);
    auto* content = new QWidget;
    content->setObjectName("pnlAnswerContent");
    sbAnswer->setWidget(content);
    lbRightSinonims = new QLabel(content);
    lbRightSinonims->setObjectName("lbRightSinonims");
    lbRightSinonims->setWordWrap(true);
    lbRightSinonims->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbRightSinonims->hide();
    frEditConformities = new TfrEditConformities(content);
    frEditConformities->LinksReadOnly = true;
    frEditConformities->ShowAttachments = true;
    frEditConformities->hide();
    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    // Runs last, once every child it positions exists.
    PlaceControls();
}

void TfRightAnswer::PlaceControls() {
    const int W = width(), H = height();
    pnlHeader->setGeometry(0, 0, W, kHeaderHeight);
    lbResult->setGeometry(38, 6, std::max(0, W - 46), kHeaderHeight - 12);
    // The note row takes height only while the label is shown; isVisibleTo answers even before the
    // form is on screen.
    const int note = lbNote->isVisibleTo(this) ? kNoteHeight : 0;
    lbNote->setGeometry(14, kHeaderHeight, std::max(0, W - 22), note);
    // Example at 300 by 200 with no note: the answer area is 284 by 112 at (8, 48), which leaves
    // 40 pixels for the button row, and OK sits at (217, 169).
    sbAnswer->setGeometry(8, kHeaderHeight + note, std::max(0, W - 16), std::max(0, H - kHeaderHeight - note - 40));
    btnOk->setGeometry(W - 8 - 75, H - 31, 75, 25);
}

void TfRightAnswer::SetClientSize(int w, int h) {
    // A hidden form gets its resize event only when shown, so the layout is redone here directly.
    resize(w, h);
    PlaceControls();
}

void TfRightAnswer::resizeEvent(QResizeEvent* event) {
    TModalFormWithAutoButtons::resizeEvent(event);
    PlaceControls();
}

bool ShowRightAnswer(QWidget* parent, int outcome, TQuestionType type, TTestAnswers& answers, int autoCloseSecs,
                     int widthRequest, const TVariableValues* values) {
    TfRightAnswer form(parent);
    const QSize screen = ScreenSize();
    // A right answer always gets a 300-pixel window; otherwise RequestedWidth picks from the
    // request, the screen width and the form's own width.
    const int width = outcome == 2 ? 300 : RequestedWidth(widthRequest, screen.width(), form.width());
    // Sized first because areaWidth below is read from the answer area that this sizing places.
    form.SetClientSize(width, form.height());
    const QString caption = QStringLiteral("Результат ответа");
    form.setWindowTitle(caption);
    form.SavedCaption = caption;
    form.imgResult->setPixmap(OutcomePicture(outcome));
    if (outcome >= 0 && outcome <= 2) form.lbResult->setText(QString::fromUtf8(kOutcomeTexts[outcome]));

    // 128 pixels: the header plus 80 for the frame, margins and button row around the answer list.
    const int chrome = TfRightAnswer::kHeaderHeight + 80;
    const int maxHeight = screen.height() - 20;
    QWidget* content = form.sbAnswer->widget();
    // Room is kept for the vertical scroll bar: a hidden area has no viewport
    // geometry yet.
    const int areaWidth = std::max(0, form.sbAnswer->width() - 2 * form.sbAnswer->frameWidth() -
                                          form.style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Nothing to list: the area is hidden and the window shrinks to the header plus 50, 98 pixels.
    if (outcome == 2 || answers.Count() == 0) {
        form.sbAnswer->hide();
        form.SetClientSize(width, TfRightAnswer::kHeaderHeight + 50);
    } else if (type == TQuestionType::TypedInput) {
        form.lbRightSinonims->show();
        form.lbRightSinonims->setText(QStringLiteral("\n\nВведенный текст должен был содержать следующие строки :\n") +
                                      AcceptedTextsList(answers));
        // The wrapped text's height at the inner width sizes the label, the content and the
        // window, which is capped at the screen height less 20.
        const int h = form.lbRightSinonims->heightForWidth(areaWidth);
        form.lbRightSinonims->setGeometry(0, 0, areaWidth, h);
        content->resize(areaWidth, h);
        form.SetClientSize(width, std::min(TfRightAnswer::kHeaderHeight + h + 80, maxHeight));
    } else if (type == TQuestionType::Conformity) {
        form.frEditConformities->show();
        // The height of 10 is only a start: the frame's height read after SetAnswers sizes the
        // content and the window.
        form.frEditConformities->FitHeight = true;
        form.frEditConformities->Values = values;
        form.frEditConformities->setGeometry(0, 0, areaWidth, 10);
        form.frEditConformities->SetAnswers(&answers);
        content->resize(areaWidth, form.frEditConformities->height());
        form.SetClientSize(width, std::min(TfRightAnswer::kHeaderHeight + form.frEditConformities->height() + 80, maxHeight));
    } else {
        if (type == TQuestionType::Ordering) {
            // Neighbours out of order swap until none are: the right order.
            for (bool swapped = true; swapped;) {
                swapped = false;
                for (int i = 0; i + 1 < answers.Count(); ++i)
                    if (answers.Items(i)->Priority > answers.Items(i + 1)->Priority) {
                        answers.Swap(i, i + 1);
                        swapped = true;
                    }
            }
        }
        int top = 0;
        for (int i = 0; i < answers.Count(); ++i) {
            TTestAnswer* answer = answers.Items(i);
            // Ordering shows every answer in its sorted place, unselected; other types show only
            // the answers with a positive Priority.
            if (type != TQuestionType::Ordering && answer->Priority <= 0) continue;
            auto* frame = new TfrTextWithAttaches(content);
            frame->setObjectName(QStringLiteral("frRight%1").arg(i));
            frame->setGeometry(0, top, areaWidth, 20);
            frame->MinHeight = 20;
            frame->MaxHeight = screen.height() / 3;
            frame->Values = values;
            // Red marks the right variant of a single choice, blue the right ones of other types.
            frame->SelectionColor = type == TQuestionType::SingleChoice ? QColor(255, 0, 0) : QColor(0, 0, 255);
            frame->ShowContent(answer);
            frame->Select(type != TQuestionType::Ordering);
            frame->show();
            form.AnswerFrames.push_back(frame);
            top += frame->height();
        }
        content->resize(areaWidth, top);
        // Example: three 40-pixel frames give top 120 and a height of 248, unless the screen is
        // smaller.
        form.SetClientSize(width, std::min(top + chrome, maxHeight));
    }
    // The note adds its 22-pixel row on top of the height found above; the label is shown first so
    // PlaceControls gives it room.
    if (const QString note = RightAnswerNote() ? RightAnswerNote()() : QString(); !note.isEmpty()) {
        form.lbNote->setText(note);
        form.lbNote->show();
        form.SetClientSize(form.width(), form.height() + TfRightAnswer::kNoteHeight);
    }
    form.StartAutoClose(autoCloseSecs, caption);
    form.setFixedSize(form.size());
    // True unless the run ended with mrAbort.
    return form.ShowModal() != mrAbort;
}

}  // namespace mirvex::ui
