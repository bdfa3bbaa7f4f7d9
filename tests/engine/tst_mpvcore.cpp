// Engine lifecycle, control operations and generic access against real libmpv.
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvRead.h"
#include "engine/QueuedPropertyWrites.h"
#include "platform/LogFiles.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <mpv/client.h>

using quenlark::test::LogCapture;
using quenlark::test::MediaFixtures;
using quenlark::test::loadMarkerFile;
using quenlark::test::mpvText;

// Each test builds its own MpvCore against real libmpv, so no engine state carries over between
// slots. Only the player settings store is shared, and init clears it before every test and row.
class TestMpvCore : public QObject
{
    Q_OBJECT

    static void clearSettings()
    {
        // sync() writes the cleared store out at once, so an engine created right after reads no
        // values left by the previous test.
        QSettings s = SettingsStores::player();
        s.clear();
        s.sync();
    }

    // Loads a file and waits until libmpv reports it loaded and playing.
    static bool loadAndWait(MpvCore &core, const QString &path)
    {
        // The spy exists before loadFile, so a fileLoaded signal delivered during the wait is not
        // missed. wait() returns false if none arrives in time.
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(path, false);
        return loaded.wait(quenlark::test::kEventPatienceMs);
    }

private Q_SLOTS:
    void init()
    {
        clearSettings();
        quenlark::test::useHeadlessVideo();
    }

