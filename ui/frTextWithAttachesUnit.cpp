// The rich text with attachments frame: content, layout, selection and
// the mouse surface.
#include "frTextWithAttachesUnit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStyle>
#include <QTextCursor>
#include <algorithm>

#include "QtBridge.h"
#include "richtext/RichText.h"
#include "util/UtilsUnit.h"

namespace mirvex::ui {

// ------------------------------------------------------------------- cover

TCover::TCover(ICover* sink, QWidget* parent) : QWidget(parent), m_sink(sink) {
    // The cover's paintEvent is empty, and these attributes keep it from filling a background, so
    // the text beneath stays visible. Mouse tracking makes moves arrive with no button held, and
    // each one goes on to the sink as MouseMove.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
}

// Each press is accepted so that it stops here and does not also reach pnlArea or the frame.
// m_pressed remembers a left press so that the release can decide whether it was a click.
void TCover::mousePressEvent(QMouseEvent* event) {
    event->accept();
    m_pressed = event->button() == Qt::LeftButton;
    const QPoint p = event->position().toPoint();
    if (m_sink) m_sink->MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TCover::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const QPoint p = event->position().toPoint();
    // A click needs a left press, then a left release inside the cover's rect. If the user
    // presses, drags out and releases outside, the sink gets MouseUp but no Click. MouseUp is
    // always sent before Click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(p);
    m_pressed = false;
    if (!m_sink) return;
    m_sink->MouseUp(event->button(), event->modifiers(), p.x(), p.y());
    if (click) m_sink->Click();
}

void TCover::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPoint p = event->position().toPoint();
    if (m_sink) m_sink->MouseMove(event->modifiers(), p.x(), p.y());
}

// In the frame, WheelTarget is the text's vertical scroll bar. The wheel is sent there only while
// that bar is visible; otherwise it is ignored so that it travels on to the parents.
void TCover::wheelEvent(QWheelEvent* event) {
    if (WheelTarget && WheelTarget->isVisible()) {
        QCoreApplication::sendEvent(WheelTarget, event);
        event->accept();
        return;
    }
    event->ignore();
}

// Clearing m_pressed means the release that follows a double-click still reports MouseUp, but
// never a second Click.
void TCover::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    m_pressed = false;
    if (m_sink) m_sink->DblClick();
}

// ------------------------------------------------------------------ viewer

TfrAttachView::TfrAttachView(QWidget* parent) : QFrame(parent) {
    // Viewers start hidden; ShowContent shows only those whose Info.Shown is set, after the layout
    // has placed them.
    setAutoFillBackground(true);
    hide();
}

void TfrAttachView::SetViewColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

TfrCoveredView::TfrCoveredView(QWidget* parent) : TfrAttachView(parent) {
    // The view is its own cover's sink, so the cover's input comes back through the ICover
    // overrides below, with the cover as the sender.
    Cover = new TCover(this, this);
    Cover->setObjectName("Cover");
}

void TfrCoveredView::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    // Each override forwards only when its hook is set. The point is in the cover's coordinates,
    // and the frame's Forward methods map it into frame coordinates.
    if (Info.OnMouseDown) Info.OnMouseDown(Cover, button, shift, QPoint(x, y));
}
void TfrCoveredView::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (Info.OnMouseUp) Info.OnMouseUp(Cover, button, shift, QPoint(x, y));
}
void TfrCoveredView::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
    if (Info.OnMouseMove) Info.OnMouseMove(Cover, shift, QPoint(x, y));
}
void TfrCoveredView::DblClick() {
    if (Info.OnDblClick) Info.OnDblClick(Cover);
}
void TfrCoveredView::Click() {
    if (Info.OnClick) Info.OnClick(Cover);
}

// For example, (0, 0, 128) becomes (200, 200, 255), and the alpha is kept as it was.
QColor LightenedColor(const QColor& color) {
    QColor c(std::min(255, color.red() + 200), std::min(255, color.green() + 200), std::min(255, color.blue() + 200));
    c.setAlpha(color.alpha());
    return c;
}

// ------------------------------------------------------------------- frame

