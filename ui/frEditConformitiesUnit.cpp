// The conformity editor.
#include "frEditConformitiesUnit.h"

#include <QApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <set>

#include "util/Cp1251.h"
#include "util/Strings.h"

namespace mirvex::ui {

// The content widget: items are its children; links are drawn on it after
// its own paint, in the gap between the columns.
class TConformityCanvas : public QWidget {
public:
    // The canvas is created without a parent; setWidget in the editor's constructor reparents it
    // into the scroll area, and the owner pointer is kept only so that painting can call back into
    // the editor.
    TConformityCanvas(TfrEditConformities* owner) : QWidget(nullptr), m_owner(owner) {}

protected:
    // Only the links are drawn here. The item frames are child widgets, so they paint over this
    // background, and the lines stay visible only because they run in the gap between the two
    // columns.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_owner->PaintLinks(painter);
    }

private:
    TfrEditConformities* m_owner;
};

// Both the list and the ident are padded with a blank on each side, so " 1 " matches only a whole
// ident. With links "1 12" and ident "1", s is " 1 12 " and the match is removed, leaving "12".
// With links "2" and ident "3", the result is "2 3".
std::string ToggleLink(const std::string& links, const std::string& ident) {
    // Built by appending: gcc 12 misreports operator+ chains here.
    std::string s(1, ' ');
    s.append(links).push_back(' ');
    std::string p(1, ' ');
    p.append(ident).push_back(' ');
    const std::string upperP = UpperCase1251(p);
    std::string upper = UpperCase1251(s);
    // The search runs on upper-cased copies, so case is ignored. Erasing the same span from s and
    // from upper keeps the positions found in upper valid for s.
    if (upper.find(upperP) != std::string::npos) {
        // Every occurrence goes, each leaving its first blank behind.
        for (std::size_t at = upper.find(upperP); at != std::string::npos; at = upper.find(upperP, at)) {
            s.erase(at + 1, p.size() - 1);
            upper.erase(at + 1, p.size() - 1);
        }
    } else {
        // S already ends with a blank: one is enough between links.
        s.append(ident).push_back(' ');
    }
    // Trim drops the padding blanks together with any blank left by an erase.
    return Trim(s);
}

// The scroll bar's width is read once, because Build subtracts it from the content width so that
// items never sit under the scroll bar.
TfrEditConformities::TfrEditConformities(QWidget* parent) : QScrollArea(parent) {
    setObjectName("frEditConformities");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBarWidth = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Items may grow to half the primary screen's height, or 384 px when no screen is reported.
    ItemMaxHeight = (screen ? screen->geometry().height() : 768) / 2;
    m_content = new TConformityCanvas(this);
    m_content->setObjectName("pnlItems");
    setWidget(m_content);
    // The content is not resized by the scroll area; Build alone sets its width and height.
    setWidgetResizable(false);
}

// The frames are children of the content widget, so deleting them here also removes them from it.
TfrEditConformities::~TfrEditConformities() {
    for (TfrTextWithAttaches* f : ItemFrames) delete f;
    ItemFrames.clear();
}

// The pointer is stored, not owned, and the columns are rebuilt at once. A null pointer leaves an
// empty content of 20 px.
void TfrEditConformities::SetAnswers(TTestAnswers* answers) {
    ConformityItems = answers;
    Build();
}

namespace {

// This converts an 8-bit sRGB channel to linear light, using the threshold and exponent of the
// WCAG relative luminance formula.
double Linear(double channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
    return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
}

}  // namespace

// With the 0.05 offsets, black against white gives 1.05 / 0.05 = 21, and a colour against itself
// gives 1.
double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ContrastingColor(int hue, const QColor& background, double ratio) {
    // Towards black on a light background, towards white on a dark one:
    // one of the two always reaches 3:1, so the walk ends there at worst.
    const bool darker = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background);
    // The walk starts at mid lightness with saturation 220 and steps by 8: down to 0 on a light
    // background, or up to 248 on a dark one. The hue is wrapped into 0..359 first, so -30 becomes
    // 330.
    for (int lightness = 128; lightness >= 0 && lightness <= 255; lightness += darker ? -8 : 8) {
        const QColor c = QColor::fromHsl(((hue % 360) + 360) % 360, 220, lightness);
        // Whole 8-bit channels, as the screen shows them.
        if (ContrastRatio(c, background) >= ratio) return QColor(c.red(), c.green(), c.blue());
    }
    // Reached only when no step met the ratio. The upward walk stops at 248, so pure white is
    // never tried inside the loop.
    return darker ? QColor(Qt::black) : QColor(Qt::white);
}

// Right items store the hue -1, so they and out-of-range indices get an invalid QColor.
QColor TfrEditConformities::LineColor(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_lineHues.size() || m_lineHues[static_cast<std::size_t>(index)] < 0)
        return QColor();
    // The background is read when drawing: the test's colour may come after
    // the items.
    return ContrastingColor(m_lineHues[static_cast<std::size_t>(index)], m_content->palette().color(QPalette::Window));
}

