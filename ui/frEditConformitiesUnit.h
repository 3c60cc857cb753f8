// The conformity editor: the items of a conformity question in two
// columns, left items linked to right items by clicking, each link drawn
// as a line in its left item's colour. Read-only it shows stored links.
#pragma once

#include <QColor>
#include <QScrollArea>
#include <vector>

#include "frTextWithAttachesUnit.h"
#include "model/TestQuestion.h"

namespace mirvex::ui {

class TfrEditConformities : public QScrollArea {
public:
    explicit TfrEditConformities(QWidget* parent = nullptr);
    ~TfrEditConformities() override;

    // Not owned; the user's links are written into their Links.
    TTestAnswers* ConformityItems = nullptr;
    const TVariableValues* Values = nullptr;
    bool LinksReadOnly = false;
    bool FitHeight = false;
    bool ShowAttachments = false;
    // While set, a resize does not rebuild the columns.
    bool LayoutLock = true;
    int Gap = 100;
    int ScrollBarWidth;
    int ItemMaxHeight;
    // Owned through the content widget, in answer order.
    std::vector<TfrTextWithAttaches*> ItemFrames;
    int ContentHeight = 0;

    // Rebuilds the columns for these items; null empties the editor.
    void SetAnswers(TTestAnswers* answers);
    // The line colour of the item at `index` (left items only): its own
    // random hue, at a lightness that stands out against the editor's
    // background by a contrast of at least 3:1.
    QColor LineColor(int index) const;
    // The content widget the items and the lines are drawn on.
    QWidget* Content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TConformityCanvas;
    void Build();
    void ItemPressed(TfrTextWithAttaches* frame);
    void PaintLinks(QPainter& painter);

    QWidget* m_content;
    std::vector<int> m_lineHues;  // -1 for right items
};

// The blank-separated link list after a click on the right item `ident`:
// an ident already there (compared ignoring letter case) is removed
// everywhere it occurs, otherwise it is appended; the result is trimmed.
std::string ToggleLink(const std::string& links, const std::string& ident);

// The contrast ratio of two colours by their relative luminance, from 1
// (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// A colour of hue `hue` (0..359) whose contrast with `background` is at
// least `ratio`, as saturated as that allows.
QColor ContrastingColor(int hue, const QColor& background, double ratio = 3.0);

}  // namespace mirvex::ui