TfrTextWithAttaches::TfrTextWithAttaches(QWidget* parent) : QFrame(parent) {
    setObjectName("pnlMainLayer");
    setMouseTracking(true);
    // pnlArea is the inner area, inset by the border. It holds the text, the viewers and the
    // cover. The event filter catches mouse input on the parts of it that no child covers.
    pnlArea = new QWidget(this);
    pnlArea->setObjectName("pnlArea");
    pnlArea->setAutoFillBackground(true);
    pnlArea->setMouseTracking(true);
    pnlArea->installEventFilter(this);
    // The edit is display only: it takes no focus, allows no text interaction and shows no scroll
    // bars of its own. Relayout decides whether the vertical bar appears.
    reMain = new QTextEdit(pnlArea);
    reMain->setObjectName("reMain");
    reMain->setReadOnly(true);
    reMain->setFrameShape(QFrame::NoFrame);
    reMain->setFocusPolicy(Qt::NoFocus);
    reMain->setLineWrapMode(QTextEdit::WidgetWidth);
    reMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reMain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reMain->setTextInteractionFlags(Qt::NoTextInteraction);
    reMain->setUndoRedoEnabled(false);
    // The text's cover reports to the frame itself, and the wheel over the text scrolls the edit's
    // own bar.
    Cover = new TCover(this, pnlArea);
    Cover->setObjectName("Cover");
    Cover->WheelTarget = reMain->verticalScrollBar();
    // This sets m_outerColor and the interior colours before anything is shown.
    Select(false);
}

TfrTextWithAttaches::~TfrTextWithAttaches() {
    // Viewers go before the text they belong to, and never report back.
    DestroyViewers();
}

void TfrTextWithAttaches::DestroyViewers() {
    // Deleting a child also removes it from pnlArea, so Qt's later child cleanup does not delete
    // it a second time.
    for (TfrAttachView* v : Viewers) delete v;
    Viewers.clear();
}

void TfrTextWithAttaches::ShowContent(TTextWithAttaches* content) {
    Content = content;
    // For null content, only Content is cleared; the document, the viewers and the layout stay as
    // they were.
    if (!content) return;
    // The shown text is a copy: substitution must not change the record.
    QTextDocument* doc = reMain->document();
    richtext::ShowRichText(content->RichText, *doc);
    // A record that carries only its plain lines still shows its text.
    if (content->RichText.RtfData.empty() && !content->RichText.PlainText.empty())
        doc->setPlainText(FromCp1251(TrimTrailingCrLf(content->RichText.Text())));
    // Placeholders are replaced inside the document, working from a copy of the record's text; the
    // returned result is not used.
    if (Values) {
        TRTFText copy;
        copy.Assign(content->RichText);
        (void)richtext::SubstitutePlaceholders(*Values, copy, doc);
    }
    // Filling the document carried the edit's own cursor to the end; a
    // long text must open at its beginning, not scrolled to its last line.
    QTextCursor start(doc);
    start.movePosition(QTextCursor::Start);
    reMain->setTextCursor(start);
    reMain->verticalScrollBar()->setValue(0);
    // The old viewers go before the new ones are made, so Viewers only ever holds viewers for the
    // current content.
    DestroyViewers();
    if (!NoAttachments) {
        for (int i = 0; i < content->Attachments.Count(); ++i) {
            TAttach* attach = content->Attachments.Items(i);
            TfrAttachView* viewer = CreateAttachViewer(attach->Kind, pnlArea);
            // A kind with no viewer, such as kind 0, gets no viewer at all. Load runs with Attach
            // already set and fills in Shown, NaturalWidth and the other flags that the sort and
            // Relayout read.
            if (!viewer) continue;
            viewer->Info.Attach = attach;
            if (viewer->Info.Load) viewer->Info.Load(*attach);
            // The viewer's mouse input surfaces as the frame's own. The viewer's click and double
            // click become the frame's Click and DblClick.
            viewer->Info.OnMouseDown = [this](QWidget* s, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
                ForwardDown(s, b, m, p);
            };
            viewer->Info.OnMouseUp = [this](QWidget* s, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
                ForwardUp(s, b, m, p);
            };
            viewer->Info.OnMouseMove = [this](QWidget* s, Qt::KeyboardModifiers m, QPoint p) { ForwardMove(s, m, p); };
            viewer->Info.OnClick = [this](QWidget*) { Click(); };
            viewer->Info.OnDblClick = [this](QWidget*) { DblClick(); };
            Viewers.push_back(viewer);
        }
    }
    // Viewers that are shown and cannot float move ahead of floating ones;
    // the order stays otherwise.
    for (bool swapped = true; swapped;) {
        // This is a bubble pass that swaps only adjacent pairs. [F1, N, F2] becomes [N, F1, F2]. A
        // hidden viewer between two others blocks the swap, so [F, hidden, N] stays as it is.
        swapped = false;
        for (std::size_t i = 0; i + 1 < Viewers.size(); ++i) {
            const AttachViewInfo& a = Viewers[i]->Info;
            const AttachViewInfo& b = Viewers[i + 1]->Info;
            if (a.Shown && a.CanFloat && b.Shown && !b.CanFloat) {
                std::swap(Viewers[i], Viewers[i + 1]);
                swapped = true;
            }
        }
    }
    // Geometry is set before viewers are shown. Each viewer then gets show, Arrange and AfterShow
    // in turn, in layout order.
    Relayout();
    for (TfrAttachView* v : Viewers) {
        if (v->Info.Shown) v->show();
        if (v->Info.Arrange) v->Info.Arrange();
        if (v->Info.AfterShow) v->Info.AfterShow();
    }
    // PlaceCover reads the edit's geometry and m_textScrolls, so it must come after Relayout.
    // Select(false) also passes the interior colour on to the new viewers.
    PlaceCover();
    Select(false);
}

