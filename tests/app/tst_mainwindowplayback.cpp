// Playback events in the real main window: the end of a queue (libmpv's
// "idle-active" check), the music information with its cover choice, the
// keep-awake inhibition against a stand-in ScreenSaver service on the session
// bus, the web-video download failure notice, and the volume notice that
// only a change gives.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "music/MusicWidget.h"
#include "music/TrackInfo.h"
#include "online/YtdlpManager.h"
#include "platform/KeepAwake.h"
#include "player/CompactPlayerWidget.h"
#include "player/OsdWidget.h"
#include "support/FakeScreenSaver.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/PrivateBus.h"
#include "support/PrivateSamba.h"
#include "support/TestEnv.h"
#include "support/Waits.h"
#include "web/SubtitleSearchDialog.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

using quenlark::test::FakeScreenSaver;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::PrivateSamba;
using quenlark::test::mpvText;
using quenlark::test::WindowTestMedia;

namespace {

enum class Colour { None, Red, Green, Blue };

Colour colourOf(const QImage &image)
{
    if (image.isNull())
        return Colour::None;
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (c.red() > 180 && c.green() < 80 && c.blue() < 80)
        return Colour::Red;
    if (c.green() > 180 && c.red() < 80 && c.blue() < 80)
        return Colour::Green;
    if (c.blue() > 180 && c.red() < 80 && c.green() < 80)
        return Colour::Blue;
    return Colour::None;
}

QImage filled(int w, int h, Qt::GlobalColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Writes a side-car file of one kind: "red"/"green"/"blue" (small images in
// the format the name asks for), "empty", "broken", "over-cap" (a valid red
// JPEG padded past 12 MiB), "at-cap" (a valid red JPEG of exactly 12 MiB).
bool writeSideCar(const QString &path, const QString &kind)
{
    QFile file(path);
    if (kind == QLatin1String("empty"))
        return file.open(QIODevice::WriteOnly);
    if (kind == QLatin1String("broken")) {
        if (!file.open(QIODevice::WriteOnly))
            return false;
        return file.write("\xff\xd8\xff\xe0 not really a picture") > 0;
    }
    if (kind == QLatin1String("over-cap") || kind == QLatin1String("at-cap")) {
        const QString small = path + QStringLiteral(".tmp.jpg");
        if (!filled(32, 32, Qt::red).save(small, "JPG"))
            return false;
        QFile src(small);
        if (!src.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = src.readAll();
        src.close();
        QFile::remove(small);
        const qint64 target = kind == QLatin1String("at-cap") ? 12582912 : 12582912 + 1;
        bytes.append(QByteArray(int(target - bytes.size()), '\0')); // JPEG readers stop at the end marker
        if (!file.open(QIODevice::WriteOnly))
            return false;
        return file.write(bytes) == target;
    }
    const Qt::GlobalColor colour = kind == QLatin1String("red")     ? Qt::red
                                   : kind == QLatin1String("green") ? Qt::green
                                                                    : Qt::blue;
    const QByteArray format = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "PNG" : "JPG";
    return filled(40, 40, colour).save(path, format.constData());
}

QLabel *placeholderOf(MpvWidget *surface)
{
    return surface->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).value(0);
}

QString playButtonTip(MainWindow *window)
{
    auto *button = window->findChild<QPushButton *>(QStringLiteral("playPauseButton"));
    return button ? button->toolTip() : QString();
}

// What the engine announced and what the window showed, in the order it
// happened: files loaded and ended, the logo shown or hidden, the play
// button's tip changed.
class PlaybackStory : public QObject
{
public:
    PlaybackStory(MpvCore *engine, QLabel *logo, QPushButton *playButton)
        : logo_(logo)
        , playButton_(playButton)
        , lastTip_(playButton->toolTip())
    {
        connect(engine, &MpvCore::fileLoaded, this,
                [this](const QString &path) { add(QStringLiteral("loaded ") + QFileInfo(path).fileName()); });
        connect(engine, &MpvCore::playbackEnded, this, [this] { add(QStringLiteral("ended")); });
        logo->installEventFilter(this);
        playButton->installEventFilter(this);
    }

    int ended() const { return int(events_.count(QStringLiteral("ended"))); }

    // Only the engine's announcements.
    QStringList engineEvents() const
    {
        QStringList out;
        for (const QString &event : events_) {
            if (event == QLatin1String("ended") || event.startsWith(QLatin1String("loaded ")))
                out << event;
        }
        return out;
    }

    // Everything from the first time that event happened on (empty if never).
    QStringList since(const QString &event) const
    {
        const qsizetype at = events_.indexOf(event);
        return at < 0 ? QStringList() : events_.mid(at);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == logo_ && event->type() == QEvent::Show)
            add(QStringLiteral("logo shown"));
        else if (watched == logo_ && event->type() == QEvent::Hide)
            add(QStringLiteral("logo hidden"));
        else if (watched == playButton_ && event->type() == QEvent::ToolTipChange
                 && playButton_->toolTip() != lastTip_) {
            lastTip_ = playButton_->toolTip();
            add(QStringLiteral("button ") + lastTip_);
        }
        return false;
    }

private:
    void add(const QString &event) { events_ << event; }

    QLabel *logo_;
    QPushButton *playButton_;
    QString lastTip_;
    QStringList events_;
};

// A FLAC tone whose PICTURE block holds a red cover.
// Thirty seconds, so the song still plays when a busy machine gets round to
// reading its information (libmpv has none of a file that ended).
QString longFlac(bool withCover)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=30")};
    if (withCover) {
        const QString png = MediaFixtures::cacheDir() + QStringLiteral("/embedded-cover-red.png");
        if (!QFile::exists(png) && !filled(48, 48, Qt::red).save(png, "PNG"))
            return {};
        args << QStringLiteral("-i") << png << QStringLiteral("-map") << QStringLiteral("0:a") << QStringLiteral("-map")
             << QStringLiteral("1:v") << QStringLiteral("-c:v") << QStringLiteral("png")
             << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic") << QStringLiteral("-metadata:s:v")
             << QStringLiteral("comment=Cover (front)");
    }
    args << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-c:a") << QStringLiteral("flac");
    return MediaFixtures::make(withCover ? QStringLiteral("long-tone-with-cover.flac") : QStringLiteral("long-tone.flac"),
                               args);
}

} // namespace

