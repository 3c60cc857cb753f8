// The sound, video and embedded document viewers and the media control bar,
// on real media files (a WAV made here, Ogg Vorbis, MP3 and WebM fixtures)
// played by the real player without a sound device; the position timer is
// driven by calling its tick.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QSlider>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "ScratchFolder.h"
#include "richtext/RichText.h"
#include "ui/AttachTempFile.h"
#include "ui/MultiMediaFrame.h"
#include "ui/frAttachOleUnit.h"
#include "ui/frAttachSoundUnit.h"
#include "ui/frAttachVideoUnit.h"
#include "ui/frTextWithAttachesUnit.h"
#include "util/Stream.h"

namespace mirvex::ui {
namespace {

namespace fs = std::filesystem;

// Waits for the player's asynchronous work, a few seconds at most.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A mono 16-bit PCM WAV of a 440 Hz tone.
TBytes MakeWav(int ms, int rate = 8000) {
    // Multiplying before dividing keeps whole samples exact: 8000 Hz for 600 ms gives 8000 * 600 /
    // 1000 = 4800 samples, that is 9600 data bytes at two bytes each.
    const std::uint32_t samples = static_cast<std::uint32_t>(rate) * static_cast<std::uint32_t>(ms) / 1000;
    TBytes out;
    // RIFF fields are little-endian, so each helper pushes the lowest byte first.
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk header and body
    // (8 + 16) and the data header (8) make 36, plus the sample bytes; 600 ms gives 36 + 9600 =
    // 9636.
    u32(36 + samples * 2);
    tag("WAVE");
    tag("fmt ");
    // A plain PCM fmt chunk has a 16-byte body.
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<std::uint32_t>(rate));
    // The byte rate is the sample rate times the block size of 2 bytes (one channel of 16 bits),
    // and the next two fields give that block size and the bit depth.
    u32(static_cast<std::uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(samples * 2);
    // An amplitude of 8000 stays well inside the 16-bit range; casting to int16 and then to uint16
    // keeps the two's-complement bytes of negative samples.
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    return out;
}

TBytes Fixture(const std::string& name) {
    TBytes data;
    // The fixtures come from the MIRVEX_MEDIA_DATA folder. A missing one fails the test but
    // returns empty data, which later shows up as a medium that never loads.
    EXPECT_TRUE(ReadFileBytes(std::string(MIRVEX_MEDIA_DATA) + "/" + name, data)) << name;
    return data;
}

// The text's bytes are copied unchanged. A string built from a C literal ends at its first zero
// byte, so only the bytes before that byte reach the result.
TBytes Bytes(const std::string& text) { return TBytes(text.begin(), text.end()); }

// The data is moved into the attachment; unless a mode is given, the attachment plays at once with
// its control panel.
std::unique_ptr<TAttach> MakeAttach(TAttachKind kind, const std::string& name, TBytes data,
                                    TPlayMode mode = TPlayMode::AutoWithPanel) {
    auto a = std::make_unique<TAttach>();
    a->Kind = kind;
    a->FileName = name;
    a->FileData = std::move(data);
    a->PlayMode = mode;
    return a;
}

// Loaded far enough to play. An MP3 without a length header learns its
// length only while it plays.
bool Loaded(const TfrMultiMedia& bar) {
    // Readiness is judged by media status alone, not by length, so the length can still be 0 at
    // this point; tests that need a length wait for it after Play.
    switch (bar.mpMain->mediaStatus()) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::EndOfMedia: return true;
        default: return false;
    }
}

// Every test writes its temporary files into a folder of its own.
class MediaTest : public ::testing::Test {
protected:
    // The old TMPDIR is kept before it is replaced. The folder is created first, so the viewers'
    // temporary files land where TempFiles can list them.
    MediaTest() : m_scratch("media") {
        if (const char* old = std::getenv("TMPDIR")) m_oldTmp = old;
        fs::create_directories(Temp());
        ::setenv("TMPDIR", Temp().c_str(), 1);
    }
    // Restoring the old value, or unsetting the variable when there was none, leaves the
    // environment as later tests expect it.
    ~MediaTest() override {
        if (m_oldTmp)
            ::setenv("TMPDIR", m_oldTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // The temporary folder sits one level down, so that a name climbing out
    // of it would show in the scratch folder.
    std::string Temp() const { return (m_scratch / "tmp").string(); }
    std::string InTemp(const std::string& name) const { return Temp() + "/" + name; }
    // Only bare names are collected, into a sorted set, so comparisons ignore the order of the
    // directory listing.
    std::set<std::string> TempFiles() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(Temp())) names.insert(e.path().filename().string());
        return names;
    }
    // Lists the scratch root: a file that escaped the temporary folder appears here beside "tmp".
    std::set<std::string> ScratchFiles() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(m_scratch)) names.insert(e.path().filename().string());
        return names;
    }
    // Files written here sit in the temporary folder too and count in TempFiles. For that reason,
    // tests that expect an empty folder do not use this.
    std::string WriteMedia(const std::string& name, const TBytes& data) const {
        const std::string path = InTemp(name);
        EXPECT_TRUE(WriteFileBytes(path, data.data(), data.size()));
        return path;
    }

    TScratchFolder m_scratch;
    // Empty when TMPDIR was unset before the test.
    std::optional<std::string> m_oldTmp;
};

// The expected enabled state of play, pause, stop and the track bar, in that order.
struct TButtons {
    bool play, pause, stop, track;
};

// isEnabledTo(pnlMain) ignores whether the panel itself is disabled, so these checks see each
// control's own state even while the whole panel is off.
void ExpectButtons(const TfrMultiMedia& bar, TButtons b, const char* where) {
    EXPECT_EQ(bar.btnPlay->isEnabledTo(bar.pnlMain), b.play) << where;
    EXPECT_EQ(bar.btnPause->isEnabledTo(bar.pnlMain), b.pause) << where;
    EXPECT_EQ(bar.btnStop->isEnabledTo(bar.pnlMain), b.stop) << where;
    EXPECT_EQ(bar.tbPosition->isEnabledTo(bar.pnlMain), b.track) << where;
}

