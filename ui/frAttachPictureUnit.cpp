// The picture viewer.
#include "frAttachPictureUnit.h"

#include <QImageReader>

#include "AttachTempFile.h"

namespace mirvex::ui {

QImage ReadAttachPicture(const TAttach& attach) {
    // Created afresh, beside any file a playing viewer holds under that name,
    // and deleted when `file` goes.
    TAttachTempFile file;
    QImage picture;
    // A failed write gives a null picture.
    if (!file.Write(attach)) return picture;
    QImageReader reader(QString::fromStdString(file.Path()));
    // The content decides the format, so data under a wrong extension still reads.
    reader.setDecideFormatFromContent(true);
    (void)reader.read(&picture);
    // A failed read leaves the picture null.
    return picture;
}

TfrAttachPicture::TfrAttachPicture(QWidget* parent) : TfrCoveredView(parent) {
    setObjectName("frAttachPicture");
    imgMain = new QLabel(this);
    imgMain->setObjectName("imgMain");
    // Scaled contents make the pixmap fill whatever geometry Arrange gives the label.
    imgMain->setScaledContents(true);
    Cover->raise();
    Info.Load = [this](TAttach& attach) { Load(attach); };
    Info.Arrange = [this] { Arrange(); };
}

void TfrAttachPicture::Load(TAttach& attach) {
    m_fit = attach.FitMode;
    // Unreadable data leaves the picture empty; nothing is reported.
    m_picture = ReadAttachPicture(attach);
    // A null picture gives an empty pixmap and a natural size of 0 x 0.
    imgMain->setPixmap(m_picture.isNull() ? QPixmap() : QPixmap::fromImage(m_picture));
    Info.Shown = true;
    Info.Scalable = attach.FitMode != TFitMode::Natural;
    Info.NaturalWidth = m_picture.width();
    Info.NaturalHeight = m_picture.height();
    Info.CanFloat = true;
    Info.Below = false;
    Info.HideText = attach.LayoutFlag != 0;
    Info.AfterShow = nullptr;
    Info.Attach = &attach;
}

void TfrAttachPicture::Arrange() {
    const int W = width(), H = height();
    const int pw = m_picture.width(), ph = m_picture.height();
    switch (m_fit) {
        // The natural fit centres the picture, with negative offsets when it is larger than the
        // viewer.
        case TFitMode::Natural: imgMain->setGeometry((W - pw) / 2, (H - ph) / 2, pw, ph); break;
        case TFitMode::Stretch: imgMain->setGeometry(0, 0, W, H); break;
        case TFitMode::Proportional:
        default:
            // Example: viewer 300 x 300, picture 200 x 100; 300 * 100 < 200 * 300, so h = 100 *
            // 300 / 200 = 150 at y = 75. Any zero size leaves the geometry as it was.
            if (W == 0 || H == 0 || pw == 0 || ph == 0) break;
            // Compared as W / H >= pw / ph without rounding.
            if (static_cast<long long>(W) * ph >= static_cast<long long>(pw) * H) {
                const int w = static_cast<int>(static_cast<long long>(pw) * H / ph);
                imgMain->setGeometry((W - w) / 2, 0, w, H);
            } else {
                const int h = static_cast<int>(static_cast<long long>(ph) * W / pw);
                imgMain->setGeometry(0, (H - h) / 2, W, h);
            }
            break;
    }
}

void TfrAttachPicture::resizeEvent(QResizeEvent* event) {
    TfrCoveredView::resizeEvent(event);
    // The cover is refitted to the whole viewer and raised after each resize.
    Cover->setGeometry(rect());
    Cover->raise();
}


}  // namespace mirvex::ui