void TfrTextWithAttaches::Relayout() {
    // Coordinates below are within pnlArea. For example, a width of 300 gives an areaWidth of 290,
    // since kBorder is 10.
    const int width = std::max(0, this->width());
    const int areaWidth = std::max(0, width - kBorder);
    const int L0 = 0, T = 0, X = areaWidth;
    int L = L0;

    // A single viewer with HideText hides the text, even if that viewer is not shown. Without
    // text, no viewer floats.
    bool textShown = true;
    for (const TfrAttachView* v : Viewers)
        if (v->Info.HideText) textShown = false;

    // The first viewer that will float reserves its width beside the text.
    const auto canFloat = [&](const AttachViewInfo& info, bool floatedAlready) {
        // With an areaWidth of 290, a viewer floats only if its NaturalWidth is below 116.
        return textShown && !floatedAlready && info.CanFloat && info.NaturalWidth < 0.4 * areaWidth;
    };
    int reserve = 0;
    for (const TfrAttachView* v : Viewers)
        if (v->Info.Shown && canFloat(v->Info, false)) {
            // The 8 is a 4-pixel margin on each side. With a 100-wide floater in a 290 area, the
            // text width is 182.
            reserve = v->Info.NaturalWidth + 8;
            break;
        }

    QRect text;
    int textHeight = 0, used = 0;
    if (textShown) {
        const int textWidth = std::max(0, X - L - reserve);
        // The text height is measured at its final width, before any viewer is placed.
        textHeight = richtext::RichTextContentHeight(*reMain->document(), textWidth);
        text = QRect(0, 0, textWidth, textHeight);
        used = textHeight;
    }

    // below holds the viewers already placed after the text. When something above them grows or
    // shrinks, they shift by the same amount.
    std::vector<TfrAttachView*> below;
    const auto moveBelow = [&](int dy) {
        for (TfrAttachView* v : below) v->move(v->x(), v->y() + dy);
    };
    // A scalable viewer shrinks with its width but never grows. A 200x100 natural size gives a
    // height of 75 at width 150 and stays 100 at width 400. The long long keeps the product from
    // overflowing.
    const auto naturalHeight = [](const AttachViewInfo& info, int w) {
        if (info.Scalable && info.NaturalWidth > 0)
            return std::min(info.NaturalHeight, static_cast<int>(static_cast<long long>(info.NaturalHeight) * w / info.NaturalWidth));
        return info.NaturalHeight;
    };
    bool floated = false, anyAbove = false, floaterAsTallAsText = false;
    int aboveBottom = T;  // viewers above the text stack from the top
    for (TfrAttachView* v : Viewers) {
        const AttachViewInfo& info = v->Info;
        if (!info.Shown) continue;
        if (canFloat(info, floated)) {
            floated = true;
            // A bound of 0 is no bound.
            int h = info.NaturalHeight;
            // With MaxHeight 200 and MinHeight 50, h ends up between 40 and 190. The minimum is
            // applied last, so it wins. Without AutoHeight, a natural height that was clipped is
            // restored.
            if (MaxHeight > 0) h = std::min(h, MaxHeight - kBorder);
            h = std::max(h, MinHeight - kBorder);
            if (!AutoHeight && info.NaturalHeight > h) h = info.NaturalHeight;
            h = std::max(0, h);
            const int w = info.NaturalWidth;
            v->setGeometry(L + 4, T + 4, w, h);
            // Later viewers start at L, so they sit beside the floater and are narrower by w + 8.
            L = L + w + 8;
            text.moveLeft(w + 8);
            // The area grows only by how far the floater and its margin reach past the text. Text
            // 60 high and a floater 100 high give a growth of 48.
            const int grow = std::max(h + 8, textHeight) - textHeight;
            used += grow;
            moveBelow(grow);
            if (h >= textHeight) floaterAsTallAsText = true;
        } else if (!info.Below) {
            anyAbove = true;
            const int w = X - L - 8;
            const int natural = naturalHeight(info, w);
            int h = natural;
            // With MaxHeight 300 and text 150 high, room is 300 - 150 - 8 - 10 = 132. A natural
            // height of 200 then gives min(max(132, 100), 200) = 132. With no MaxHeight, room
            // equals natural, so h equals natural.
            if (AutoHeight) {
                const int room = MaxHeight > 0 ? MaxHeight - textHeight - 8 - kBorder : natural;
                h = std::min(std::max(room, natural / 2), natural);
            }
            h = std::max(0, h);
            // Viewers above the text stack down from the top, and the text and the viewers below
            // move down past each one.
            v->setGeometry(L + 4, aboveBottom + 4, std::max(0, w), h);
            aboveBottom += h + 8;
            text.moveTop(aboveBottom);
            used += h + 8;
            moveBelow(h + 8);
        } else {
            const int w = X - L - 8;
            const int h = std::max(0, naturalHeight(info, w));
            // A viewer below is placed at the current end of the content, after everything laid
            // out so far.
            v->setGeometry(L + 4, used + 4, std::max(0, w), h);
            below.push_back(v);
            used += h + 8;
        }
    }

    bool scrollBar = false;
    // The height is capped only when a maximum is set and exceeded, and there is a viewer above
    // the text or no floater as tall as the text. With MaxHeight 200 the limit is 190. If used is
    // 250, the excess is 60: the text shrinks by 60 and scrolls, and the viewers below move up by
    // 60.
    if (MaxHeight > kBorder && used > MaxHeight - kBorder && (anyAbove || !floaterAsTallAsText)) {
        const int excess = used - (MaxHeight - kBorder);
        text.setHeight(std::max(0, text.height() - excess));
        scrollBar = textShown;
        moveBelow(-excess);
        used = MaxHeight - kBorder;
    }
    // With MinHeight 100 the minimum is 90. If used is 60, the text is stretched by 30 and the
    // viewers below move down by 30.
    if (used < MinHeight - kBorder) {
        const int grow = MinHeight - kBorder - used;
        text.setHeight(text.height() + grow);
        moveBelow(grow);
        used = MinHeight - kBorder;
    }

    m_textScrolls = scrollBar;
    reMain->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    reMain->setGeometry(text);
    reMain->setVisible(textShown);
    // pnlArea sits kBorder / 2 = 5 pixels in from the top and the left.
    resize(width, used + kBorder);
    pnlArea->setGeometry(kBorder / 2, kBorder / 2, areaWidth, used);
}