// ------------------------------------------------------------ control bar

TEST_F(MediaTest, BarFollowsThePlayerThroughPlayPauseSeekAndStop) {
    QWidget window;
    auto* bar = new TfrMultiMedia(&window);
    bar->resize(300, 30);
    window.show();
    std::vector<bool> states;
    // Every play-state report is recorded in order; the checks below look at the latest one.
    bar->OnPlayState = [&](bool playing) { states.push_back(playing); };

    ExpectButtons(*bar, {false, false, false, false}, "nothing open");
    EXPECT_FALSE(bar->pnlMain->isEnabledTo(bar));
    EXPECT_FALSE(bar->tmrPosition->isActive());
    // The position timer ticks every 300 ms and runs only while a medium is open.
    EXPECT_EQ(bar->tmrPosition->interval(), 300);

    const std::string path = WriteMedia("tone.ogg", Fixture("tone.ogg"));
    bar->OpenFile(QString::fromStdString(path));
    EXPECT_EQ(bar->OpenedFile(), QString::fromStdString(path));
    EXPECT_TRUE(bar->pnlMain->isEnabledTo(bar));
    EXPECT_TRUE(bar->tmrPosition->isActive());
    ASSERT_TRUE(WaitFor([&] { return Loaded(*bar); }));
    EXPECT_NEAR(bar->Length(), 1000, 100);
    EXPECT_EQ(bar->Mode(), TMediaMode::Stopped);
    ExpectButtons(*bar, {true, false, false, false}, "stopped");
    // Loading already reports "not playing", so the list is not empty before any button is
    // pressed.
    ASSERT_FALSE(states.empty());
    EXPECT_FALSE(states.back());

    QTest::mouseClick(bar->btnPlay, Qt::LeftButton);
    EXPECT_EQ(bar->Mode(), TMediaMode::Playing);
    ExpectButtons(*bar, {false, true, true, true}, "playing");
    EXPECT_TRUE(states.back());

    QTest::mouseClick(bar->btnPause, Qt::LeftButton);
    EXPECT_EQ(bar->Mode(), TMediaMode::Paused);
    ExpectButtons(*bar, {true, false, true, true}, "paused");
    // A paused player is neither stopped nor playing: no report.
    const std::size_t reports = states.size();
    // Calling the timer's slot directly stands in for waiting 300 ms for a tick.
    bar->tmrPositionTimer();
    EXPECT_EQ(states.size(), reports);

    // The track bar moves the paused player, which stays paused.
    bar->tbPosition->setValue(50);
    EXPECT_EQ(bar->Mode(), TMediaMode::Paused);
    ASSERT_TRUE(WaitFor([&] { return std::abs(bar->Position() - bar->Length() / 2) <= 30; }))
        << bar->Position() << " of " << bar->Length();
    bar->tmrPositionTimer();
    // The tick recomputes the track bar from the player's position, and half the length maps back
    // to 50.
    EXPECT_EQ(bar->tbPosition->value(), 50);

    QTest::mouseClick(bar->btnStop, Qt::LeftButton);
    EXPECT_EQ(bar->Mode(), TMediaMode::Stopped);
    // Stop also rewinds: both the player's position and the track bar return to 0.
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(bar->tbPosition->value(), 0);
    EXPECT_FALSE(states.back());
    ExpectButtons(*bar, {true, false, false, false}, "stopped again");
    EXPECT_FALSE(bar->AtEnd());  // stopped by the user, not at the end

    // Opening an empty name closes the medium, which turns the panel and the timer off again.
    bar->OpenFile(QString());
    EXPECT_EQ(bar->Mode(), TMediaMode::NotReady);
    EXPECT_FALSE(bar->pnlMain->isEnabledTo(bar));
    EXPECT_FALSE(bar->tmrPosition->isActive());
    ExpectButtons(*bar, {false, false, false, false}, "closed");
}

TEST_F(MediaTest, TrackBarSeeksAndKeepsTheModeExceptThatAStoppedMediumPauses) {
    const struct {
        TMediaMode before;
        int percent;
        TMediaMode after;
    } cases[] = {
        {TMediaMode::Stopped, 40, TMediaMode::Paused},
        {TMediaMode::Paused, 70, TMediaMode::Paused},
        {TMediaMode::Playing, 20, TMediaMode::Playing},
    };
    // A two-second WAV gives room for each target position; 40 % of 2000 ms is 800 ms.
    const std::string path = WriteMedia("tone.wav", MakeWav(2000));
    for (const auto& c : cases) {
        QWidget window;
        auto* bar = new TfrMultiMedia(&window);
        window.show();
        bar->OpenFile(QString::fromStdString(path));
        ASSERT_TRUE(WaitFor([&] { return Loaded(*bar); }));
        // Play and then Pause reaches the paused state; the stopped case does neither.
        if (c.before != TMediaMode::Stopped) bar->Play();
        if (c.before == TMediaMode::Paused) bar->Pause();
        ASSERT_EQ(bar->Mode(), c.before);

        bar->tbPosition->setValue(c.percent);
        EXPECT_EQ(bar->Mode(), c.after) << c.percent;
        EXPECT_EQ(bar->tbPosition->value(), c.percent);
        // For 40 % this is 800 ms. The accepted window of 770 to 1100 ms allows for a playing
        // medium moving on after the seek.
        const qint64 target = bar->Length() * c.percent / 100;
        // Playing on moves the position a little past the target.
        ASSERT_TRUE(WaitFor([&] { return bar->Position() >= target - 30 && bar->Position() <= target + 300; }))
            << c.percent << ": " << bar->Position() << " for " << target;
        bar->tmrPositionTimer();
        // The tick maps the position back to percent; playing on moves it a little, hence the
        // tolerance of 15.
        EXPECT_NEAR(bar->tbPosition->value(), c.percent, 15);
    }
}

