// The window that tells the user how an answer went and shows the right
// answer: the marked right variants, the right order, the accepted texts
// or the right links.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <functional>
#include <vector>

#include "ModalFormsStack.h"
#include "frEditConformitiesUnit.h"
#include "frTextWithAttachesUnit.h"

namespace mirvex::ui {

class TfRightAnswer : public TModalFormWithAutoButtons {
public:
    explicit TfRightAnswer(QWidget* parent = nullptr);
    static constexpr int kHeaderHeight = 48;

    QWidget* pnlHeader = nullptr;
    QLabel* imgResult = nullptr;
    QLabel* lbResult = nullptr;
    // A line under the header that a host may add (hidden otherwise).
    QLabel* lbNote = nullptr;
    static constexpr int kNoteHeight = 22;
    QScrollArea* sbAnswer = nullptr;
    QLabel* lbRightSinonims = nullptr;
    TfrEditConformities* frEditConformities = nullptr;
    std::vector<TfrTextWithAttaches*> AnswerFrames;
    QPushButton* btnOk = nullptr;

    void SetClientSize(int width, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceControls();
};

// The right answer after an answer with `outcome` (0 wrong, 1 partly
// right, 2 right); the answers carry their key. Returns whether answered.
bool ShowRightAnswer(QWidget* parent, int outcome, TQuestionType type, TTestAnswers& answers, int autoCloseSecs,
                     int widthRequest, const TVariableValues* values);

// Set by a host that wants a line said under the verdict (the preview of a
// test tells the points of the answer this way); an empty text adds none.
std::function<QString()>& RightAnswerNote();

// The text under the typed-input heading: each accepted answer's lines,
// separated by ",".
QString AcceptedTextsList(const TTestAnswers& answers);

}  // namespace mirvex::ui
