// Music view: what a track record shows, the output line, and the A-B loop
// that a new track ends.
#include "engine/MpvCore.h"
#include "music/MusicWidget.h"
#include "support/HeadlessEngine.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

using quenlark::test::mpvText;

class TestMusicWidget : public QObject
{
    Q_OBJECT

    static QString text(MusicWidget &w, const char *name)
    {
        auto *label = w.findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<missing>");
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
        QTest::newRow("no metadata, date only, replay gain")
            << "" << "" << "" << "2020" << 48000 << 0 << 6 << "" << true << -6.54
            << QStringList{"알 수 없는 트랙", "알 수 없는 아티스트", "  ·  2020", "PCM", "16bit", "48kHz",
                           "6ch", "  ·  DECODE  ·  6ch  ·  48kHz  ·  16bit  ·  ReplayGain: -6.5dB"};
        QTest::newRow("mono, low rate")
            << "T" << "A" << "Al" << "" << 800 << 16 << 1 << "mp3" << false << 0.0
            << QStringList{"T", "A", "Al", "MP3", "16bit", "800Hz", "Mono",
                           "MP3  ·  DECODE  ·  1ch  ·  800Hz  ·  16bit"};
        QTest::newRow("no channel count")
            << "T" << "A" << "" << "" << 96000 << 32 << 0 << "alac" << false << 0.0
            << QStringList{"T", "A", "", "ALAC", "32bit", "96kHz", "Stereo",
                           "ALAC  ·  DECODE  ·  0ch  ·  96kHz  ·  32bit"};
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

    void positionAndSeek()
    {
        MusicWidget w(nullptr);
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

    void newTrackEndsTheLoop()
    {
        quenlark::test::useHeadlessVideo();
        MpvCore core;
        QVERIFY(core.initialize(0));
        MusicWidget w(&core);
        w.onAbRepeatClicked();
        QCOMPARE(w.abState(), 1);
        QCOMPARE(core.property(QStringLiteral("ab-loop-a")).toDouble(), 0.0);
        QCOMPARE(mpvText(core, "ab-loop-b"), QStringLiteral("no"));
        w.onAbRepeatClicked();
        QCOMPARE(w.abState(), 2);
        QVERIFY(mpvText(core, "ab-loop-b") != QStringLiteral("no"));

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
};

QUENLARK_TEST_MAIN(TestMusicWidget)
#include "tst_musicwidget.moc"