TEST_F(MediaTest, EveryFormatTheViewersMeetOpensAndPlays) {
    const struct {
        std::string name;
        TBytes data;
        qint64 length;
    } cases[] = {
        {"tone.wav", MakeWav(600), 600},
        {"tone.ogg", Fixture("tone.ogg"), 1000},
        {"tone.mp3", Fixture("tone.mp3"), 1000},
        {"clip.webm", Fixture("clip.webm"), 1000},
    };
    // A bar without a parent is used here; nothing of it needs to be seen.
    for (const auto& c : cases) {
        TfrMultiMedia bar(nullptr);
        bar.OpenFile(QString::fromStdString(WriteMedia(c.name, c.data)));
        ASSERT_TRUE(WaitFor([&] { return Loaded(bar); })) << c.name;
        bar.Play();
        EXPECT_EQ(bar.Mode(), TMediaMode::Playing) << c.name;
        // Both must become positive, since an MP3 may report its length only once playing has
        // begun.
        EXPECT_TRUE(WaitFor([&] { return bar.Position() > 0 && bar.Length() > 0; })) << c.name;
        EXPECT_NEAR(bar.Length(), c.length, 100) << c.name;
    }
}

TEST_F(MediaTest, MediumThatCannotBeOpenedShowsNothingAndRaisesNothing) {
    const TBytes tone = Fixture("tone.ogg");
    const struct {
        std::string name;
        // Each case is a file that the player must fail on: missing, unrecognised bytes, empty,
        // text, or cut short.
        std::optional<TBytes> data;  // none: the file does not exist
    } cases[] = {
        {"missing.wav", std::nullopt},
        {"noise.wav", Bytes(std::string(3000, '\x5A'))},
        {"empty.mp3", TBytes()},
        {"letter.webm", Bytes("Dear examiner, this is not a video.")},
        {"truncated.ogg", TBytes(tone.begin(), tone.begin() + 40)},
    };
    for (const auto& c : cases) {
        QWidget window;
        auto* bar = new TfrMultiMedia(&window);
        window.show();
        int playing = 0;
        bar->OnPlayState = [&](bool on) { playing += on; };
        // The missing case only builds the path and writes nothing.
        const std::string path = c.data ? WriteMedia(c.name, *c.data) : InTemp(c.name);
        bar->OpenFile(QString::fromStdString(path));
        // A failed open is asynchronous too, so the test waits until the panel is off.
        ASSERT_TRUE(WaitFor([&] { return !bar->pnlMain->isEnabledTo(bar); })) << c.name;
        EXPECT_FALSE(bar->tmrPosition->isActive()) << c.name;
        EXPECT_EQ(bar->Mode(), TMediaMode::NotReady) << c.name;
        // Play, a track-bar change through the slot and a tick must all do nothing once the medium
        // has failed.
        bar->Play();
        bar->tbPositionChange(60);
        bar->tmrPositionTimer();
        QTest::qWait(50);
        EXPECT_EQ(bar->Mode(), TMediaMode::NotReady) << c.name;
        EXPECT_EQ(bar->tbPosition->value(), 0) << c.name;
        ExpectButtons(*bar, {false, false, false, false}, c.name.c_str());
        // Only "playing" reports are counted, since each true report adds 1.
        EXPECT_EQ(playing, 0) << c.name;  // "stopped" may be heard while it loads
    }
}

TEST_F(MediaTest, AVideoShownInAPanelDrawsThereAndCannotBePaused) {
    QWidget window;
    window.resize(300, 200);
    auto* panel = new QWidget(&window);
    panel->setGeometry(0, 0, 200, 150);
    auto* bar = new TfrMultiMedia(&window);
    bar->setGeometry(0, 150, 300, 30);
    window.show();
    // Giving a display makes the bar create its video screen as a child of that panel.
    bar->SetDisplay(panel);
    ASSERT_NE(bar->VideoScreen(), nullptr);
    EXPECT_EQ(bar->VideoScreen()->parentWidget(), panel);
    bar->VideoScreen()->show();
    bar->SetDisplayRect(QRect(10, 20, 96, 72));
    EXPECT_EQ(bar->DisplayRect(), QRect(10, 20, 96, 72));

    bar->OpenFile(QString::fromStdString(WriteMedia("clip.webm", Fixture("clip.webm"))));
    ASSERT_TRUE(WaitFor([&] { return Loaded(*bar); }));
    // The size is taken from the clip itself once it has loaded.
    EXPECT_EQ(bar->VideoSize(), QSize(96, 72));
    bar->Play();
    // While a display is set, pause stays disabled.
    ExpectButtons(*bar, {false, false, true, true}, "video playing");
    // Pictures counts the frames that have reached the screen, so the grab below is taken only
    // after one has been drawn.
    ASSERT_TRUE(WaitFor([&] { return bar->VideoScreen()->Pictures() > 0; }));
    // The colour bars reach the screen: its middle is not the panel's colour.
    const QImage shot = bar->VideoScreen()->grab().toImage();
    const QColor top = shot.pixelColor(10, 10);
    // Red, green and blue summing above 200 rules out a near-black pixel at that point.
    EXPECT_GT(top.red() + top.green() + top.blue(), 200) << top.name().toStdString();

    // Without a display the same bar offers its pause again.
    bar->SetDisplay(nullptr);
    // Removing the display removes the screen, and the bar treats the medium as sound.
    EXPECT_EQ(bar->VideoScreen(), nullptr);
    ExpectButtons(*bar, {false, true, true, true}, "sound only");
}

// ------------------------------------------------------------------ sound

