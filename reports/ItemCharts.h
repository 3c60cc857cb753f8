// The panes the question analysis adds under its list: the answer variants
// of the selected question, the histogram of session percents and the
// scatter of facility against discrimination, where a click on a point
// selects its question. The charts are drawn with QPainter on the geometry
// of the HTML page's SVG charts (ItemReport.h).
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

#include "statistics/ItemAnalysis.h"

namespace mirvex::reports {

class TAnswersModel : public QAbstractTableModel {
public:
    enum Column { clText, clChosen, clMeanPercent, kColumnCount };
    explicit TAnswersModel(QObject* parent = nullptr);
    void SetAnswers(std::vector<TAnswerFigures> answers);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<TAnswerFigures> m_answers;
};

class THistogramChart : public QWidget {
public:
    explicit THistogramChart(QWidget* parent = nullptr);
    void SetTest(const TTestFigures& test);
    QSize sizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTestFigures m_test;
};

class TScatterChart : public QWidget {
public:
    explicit TScatterChart(QWidget* parent = nullptr);
    void SetQuestions(const std::vector<TQuestionFigures>& questions);
    void SetSelected(int index);
    // Called with the catalogue index of the clicked point.
    void SetOnPick(std::function<void(int)> onPick) { m_onPick = std::move(onPick); }
    // The point of a question, or (-1, -1) when it has none; for tests.
    QPointF PointOf(int index) const;
    QSize sizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF Plot() const;
    int PointAt(const QPointF& position) const;

    std::vector<TQuestionFigures> m_questions;
    int m_selected = -1;
    std::function<void(int)> m_onPick;
};

}  // namespace mirvex::reports
