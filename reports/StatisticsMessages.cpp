// Reasons of failed statistics operations.
#include "StatisticsMessages.h"

namespace mirvex::reports {

// Maps each status code to its reason in Russian; TStatError::None gives an empty string, since
// there is no reason to tell.
QString StatErrorText(const TStatStatus& status) {
    switch (status.Code) {
        case TStatError::None: return QString();
        case TStatError::NoFile: return QStringLiteral("не указан файл статистики");
        // One code covers two causes this function cannot tell apart: other programs holding the
        // file too long, or a network folder without locking.
        case TStatError::Busy:
            return QStringLiteral("файл статистики слишком долго занят другими программами "
                                  "(или сетевая папка не поддерживает блокировки)");
        case TStatError::Access: return QStringLiteral("нет прав на запись в файл статистики или в его папку");
        case TStatError::NoSpace: return QStringLiteral("на диске не хватает места");
        case TStatError::Damaged: return QStringLiteral("файл статистики повреждён или не является файлом статистики");
        case TStatError::Full: return QStringLiteral("в файле статистики не осталось свободных номеров записей");
        case TStatError::Io: return QStringLiteral("ошибка чтения или записи файла");
        case TStatError::Gone: return QStringLiteral("записи уже нет в файле статистики");
        case TStatError::Changed: return QStringLiteral("в файле статистики на месте записи теперь другая запись");
    }
    // Reached only for a code value outside the listed enumerators, which also gives an empty
    // string.
    return QString();
}

}  // namespace mirvex::reports
