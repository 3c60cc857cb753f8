// The lines of a testing log as the log window shows them, and the table
// model over them: icon, date and time, message.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace mirvex::reports {

struct TLogLine {
    // Selects the icon; codes outside 0..11 have none.
    int Code = 0;
    QString TimeText;
    QString Message;
};

// Splits a log text (code page 1251) into lines: an entry ends at each NUL
// and empty entries make no line; text after the last NUL makes no line.
// Of each entry, the first two characters are the code (0 when they are not
// a number), the text before the first tab the date and time (empty without
// a tab), and the text after the last tab the message (the rest without a
// tab).
std::vector<TLogLine> ParseLogLines(std::string_view cp1251Text);

class TLogModel : public QAbstractTableModel {
public:
    enum Column { clType, clLogDatetime, clMessage, kColumnCount };

    explicit TLogModel(QObject* parent = nullptr);

    void SetLines(std::vector<TLogLine> lines);
    const std::vector<TLogLine>& Lines() const { return m_lines; }
    void SetMessageCaption(const QString& caption);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<TLogLine> m_lines;
    QString m_messageCaption;
};

}  // namespace mirvex::reports