Q_DECLARE_METATYPE(Colour)

class TestMainWindowPlayback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        quenlark::test::clearPlayerStores();
    }

    // ---- The end of a queue -------------------------------------------------------

    void queueGoesOnThenEnds()
    {
        const QString first = MediaFixtures::clip();
        const QString second = MediaFixtures::clip2();
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        {
            // Entries below 5 s: they are neither restored nor overwritten
            // by a position, and go when their file has played to its end.
            QSettings s = SettingsStores::player();
            s.setValue(MainWindow::resumeKey(first), 3.0);
            s.setValue(MainWindow::resumeKey(second), 3.0);
        }
        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *w = fixture.window();
        QLabel *placeholder = placeholderOf(fixture.surface());
        QVERIFY(placeholder);
        auto *playButton = w->findChild<QPushButton *>(QStringLiteral("playPauseButton"));
        QVERIFY(playButton);
        // The whole story, as it happened: a busy machine may play the second
        // two-second clip to its end before the test looks at the window
        // again, so nothing here depends on looking in between.
        PlaybackStory story(fixture.engine(), placeholder, playButton);
        QList<PlaybackQueue::Entry> entries;
        for (const QString &url : {first, second}) {
            PlaybackQueue::Entry e;
            e.url = url;
            e.title = QFileInfo(url).completeBaseName();
            e.source = QStringLiteral("local");
            entries << e;
        }
        w->playQueue(entries, 0);

        // The last file ends: the logo shows, the bar stops; past the check of
        // libmpv's idle state that the end armed, nothing changes any more.
        QTRY_VERIFY_WITH_TIMEOUT(story.ended() >= 2 && placeholder->isVisible(), quenlark::test::kEventPatienceMs);
        QVERIFY(quenlark::test::waitPastInterval(MainWindowFixture::quickPlayback().endCheckMs));
        const QString firstName = QFileInfo(first).fileName();
        const QString secondName = QFileInfo(second).fileName();
        // libmpv went on with the second file by itself, and each file's end
        // was announced once.
        QCOMPARE(story.engineEvents(),
                 QStringList({"loaded " + firstName, "ended", "loaded " + secondName, "ended"}));
        // The first end left the picture and the playing controls alone: only
        // the end of the queue shows the logo and the play button.
        const QStringList afterLoad = story.since("loaded " + firstName);
        QCOMPARE(afterLoad.filter(QStringLiteral("logo shown")).size(), 1);
        const qsizetype lastEnd = afterLoad.lastIndexOf(QStringLiteral("ended"));
        const QString told = afterLoad.join(QStringLiteral(" | "));
        QVERIFY2(lastEnd < afterLoad.indexOf(QStringLiteral("logo shown")), qPrintable(told));
        QVERIFY2(lastEnd < afterLoad.indexOf(QStringLiteral("button 재생 (Space)")), qPrintable(told));
        QCOMPARE(playButtonTip(w), QStringLiteral("재생 (Space)"));
        QCOMPARE(w->currentFile(), second);
        // Both files played to their ends: neither keeps an entry.
        QSettings s = SettingsStores::player();
        QVERIFY(!s.contains(MainWindow::resumeKey(second)));
        QVERIFY(!s.contains(MainWindow::resumeKey(first)));
        // Video files never build the music view.
        QVERIFY(!w->findChild<MusicWidget *>());
    }

    void aRequestRightAfterTheEndKeepsItsResumePosition()
    {
        const QString shortClip = MediaFixtures::clip();
        const QString longClip = WindowTestMedia::twelveSeconds();
        QVERIFY(!shortClip.isEmpty() && !longClip.isEmpty());
        {
            QSettings s = SettingsStores::player();
            s.setValue(MainWindow::resumeKey(longClip), 7.5);
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *w = fixture.window();
        // The user opens the next file the moment the last one ends, before
        // the window has looked at libmpv's idle state.
        bool asked = false;
        connect(fixture.engine(), &MpvCore::playbackEnded, w, [w, &asked, longClip] {
            if (!asked)
                w->openFiles({longClip});
            asked = true;
        });
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        w->openFiles({shortClip});
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 2, quenlark::test::kEventPatienceMs);
        QCOMPARE(loaded.at(1).at(0).toString(), longClip);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.engine()->position() >= 7.0, quenlark::test::kEventPatienceMs);
        QCOMPARE(playButtonTip(w), QStringLiteral("일시정지 (Space)"));
        QVERIFY(!placeholderOf(fixture.surface())->isVisible());
    }

    // ---- Music information and covers ---------------------------------------------

    void bitDepthFromSampleFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("bits");
        QTest::newRow("s16") << "s16" << 16;
        QTest::newRow("s16p") << "s16p" << 16;
        QTest::newRow("s24") << "s24" << 24;
        QTest::newRow("s32") << "s32" << 32;
        QTest::newRow("float") << "float" << 32;
        QTest::newRow("floatp") << "floatp" << 32;
        QTest::newRow("u8") << "u8" << 16;
        QTest::newRow("double") << "double" << 16;
        QTest::newRow("missing") << "" << 16;
    }

    void bitDepthFromSampleFormat()
    {
        QFETCH(QString, format);
        QTEST(MainWindow::bitDepthFromFormat(format), "bits");
    }

    // The music view shows a bit depth only for formats that have one:
    // libmpv decodes lossy codecs to floating point whatever the file, and
    // every lossless sample wider than 16 bits to a 32-bit one, so the file's
    // own header (0: not read, as for a network file) says which it was.
    void bitDepthShownForTheFormat_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("fileBits");
        QTest::addColumn<int>("bits");
        QTest::newRow("mp3 as float") << "mp3" << "floatp" << 0 << 0;
        QTest::newRow("opus as float") << "opus" << "float" << 0 << 0;
        QTest::newRow("aac as float") << "aac" << "floatp" << 0 << 0;
        QTest::newRow("vorbis as float") << "vorbis" << "floatp" << 0 << 0;
        QTest::newRow("ac3") << "ac3" << "floatp" << 0 << 0;
        QTest::newRow("lossy keeps no depth whatever a header says") << "mp3" << "floatp" << 24 << 0;
        QTest::newRow("flac 16") << "flac" << "s16" << 0 << 16;
        QTest::newRow("flac 24 by its header") << "flac" << "s32" << 24 << 24;
        QTest::newRow("flac 32 by its header") << "flac" << "s32" << 32 << 32;
        QTest::newRow("flac widened, header unread") << "flac" << "s32" << 0 << 0;
        QTest::newRow("alac 24 by its header") << "alac" << "s32p" << 24 << 24;
        QTest::newRow("alac widened, header unread") << "alac" << "s32p" << 0 << 0;
        QTest::newRow("16-bit samples, a header of another stream") << "flac" << "s16" << 24 << 16;
        QTest::newRow("wavpack") << "wavpack" << "s16p" << 0 << 16;
        QTest::newRow("wavpack 24 by its header") << "wavpack" << "s32p" << 24 << 24;
        QTest::newRow("wavpack float") << "wavpack" << "floatp" << 0 << 32;
        QTest::newRow("pcm 24 in s32") << "pcm_s24le" << "s32" << 0 << 24;
        QTest::newRow("pcm 24 valid bits in 32") << "pcm_s32le" << "s32" << 24 << 24;
        QTest::newRow("pcm 16") << "pcm_s16le" << "s16" << 0 << 16;
        QTest::newRow("pcm float") << "pcm_f32le" << "float" << 0 << 32;
        QTest::newRow("pcm 8") << "pcm_u8" << "u8" << 0 << 8;
        QTest::newRow("dsd") << "dsd_lsbf_planar" << "floatp" << 0 << 1;
        QTest::newRow("unknown codec") << "" << "s16" << 0 << 0;
    }

    void bitDepthShownForTheFormat()
    {
        QFETCH(QString, codec);
        QFETCH(QString, format);
        QFETCH(int, fileBits);
        QTEST(MainWindow::bitDepthOf(codec, format, fileBits), "bits");
    }

    // Lossless files played one after another in the real window: the
    // music view's badge and status line and the compact player's format line
    // show each file's own bit depth (a 24-bit FLAC or ALAC showed "32bit",
    // libmpv's decoded sample size), and none stays from the file before.
    void losslessFilesShowTheirOwnBitDepth()
    {
        const QList<std::pair<QString, QString>> songs{
            {MediaFixtures::tone24(QStringLiteral("flac")), QStringLiteral("24bit")},
            {MediaFixtures::toneFlac(), QStringLiteral("16bit")},
            {MediaFixtures::tone24(QStringLiteral("m4a")), QStringLiteral("24bit")},
            {MediaFixtures::tone24(QStringLiteral("wav")), QStringLiteral("24bit")},
            {MediaFixtures::tone24(QStringLiteral("wv")), QStringLiteral("24bit")},
        };
        MainWindowFixture fixture;
        MainWindow *w = fixture.window();
        w->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        for (const auto &[song, depth] : songs) {
            QVERIFY(!song.isEmpty());
            QVERIFY2(fixture.openAndWaitLoaded({song}), qPrintable(song));
            MusicWidget *music = nullptr;
            QTRY_VERIFY2_WITH_TIMEOUT((music = w->findChild<MusicWidget *>()) && music->trackInfo().filePath == song,
                                      qPrintable(song), quenlark::test::kEventPatienceMs);
            auto *badge = music->findChild<QLabel *>(QStringLiteral("musicBitDepthBadge"));
            QVERIFY(badge);
            QCOMPARE(badge->text(), depth);
            QVERIFY(!badge->isHidden());
            // The line names the depth until the audio output's line takes its place.
            const QString status = music->findChild<QLabel *>(QStringLiteral("musicStatusLine"))->text();
            QVERIFY2((status.contains(QStringLiteral("  ·  ") + depth) || status.contains(QStringLiteral("OUT:")))
                         && !status.contains(QStringLiteral("32bit")),
                     qPrintable(song + QStringLiteral(": ") + status));

            w->toggleCompactPlayer();
            CompactPlayerWidget *compact = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *found = qobject_cast<CompactPlayerWidget *>(top))
                    compact = found;
            }
            QVERIFY(compact && compact->isVisible());
            const QString line = compact->findChild<QLabel *>(QStringLiteral("compactFormat"))->text();
            QVERIFY2(line.contains(QStringLiteral("  ·  ") + depth + QStringLiteral("  ·  ")),
                     qPrintable(song + QStringLiteral(": ") + line));
            w->toggleCompactPlayer();
            QVERIFY(w->isVisible());
            QVERIFY(!compact->isVisible());
        }
    }

    // A song on a share is not read for its header (that would be a network
    // request on the way to the music view): a 24-bit FLAC there, which
    // libmpv widens to 32-bit samples, shows no depth rather than "32bit";
    // a 16-bit one still shows its depth.
    void aSharedSongShowsOnlyTheDepthItsSamplesTell()
    {
        PrivateSamba samba;
        QString why;
        QVERIFY2(samba.start(&why), qPrintable(why));
        QVERIFY(samba.add(MediaFixtures::tone24(QStringLiteral("flac")), QStringLiteral("깊은 곡.flac")));
        QVERIFY(samba.add(MediaFixtures::toneFlac(), QStringLiteral("얕은 곡.flac")));
        MainWindowFixture fixture;
        MainWindow *w = fixture.window();
        w->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        for (const auto &[name, depth] : {std::pair{QStringLiteral("깊은 곡.flac"), QString()},
                                          std::pair{QStringLiteral("얕은 곡.flac"), QStringLiteral("16bit")}}) {
            const QString song = samba.address(QStringLiteral("share"), name);
            QVERIFY(fixture.openAndWaitLoaded({song}));
            MusicWidget *music = nullptr;
            QTRY_VERIFY2_WITH_TIMEOUT((music = w->findChild<MusicWidget *>()) && music->trackInfo().filePath == song,
                                      qPrintable(song), quenlark::test::kEventPatienceMs);
            QCOMPARE(music->trackInfo().sampleRate, 44100);
            auto *badge = music->findChild<QLabel *>(QStringLiteral("musicBitDepthBadge"));
            QCOMPARE(badge->isHidden() ? QString() : badge->text(), depth);
            QVERIFY(!music->findChild<QLabel *>(QStringLiteral("musicStatusLine"))->text().contains(QStringLiteral("32bit")));
        }
    }

    // Played in music mode, an MP3 shows no depth badge (it was "32bit").
    void lossySongShowsNoBitDepth()
    {
        const QString mp3 = MediaFixtures::make(
            QStringLiteral("tone-2s.mp3"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=2"), QStringLiteral("-c:a"),
             QStringLiteral("libmp3lame")});
        QVERIFY(!mp3.isEmpty());
        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({mp3}));
        MusicWidget *music = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((music = fixture.window()->findChild<MusicWidget *>())
                                     && music->trackInfo().filePath == mp3,
                                 quenlark::test::kEventPatienceMs);
        QCOMPARE(music->trackInfo().codec, QStringLiteral("mp3"));
        QCOMPARE(music->trackInfo().bitDepth, 0);
        QVERIFY(music->findChild<QLabel *>(QStringLiteral("musicBitDepthBadge"))->isHidden());
        QVERIFY(!music->findChild<QLabel *>(QStringLiteral("musicStatusLine"))->text().contains(QStringLiteral("bit")));
    }

    // Exclusive output asked for, on a device that mixes through the sound
    // server: the music view says the output is shared and claims no
    // bit-perfect output (it showed "EXCLUSIVE · BIT-PERFECT").
    void exclusiveWishOnASharedDeviceIsNotClaimed()
    {
        MainWindowFixture::useFreshSettingsWithoutResume();
        SettingsStores::player().setValue(QStringLiteral("audio/exclusive"), true);
        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::toneFlac()}));
        MusicWidget *music = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(music = fixture.window()->findChild<MusicWidget *>(), quenlark::test::kEventPatienceMs);
        auto *line = music->findChild<QLabel *>(QStringLiteral("musicStatusLine"));
        QVERIFY(line);
        QTRY_VERIFY_WITH_TIMEOUT(line->text().contains(QStringLiteral("OUT:")), quenlark::test::kEventPatienceMs);
        QVERIFY2(line->text().contains(QStringLiteral("SHARED")), qPrintable(line->text()));
        QVERIFY2(!line->text().contains(QStringLiteral("EXCLUSIVE")), qPrintable(line->text()));
        QVERIFY2(!line->text().contains(QStringLiteral("BIT-PERFECT")), qPrintable(line->text()));
        QVERIFY(music->findChild<QLabel *>(QStringLiteral("musicBitPerfectBadge"))->isHidden());
    }

    // The music view's volume follows the engine's, however it changed.
    void musicVolumeFollowsTheEngine()
    {
        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::toneFlac()}));
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        auto *slider = music->findChild<QSlider *>(QStringLiteral("musicVolumeSlider"));
        for (int volume : {85, 105, 60}) {
            fixture.engine()->setProperty(QStringLiteral("volume"), double(volume));
            QTRY_COMPARE_WITH_TIMEOUT(slider->value(), volume, quenlark::test::kEventPatienceMs);
        }
        // And the other way: the slider sets the engine.
        slider->setValue(70);
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*fixture.engine(), "volume"), QStringLiteral("70.000000"),
                                  quenlark::test::kEventPatienceMs);
    }

    // Only a change of the volume is told. The volume libmpv starts with and
    // the stored one put back at start are none (on a busy machine their
    // reports came late, over a notice that mattered); a change made by
    // anyone after that is.
    // A stored volume that is no number or none the player offers (a hand
    // edit) starts at the default, not muted.
    void startingVolumeIsNoNotice_data()
    {
        QTest::addColumn<QString>("stored"); // as the settings file holds it; empty: never stored
        QTest::addColumn<int>("expected");
        QTest::newRow("never stored") << QString() << 100;
        QTest::newRow("stored 70") << QStringLiteral("70") << 70;
        QTest::newRow("stored 1e308") << QStringLiteral("1e308") << 100;
        QTest::newRow("stored -5") << QStringLiteral("-5") << 100;
    }

    void startingVolumeIsNoNotice()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        if (!stored.isEmpty()) {
            QSettings s = SettingsStores::player();
            s.setValue(SettingKeys::AudioVolume.storedName(), stored);
        }
        MainWindowFixture fixture;
        QSignalSpy volumes(fixture.engine(), &MpvCore::volumeChanged);
        QVERIFY(fixture.showAndWaitReady());
        QTRY_VERIFY_WITH_TIMEOUT(!volumes.isEmpty() && volumes.last().at(0).toInt() == expected,
                                 quenlark::test::kEventPatienceMs);
        auto *osd = fixture.surface()->findChild<OsdWidget *>();
        QVERIFY(osd);
        QVERIFY2(!osd->text().contains(QStringLiteral("볼륨")), qPrintable(osd->text()));

        fixture.engine()->setVolume(55); // as the control bar's slider does
        QTRY_COMPARE_WITH_TIMEOUT(osd->text(), QStringLiteral("볼륨  55%"), quenlark::test::kEventPatienceMs);
    }

    void folderCoverChoice_data()
    {
        QTest::addColumn<QStringList>("files"); // "name=kind"
        QTest::addColumn<Colour>("expected");
        QTest::newRow("folder.jpg alone") << QStringList{"folder.jpg=green"} << Colour::Green;
        QTest::newRow("cover.jpg before cover.png") << QStringList{"cover.png=green", "cover.jpg=red"}
                                                    << Colour::Red;
        QTest::newRow("cover.png before folder.jpg") << QStringList{"folder.jpg=blue", "cover.png=green"}
                                                     << Colour::Green;
        QTest::newRow("albumart.jpg before front.jpg") << QStringList{"front.jpg=green", "albumart.jpg=red"}
                                                       << Colour::Red;
        QTest::newRow("over 12 MiB is skipped") << QStringList{"cover.jpg=over-cap", "cover.png=green"}
                                                << Colour::Green;
        QTest::newRow("exactly 12 MiB is used") << QStringList{"cover.jpg=at-cap", "cover.png=green"}
                                                << Colour::Red;
        QTest::newRow("empty is skipped") << QStringList{"cover.jpg=empty", "folder.jpg=blue"} << Colour::Blue;
        QTest::newRow("broken is skipped") << QStringList{"cover.jpg=broken", "front.jpg=blue"} << Colour::Blue;
        QTest::newRow("any letter case") << QStringList{"Folder.JPG=green", "COVER.PNG=blue"} << Colour::Blue;
        QTest::newRow("other names are ignored") << QStringList{"scan.jpg=red", "cover.gif=red", "back.jpg=red"}
                                                 << Colour::None;
    }

    void folderCoverChoice()
    {
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &spec : files) {
            const QString name = spec.section(QLatin1Char('='), 0, 0);
            QVERIFY(writeSideCar(dir.filePath(name), spec.section(QLatin1Char('='), 1)));
        }
        const QImage cover = MainWindow::findFolderCover(dir.filePath(QStringLiteral("01 track.flac")));
        QTEST(colourOf(cover), "expected");
    }

    void largeCoversArriveScaled_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("3000 x 3000") << QSize(3000, 3000) << QSize(1024, 1024);
        QTest::newRow("3000 x 1500") << QSize(3000, 1500) << QSize(1024, 512);
        QTest::newRow("600 x 2400") << QSize(600, 2400) << QSize(256, 1024);
        QTest::newRow("small stays") << QSize(800, 600) << QSize(800, 600);
    }

    void largeCoversArriveScaled()
    {
        QFETCH(QSize, size);
        QTemporaryDir dir;
        QVERIFY(filled(size.width(), size.height(), Qt::green).save(dir.filePath(QStringLiteral("folder.jpg")), "JPG"));
        const QImage cover = MainWindow::findFolderCover(dir.filePath(QStringLiteral("a.flac")));
        QTEST(cover.size(), "expected");
        QCOMPARE(colourOf(cover), Colour::Green);
    }

    void musicInformationAndCover_data()
    {
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<Colour>("expected");
        QTest::newRow("embedded wins over the folder") << true << Colour::Red;
        QTest::newRow("folder cover without an embedded one") << false << Colour::Blue;
    }

    void musicInformationAndCover()
    {
        QFETCH(bool, embedded);
        const QString source = longFlac(embedded);
        QVERIFY(!source.isEmpty());
        QTemporaryDir dir;
        const QString track = dir.filePath(QStringLiteral("01 노래.flac"));
        QVERIFY(QFile::copy(source, track));
        QVERIFY(writeSideCar(dir.filePath(QStringLiteral("Cover.jpg")), QStringLiteral("blue")));

        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({track}));
        QVERIFY(fixture.window()->isMusicMode());
        MusicWidget *music = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((music = fixture.window()->findChild<MusicWidget *>())
                                     && music->trackInfo().filePath == track,
                                 quenlark::test::kEventPatienceMs);
        const TrackInfo info = music->trackInfo();
        QTEST(colourOf(info.cover.toImage()), "expected");
        QCOMPARE(info.sampleRate, 44100);
        QCOMPARE(info.channels, 2);
        QCOMPARE(info.bitDepth, 16);
        QCOMPARE(info.codec, QStringLiteral("flac"));
        QVERIFY(!info.title.isEmpty());
    }

    void musicInformationWaitsForTheDecodedAudio()
    {
        // On a busy machine libmpv's decoder gives its first sound well after
        // the file loaded, past the window's read of the music information.
        // Here the audio track stays off until that read has come and gone.
        QTemporaryDir dir;
        const QString track = dir.filePath(QStringLiteral("늦은 소리.m4a"));
        QVERIFY(QFile::copy(WindowTestMedia::twelveSeconds(), track));
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *w = fixture.window();
        w->setPlaybackTimings(MainWindowFixture::quickPlayback());
        MpvCore *core = fixture.engine();
        core->setProperty(QString::fromLatin1(MpvProperty::Aid), QStringLiteral("no"));
        QVERIFY(fixture.openAndWaitLoaded({track}));
        core->pause();
        QVERIFY(w->isMusicMode());
        QVERIFY(quenlark::test::waitPastInterval(MainWindowFixture::quickPlayback().musicInfoMs));

        core->setProperty(QString::fromLatin1(MpvProperty::Aid), QStringLiteral("auto"));
        auto *music = w->findChild<MusicWidget *>();
        QVERIFY(music);
        QTRY_VERIFY_WITH_TIMEOUT(music->trackInfo().filePath == track, quenlark::test::kEventPatienceMs);
        const TrackInfo info = music->trackInfo();
        QCOMPARE(info.sampleRate, 44100);
        QCOMPARE(info.channels, 2);
        QCOMPARE(info.codec, QStringLiteral("aac"));
    }

    // ---- Keep-awake ---------------------------------------------------------------

    void keepAwakeFollowsPlayback()
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            QSKIP("no session bus (the suite runs under dbus-run-session)");
        QDBusConnection serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                   QStringLiteral("fake-screensaver"));
        const auto done = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver")); });
        FakeScreenSaver saver;
        if (!saver.registerOn(serviceBus))
            QSKIP("this session bus already has a screen saver; run under dbus-run-session");
        const QString me = session.baseService();
        const QString longClip = WindowTestMedia::twelveSeconds();
        QVERIFY(!longClip.isEmpty());

        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QSignalSpy started(core, &MpvCore::playbackStarted);
        QVERIFY(fixture.openAndWaitLoaded({longClip}));
        QTRY_COMPARE_WITH_TIMEOUT(saver.activeFor(me), 1, quenlark::test::kEventPatienceMs);

        // Seeks restart playback and announce a start each time: still one.
        const int startsBefore = int(started.size());
        core->seek(3.0);
        QTRY_VERIFY_WITH_TIMEOUT(started.size() > startsBefore, quenlark::test::kEventPatienceMs);
        core->seek(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(started.size() > startsBefore + 1, quenlark::test::kEventPatienceMs);
        quenlark::test::busRoundTrip(session, KeepAwake::serviceName()); // every call sent has arrived
        QCOMPARE(saver.inhibitCalls(me), 1);
        QCOMPARE(saver.activeFor(me), 1);

        core->pause();
        QTRY_COMPARE_WITH_TIMEOUT(saver.activeFor(me), 0, quenlark::test::kEventPatienceMs);
        core->play();
        QTRY_COMPARE_WITH_TIMEOUT(saver.activeFor(me), 1, quenlark::test::kEventPatienceMs);
        core->stop();
        QTRY_COMPARE_WITH_TIMEOUT(saver.activeFor(me), 0, quenlark::test::kEventPatienceMs);

        // A file that plays to its end lets go at the end.
        // (The clip is short: on a loaded machine its inhibition can come and
        // go between two looks, so the calls are counted rather than sampled.)
        QSignalSpy ended(core, &MpvCore::playbackEnded);
        const int inhibitsBefore = saver.inhibitCalls(me);
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        QTRY_VERIFY_WITH_TIMEOUT(saver.inhibitCalls(me) > inhibitsBefore, quenlark::test::kEventPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, quenlark::test::kEventPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(saver.activeFor(me), 0, quenlark::test::kEventPatienceMs);

        // And closing the window while playing lets go too.
        QVERIFY(fixture.openAndWaitLoaded({longClip}));
        QTRY_COMPARE_WITH_TIMEOUT(saver.activeFor(me), 1, quenlark::test::kEventPatienceMs);
        fixture.close();
        QTRY_COMPARE_WITH_TIMEOUT(saver.activeFor(me), 0, quenlark::test::kEventPatienceMs);
        QCOMPARE(saver.strayUnInhibits(), 0);
        QCOMPARE(saver.inhibitCalls(me), 4);
    }

    // ---- Web-video preparation ----------------------------------------------------

    void downloadFailureDropsParkedWorkWithANotice()
    {
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        // Asked for before the web-video manager exists (the event loop has
        // not run yet): the address is parked and would be opened again shortly.
        fixture.window()->openUrl(QStringLiteral("http://127.0.0.1:9/parked.mp4"));
        QString title;
        QString text;
        int buttons = 0;
        QTimer::singleShot(0, this, [&] {
            // The notice runs its own event loop; read it from there and close it.
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            title = box->windowTitle();
            text = box->text();
            buttons = int(box->buttons().size());
            box->accept();
        });
        fixture.window()->onYtdlpDownloadFailed(QStringLiteral("빈 응답"));
        QCOMPARE(title, QStringLiteral("yt-dlp 다운로드 실패"));
        QVERIFY(text.startsWith(QStringLiteral("yt-dlp를 다운로드할 수 없습니다.\n빈 응답\n\nyt-dlp.exe를 수동으로 "
                                               "다운로드하여 푸레담솔 폴더에 넣어주세요.\n")));
        QVERIFY(text.contains(QStringLiteral("github.com/yt-dlp/yt-dlp/releases")));
        QCOMPARE(buttons, 1);
        // The parked address was dropped: its retry comes due and queues nothing.
        QTRY_VERIFY(fixture.window()->findChild<YtdlpManager *>());
        QVERIFY(quenlark::test::waitPastInterval(MainWindowFixture::quickPlayback().parkedUrlRetryMs));
        QVERIFY(fixture.window()->queue()->entries().isEmpty());
    }

    // ---- Online subtitle search ------------------------------------------------------

    void subtitleSearchOpensOnlyForAnExistingLocalFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(QStringLiteral("Local.Clip.mp4"));
        QVERIFY(QFile::copy(MediaFixtures::clip(), copy));
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({copy}));
        QTRY_COMPARE(fixture.window()->currentFile(), copy);

        QString title;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(fixture.window()->findChild<SubtitleSearchDialog *>()
                        && fixture.window()->findChild<SubtitleSearchDialog *>()->isVisible());
            auto *dialog = fixture.window()->findChild<SubtitleSearchDialog *>();
            title = dialog->windowTitle();
            dialog->reject();
        });
        fixture.window()->onSubtitleSearch();
        QCOMPARE(title, QStringLiteral("자막 검색 — Local.Clip.mp4"));

        // The same path once the file is gone: there is no folder to save
        // beside, so nothing opens (a dialog would block this call).
        QVERIFY(QFile::remove(copy));
        fixture.window()->onSubtitleSearch();
        QVERIFY(!fixture.window()->findChild<SubtitleSearchDialog *>());
    }
};

QUENLARK_TEST_MAIN(TestMainWindowPlayback)
#include "tst_mainwindowplayback.moc"