    // Font sizes are held to 12..96, so 8 reads back as 12 and 200 as 96. The colour index picks
    // from a table: 0 white, 1 yellow, 3 light green. The indices 7 and -1 fall back to white.
    // auto_load maps to libmpv's "fuzzy" or "no".
    void subtitleStyleIsReadBack_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("colour");
        QTest::addColumn<bool>("autoLoad");
        QTest::addColumn<QString>("expectedSize");
        QTest::addColumn<QString>("expectedColour");
        QTest::addColumn<QString>("expectedSubAuto");
        QTest::newRow("size below range") << 8 << 0 << true << "12" << "#FFFFFFFF" << "fuzzy";
        QTest::newRow("size above range") << 200 << 1 << true << "96" << "#FFFFFF00" << "fuzzy";
        QTest::newRow("light green") << 36 << 3 << true << "36" << "#FF90EE90" << "fuzzy";
        QTest::newRow("index past table") << 36 << 7 << true << "36" << "#FFFFFFFF" << "fuzzy";
        QTest::newRow("negative index") << 36 << -1 << false << "36" << "#FFFFFFFF" << "no";
    }

    // The settings are written and flushed before the engine exists, because these values are read
    // back right after initialisation.
    void subtitleStyleIsReadBack()
    {
        QFETCH(int, size);
        QFETCH(int, colour);
        QFETCH(bool, autoLoad);
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("subtitle/size"), size);
            s.setValue(QStringLiteral("subtitle/color"), colour);
            s.setValue(QStringLiteral("subtitle/auto_load"), autoLoad);
        }
        MpvCore core;
        QVERIFY(core.initialize(0));
        QTEST(core.property(QStringLiteral("sub-font-size")).toString(), "expectedSize");
        // toUpper makes the comparison independent of the hex case libmpv uses for the colour.
        QTEST(core.property(QStringLiteral("sub-color")).toString().toUpper(), "expectedColour");
        QTEST(mpvText(core, "sub-auto"), "expectedSubAuto");
    }

    // A song's side-car lyrics are for the lyrics view: libmpv does not load
    // them as a subtitle track (it would parse the whole file first), while a
    // video's side-car subtitles still load.
    void sideCarFilesBesideMedia_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("sideCar");
        QTest::addColumn<QByteArray>("sideCarBytes");
        QTest::addColumn<int>("subtitleTracks");
        QByteArray lyrics;
        for (int i = 0; i < 20000; ++i)
            lyrics += QStringLiteral("[%1:%2.00]가사 %3번째 줄\n")
                          .arg(i / 60 % 100, 2, 10, QLatin1Char('0'))
                          .arg(i % 60, 2, 10, QLatin1Char('0'))
                          .arg(i)
                          .toUtf8();
        const QByteArray srt = "1\n00:00:00,000 --> 00:00:02,000\n자막\n\n";
        QTest::newRow("song with lyrics") << MediaFixtures::toneFlac() << "lrc" << lyrics << 0;
        QTest::newRow("song with lyrics, by name") << MediaFixtures::toneWav() << "lrc" << lyrics << 0;
        QTest::newRow("video with subtitles") << MediaFixtures::clip() << "srt" << srt << 1;
    }

    void sideCarFilesBesideMedia()
    {
        QFETCH(QString, media);
        QFETCH(QString, sideCar);
        QFETCH(QByteArray, sideCarBytes);
        QFETCH(int, subtitleTracks);
        QTemporaryDir dir;
        // The media copy and its side-car share the base name "노래", which is what lets libmpv's
        // automatic subtitle loading find the side-car.
        const QString copy = dir.filePath(QStringLiteral("노래.") + QFileInfo(media).suffix());
        QVERIFY(QFile::copy(media, copy));
        QFile side(dir.filePath(QStringLiteral("노래.") + sideCar));
        QVERIFY(side.open(QIODevice::WriteOnly));
        side.write(sideCarBytes);
        side.close();
        MpvCore core;
        QVERIFY(core.initialize(0));
        QVERIFY(loadAndWait(core, copy));
        int subtitles = 0;
        const int tracks = core.property(QStringLiteral("track-list/count")).toInt();
        // Each comparison adds 1 or 0, so this counts the tracks whose type is "sub".
        for (int i = 0; i < tracks; ++i)
            subtitles += core.property(QStringLiteral("track-list/%1/type").arg(i)).toString() == u"sub";
        QCOMPARE(subtitles, subtitleTracks);
    }

    // Exclusive output and pass-through are both stored on. The session is set to shared PCM
    // before initialize, so start-up must refuse both and log the session once.
    void sharedSessionRefusesExclusiveAtStart()
    {
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/exclusive"), true);
            s.setValue(QStringLiteral("audio/passthrough"), true);
        }
        LogCapture log;
        MpvCore core;
        core.setAudioSessionMode(MultiSharedPcm, false);
        QVERIFY(core.initialize(0));
        QCOMPARE(core.property(QStringLiteral("audio-exclusive")).toBool(), false);
        QCOMPARE(core.property(QStringLiteral("audio-spdif")).toString(), QString());
        QVERIFY(!core.passthroughEnabled());
        QCOMPARE(log.count(QStringLiteral("session=multi-shared-pcm")), 1);
    }

    // With pt_dts off, only "dts" leaves the default five. "dts-hd" has its own key and stays.
    void exclusiveWithPassthroughAtStart()
    {
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/exclusive"), true);
            s.setValue(QStringLiteral("audio/passthrough"), true);
            s.setValue(QStringLiteral("audio/pt_dts"), false);
        }
        MpvCore core;
        QVERIFY(core.initialize(0));
        QCOMPARE(core.property(QStringLiteral("audio-exclusive")).toBool(), true);
        QCOMPARE(core.property(QStringLiteral("audio-spdif")).toString(),
                 QStringLiteral("ac3,eac3,dts-hd,truehd"));
        QCOMPARE(core.passthroughCodecs(), QStringLiteral("ac3,eac3,dts-hd,truehd"));
    }

    void engineOptionsAfterInitialisation()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QCOMPARE(mpvText(core, "keep-open"), QStringLiteral("no"));
        QCOMPARE(mpvText(core, "idle"), QStringLiteral("yes"));
        QCOMPARE(core.property(QStringLiteral("hwdec")).toString(), QStringLiteral("auto-safe"));
        // Frames are handed to the render API at their display time, not ahead of it.
        QCOMPARE(core.property(QStringLiteral("video-timing-offset")).toDouble(), 0.0);
        QCOMPARE(core.property(QStringLiteral("slang")).toList().value(0).toString(), QStringLiteral("ko"));
        QCOMPARE(core.property(QStringLiteral("cache-secs")).toDouble(), 10.0);
        QCOMPARE(core.property(QStringLiteral("af")).toList().size(), 0);
        // No Windows-only output is forced: libmpv keeps its own driver chain.
        QCOMPARE(core.property(QStringLiteral("ao")).toList().size(), 0);
    }

    // A second initialize returns true but changes nothing. The font size set between the two
    // calls survives, and the "initialisation done" line is logged only once.
    void secondInitializeChangesNothing()
    {
        LogCapture log;
        MpvCore core;
        QVERIFY(core.initialize(0));
        core.setProperty(QStringLiteral("sub-font-size"), 50.0);
        QVERIFY(core.initialize(0));
        QCOMPARE(core.property(QStringLiteral("sub-font-size")).toDouble(), 50.0);
        QCOMPARE(log.count(QStringLiteral("[MPV] 초기화 완료")), 1);
    }

    // Shutting down an engine that was never initialised logs nothing. A double shutdown logs its
    // request once.
    void shutdownIsOneTimeAndClean()
    {
        LogCapture log;
        {
            MpvCore never;
            never.shutdown();
            QVERIFY(!never.isInitialized());
        }
        QCOMPARE(log.count(QStringLiteral("종료 요청")), 0);

        MpvCore core;
        QVERIFY(core.initialize(0));
        core.shutdown();
        core.shutdown();
        QCOMPARE(log.count(QStringLiteral("종료 요청")), 1);
        QVERIFY(!core.isInitialized());
        QVERIFY(core.handle() == nullptr);
        // Every operation is neutral after shutdown.
        QCOMPARE(core.volume(), 100);
        QVERIFY(core.isPaused());
        QCOMPARE(core.position(), 0.0);
        QVERIFY(!core.property(QStringLiteral("volume")).isValid());
        QSignalSpy stopped(&core, &MpvCore::playbackStopped);
        core.stop();
        QCOMPARE(stopped.count(), 0);
        log.clear();
        core.loadFile(QStringLiteral("/nothing"), false);
        QCOMPARE(log.count(QStringLiteral("[MPV] loadFile 호출되었지만 초기화 안됨!")), 1);
    }

    // The test hook runs on the handle before mpv_initialize. Here it sets options that make
    // initialisation fail, so the engine must report failure, drop the handle and log once.
    void failedInitialisationRetriesOnAFreshHandle()
    {
        // An encoder output libmpv cannot open makes mpv_initialize fail.
        MpvCore::setPreInitializeHookForTesting([](mpv_handle *h) {
            mpv_set_option_string(h, "vo", "null");
            mpv_set_option_string(h, "o", "/nonexistent-folder/out.unknown-container");
        });
        LogCapture log;
        MpvCore core;
        QVERIFY(!core.initialize(0));
        QVERIFY(!core.isInitialized());
        QVERIFY(core.handle() == nullptr);
        QCOMPARE(log.count(QStringLiteral("[MPV] mpv_initialize 실패:")), 1);

        // The headless setup is applied again before the retry. The retry must then succeed on a
        // new handle and come up with the default volume of 100.
        quenlark::test::useHeadlessVideo();
        // Reusing the failed handle would abort the process inside libmpv.
        QVERIFY(core.initialize(0));
        QVERIFY(core.isInitialized());
        QCOMPARE(core.volume(), 100);
    }

    void transportOnARealClip()
    {
        const QString clip = MediaFixtures::clip();
        QVERIFY(!clip.isEmpty());
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy started(&core, &MpvCore::playbackStarted);
        QVERIFY(loadAndWait(core, clip));
        QCOMPARE(core.currentPath(), clip);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() > 0, quenlark::test::kEventPatienceMs);
        QVERIFY(!core.isPaused());

        QSignalSpy paused(&core, &MpvCore::playbackPaused);
        core.pause();
        QVERIFY(paused.wait(quenlark::test::kEventPatienceMs));
        QVERIFY(core.isPaused());
        started.clear();
        core.play();
        QVERIFY(started.wait(quenlark::test::kEventPatienceMs));
        QVERIFY(!core.isPaused());

        core.pause();
        QVERIFY(paused.wait(quenlark::test::kEventPatienceMs));
        core.seek(1.2345, false);
        // Seeking to 1.2345 s is absolute, and the check allows 0.05 s either way.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(core.position() - 1.2345) < 0.05, quenlark::test::kEventPatienceMs);
        // Relative seeks land on a keyframe at or before the target.
        core.seek(-0.5, true);
        // The target is 1.2345 - 0.5 = 0.7345 s. A landing at or before 0.75 accepts any keyframe
        // at or before it.
        QTRY_VERIFY_WITH_TIMEOUT(core.position() <= 0.75, quenlark::test::kEventPatienceMs);

        QSignalSpy volume(&core, &MpvCore::volumeChanged);
        core.setVolume(42);
        // Volume is written without waiting, so both the value and the volumeChanged signal are
        // polled until libmpv reports 42.
        QTRY_COMPARE_WITH_TIMEOUT(core.volume(), 42, quenlark::test::kEventPatienceMs);
        QTRY_VERIFY(!volume.isEmpty());
        QCOMPARE(volume.last().at(0).toInt(), 42);

        core.setSpeed(1.5);
        QTRY_COMPARE_WITH_TIMEOUT(core.property(QStringLiteral("speed")).toDouble(), 1.5, quenlark::test::kEventPatienceMs);
        core.setMute(true);
        QTRY_COMPARE_WITH_TIMEOUT(core.property(QStringLiteral("mute")).toBool(), true, quenlark::test::kEventPatienceMs);
        QVERIFY(core.duration() > 1.9);

        QSignalSpy stopped(&core, &MpvCore::playbackStopped);
        QSignalSpy ended(&core, &MpvCore::playbackEnded);
        core.stop();
        QCOMPARE(stopped.count(), 1); // at once, before libmpv has stopped
        QTRY_COMPARE_WITH_TIMEOUT(core.property(QStringLiteral("idle-active")).toBool(), true, quenlark::test::kEventPatienceMs);
        QVERIFY(loadMarkerFile(core)); // the stop's own end event has been handled
        QCOMPARE(ended.count(), 0); // a stop is not an end
    }

    // A pause asked for on the file's first start, or while it still opens,
    // holds: the start of the file does not undo it. Repeated, since the
    // order in which libmpv's start events and the request meet varies.
    void pauseAskedAtTheStartHolds_data()
    {
        QTest::addColumn<bool>("onFirstStart");
        QTest::newRow("on the first start") << true;
        QTest::newRow("while the file opens") << false;
    }

    // Each row is run three times on a 4-second tone with null outputs. The "first start" row
    // pauses from the first playbackStarted signal. The other row pauses right after loadFile,
    // before the file has loaded. In both rows the pause must still hold once the scheduled
    // refresh has run.
    void pauseAskedAtTheStartHolds()
    {
        QFETCH(bool, onFirstStart);
        // These are ffmpeg-style arguments for a synthetic source: a 700 Hz sine at 44.1 kHz for 4
        // seconds.
        const QString wav = MediaFixtures::make(
            QStringLiteral("tone-4s.wav"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=700:sample_rate=44100:duration=4")});
        QVERIFY(!wav.isEmpty());
        // Null video and audio outputs let the tone "play" without any device.
        MpvCore::setPreInitializeHookForTesting([](mpv_handle *h) {
            mpv_set_option_string(h, "vo", "null");
            mpv_set_option_string(h, "ao", "null");
        });
        for (int run = 0; run < 3; ++run) {
            MpvCore core;
            QVERIFY(core.initialize(0));
            bool asked = false;
            if (onFirstStart) {
                // The asked flag makes the pause happen on the first start only, so later start
                // events do not pause again.
                connect(&core, &MpvCore::playbackStarted, &core, [&] {
                    if (!asked)
                        core.pause();
                    asked = true;
                });
            }
            QSignalSpy loaded(&core, &MpvCore::fileLoaded);
            QSignalSpy started(&core, &MpvCore::playbackStarted);
            LogCapture log;
            core.loadFile(wav, false);
            // This pause is requested while libmpv is still opening the file.
            if (!onFirstStart) {
                core.pause();
                asked = true;
            }
            QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
            // What the window shows as the file is announced.
            QCOMPARE(core.pausedAtLoad(), !onFirstStart);
            QTRY_VERIFY_WITH_TIMEOUT(asked, quenlark::test::kEventPatienceMs);
            QTRY_VERIFY_WITH_TIMEOUT(core.isPaused(), quenlark::test::kEventPatienceMs);
            // The steps the load scheduled have run (the refresh 300 ms after
            // it): still paused, still at the start.
            QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("[MPV] 속성 강제 갱신 완료")), 1, quenlark::test::kEventPatienceMs);
            QVERIFY2(core.isPaused(), qPrintable(QStringLiteral("run %1").arg(run)));
            // Staying under 0.5 s shows that playback did not run on from the start before the
            // pause took hold.
            QVERIFY(core.position() < 0.5);
            QCOMPARE(mpvText(core, "pause"), QStringLiteral("yes"));
            if (!onFirstStart)
                QCOMPARE(started.count(), 0); // the controls never showed it playing
        }
    }

    // The mkv fixture carries two audio tracks, one Korean subtitle track and three chapters.
    // Track ids are libmpv's 1-based ids.
    void subtitleAndAudioTrackRoundTrips()
    {
        const QString mkv = MediaFixtures::mkvTracks();
        QVERIFY(!mkv.isEmpty());
        MpvCore core;
        QVERIFY(core.initialize(0));
        QVERIFY(loadAndWait(core, mkv));
        core.pause();

        const QVariantList audio = core.audioTracks();
        const QVariantList subs = core.subtitleTracks();
        QCOMPARE(audio.size(), 2);
        QCOMPARE(subs.size(), 1);
        QCOMPARE(audio.at(1).toMap().value(QStringLiteral("lang")).toString(), QStringLiteral("kor"));
        QCOMPARE(audio.at(0).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("audio"));
        // "slang" prefers Korean subtitles, so the one Korean track is chosen.
        QTRY_COMPARE_WITH_TIMEOUT(core.property(QStringLiteral("sid")).toLongLong(), 1LL, quenlark::test::kEventPatienceMs);

        // Track 0 means no subtitle, and libmpv reads sid back as "no".
        core.setSubtitleTrack(0);
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(core, "sid"), QStringLiteral("no"), quenlark::test::kEventPatienceMs);
        core.setSubtitleTrack(1);
        QTRY_COMPARE_WITH_TIMEOUT(core.property(QStringLiteral("sid")).toLongLong(), 1LL, quenlark::test::kEventPatienceMs);
        core.setAudioTrack(2);
        QTRY_COMPARE_WITH_TIMEOUT(core.property(QStringLiteral("aid")).toLongLong(), 2LL, quenlark::test::kEventPatienceMs);

        // Chapter times come back as doubles. The third chapter starts at about 1.3 s.
        const QVariantList chapters = core.property(QStringLiteral("chapter-list")).toList();
        QCOMPARE(chapters.size(), 3);
        QCOMPARE(chapters.at(1).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Middle"));
        QCOMPARE(chapters.at(1).toMap().value(QStringLiteral("time")).typeId(), int(QMetaType::Double));
        QVERIFY(qAbs(chapters.at(2).toMap().value(QStringLiteral("time")).toDouble() - 1.3) < 0.01);
    }

    // Appending to a player with nothing loaded still starts playback. A position past 0.1 s shows
    // it is actually playing.
    void appendOnIdlePlayerStarts()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(MediaFixtures::clip(), true);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(core.position() > 0.1, quenlark::test::kEventPatienceMs);
    }

    void twoFileQueuePlaysBoth()
    {
        const QString first = MediaFixtures::clip();
        const QString second = MediaFixtures::clip2();
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QSignalSpy ended(&core, &MpvCore::playbackEnded);
        core.loadFile(first, false);
        core.loadFile(second, true);
        // Both files must end, once each. The loaded signals must arrive in queue order, carrying
        // each file's path.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, quenlark::test::kEventPatienceMs);
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(loaded.at(0).at(0).toString(), first);
        QCOMPARE(loaded.at(1).at(0).toString(), second);
        QVERIFY(loadMarkerFile(core)); // a late third end would have come before
        QCOMPARE(ended.count(), 2); // once per file, never more
    }

    // Runtime changes to renderer properties ("vo", "force-window") are refused and logged, and
    // the vo in use stays the same. Other values are converted by type: double, float, bool, int,
    // unsigned 64-bit and numeric strings all land. For "af", a string is accepted, but a list or
    // an invalid QVariant is ignored, so the filter count stays at 1.
    void setPropertyConvertsByType()
    {
        LogCapture log;
        MpvCore core;
        QVERIFY(core.initialize(0));
        const QString voBefore = core.property(QStringLiteral("vo")).toList().value(0).toMap()
                                     .value(QStringLiteral("name")).toString();
        core.setProperty(QStringLiteral("vo"), QStringLiteral("gpu"));
        QCOMPARE(log.count(QStringLiteral("[MPV] 런타임 렌더러 속성 변경 차단:")), 1);
        QCOMPARE(core.property(QStringLiteral("vo")).toList().value(0).toMap()
                     .value(QStringLiteral("name")).toString(), voBefore);
        core.setProperty(QStringLiteral("force-window"), QStringLiteral("yes"));
        QCOMPARE(log.count(QStringLiteral("[MPV] 런타임 렌더러 속성 변경 차단:")), 2);

        core.setProperty(QStringLiteral("speed"), 1.5);
        QCOMPARE(core.property(QStringLiteral("speed")).toDouble(), 1.5);
        core.setProperty(QStringLiteral("speed"), 0.75f);
        QCOMPARE(core.property(QStringLiteral("speed")).toDouble(), 0.75);
        core.setProperty(QStringLiteral("pause"), true);
        QCOMPARE(core.property(QStringLiteral("pause")).toBool(), true);
        core.setProperty(QStringLiteral("volume"), 77);
        QCOMPARE(core.volume(), 77);
        core.setProperty(QStringLiteral("volume"), qulonglong(33));
        QCOMPARE(core.volume(), 33);
        core.setProperty(QStringLiteral("sub-delay"), QStringLiteral("0.5"));
        QCOMPARE(core.property(QStringLiteral("sub-delay")).toDouble(), 0.5);

        core.setProperty(QStringLiteral("af"), QStringLiteral("volume=2"));
        QCOMPARE(core.property(QStringLiteral("af")).toList().size(), 1);
        core.setProperty(QStringLiteral("af"), QStringList{QStringLiteral("lavfi=[anull]")});
        QCOMPARE(core.property(QStringLiteral("af")).toList().size(), 1); // lists are ignored
        core.setProperty(QStringLiteral("af"), QVariant());
        QCOMPARE(core.property(QStringLiteral("af")).toList().size(), 1);
    }

    // The engine's writes do not wait for libmpv; its reads and checked
    // commands still see every one of them, in the order they were made.
    void writesAreSeenInTheirOrder()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        // 41 writes, sizes 20 to 60, go out without waiting. The blocking read must see the last
        // one, 60.
        for (int size = 20; size <= 60; ++size)
            core.setProperty(QStringLiteral("sub-font-size"), size);
        QCOMPARE(core.property(QStringLiteral("sub-font-size")).toDouble(), 60.0);
        core.setVolume(40);
        // commandChecked runs after the queued volume write, so adding 5 to 40 reads back as 45.
        QVERIFY(core.commandChecked({QStringLiteral("add"), QStringLiteral("volume"), QStringLiteral("5")}));
        QCOMPARE(core.volume(), 45);
        core.setMute(true);
        QCOMPARE(core.property(QStringLiteral("mute")).toBool(), true);
        core.pause();
        QVERIFY(core.isPaused());
        core.play();
        QVERIFY(!core.isPaused());
        core.setSpeed(1.5);
        // libmpv prints doubles with six decimals, so 1.5 reads as "1.500000".
        QCOMPARE(mpvText(core, "speed"), QStringLiteral("1.500000"));

        // An asynchronous read comes after the writes asked for before it.
        core.setProperty(QStringLiteral("sub-delay"), 0.25);
        QVariant delay;
        // The read is queued between the two writes. It answers 0.25, the value written before it,
        // while a blocking read afterwards sees 0.5.
        core.propertyAsync(QStringLiteral("sub-delay"), [&](const QVariant &value) { delay = value; });
        core.setProperty(QStringLiteral("sub-delay"), 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(delay.isValid(), quenlark::test::kEventPatienceMs);
        QCOMPARE(delay.toDouble(), 0.25);
        QCOMPARE(core.property(QStringLiteral("sub-delay")).toDouble(), 0.5);
    }

    void propertyAsyncAnswersOnce_data()
    {
        QTest::addColumn<bool>("initialised");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("expected");
        // volume-max reads 200, not libmpv's 130. An idle player's playlist is an empty list. An
        // unknown name, or an engine never initialised, gives an invalid QVariant, yet the
        // callback is still called exactly once.
        QTest::newRow("a number") << true << QStringLiteral("options/volume-max") << QVariant(200.0);
        QTest::newRow("a list") << true << QStringLiteral("playlist") << QVariant(QVariantList());
        QTest::newRow("no such property") << true << QStringLiteral("no-such-property") << QVariant();
        QTest::newRow("not initialised") << false << QStringLiteral("volume") << QVariant();
    }

    void propertyAsyncAnswersOnce()
    {
        QFETCH(bool, initialised);
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        MpvCore core;
        if (initialised)
            QVERIFY(core.initialize(0));
        QVariantList answers;
        core.propertyAsync(name, [&](const QVariant &value) { answers << value; });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(answers.first(), expected);
        quenlark::test::settleEngine(core); // nothing else comes
        QCOMPARE(answers.size(), 1);
    }

    // The queue on a bare handle: a refusal is reported with the property's
    // name when libmpv answers, only where asked for, and a blocking read
    // after settle() sees the writes.
    void queuedWritesReportRefusalsByName()
    {
        LogCapture log;
        mpv_handle *handle = mpv_create();
        QVERIFY(handle);
        QCOMPARE(mpv_set_option_string(handle, "vo", "null"), 0);
        QCOMPARE(mpv_initialize(handle), 0);
        // This is a bare handle with only vo set to null, with no MpvCore around it.
        QueuedPropertyWrites writes(1000);
        writes.setHandle(handle);
        QVERIFY(writes.write("no-such-property", QStringLiteral("1"), QueuedPropertyWrites::Refusal::Logged));
        QVERIFY(writes.write("another-missing-one", QStringLiteral("1")));
        QVERIFY(writes.write("sub-scale", QVariant(1.75), QueuedPropertyWrites::Refusal::Logged));
        QVERIFY(writes.write("sub-visibility", QVariant(false)));
        // A list is not a value this queue can write, so write() returns false at once and sends
        // nothing.
        QVERIFY(!writes.write("sub-scale", QVariant(QStringList{QStringLiteral("2")})));
        // lastWritten keeps the string form of each value sent: false as "no", 1.75 as "1.75". A
        // property never written gives an empty string.
        QCOMPARE(writes.lastWritten("sub-visibility"), QStringLiteral("no"));
        QCOMPARE(writes.lastWritten("sub-scale"), QStringLiteral("1.75"));
        QVERIFY(writes.lastWritten("sub-pos").isEmpty());
        writes.settle();
        // settle() is followed by a blocking read that sees the value, printed by libmpv with six
        // decimals.
        QCOMPARE(mpvReadString(handle, "sub-scale"), QStringLiteral("1.750000"));
        QCOMPARE(mpvReadString(handle, "sub-visibility"), QStringLiteral("no"));

        // This drains the handle's events without blocking, stopping at MPV_EVENT_NONE. takeReply
        // claims the replies to the four accepted writes. Only the refusal marked Logged appears
        // in the log, as one error naming "no-such-property". The refusal of "another-missing-one"
        // stays silent.
        int replies = 0;
        while (const mpv_event *event = mpv_wait_event(handle, 0)) {
            if (event->event_id == MPV_EVENT_NONE)
                break;
            replies += writes.takeReply(event) ? 1 : 0;
        }
        QCOMPARE(replies, 4);
        QCOMPARE(log.count(QStringLiteral("[MPV] Error:")), 1);
        QCOMPARE(log.count(QStringLiteral("no-such-property")), 1);
        // With the handle taken away, every later write is refused.
        writes.setHandle(nullptr);
        QVERIFY(!writes.write("sub-scale", QStringLiteral("1")));
        mpv_terminate_destroy(handle);
    }

    // Before initialisation any read is invalid. After it, numbers come back as double, flags as
    // bool, integer counts as qlonglong, and lists as QVariantList. "metadata" is invalid while no
    // file is loaded, and so is an unknown name.
    void propertyConvertsNodes()
    {
        MpvCore core;
        QVERIFY(!core.property(QStringLiteral("volume")).isValid()); // not initialised
        QVERIFY(core.initialize(0));
        QCOMPARE(core.property(QStringLiteral("volume")).typeId(), int(QMetaType::Double));
        QCOMPARE(core.property(QStringLiteral("pause")).typeId(), int(QMetaType::Bool));
        QCOMPARE(core.property(QStringLiteral("demuxer-readahead-secs")).typeId(), int(QMetaType::Double));
        QCOMPARE(core.property(QStringLiteral("mpv-version")).typeId(), int(QMetaType::QString));
        QVERIFY(core.property(QStringLiteral("mpv-version")).toString().startsWith(QLatin1String("mpv")));
        QCOMPARE(core.property(QStringLiteral("playlist-count")).typeId(), int(QMetaType::LongLong));
        QCOMPARE(core.property(QStringLiteral("track-list")).typeId(), int(QMetaType::QVariantList));
        QCOMPARE(core.property(QStringLiteral("metadata")).isValid(), false);
        QVERIFY(!core.property(QStringLiteral("no-such-property")).isValid());
        // Raised from libmpv's 130 so the volume slider's 200 is reachable.
        QCOMPARE(core.property(QStringLiteral("options/volume-max")).toDouble(), 200.0);
    }

    void commandsThatStartProgramsAreRefused_data()
    {
        QTest::addColumn<QStringList>("prefix");
        QTest::newRow("run") << QStringList{QStringLiteral("run")};
        QTest::newRow("subprocess") << QStringList{QStringLiteral("subprocess")};
        QTest::newRow("prefixed run") << QStringList{QStringLiteral("no-osd"), QStringLiteral("async"),
                                                     QStringLiteral("run")};
    }

    // Any command that starts a program, including one behind prefixes such as no-osd and async,
    // is refused, and so is load-script. Together they log two refusals, and the marker file must
    // never appear.
    void commandsThatStartProgramsAreRefused()
    {
        QFETCH(QStringList, prefix);
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("ran"));
        LogCapture log;
        MpvCore core;
        QVERIFY(core.initialize(0));
        core.command(prefix + QStringList{QStringLiteral("/usr/bin/touch"), marker});
        core.command({QStringLiteral("load-script"), dir.filePath(QStringLiteral("x.lua"))});
        // A harmless command still goes through, and its effect proves the queue ran.
        core.command({QStringLiteral("set"), QStringLiteral("speed"), QStringLiteral("1.25")});
        QTRY_COMPARE_WITH_TIMEOUT(core.property(QStringLiteral("speed")).toDouble(), 1.25, quenlark::test::kEventPatienceMs);
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(log.count(QStringLiteral("명령 차단")), 2);
        core.command({}); // libmpv refuses an empty command; nothing happens
    }

    // Without the environment switch for debug logging, debugLog writes nothing, so neither the
    // app log file nor the libmpv log file exists.
    void noDebugLogWithoutTheVariable()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        MpvCore::debugLog(QStringLiteral("should not be written"));
        QVERIFY(!QFile::exists(LogFiles::appLogPath()));
        QVERIFY(!QFile::exists(LogFiles::mpvLogPath()));
    }
};

QUENLARK_TEST_MAIN(TestMpvCore)
#include "tst_mpvcore.moc"
