// Music view: what a track record shows, the output line, and the A-B loop
// that a new track ends.
#include "engine/MpvCore.h"
#include "kit/SymbolButton.h"
#include "music/EqPanel.h"
#include "music/MusicWidget.h"
#include "support/HeadlessEngine.h"
#include "support/MediaFixtures.h"
#include "support/OutOfSight.h"
#include "support/PaintCounter.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

using quenlark::test::kEventPatienceMs;
using quenlark::test::mpvText;

namespace {

// Loads `file` into `core` and holds it paused.
bool loadPaused(MpvCore &core, const QString &file)
{
    if (!core.initialize(0))
        return false;
    QSignalSpy loaded(&core, &MpvCore::fileLoaded);
    if (!core.loadFile(file) || !loaded.wait(kEventPatienceMs))
        return false;
    // A loaded file starts playing.
    core.pause();
    return QTest::qWaitFor([&] { return core.isPaused(); }, kEventPatienceMs);
}

} // namespace

class TestMusicWidget : public QObject
{
    Q_OBJECT

    static QString text(MusicWidget &w, const char *name)
    {
        auto *label = w.findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<missing>");
    }

    // Opens the view's context menu as a right click does and returns its
    // entries ("-" for a separator), triggering the entry `trigger` if given.
    static QStringList contextMenu(MusicWidget &w, const QString &trigger = QString())
    {
        QStringList entries;
        QTimer probe;
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            probe.stop();
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
                if (!trigger.isEmpty() && action->text() == trigger)
                    chosen = action;
            }
            menu->close();
            if (chosen)
                chosen->trigger();
        });
        probe.start();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), w.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&w, &event);
        return entries;
    }

