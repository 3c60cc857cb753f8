// The embedded document viewer.
#include "frAttachOleUnit.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>
#include <QUrl>
#include <algorithm>

#include "util/UtilsUnit.h"

namespace mirvex::ui {
namespace {

// Pixel sizes for the tile: margin around its content, gap between lines, and the bounds
// NaturalSize clamps its width into.
constexpr int kMargin = 8;
constexpr int kGap = 4;
constexpr int kMinTileWidth = 96;
constexpr int kMaxTileWidth = 260;

// Types the desktop would run rather than show: such a document is never
// handed on, whatever the package calls it.
bool IsRunnableType(const QMimeType& type) {
    // A type counts as runnable when it is, or inherits, any of these names, so one match is
    // enough.
    static const char* const kRunnable[] = {
        "application/x-executable",      "application/x-sharedlib",         "application/x-shellscript",
        "application/x-desktop",         "application/x-ms-dos-executable", "application/x-msdownload",
        "application/x-msi",             "application/x-java-archive",      "application/x-java-jnlp-file",
        "application/x-ms-shortcut",     "application/vnd.microsoft.portable-executable",
    };
    for (const char* name : kRunnable)
        if (type.inherits(QString::fromLatin1(name))) return true;
    return false;
}

// A function-local static holds one hook shared by every viewer; it stays empty until SetOpenHook
// fills it.
std::function<bool(const QString&)>& OpenHook() {
    static std::function<bool(const QString&)> hook;
    return hook;
}

}  // namespace

// -------------------------------------------------------------------- tile

TOleTile::TOleTile(QWidget* parent) : QWidget(parent) { setObjectName("ocMain"); }

void TOleTile::SetContent(const QIcon& icon, const QString& name, const QString& note) {
    m_icon = icon;
    m_name = name;
    m_note = note;
    update();
}

QSize TOleTile::NaturalSize() const {
    const QFontMetrics fm = fontMetrics();
    // Width example: text 150 px wide gives 150 + 16 = 166; text 40 gives 56, raised to 96; text
    // 400 gives 416, cut to 260, and paintEvent then elides the name. Height is 56 plus two line
    // heights, 88 for a 16 px font.
    const int textWidth = std::max(fm.horizontalAdvance(m_name), fm.horizontalAdvance(m_note));
    const int width = std::clamp(textWidth + 2 * kMargin, kMinTileWidth, kMaxTileWidth);
    // Icon, name and one line below it: the note, or the link to open.
    return QSize(width, kMargin + kIconSize + kGap + fm.height() + kGap + fm.height() + kMargin);
}

void TOleTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics fm = fontMetrics();
    // The icon and the name stand centred above the bottom line.
    const int bottomLine = fm.height() + kGap + kMargin;
    const int block = kIconSize + kGap + fm.height();
    // Example with height 88 and a 16 px font: bottomLine 28, block 52, top (88 - 28 - 52 + 8) / 2
    // = 8, the margin; a tile too small for the block gets top 0.
    const int top = std::max(0, (height() - bottomLine - block + kMargin) / 2);
    const QRect iconRect((width() - kIconSize) / 2, top, kIconSize, kIconSize);
    m_icon.paint(&painter, iconRect);
    // The name spans the width less a gap on each side and is elided in the middle when longer.
    const QRect nameRect(kGap, iconRect.bottom() + 1 + kGap, std::max(0, width() - 2 * kGap), fm.height());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter,
                     fm.elidedText(m_name, Qt::ElideMiddle, nameRect.width()));
    if (!m_note.isEmpty()) {
        // A saved object's size comes from its data: the note wraps into
        // whatever room is left.
        const QRect noteRect(kGap, nameRect.bottom() + 1 + kGap, nameRect.width(),
                             std::max(fm.height(), height() - nameRect.bottom() - 1 - kGap));
        // The note is drawn at least one line high, from the top down, in the placeholder colour.
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(noteRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_note);
    }
}

// ------------------------------------------------------------------ viewer

TfrAttachOLE::TfrAttachOLE(QWidget* parent) : TfrCoveredView(parent) {
    setObjectName("frAttachOLE");
    ocMain = new TOleTile(this);
    // Raised above the tile, the cover takes the mouse over it; the link made after it stacks
    // above both.
    Cover->raise();
    // The link lies above the cover: it is the one part of the viewer that
    // acts by itself, and it takes a single click, never the double click.
    lbOpen = new QLabel(this);
    lbOpen->setObjectName("lbOpen");
    lbOpen->setText(QStringLiteral("<a href=\"open\">Открыть</a>"));
    lbOpen->setToolTip(QStringLiteral("Открыть документ в программе, связанной с его типом"));
    lbOpen->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    lbOpen->setAlignment(Qt::AlignCenter);
    lbOpen->hide();
    // The link ignores whether opening succeeded.
    connect(lbOpen, &QLabel::linkActivated, this, [this] { (void)OpenDocument(); });
    Info.Load = [this](TAttach& attach) { Load(attach); };
    Info.Arrange = [this] { Arrange(); };
}

// The temporary file written by OpenDocument goes with the viewer.
TfrAttachOLE::~TfrAttachOLE() { m_file.Remove(); }

// Setting the hook replaces it for every viewer; an empty function gives the desktop back the
// opening.
void TfrAttachOLE::SetOpenHook(std::function<bool(const QString&)> hook) { OpenHook() = std::move(hook); }

