// Pictures the testing windows share: the question list's seven states,
// the four dialog icons, the three answer outcomes and the hint mark.
#pragma once

#include <QPixmap>

namespace mirvex::ui {

// States of a question button, which are also its picture indexes. The
// three answered states share one picture: the list never tells how well a
// question was answered.
enum TQuestPicture : int {
    qpUnvisited = 0, qpChecked1 = 1, qpChecked2 = 2, qpChecked3 = 3,
    qpSkipped = 4, qpCurrent = 5, qpAnsweredHidden = 6,
};
constexpr int kQuestPictureCount = 7;

// 16 x 16 pictures of the question list (ilQuest).
QPixmap QuestPicture(int index);
// 50 x 50 dialog icons: 1 exclamation bubble, 2 question bubble, 3 blue
// starburst, 4 red starburst; null for any other kind.
QPixmap DialogIcon(int kind);
// 16 x 16: 0 wrong, 1 partly right, 2 right.
QPixmap OutcomePicture(int outcome);
QPixmap HintPicture();

}  // namespace mirvex::ui
