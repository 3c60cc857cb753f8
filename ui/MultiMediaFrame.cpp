// The media control bar.
#include "MultiMediaFrame.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoSink>
#include <cmath>

#include "frTextWithAttachesUnit.h"

namespace mirvex::ui {

// ------------------------------------------------------------------ screen

namespace {

// The thread on which video sinks receive their pictures. The media
// backend hands each picture to its sink's thread and waits for it; were
// that the window's thread, stopping a playing video from the window (as
// leaving a question does) would wait for itself until the backend's
// timeouts, up to a second each time.
QThread* VideoFramesThread() {
    // Built once by the static initialiser. On aboutToQuit the thread is told to quit and is
    // waited for, so its loop has finished before the application exits.
    static QThread* thread = [] {
        auto* t = new QThread;
        t->setObjectName("VideoFrames");
        t->start();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [t] {
            t->quit();
            t->wait();
        });
        return t;
    }();
    return thread;
}

}  // namespace

// The sink is created without a parent, since Qt moves only parentless objects to another thread.
// Its frames reach the lambda on this widget's thread through a queued connection.
TVideoScreen::TVideoScreen(QWidget* parent) : QWidget(parent), m_sink(new QVideoSink) {
    m_sink->moveToThread(VideoFramesThread());
    setObjectName("vsScreen");
    // The viewer's cover takes the mouse; the screen only draws.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        // Invalid frames are skipped, so the last good picture stays on screen.
        if (!frame.isValid()) return;
        m_frame = frame;
        m_frameSize = frame.size();
        ++m_pictures;
        update();
    });
}

TVideoScreen::~TVideoScreen() {
    // Freed on its own thread, after any picture on its way.
    m_sink->deleteLater();
}

void TVideoScreen::paintEvent(QPaintEvent*) {
    // Nothing is painted before the first picture.
    if (!m_frame.isValid()) return;
    QPainter painter(this);
    QVideoFrame::PaintOptions options;
    options.aspectRatioMode = Qt::IgnoreAspectRatio;  // the rectangle is already fitted
    m_frame.paint(&painter, QRectF(rect()), options);
}

// --------------------------------------------------------------------- bar

TfrMultiMedia::TfrMultiMedia(QWidget* parent) : QFrame(parent) {
    setObjectName("frMultiMedia");
    mpMain = new QMediaPlayer(this);
    mpMain->setObjectName("mpMain");
    aoMain = new QAudioOutput(this);
    mpMain->setAudioOutput(aoMain);

    pnlMain = new QFrame(this);
    pnlMain->setObjectName("pnlMain");
    // The panel and each control start disabled. OpenFile enables the panel, and Refresh enables
    // the buttons and the track bar by mode.
    pnlMain->setEnabled(false);
    tbPosition = new QSlider(Qt::Horizontal, pnlMain);
    tbPosition->setObjectName("tbPosition");
    tbPosition->setRange(0, 100);
    tbPosition->setEnabled(false);
    const auto button = [this](const char* name, QStyle::StandardPixmap picture, const QString& tip) {
        auto* b = new QToolButton(pnlMain);
        b->setObjectName(name);
        b->setIcon(style()->standardIcon(picture));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setFixedSize(24, 22);
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(false);
        return b;
    };
    btnPlay = button("btnPlay", QStyle::SP_MediaPlay, QStringLiteral("Воспроизвести"));
    btnPause = button("btnPause", QStyle::SP_MediaPause, QStringLiteral("Пауза"));
    btnStop = button("btnStop", QStyle::SP_MediaStop, QStringLiteral("Стоп"));
    auto* row = new QHBoxLayout(pnlMain);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    row->addWidget(tbPosition, 1);
    row->addWidget(btnPlay);
    row->addWidget(btnPause);
    row->addWidget(btnStop);
    auto* whole = new QHBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(pnlMain);

    tmrPosition = new QTimer(this);
    tmrPosition->setObjectName("tmrPosition");
    tmrPosition->setInterval(300);

    connect(tmrPosition, &QTimer::timeout, this, &TfrMultiMedia::tmrPositionTimer);
    connect(btnPlay, &QToolButton::clicked, this, &TfrMultiMedia::Play);
    connect(btnPause, &QToolButton::clicked, this, &TfrMultiMedia::Pause);
    connect(btnStop, &QToolButton::clicked, this, &TfrMultiMedia::Stop);
    connect(tbPosition, &QSlider::valueChanged, this, [this](int value) {
        // Values set by MoveTrackBar pass here with the flag raised and are ignored, so only user
        // moves seek.
        if (!m_movingTrackBar) tbPositionChange(value);
    });
    // Notifications arrive queued: the refresh may start playback again,
    // which must not happen inside the player's own signal.
    const auto notified = [this] {
        const QMediaPlayer::MediaStatus status = mpMain->mediaStatus();
        // A failure seen while a file is named marks it failed, which disables the panel and stops
        // the timer. With no file named, it is ignored.
        if (!m_fileName.isEmpty() && (status == QMediaPlayer::InvalidMedia || mpMain->error() != QMediaPlayer::NoError))
            OpenFailed();
        Refresh();
    };
    connect(mpMain, &QMediaPlayer::playbackStateChanged, this, notified, Qt::QueuedConnection);
    connect(mpMain, &QMediaPlayer::mediaStatusChanged, this, notified, Qt::QueuedConnection);
    connect(mpMain, &QMediaPlayer::errorOccurred, this, notified, Qt::QueuedConnection);
    connect(mpMain, &QMediaPlayer::metaDataChanged, this, notified, Qt::QueuedConnection);
}

