// The rich text with attachments frame: a read-only rich text with one
// viewer per attachment around it, sized to its content between a minimum
// and a maximum height, with $name$ values substituted, and turned into one
// clickable surface that can be shown as selected. Also the two contracts
// between the frame and its viewers: the mouse cover (TCover reporting to
// an ICover sink) and the viewer descriptor AttachViewInfo.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTextEdit>
#include <functional>
#include <vector>

#include "model/TextWithAttaches.h"
#include "model/VariableValues.h"

namespace mirvex::ui {

// Where a cover sends the mouse input it takes; coordinates are the
// cover's own.
class ICover {
public:
    virtual ~ICover() = default;
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) = 0;
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) = 0;
    virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y) = 0;
    virtual void DblClick() = 0;
    virtual void Click() = 0;
};

// A control that paints nothing, so that what lies beneath shows through,
// and hands its mouse input to its sink. A click is a press and a release
// of the left button inside the cover.
class TCover : public QWidget {
public:
    TCover(ICover* sink, QWidget* parent);
    ICover* Sink() const { return m_sink; }
    // Where the wheel scrolls what lies under the cover (a scroll bar); the
    // wheel goes on to the cover's parents while it is hidden or unset.
    QPointer<QWidget> WheelTarget;

protected:
    void paintEvent(QPaintEvent*) override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    ICover* m_sink;
    bool m_pressed = false;
};

// Mouse hooks with the widget that received the event and the point in
// that widget's coordinates.
using TViewMouseHook = std::function<void(QWidget* sender, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)>;
using TViewMoveHook = std::function<void(QWidget* sender, Qt::KeyboardModifiers, QPoint)>;
using TViewNotifyHook = std::function<void(QWidget* sender)>;

// What the frame knows of a viewer, filled by the viewer's Load.
struct AttachViewInfo {
    std::function<void(TAttach& attach)> Load;
    std::function<void()> Arrange;
    bool Shown = false;
    bool Scalable = false;
    int NaturalWidth = 0;
    int NaturalHeight = 0;
    bool CanFloat = false;
    bool Below = false;
    bool HideText = false;
    std::function<void()> AfterShow;
    TViewMouseHook OnMouseDown;
    TViewMouseHook OnMouseUp;
    TViewMoveHook OnMouseMove;
    TViewNotifyHook OnClick;
    TViewNotifyHook OnDblClick;
    TAttach* Attach = nullptr;
};

// The base of every attachment viewer: a frame carrying its descriptor and
// taking the frame's interior colour.
class TfrAttachView : public QFrame {
public:
    explicit TfrAttachView(QWidget* parent);
    AttachViewInfo Info;
    virtual void SetViewColor(const QColor& color);
};

// A viewer whose content lies under a cover: the cover's mouse input goes
// on through the descriptor's hooks, with the cover as the sender.
class TfrCoveredView : public TfrAttachView, public ICover {
public:
    explicit TfrCoveredView(QWidget* parent);
    TCover* Cover = nullptr;

    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y) override;
    void DblClick() override;
    void Click() override;
};

// A viewer for an attachment of the given kind; null for kind 0.
TfrAttachView* CreateAttachViewer(TAttachKind kind, QWidget* parent);

// The colour a selected frame shows inside: each of red, green and blue
// raised by 200, at most 255.
QColor LightenedColor(const QColor& color);

class TfrTextWithAttaches : public QFrame, public ICover {
public:
    explicit TfrTextWithAttaches(QWidget* parent = nullptr);
    ~TfrTextWithAttaches() override;

    // Not owned. Viewers may write what they measure into the attachments.
    TTextWithAttaches* Content = nullptr;
    const TVariableValues* Values = nullptr;
    bool AutoHeight = false;
    bool NoAttachments = false;
    int MinHeight = 0;  // 0: no bound
    int MaxHeight = 0;  // 0: no bound
    QColor SelectionColor = QColor(0, 0, 0);
    // Owned through the inner area, in layout order.
    std::vector<TfrAttachView*> Viewers;

    void ShowContent(TTextWithAttaches* content);
    void Select(bool on);
    bool IsSelected() const;

    // The vertical space the frame's edges take: four bevels and two borders.
    static constexpr int kBevelWidth = 1;
    static constexpr int kBorderWidth = 3;
    static constexpr int kBorder = 4 * kBevelWidth + 2 * kBorderWidth;

    // The frame's own mouse events, in its coordinates.
    std::function<void(TfrTextWithAttaches*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
    std::function<void(TfrTextWithAttaches*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;
    std::function<void(TfrTextWithAttaches*, Qt::KeyboardModifiers, QPoint)> OnMouseMove;
    std::function<void(TfrTextWithAttaches*)> OnClick;
    std::function<void(TfrTextWithAttaches*)> OnDblClick;

    QWidget* pnlArea = nullptr;
    QTextEdit* reMain = nullptr;
    TCover* Cover = nullptr;

    // ICover: the text cover's input, raised as the frame's own.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y) override;
    void DblClick() override;
    void Click() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DestroyViewers();
    void Relayout();
    void PlaceCover();
    void SetInteriorColor(const QColor& color);
    void ForwardDown(QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint p);
    void ForwardUp(QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint p);
    void ForwardMove(QWidget* sender, Qt::KeyboardModifiers shift, QPoint p);

    QColor m_outerColor;
    bool m_areaPressed = false;
    // The layout gave the text a scroll bar. Decided by the layout, since a
    // frame laid out while hidden has not shown its scroll bar yet.
    bool m_textScrolls = false;
};

}  // namespace mirvex::ui
