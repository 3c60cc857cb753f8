// Answer table and charts of the question analysis.
#include "ItemCharts.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "ItemReport.h"
#include "ui/QtBridge.h"

namespace mirvex::reports {
namespace {

// Splits a 0xRRGGBB value, as PointRgb returns it, into its three channels; any bits above the low
// 24 are ignored.
QColor Rgb(unsigned rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Radius in pixels of an unselected point. The selected point is drawn 2 px larger, and PointAt
// accepts a press up to 3 px outside this radius.
constexpr double kPointRadius = 4.5;

}  // namespace

TAnswersModel::TAnswersModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset makes attached views drop all rows and read them again. The vector is taken by value
// and moved in, so callers can hand over a temporary without a copy.
void TAnswersModel::SetAnswers(std::vector<TAnswerFigures> answers) {
    beginResetModel();
    m_answers = std::move(answers);
    endResetModel();
}

int TAnswersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_answers.size());
}

int TAnswersModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TAnswersModel::data(const QModelIndex& index, int role) const {
    // Guards against indexes left over from before a reset; the row is checked against the
    // top-level row count.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TAnswerFigures& a = m_answers[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            // Only "\r\n" pairs become a space here. A lone '\n' stays in the text and wraps in
            // the cell.
            case clText: return ui::FromCp1251(a.Text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            case clChosen: return a.Chosen;
            case clMeanPercent: return QString::fromStdString(FigureText(a.MeanPercent, 1));
            default: return {};
        }
    }
    // Every column except the text is numeric and is right-aligned.
    if (role == Qt::TextAlignmentRole && index.column() != clText) return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TAnswersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case clText: return QStringLiteral("Вариант ответа");
        case clChosen: return QStringLiteral("Выбрали");
        case clMeanPercent: return QStringLiteral("Средний % выбравших");
        default: return {};
    }
}

THistogramChart::THistogramChart(QWidget* parent) : QWidget(parent) {
    setObjectName("chHistogram");
    setMinimumSize(240, 150);
    // This widget does not override event(), so QWidget shows this fixed tooltip anywhere over the
    // chart.
    setToolTip(QStringLiteral("Сколько сеансов набрали 0–10 %, 10–20 %, … 90–100 % баллов"));
}

void THistogramChart::SetTest(const TTestFigures& test) {
    m_test = test;
    update();
}

void THistogramChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm(font());
    // Leaves 36 px on the left for the count labels and one text line on top for the title. It
    // leaves 8 px plus two text lines at the bottom for the tick labels and the axis caption.
    const QRectF plot(36, 8 + fm.height(), width() - 46, height() - 16 - 3 * fm.height());
    p.setPen(palette().text().color());
    p.drawText(QRectF(0, 2, width(), fm.height()), Qt::AlignHCenter,
               QStringLiteral("Сеансы по проценту выполнения (всего %1)").arg(m_test.Sessions));
    // At least 1, so an all-zero histogram draws empty bars instead of dividing by zero. The
    // tallest bar fills the plot height. For counts {2, 8, 4, …}, 8 is full height and 4 is half.
    const int highest = std::max(1, *std::max_element(m_test.Histogram.begin(), m_test.Histogram.end()));
    const double barW = plot.width() / kHistogramBins;
    for (int b = 0; b < kHistogramBins; ++b) {
        const int count = m_test.Histogram[static_cast<std::size_t>(b)];
        const double h = plot.height() * count / highest;
        p.fillRect(QRectF(plot.left() + b * barW + 1, plot.bottom() - h, barW - 2, h), QColor(0x4A, 0x78, 0xB5));
        // A count is written inside its bar only when the bar is taller than one text line.
        if (count > 0 && h > fm.height())
            p.drawText(QRectF(plot.left() + b * barW, plot.bottom() - h, barW, fm.height()), Qt::AlignCenter,
                       QString::number(count));
    }
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.drawRect(plot);
    p.setPen(palette().text().color());
    // The bins are 10 % wide, so every second edge is labelled: 0, 20, … 100.
    for (int b = 0; b <= kHistogramBins; b += 2)
        p.drawText(QRectF(plot.left() + b * barW - 20, plot.bottom() + 2, 40, fm.height()), Qt::AlignHCenter,
                   QString::number(b * 10));
    // The y axis has just two labels: the highest count at the top and 0 at the bottom.
    p.drawText(QRectF(0, plot.top() - fm.height() / 2.0, plot.left() - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(highest));
    p.drawText(QRectF(0, plot.bottom() - fm.height() / 2.0, plot.left() - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("0"));
    p.drawText(QRectF(0, plot.bottom() + fm.height() + 2, width(), fm.height()), Qt::AlignHCenter,
               QStringLiteral("Процент выполнения теста"));
}

TScatterChart::TScatterChart(QWidget* parent) : QWidget(parent) {
    setObjectName("chScatter");
    setMinimumSize(240, 150);
    // Tracking is on so that tooltip events arrive while the mouse moves without a button pressed.
    setMouseTracking(true);
}

void TScatterChart::SetQuestions(const std::vector<TQuestionFigures>& questions) {
    m_questions = questions;
    update();
}

void TScatterChart::SetSelected(int index) {
    m_selected = index;
    update();
}

QRectF TScatterChart::Plot() const {
    const QFontMetrics fm(font());
    // The same margins as the histogram, but 40 px on the left to fit labels such as "-0,5".
    return QRectF(40, 8 + fm.height(), width() - 50, height() - 16 - 3 * fm.height());
}

QPointF TScatterChart::PointOf(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_questions.size()) return {-1, -1};
    const TQuestionFigures& q = m_questions[static_cast<std::size_t>(index)];
    // A question with either figure undefined gets no point. The (-1, -1) marker is recognised by
    // its negative x, since real points lie inside the plot.
    if (!q.Facility || !q.Discrimination) return {-1, -1};
    const QRectF plot = Plot();
    // Only discrimination is clamped, so values beyond ±1 sit on the plot border; facility is used
    // as it is. With facility 0.75 and discrimination 0.5, x is left + 0.75·width, and y is top +
    // height/4.
    const double d = std::clamp(*q.Discrimination, kScatterMinY, kScatterMaxY);
    return {plot.left() + plot.width() * *q.Facility,
            plot.top() + plot.height() * (kScatterMaxY - d) / (kScatterMaxY - kScatterMinY)};
}