TfrMultiMedia::~TfrMultiMedia() {
    // The owner's hook is cleared first, so nothing that runs during teardown calls into the
    // owner.
    OnPlayState = nullptr;
    // The video sink goes first: stopping a pipeline that still renders
    // into it waits for the rendering to give up, about a second.
    mpMain->setVideoSink(nullptr);
    Close();
}

void TfrMultiMedia::Close() {
    // With no source there is nothing to stop.
    if (mpMain->source().isEmpty()) return;
    mpMain->stop();
    mpMain->setSource(QUrl());
}

void TfrMultiMedia::OpenFailed() {
    m_failed = true;
    pnlMain->setEnabled(false);
    tmrPosition->stop();
}

void TfrMultiMedia::OpenFile(const QString& fileName) {
    Close();
    m_fileName = fileName;
    m_failed = false;
    const bool open = !fileName.isEmpty();
    pnlMain->setEnabled(open);
    if (open)
        tmrPosition->start();
    else
        tmrPosition->stop();
    // The track bar returns to 0 without seeking.
    MoveTrackBar(0);
    if (open) {
        const QFileInfo file(fileName);
        // A missing or unreadable file fails at once, without the player being asked. An empty
        // name leaves the panel disabled and the mode NotReady.
        if (file.isFile() && file.isReadable())
            mpMain->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
        else
            OpenFailed();
    }
    Refresh();
}

void TfrMultiMedia::SetDisplay(QWidget* panel) {
    // Nothing changes when the panel is the same and already has a screen, or when there is no
    // panel and none is asked for.
    if (panel == m_display && (m_screen || !panel)) return;
    // The player is detached from the old sink before the old screen (and with it the sink) is
    // deleted.
    mpMain->setVideoSink(nullptr);
    delete m_screen.data();
    m_display = panel;
    if (panel) {
        m_screen = new TVideoScreen(panel);
        // The new screen stays hidden until the owner shows it.
        m_screen->hide();
        mpMain->setVideoSink(m_screen->Sink());
    }
    Refresh();
}

void TfrMultiMedia::SetDisplayRect(const QRect& rect) {
    if (m_screen) m_screen->setGeometry(rect);
}

QRect TfrMultiMedia::DisplayRect() const { return m_screen ? m_screen->geometry() : QRect(); }

