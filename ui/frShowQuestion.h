// The question area of the testing window: one question laid out by its
// type (answer variants, a typed-input box or the conformity editor), the
// user's answer taken by mouse and keyboard and turned into the answer
// packet's result, an optional slide in and out, and a background picture.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <memory>
#include <vector>

#include "frEditConformitiesUnit.h"
#include "frTextWithAttachesUnit.h"
#include "model/TestQuestion.h"
#include "protocol/QuestionResult.h"

namespace mirvex::ui {

// How the background picture sits in the question area.
enum class TBackPlacement : std::uint8_t {
    Center = 0, TopLeft = 1, LeftMiddle = 2, BottomLeft = 3, BottomMiddle = 4,
    BottomRight = 5, RightMiddle = 6, TopRight = 7, TopMiddle = 8, Stretch = 9,
};

class TfrShowQuest : public QWidget {
public:
    explicit TfrShowQuest(QWidget* parent = nullptr);
    ~TfrShowQuest() override;

    TTestQuestion Question;
    const TVariableValues* Values = nullptr;
    bool UseAnimation = false;
    int AnimationSteps = 100;
    // One per answer variant, in display order; each frame's "tag" property
    // is the index of its answer in Question.
    std::vector<TfrTextWithAttaches*> AnswerFrames;
    bool Dragging = false;
    TfrTextWithAttaches* DropTarget = nullptr;

    QLabel* imgBack = nullptr;
    TfrTextWithAttaches* frQuestText = nullptr;  // null between questions
    QScrollArea* sbAnswers = nullptr;
    QWidget* pnlInputText = nullptr;
    QPlainTextEdit* mmInputQuest = nullptr;
    TfrEditConformities* frEditConformities = nullptr;

    void Clear();
    // `cp1251Name` names the temporary file the picture is read through.
    void LoadBackground(const std::string& cp1251Name, const TBytes& data, std::uint8_t placement);
    void ShowQuestion();
    void HideQuestion();
    // Fills `result`; returns whether the user gave an answer.
    bool CollectAnswer(TQuestionResult& result) const;

    // The index of an answer frame's answer in Question.
    static int FrameTag(const TfrTextWithAttaches* frame);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void StackAnswers();
    void ShowAnswerArea();
    QWidget* AnswerArea() const;
    void SlideIn();
    void SlideOut();
    void PlaceBackground();
    void AnswerMouseDown(TfrTextWithAttaches* frame);
    void AnswerMouseMove(TfrTextWithAttaches* frame, QPoint p);
    void AnswerMouseUp(TfrTextWithAttaches* frame);

    QWidget* m_answersContent = nullptr;
    std::uint8_t m_backPlacement = 255;
    QPixmap m_backPicture;
    bool m_overrideCursor = false;
};

}  // namespace mirvex::ui
