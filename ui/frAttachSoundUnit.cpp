// The sound viewer.
#include "frAttachSoundUnit.h"

#include <QVBoxLayout>

namespace mirvex::ui {

TfrAttachSound::TfrAttachSound(QWidget* parent) : TfrAttachView(parent) {
    setObjectName("frAttachSound");
    // No cover here: the box and the bar's panel pass their own mouse input on.
    gbControl = MakeControlGroup(this, Bar);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(gbControl);
    resize(width(), kControlGroupHeight);
    Bar->OnPlayState = [this](bool playing) { PlayState(playing); };
    Info.Load = [this](TAttach& attach) { Load(attach); };
    Info.Arrange = [this] { Arrange(); };
}

TfrAttachSound::~TfrAttachSound() {
    // The player lets the file go before it is deleted.
    Bar->OnPlayState = nullptr;
    Bar->OpenFile(QString());
    m_file.Remove();
}

void TfrAttachSound::Load(TAttach& attach) {
    m_attach = &attach;
    const QString path = m_file.Write(attach) ? QString::fromStdString(m_file.Path()) : QString();
    Bar->OpenFile(path);
    Info.Shown = attach.PlayMode == TPlayMode::AutoWithPanel || attach.PlayMode == TPlayMode::Manual;
    Info.Scalable = false;
    Info.NaturalWidth = 0;
    Info.NaturalHeight = kControlGroupHeight;
    Info.CanFloat = false;
    Info.Below = true;
    Info.HideText = attach.LayoutFlag != 0;
    Info.AfterShow = attach.PlayMode == TPlayMode::Manual ? std::function<void()>() : [this] { StartPlaying(); };
    Info.Attach = &attach;
}

void TfrAttachSound::StartPlaying() {
    // A medium that cannot be played stays silent; the bar reports nothing.
    Bar->Play();
}

void TfrAttachSound::PlayState(bool playing) {
    // Only an end of the medium starts it again: a sound that waits for the
    // user, or that the user stopped, stays stopped.
    if (!playing && m_attach && m_attach->RepeatPlay != 0 && Bar->AtEnd()) Bar->Play();
}

}  // namespace mirvex::ui
