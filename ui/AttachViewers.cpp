// Which viewer shows which kind of attachment. Sound, video and embedded
// documents get a viewer that takes its place in the layout and shows
// nothing.
#include <QMouseEvent>

#include "frAttachPictureUnit.h"
#include "frTextWithAttachesUnit.h"

namespace mirvex::ui {
namespace {

// Holds the place of an attachment that cannot be played here.
class TfrAttachBlank : public TfrAttachView {
public:
    explicit TfrAttachBlank(QWidget* parent) : TfrAttachView(parent) {
        setObjectName("frAttachBlank");
        Info.Load = [this](TAttach& attach) { Load(attach); };
        Info.Arrange = [] {};
    }

    void Load(TAttach& attach) {
        const bool panel = attach.PlayMode != TPlayMode::AutoNoPanel;
        constexpr int kControlGroupHeight = 72;
        Info.Shown = Info.Scalable = Info.CanFloat = Info.Below = false;
        Info.NaturalWidth = Info.NaturalHeight = 0;
        Info.Attach = &attach;
        Info.HideText = attach.LayoutFlag != 0;
        switch (attach.Kind) {
            case TAttachKind::Sound:
                Info.Shown = panel;
                Info.NaturalHeight = kControlGroupHeight;
                Info.Below = true;
                break;
            case TAttachKind::Video:
                Info.Shown = true;
                Info.Scalable = true;
                Info.NaturalWidth = attach.Width;
                Info.NaturalHeight = attach.Height + (panel ? kControlGroupHeight : 0);
                Info.CanFloat = !panel;
                Info.Below = panel;
                break;
            default:
                Info.Shown = true;
                Info.Scalable = attach.FitMode != TFitMode::Natural;
                Info.NaturalWidth = attach.Width;
                Info.NaturalHeight = attach.Height;
                Info.CanFloat = true;
                break;
        }
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        m_pressed = e->button() == Qt::LeftButton;
        if (Info.OnMouseDown) Info.OnMouseDown(this, e->button(), e->modifiers(), e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const bool click = m_pressed && rect().contains(e->position().toPoint());
        m_pressed = false;
        if (Info.OnMouseUp) Info.OnMouseUp(this, e->button(), e->modifiers(), e->position().toPoint());
        if (click && Info.OnClick) Info.OnClick(this);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (Info.OnMouseMove) Info.OnMouseMove(this, e->modifiers(), e->position().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        if (Info.OnDblClick) Info.OnDblClick(this);
    }

private:
    bool m_pressed = false;
};

}  // namespace

TfrAttachView* CreateAttachViewer(TAttachKind kind, QWidget* parent) {
    switch (kind) {
        case TAttachKind::Picture: return new TfrAttachPicture(parent);
        case TAttachKind::Sound:
        case TAttachKind::Video:
        case TAttachKind::Ole: return new TfrAttachBlank(parent);
        default: return nullptr;
    }
}

}  // namespace mirvex::ui
