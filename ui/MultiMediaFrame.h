// The media control bar shared by the sound and video viewers: an invisible
// player, a position track bar and play, pause and stop buttons, refreshed
// on every player notification and on a 300 ms position tick.
#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QPointer>
#include <QString>
#include <QVideoFrame>
#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QSlider;
class QTimer;
class QToolButton;
class QVideoSink;

namespace mirvex::ui {

class TfrAttachView;

// The player's mode as the bar sees it. A medium that is missing, still
// unreadable or failed to open is not ready; one that is loading counts as
// stopped, since play may already be asked for.
enum class TMediaMode { NotReady, Stopped, Playing, Paused };

// Draws the player's latest picture over its whole rectangle.
class TVideoScreen : public QWidget {
public:
    explicit TVideoScreen(QWidget* parent);
    ~TVideoScreen() override;
    // Lives on a thread of its own; its pictures reach the screen queued.
    QVideoSink* Sink() const { return m_sink; }
    // The size of the latest picture; empty before the first one.
    QSize PictureSize() const { return m_frameSize; }
    int Pictures() const { return m_pictures; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVideoSink* m_sink;
    QVideoFrame m_frame;
    QSize m_frameSize;
    int m_pictures = 0;
};

class TfrMultiMedia : public QFrame {
public:
    explicit TfrMultiMedia(QWidget* parent);
    ~TfrMultiMedia() override;

    QMediaPlayer* mpMain = nullptr;
    QAudioOutput* aoMain = nullptr;
    QFrame* pnlMain = nullptr;  // disabled until a medium is open
    QSlider* tbPosition = nullptr;  // 0 to 100
    QToolButton* btnPlay = nullptr;
    QToolButton* btnPause = nullptr;
    QToolButton* btnStop = nullptr;
    QTimer* tmrPosition = nullptr;  // 300 ms, running while a medium is open

    // Closes any open medium and opens `fileName` (none when empty). The
    // panel is enabled and the position timer runs while a medium is open;
    // a medium that turns out unreadable, now or once the player has
    // looked at it, disables both again. Nothing is reported.
    void OpenFile(const QString& fileName);
    const QString& OpenedFile() const { return m_fileName; }

    // Shows the video in `panel`, or nowhere. The picture is drawn by a
    // plain child widget of the panel (hidden until shown), so that covers
    // and colours over it behave as over any other widget. With a panel
    // set the bar offers no pause.
    void SetDisplay(QWidget* panel);
    QWidget* Display() const { return m_display; }
    TVideoScreen* VideoScreen() const { return m_screen; }
    // Where in the display panel the picture is drawn, filled exactly.
    void SetDisplayRect(const QRect& rect);
    QRect DisplayRect() const;
    // The medium's own picture size, the rectangle the player would take
    // for an empty display rectangle; empty while unknown.
    QSize VideoSize() const;

    TMediaMode Mode() const;
    // Milliseconds.
    qint64 Position() const;
    qint64 Length() const;
    // Stopped because playback reached the end of the medium (not because
    // it was stopped or has not started yet).
    bool AtEnd() const;

    void Play();
    void Pause();
    // Seeks to 0, then stops.
    void Stop();
    // Raises OnPlayState when stopped or playing and enables the buttons
    // and the track bar by mode.
    void Refresh();
    // The 300 ms position tick: refreshes and moves the track bar to the
    // position in percent without seeking.
    void tmrPositionTimer();
    // The user moved the track bar to `percent`: seek there and keep
    // playing or stay paused; the move is undone when the position did not
    // change.
    void tbPositionChange(int percent);

    // Raised by every refresh that finds the player stopped (false) or
    // playing (true).
    std::function<void(bool playing)> OnPlayState;

private:
    void Close();
    void OpenFailed();
    void MoveTrackBar(int percent);

    QString m_fileName;
    QWidget* m_display = nullptr;
    QPointer<TVideoScreen> m_screen;
    int m_trackValue = 0;  // the track bar's value before a user move
    bool m_movingTrackBar = false;
    bool m_failed = false;
};

// Passes the mouse input that reaches `widget` itself (not its buttons or
// track bar) to the viewer's hooks, with `widget` as the sender; a press
// and a release of the left button inside it make a click.
void ForwardViewerMouse(QWidget* widget, TfrAttachView* viewer);

// The "Управление" group box of a sound or video viewer, holding a media
// bar (returned in `bar`) whose surfaces pass their mouse input on.
QGroupBox* MakeControlGroup(TfrAttachView* viewer, TfrMultiMedia*& bar);

}  // namespace mirvex::ui
