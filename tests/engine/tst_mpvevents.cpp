// The engine's event pump against real libmpv: signal sequences, the deferred
// recovery steps and the synthetic spectrum.
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "platform/PlatformDefaults.h"
#include "support/BuildPaths.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/PrivateSoundServer.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <mpv/client.h>

using quenlark::test::LogCapture;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::MediaFixtures;
using quenlark::test::loadMarkerFile;
using quenlark::test::mpvText;
using quenlark::test::waitPastInterval;

namespace {

// Short follow-up delays, so the tests do not wait for the player's own. The
// stall watchdog keeps its interval here; the tests of what it leaves alone
// shorten it and hold the GUI thread until libmpv is where the look must find
// it (holdUntil), so a busy machine cannot make the look come too early.
MpvCore::Timing fastTiming()
{
    MpvCore::Timing t;
    t.subtitleRestyleMs = 15;
    t.forcedRefreshMs = 30;
    t.exclusiveRetryMs = 10;
    return t;
}

// Holds the GUI thread, as a loaded machine does, until `reached` holds for
// what libmpv itself says (read with mpvText): a timer of the engine that
// comes due meanwhile fires only after it, and what it asks libmpv is
// answered after every event libmpv queued before, which the engine has
// handled by then. False when libmpv does not get there within the shared
// patience.
template<typename Reached>
bool holdUntil(Reached reached)
{
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < quenlark::test::kEventPatienceMs) {
        if (reached())
            return true;
        QThread::msleep(5);
    }
    return false;
}

// Runs the event loop until libmpv has answered a read asked for now. libmpv
// answers in the order it was asked, so what the engine asked before (a
// watchdog's look at the playback) has been answered and judged by then.
bool earlierReadsAnswered(MpvCore &core)
{
    bool answered = false;
    core.propertyAsync(QStringLiteral("pause"), [&answered](const QVariant &) { answered = true; });
    return QTest::qWaitFor([&answered] { return answered; }, quenlark::test::kEventPatienceMs);
}

// Runs the event loop past both of the watchdog's looks at the file loaded
// last: the first comes due stallWatchdogMs after the file was announced, a
// second (only after a first that found it stalled) stallConfirmMs after the
// first was answered. True once each that came has been judged.
bool pastBothWatchdogLooks(MpvCore &core)
{
    return waitPastInterval(core.timing().stallWatchdogMs) && earlierReadsAnswered(core)
           && waitPastInterval(core.timing().stallConfirmMs) && earlierReadsAnswered(core);
}

// Plays a live-style MPEG-TS audio stream whose server sends its first
// prefixBytes and holds the rest back until released; true once libmpv has
// loaded it.
bool loadHeldToneStream(LoopbackHttpServer &server, MpvCore &core, int prefixBytes)
{
    const QString ts = MediaFixtures::make(
        QStringLiteral("tone-stream.ts"),
        {QStringLiteral("-i"), MediaFixtures::toneWav(), QStringLiteral("-c:a"), QStringLiteral("aac"),
         QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("-f"), QStringLiteral("mpegts")});
    QFile file(ts);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    LoopbackHttpServer::Response held;
    held.body = file.readAll();
    held.contentType = "video/mp2t";
    held.omitContentLength = true;
    held.holdBody = true;
    held.heldPrefixBytes = prefixBytes;
    if (!server.start() || !core.initialize(0))
        return false;
    server.route("GET", QStringLiteral("/live.ts"), held);
    QSignalSpy loaded(&core, &MpvCore::fileLoaded);
    core.loadFile(server.baseUrl().toString() + QStringLiteral("/live.ts"), false);
    return loaded.wait(quenlark::test::kEventPatienceMs);
}

} // namespace

class TestMpvEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QSettings s = SettingsStores::player();
        s.clear();
        quenlark::test::useHeadlessVideo();
    }

    // libmpv drops its own events while the handle's queue is full (the
    // answers to a burst of requests fill it): the file's load and the start
    // of its playback, lost then, are announced all the same, once.
    void eventsLostToAFullQueueAreMadeUp()
    {
        const QString song = MediaFixtures::longSong();
        QVERIFY(!song.isEmpty());
        MpvCore core;
        core.setTiming(fastTiming());
        QVERIFY(core.initialize(0));
        LogCapture log;
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QSignalSpy started(&core, &MpvCore::playbackStarted);
        core.loadFile(song, false);
        for (int i = 0; i < 1500; ++i)
            core.command({QStringLiteral("ignore")});
        // The queue is not drained until the song plays: every event of its
        // start comes while the queue is full.
        QElapsedTimer waited;
        waited.start();
        while (mpvText(core, "core-idle") != QLatin1String("no") && waited.elapsed() < quenlark::test::kEventPatienceMs)
            QThread::msleep(5);
        QCOMPARE(mpvText(core, "core-idle"), QStringLiteral("no"));

        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !started.isEmpty(), quenlark::test::kEventPatienceMs);
        QVERIFY(log.count(QStringLiteral("이벤트 대기열이 넘쳐")) > 0);
        QCOMPARE(loaded.first().at(0).toString(), song);
        QVERIFY(!core.announcedPaused());
        // Nothing is announced twice: a marker file's load comes after all of it.
        QVERIFY(loadMarkerFile(core));
        QCOMPARE(loaded.count(QVariantList{song}), 1);
    }

    // A file that starts and loads while the window is busy elsewhere: its
    // load is queued before its start is looked at. The engine names it
    // without asking libmpv, which answers a plain read only once it is done
    // opening the file (on the thread that draws the video, that wait can
    // be for the drawing itself).
    void aLoadSeenLateIsNamedWithoutWaiting()
    {
        QTemporaryDir dir;
        const QString first = MediaFixtures::clip();
        const QString second = dir.filePath(QStringLiteral("두 번째.mp4"));
        QVERIFY(QFile::copy(first, second));
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(first, false);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), quenlark::test::kEventPatienceMs);

        loaded.clear();
        core.loadFile(second, false);
        // No event is handled until libmpv has the second file loaded.
        QElapsedTimer waited;
        waited.start();
        while ((mpvText(core, "path") != second || mpvText(core, "time-pos").isEmpty())
               && waited.elapsed() < quenlark::test::kEventPatienceMs)
            QThread::msleep(5);
        QCOMPARE(mpvText(core, "path"), second);

        QStringList asked;
        MpvCore::setBlockingCallHookForTesting([&](const char *name) { asked << QString::fromUtf8(name); });
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), quenlark::test::kEventPatienceMs);
        MpvCore::setBlockingCallHookForTesting({});
        QCOMPARE(loaded.first().at(0).toString(), second);
        QVERIFY2(asked.isEmpty(), qPrintable(QStringLiteral("waited for libmpv: ") + asked.join(QStringLiteral(", "))));
    }

    void signalSequenceOfARealClip()
    {
        const QString clip = MediaFixtures::clip();
        MpvCore core;
        QVERIFY(core.initialize(0));

        // Playback starts (a restart event) after the file is loaded.
        QStringList order;
        connect(&core, &MpvCore::fileLoaded, this, [&] { order << QStringLiteral("fileLoaded"); });
        connect(&core, &MpvCore::playbackStarted, this, [&] { order << QStringLiteral("playbackStarted"); });
        QSignalSpy duration(&core, &MpvCore::durationChanged);
        QSignalSpy position(&core, &MpvCore::positionChanged);
        QSignalSpy audio(&core, &MpvCore::audioFormatChanged);
        QSignalSpy video(&core, &MpvCore::videoInfoChanged);
        QSignalSpy tracks(&core, &MpvCore::tracksChanged);
        QSignalSpy ended(&core, &MpvCore::playbackEnded);
        QSignalSpy errors(&core, &MpvCore::errorOccurred);

        core.loadFile(clip, false);
        QVERIFY(ended.wait(quenlark::test::kEventPatienceMs));

        QCOMPARE(order.count(QStringLiteral("fileLoaded")), 1);
        QVERIFY(order.indexOf(QStringLiteral("playbackStarted"), order.indexOf(QStringLiteral("fileLoaded"))) > 0);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(errors.count(), 0);
        QVERIFY(!duration.isEmpty());
        QVERIFY(qAbs(duration.last().at(0).toDouble() - 2.0) < 0.1);
        QVERIFY(position.count() > 3);
        double previous = -1;
        int increases = 0;
        for (const QList<QVariant> &args : position) {
            if (args.at(0).toDouble() > previous)
                ++increases;
            previous = args.at(0).toDouble();
        }
        QVERIFY(increases > 3);
        QVERIFY(previous > 1.5);

        QVERIFY(!audio.isEmpty());
        bool sawAac = false;
        for (const QList<QVariant> &args : audio) {
            if (args.at(0).toString() == QLatin1String("aac") && args.at(1).toInt() == 2
                && args.at(2).toInt() == 44100 && args.at(3).toString().startsWith(QLatin1String("PCM")))
                sawAac = true;
        }
        QVERIFY(sawAac);

        QVERIFY(!video.isEmpty());
        for (const QList<QVariant> &args : video) {
            QVERIFY(args.at(0).toInt() > 0);
            QVERIFY(args.at(1).toInt() > 0);
        }
        QCOMPARE(video.last().at(0).toInt(), 320);
        QCOMPARE(video.last().at(1).toInt(), 240);
        QCOMPARE(video.last().at(2).toDouble(), 25.0);
        QVERIFY(video.last().at(3).toString().startsWith(QLatin1String("h264")));
        QVERIFY(!tracks.isEmpty());

        // Nothing more of the clip follows: no second end, no error.
        QVERIFY(loadMarkerFile(core));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(order.count(QStringLiteral("fileLoaded")), 2); // the clip's and the marker's
    }

    // libmpv announces width, height, frame rate and codec one at a time; the
    // render choices for them are made once per file, and again for the next.
    void renderChoicesOncePerFile()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        LogCapture log;
        QSignalSpy ended(&core, &MpvCore::playbackEnded);
        QSignalSpy video(&core, &MpvCore::videoInfoChanged);
        const QString choice = QStringLiteral("[MPV] video-sync 자동 선택");

        core.loadFile(MediaFixtures::clip(), false);
        QVERIFY(ended.wait(quenlark::test::kEventPatienceMs));
        QVERIFY(!video.isEmpty());
        QCOMPARE(log.count(choice), 1);

        core.loadFile(MediaFixtures::clip(), false);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, quenlark::test::kEventPatienceMs);
        QCOMPARE(log.count(choice), 2);
    }

    // The four values come as one group, each file's own: a file's first
    // video info already holds its frame rate and codec, and the next
    // file's replaces them.
    void videoInfoIsWholeAndFollowsEachFile()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy ended(&core, &MpvCore::playbackEnded);
        QSignalSpy video(&core, &MpvCore::videoInfoChanged);

        core.loadFile(MediaFixtures::clip(), false);
        QVERIFY(ended.wait(quenlark::test::kEventPatienceMs));
        QVERIFY(!video.isEmpty());
        const QList<QVariant> first = video.first();
        QCOMPARE(first.at(0).toInt(), 320);
        QCOMPARE(first.at(1).toInt(), 240);
        QVERIFY(qAbs(first.at(2).toDouble() - 25.0) < 0.01);
        QVERIFY2(first.at(3).toString().contains(QLatin1String("h264"), Qt::CaseInsensitive),
                 qPrintable(first.at(3).toString()));

        video.clear();
        core.loadFile(MediaFixtures::solidPicture(64, 48, QStringLiteral("png")), false);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, quenlark::test::kEventPatienceMs);
        QVERIFY(!video.isEmpty());
        for (const QList<QVariant> &args : video) {
            QCOMPARE(args.at(0).toInt(), 64);
            QCOMPARE(args.at(1).toInt(), 48);
        }
        // (As the file ends its codec may go before its size does.)
        QVERIFY2(video.first().at(3).toString().contains(QLatin1String("png"), Qt::CaseInsensitive),
                 qPrintable(video.first().at(3).toString()));
    }

    void audioFileGivesNoVideoInfo()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy video(&core, &MpvCore::videoInfoChanged);
        QSignalSpy audio(&core, &MpvCore::audioFormatChanged);
        QSignalSpy ended(&core, &MpvCore::playbackEnded);
        core.loadFile(MediaFixtures::toneFlac(), false);
        QVERIFY(ended.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(video.count(), 0);
        bool sawFlac = false;
        for (const QList<QVariant> &args : audio)
            sawFlac = sawFlac || (args.at(0).toString() == QLatin1String("flac") && args.at(1).toInt() == 2);
        QVERIFY(sawFlac);
    }

    void pauseAndVolumeSignals()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(MediaFixtures::clip(), false);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));

        QSignalSpy paused(&core, &MpvCore::playbackPaused);
        QSignalSpy started(&core, &MpvCore::playbackStarted);
        core.togglePause();
        QVERIFY(paused.wait(quenlark::test::kEventPatienceMs));
        core.togglePause();
        QVERIFY(started.wait(quenlark::test::kEventPatienceMs));

        QSignalSpy volume(&core, &MpvCore::volumeChanged);
        core.setProperty(QStringLiteral("volume"), 99.9);
        QVERIFY(volume.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(volume.last().at(0).toInt(), 99); // truncated, not rounded
    }

    void stopIsNotAnEndAndMissingFileIsAnError()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QSignalSpy ended(&core, &MpvCore::playbackEnded);
        QSignalSpy stopped(&core, &MpvCore::playbackStopped);
        QSignalSpy errors(&core, &MpvCore::errorOccurred);
        core.loadFile(MediaFixtures::clip(), false);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        core.stop();
        QCOMPARE(stopped.count(), 1);

        // The stopped file's own end event comes before the next file's error.
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        core.loadFile(QStringLiteral("/nonexistent/missing.mp4"), false);
        QVERIFY(errors.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(errors.count(), 1);
        // The failed file is named, with libmpv's reason in Korean words.
        QCOMPARE(errors.last().at(0).toString(), QStringLiteral("재생할 수 없습니다: missing.mp4 (파일을 열 수 없음)"));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).toString(), QStringLiteral("/nonexistent/missing.mp4"));
        QCOMPARE(failed.first().at(1).toString(), QStringLiteral("파일을 열 수 없음"));
        QCOMPARE(ended.count(), 0);
    }

    void exclusiveFailureRestartsTheSameEntry()
    {
        const QString clip = MediaFixtures::clip();
        const QString second = MediaFixtures::clip2();
        const QString broken = QDir(quenlark::test::buildPaths::fixtureDir()).filePath(QStringLiteral("broken-once.mp4"));
        QFile::remove(broken);

        MpvCore core;
        core.setTiming(fastTiming());
        QVERIFY(core.initialize(0));
        core.setProperty(QStringLiteral("audio-exclusive"), QStringLiteral("yes"));
        QSignalSpy errors(&core, &MpvCore::errorOccurred);
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        // The first entry fails (missing), then appears before the restart:
        // it is put in place while the failure is announced, before the
        // event loop can run the restart.
        bool copied = false;
        connect(&core, &MpvCore::errorOccurred, this, [&] {
            if (!copied)
                copied = QFile::copy(clip, broken);
        });
        core.loadFile(broken, false);
        core.loadFile(second, true);
        QVERIFY(errors.wait(quenlark::test::kEventPatienceMs));
        QVERIFY(copied);
        QCOMPARE(errors.first().at(0).toString(),
                 PlatformDefaults::audioOutputName() + QStringLiteral(" Exclusive 실패 - 공유 모드로 자동 전환"));
        QCOMPARE(mpvText(core, "audio-exclusive"), QStringLiteral("no"));

        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && loaded.last().at(0).toString() == broken, quenlark::test::kEventPatienceMs);
        // The playlist behind the failed entry is still there.
        QCOMPARE(core.property(QStringLiteral("playlist-count")).toLongLong(), 2LL);
        QCOMPARE(core.property(QStringLiteral("playlist-pos")).toLongLong(), 0LL);
        QFile::remove(broken);
    }

    void errorWithoutExclusiveReloadsNothing()
    {
        MpvCore core;
        core.setTiming(fastTiming());
        QVERIFY(core.initialize(0));
        QSignalSpy errors(&core, &MpvCore::errorOccurred);
        core.loadFile(QStringLiteral("/nonexistent/a.mp4"), false);
        QVERIFY(errors.wait(quenlark::test::kEventPatienceMs));
        // Past the delay of a restart: none was armed, so libmpv stays idle
        // and no second error comes before a later file's announcement.
        QVERIFY(waitPastInterval(core.timing().exclusiveRetryMs));
        QCOMPARE(core.property(QStringLiteral("idle-active")).toBool(), true);
        QVERIFY(loadMarkerFile(core));
        QCOMPARE(errors.count(), 1);
    }

    void audioDriverRecoveryRunsOncePerFile()
    {
        // A forced driver that cannot open, with no null fallback: each reload
        // fails again, which must not turn into an endless reload loop.
        MpvCore::setPreInitializeHookForTesting([](mpv_handle *h) {
            mpv_set_option_string(h, "vo", "null");
            mpv_set_option_string(h, "ao", "alsa");
            mpv_set_option_string(h, "audio-device", "alsa/quenlark-no-such-device");
        });
        LogCapture log;
        MpvCore core;
        QVERIFY(core.initialize(0));
        core.setProperty(QStringLiteral("audio-fallback-to-null"), QStringLiteral("no"));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(MediaFixtures::clip(), false);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("[MPV] AO 실패 감지")) >= 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(log.count(QStringLiteral("[MPV] AO 실패 감지")), 1);

        // The next file recovers once more. libmpv's events come in order, so
        // whatever the first file still reported came before the second one
        // started, and the second file's end (an error: libmpv gives up on a
        // file without audio output) comes after all of its own.
        core.stop(); // the first file does not end by itself meanwhile
        QSignalSpy errors(&core, &MpvCore::errorOccurred);
        core.loadFile(MediaFixtures::clip2(), false);
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("[MPV] AO 실패 감지")), 2, quenlark::test::kEventPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(log.count(QStringLiteral("[MPV] AO 실패 감지")), 2);
    }

    void stallWatchdogReloadsAStalledStream()
    {
        PrivateSoundServer sound; // an output that can hang, unlike libmpv's stand-in
        QVERIFY2(sound.start(), qPrintable(sound.error()));
        // Enough to open the stream and begin (under half a second of sound),
        // then the server holds the rest back: playback begins and stalls.
        LoopbackHttpServer server;
        LogCapture log;
        MpvCore core;
        // A sound server's first moments can play the sound out in fits, on a
        // busy machine for longer (six seconds were once not enough): the
        // look comes once the held-back stream has surely run dry.
        MpvCore::Timing timing = core.timing();
        timing.stallWatchdogMs = 15000;
        core.setTiming(timing);
        QVERIFY(loadHeldToneStream(server, core, 10000));
        QCOMPARE(log.count(QStringLiteral("[MPV] 워치독")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("[MPV] 워치독: 재생 멈춤 →")), 1,
                                  quenlark::test::kEventPatienceMs);
        QVERIFY(core.position() < 0.5);
        QCOMPARE(mpvText(core, "pause"), QStringLiteral("no"));
        server.releaseHeld();
    }

    void watchdogLeavesTheStandInOutputAlone()
    {
        // A stalled stream on a machine without a sound device:
        // libmpv plays into its stand-in output, which no reload can cure, so
        // the watchdog keeps still and the stream goes on once data comes.
        LoopbackHttpServer server;
        LogCapture log;
        MpvCore core;
        MpvCore::Timing timing = core.timing();
        timing.stallWatchdogMs = 50;
        timing.stallConfirmMs = 50;
        core.setTiming(timing);
        QVERIFY(loadHeldToneStream(server, core, 10000));
        // The look comes once playback has begun and run dry, as it would
        // on a sound device that hung.
        QVERIFY(holdUntil([&core] {
            return mpvText(core, "time-pos").toDouble() > 0.1 && mpvText(core, "core-idle") == QLatin1String("yes");
        }));
        QCOMPARE(mpvText(core, "current-ao"), QStringLiteral("null"));
        QVERIFY(pastBothWatchdogLooks(core));
        QVERIFY(log.count(QStringLiteral("PLAYBACK_RESTART")) >= 1); // it began, then stood still
        QCOMPARE(log.count(QStringLiteral("[MPV] 워치독")), 0);
        server.releaseHeld();
        QTRY_VERIFY(core.position() > 0.5);
    }

    void watchdogLeavesAStartThatHasNotBegunAlone()
    {
        PrivateSoundServer sound; // an output that can hang, unlike libmpv's stand-in
        QVERIFY2(sound.start(), qPrintable(sound.error()));
        // Enough to open the stream but not to begin: the file is loaded and
        // stands at the start, as on a slow machine still preparing the
        // first picture. Reloading the output there would leave libmpv
        // waiting for sound that never comes, so the watchdog keeps still and
        // the file plays once the rest arrives.
        LoopbackHttpServer server;
        LogCapture log;
        MpvCore core;
        MpvCore::Timing timing = core.timing();
        timing.stallWatchdogMs = 50;
        timing.stallConfirmMs = 50;
        core.setTiming(timing);
        QVERIFY(loadHeldToneStream(server, core, 5000));
        QVERIFY(pastBothWatchdogLooks(core));
        QCOMPARE(log.count(QStringLiteral("PLAYBACK_RESTART")), 0); // it really has not begun
        QCOMPARE(log.count(QStringLiteral("[MPV] 워치독")), 0);
        server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(core.position() > 0.5, quenlark::test::kEventPatienceMs);
        QCOMPARE(log.count(QStringLiteral("[MPV] 워치독")), 0);
    }

    void outputChangesWaitForPlaybackToBegin()
    {
        // While a file is still opening, exclusive output switched on is held
        // back (reopening libmpv 0.35's output then can hang it), counts as
        // asked at once, and reaches libmpv when playback begins.
        LoopbackHttpServer server;
        LogCapture log;
        MpvCore core;
        QVERIFY(loadHeldToneStream(server, core, 5000));
        QCOMPARE(log.count(QStringLiteral("PLAYBACK_RESTART")), 0); // it has not begun
        core.setAudioExclusive(true);
        QVERIFY(core.audioExclusive());
        QCOMPARE(mpvText(core, "audio-exclusive"), QStringLiteral("no"));
        server.releaseHeld();
        QTRY_COMPARE(mpvText(core, "audio-exclusive"), QStringLiteral("yes"));
        QVERIFY(log.count(QStringLiteral("PLAYBACK_RESTART")) >= 1);
        QTRY_VERIFY(core.position() > 0.5);

        // Once the file has ended and libmpv is idle, a change goes through
        // at once.
        core.stop();
        QTRY_COMPARE(mpvText(core, "idle-active"), QStringLiteral("yes"));
        core.setAudioExclusive(false);
        QCOMPARE(mpvText(core, "audio-exclusive"), QStringLiteral("no"));
        QVERIFY(!core.audioExclusive());
    }

    void fileLoadedNamesTheFileWhenThePumpTrails()
    {
        // While the GUI thread is busy, libmpv loads a very short file, plays
        // it out and starts the next one before any of its events are read:
        // each announcement must still name its own file.
        const QString shortTone = MediaFixtures::make(
            QStringLiteral("tone-0.2s.wav"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=0.2"),
             QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
        const QString next = MediaFixtures::toneWav();
        QVERIFY(!shortTone.isEmpty() && !next.isEmpty());

        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(shortTone, false);
        core.loadFile(next, true);
        // Wait without reading events until libmpv plays the second file.
        QElapsedTimer waited;
        waited.start();
        while (mpvText(core, "playlist-playing-pos") != QLatin1String("1")
               && waited.elapsed() < quenlark::test::kEventPatienceMs)
            QThread::msleep(20);
        QCOMPARE(mpvText(core, "playlist-playing-pos"), QStringLiteral("1"));
        QCOMPARE(loaded.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 2, quenlark::test::kEventPatienceMs);
        QCOMPARE(loaded.at(0).at(0).toString(), shortTone);
        QCOMPARE(loaded.at(1).at(0).toString(), next);
    }

    void watchdogOfAReplacedFileStaysQuiet()
    {
        PrivateSoundServer sound; // an output that can hang, unlike libmpv's stand-in
        QVERIFY2(sound.start(), qPrintable(sound.error()));
        // The second file is a stream whose server never sends its body: it
        // stands still, not loaded, when the first file's check comes due.
        // That check belongs to the first file and must not reload the output.
        LoopbackHttpServer server;
        QVERIFY(server.start());
        LoopbackHttpServer::Response held;
        held.contentType = "video/mp2t";
        held.body = QByteArray(4096, '\0');
        held.omitContentLength = true;
        held.holdBody = true;
        server.route("GET", QStringLiteral("/held.ts"), held);

        LogCapture log;
        MpvCore core;
        MpvCore::Timing timing = fastTiming();
        timing.stallWatchdogMs = 50;
        timing.stallConfirmMs = 50;
        core.setTiming(timing);
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(MediaFixtures::clip(), false);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        const QString next = server.baseUrl().toString() + QStringLiteral("/held.ts");
        core.loadFile(next, false);
        // libmpv has started the next file when the first file's check comes
        // due.
        QVERIFY(holdUntil([&core, &next] { return mpvText(core, "path") == next; }));
        QVERIFY(pastBothWatchdogLooks(core)); // the first file's check came due
        QCOMPARE(log.count(QStringLiteral("[MPV] 워치독")), 0);
        QCOMPARE(loaded.size(), 1);
        server.releaseHeld();
    }

    void watchdogLeavesHealthyPlaybackAlone()
    {
        PrivateSoundServer sound; // an output that can hang, unlike libmpv's stand-in
        QVERIFY2(sound.start(), qPrintable(sound.error()));
        LogCapture log;
        MpvCore core;
        MpvCore::Timing timing = core.timing();
        timing.stallWatchdogMs = 50;
        // A start that looks stalled is looked at again this much later:
        // long enough that only a playhead that really stands still looks
        // the same twice, however busy the machine.
        timing.stallConfirmMs = 300;
        core.setTiming(timing);
        QVERIFY(core.initialize(0));
        core.setProperty(QStringLiteral("speed"), 0.5); // the 2 s clip still plays when the watchdog looks
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QSignalSpy started(&core, &MpvCore::playbackStarted);
        core.loadFile(MediaFixtures::clip(), false);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        // The look comes while the clip plays its first half second.
        QVERIFY(holdUntil([&core] {
            return mpvText(core, "time-pos").toDouble() > 0.0 && mpvText(core, "core-idle") == QLatin1String("no");
        }));
        QVERIFY(pastBothWatchdogLooks(core));
        QVERIFY(!started.isEmpty());
        QCOMPARE(log.count(QStringLiteral("[MPV] 워치독")), 0);
        quenlark::test::settleEngine(core); // refusals come with libmpv's answers
        QVERIFY(log.count(QStringLiteral("[MPV] Error:")) == 0);
    }

    void spectrumFollowsAttackAndDecay()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        core.setProperty(QStringLiteral("volume"), 130.0);
        QSignalSpy spectrum(&core, &MpvCore::spectrumReady);
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(MediaFixtures::clip(), false);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        core.setSpectrumEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(spectrum.count() >= 20, quenlark::test::kEventPatienceMs);
        core.pause();
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(core, "pause"), QStringLiteral("yes"), quenlark::test::kEventPatienceMs);
        const int pausedFrom = int(spectrum.count());
        QTRY_VERIFY_WITH_TIMEOUT(spectrum.count() >= pausedFrom + 40, quenlark::test::kEventPatienceMs);
        core.setSpectrumEnabled(false);

        float playingPeak = 0;
        for (int i = 0; i < int(spectrum.count()); ++i) {
            const QList<float> bins = spectrum.at(i).at(0).value<QList<float>>();
            QCOMPARE(bins.size(), 32);
            for (float v : bins) {
                QVERIFY(v >= 0.0f && v <= 1.0f);
                if (i < pausedFrom)
                    playingPeak = std::max(playingPeak, v);
            }
        }
        // At full volume the low bands reach near the top; after pausing every band decays.
        QVERIFY(playingPeak > 0.6f);
        const QList<float> last = spectrum.last().at(0).value<QList<float>>();
        const QList<float> atPause = spectrum.at(pausedFrom).at(0).value<QList<float>>();
        QVERIFY(last.at(0) < atPause.at(0) * 0.5f);

        const int stoppedAt = int(spectrum.count());
        QVERIFY(waitPastInterval(2 * 16)); // two ticks of the spectrum's 16 ms frame
        QCOMPARE(int(spectrum.count()), stoppedAt);
    }
};

QUENLARK_TEST_MAIN(TestMpvEvents)
#include "tst_mpvevents.moc"
