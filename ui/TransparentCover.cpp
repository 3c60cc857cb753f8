// The cover paints nothing and keeps every mouse event from the controls
// beneath.
#include "TransparentCover.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace mirvex::ui {

// The two background attributes, with no auto-fill and an empty paintEvent, leave the cover
// invisible so the controls beneath stay in view.
TTransparentCover::TTransparentCover(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Tracking makes moves arrive even with no button held, so hovering is taken from the controls
    // beneath too.
    setMouseTracking(true);
}

// Each accepted mouse and wheel event stops here and never reaches the parent or the controls
// under the cover.
void TTransparentCover::mousePressEvent(QMouseEvent* event) { event->accept(); }
void TTransparentCover::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void TTransparentCover::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void TTransparentCover::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void TTransparentCover::wheelEvent(QWheelEvent* event) { event->accept(); }

}  // namespace mirvex::ui
