// Invisible covers over other controls: TTransparentCover shows what lies
// beneath and takes its mouse input (the testing window lays one over the
// question list when the user may not move between questions).
#pragma once

#include <QWidget>

namespace mirvex::ui {

class TTransparentCover : public QWidget {
public:
    explicit TTransparentCover(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace mirvex::ui