QSize TfrMultiMedia::VideoSize() const {
    if (Mode() == TMediaMode::NotReady) return QSize();
    // The size of the pictures actually received is preferred. The medium's resolution metadata is
    // only a fallback.
    if (m_screen && !m_screen->PictureSize().isEmpty()) return m_screen->PictureSize();
    const QSize size = mpMain->metaData().value(QMediaMetaData::Resolution).toSize();
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

TMediaMode TfrMultiMedia::Mode() const {
    // The checks run from cheapest to the player's own state. Any failure, a missing source or an
    // unnamed file reads as NotReady, so Position and Length return 0 then.
    if (m_fileName.isEmpty() || m_failed || mpMain->source().isEmpty()) return TMediaMode::NotReady;
    const QMediaPlayer::MediaStatus status = mpMain->mediaStatus();
    if (status == QMediaPlayer::NoMedia || status == QMediaPlayer::InvalidMedia ||
        mpMain->error() != QMediaPlayer::NoError)
        return TMediaMode::NotReady;
    switch (mpMain->playbackState()) {
        case QMediaPlayer::PlayingState: return TMediaMode::Playing;
        case QMediaPlayer::PausedState: return TMediaMode::Paused;
        case QMediaPlayer::StoppedState: break;
    }
    return TMediaMode::Stopped;
}

qint64 TfrMultiMedia::Position() const { return Mode() == TMediaMode::NotReady ? 0 : mpMain->position(); }

qint64 TfrMultiMedia::Length() const { return Mode() == TMediaMode::NotReady ? 0 : mpMain->duration(); }

bool TfrMultiMedia::AtEnd() const {
    // Stopped by the user reads EndOfMedia as false, because Stop seeks to 0 and the status
    // differs.
    return Mode() == TMediaMode::Stopped && mpMain->mediaStatus() == QMediaPlayer::EndOfMedia;
}

void TfrMultiMedia::Play() {
    // Play, Pause and Stop are ignored when no medium is ready.
    if (Mode() == TMediaMode::NotReady) return;
    mpMain->play();
    Refresh();
}

void TfrMultiMedia::Pause() {
    if (Mode() == TMediaMode::NotReady) return;
    mpMain->pause();
    Refresh();
}

void TfrMultiMedia::Stop() {
    if (Mode() == TMediaMode::NotReady) return;
    // Seeking before stopping leaves the player at the start for the next Play.
    mpMain->setPosition(0);
    mpMain->stop();
    MoveTrackBar(0);
    Refresh();
}

void TfrMultiMedia::Refresh() {
    TMediaMode mode = Mode();
    // Only the stopped and playing modes are reported. Mode is read again because the hook may
    // start playback.
    if ((mode == TMediaMode::Stopped || mode == TMediaMode::Playing) && OnPlayState) {
        OnPlayState(mode == TMediaMode::Playing);
        mode = Mode();  // the owner may have started playback again
    }
    const bool going = mode == TMediaMode::Playing || mode == TMediaMode::Paused;
    btnPlay->setEnabled(mode == TMediaMode::Stopped || mode == TMediaMode::Paused);
    // While a display panel is set, Pause stays disabled in every mode.
    btnPause->setEnabled(mode == TMediaMode::Playing && !m_display);
    btnStop->setEnabled(going);
    tbPosition->setEnabled(going);
}

void TfrMultiMedia::MoveTrackBar(int percent) {
    m_movingTrackBar = true;
    tbPosition->setValue(percent);
    m_movingTrackBar = false;
    // The value is read back from the slider, so it holds what the slider kept within 0 to 100.
    m_trackValue = tbPosition->value();
}

void TfrMultiMedia::tmrPositionTimer() {
    Refresh();
    int percent = 0;
    const TMediaMode mode = Mode();
    const qint64 length = Length();
    // At 45000 ms of 180000, the bar moves to 25. With a disabled panel, a stopped medium or a
    // length of 0, it moves to 0.
    if (pnlMain->isEnabledTo(this) && (mode == TMediaMode::Playing || mode == TMediaMode::Paused) && length > 0)
        percent = static_cast<int>(std::llround(static_cast<double>(Position()) * 100.0 / static_cast<double>(length)));
    MoveTrackBar(percent);
}

void TfrMultiMedia::tbPositionChange(int percent) {
    const TMediaMode mode = Mode();
    const qint64 length = Length();
    const qint64 before = Position();
    bool moved = false;
    if (mode != TMediaMode::NotReady && length > 0 && mpMain->isSeekable()) {
        const bool wasPlaying = mode == TMediaMode::Playing;
        if (wasPlaying) mpMain->pause();
        // For example, 40 percent of a 200000 ms medium seeks to 80000 ms.
        mpMain->setPosition(std::llround(static_cast<double>(percent) * static_cast<double>(length) / 100.0));
        // A stopped or paused medium stays put at the new place.
        if (wasPlaying)
            mpMain->play();
        else
            mpMain->pause();
        // The move counts only if the player reports a new position.
        moved = mpMain->position() != before;
    }
    if (moved) {
        m_trackValue = percent;
    } else {
        // If nothing moved (not ready, zero length, not seekable or the same position), the bar
        // goes back to its last value without seeking.
        MoveTrackBar(m_trackValue);
    }
    Refresh();
}

// ------------------------------------------------------------------- mouse

namespace {

class TViewerMouseForwarder : public QObject {
public:
    // The filter is parented to the widget, so it is deleted with it. Mouse tracking makes moves
    // arrive with no button held.
    TViewerMouseForwarder(QWidget* widget, TfrAttachView* viewer) : QObject(widget), m_widget(widget), m_viewer(viewer) {
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only events for the widget itself are handled. Its child buttons and slider get their
        // own events.
        if (watched != m_widget) return false;
        AttachViewInfo& info = m_viewer->Info;
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* e = static_cast<QMouseEvent*>(event);
                m_pressed = e->button() == Qt::LeftButton;
                if (info.OnMouseDown) info.OnMouseDown(m_widget, e->button(), e->modifiers(), e->position().toPoint());
                // Mouse events on the widget are consumed after being passed on, whether or not a
                // hook is set.
                return true;
            }
            case QEvent::MouseButtonRelease: {
                auto* e = static_cast<QMouseEvent*>(event);
                const QPoint p = e->position().toPoint();
                // A click needs a left press followed by a left release inside the widget's
                // rectangle.
                const bool click = m_pressed && e->button() == Qt::LeftButton && m_widget->rect().contains(p);
                m_pressed = false;
                if (info.OnMouseUp) info.OnMouseUp(m_widget, e->button(), e->modifiers(), p);
                if (click && info.OnClick) info.OnClick(m_widget);
                return true;
            }
            case QEvent::MouseMove: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (info.OnMouseMove) info.OnMouseMove(m_widget, e->modifiers(), e->position().toPoint());
                return true;
            }
            case QEvent::MouseButtonDblClick:
                // A double click clears the pressed flag, so the release that follows it makes no
                // click.
                m_pressed = false;
                if (info.OnDblClick) info.OnDblClick(m_widget);
                return true;
            default: return false;
        }
    }

private:
    QWidget* m_widget;
    TfrAttachView* m_viewer;
    bool m_pressed = false;
};

}  // namespace

void ForwardViewerMouse(QWidget* widget, TfrAttachView* viewer) { new TViewerMouseForwarder(widget, viewer); }

QGroupBox* MakeControlGroup(TfrAttachView* viewer, TfrMultiMedia*& bar) {
    auto* group = new QGroupBox(QStringLiteral("Управление"), viewer);
    group->setObjectName("gbControl");
    bar = new TfrMultiMedia(group);
    auto* box = new QVBoxLayout(group);
    box->setContentsMargins(6, 2, 6, 4);
    box->addWidget(bar);
    ForwardViewerMouse(group, viewer);
    // Both the group and the bar's panel forward input, so a click around the controls reaches the
    // viewer.
    ForwardViewerMouse(bar->pnlMain, viewer);
    return group;
}

}  // namespace mirvex::ui
