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

// Writes the attachment's data to a new file of its (made safe) name in the
// temporary folder, as TAttachTempFile does, and lets it go: the path, for
// the caller to delete, or empty when the file could not be written.
std::string WriteAttachTempFile(const TAttach& attach);

}  // namespace mirvex::ui
