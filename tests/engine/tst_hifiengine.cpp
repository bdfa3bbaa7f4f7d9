/*
 * Checks HiFiEngine against a real libmpv handle and without one. It covers which paths count as
 * audio files, the playback settings that apply() writes, and how replay-gain modes map to two
 * libmpv properties. It also checks that the filter text it builds is accepted as one chain
 * segment, and what a new engine holds by default. It checks as well that apply() leaves filters
 * set by other writers alone.
 */
#include "engine/FilterChain.h"
#include "engine/HiFiEngine.h"
#include "engine/MpvCore.h"
#include "support/HeadlessEngine.h"
#include "support/TestEnv.h"

class TestHiFiEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The extension is compared without regard to case, and only the part after the last dot of
    // the last path component counts. A path beginning with http, https, rtmp or rtsp in lower
    // case is a stream and never an audio file. An smb path is judged by its extension like a
    // local one.
    void isAudioFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("audio");
        QTest::newRow("flac") << "/music/a.flac" << true;
        QTest::newRow("upper-case FLAC") << "/music/Track 01.FLAC" << true;
        QTest::newRow("mixed-case Mp3") << "/m/a.Mp3" << true;
        for (const char *ext : {"wav", "aiff", "aif", "alac", "m4a", "ogg", "opus", "wma", "ape",
                                "wv", "dsf", "dff", "mka"})
            QTest::addRow("%s", ext) << QStringLiteral("/m/x.") + QLatin1String(ext) << true;
        QTest::newRow("http stream ending in mp3") << "http://radio.example/live.mp3" << false;
        QTest::newRow("https") << "https://h/a.flac" << false;
        QTest::newRow("rtmp") << "rtmp://h/a.m4a" << false;
        QTest::newRow("rtsp") << "rtsp://h/a.wav" << false;
        // The stream prefixes are matched in lower case only, so here the .mp3 extension decides
        // and the path counts as audio.
        QTest::newRow("upper-case scheme is not a stream prefix") << "HTTP://h/a.mp3" << true;
        QTest::newRow("smb share") << "smb://nas/music/a.flac" << true;
        QTest::newRow("mp4") << "/v/a.mp4" << false;
        QTest::newRow("mkv") << "/v/a.mkv" << false;
        QTest::newRow("aac is not in the list") << "/m/a.aac" << false;
        QTest::newRow("no dot") << "/music/flacfile" << false;
        // The dot sits in a folder name, so the last component "track" has no extension.
        QTest::newRow("dot only in a folder name") << "/music.flac/track" << false;
        // A trailing dot leaves an empty extension, which matches nothing in the list.
        QTest::newRow("trailing dot") << "/m/a.flac." << false;
        QTest::newRow("empty") << "" << false;
    }
    void isAudioFile()
    {
        QFETCH(QString, path);
        QFETCH(bool, audio);
        QCOMPARE(HiFiEngine::isAudioFile(path), audio);
    }

    // With a null engine, apply() and applyAudioFilters() must return without touching libmpv. The
    // replay-gain mode is still stored and read back.
    void withoutEngineNothingHappens()
    {
        HiFiEngine hifi(nullptr);
        hifi.apply();
        hifi.setReplayGainMode(2);
        hifi.applyAudioFilters();
        QCOMPARE(hifi.replayGainMode(), 2);
    }

    void applyConfiguresLibmpv()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        // Start from the opposite of everything the chain sets.
        core.setProperty(QStringLiteral("audio-samplerate"), 48000);
        core.setProperty(QStringLiteral("audio-format"), QStringLiteral("s16"));
        core.setProperty(QStringLiteral("audio-channels"), QStringLiteral("stereo"));
        core.setProperty(QStringLiteral("gapless-audio"), QStringLiteral("no"));
        core.setProperty(QStringLiteral("replaygain"), QStringLiteral("no"));
        core.setProperty(QStringLiteral("replaygain-clip"), QStringLiteral("no"));
        QCOMPARE(core.property(QStringLiteral("audio-samplerate")).toLongLong(), 48000);
        QCOMPARE(core.property(QStringLiteral("audio-format")).toString(), QStringLiteral("s16"));

        HiFiEngine hifi(&core);
        // The second round follows an outside change of audio-format to s32. It proves that
        // apply() writes each setting again on every call, not only the first time.
        for (int round = 0; round < 2; ++round) {
            hifi.apply();
            QCOMPARE(core.property(QStringLiteral("audio-samplerate")).toLongLong(), 0);
            QCOMPARE(core.property(QStringLiteral("audio-format")).toString(), QStringLiteral("float"));
            QCOMPARE(quenlark::test::mpvText(core, "audio-channels"), QStringLiteral("auto"));
            QCOMPARE(quenlark::test::mpvText(core, "gapless-audio"), QStringLiteral("weak"));
            QCOMPARE(quenlark::test::mpvText(core, "replaygain"), QStringLiteral("track"));
            QCOMPARE(quenlark::test::mpvText(core, "replaygain-clip"), QStringLiteral("yes"));
            // An empty af shows that apply() adds no filter of its own to the chain.
            QCOMPARE(quenlark::test::mpvText(core, "af"), QString());
            // Something else changes a setting between two audio files.
            core.setProperty(QStringLiteral("audio-format"), QStringLiteral("s32"));
        }
        core.shutdown();
    }

    // Mode 0 maps to replaygain "no", mode 1 to "track" and mode 2 to "album". Modes 1 and 2 also
    // turn on replaygain-clip. Any other value leaves both properties as they were set beforehand,
    // yet replayGainMode() still returns that value.
    void replayGainModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("replaygain");
        QTest::addColumn<QString>("clip");
        QTest::newRow("off") << 0 << "no" << "no";
        QTest::newRow("track") << 1 << "track" << "yes";
        QTest::newRow("album") << 2 << "album" << "yes";
        QTest::newRow("unknown sets nothing") << 7 << "no" << "no";
        QTest::newRow("negative sets nothing") << -1 << "no" << "no";
    }
    void replayGainModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, replaygain);
        QFETCH(QString, clip);
        MpvCore core;
        QVERIFY(core.initialize(0));
        core.setProperty(QStringLiteral("replaygain"), QStringLiteral("no"));
        core.setProperty(QStringLiteral("replaygain-clip"), QStringLiteral("no"));
        HiFiEngine hifi(&core);
        hifi.setReplayGainMode(mode);
        QCOMPARE(hifi.replayGainMode(), mode);
        QCOMPARE(quenlark::test::mpvText(core, "replaygain"), replaygain);
        QCOMPARE(quenlark::test::mpvText(core, "replaygain-clip"), clip);
        core.shutdown();
    }

    // The user's chain is compared as libmpv's parsed list before and after, so a reordered or
    // re-added entry also fails.
    void applyLeavesTheUsersFilterChainAlone()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        // An equaliser and room correction set by the music view or an audio panel.
        const QString userChain = QStringLiteral(
            "lavfi=[equalizer=f=1000:t=q:w=1.41:g=4],lavfi=[volume=0.8]");
        core.setProperty(QStringLiteral("af"), userChain);
        const QVariant before = core.property(QStringLiteral("af"));
        QCOMPARE(before.toList().size(), 2);

        HiFiEngine hifi(&core);
        hifi.apply();
        hifi.applyAudioFilters();
        QCOMPARE(core.property(QStringLiteral("af")), before);
        // Beyond the equal list, the chain's text form still shows the equaliser.
        QVERIFY(quenlark::test::mpvText(core, "af").contains(QStringLiteral("equalizer")));
        // The rest of the chain still applied.
        QCOMPARE(core.property(QStringLiteral("audio-format")).toString(), QStringLiteral("float"));
        core.shutdown();
    }

    void filterChainTextIsAcceptedByLibmpv()
    {
        // The 31 Hz band has a gain of 0, while the 1000 Hz and 8000 Hz bands have gains of -3.5
        // and 2.0.
        QList<HiFiEngine::EqBand> bands{{31, 0.0, 1.41}, {1000, -3.5, 1.41}, {8000, 2.0, 0.7}};
        const QString chain = HiFiEngine::buildFilterChain(2, true, bands);
        // The resampler and the two bands with gain, in one filter (the
        // chain's one segment); the flat band adds nothing.
        QCOMPARE(chain.count(QStringLiteral("lavfi=")), 1);
        QCOMPARE(chain.count(QStringLiteral("aresample=")), 1);
        QCOMPARE(chain.count(QStringLiteral("equalizer=")), 2);
        // With 0 and false the text is empty even though two bands have gain. With 0, true and
        // only a flat band it is empty too.
        QCOMPARE(HiFiEngine::buildFilterChain(0, false, bands), QString());
        QCOMPARE(HiFiEngine::buildFilterChain(0, true, {{31, 0.0, 1.41}}), QString());

        MpvCore core;
        QVERIFY(core.initialize(0));
        // setSegment returns true only when libmpv accepts the text as one labelled filter.
        QVERIFY(core.audioFilters()->setSegment(FilterChain::HiFiLabel, chain));
        const QVariantList af = core.property(QStringLiteral("af")).toList();
        QCOMPARE(af.size(), 1);
        // libmpv reports the label without the leading "@" that FilterChain's label constants
        // carry.
        QCOMPARE(af.at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("hifi"));
        core.shutdown();
    }

    // A new engine, even without libmpv, starts bit-perfect with replay-gain mode 1 and builds an
    // empty chain. It holds ten bands from 31 Hz to 16 kHz, each with a gain of 0 and a q of 1.41.
    void defaultConfiguration()
    {
        HiFiEngine hifi(nullptr);
        QVERIFY(hifi.bitPerfect());
        QCOMPARE(hifi.replayGainMode(), 1);
        QCOMPARE(hifi.buildFilterChain(), QString());
        const QList<double> centres{31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
        QCOMPARE(hifi.eqBands().size(), centres.size());
        for (int i = 0; i < centres.size(); ++i) {
            QCOMPARE(hifi.eqBands().at(i).frequency, centres.at(i));
            QCOMPARE(hifi.eqBands().at(i).gain, 0.0);
            QCOMPARE(hifi.eqBands().at(i).q, 1.41);
        }
    }
};

QUENLARK_TEST_MAIN(TestHiFiEngine)
#include "tst_hifiengine.moc"
