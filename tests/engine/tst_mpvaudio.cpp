// Audio output policy: the pure judgement helpers as tables, and the policy
// and refusals read back from real libmpv, with named outputs from a sound
// server of the test's own.
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/PrivateSoundServer.h"
#include "support/TestEnv.h"

#include <QSignalSpy>

using quenlark::test::LogCapture;
using quenlark::test::MediaFixtures;
using quenlark::test::mpvText;

class TestMpvAudio : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and data row. Clearing the player settings store gives each
    // row the defaults, because several tests below write audio keys that the engine reads when it
    // applies its policy. Headless video lets libmpv start without a display.
    void init()
    {
        QSettings s = SettingsStores::player();
        s.clear();
        quenlark::test::useHeadlessVideo();
    }

    // The rows show how layout strings are parsed. " Mono " still gives 1, even with its spaces
    // and capital letter. A named layout counts every speaker, LFE included: "5.1(side)" gives 6
    // and "7.1(wide)" gives 8. A bare digit is taken as the count, and an unknown word such as
    // "quad" or an empty string gives 0.
    void channelCountFromLayout_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("count");
        QTest::newRow("mono") << " Mono " << 1;
        QTest::newRow("stereo") << "stereo" << 2;
        QTest::newRow("7.1 name") << "7.1(wide)" << 8;
        QTest::newRow("6.1") << "6.1" << 7;
        QTest::newRow("5.1 side") << "5.1(side)" << 6;
        QTest::newRow("number") << "4" << 4;
        QTest::newRow("other word") << "quad" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    // QTEST compares the result with the row's "count" column, so that column needs no QFETCH.
    void channelCountFromLayout()
    {
        QFETCH(QString, layout);
        QTEST(MpvCore::channelCountFromLayout(layout), "count");
    }

    // This is the reverse direction, from a channel count to a name. 1 and 2 become "1.0" and
    // "2.0", 6, 7 and 8 become the surround names, and 4 has no common name so it reads "4ch".
    // Zero and negative counts give an empty string, not an error.
    void channelLayoutName_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << 1 << "1.0";
        QTest::newRow("2") << 2 << "2.0";
        QTest::newRow("4") << 4 << "4ch";
        QTest::newRow("6") << 6 << "5.1";
        QTest::newRow("7") << 7 << "6.1";
        QTest::newRow("8") << 8 << "7.1";
        QTest::newRow("0") << 0 << "";
        QTest::newRow("-3") << -3 << "";
    }
    void channelLayoutName()
    {
        QFETCH(int, channels);
        QTEST(MpvCore::channelLayoutName(channels), "name");
    }

    // An empty format gives an empty description whatever the count. "spdif-ac3" and "bitstream"
    // both read as BITSTREAM, whatever the count. Any other format reads as PCM followed by the
    // layout name that channelLayoutName gives: "floatp" with 6 channels gives "PCM 5.1". With 0
    // channels that name is empty, so only "PCM" is left.
    void describeOutputFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("description");
        QTest::newRow("no format") << "" << 2 << "";
        QTest::newRow("spdif") << "spdif-ac3" << 2 << "BITSTREAM";
        QTest::newRow("bitstream") << "bitstream" << 8 << "BITSTREAM";
        QTest::newRow("pcm 5.1") << "floatp" << 6 << "PCM 5.1";
        QTest::newRow("pcm 4ch") << "s16" << 4 << "PCM 4ch";
        QTest::newRow("pcm no count") << "float" << 0 << "PCM";
    }
    void describeOutputFormat()
    {
        QFETCH(QString, format);
        QFETCH(int, channels);
        QTEST(MpvCore::describeOutputFormat(format, channels), "description");
    }

    // The capability check works from the description text alone. HDMI, a graphics card's audio,
    // an AV receiver's model name and S/PDIF count as able to pass a bitstream through. Analogue
    // outputs and a USB headset do not.
    void passthroughCapableDescriptions_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("capable");
        QTest::newRow("hdmi") << "HDA Intel PCH, HDMI 0" << true;
        QTest::newRow("nvidia any case") << "NVIDIA High Definition Audio" << true;
        QTest::newRow("receiver brand") << "Denon AVR-X2700H" << true;
        QTest::newRow("s/pdif") << "Built-in Audio Digital S/PDIF" << true;
        QTest::newRow("analog") << "Built-in Audio Analog Stereo" << false;
        QTest::newRow("usb headset") << "USB Headset" << false;
    }
    void passthroughCapableDescriptions()
    {
        QFETCH(QString, description);
        QTEST(MpvCore::descriptionLooksPassthroughCapable(description), "capable");
    }

    // Mode 0 is the single-window mode. The device is trimmed, and a blank device becomes "auto".
    // Exclusive output alone writes "yes" with no spdif codecs. Adding pass-through writes the
    // five default codecs, unless every codec key is off, in which case the list is empty. Modes 1
    // and 2 refuse both exclusive output and pass-through, whatever is stored.
    void policyWritesByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("exclusive");
        QTest::addColumn<bool>("passthrough");
        QTest::addColumn<bool>("allCodecsOff");
        QTest::addColumn<QString>("expectedDevice");
        QTest::addColumn<QString>("expectedExclusive");
        QTest::addColumn<QString>("expectedSpdif");
        QTest::newRow("blank device") << 0 << "   " << false << false << false << "auto" << "no" << "";
        QTest::newRow("linux device id") << 0 << " alsa/hw:0,3 " << false << false << false << "alsa/hw:0,3" << "no" << "";
        QTest::newRow("exclusive only") << 0 << "auto" << true << false << false << "auto" << "yes" << "";
        QTest::newRow("exclusive pass-through") << 0 << "auto" << true << true << false << "auto" << "yes"
                                                << "ac3,eac3,dts,dts-hd,truehd";
        QTest::newRow("pass-through, no codecs") << 0 << "auto" << true << true << true << "auto" << "yes" << "";
        QTest::newRow("multi-window refuses") << 1 << "auto" << true << true << false << "auto" << "no" << "";
        QTest::newRow("web video refuses") << 2 << "auto" << true << true << false << "auto" << "no" << "";
    }
    void policyWritesByMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, device);
        QFETCH(bool, exclusive);
        QFETCH(bool, passthrough);
        QFETCH(bool, allCodecsOff);
        MpvCore core;
        QVERIFY(core.initialize(0));
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/device"), device);
            s.setValue(QStringLiteral("audio/exclusive"), exclusive);
            s.setValue(QStringLiteral("audio/passthrough"), passthrough);
            for (const char *key : {"audio/pt_ac3", "audio/pt_eac3", "audio/pt_dts", "audio/pt_dtshd", "audio/pt_truehd"})
                s.setValue(QLatin1String(key), !allCodecsOff);
        }
        // Stereo is set first so that the later "auto" check proves the policy wrote
        // audio-channels, rather than finding libmpv's default left in place.
        core.setProperty(QStringLiteral("audio-channels"), QStringLiteral("stereo"));
        // A mode change applies the policy by itself. Mode 0 rows call the apply step directly,
        // because setting the mode already in force applies nothing (see sameModeDoesNotReapply).
        if (mode != 0)
            core.setAudioSessionMode(mode, false); // applies the policy on a change
        else
            core.applyAudioSessionPolicy(false);
        QTEST(mpvText(core, "audio-device"), "expectedDevice");
        QTEST(mpvText(core, "audio-exclusive"), "expectedExclusive");
        QTEST(mpvText(core, "audio-spdif"), "expectedSpdif");
        // Every row, whatever its mode, expects channels left to libmpv and no decoder downmix.
        QCOMPARE(mpvText(core, "audio-channels"), QStringLiteral("auto"));
        QCOMPARE(mpvText(core, "ad-lavc-downmix"), QStringLiteral("no"));
    }

    // This walks the rules in order. Pass-through asked for before exclusive output is refused and
    // logged once. Exclusive output then brings pass-through back from the stored setting. A
    // custom codec list replaces the default one and survives an off/on cycle. Dropping exclusive
    // output clears pass-through too. In the shared-PCM session, exclusive output itself is
    // refused.
    void exclusiveAndPassthroughRefusals()
    {
        LogCapture log;
        MpvCore core;
        QVERIFY(core.initialize(0));
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/passthrough"), true);
        }
        // Pass-through needs exclusive output, even in the single-window mode.
        core.setPassthrough(true);
        QCOMPARE(log.count(QStringLiteral("[MPV] shared PCM에서 bitstream 패스스루 전환 차단")), 1);
        QVERIFY(!core.passthroughEnabled());
        QCOMPARE(mpvText(core, "audio-spdif"), QString());

        core.setAudioExclusive(true);
        QCOMPARE(mpvText(core, "audio-exclusive"), QStringLiteral("yes"));
        QVERIFY(core.passthroughEnabled()); // from "audio/passthrough"
        QCOMPARE(mpvText(core, "audio-spdif"), QStringLiteral("ac3,eac3,dts,dts-hd,truehd"));
        // The custom list is kept apart from the pass-through switch, so turning pass-through back
        // on restores "ac3,dts" rather than the five defaults.
        core.setPassthroughCodecs({QStringLiteral("ac3"), QStringLiteral("dts")});
        QCOMPARE(mpvText(core, "audio-spdif"), QStringLiteral("ac3,dts"));
        core.setPassthrough(false);
        QCOMPARE(mpvText(core, "audio-spdif"), QString());
        core.setPassthrough(true);
        QCOMPARE(mpvText(core, "audio-spdif"), QStringLiteral("ac3,dts"));

        // Pass-through needs exclusive output, so losing exclusive output empties audio-spdif and
        // turns pass-through off as well.
        core.setAudioExclusive(false);
        QCOMPARE(mpvText(core, "audio-exclusive"), QStringLiteral("no"));
        QCOMPARE(mpvText(core, "audio-spdif"), QString());
        QVERIFY(!core.passthroughEnabled());

        // Once the session is shared PCM, the exclusive request is logged as refused and
        // audio-exclusive stays "no".
        core.setAudioSessionMode(MultiSharedPcm, false);
        core.setAudioExclusive(true);
        QCOMPARE(log.count(QStringLiteral("[MPV] shared PCM 세션에서 exclusive 전환 차단")), 1);
        QCOMPARE(mpvText(core, "audio-exclusive"), QStringLiteral("no"));
    }

    // The policy log line counts changes only. Setting the mode already in force on a fresh engine
    // logs nothing. A real change logs once, naming the new mode. Repeating that mode leaves the
    // count at 1.
    void sameModeDoesNotReapply()
    {
        LogCapture log;
        MpvCore core;
        QVERIFY(core.initialize(0));
        core.setAudioSessionMode(SinglePreferred, true);
        QCOMPARE(log.count(QStringLiteral("[MPV] 오디오 세션 정책:")), 0);
        core.setAudioSessionMode(OnlineSharedPcm, true);
        QCOMPARE(log.count(QStringLiteral("[MPV] 오디오 세션 정책:")), 1);
        QCOMPARE(log.matching(QStringLiteral("[MPV] 오디오 세션 정책:")).first().contains(QLatin1String("mode=online-shared-pcm")), true);
        core.setAudioSessionMode(OnlineSharedPcm, true);
        QCOMPARE(log.count(QStringLiteral("[MPV] 오디오 세션 정책:")), 1);
    }

    void deviceListAndCapability()
    {
        MpvCore core;
        QVERIFY(core.isPassthroughCapableDevice()); // not initialised
        QVERIFY(core.audioDevices().isEmpty());
        QVERIFY(core.initialize(0));
        const QVariantList devices = core.audioDevices();
        QVERIFY(!devices.isEmpty()); // libmpv always lists at least its "auto" entry
        for (const QVariant &d : devices)
            QVERIFY(d.toMap().contains(QStringLiteral("name")));
        // "auto" is judged by the detected device; with none detected nothing is refused.
        QVERIFY(core.isPassthroughCapableDevice());
    }

    // A named device is judged by its description: a sound server of the
    // test's own offers an output that describes itself as the row says.
    void namedDeviceIsJudgedByItsDescription_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("capable");
        QTest::newRow("HDMI port") << "HDA Intel PCH, HDMI 0" << true;
        QTest::newRow("analogue speakers") << "Built-in Audio Analog Stereo" << false;
    }
    // The row's sink is the only named output the private server offers. It is found among
    // libmpv's devices by its description, then chosen by name. After that, both the capability
    // verdict and the "unsupported device" log line must match the row.
    void namedDeviceIsJudgedByItsDescription()
    {
        QFETCH(QString, description);
        QFETCH(bool, capable);
        PrivateSoundServer sound;
        sound.addSink(QStringLiteral("quenlark_named"), description);
        QVERIFY2(sound.start(), qPrintable(sound.error()));
        MpvCore core;
        QVERIFY(core.initialize(0));
        QVariantMap named;
        QStringList listed;
        for (const QVariant &d : core.audioDevices()) {
            const QVariantMap device = d.toMap();
            listed << device.value(QStringLiteral("name")).toString() + QStringLiteral(" (")
                          + device.value(QStringLiteral("description")).toString() + QLatin1Char(')');
            if (device.value(QStringLiteral("description")).toString() == description)
                named = device;
        }
        // If the sink is not found, the failure message lists every device as "name
        // (description)", so it shows what libmpv saw instead.
        QVERIFY2(!named.isEmpty(), qPrintable(listed.join(QStringLiteral(", "))));
        QVERIFY(named.value(QStringLiteral("name")).toString() != QLatin1String("auto"));
        // The capture starts only here, so its count covers what setAudioDevice logs, not what
        // initialisation logs.
        LogCapture log;
        core.setAudioDevice(named.value(QStringLiteral("name")).toString());
        QCOMPARE(core.isPassthroughCapableDevice(), capable);
        QCOMPARE(log.count(QStringLiteral("[MPV] 패스스루 미지원 추정 장치:")), capable ? 0 : 1);
        // The engine lets go of the sound server before the server goes.
        core.shutdown();
        QVERIFY(quenlark::test::awaitEngineTeardowns());
    }

    void multichannelSourceAndStereoFallback()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QVERIFY(!core.isMultichannelPcmSource()); // nothing playing
        core.setProperty(QStringLiteral("pause"), true);
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(MediaFixtures::sixChannel(), false);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        core.pause();
        // Output parameters stay empty until libmpv has configured audio output, so the test waits
        // for a positive channel count before judging the source.
        QTRY_VERIFY_WITH_TIMEOUT(core.property(QStringLiteral("audio-out-params/channel-count")).toInt() > 0, quenlark::test::kEventPatienceMs);
        QVERIFY(core.isMultichannelPcmSource());
        QVERIFY(!core.checkStereoFallback()); // six channels out

        // The output falls back to two channels, as after a resume on a shared device.
        LogCapture log;
        core.setProperty(QStringLiteral("audio-channels"), QStringLiteral("stereo"));
        QTRY_COMPARE_WITH_TIMEOUT(core.property(QStringLiteral("audio-out-params/channel-count")).toInt(), 2, quenlark::test::kEventPatienceMs);
        QVERIFY(core.checkStereoFallback());
        // The fallback log line carries both counts. Here the six-channel source meets a
        // two-channel output.
        QCOMPARE(log.count(QStringLiteral("source=6 output=2")), 1);

        // describeAudioOutput reads from the raw handle and hands back the channel count and
        // sample rate through the two references. The six-channel fixture comes out at 48000 Hz.
        int channels = 0;
        int rate = 0;
        QCOMPARE(MpvCore::describeAudioOutput(core.handle(), channels, rate), QStringLiteral("PCM 2.0"));
        QCOMPARE(channels, 2);
        QCOMPARE(rate, 48000);
    }
};

QUENLARK_TEST_MAIN(TestMpvAudio)
#include "tst_mpvaudio.moc"
