// The picture viewer: the attachment's picture loaded through a temporary
// file and fitted into the viewer at its natural size, stretched, or
// scaled in proportion; its mouse input goes to the frame that holds it.
#pragma once

#include <QImage>
#include <QLabel>

#include "frTextWithAttachesUnit.h"

namespace mirvex::ui {

class TfrAttachPicture : public TfrCoveredView {
public:
    explicit TfrAttachPicture(QWidget* parent);

    QLabel* imgMain = nullptr;
    // Empty when the data could not be read as a picture.
    const QImage& Picture() const { return m_picture; }

    void Load(TAttach& attach);
    void Arrange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_picture;
    TFitMode m_fit = TFitMode::Natural;
};

// The picture an attachment's data holds, read through a temporary file of
// its (made safe) name, which is deleted again; empty when the data cannot
// be written or read as a picture.
QImage ReadAttachPicture(const TAttach& attach);

}  // namespace mirvex::ui