void TfrTextWithAttaches::PlaceCover() {
    // isVisibleTo is checked against pnlArea, so the answer is right even while the frame itself
    // is hidden.
    Cover->setVisible(reMain->isVisibleTo(pnlArea));
    QRect r = reMain->geometry();
    // The scroll bar stays uncovered and usable.
    if (m_textScrolls || reMain->verticalScrollBar()->isVisibleTo(reMain))
        r.setWidth(std::max(0, r.width() - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
    Cover->setGeometry(r);
    Cover->raise();
}

void TfrTextWithAttaches::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Only the inner area follows; the layout is made when content is shown.
    pnlArea->setGeometry(kBorder / 2, kBorder / 2, std::max(0, width() - kBorder), std::max(0, height() - kBorder));
}

void TfrTextWithAttaches::SetInteriorColor(const QColor& color) {
    QPalette p = pnlArea->palette();
    p.setColor(QPalette::Window, color);
    pnlArea->setPalette(p);
    QPalette t = reMain->palette();
    t.setColor(QPalette::Base, color);
    reMain->setPalette(t);
    // The viewport paints the text's background, so it needs the Base colour as well as the edit.
    reMain->viewport()->setPalette(t);
    for (TfrAttachView* v : Viewers) v->SetViewColor(color);
}

void TfrTextWithAttaches::Select(bool on) {
    if (on) {
        m_outerColor = SelectionColor;
        SetInteriorColor(LightenedColor(SelectionColor));
    } else {
        // When unselected, the outer band takes the application's Button colour and the interior
        // its Base colour.
        m_outerColor = QApplication::palette().color(QPalette::Button);
        SetInteriorColor(QApplication::palette().color(QPalette::Base));
    }
    update();
}

// Selection is read back by comparing the outer colour with SelectionColor, not kept as a separate
// flag.
bool TfrTextWithAttaches::IsSelected() const { return m_outerColor == SelectionColor; }

void TfrTextWithAttaches::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // pnlArea fills its own interior on top of this, so only the border band keeps the outer
    // colour.
    painter.fillRect(rect(), m_outerColor);
    // The lowered inner bevel around the inner area.
    const QRect inner = pnlArea->geometry().adjusted(-kBevelWidth, -kBevelWidth, 0, 0);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(inner.bottomLeft() + QPoint(0, 1), inner.bottomRight() + QPoint(1, 1));
    painter.drawLine(inner.topRight() + QPoint(1, 0), inner.bottomRight() + QPoint(1, 1));
}

