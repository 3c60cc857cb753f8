// Icons rendered once from the SVG resource.
#include "ReportIcons.h"

#include <QPainter>
#include <QSvgRenderer>
#include <array>

// The resource of a static library must be registered by hand.
static void InitReportResources() { Q_INIT_RESOURCE(ReportIcons); }

namespace mirvex::reports {
namespace {

// The resource is registered once, on the first render, through the static's one-time
// initialisation. An SVG that is missing or invalid gives a transparent square of the requested
// size rather than a null pixmap.
QPixmap Render(const QString& path, int size) {
    static const bool registered = (InitReportResources(), true);
    (void)registered;
    QSvgRenderer renderer(path);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    if (!renderer.isValid()) return pixmap;
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

}  // namespace

// Icons are rendered lazily and cached per code; the file name is zero-padded, so code 7 reads
// log07.svg. A blank render is not null, so it is cached too.
QPixmap LogIcon(int code) {
    if (code < 0 || code >= kLogIconCount) return QPixmap();
    static std::array<QPixmap, kLogIconCount> icons;
    QPixmap& icon = icons[static_cast<std::size_t>(code)];
    if (icon.isNull()) icon = Render(QStringLiteral(":/reports/icons/log%1.svg").arg(code, 2, 10, QChar('0')), 16);
    return icon;
}

// Both 16 and 32 pixel renders are added so that QIcon can pick the sharper one for the size it
// draws; nothing here is cached.
QIcon ToolIcon(const char* name) {
    const QString path = QStringLiteral(":/reports/icons/%1.svg").arg(QString::fromLatin1(name));
    QIcon icon;
    icon.addPixmap(Render(path, 16));
    icon.addPixmap(Render(path, 32));
    return icon;
}

}  // namespace mirvex::reports
