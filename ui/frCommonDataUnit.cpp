// Shared pictures, drawn from the program's own SVG resources.
#include "frCommonDataUnit.h"

#include <QPainter>
#include <QSvgRenderer>

namespace mirvex::ui {
namespace {

// The SVG is drawn scaled over the whole square pixmap; any part it leaves unpainted stays
// transparent.
QPixmap Render(const char* name, int size) {
    QSvgRenderer renderer(QStringLiteral(":/ui/pictures/%1.svg").arg(QLatin1String(name)));
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

}  // namespace

QPixmap QuestPicture(int index) {
    // Indexes 1 to 3 share one picture, so the list never shows how well a question was answered.
    static const char* const names[kQuestPictureCount] = {"quest-unvisited", "quest-answered", "quest-answered",
                                                          "quest-answered",  "quest-skipped",  "quest-current",
                                                          "quest-hidden"};
    // An index outside 0 to 6 gives a null pixmap instead of reading past the array.
    if (index < 0 || index >= kQuestPictureCount) return QPixmap();
    return Render(names[index], 16);
}

QPixmap DialogIcon(int kind) {
    // Kinds 1 to 4 each render one 50 px icon; every other kind gives a null pixmap.
    switch (kind) {
        case 1: return Render("icon-exclamation", 50);
        case 2: return Render("icon-question", 50);
        case 3: return Render("icon-info", 50);
        case 4: return Render("icon-error", 50);
        default: return QPixmap();
    }
}

QPixmap OutcomePicture(int outcome) {
    // Outcomes 0, 1 and 2 render 16 px pictures; any other value gives a null pixmap.
    switch (outcome) {
        case 0: return Render("result-wrong", 16);
        case 1: return Render("result-partly", 16);
        case 2: return Render("result-right", 16);
        default: return QPixmap();
    }
}

QPixmap HintPicture() { return Render("hint", 16); }

}  // namespace mirvex::ui