int TScatterChart::PointAt(const QPointF& position) const {
    int best = -1;
    // Squared distance limit: (4.5 + 3)² = 56.25, so a press counts only within 7.5 px of a
    // centre.
    double bestDistance = (kPointRadius + 3) * (kPointRadius + 3);
    for (std::size_t i = 0; i < m_questions.size(); ++i) {
        const QPointF point = PointOf(static_cast<int>(i));
        if (point.x() < 0) continue;
        const QPointF d = point - position;
        const double distance = d.x() * d.x() + d.y() * d.y();
        // Keeps the nearest point. Because of <=, a later question wins an exact tie, which
        // matches the point painted on top.
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void TScatterChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm(font());
    const QRectF plot = Plot();
    const auto x = [&](double f) { return plot.left() + plot.width() * f; };
    // The same mapping as PointOf, as lambdas, for the zones, grid and labels below.
    const auto y = [&](double d) { return plot.top() + plot.height() * (kScatterMaxY - d) / (kScatterMaxY - kScatterMinY); };
    p.setPen(palette().text().color());
    p.drawText(QRectF(0, 2, width(), fm.height()), Qt::AlignHCenter, QStringLiteral("Трудность и дискриминация вопросов"));
    // The zones of the flags, as on the HTML page.
    p.fillRect(QRectF(x(0), plot.top(), x(kTooHardBelow) - x(0), plot.height()), QColor(0xF3, 0xE5, 0xF5));
    p.fillRect(QRectF(x(kTooEasyAbove), plot.top(), x(1) - x(kTooEasyAbove), plot.height()), QColor(0xE8, 0xF5, 0xE9));
    // The weak band runs from kWeakBelow down to the plot bottom. It is half-transparent, so the
    // facility zones still show where the bands cross.
    p.fillRect(QRectF(plot.left(), y(kWeakBelow), plot.width(), y(kScatterMinY) - y(kWeakBelow)), QColor(255, 243, 224, 180));
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1, Qt::DashLine));
    // A dashed line at discrimination 0 separates negative from positive.
    p.drawLine(QPointF(plot.left(), y(0)), QPointF(plot.right(), y(0)));
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.drawRect(plot);
    p.setPen(palette().text().color());
    for (const double d : {-1.0, -0.5, 0.0, 0.5, 1.0})
        p.drawText(QRectF(0, y(d) - fm.height() / 2.0, plot.left() - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(FigureText(d, 1)));
    for (const double f : {0.0, 0.2, 0.4, 0.6, 0.8, 1.0})
        p.drawText(QRectF(x(f) - 20, plot.bottom() + 2, 40, fm.height()), Qt::AlignHCenter,
                   QString::fromStdString(FigureText(f, 1)));
    p.drawText(QRectF(0, plot.bottom() + fm.height() + 2, width(), fm.height()), Qt::AlignHCenter,
               QStringLiteral("трудность (доля баллов) →   ↑ дискриминация"));
    // Points are drawn last, in catalogue order, so they sit above the zones and the grid.
    for (std::size_t i = 0; i < m_questions.size(); ++i) {
        const QPointF point = PointOf(static_cast<int>(i));
        if (point.x() < 0) continue;
        const bool selected = static_cast<int>(i) == m_selected;
        p.setPen(selected ? QPen(Qt::black, 2) : QPen(Qt::white, 1));
        p.setBrush(Rgb(PointRgb(m_questions[i].Flags)));
        p.drawEllipse(point, selected ? kPointRadius + 2 : kPointRadius, selected ? kPointRadius + 2 : kPointRadius);
    }
}

void TScatterChart::mousePressEvent(QMouseEvent* event) {
    // Only a left-button press can pick a point. Other buttons give -1, and the callback is
    // skipped when none is set.
    const int index = event->button() == Qt::LeftButton ? PointAt(event->position()) : -1;
    if (index >= 0 && m_onPick) m_onPick(index);
    QWidget::mousePressEvent(event);
}

bool TScatterChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // PointAt returns only questions with both figures, so the texts below never show the
        // undefined dash.
        const int index = PointAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
        } else {
            const TQuestionFigures& q = m_questions[static_cast<std::size_t>(index)];
            QString text = QStringLiteral("Вопрос № %1: трудность %2, дискриминация %3")
                               .arg(index + 1)
                               .arg(QString::fromStdString(FigureText(q.Facility, 2)))
                               .arg(QString::fromStdString(FigureText(q.Discrimination, 2)));
            if (q.Flags) text += QStringLiteral("\n") + QString::fromStdString(FlagText(q.Flags));
            QToolTip::showText(help->globalPos(), text, this);
        }
        // The tooltip event is consumed in both branches. Over empty space any shown tip is hidden
        // instead of falling back to QWidget.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace mirvex::reports
