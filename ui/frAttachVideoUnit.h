// The video viewer: the attachment played through a temporary file into a
// screen panel, fitted by the attachment's fit mode, with the media control
// bar in a group box below the screen unless the video plays at once
// without one; a cover takes the mouse over the screen.
#pragma once

#include <QGroupBox>
#include <optional>

#include "AttachTempFile.h"
#include "MultiMediaFrame.h"
#include "frTextWithAttachesUnit.h"

namespace mirvex::ui {

class TfrAttachVideo : public TfrCoveredView {
public:
    explicit TfrAttachVideo(QWidget* parent);
    ~TfrAttachVideo() override;

    static constexpr int kControlGroupHeight = 72;
    // The area a video takes in its first layout when the attachment has
    // no size yet; the measured size is stored for the next one.
    static constexpr int kUnmeasuredWidth = 320;
    static constexpr int kUnmeasuredHeight = 240;

    QFrame* pnlScreen = nullptr;
    QGroupBox* gbControl = nullptr;  // "Управление"
    TfrMultiMedia* Bar = nullptr;
    const std::string& TempFilePath() const { return m_file.Path(); }
    bool Measured() const { return m_measured; }

    void Load(TAttach& attach);
    void Arrange();
    void SetViewColor(const QColor& color) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceParts();
    // The picture's place in the screen by the fit mode; none when a
    // proportional fit has no size to go by.
    std::optional<QRect> FittedRect() const;
    void PlayState(bool playing);
    void AfterShow();

    TAttachTempFile m_file;
    TAttach* m_attach = nullptr;
    bool m_measured = false;
    bool m_arranging = false;
};

}  // namespace mirvex::ui