private Q_SLOTS:
    void trackTexts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("hasGain");
        QTest::addColumn<double>("gain");
        QTest::addColumn<QStringList>("expected"); // title, artist, album, codec, bits, rate, channels, status

        QTest::newRow("full record")
            << "Song" << "Band" << "Album" << "2021" << 44100 << 24 << 2 << "flac" << false << 0.0
            << QStringList{"Song", "Band", "Album  ·  2021", "FLAC", "24bit", "44.1kHz", "Stereo",
                           "FLAC  ·  DECODE  ·  2.0  ·  44.1kHz  ·  24bit"};
        // No depth known (a lossy format has none): none is shown.
        QTest::newRow("no metadata, date only, replay gain")
            << "" << "" << "" << "2020" << 48000 << 0 << 6 << "" << true << -6.54
            << QStringList{"알 수 없는 트랙", "알 수 없는 아티스트", "  ·  2020", "", "", "48kHz",
                           "6ch", "DECODE  ·  6ch  ·  48kHz  ·  ReplayGain: -6.5dB"};
        QTest::newRow("mp3 decoded as float")
            << "T" << "A" << "" << "" << 44100 << 0 << 2 << "mp3" << false << 0.0
            << QStringList{"T", "A", "", "MP3", "", "44.1kHz", "Stereo", "MP3  ·  DECODE  ·  2.0  ·  44.1kHz"};
        QTest::newRow("mono, low rate")
            << "T" << "A" << "Al" << "" << 800 << 16 << 1 << "mp3" << false << 0.0
            << QStringList{"T", "A", "Al", "MP3", "16bit", "800Hz", "Mono",
                           "MP3  ·  DECODE  ·  1ch  ·  800Hz  ·  16bit"};
        QTest::newRow("no channel count")
            << "T" << "A" << "" << "" << 96000 << 32 << 0 << "alac" << false << 0.0
            << QStringList{"T", "A", "", "ALAC", "32bit", "96kHz", "",
                           "ALAC  ·  DECODE  ·  96kHz  ·  32bit"};
        // A file that could not be decoded: nothing was measured, nothing is
        // made up ("PCM", "0Hz", "Stereo", "0ch").
        QTest::newRow("nothing measured")
            << "broken" << "" << "" << "" << 0 << 0 << 0 << "" << false << 0.0
            << QStringList{"broken", "알 수 없는 아티스트", "", "", "", "", "", ""};
    }

    void trackTexts()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, date);
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(int, channels);
        QFETCH(QString, codec);
        QFETCH(bool, hasGain);
        QFETCH(double, gain);
        QFETCH(QStringList, expected);

        MusicWidget w(nullptr);
        TrackInfo info;
        info.title = title;
        info.artist = artist;
        info.album = album;
        info.date = date;
        info.sampleRate = rate;
        info.bitDepth = bits;
        info.channels = channels;
        info.codec = codec;
        info.hasReplayGain = hasGain;
        info.replayGainDb = gain;
        info.filePath = QStringLiteral("/music/a.flac");
        w.setTrackInfo(info);

        const QStringList shown{text(w, "musicTitle"), text(w, "musicArtist"), text(w, "musicAlbum"),
                                text(w, "musicCodecBadge"), text(w, "musicBitDepthBadge"),
                                text(w, "musicRateBadge"), text(w, "musicChannelBadge"),
                                text(w, "musicStatusLine")};
        QCOMPARE(shown, expected);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("musicBitDepthBadge"))->isHidden(), bits < 1);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("musicCodecBadge"))->isHidden(), codec.isEmpty());
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("musicRateBadge"))->isHidden(), rate < 1);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("musicChannelBadge"))->isHidden(), channels < 1);
        // The view keeps the raw record, placeholders not included.
        QCOMPARE(w.trackInfo().title, title);
        QCOMPARE(w.trackInfo().filePath, QStringLiteral("/music/a.flac"));
    }

    void coverSetsAndClearsArt()
    {
        MusicWidget w(nullptr);
        TrackInfo info;
        QPixmap cover(64, 64);
        cover.fill(QColor(200, 40, 40));
        info.cover = cover;
        w.setTrackInfo(info);
        auto *art = w.findChild<QLabel *>(QStringLiteral("musicAlbumArt"));
        QVERIFY(!art->pixmap().isNull());
        QVERIFY(art->text().isEmpty());
        QCOMPARE(w.accentColor(), MusicWidget::accentColorFromCover(cover));
        QVERIFY(w.accentColor() != QColor(0, 200, 180));

        w.setTrackInfo(TrackInfo{});
        QVERIFY(art->pixmap().isNull());
        QCOMPARE(art->text(), QStringLiteral("♪"));
        QCOMPARE(w.accentColor(), QColor(0, 200, 180));
    }

    void outputLine_data()
    {
        QTest::addColumn<int>("outRate");
        QTest::addColumn<bool>("exclusive");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exclusive, same rate")
            << 44100 << true << "FLAC  ·  DECODE  ·  2.0  ·  OUT: 44.1kHz S32 EXCLUSIVE  ·  BIT-PERFECT";
        QTest::newRow("shared, same rate")
            << 44100 << false << "FLAC  ·  DECODE  ·  2.0  ·  OUT: 44.1kHz S32 SHARED";
        QTest::newRow("exclusive, resampled")
            << 48000 << true << "FLAC  ·  DECODE  ·  2.0  ·  OUT: 48kHz S32 EXCLUSIVE";
    }

    void outputLine()
    {
        QFETCH(int, outRate);
        QFETCH(bool, exclusive);
        MusicWidget w(nullptr);
        TrackInfo info;
        info.codec = QStringLiteral("flac");
        info.sampleRate = 44100;
        info.channels = 2;
        info.hasReplayGain = true;
        w.setTrackInfo(info);
        w.setAudioOutputInfo(outRate, QStringLiteral("s32"), exclusive);
        QTEST(text(w, "musicStatusLine"), "expected");
    }

    // The output's part stays whichever the engine told first, the output
    // or the song's information read after it; a song nothing was decoded
    // of shows no output.
    void outputLineWhicheverComesFirst()
    {
        MusicWidget w(nullptr);
        TrackInfo info;
        info.codec = QStringLiteral("flac");
        info.sampleRate = 44100;
        info.channels = 2;
        w.setAudioOutputInfo(44100, QStringLiteral("s32"), false);
        w.setTrackInfo(info);
        QCOMPARE(text(w, "musicStatusLine"), QStringLiteral("FLAC  ·  DECODE  ·  2.0  ·  OUT: 44.1kHz S32 SHARED"));
        TrackInfo broken;
        broken.title = QStringLiteral("깨진 노래");
        w.setTrackInfo(broken);
        QVERIFY2(!text(w, "musicStatusLine").contains(QStringLiteral("OUT:")), qPrintable(text(w, "musicStatusLine")));
    }

    void positionAndSeek()
    {
        MusicWidget w(nullptr);
        w.show(); // a view out of sight keeps positions for later
        QSignalSpy seek(&w, &MusicWidget::seekRequested);
        auto *slider = w.findChild<QSlider *>(QStringLiteral("musicSeekSlider"));
        w.setPosition(3725.4, 7450.8);
        QCOMPARE(slider->value(), 500);
        QCOMPARE(text(w, "musicElapsed"), QStringLiteral("62:05"));
        QCOMPARE(text(w, "musicTotal"), QStringLiteral("124:11"));
        QCOMPARE(seek.count(), 0);

        // Press and release ask for a seek at the slider's place; while the
        // user holds the slider, position reports leave it alone.
        slider->setSliderDown(true);
        QCOMPARE(seek.count(), 1);
        QCOMPARE(seek.at(0).at(0).toDouble(), 3725.4);
        w.setPosition(0.0, 7450.8);
        QCOMPARE(slider->value(), 500);
        slider->setSliderDown(false);
        QCOMPARE(seek.count(), 2);
        QCOMPARE(seek.at(1).at(0).toDouble(), 3725.4);

        w.setPosition(10.0, 0.0); // no duration: slider at 0 and no seeks
        QCOMPARE(slider->value(), 0);
        slider->setSliderDown(true);
        slider->setSliderDown(false);
        QCOMPARE(seek.count(), 2);
    }

    // While a song plays the view repaints only what changed: the spectrum
    // and the slow rotation draw nothing, and position reports within the
    // same second and slider step change no pixel, so nothing repaints.
    void playingRepaintsOnlyWhatChanged()
    {
        MusicWidget w(nullptr);
        w.resize(1152, 620);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setModeActive(true);
        w.setPlaying(true);
        w.setPosition(10.0, 200.0);
        QVERIFY(quenlark::test::waitPastInterval(50)); // the first paint settles
        quenlark::test::PaintCounter counter;
        w.installEventFilter(&counter);
        for (QWidget *child : w.findChildren<QWidget *>())
            child->installEventFilter(&counter);

        QList<float> bins(32, 0.0f);
        for (int i = 0; i < 60; ++i) {
            for (int b = 0; b < bins.size(); ++b)
                bins[b] = float((i + b) % 10) / 10.0f;
            w.setSpectrum(bins);
            w.onRotationTick();
            w.setPosition(10.0 + i * 0.0015, 200.0); // 00:10, slider step 50
        }
        QVERIFY(quenlark::test::waitPastInterval(50));
        QCOMPARE(counter.paints, 0);

        // The next second repaints the time label, not the page.
        w.setPosition(11.0, 200.0);
        QVERIFY(quenlark::test::waitPastInterval(50));
        QVERIFY(counter.paints > 0);
        QVERIFY2(counter.paints <= 4, qPrintable(QString::number(counter.paints)));
    }

    // Out of sight (video mode, a pop-up player, a minimised window) the view
    // neither paints nor lays out for the positions that keep coming, and its
    // animation timers rest; back in sight it shows the latest position at
    // once and animates again.
    void outOfSightViewDoesNoWork_data() { quenlark::test::addOutOfSightRows(); }

    void outOfSightViewDoesNoWork()
    {
        using quenlark::test::OutOfSight;
        QFETCH(OutOfSight, way);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *w = new MusicWidget(nullptr, &window);
        layout->addWidget(w);
        window.resize(1152, 620);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        w->onRightPanelToggle(0); // the lyrics page open
        w->setModeActive(true);
        w->setPlaying(true);
        w->setPosition(1.0, 60.0);
        auto *slider = w->findChild<QSlider *>(QStringLiteral("musicSeekSlider"));
        QCOMPARE(text(*w, "musicElapsed"), QStringLiteral("00:01"));

        quenlark::test::PaintCounter paints;
        w->installEventFilter(&paints);
        for (QWidget *child : w->findChildren<QWidget *>())
            child->installEventFilter(&paints);
        struct TimerCounter : QObject
        {
            int ticks = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Timer)
                    ++ticks;
                return false;
            }
        } timers;
        for (QTimer *timer : w->findChildren<QTimer *>())
            timer->installEventFilter(&timers);

        quenlark::test::putOutOfSight(*w, way);
        QVERIFY(quenlark::test::waitPastInterval(50)); // what was due before goes by
        paints.paints = timers.ticks = 0;
        for (int report = 0; report < 400; ++report)
            w->setPosition(2.0 + report * 0.1, 60.0); // up to 41.9 s
        QVERIFY(quenlark::test::waitPastInterval(100)); // the spectrum's and the rotation's intervals, twice
        QCOMPARE(paints.paints, 0);
        QCOMPARE(timers.ticks, 0);
        QCOMPARE(text(*w, "musicElapsed"), QStringLiteral("00:01"));
        QCOMPARE(slider->value(), 17);

        quenlark::test::bringBack(*w, way);
        QCOMPARE(text(*w, "musicElapsed"), QStringLiteral("00:42"));
        QCOMPARE(text(*w, "musicTotal"), QStringLiteral("01:00"));
        QCOMPARE(slider->value(), 698);
        QTRY_VERIFY_WITH_TIMEOUT(timers.ticks > 0, kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(paints.paints > 0, kEventPatienceMs);
    }

    // The transport symbols of the emoji font are drawn from pictures made
    // once, not decoded again at every repaint.
    void transportSymbolsAreDrawnOnce()
    {
        MusicWidget w(nullptr);
        w.resize(1152, 620);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setPlaying(true); // "⏸"
        auto *prev = w.findChild<QPushButton *>(QStringLiteral("musicPrev"));
        auto *next = w.findChild<QPushButton *>(QStringLiteral("musicNext"));
        auto *play = w.findChild<QPushButton *>(QStringLiteral("musicPlay"));
        for (QPushButton *button : {prev, next, play})
            button->repaint();
        const int drawn = SymbolButton::picturesDrawn();
        for (int i = 0; i < 20; ++i) {
            for (QPushButton *button : {prev, next, play})
                button->repaint();
        }
        QCOMPARE(SymbolButton::picturesDrawn(), drawn);
        QCOMPARE(play->text(), QStringLiteral("⏸"));
        QVERIFY(SymbolButton::isPictureSymbol(prev->text()) && SymbolButton::isPictureSymbol(next->text()));
    }

    // The volume slider follows the engine's volume both ways, over the
    // engine's whole range; muting and unmuting restores the volume from
    // before the mute.
    void volumeFollowsTheEngine_data()
    {
        QTest::addColumn<int>("engineVolume");
        QTest::addColumn<int>("shown");
        QTest::newRow("85 %") << 85 << 85;
        QTest::newRow("105 %") << 105 << 105;
        QTest::newRow("200 %, the top") << 200 << 200;
        QTest::newRow("above the top") << 250 << 200;
    }

    void volumeFollowsTheEngine()
    {
        QFETCH(int, engineVolume);
        QFETCH(int, shown);
        MusicWidget w(nullptr);
        QSignalSpy volume(&w, &MusicWidget::volumeChanged);
        auto *slider = w.findChild<QSlider *>(QStringLiteral("musicVolumeSlider"));
        auto *mute = w.findChild<QPushButton *>(QStringLiteral("musicMute"));
        w.setVolume(engineVolume);
        QCOMPARE(slider->value(), shown);
        QCOMPARE(volume.count(), 0); // the engine's own volume is not sent back
        mute->click();
        QCOMPARE(slider->value(), 0);
        mute->click();
        QCOMPARE(slider->value(), shown);
        QCOMPARE(volume.last().at(0).toInt(), shown);
    }

    void newTrackEndsTheLoop()
    {
        quenlark::test::useHeadlessVideo();
        MpvCore core;
        QVERIFY(loadPaused(core, quenlark::test::MediaFixtures::toneWav()));
        MusicWidget w(&core);
        w.onAbRepeatClicked();
        QCOMPARE(w.abState(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(mpvText(core, "ab-loop-a") != QStringLiteral("no"), kEventPatienceMs);
        QCOMPARE(mpvText(core, "ab-loop-b"), QStringLiteral("no"));
        w.onAbRepeatClicked();
        QCOMPARE(w.abState(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(mpvText(core, "ab-loop-b") != QStringLiteral("no"), kEventPatienceMs);

        w.setTrackInfo(TrackInfo{});
        QCOMPARE(w.abState(), 0);
        QCOMPARE(mpvText(core, "ab-loop-a"), QStringLiteral("no"));
        QCOMPARE(mpvText(core, "ab-loop-b"), QStringLiteral("no"));

        // With no loop of its own running, a new track leaves loop points set
        // elsewhere (the expert panel) alone.
        core.setProperty(QStringLiteral("ab-loop-a"), 1.0);
        w.setTrackInfo(TrackInfo{});
        QCOMPARE(core.property(QStringLiteral("ab-loop-a")).toDouble(), 1.0);
    }

    void muteRemembersTheVolume()
    {
        MusicWidget w(nullptr);
        QSignalSpy volume(&w, &MusicWidget::volumeChanged);
        auto *slider = w.findChild<QSlider *>(QStringLiteral("musicVolumeSlider"));
        auto *mute = w.findChild<QPushButton *>(QStringLiteral("musicMute"));
        slider->setValue(70);
        mute->click();
        QCOMPARE(slider->value(), 0);
        mute->click();
        QCOMPARE(slider->value(), 70);
        QCOMPARE(volume.count(), 3);
        QCOMPARE(volume.last().at(0).toInt(), 70);
    }

    void spectrumOnlyWhileActive()
    {
        MusicWidget w(nullptr);
        const QList<float> bins(32, 0.5f);
        w.setSpectrum(bins);
        QCOMPARE(w.spectrumPeaks().at(0), 0.0f);
        w.setModeActive(true);
        w.setSpectrum(bins);
        QCOMPARE(w.spectrumPeaks().at(31), 0.5f);
        QCOMPARE(w.spectrumPeaks().at(32), 0.0f);
        QCOMPARE(w.spectrumPeaks().size(), 64);
    }

    void bitPerfectBadge()
    {
        MusicWidget w(nullptr);
        auto *badge = w.findChild<QLabel *>(QStringLiteral("musicBitPerfectBadge"));
        QVERIFY(badge->isHidden()); // nothing known of the output yet
        TrackInfo info;
        info.sampleRate = 44100;
        w.setTrackInfo(info);
        QVERIFY(badge->isHidden());

        struct Step { int outRate; bool exclusive; int trackRate; bool shown; };
        const Step steps[] = {
            {44100, true, 0, true},       // exclusive, same rate
            {44100, false, 0, false},     // shared
            {48000, true, 0, false},      // exclusive, resampled
            {44100, true, 0, true},
            {0, false, 96000, false},     // a new track at another rate
            {0, false, 44100, true},      // a new track at the output's rate
            {0, false, -1, false},        // a track of unknown rate
        };
        for (const Step &step : steps) {
            if (step.trackRate != 0) {
                info.sampleRate = std::max(step.trackRate, 0);
                w.setTrackInfo(info);
            } else {
                w.setAudioOutputInfo(step.outRate, QStringLiteral("s32"), step.exclusive);
            }
            QCOMPARE(!badge->isHidden(), step.shown);
        }
    }

    void pointBBeforePointA()
    {
        quenlark::test::useHeadlessVideo();
        MpvCore core;
        // Paused, so each point stays where the seek put it however slow the
        // machine is. Paused, libmpv may report a little before the target,
        // so the points are compared with the positions read when they were
        // set.
        QVERIFY(loadPaused(core, quenlark::test::MediaFixtures::toneWav()));
        MusicWidget w(&core);
        const auto seekTo = [&core](double t) {
            core.seek(t, false);
            return QTest::qWaitFor(
                [&] { return std::abs(core.position() - t) < 0.25 && mpvText(core, "seeking") == QLatin1String("no"); },
                30000);
        };
        const auto near = [&core](const char *point, double t) {
            const QVariant value = core.property(QString::fromLatin1(point));
            return value.typeId() == QMetaType::Double && std::abs(value.toDouble() - t) < 0.02;
        };
        QVERIFY(seekTo(1.5));
        const double first = core.position();
        w.onAbRepeatClicked(); // A at about 1.5
        QTRY_VERIFY_WITH_TIMEOUT(near("ab-loop-a", first), kEventPatienceMs);
        QVERIFY(seekTo(0.5));
        const double second = core.position();
        w.onAbRepeatClicked(); // B at about 0.5, earlier than A
        QCOMPARE(w.abState(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(near("ab-loop-a", second) && near("ab-loop-b", first), kEventPatienceMs);
        auto *ab = w.findChild<QPushButton *>(QStringLiteral("musicAbRepeat"));
        QTRY_COMPARE_WITH_TIMEOUT(
            ab->toolTip(),
            QStringLiteral("A-B 구간 반복 중\nA: %1  B: %2\n클릭하여 해제")
                .arg(MusicWidget::formatTime(core.property(QStringLiteral("ab-loop-a")).toDouble()),
                     MusicWidget::formatTime(core.property(QStringLiteral("ab-loop-b")).toDouble())),
            kEventPatienceMs);
        w.onAbRepeatClicked();
        QCOMPARE(mpvText(core, "ab-loop-a"), QStringLiteral("no"));
        QCOMPARE(mpvText(core, "ab-loop-b"), QStringLiteral("no"));
        QCOMPARE(ab->text(), QStringLiteral("A-B"));
        core.shutdown();
    }

    // The points are where libmpv's playhead is when the clicks reach it,
    // not where libmpv last announced it: with the window's thread held
    // before each click, a B taken from the announcement lies behind the
    // playhead, and libmpv then plays on past it.
    void loopHoldsWhenTheWindowIsSlow()
    {
        quenlark::test::useHeadlessVideo();
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QVERIFY(core.loadFile(quenlark::test::MediaFixtures::longSong()));
        QVERIFY(loaded.wait(kEventPatienceMs));
        MusicWidget w(&core);
        const auto playingPast = [&core](double seconds) {
            return QTest::qWaitFor(
                [&] { return !core.announcedPaused() && core.announcedPosition() >= seconds; }, kEventPatienceMs);
        };
        const auto number = [&core](const char *point) {
            const QVariant value = core.property(QString::fromLatin1(point));
            return value.typeId() == QMetaType::Double ? std::optional<double>(value.toDouble()) : std::nullopt;
        };
        QVERIFY(playingPast(1.0));
        QVERIFY(quenlark::test::holdUntilPlayheadLeads(core, 0.3)); // the window is slow
        w.onAbRepeatClicked();
        QTRY_VERIFY_WITH_TIMEOUT(number("ab-loop-a").has_value(), kEventPatienceMs);
        const double a = *number("ab-loop-a");
        QVERIFY(playingPast(a + 2.0));

        QSignalSpy positions(&core, &MpvCore::positionChanged);
        QVERIFY(quenlark::test::holdUntilPlayheadLeads(core, 0.3));
        w.onAbRepeatClicked();
        QTRY_VERIFY_WITH_TIMEOUT(number("ab-loop-b").has_value(), kEventPatienceMs);
        const double b = *number("ab-loop-b");
        const auto jumpedBack = [&] {
            for (const QList<QVariant> &report : positions)
                if (report.at(0).toDouble() < b - 0.5)
                    return true;
            return false;
        };
        const auto ranOn = [&] { return core.announcedPosition() > b + 5.0; };
        QVERIFY(QTest::qWaitFor([&] { return jumpedBack() || ranOn(); }, kEventPatienceMs));
        QVERIFY2(jumpedBack(), qPrintable(QStringLiteral("A %1, B %2, now %3").arg(a).arg(b).arg(core.announcedPosition())));
        QTRY_COMPARE_WITH_TIMEOUT(w.findChild<QPushButton *>(QStringLiteral("musicAbRepeat"))->toolTip(),
                                  QStringLiteral("A-B 구간 반복 중\nA: %1  B: %2\n클릭하여 해제")
                                      .arg(MusicWidget::formatTime(a), MusicWidget::formatTime(b)),
                                  kEventPatienceMs);
        core.shutdown();
    }

    void contextMenuEntries()
    {
        MusicWidget w(nullptr);
        w.resize(900, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList withoutFile{"▶  재생", "⏮  이전 트랙", "⏭  다음 트랙", "-", "⇌  셔플", "↺  반복", "-",
                                      "☰  재생목록 보기", "♪  가사 보기", "🎚  이퀄라이저", "-", "⚙  설정"};
        QCOMPARE(contextMenu(w), withoutFile);

        // The entries act: shuffle flips and reports, the panel opens on its page.
        QSignalSpy shuffle(&w, &MusicWidget::shuffleToggled);
        contextMenu(w, QStringLiteral("⇌  셔플"));
        QCOMPARE(shuffle.count(), 1);
        QCOMPARE(shuffle.at(0).at(0).toBool(), true);
        // The equaliser's page is made when it is first asked for, in its place.
        QVERIFY(!w.findChild<EqPanel *>());
        contextMenu(w, QStringLiteral("🎚  이퀄라이저"));
        auto *panel = w.findChild<QWidget *>(QStringLiteral("musicAssistantPanel"));
        auto *stack = w.findChild<QStackedWidget *>(QStringLiteral("musicAssistantStack"));
        QVERIFY(!panel->isHidden());
        QCOMPARE(stack->currentIndex(), 1);
        QCOMPARE(stack->count(), 3);
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("musicEqScroll"));
        QVERIFY(w.findChild<EqPanel *>() == w.eqPanel());
        QTRY_VERIFY(w.eqPanel()->isVisible());
        QStringList checked;
        for (int i = 0; i < 3; ++i)
            checked << QString::number(w.findChild<QPushButton *>(QStringLiteral("musicTab%1").arg(i))->isChecked());
        QCOMPARE(checked, (QStringList{"0", "1", "0"}));
        w.findChild<QPushButton *>(QStringLiteral("musicCollapse"))->click();
        QVERIFY(panel->isHidden());
        QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("musicTab1"))->isChecked());

        TrackInfo info;
        info.filePath = quenlark::test::MediaFixtures::toneWav();
        info.title = QStringLiteral("<b>x</b>");
        info.artist = QStringLiteral("<i>y</i>");
        info.codec = QStringLiteral("pcm_s16le");
        info.sampleRate = 44100;
        info.channels = 2;
        w.setTrackInfo(info);
        w.setPlaying(true);
        const QStringList withFile{"⏸  일시정지", "⏮  이전 트랙", "⏭  다음 트랙", "-", "✓  셔플 켜짐", "↺  반복",
                                   "-", "☰  재생목록 보기", "♪  가사 보기", "🎚  이퀄라이저", "-", "ℹ  파일 정보",
                                   "➕  재생목록에 추가", "-", "⚙  설정"};
        QCOMPARE(contextMenu(w), withFile);
        QSignalSpy add(&w, &MusicWidget::addToPlaylistRequested);
        contextMenu(w, QStringLiteral("➕  재생목록에 추가"));
        QCOMPARE(add.count(), 1);
        QCOMPARE(add.at(0).at(0).toString(), info.filePath);

        // Tags are shown as typed, in the view and in the file information.
        auto *title = w.findChild<QLabel *>(QStringLiteral("musicTitle"));
        QCOMPARE(title->text(), QStringLiteral("<b>x</b>"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("musicArtist"))->textFormat(), Qt::PlainText);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("musicAlbum"))->textFormat(), Qt::PlainText);

        contextMenu(w, QStringLiteral("ℹ  파일 정보"));
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = w.findChild<QMessageBox *>(QStringLiteral("musicFileInfo"))), quenlark::test::kEventPatienceMs);
        QCOMPARE(box->windowTitle(), QStringLiteral("파일 정보"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        const QFileInfo file(info.filePath);
        QCOMPARE(box->text(),
                 QStringLiteral("파일명: tone.wav\n경로: %1\n크기: %2 MB\n코덱: PCM_S16LE\n샘플레이트: 44100 Hz\n"
                                "비트 깊이: 알 수 없음 bit\n채널: 스테레오")
                     .arg(file.absolutePath(), QString::number(file.size() / 1048576.0, 'f', 2)));
        box->close();
    }

    // Moves over the view reach its parent as a copy with the view's own
    // position (the main window shows its controls on them). A move the view
    // ignores also travels up by itself, but with the position mapped into
    // the parent: only the copy keeps the view's.
    void mouseMovesReachTheParent()
    {
        QWidget parent;
        parent.resize(700, 600);
        parent.setMouseTracking(true); // moves without a button reach only tracking widgets
        auto *w = new MusicWidget(nullptr, &parent);
        w->setGeometry(50, 60, 600, 500);
        struct MoveSpy : QObject {
            QList<QPoint> positions;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::MouseMove)
                    positions << static_cast<QMouseEvent *>(e)->position().toPoint();
                return false;
            }
        } spy;
        parent.installEventFilter(&spy);
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QTRY_VERIFY_WITH_TIMEOUT(spy.positions.contains(QPoint(10, 10)), quenlark::test::kEventPatienceMs);
    }
};

QUENLARK_TEST_MAIN(TestMusicWidget)
#include "tst_musicwidget.moc"