void TfrAttachOLE::Load(TAttach& attach) {
    m_attach = &attach;
    // A file written for an earlier attachment is removed before the new one is taken.
    m_file.Remove();
    const QString name = QString::fromStdString(SafeAttachFileName(attach.FileName));
    // The suffix is compared upper-case, so "a.ole" counts as a saved object while "a.ole.txt"
    // does not.
    m_savedObject = QFileInfo(name).suffix().toUpper() == QStringLiteral("OLE");
    // The type comes from the name and the first bytes, as the desktop
    // would judge the file; no file is needed to tell it.
    const QByteArray head(reinterpret_cast<const char*>(attach.FileData.data()),
                          static_cast<qsizetype>(std::min<std::size_t>(attach.FileData.size(), 4096)));
    // Only the first 4096 bytes are looked at; with no data the name alone decides the type.
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(name, head);
    const QIcon fallback = style()->standardIcon(m_savedObject ? QStyle::SP_MessageBoxWarning : QStyle::SP_FileIcon);
    // A document's icon is the theme's icon for its type, then its generic icon, then the standard
    // file icon; a saved object always gets the warning icon.
    const QIcon icon = m_savedObject ? fallback
                                     : QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    ocMain->SetContent(icon, name, m_savedObject ? QStringLiteral("Объект не может быть показан") : QString());
    m_openable = !m_savedObject && !IsRunnableType(type);
    lbOpen->setVisible(m_openable);

    const std::size_t size = attach.FileData.size();
    // More than four bytes are needed to read a size; example ending bytes 0x20 0x01 0xC8 0x00
    // give width 288 and height 200. Four bytes or fewer fall back to the tile's own size.
    if (m_savedObject && size > 4) {
        // The saved object's size: two 16-bit little-endian numbers at its
        // very end, width first.
        const std::uint8_t* end = attach.FileData.data() + size;
        m_natural = QSize(end[-4] | (end[-3] << 8), end[-2] | (end[-1] << 8));
    } else {
        m_natural = ocMain->NaturalSize();
    }
    m_loaded = true;
    Info.Shown = true;
    // Only the natural fit keeps the viewer at the natural size; every other fit lets it scale.
    Info.Scalable = attach.FitMode != TFitMode::Natural;
    Info.NaturalWidth = m_natural.width();
    Info.NaturalHeight = m_natural.height();
    Info.CanFloat = true;
    Info.Below = false;
    Info.HideText = attach.LayoutFlag != 0;
    Info.AfterShow = [this] {
        if (!m_loaded && m_attach) {
            Load(*m_attach);
            Arrange();
        }
    };
    Info.Attach = &attach;
}

void TfrAttachOLE::Arrange() {
    // The cover spans the whole viewer even before anything is loaded.
    Cover->setGeometry(rect());
    if (!m_loaded || !m_attach) return;
    const int W = width(), H = height();
    const int nw = m_natural.width(), nh = m_natural.height();
    switch (m_attach->FitMode) {
        // The natural fit puts the tile at the top-left corner at its natural size, possibly past
        // the viewer's edges.
        case TFitMode::Natural: ocMain->setGeometry(0, 0, nw, nh); break;
        case TFitMode::Stretch: ocMain->setGeometry(0, 0, W, H); break;
        case TFitMode::Proportional:
        default:
            // Without positive sizes the tile keeps its last geometry. Example: viewer 400 x 100,
            // natural 200 x 88; 400 * 88 >= 200 * 100, so w = 200 * 100 / 88 = 227 at x = (400 -
            // 227) / 2 = 86, full height.
            if (H <= 0 || nh <= 0 || nw <= 0) break;
            if (static_cast<long long>(W) * nh >= static_cast<long long>(nw) * H) {
                const int w = static_cast<int>(static_cast<long long>(nw) * H / nh);
                ocMain->setGeometry((W - w) / 2, 0, w, H);
            } else {
                const int h = static_cast<int>(static_cast<long long>(nh) * W / nw);
                ocMain->setGeometry(0, (H - h) / 2, W, h);
            }
            break;
    }
    PlaceLink();
}

void TfrAttachOLE::PlaceLink() {
    // Under the name, inside the tile, and never outside the viewer.
    const QRect tile = ocMain->geometry().intersected(rect());
    const int h = lbOpen->sizeHint().height();
    // Example: tile rows 0 to 87, label 16 high: top = 88 - 8 - 16 = 64; a tile shorter than that
    // puts the link at its top.
    const int top = std::max(tile.top(), tile.bottom() + 1 - kMargin - h);
    lbOpen->setGeometry(tile.left(), top, tile.width(), std::min(h, tile.height()));
    // Raising after each placement keeps the link above the cover, so it alone gets clicks.
    lbOpen->raise();
}

bool TfrAttachOLE::OpenDocument() {
    // Nothing is written when there is no attachment or the document may not be handed on.
    if (!m_attach || !m_openable) return false;
    // The file is written once and reused by later clicks, and written again only if it has
    // disappeared.
    if (m_file.Path().empty() || !QFileInfo::exists(QString::fromStdString(m_file.Path()))) {
        if (!m_file.Write(*m_attach)) return false;
    }
    const QString path = QString::fromStdString(m_file.Path());
    // A set hook takes the place of the desktop completely, and its answer is returned.
    if (OpenHook()) return OpenHook()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TfrAttachOLE::resizeEvent(QResizeEvent* event) {
    TfrCoveredView::resizeEvent(event);
    // After each resize the cover is refitted and raised, then the link is placed above it again.
    Cover->setGeometry(rect());
    Cover->raise();
    PlaceLink();
}


}  // namespace mirvex::ui