// A text with the given attachments, shown in a frame 400 pixels wide.
struct TShownText {
    TTextWithAttaches content;
    std::unique_ptr<TfrTextWithAttaches> frame;
    int clicks = 0, doubleClicks = 0;

    // The attachments are copied into the content with Assign, so the vector passed in may be
    // destroyed after construction.
    explicit TShownText(std::vector<std::unique_ptr<TAttach>> attaches, int width = 400) {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("Послушайте и посмотрите, затем ответьте на вопрос."));
        richtext::StoreRichText(content.RichText, doc);
        for (auto& a : attaches) content.Attachments.Add()->Assign(*a);
        frame = std::make_unique<TfrTextWithAttaches>();
        frame->resize(width, 100);
        // The handlers are set before ShowContent, so clicks passed on by the viewers reach these
        // counters.
        frame->OnClick = [this](TfrTextWithAttaches*) { ++clicks; };
        frame->OnDblClick = [this](TfrTextWithAttaches*) { ++doubleClicks; };
        frame->show();
        frame->ShowContent(&content);
    }
    template <class T>
    T* Viewer(int i = 0) const {
        // at() throws for a missing index, and dynamic_cast gives null when the viewer there is of
        // another class.
        return dynamic_cast<T*>(frame->Viewers.at(static_cast<std::size_t>(i)));
    }
};

// Builds the vector by moving, since an initializer list cannot hold move-only pointers.
std::vector<std::unique_ptr<TAttach>> One(std::unique_ptr<TAttach> a) {
    std::vector<std::unique_ptr<TAttach>> v;
    v.push_back(std::move(a));
    return v;
}

TEST_F(MediaTest, SoundPlayModesDecideTheBarAndTheStart) {
    const struct {
        TPlayMode mode;
        bool shown, startsAtOnce;
    } cases[] = {
        {TPlayMode::AutoNoPanel, false, true},
        {TPlayMode::AutoWithPanel, true, true},
        {TPlayMode::Manual, true, false},
    };
    for (const auto& c : cases) {
        const int mode = static_cast<int>(c.mode);
        auto attach = MakeAttach(TAttachKind::Sound, "tone.ogg", Fixture("tone.ogg"), c.mode);
        // With repeat on, only the manual mode must stay stopped, which shows the mode and not the
        // repeat flag decides the start.
        attach->RepeatPlay = 1;  // must not start a sound that waits for the user
        TShownText shown(One(std::move(attach)));
        auto* sound = shown.Viewer<TfrAttachSound>();
        ASSERT_NE(sound, nullptr);
        const AttachViewInfo& info = sound->Info;
        EXPECT_EQ(info.Shown, c.shown) << mode;
        EXPECT_EQ(sound->isVisibleTo(shown.frame.get()), c.shown) << mode;
        // The natural height, the place below the text and not floating hold in every play mode.
        EXPECT_EQ(info.NaturalHeight, TfrAttachSound::kControlGroupHeight);
        EXPECT_TRUE(info.Below);
        EXPECT_FALSE(info.CanFloat);
        EXPECT_EQ(sound->gbControl->title(), QStringLiteral("Управление"));
        if (c.shown) {
            // Below the text, across the inner area.
            EXPECT_GE(sound->y(), shown.frame->reMain->geometry().bottom()) << mode;
            EXPECT_EQ(sound->height(), TfrAttachSound::kControlGroupHeight);
            // The bar spans the inner area less 8 pixels, a 4-pixel margin on each side.
            EXPECT_EQ(sound->width(), shown.frame->pnlArea->width() - 8);
        }
        ASSERT_TRUE(WaitFor([&] { return Loaded(*sound->Bar); })) << mode;
        // Two ticks let any start that the viewer makes on a tick take effect before the mode is
        // checked.
        sound->Bar->tmrPositionTimer();
        sound->Bar->tmrPositionTimer();
        EXPECT_EQ(sound->Bar->Mode(), c.startsAtOnce ? TMediaMode::Playing : TMediaMode::Stopped) << mode;
        if (!c.startsAtOnce) {
            // In manual mode the user's click on play is what starts it.
            QTest::mouseClick(sound->Bar->btnPlay, Qt::LeftButton);
            EXPECT_EQ(sound->Bar->Mode(), TMediaMode::Playing);
        }
    }
}

TEST_F(MediaTest, RepeatPlayStartsAgainAtTheEndButNotAfterStop) {
    const struct {
        TAttachKind kind;
        std::string name;
        std::uint8_t repeat;
    } cases[] = {
        {TAttachKind::Sound, "tone.ogg", 1},
        {TAttachKind::Sound, "tone.ogg", 0},
        {TAttachKind::Video, "clip.webm", 1},
        {TAttachKind::Video, "clip.webm", 0},
    };
    for (const auto& c : cases) {
        const std::string label = c.name + " repeat " + std::to_string(c.repeat);
        auto attach = MakeAttach(c.kind, c.name, Fixture(c.name), TPlayMode::AutoWithPanel);
        attach->RepeatPlay = c.repeat;
        attach->Width = 96;
        attach->Height = 72;
        TShownText shown(One(std::move(attach)), 500);
        // Sound and video viewers each hold their own bar, and the same checks then run on either.
        TfrMultiMedia* bar = c.kind == TAttachKind::Sound ? shown.Viewer<TfrAttachSound>()->Bar
                                                          : shown.Viewer<TfrAttachVideo>()->Bar;
        ASSERT_TRUE(WaitFor([&] { return Loaded(*bar) && bar->Mode() == TMediaMode::Playing; })) << label;
        int ends = 0;
        // Connected only after loading and playing have begun, so that only the end reached by the
        // seek below is counted.
        QObject::connect(bar->mpMain, &QMediaPlayer::mediaStatusChanged, [&](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia) ++ends;
        });
        // Seeking to 150 ms before the end reaches EndOfMedia quickly.
        bar->mpMain->setPosition(bar->Length() - 150);
        ASSERT_TRUE(WaitFor([&] { return ends > 0; })) << label;
        if (c.repeat) {
            ASSERT_TRUE(WaitFor([&] { return bar->Mode() == TMediaMode::Playing; })) << label;
            // A repeat starts again from the beginning, so the position is back in the first half.
            EXPECT_LT(bar->Position(), bar->Length() / 2) << label;
            // Stopped by the user, it stays stopped.
            QTest::mouseClick(bar->btnStop, Qt::LeftButton);
            QTest::qWait(50);
            // The ticks give the repeat logic its chances; a user's stop must still win.
            bar->tmrPositionTimer();
            bar->tmrPositionTimer();
            EXPECT_EQ(bar->Mode(), TMediaMode::Stopped) << label;
            EXPECT_EQ(bar->Position(), 0) << label;
        } else {
            QTest::qWait(50);
            bar->tmrPositionTimer();
            EXPECT_EQ(bar->Mode(), TMediaMode::Stopped) << label;
            // Without repeat the medium stops at its end, and the track bar is reset to 0.
            EXPECT_TRUE(bar->AtEnd()) << label;
            EXPECT_EQ(bar->tbPosition->value(), 0) << label;
        }
    }
}

