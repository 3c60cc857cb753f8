// The video viewer.
#include "frAttachVideoUnit.h"


namespace mirvex::ui {

TfrAttachVideo::TfrAttachVideo(QWidget* parent) : TfrCoveredView(parent) {
    setObjectName("frAttachVideo");
    pnlScreen = new QFrame(this);
    pnlScreen->setObjectName("pnlScreen");
    pnlScreen->setAutoFillBackground(true);
    gbControl = MakeControlGroup(this, Bar);
    Cover->raise();
    Bar->OnPlayState = [this](bool playing) { PlayState(playing); };
    Info.Load = [this](TAttach& attach) { Load(attach); };
    Info.Arrange = [this] { Arrange(); };
}

TfrAttachVideo::~TfrAttachVideo() {
    Bar->OnPlayState = nullptr;
    Bar->OpenFile(QString());
    Bar->SetDisplay(nullptr);
    m_file.Remove();
}

void TfrAttachVideo::Load(TAttach& attach) {
    m_attach = &attach;
    m_measured = false;
    const QString path = m_file.Write(attach) ? QString::fromStdString(m_file.Path()) : QString();
    Bar->OpenFile(path);
    Bar->SetDisplay(pnlScreen);
    const bool panel = attach.PlayMode != TPlayMode::AutoNoPanel;
    gbControl->setVisible(panel);
    PlaceParts();
    const bool sized = attach.Width > 0 && attach.Height > 0;
    Info.Shown = true;
    Info.Scalable = true;
    Info.NaturalWidth = sized ? attach.Width : kUnmeasuredWidth;
    Info.NaturalHeight = (sized ? attach.Height : kUnmeasuredHeight) + (panel ? kControlGroupHeight : 0);
    Info.CanFloat = !panel;
    Info.Below = panel;
    Info.HideText = attach.LayoutFlag != 0;
    Info.AfterShow = [this] { AfterShow(); };
    Info.Attach = &attach;
}

void TfrAttachVideo::AfterShow() {
    if (Bar->VideoScreen()) Bar->VideoScreen()->show();
    Arrange();
    // A medium that cannot be played shows nothing; the bar reports nothing.
    if (m_attach && m_attach->PlayMode != TPlayMode::Manual) Bar->Play();
}

void TfrAttachVideo::PlaceParts() {
    const bool panel = !gbControl->isHidden();
    const int screenHeight = std::max(0, height() - (panel ? kControlGroupHeight : 0));
    pnlScreen->setGeometry(0, 0, width(), screenHeight);
    gbControl->setGeometry(0, screenHeight, width(), kControlGroupHeight);
    // Over the screen only while the bar shows, so that the bar stays usable.
    // Made last, the cover lies above the screen and the box.
    Cover->setGeometry(panel ? pnlScreen->geometry() : rect());
}

void TfrAttachVideo::Arrange() {
    if (!m_attach || m_arranging) return;
    m_arranging = true;
    PlaceParts();
    if (!m_measured) {
        // A size that cannot be measured leaves the stored one.
        const QSize size = Bar->VideoSize();
        if (size.width() > 0 && size.height() > 0) {
            m_attach->Width = size.width();
            m_attach->Height = size.height();
            m_measured = true;
        }
    }
    // Arrange runs on every tick of the bar: the screen is repainted only
    // when the picture's place changes, and then once.
    const std::optional<QRect> place = FittedRect();
    if (place && *place != Bar->DisplayRect()) {
        setUpdatesEnabled(false);
        Bar->SetDisplayRect(*place);
        setUpdatesEnabled(true);
    }
    m_arranging = false;
}

std::optional<QRect> TfrAttachVideo::FittedRect() const {
    const int PW = pnlScreen->width(), PH = pnlScreen->height();
    const int w = m_attach->Width, h = m_attach->Height;
    switch (m_attach->FitMode) {
        case TFitMode::Natural: return QRect((PW - w) / 2, (PH - h) / 2, w, h);
        case TFitMode::Stretch: return QRect(0, 0, PW, PH);
        case TFitMode::Proportional:
        default:
            if (h <= 0 || w <= 0 || PH <= 0) return std::nullopt;
            // Compared as PW / PH >= w / h without rounding.
            if (static_cast<long long>(PW) * h >= static_cast<long long>(w) * PH) {
                const int fw = static_cast<int>(static_cast<long long>(w) * PH / h);
                return QRect((PW - fw) / 2, 0, fw, PH);
            }
            const int fh = static_cast<int>(static_cast<long long>(h) * PW / w);
            return QRect(0, (PH - fh) / 2, PW, fh);
    }
}

void TfrAttachVideo::PlayState(bool playing) {
    Arrange();
    // Only an end of the medium starts it again, as for sounds.
    if (!playing && m_attach && m_attach->RepeatPlay != 0 && Bar->AtEnd()) Bar->Play();
}

void TfrAttachVideo::SetViewColor(const QColor& color) {
    TfrAttachView::SetViewColor(color);
    QPalette p = pnlScreen->palette();
    p.setColor(QPalette::Window, color);
    pnlScreen->setPalette(p);
}

void TfrAttachVideo::resizeEvent(QResizeEvent* event) {
    TfrCoveredView::resizeEvent(event);
    PlaceParts();
}


}  // namespace mirvex::ui