// ---------------------------------------------------------- mouse surface

void TfrTextWithAttaches::ForwardDown(QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint p) {
    // The sender must be a descendant of the frame for mapTo to work; the cover, pnlArea and
    // viewer covers all are. A point the frame received itself is passed on as it is.
    if (OnMouseDown) OnMouseDown(this, button, shift, sender == this ? p : sender->mapTo(this, p));
}
void TfrTextWithAttaches::ForwardUp(QWidget* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint p) {
    if (OnMouseUp) OnMouseUp(this, button, shift, sender == this ? p : sender->mapTo(this, p));
}
void TfrTextWithAttaches::ForwardMove(QWidget* sender, Qt::KeyboardModifiers shift, QPoint p) {
    if (OnMouseMove) OnMouseMove(this, shift, sender == this ? p : sender->mapTo(this, p));
}

void TfrTextWithAttaches::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    // Input from the text's cover is raised with the cover as its sender, so the point is mapped
    // from cover coordinates.
    ForwardDown(Cover, button, shift, QPoint(x, y));
}
void TfrTextWithAttaches::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    ForwardUp(Cover, button, shift, QPoint(x, y));
}
void TfrTextWithAttaches::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
    ForwardMove(Cover, shift, QPoint(x, y));
}
void TfrTextWithAttaches::DblClick() {
    if (OnDblClick) OnDblClick(this);
}
void TfrTextWithAttaches::Click() {
    if (OnClick) OnClick(this);
}

void TfrTextWithAttaches::mousePressEvent(QMouseEvent* event) {
    // The frame's own events come from the border band outside pnlArea. m_areaPressed is shared
    // with the pnlArea filter below.
    m_areaPressed = event->button() == Qt::LeftButton;
    ForwardDown(this, event->button(), event->modifiers(), event->position().toPoint());
}
void TfrTextWithAttaches::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_areaPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_areaPressed = false;
    ForwardUp(this, event->button(), event->modifiers(), event->position().toPoint());
    if (click) Click();
}
void TfrTextWithAttaches::mouseMoveEvent(QMouseEvent* event) {
    ForwardMove(this, event->modifiers(), event->position().toPoint());
}
void TfrTextWithAttaches::mouseDoubleClickEvent(QMouseEvent*) {
    m_areaPressed = false;
    DblClick();
}

bool TfrTextWithAttaches::eventFilter(QObject* watched, QEvent* event) {
    // Mouse events on pnlArea's uncovered gaps are consumed, with their points in pnlArea
    // coordinates. All other events and objects go to the base filter.
    if (watched != pnlArea) return QFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            m_areaPressed = e->button() == Qt::LeftButton;
            ForwardDown(pnlArea, e->button(), e->modifiers(), e->position().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            const bool click = m_areaPressed && e->button() == Qt::LeftButton && pnlArea->rect().contains(e->position().toPoint());
            m_areaPressed = false;
            ForwardUp(pnlArea, e->button(), e->modifiers(), e->position().toPoint());
            if (click) Click();
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            ForwardMove(pnlArea, e->modifiers(), e->position().toPoint());
            return true;
        }
        case QEvent::MouseButtonDblClick:
            m_areaPressed = false;
            DblClick();
            return true;
        default: return QFrame::eventFilter(watched, event);
    }
}

}  // namespace mirvex::ui