TEST_F(MediaTest, ViewersOfOneNameWriteFilesOfTheirOwnAndDeleteThem) {
    const TBytes tone = Fixture("tone.ogg");
    const auto attach = MakeAttach(TAttachKind::Sound, "tone.ogg", tone);
    auto first = std::make_unique<TfrAttachSound>(nullptr);
    first->Load(*attach);
    auto second = std::make_unique<TfrAttachSound>(nullptr);
    second->Load(*attach);
    EXPECT_EQ(first->TempFilePath(), InTemp("tone.ogg"));
    // The first name is taken, so the second viewer writes the same data under a numbered name.
    EXPECT_EQ(second->TempFilePath(), InTemp("tone1.ogg"));
    ASSERT_TRUE(WaitFor([&] { return Loaded(*first->Bar) && Loaded(*second->Bar); }));
    first->Bar->Play();
    second->Bar->Play();
    EXPECT_EQ(TempFiles(), (std::set<std::string>{"tone.ogg", "tone1.ogg"}));

    // Each viewer deletes its own file, and a free name is taken again.
    first.reset();
    // Destroying a viewer deletes only its own file.
    EXPECT_EQ(TempFiles(), std::set<std::string>{"tone1.ogg"});
    auto third = std::make_unique<TfrAttachSound>(nullptr);
    third->Load(*attach);
    // The freed first name is used again instead of a new number.
    EXPECT_EQ(third->TempFilePath(), InTemp("tone.ogg"));
    second.reset();
    third.reset();
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(MediaTest, ATakenNameIsReplacedOnlyWhenItCanBe) {
    const TBytes tone = Fixture("tone.ogg");
    const std::string outside = (m_scratch / "outside.txt").string();
    ASSERT_TRUE(WriteFileBytes(outside, "keep", 4));
    // A file holder outside any viewer, standing for another program that keeps the name busy.
    TAttachTempFile holder;  // a viewer of another program playing the same name
    const struct {
        const char* what;
        std::function<void(const std::string& path)> prepare;
        const char* written;
    } cases[] = {
        {"a file left behind is replaced", [](const std::string& p) { ASSERT_TRUE(WriteFileBytes(p, "old", 3)); },
         "tone.ogg"},
        {"a folder cannot be deleted", [](const std::string& p) { fs::create_directory(p); }, "tone1.ogg"},
        {"a link is replaced, never followed", [&](const std::string& p) { fs::create_symlink(outside, p); },
         "tone.ogg"},
        {"a held file stays", [&](const std::string&) { ASSERT_TRUE(holder.Write(*MakeAttach(TAttachKind::Sound, "tone.ogg", tone))); },
         "tone1.ogg"},
    };
    for (const auto& c : cases) {
        // Each case begins from an empty folder with no held file.
        holder.Remove();
        fs::remove_all(Temp());
        fs::create_directories(Temp());
        // Each case first puts something under the wanted name, then checks which name the new
        // file gets.
        c.prepare(InTemp("tone.ogg"));
        TAttachTempFile file;
        ASSERT_TRUE(file.Write(*MakeAttach(TAttachKind::Sound, "tone.ogg", tone))) << c.what;
        EXPECT_EQ(file.Path(), InTemp(c.written)) << c.what;
        // symlink_status does not follow links, so the written path must itself be a regular file
        // and not a link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file.Path()))) << c.what;
        TBytes back;
        ASSERT_TRUE(ReadFileBytes(file.Path(), back));
        // The bytes written are the attachment's data, whichever name was used.
        EXPECT_EQ(back, tone) << c.what;
        EXPECT_TRUE(TAttachTempFile::IsHeld(file.Path())) << c.what;
        // Only the owner may read and write the file; every other permission bit is clear.
        EXPECT_EQ(fs::status(file.Path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    TBytes kept;
    ASSERT_TRUE(ReadFileBytes(outside, kept));
    // The file behind the replaced link keeps its bytes.
    EXPECT_EQ(kept, Bytes("keep"));
    EXPECT_FALSE(TAttachTempFile::IsHeld(outside));
}

TEST_F(MediaTest, UnsafeAttachmentNamesStayInTheTemporaryFolder) {
    const struct {
        std::string name, written;
    } cases[] = {
        {"../escape.wav", "escape.wav"},
        {"..\\..\\windows.wav", "windows.wav"},
        {"/etc/absolute.wav", "absolute.wav"},
        {"sub/../../up.wav", "up.wav"},
        {"..", "attach"},
        {std::string("ctl\x01\x1F" "name.wav"), "ctl__name.wav"},
        {"\xE7\xE2\xF3\xEA.wav", "звук.wav"},  // code page 1251
    };
    const TBytes wav = MakeWav(300);
    for (const auto& c : cases) {
        TfrAttachSound viewer(nullptr);
        const auto attach = MakeAttach(TAttachKind::Sound, c.name, wav);
        viewer.Load(*attach);
        // Each viewer lives for one pass, so the folder holds only its own file while it lives.
        EXPECT_EQ(viewer.TempFilePath(), InTemp(c.written)) << c.name;
        EXPECT_EQ(TempFiles(), std::set<std::string>{c.written}) << c.name;
        // Only "tmp" in the scratch root shows that nothing was written above the temporary
        // folder.
        EXPECT_EQ(ScratchFiles(), std::set<std::string>{"tmp"}) << c.name;
        // Only the names that keep a ".wav" ending are checked for loading.
        if (c.written.ends_with(".wav")) {
            // The extension survives, so the player still opens it.
            EXPECT_TRUE(WaitFor([&] { return Loaded(*viewer.Bar); })) << c.name;
        }
    }
    // Every viewer has been destroyed by now, so its file is gone.
    EXPECT_TRUE(TempFiles().empty());
}

// ------------------------------------------------------------------ video

TEST_F(MediaTest, VideoLayoutValuesFollowThePlayMode) {
    const struct {
        TPlayMode mode;
        bool panel;
    } cases[] = {{TPlayMode::AutoNoPanel, false}, {TPlayMode::AutoWithPanel, true}, {TPlayMode::Manual, true}};
    for (const auto& c : cases) {
        auto attach = MakeAttach(TAttachKind::Video, "clip.webm", Fixture("clip.webm"), c.mode);
        attach->Width = 96;
        attach->Height = 72;
        // The test sets this flag for every play mode.
        attach->LayoutFlag = 1;
        TfrAttachVideo video(nullptr);
        video.Load(*attach);
        video.resize(200, 222);
        // Arrange lays out the children after the resize, so the geometry can be checked without
        // showing the viewer.
        video.Arrange();
        const AttachViewInfo& info = video.Info;
        const int mode = static_cast<int>(c.mode);
        EXPECT_TRUE(info.Shown);
        EXPECT_TRUE(info.Scalable);
        EXPECT_TRUE(info.HideText);
        EXPECT_EQ(info.NaturalWidth, 96);
        // A visible panel adds the control group's height to the video's 72.
        EXPECT_EQ(info.NaturalHeight, 72 + (c.panel ? TfrAttachVideo::kControlGroupHeight : 0)) << mode;
        EXPECT_EQ(info.CanFloat, !c.panel) << mode;
        EXPECT_EQ(info.Below, c.panel) << mode;
        EXPECT_EQ(!video.gbControl->isHidden(), c.panel) << mode;
        // The cover leaves the bar usable.
        EXPECT_EQ(video.pnlScreen->geometry(), QRect(0, 0, 200, c.panel ? 150 : 222)) << mode;
        // The cover spans the screen only, leaving the bar below it free for clicks.
        EXPECT_EQ(video.Cover->geometry(), c.panel ? video.pnlScreen->geometry() : video.rect()) << mode;
    }
}

TEST_F(MediaTest, VideoSizeIsMeasuredIntoTheAttachmentUnlessItCannotBe) {
    const struct {
        const char* what;
        TBytes data;
        int width, height;      // stored before
        int naturalWidth;       // used by the first layout
        int measuredW, measuredH;  // stored after
    } cases[] = {
        {"no size yet", Fixture("clip.webm"), 0, 0, TfrAttachVideo::kUnmeasuredWidth, 96, 72},
        {"a wrong size", Fixture("clip.webm"), 50, 40, 50, 96, 72},
        {"unreadable", Bytes("not a video at all"), 50, 40, 50, 50, 40},
    };
    for (const auto& c : cases) {
        auto attach = MakeAttach(TAttachKind::Video, "clip.webm", c.data, TPlayMode::AutoNoPanel);
        attach->Width = c.width;
        attach->Height = c.height;
        TfrAttachVideo video(nullptr);
        video.Load(*attach);
        // Before measuring, the first layout uses the stored width, or the unmeasured default when
        // 0 is stored.
        EXPECT_EQ(video.Info.NaturalWidth, c.naturalWidth) << c.what;
        video.resize(200, 150);
        // AfterShow triggers the measuring, which then depends on the medium loading.
        video.Info.AfterShow();
        // Either outcome ends the wait: a measured video, or a bar turned off by a failed load;
        // both are checked below.
        WaitFor([&] { return video.Measured() || !video.Bar->pnlMain->isEnabledTo(video.Bar); });
        video.Bar->tmrPositionTimer();
        // The size measured from the clip is written back to the attachment; unreadable data
        // leaves the stored values as they were.
        EXPECT_EQ(attach->Width, c.measuredW) << c.what;
        EXPECT_EQ(attach->Height, c.measuredH) << c.what;
    }
}

TEST_F(MediaTest, VideoIsFittedIntoItsScreen) {
    const struct {
        TFitMode fit;
        QSize screen;
        QRect shown;
    } cases[] = {
        {TFitMode::Natural, {200, 100}, {52, 14, 96, 72}},
        {TFitMode::Natural, {50, 50}, {-23, -11, 96, 72}},
        {TFitMode::Stretch, {200, 100}, {0, 0, 200, 100}},
        {TFitMode::Proportional, {200, 100}, {33, 0, 133, 100}},  // 96 x 100 / 72 = 133
        {TFitMode::Proportional, {100, 200}, {0, 62, 100, 75}},   // 72 x 100 / 96 = 75
        {TFitMode::Proportional, {96, 72}, {0, 0, 96, 72}},
    };
    for (const auto& c : cases) {
        auto attach = MakeAttach(TAttachKind::Video, "clip.webm", Fixture("clip.webm"), TPlayMode::AutoNoPanel);
        attach->FitMode = c.fit;
        attach->Width = 96;
        attach->Height = 72;
        TfrAttachVideo video(nullptr);
        video.Load(*attach);
        video.resize(c.screen);
        // The display rectangle follows the fit mode; Proportional puts (200 - 133) / 2 = 33 on
        // the left and (200 - 75) / 2 = 62 above.
        video.Arrange();
        EXPECT_EQ(video.Bar->DisplayRect(), c.shown) << static_cast<int>(c.fit) << " in " << c.screen.width() << "x"
                                                     << c.screen.height();
    }
}

// ---------------------------------------------------------------- documents

TBytes SavedObject(int width, int height) {
    // Width and height follow the marker text as little-endian 16-bit values; the saved-object
    // cases expect exactly these as the tile's natural size.
    TBytes data = Bytes("saved container object ....");
    for (const int v : {width, height}) {
        data.push_back(static_cast<std::uint8_t>(v));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return data;
}

TEST_F(MediaTest, DocumentTileTakesItsSizeAndSaysWhatItCannotShow) {
    const struct {
        std::string name;
        TBytes data;
        bool saved, openable;
        QSize natural;  // empty: the tile's own size
    } cases[] = {
        {"chart.OLE", SavedObject(320, 200), true, false, {320, 200}},
        {"chart.ole", SavedObject(0x1234, 7), true, false, {0x1234, 7}},
        {"tiny.OLE", Bytes("\x10\x00\x20"), true, false, {}},
        {"report.pdf", Bytes("%PDF-1.4\n%\xE2\xE3\n1 0 obj\n"), false, true, {}},
        {"../../secret/notes.txt", Bytes("plain words"), false, true, {}},
        // What the desktop would run is shown, never handed on.
        {"setup.exe", Bytes("MZ\x90\x00\x03\x00\x00\x00\x04\x00"), false, false, {}},
        {"start.desktop", Bytes("[Desktop Entry]\nType=Application\nExec=rm -rf ~\n"), false, false, {}},
        {"install.sh", Bytes("#!/bin/sh\necho hi\n"), false, false, {}},
        {"tool", Bytes("\x7F" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00"), false, false, {}},
        {"game.jar", Bytes("PK\x03\x04\x14\x00\x08\x00META-INF/MANIFEST.MF"), false, false, {}},
    };
    for (const auto& c : cases) {
        auto attach = MakeAttach(TAttachKind::Ole, c.name, c.data);
        attach->FitMode = TFitMode::Natural;
        TfrAttachOLE ole(nullptr);
        ole.Load(*attach);
        EXPECT_TRUE(ole.Loaded()) << c.name;
        EXPECT_EQ(ole.IsSavedObject(), c.saved) << c.name;
        EXPECT_EQ(ole.CanOpen(), c.openable) << c.name;
        // An empty expected size means the tile's own natural size is what the viewer must report.
        const QSize natural = c.natural.isEmpty() ? ole.ocMain->NaturalSize() : c.natural;
        EXPECT_EQ(ole.NaturalSize(), natural) << c.name;
        EXPECT_EQ(QSize(ole.Info.NaturalWidth, ole.Info.NaturalHeight), natural) << c.name;
        EXPECT_FALSE(ole.Info.Scalable);
        EXPECT_TRUE(ole.Info.CanFloat);
        EXPECT_EQ(ole.lbOpen->isHidden(), !c.openable) << c.name;
        EXPECT_EQ(ole.ocMain->Note().isEmpty(), !c.saved) << c.name;
        // The shown name never keeps a folder part, whatever the attachment's name holds.
        EXPECT_FALSE(ole.ocMain->Name().contains('/')) << c.name;
        if (!c.openable) {
            // A document that cannot be opened refuses through the method too, not only by hiding
            // the link.
            EXPECT_FALSE(ole.OpenDocument()) << c.name;
        }
        // Showing a tile writes no file; a file is written only when a document is opened.
        EXPECT_TRUE(TempFiles().empty()) << c.name;  // nothing is written to show a tile
    }
}

TEST_F(MediaTest, DocumentTileIsFittedByItsFitMode) {
    const struct {
        TFitMode fit;
        QSize frame;
        QRect tile;
    } cases[] = {
        {TFitMode::Natural, {200, 200}, {0, 0, 320, 200}},
        {TFitMode::Stretch, {200, 200}, {0, 0, 200, 200}},
        {TFitMode::Proportional, {200, 200}, {0, 37, 200, 125}},
        {TFitMode::Proportional, {640, 100}, {240, 0, 160, 100}},
    };
    for (const auto& c : cases) {
        auto attach = MakeAttach(TAttachKind::Ole, "chart.OLE", SavedObject(320, 200));
        attach->FitMode = c.fit;
        TfrAttachOLE ole(nullptr);
        ole.Load(*attach);
        // Only the Natural mode is not scalable.
        EXPECT_EQ(ole.Info.Scalable, c.fit != TFitMode::Natural);
        ole.resize(c.frame);
        ole.Arrange();
        EXPECT_EQ(ole.ocMain->geometry(), c.tile) << static_cast<int>(c.fit);
    }
}

TEST_F(MediaTest, DocumentOpensFromItsLinkWhileADoubleClickIsPassedOn) {
    std::vector<QString> opened;
    // The hook stands in for handing the file to the desktop and records every path it is given.
    TfrAttachOLE::SetOpenHook([&](const QString& path) {
        opened.push_back(path);
        return true;
    });
    const TBytes words = Bytes("minutes of the meeting");
    auto shown = std::make_unique<TShownText>(One(MakeAttach(TAttachKind::Ole, "../minutes.txt", words)), 600);
    auto* ole = shown->Viewer<TfrAttachOLE>();
    ASSERT_NE(ole, nullptr);
    ASSERT_TRUE(ole->isVisible());

    // A double click on the cover goes to the frame's handler and never opens the document.
    QTest::mouseDClick(ole->Cover, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shown->doubleClicks, 1);
    EXPECT_TRUE(opened.empty());
    QTest::mouseClick(ole->Cover, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shown->clicks, 1);

    ASSERT_TRUE(ole->lbOpen->isVisible());
    QTest::mouseClick(ole->lbOpen, Qt::LeftButton, {}, ole->lbOpen->rect().center());
    ASSERT_EQ(opened.size(), 1u);
    // The climbing name is cut to its last part inside the temporary folder.
    EXPECT_EQ(opened[0], QString::fromStdString(InTemp("minutes.txt")));
    TBytes back;
    ASSERT_TRUE(ReadFileBytes(opened[0].toStdString(), back));
    EXPECT_EQ(back, words);
    // A second open reuses the file; the viewer's end deletes it.
    EXPECT_TRUE(ole->OpenDocument());
    EXPECT_EQ(TempFiles(), std::set<std::string>{"minutes.txt"});
    shown.reset();
    EXPECT_TRUE(TempFiles().empty());

    // A saved object has nothing to open it with.
    auto saved = MakeAttach(TAttachKind::Ole, "chart.OLE", SavedObject(100, 50));
    TfrAttachOLE viewer(nullptr);
    viewer.Load(*saved);
    EXPECT_FALSE(viewer.OpenDocument());
    // The saved object's refusal adds nothing; the two recorded paths come from the link click and
    // the second open.
    EXPECT_EQ(opened.size(), 2u);
    // Clearing the hook keeps later tests from calling a function that captured this test's local
    // vector.
    TfrAttachOLE::SetOpenHook(nullptr);
}

// ------------------------------------------------------------- in a frame

TEST_F(MediaTest, ViewersTakeTheirPlacesInTheTextFrame) {
    // A video without a bar floats left of the text.
    {
        auto video = MakeAttach(TAttachKind::Video, "clip.webm", Fixture("clip.webm"), TPlayMode::AutoNoPanel);
        video->Width = 96;
        video->Height = 72;
        TShownText shown(One(std::move(video)), 600);
        auto* viewer = shown.Viewer<TfrAttachVideo>();
        // A floating video sits at the 4-pixel margin with its stored size.
        EXPECT_EQ(viewer->geometry(), QRect(4, 4, 96, 72));
        // The text starts after the margin, the 96-pixel video and a 4-pixel gap: 4 + 96 + 4 =
        // 104.
        EXPECT_EQ(shown.frame->reMain->x(), 104);
        // Its cover passes clicks and double clicks to the frame.
        QTest::mouseClick(viewer->Cover, Qt::LeftButton, {}, QPoint(30, 30));
        QTest::mouseDClick(viewer->Cover, Qt::LeftButton, {}, QPoint(30, 30));
        EXPECT_EQ(shown.clicks, 1);
        EXPECT_EQ(shown.doubleClicks, 1);
        ASSERT_TRUE(WaitFor([&] { return viewer->Bar->Mode() == TMediaMode::Playing; }));
        // Without a panel the video cannot be paused, as with a display set on the bar.
        ExpectButtons(*viewer->Bar, {false, false, true, true}, "video without pause");
    }
    // A video with its bar goes below the text, across the area.
    {
        auto video = MakeAttach(TAttachKind::Video, "clip.webm", Fixture("clip.webm"), TPlayMode::Manual);
        video->Width = 96;
        video->Height = 72;
        TShownText shown(One(std::move(video)), 600);
        auto* viewer = shown.Viewer<TfrAttachVideo>();
        const int width = shown.frame->pnlArea->width() - 8;
        EXPECT_EQ(viewer->width(), width);
        // Across the area the viewer widens, but its height stays the natural 72 plus the control
        // group.
        EXPECT_EQ(viewer->height(), 72 + TfrAttachVideo::kControlGroupHeight);  // not scaled beyond its size
        EXPECT_GE(viewer->y(), shown.frame->reMain->geometry().bottom());
        EXPECT_TRUE(viewer->gbControl->isVisible());
    }
    // The sound's box passes its clicks on.
    {
        TShownText shown(One(MakeAttach(TAttachKind::Sound, "tone.wav", MakeWav(300), TPlayMode::Manual)));
        auto* viewer = shown.Viewer<TfrAttachSound>();
        // The click lands inside the group box near its lower left corner, away from the bar's
        // buttons.
        QTest::mouseClick(viewer->gbControl, Qt::LeftButton, {}, QPoint(3, viewer->gbControl->height() - 3));
        EXPECT_EQ(shown.clicks, 1);
    }
    // A document tile stretched to the area, above the text.
    {
        auto doc = MakeAttach(TAttachKind::Ole, "chart.OLE", SavedObject(400, 100));
        doc->FitMode = TFitMode::Proportional;
        TShownText shown(One(std::move(doc)), 600);
        auto* viewer = shown.Viewer<TfrAttachOLE>();
        const int width = shown.frame->pnlArea->width() - 8;
        // Too wide to float, the tile spans the area at its natural height of 100.
        EXPECT_EQ(viewer->geometry(), QRect(4, 4, width, 100));  // 400 is too wide to float
        // Proportional leaves the 400 x 100 tile at its size and centres it in the viewer's width.
        EXPECT_EQ(viewer->ocMain->geometry(), QRect((width - 400) / 2, 0, 400, 100));
        // The text begins below the tile: 4 + 100 + 4 = 108.
        EXPECT_EQ(shown.frame->reMain->y(), 108);
    }
    // Shown tiles and finished viewers leave nothing in the temporary folder.
    EXPECT_TRUE(TempFiles().empty());
}

}  // namespace
}  // namespace mirvex::ui
