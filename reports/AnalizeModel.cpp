// Counting answers per question.
#include "AnalizeModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include "ItemReport.h"
#include "statistics/TestingLog.h"
#include "ui/QtBridge.h"
#include "util/Cp1251.h"
#include "util/Strings.h"

namespace mirvex::reports {

using ui::FromCp1251;

// Where this is used it is passed through Cp1251, because row texts are kept in code page 1251.
const char* const kNoQuestionText = "Текст вопроса отсутствует";

// A user name that is blank after trimming is replaced by the anonymous label with the host. Any
// other name is returned untrimmed. Example: a name of two spaces with NetAddr pc7 gives the label
// followed by "pc7" in double quotes.
std::string ListUserName(const TSingleRecord& record) {
    if (!Trim(record.UserName).empty()) return record.UserName;
    return Cp1251("Аноним, хост ") + "\"" + record.NetAddr + "\"";
}

TAnalysis AnalyseRecords(const std::vector<std::string>& catalogueTexts, const std::string& testGuid,
                         const TStatistic& statistics) {
    TAnalysis analysis;
    analysis.Rows.resize(catalogueTexts.size());
    for (std::size_t i = 0; i < catalogueTexts.size(); ++i)
        analysis.Rows[i].Text = Trim(catalogueTexts[i]).empty() ? Cp1251(kNoQuestionText) : catalogueTexts[i];
    for (int r = 0; r < statistics.Count(); ++r) {
        const TSingleRecord& record = statistics.Items(r)->Record;
        // Records of other tests and records without answers are skipped. The session number is
        // taken before any push, so it equals the position the session will get if counted.
        if (record.TestGuid != testGuid || record.Answers.empty()) continue;
        const auto session = static_cast<std::uint32_t>(analysis.Sessions.size());
        bool counted = false;
        for (const TQuestionOutcome& answer : record.Answers) {
            // An answer whose question index falls outside the catalogue is tallied in
            // OutsideCatalogue and adds no count or list entry.
            if (answer.QuestionIndex < 0 || static_cast<std::size_t>(answer.QuestionIndex) >= analysis.Rows.size()) {
                ++analysis.OutsideCatalogue;
                continue;
            }
            TQuestionRow& row = analysis.Rows[static_cast<std::size_t>(answer.QuestionIndex)];
            switch (answer.Outcome) {
                case TOutcome::Right: ++row.Right; break;
                case TOutcome::PartlyRight: ++row.PartlyRight; break;
                case TOutcome::Wrong: ++row.Wrong; break;
                case TOutcome::Skipped: ++row.Skips; break;
                // Any other outcome value skips the answer; `continue` inside the switch continues
                // the answer loop. Counted outcomes index Who directly by their numeric value,
                // which must stay below 4.
                default: continue;
            }
            row.Who[static_cast<std::size_t>(answer.Outcome)].push_back(session);
            counted = true;
        }
        // A session is stored only when at least one of its answers was counted, so every stored
        // session appears in some list. Example: if the first matching record has answers for
        // questions 0 and 5 in a three-question catalogue, question 0 is counted, 5 goes to
        // OutsideCatalogue, and that record becomes session 0.
        if (counted) analysis.Sessions.push_back({record.StartTime, ListUserName(record)});
    }
    return analysis;
}

TAnalizeModel::TAnalizeModel(QObject* parent) : QAbstractTableModel(parent) {}

void TAnalizeModel::SetAnalysis(TAnalysis analysis, TItemAnalysis items) {
    beginResetModel();
    m_analysis = std::move(analysis);
    m_items = std::move(items);
    // Item figures that do not match the row count are replaced by empty ones, which show as "—",
    // so that data() can index both vectors by row.
    if (m_items.Questions.size() != m_analysis.Rows.size()) m_items.Questions.assign(m_analysis.Rows.size(), {});
    // The list cache is rebuilt inside the reset, so pointers returned by List before the reset
    // become dangling.
    m_lists.clear();
    m_lists.resize(m_analysis.Rows.size());
    endResetModel();
}

const std::string* TAnalizeModel::List(int row, int column) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    TOutcome outcome;
    switch (column) {
        case clRightAnswers: outcome = TOutcome::Right; break;
        case clBadAnswers: outcome = TOutcome::Wrong; break;
        case clHalfRight: outcome = TOutcome::PartlyRight; break;
        case clSkips: outcome = TOutcome::Skipped; break;
        default: return nullptr;
    }
    const auto o = static_cast<std::size_t>(outcome);
    std::unique_ptr<std::string>& list = m_lists[static_cast<std::size_t>(row)][o];
    // The list is built on the first request and cached per row and outcome, so later calls return
    // the same pointer. Example: two sessions answering right give two entries, each ended by a
    // NUL.
    if (!list) {
        list = std::make_unique<std::string>();
        for (const std::uint32_t s : m_analysis.Rows[static_cast<std::size_t>(row)].Who[o]) {
            const TAnalysis::TSession& session = m_analysis.Sessions[s];
            *list += "08" + LogTimeText(session.StartTime) + "\t" + session.Name;
            *list += '\0';
        }
    }
    return list.get();
}

int TAnalizeModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat table: any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_analysis.Rows.size());
}

int TAnalizeModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TAnalizeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TQuestionRow& row = m_analysis.Rows[static_cast<std::size_t>(index.row())];
    const TQuestionFigures& figures = m_items.Questions[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    // Figures are shown rounded; exports and printing take the same text.
    const auto figure = [](const std::optional<double>& v) -> QVariant {
        return v ? QVariant(QString::fromStdString(FigureText(v, 2))) : QVariant(QStringLiteral("—"));
    };
    if (role == Qt::DisplayRole) {
        switch (column) {
            // Question numbers start at 1.
            case clIndex: return index.row() + 1;
            case clQuestText: return FromCp1251(row.Text);
            case clRightAnswers: return row.Right;
            case clBadAnswers: return row.Wrong;
            case clHalfRight: return row.PartlyRight;
            case clSkips: return row.Skips;
            case clFacility: return figure(figures.Facility);
            case clDiscrimination: return figure(figures.Discrimination);
            case clFlags: return QString::fromStdString(FlagText(figures.Flags));
            default: return {};
        }
    }
    // The raw bit set is given only for the flags column, to the delegate that paints the marks.
    if (role == kFlagsRole && column == clFlags) return figures.Flags;
    if (role == Qt::ToolTipRole) {
        switch (column) {
            case clFacility:
                return QStringLiteral("Трудность — доля набранных баллов: 1 — все ответили верно, 0 — никто. "
                                      "Задан в %1 сеансах, ст. отклонение %2, индекс по крайним группам %3.")
                    .arg(figures.Asked)
                    .arg(QString::fromStdString(FigureText(figures.Sd, 2)))
                    .arg(QString::fromStdString(FigureText(figures.UpperLower, 2)));
            case clDiscrimination:
                return QStringLiteral("Дискриминация — корреляция балла за вопрос с баллом за остальные вопросы: "
                                      "чем выше, тем лучше вопрос отделяет сильных от слабых; ниже 0,2 — слабо.");
            case clFlags: {
                QStringList lines;
                for (const TFlagLook& look : FlagLooks())
                    if (figures.Flags & look.Flag)
                        lines << QStringLiteral("%1: %2").arg(QString::fromUtf8(look.Name), QString::fromUtf8(look.Advice));
                // A row with no flags has no tooltip.
                return lines.isEmpty() ? QVariant() : QVariant(lines.join('\n'));
            }
            default: return {};
        }
    }
    if (role == Qt::FontRole && IsCountColumn(column)) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::ForegroundRole) {
        switch (column) {
            case clRightAnswers: return QBrush(QColor(0, 128, 0));
            case clBadAnswers: return QBrush(QColor(255, 0, 0));
            case clHalfRight: return QBrush(QColor(0, 0, 255));
            default: return {};
        }
    }
    // Counts, the number and the two figures are centred, and the rest is left-aligned. Every cell
    // is aligned to the top, so wrapped question text and single values line up.
    if (role == Qt::TextAlignmentRole)
        return int((IsCountColumn(column) || column == clIndex || column == clFacility || column == clDiscrimination
                        ? Qt::AlignHCenter
                        : Qt::AlignLeft) |
                   Qt::AlignTop);
    return {};
}

QVariant TAnalizeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case clIndex: return QStringLiteral("№");
        case clQuestText: return QStringLiteral("Текст вопроса");
        case clRightAnswers: return QStringLiteral("Верно");
        case clBadAnswers: return QStringLiteral("Неверно");
        case clHalfRight: return QStringLiteral("Частично");
        case clSkips: return QStringLiteral("Пропуски");
        case clFacility: return QStringLiteral("Трудность");
        case clDiscrimination: return QStringLiteral("Дискриминация");
        case clFlags: return QStringLiteral("Отметки");
        case clDummy: return QString();
        default: return {};
    }
}

Qt::ItemFlags TAnalizeModel::flags(const QModelIndex& index) const {
    // Cells can be selected but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace mirvex::reports
