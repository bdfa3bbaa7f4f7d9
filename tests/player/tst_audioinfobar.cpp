// The audio information strip: its badge over the output descriptions the
// engine really emits, the channel, rate and video texts, and a live engine
// driving it.
#include "player/AudioInfoBar.h"

#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "support/HeadlessEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QSignalSpy>

using quenlark::test::MediaFixtures;

namespace {

// Finds a child label by object name and returns null when none has that name, so callers that
// dereference it rely on the label existing.
QLabel *label(const AudioInfoBar &bar, const char *name)
{
    return bar.findChild<QLabel *>(QString::fromLatin1(name));
}

// Returns the marker "<missing>" in place of text when no label has that name, so a renamed label
// fails the comparison instead of crashing the test.
QString text(const AudioInfoBar &bar, const char *name)
{
    QLabel *l = label(bar, name);
    return l ? l->text() : QStringLiteral("<missing>");
}

} // namespace

// Each case builds a fresh bar, drives it only through its public slots and reads the result back
// from its named child labels.
class TestAudioInfoBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only outputs that describe a bitstream expect THRU: the engine's "BITSTREAM" and libmpv's
    // raw "spdif". Every other row expects DECODE, whatever the codec, including the negotiation
    // placeholder, a bare driver name and an empty string.
    void badgeFollowsTheOutput_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("badge");
        // What the engine emits: its own output descriptions, the driver name
        // or the placeholder while the output is still negotiated.
        const QString pcm51 = MpvCore::describeOutputFormat(QStringLiteral("floatp"), 6);
        const QString pcm20 = MpvCore::describeOutputFormat(QStringLiteral("s16"), 2);
        const QString bitstream = MpvCore::describeOutputFormat(QStringLiteral("spdif-ac3"), 2);
        // Pins the engine's own formatting, such as "floatp" with 6 channels giving "PCM 5.1" and
        // "spdif-ac3" giving "BITSTREAM", so the rows below use the strings the engine really
        // produces.
        QCOMPARE(pcm51, QStringLiteral("PCM 5.1"));
        QCOMPARE(bitstream, QStringLiteral("BITSTREAM"));
        QTest::newRow("decoded AC-3 to PCM 5.1") << "ac3" << pcm51 << "DECODE";
        QTest::newRow("decoded TrueHD to PCM 5.1") << "truehd" << pcm51 << "DECODE";
        QTest::newRow("AAC to PCM 2.0") << "aac" << pcm20 << "DECODE";
        QTest::newRow("AC-3 as bitstream") << "ac3" << bitstream << "THRU";
        QTest::newRow("DTS as bitstream") << "dts" << bitstream << "THRU";
        // The placeholder shown while output is negotiated gives DECODE even for a codec that
        // could be passed through.
        QTest::newRow("negotiating, AC-3") << "ac3" << "출력 협상 중" << "DECODE";
        QTest::newRow("negotiating, FLAC") << "flac" << "출력 협상 중" << "DECODE";
        QTest::newRow("driver name only") << "eac3" << "pulse" << "DECODE";
        QTest::newRow("empty output, PCM codec") << "pcm_s16le" << "" << "DECODE";
        // libmpv's raw sample-format names.
        QTest::newRow("eac3 spdif") << "eac3" << "spdif" << "THRU";
        QTest::newRow("aac float") << "aac" << "float" << "DECODE";
        QTest::newRow("ac3 float") << "ac3" << "float" << "DECODE";
        QTest::newRow("dts s16") << "dts" << "s16" << "DECODE";
    }

    // Channels and rate stay fixed at 2 and 48000, so only the codec and the output description
    // vary between rows.
    void badgeFollowsTheOutput()
    {
        QFETCH(QString, codec);
        QFETCH(QString, output);
        QFETCH(QString, badge);
        AudioInfoBar bar;
        bar.onAudioFormatChanged(codec, 2, 48000, output);
        QCOMPARE(text(bar, "outputBadge"), badge);
        // The colour is checked as the last declaration of the badge's style sheet: green #4caf50
        // for THRU and orange #ff9800 otherwise.
        const QString colour = badge == QLatin1String("THRU") ? QStringLiteral("#4caf50")
                                                             : QStringLiteral("#ff9800");
        QVERIFY(label(bar, "outputBadge")->styleSheet().endsWith(QStringLiteral("color: %1;").arg(colour)));
    }

    // Counts of 1, 2, 6 and 8 get the layout names 1.0, 2.0, 5.1 and 7.1, and other positive
    // counts fall back to "<n>ch". Any positive rate is shown, even "1 Hz", while zero or negative
    // values leave both labels empty.
    void channelsAndRate_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("channelText");
        QTest::addColumn<QString>("rateText");
        QTest::newRow("mono") << 1 << 44100 << "1.0" << "44100 Hz";
        QTest::newRow("stereo") << 2 << 96000 << "2.0" << "96000 Hz";
        QTest::newRow("5.1") << 6 << 48000 << "5.1" << "48000 Hz";
        QTest::newRow("7.1") << 8 << 192000 << "7.1" << "192000 Hz";
        QTest::newRow("three") << 3 << 1 << "3ch" << "1 Hz";
        QTest::newRow("seven") << 7 << 48000 << "7ch" << "48000 Hz";
        QTest::newRow("unknown") << 0 << 0 << "" << "";
        QTest::newRow("negative") << -1 << -5 << "" << "";
    }

    void channelsAndRate()
    {
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(QString, channelText);
        QFETCH(QString, rateText);
        AudioInfoBar bar;
        bar.onAudioFormatChanged(QStringLiteral("flac"), channels, rate, QStringLiteral("PCM"));
        QCOMPARE(text(bar, "channelLabel"), channelText);
        QCOMPARE(text(bar, "sampleRateLabel"), rateText);
    }

    // Both "dts-hd" and "dtshd" give "DTS-HD MA", and "EAC3 Atmos" in capitals still matches. An
    // unknown name is cut to its first 16 characters, so "opus_very_long_codec_name" gives
    // "opus_very_long_c", and an empty codec gives empty text.
    void codecDisplayName_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("name");
        QTest::newRow("truehd atmos") << "truehd_atmos" << "TrueHD Atmos";
        QTest::newRow("truehd") << "truehd" << "TrueHD";
        QTest::newRow("eac3 atmos") << "EAC3 Atmos" << "DD+ Atmos";
        QTest::newRow("eac3") << "eac3" << "DD+";
        QTest::newRow("ac3") << "ac3" << "Dolby Digital";
        QTest::newRow("dts-hd") << "dts-hd" << "DTS-HD MA";
        QTest::newRow("dtshd") << "dtshd" << "DTS-HD MA";
        QTest::newRow("dts") << "dts" << "DTS";
        QTest::newRow("flac") << "flac" << "FLAC";
        QTest::newRow("pcm") << "pcm_s24le" << "PCM";
        QTest::newRow("aac") << "aac" << "AAC";
        QTest::newRow("mp3") << "mp3float" << "MP3";
        QTest::newRow("other, cut at 16") << "opus_very_long_codec_name" << "opus_very_long_c";
        QTest::newRow("empty") << "" << "";
    }

    void codecDisplayName()
    {
        QFETCH(QString, codec);
        QFETCH(QString, name);
        AudioInfoBar bar;
        bar.onAudioFormatChanged(codec, 2, 48000, QStringLiteral("PCM 2.0"));
        QCOMPARE(text(bar, "codecLabel"), name);
        // The codec label carries its text but stays hidden, so the mapping is checked through the
        // text alone.
        QVERIFY(label(bar, "codecLabel")->isHidden());
    }

    // The class comes from the height alone: 2160 gives 4K, 1600 gives 1080p, 800 gives 720p and
    // 719 gives 480p. At 360 high the raw "640×360" is shown instead. The frame rate has two
    // decimals and is left out at 0, and an unknown codec is cut to 8 characters. A zero width
    // drops the size part. Parts are joined by two spaces.
    void videoText_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("fps");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1080p hevc") << 1920 << 1080 << 23.976 << "hevc" << "1080p  H.265  23.98fps";
        QTest::newRow("4K") << 3840 << 2160 << 0.0 << "vp9" << "4K  VP9";
        QTest::newRow("wide, class by height") << 3840 << 1600 << 24.0 << "av1" << "1080p  AV1  24.00fps";
        QTest::newRow("scope 1080, class by height") << 1920 << 800 << 24.0 << "av1" << "720p  AV1  24.00fps";
        QTest::newRow("480p") << 854 << 480 << 25.0 << "h264 (H.264 / AVC)" << "480p  H.264  25.00fps";
        QTest::newRow("small") << 640 << 360 << 30.0 << "mpeg4" << "640×360  mpeg4  30.00fps";
        QTest::newRow("h265 tag") << 1280 << 720 << 0.0 << "H265" << "720p  H.265";
        QTest::newRow("other codec cut at 8") << 1280 << 719 << 0.0 << "prores_ks_long" << "480p  prores_k";
        QTest::newRow("no size") << 0 << 1080 << 25.0 << "h264" << "H.264  25.00fps";
        QTest::newRow("nothing") << 0 << 0 << 0.0 << "" << "";
    }

    void videoText()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, fps);
        QFETCH(QString, codec);
        QFETCH(QString, expected);
        AudioInfoBar bar;
        bar.onVideoInfoChanged(width, height, fps, codec);
        QCOMPARE(text(bar, "videoLabel"), expected);
    }

    // The separator shows only when a non-empty video text arrives while an audio format is
    // already known.
    void separatorNeedsAudioAndVideo()
    {
        AudioInfoBar bar;
        bar.show();
        QLabel *separator = label(bar, "separatorLabel");
        QCOMPARE(separator->text(), QStringLiteral("│"));
        QVERIFY(separator->isHidden());

        bar.onVideoInfoChanged(1920, 1080, 25.0, QStringLiteral("h264"));
        QVERIFY(separator->isHidden()); // no audio format yet

        bar.onAudioFormatChanged(QStringLiteral("aac"), 2, 48000, QStringLiteral("PCM 2.0"));
        QVERIFY(separator->isHidden()); // the audio format alone does not touch it
        bar.onVideoInfoChanged(1920, 1080, 25.0, QStringLiteral("h264"));
        QVERIFY(separator->isVisible());

        bar.onVideoInfoChanged(0, 0, 0.0, QString());
        QVERIFY(separator->isHidden()); // empty video text

        bar.onVideoInfoChanged(1920, 1080, 25.0, QStringLiteral("h264"));
        QVERIFY(separator->isVisible());
        bar.onPlaybackStopped();
        QVERIFY(separator->isHidden());
        for (const char *name : {"codecLabel", "outputBadge", "channelLabel", "sampleRateLabel", "videoLabel"})
            QCOMPARE(text(bar, name), QString());
        // The strip keeps its 28-pixel height after every label is emptied.
        QCOMPARE(bar.height(), 28);
    }

    // Uses a real MpvCore wired to the bar by the same three signal connections, so the bar sees
    // whatever the engine emits for the fixture clip.
    void liveEngineDrivesTheBar()
    {
        // Called before the core is created and initialised.
        quenlark::test::useHeadlessVideo();
        MpvCore core;
        QVERIFY(core.initialize(0));
        AudioInfoBar bar;
        connect(&core, &MpvCore::audioFormatChanged, &bar, &AudioInfoBar::onAudioFormatChanged);
        connect(&core, &MpvCore::videoInfoChanged, &bar, &AudioInfoBar::onVideoInfoChanged);
        connect(&core, &MpvCore::playbackStopped, &bar, &AudioInfoBar::onPlaybackStopped);

        QSignalSpy audio(&core, &MpvCore::audioFormatChanged);
        QSignalSpy video(&core, &MpvCore::videoInfoChanged);
        // The clip's end would empty the bar again; on a busy machine it can
        // come before the test looks, so the clip plays on.
        core.setProperty(QString::fromLatin1(MpvProperty::LoopFile), QStringLiteral("inf"));
        core.loadFile(MediaFixtures::clip(), false);
        // Waits for at least one audio and one video signal.
        QTRY_VERIFY_WITH_TIMEOUT(!video.isEmpty() && !audio.isEmpty(), quenlark::test::kEventPatienceMs);
        // Waits again until the bar itself shows the clip's rate before the remaining labels are
        // read.
        QTRY_COMPARE_WITH_TIMEOUT(text(bar, "sampleRateLabel"), QStringLiteral("44100 Hz"), quenlark::test::kEventPatienceMs);
        // Decoded AAC, whatever the engine reports as its output, is never THRU.
        for (const QList<QVariant> &args : audio)
            QVERIFY2(!args.at(3).toString().contains(QLatin1String("BITSTREAM")), qPrintable(args.at(3).toString()));
        // These values fix the fixture clip as stereo AAC at 44100 Hz with 320×240 H.264 video at
        // 25 fps.
        QCOMPARE(text(bar, "outputBadge"), QStringLiteral("DECODE"));
        QCOMPARE(text(bar, "channelLabel"), QStringLiteral("2.0"));
        QCOMPARE(text(bar, "codecLabel"), QStringLiteral("AAC"));
        QCOMPARE(text(bar, "videoLabel"), QStringLiteral("320×240  H.264  25.00fps"));
        // Audio and video have both reached the bar, so the separator is shown.
        QVERIFY(!label(bar, "separatorLabel")->isHidden());
    }
};

QUENLARK_TEST_MAIN(TestAudioInfoBar)
#include "tst_audioinfobar.moc"