// Every call deletes and recreates all frames and draws new random hues, so the line colours
// change on each rebuild, including those caused by resizes.
void TfrEditConformities::Build() {
    for (TfrTextWithAttaches* f : ItemFrames) delete f;
    ItemFrames.clear();
    m_lineHues.clear();
    // The scroll position is saved and put back once the content has its new height; QScrollBar
    // clamps it if the content has become shorter.
    const int scroll = verticalScrollBar()->value();
    verticalScrollBar()->setValue(0);
    const int viewWidth = width();
    m_content->resize(std::max(0, viewWidth - ScrollBarWidth), m_content->height());
    ContentHeight = 10;
    if (ConformityItems) {
        // Items without an identifier get the smallest free positive number.
        std::set<std::string> used;
        for (const auto& item : *ConformityItems) used.insert(Trim(item->Conformity.Ident));
        for (const auto& item : *ConformityItems) {
            if (!Trim(item->Conformity.Ident).empty()) continue;
            int n = 1;
            while (used.count(IntToStr(n))) ++n;
            item->Conformity.Ident = IntToStr(n);
            used.insert(item->Conformity.Ident);
        }
        // Each column gets half of the width left after the gap, the scroll bar and 10 px margins
        // on both sides. With width 600, Gap 100 and a 16 px scroll bar, itemWidth is 232: left
        // items sit at x 10 and right items at x 342.
        const int itemWidth = (viewWidth - Gap - ScrollBarWidth - 20) / 2;
        int leftTop = 10, rightTop = 10;
        for (const auto& item : *ConformityItems) {
            auto* frame = new TfrTextWithAttaches(m_content);
            frame->NoAttachments = !ShowAttachments;
            frame->resize(std::max(0, itemWidth), 30);
            frame->SelectionColor = QColor(0, 128, 0);
            frame->MinHeight = 30;
            frame->MaxHeight = ItemMaxHeight;
            frame->Values = Values;
            frame->ShowContent(item.get());
            frame->OnMouseDown = [this](TfrTextWithAttaches* f, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
                ItemPressed(f);
            };
            // A quick second click arrives as a double click in place of its
            // press: it counts as a click all the same.
            frame->OnDblClick = [this](TfrTextWithAttaches* f) { ItemPressed(f); };
            // Each column stacks its items in answer order with no spacing, starting from the
            // frame's height after ShowContent.
            if (item->Conformity.IsLeft) {
                frame->move(10, leftTop);
                leftTop = frame->y() + frame->height();
                // m_lineHues grows with ItemFrames, one entry per answer, so an answer index also
                // indexes its hue and its frame.
                m_lineHues.push_back(static_cast<int>(QRandomGenerator::global()->bounded(360)));
            } else {
                frame->move(itemWidth + Gap + 10, rightTop);
                rightTop = frame->y() + frame->height();
                m_lineHues.push_back(-1);
            }
            frame->show();
            ItemFrames.push_back(frame);
            ContentHeight = std::max(ContentHeight, frame->y() + frame->height());
        }
    }
    // The content height gets a 10 px bottom margin to match the top one.
    m_content->resize(m_content->width(), ContentHeight + 10);
    verticalScrollBar()->setValue(scroll);
    // This resize can re-enter resizeEvent; when it comes from there, LayoutLock is already set,
    // so it does not rebuild again.
    if (FitHeight) resize(width(), ContentHeight + 10);
    m_content->update();
}

void TfrEditConformities::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // LayoutLock starts true, so resizes made while the owner lays out the editor do nothing until
    // the lock is cleared.
    if (LayoutLock) return;
    LayoutLock = true;
    Build();
    LayoutLock = false;
    viewport()->update();
}

// The frame's position in ItemFrames is also its answer's index, because Build creates one frame
// per answer in order.
void TfrEditConformities::ItemPressed(TfrTextWithAttaches* frame) {
    if (LinksReadOnly || !ConformityItems) return;
    const auto it = std::find(ItemFrames.begin(), ItemFrames.end(), frame);
    if (it == ItemFrames.end()) return;
    TTestAnswer* item = ConformityItems->Items(static_cast<int>(it - ItemFrames.begin()));
    if (!item) return;
    if (item->Conformity.IsLeft) {
        // A left item becomes the only selected frame; right frames are deselected and are never
        // selected by this code.
        for (TfrTextWithAttaches* f : ItemFrames) f->Select(f == frame);
        return;
    }
    // A right item toggles its ident in the Links of the selected left item. If no left item is
    // selected, the click has no effect.
    for (std::size_t i = 0; i < ItemFrames.size(); ++i) {
        TTestAnswer* left = ConformityItems->Items(static_cast<int>(i));
        if (!left || !left->Conformity.IsLeft || !ItemFrames[i]->IsSelected()) continue;
        left->Conformity.Links = ToggleLink(left->Conformity.Links, item->Conformity.Ident);
        m_content->update();
        return;
    }
}

void TfrEditConformities::PaintLinks(QPainter& painter) {
    if (!ConformityItems) return;
    // Taking the smaller of the two counts keeps the frame index in range if the answers and
    // frames ever differ in number.
    const int count = std::min<int>(ConformityItems->Count(), static_cast<int>(ItemFrames.size()));
    for (int i = 0; i < count; ++i) {
        const TTestAnswer* left = ConformityItems->Items(i);
        if (!left->Conformity.IsLeft) continue;
        const QRect from = ItemFrames[static_cast<std::size_t>(i)]->geometry();
        painter.setPen(QPen(LineColor(i), 2));
        for (const std::string& piece : SplitAtBlanks(left->Conformity.Links + " ")) {
            // Empty pieces, such as those from repeated blanks, are skipped.
            if (piece.empty()) continue;
            for (int j = 0; j < count; ++j) {
                const TTestAnswer* right = ConformityItems->Items(j);
                if (right->Conformity.IsLeft || Trim(right->Conformity.Ident) != piece) continue;
                const QRect to = ItemFrames[static_cast<std::size_t>(j)]->geometry();
                // The line runs from 4 px right of the left item to 3 px left of the right item,
                // at each item's vertical centre. Only the first right item with that ident is
                // drawn.
                painter.drawLine(QPoint(from.right() + 1 + 3, from.center().y()), QPoint(to.left() - 3, to.center().y()));
                break;
            }
        }
    }
}

}  // namespace mirvex::ui
