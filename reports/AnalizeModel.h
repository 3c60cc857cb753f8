// The question analysis: for every catalogue entry of a test, how often the
// recorded sessions of that test answered it right, partly right, wrong or
// skipped it, with the users behind each count as log-format lists.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "statistics/ItemAnalysis.h"
#include "statistics/Statistic.h"

namespace mirvex::reports {

struct TQuestionRow {
    std::string Text;  // code page 1251
    int Right = 0, PartlyRight = 0, Wrong = 0, Skips = 0;
    // Per outcome (TOutcome order) the counted answers, one per answer, as
    // positions in TAnalysis::Sessions in record order.
    std::array<std::vector<std::uint32_t>, 4> Who;
};

struct TAnalysis {
    std::vector<TQuestionRow> Rows;
    // Answers of this test naming a question the catalogue does not have
    // (records made with another version of the test); not counted.
    int OutsideCatalogue = 0;
    // What a list entry shows of each record that has answers counted: a
    // copy, so that the lists do not depend on the statistics staying
    // loaded.
    struct TSession {
        TDateTime StartTime = 0;
        std::string Name;  // ListUserName
    };
    std::vector<TSession> Sessions;
};

extern const char* const kNoQuestionText;

// One row per catalogue text, in order; counts from the records whose
// TestGuid equals `testGuid` exactly.
TAnalysis AnalyseRecords(const std::vector<std::string>& catalogueTexts, const std::string& testGuid,
                         const TStatistic& statistics);
// The name an analysis list shows for a record: its user name, or
// "Аноним, хост " and the host in double quotes when the name is blank.
std::string ListUserName(const TSingleRecord& record);

class TAnalizeModel : public QAbstractTableModel {
public:
    enum Column {
        clIndex,
        clQuestText,
        clRightAnswers,
        clBadAnswers,
        clHalfRight,
        clSkips,
        clFacility,
        clDiscrimination,
        clFlags,
        clDummy,
        kColumnCount
    };
    // The flags of a row as a number, for the delegate that draws them.
    static constexpr int kFlagsRole = Qt::UserRole + 1;

    explicit TAnalizeModel(QObject* parent = nullptr);
    // The item figures must have one question per row.
    void SetAnalysis(TAnalysis analysis, TItemAnalysis items = {});
    const TAnalysis& Analysis() const { return m_analysis; }
    const TItemAnalysis& Items() const { return m_items; }
    // The list behind a count cell: one log entry (code 08, start date and
    // time, tab, user name, NUL) per counted answer; null for other
    // columns. Made on the first request, as few lists are ever opened.
    const std::string* List(int row, int column) const;
    static bool IsCountColumn(int column) { return column >= clRightAnswers && column <= clSkips; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TAnalysis m_analysis;
    TItemAnalysis m_items;
    // Lists made so far, per row and outcome (model thread only).
    mutable std::vector<std::array<std::unique_ptr<std::string>, 4>> m_lists;
};

}  // namespace mirvex::reports
