// What plays is what the controls show, through the real main window, libmpv
// and the desktop's media controls (playerctl on a private session bus):
// each song goes out at its own rate and channels, as its badges say; an
// open that is refused leaves the song that plays, and every control, as
// they were; repeat is one state whichever control changes it, across a
// restart too, and repeating the whole queue is shown; with repeat off the
// queue ends after its last row, shuffled too; the control bar shows the
// play state under the catalogue page; a failed open leaves no clock of the
// song before.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "engine/PlaybackQueue.h"
#include "music/MusicWidget.h"
#include "music/PlaylistPanel.h"
#include "platform/MprisService.h"
#include "player/CompactPlayerWidget.h"
#include "player/ControlBar.h"
#include "player/TitleBar.h"
#include "player/OsdWidget.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/Playerctl.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QDBusConnection>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::mpvText;
using quenlark::test::Playerctl;
using quenlark::test::PrivateBus;

namespace {

constexpr int kWaitMs = quenlark::test::kEventPatienceMs;

// A tone of `seconds` at `rate` with `channels`, in the codec the name's
// suffix asks for (MP3 or FLAC; a FLAC keeps 24-bit samples).
QString tone(const QString &name, int rate, int channels, int seconds)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds),
                     QStringLiteral("-ac"), QString::number(channels)};
    if (name.endsWith(QLatin1String(".flac")))
        args << QStringLiteral("-c:a") << QStringLiteral("flac") << QStringLiteral("-sample_fmt")
             << QStringLiteral("s32");
    else
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a")
             << QStringLiteral("64k");
    return MediaFixtures::make(name, args);
}

QString badge(MusicWidget *music, const char *name)
{
    auto *label = music->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QString();
}

QPushButton *button(QWidget *view, const char *name)
{
    return view->findChild<QPushButton *>(QLatin1String(name));
}

// The music view's ↺ is lit in the accent colour when repeat is on.
bool lit(QPushButton *toggle)
{
    return toggle && toggle->styleSheet().contains(QLatin1String("#00c8b4"));
}

QPushButton *compactRepeat(CompactPlayerWidget *compact)
{
    for (QPushButton *b : compact->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("↺"))
            return b;
    return nullptr;
}

QString notice(MainWindow *window)
{
    auto *osd = window->findChild<OsdWidget *>();
    return osd ? osd->text() : QString();
}

// The mode the next start reads.
PlaybackQueue::RepeatMode storedRepeat()
{
    return PlaybackQueue().repeatMode();
}

// A queue of copies of the song in the folder, one per title, named
// "<title>.mp3"; `files` gets their paths. Empty when a copy failed.
QList<PlaybackQueue::Entry> songQueue(const QString &song, const QTemporaryDir &dir, const QStringList &titles,
                                      QStringList *files)
{
    QList<PlaybackQueue::Entry> entries;
    for (const QString &title : titles) {
        const QString file = dir.filePath(title + QStringLiteral(".mp3"));
        if (song.isEmpty() || !QFile::copy(song, file))
            return {};
        *files << file;
        PlaybackQueue::Entry entry;
        entry.url = file;
        entry.title = title + QStringLiteral(".mp3");
        entry.source = QStringLiteral("local");
        entries << entry;
    }
    return entries;
}

QStringList loadedPaths(const QSignalSpy &spy)
{
    QStringList paths;
    for (const QList<QVariant> &args : spy)
        paths << args.at(0).toString();
    return paths;
}

// libmpv's playlist: its files in order, and which one is current.
struct EnginePlaylist
{
    QStringList files;
    int current = -1;
};

EnginePlaylist enginePlaylist(MpvCore *core)
{
    EnginePlaylist playlist;
    for (const QVariant &item : core->property(QStringLiteral("playlist")).toList()) {
        const QVariantMap entry = item.toMap();
        if (entry.value(QStringLiteral("current")).toBool())
            playlist.current = int(playlist.files.size());
        playlist.files << entry.value(QStringLiteral("filename")).toString();
    }
    return playlist;
}

// The rows of the music view's playlist page, each by the file it names
// ("가" and "가.mp3" name dir/가.mp3, as the row reads before and after the
// file's own title is known).
QStringList shownRows(MusicWidget *music, const QTemporaryDir &dir)
{
    QStringList rows;
    auto *list = music->playlistPanel()->findChild<QListWidget *>(QStringLiteral("playlistRows"));
    for (int i = 0; list && i < list->count(); ++i)
        rows << dir.filePath(list->item(i)->text().section(QLatin1Char('.'), 0, 0) + QStringLiteral(".mp3"));
    return rows;
}

QPushButton *controlBarPlay(MainWindow *window)
{
    auto *bar = window->findChild<ControlBar *>();
    return bar ? bar->findChild<QPushButton *>(QStringLiteral("playPauseButton")) : nullptr;
}

QWidget *topLevel(const char *className)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits(className))
            return top;
    return nullptr;
}

} // namespace

class TestMainWindowPlayingState : public QObject
{
    Q_OBJECT

    PrivateBus bus_;
    QString player_;

    QString playerctl(const QStringList &arguments, bool *ok = nullptr)
    {
        return Playerctl(bus_, player_).run(arguments, ok);
    }

    QString status() { return playerctl({QStringLiteral("status")}); }

    // A window with its media controls attached at once, short playback steps.
    static std::unique_ptr<MainWindowFixture> window()
    {
        auto fixture = std::make_unique<MainWindowFixture>(false, MainWindowFixture::quickStartup());
        fixture->window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        return fixture;
    }

    // Such a window, shown, with the song loaded in it; null when either failed.
    static std::unique_ptr<MainWindowFixture> windowPlaying(const QString &song)
    {
        auto fixture = window();
        if (song.isEmpty() || !fixture->showAndWaitReady() || !fixture->openAndWaitLoaded({song}))
            return nullptr;
        return fixture;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty(),
                 "playerctl is installed by scripts/setup.sh");
        QVERIFY2(bus_.start(), "dbus-daemon runs a private bus");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        player_ = MprisService::serviceNameFor(QCoreApplication::applicationPid())
                      .mid(QStringLiteral("org.mpris.MediaPlayer2.").size());
    }

    void init()
    {
        MainWindowFixture::useFreshSettingsWithoutResume();
        QSettings defaults = SettingsStores::defaults();
        defaults.clear();
    }

    // The output opens at each song's own rate and channel layout: what the
    // badges say is what goes out, whether the next song follows at the end
    // of the one before or the desktop's next button skips to it.
    void eachSongGoesOutInItsOwnFormat_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<int>("rate");
        QTest::newRow("mono 22.05 kHz, then stereo 44.1 kHz at its end")
            << tone(QStringLiteral("state-mono-22k.mp3"), 22050, 1, 1)
            << tone(QStringLiteral("state-stereo-44k.mp3"), 44100, 2, 20) << false << 44100;
        QTest::newRow("44.1 kHz MP3, next to a 96 kHz FLAC")
            << tone(QStringLiteral("state-stereo-44k.mp3"), 44100, 2, 20)
            << tone(QStringLiteral("state-stereo-96k.flac"), 96000, 2, 20) << true << 96000;
    }

    void eachSongGoesOutInItsOwnFormat()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, skip);
        QFETCH(int, rate);
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        auto fixture = window();
        QVERIFY(fixture->showAndWaitReady());
        MpvCore *core = fixture->engine();
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        fixture->window()->openFiles({first, second});
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(mpvText(*core, "audio-out-params/samplerate").toInt() > 0, kWaitMs);
        if (skip) {
            QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), kWaitMs);
            bool ok = false;
            playerctl({QStringLiteral("next")}, &ok);
            QVERIFY(ok);
        }
        QTRY_VERIFY_WITH_TIMEOUT(loadedPaths(loaded).contains(second), kWaitMs);

        auto *music = fixture->window()->findChild<MusicWidget *>();
        QVERIFY(music);
        QTRY_COMPARE_WITH_TIMEOUT(music->trackInfo().filePath, second, kWaitMs);
        QCOMPARE(badge(music, "musicRateBadge"), MusicWidget::rateText(rate));
        QCOMPARE(badge(music, "musicChannelBadge"), QStringLiteral("Stereo"));
        // What libmpv's output runs at, once the song sounds.
        QTRY_VERIFY_WITH_TIMEOUT(core->announcedPosition() > 0.3, kWaitMs);
        QCOMPARE(mpvText(*core, "audio-out-params/samplerate").toInt(), rate);
        QCOMPARE(mpvText(*core, "audio-out-params/channel-count").toInt(), 2);
    }

    // A request that has nothing to play (every file gone) is refused with a
    // notice: the song goes on, and the buttons, the playlist and the
    // desktop's controls go on showing it, whichever way the request came.
    void refusedOpenLeavesWhatPlays_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("told");
        const QString nothing = QStringLiteral("재생할 수 있는 파일이 없습니다");
        QTest::newRow("a deleted file (library, recent files, command line, second start)")
            << QStringLiteral("file") << nothing;
        QTest::newRow("a playlist file of deleted files") << QStringLiteral("list") << nothing;
        QTest::newRow("a deleted file dropped") << QStringLiteral("drop") << nothing;
        QTest::newRow("a queue of deleted files (catalogue, saved playlist)") << QStringLiteral("queue") << nothing;
        QTest::newRow("a deleted row of the playlist page")
            << QStringLiteral("row") << QStringLiteral("재생할 수 없습니다");
    }

    void refusedOpenLeavesWhatPlays()
    {
        QFETCH(QString, way);
        QFETCH(QString, told);
        const QString song = tone(QStringLiteral("state-stereo-44k-long.mp3"), 44100, 2, 60);
        QVERIFY(!song.isEmpty());
        QTemporaryDir dir;
        const QString gone = dir.filePath(QStringLiteral("지워진 노래.mp3"));
        QVERIFY(QFile::copy(song, gone));
        const QString list = dir.filePath(QStringLiteral("목록.m3u"));
        {
            QFile m3u(list);
            QVERIFY(m3u.open(QIODevice::WriteOnly));
            m3u.write("#EXTM3U\n" + gone.toUtf8() + "\n");
        }

        auto fixture = window();
        MainWindow *w = fixture->window();
        QVERIFY(fixture->showAndWaitReady());
        MpvCore *core = fixture->engine();
        // The deleted file is the second row of what plays, for the row case.
        QVERIFY(fixture->openAndWaitLoaded(way == QLatin1String("row") ? QStringList{song, gone} : QStringList{song}));
        auto *music = w->findChild<MusicWidget *>();
        QVERIFY(music);
        QTRY_VERIFY_WITH_TIMEOUT(core->announcedPosition() > 0.3, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(music->trackInfo().filePath, song, kWaitMs);
        QCOMPARE(button(music, "musicPlay")->text(), QStringLiteral("⏸"));
        const QList<PlaybackQueue::Entry> queued = w->queue()->entries();

        QVERIFY(QFile::remove(gone));
        if (way == QLatin1String("file")) {
            w->openFiles({gone});
        } else if (way == QLatin1String("list")) {
            w->openFiles({list});
        } else if (way == QLatin1String("drop")) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(gone)});
            const QPoint at = w->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            enter.setAccepted(false);
            QCoreApplication::sendEvent(w, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &drop);
            qInfo() << "[Test] dropped" << data.urls();
        } else if (way == QLatin1String("queue")) {
            PlaybackQueue::Entry entry;
            entry.url = gone;
            entry.title = QStringLiteral("지워진 노래");
            entry.source = QStringLiteral("local");
            w->playQueue({entry, entry}, 1);
        } else {
            Q_EMIT music->playlistPanel()->trackSelected(1);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(notice(w).startsWith(told), qPrintable(notice(w)), kWaitMs);

        // Still the song, playing, and shown so everywhere.
        QCOMPARE(mpvText(*core, "path"), song);
        QCOMPARE(mpvText(*core, "pause"), QStringLiteral("no"));
        QCOMPARE(button(music, "musicPlay")->text(), QStringLiteral("⏸"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        QCOMPARE(w->currentFile(), song);
        QCOMPARE(w->queue()->entries().size(), queued.size());
        QCOMPARE(w->queue()->currentEntry().url, song);
        QCOMPARE(music->trackInfo().filePath, song);
        QVERIFY(w->isMusicMode());
        // Play-pause pauses the song the controls show playing.
        bool ok = false;
        playerctl({QStringLiteral("play-pause")}, &ok);
        QVERIFY(ok);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), kWaitMs);
        QCOMPARE(mpvText(*core, "pause"), QStringLiteral("yes"));
        QCOMPARE(button(music, "musicPlay")->text(), QStringLiteral("▶"));
    }

    // The R key, the music view's ↺, the compact player's ↺ and the stored
    // mode are one state, and libmpv loops as they say; the next start shows
    // the mode it applies.
    void repeatIsOneState()
    {
        const QString song = tone(QStringLiteral("state-stereo-44k-long.mp3"), 44100, 2, 60);
        QVERIFY(!song.isEmpty());
        {
            auto fixture = window();
            MainWindow *w = fixture->window();
            QVERIFY(fixture->showAndWaitReady());
            MpvCore *core = fixture->engine();
            QVERIFY(fixture->openAndWaitLoaded({song}));
            auto *music = w->findChild<MusicWidget *>();
            QVERIFY(music);
            QPushButton *repeat = button(music, "musicRepeat");
            QVERIFY(!lit(repeat));

            QTest::mouseClick(repeat, Qt::LeftButton);
            QVERIFY(lit(repeat));
            QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "loop-file"), QStringLiteral("inf"), kWaitMs);
            QCOMPARE(storedRepeat(), PlaybackQueue::RepeatOne);

            // R turns it off: everywhere.
            QTest::keyClick(w, Qt::Key_R);
            QTRY_COMPARE_WITH_TIMEOUT(notice(w), QStringLiteral("반복: 해제"), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "loop-file"), QStringLiteral("no"), kWaitMs);
            QVERIFY(!lit(repeat));
            QCOMPARE(storedRepeat(), PlaybackQueue::RepeatOff);

            // R on again; the compact player shows it and turns it off.
            QTest::keyClick(w, Qt::Key_R);
            QTRY_COMPARE_WITH_TIMEOUT(notice(w), QStringLiteral("반복: 활성화"), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "loop-file"), QStringLiteral("inf"), kWaitMs);
            QVERIFY(lit(repeat));
            QCOMPARE(storedRepeat(), PlaybackQueue::RepeatOne);
            w->toggleCompactPlayer();
            auto *compact = qobject_cast<CompactPlayerWidget *>(
                [] {
                    for (QWidget *top : QApplication::topLevelWidgets())
                        if (qobject_cast<CompactPlayerWidget *>(top))
                            return top;
                    return static_cast<QWidget *>(nullptr);
                }());
            QVERIFY(compact);
            QPushButton *compactToggle = compactRepeat(compact);
            QVERIFY(compactToggle);
            QVERIFY(compactToggle->isChecked());
            QTest::mouseClick(compactToggle, Qt::LeftButton);
            QVERIFY(!compactToggle->isChecked());
            QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "loop-file"), QStringLiteral("no"), kWaitMs);
            QVERIFY(!lit(repeat));
            QCOMPARE(storedRepeat(), PlaybackQueue::RepeatOff);
            QTest::mouseClick(compactToggle, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "loop-file"), QStringLiteral("inf"), kWaitMs);
            QVERIFY(lit(repeat));
            QCOMPARE(storedRepeat(), PlaybackQueue::RepeatOne);
            w->toggleCompactPlayer(); // back to the window
            fixture->close();
        }

        // The next start: the song loops, and ↺ says so.
        auto fixture = window();
        MainWindow *w = fixture->window();
        QVERIFY(fixture->showAndWaitReady());
        QVERIFY(fixture->openAndWaitLoaded({song}));
        QCOMPARE(mpvText(*fixture->engine(), "loop-file"), QStringLiteral("inf"));
        auto *music = w->findChild<MusicWidget *>();
        QVERIFY(music);
        QPushButton *repeat = button(music, "musicRepeat");
        QVERIFY(lit(repeat));
        QTest::mouseClick(repeat, Qt::LeftButton);
        QVERIFY(!lit(repeat));
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*fixture->engine(), "loop-file"), QStringLiteral("no"), kWaitMs);
        QCOMPARE(storedRepeat(), PlaybackQueue::RepeatOff);
    }

    // With repeat off the queue ends after its last row, wherever it
    // started; play after the end starts it again from its first row.
    void theQueueEndsAfterItsLastRow_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("played");
        QTest::newRow("from the first row") << 0 << QList<int>{0, 1, 2};
        QTest::newRow("from the second row") << 1 << QList<int>{1, 2};
    }

    void theQueueEndsAfterItsLastRow()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, played);
        QTemporaryDir dir;
        QStringList files;
        const QList<PlaybackQueue::Entry> entries =
            songQueue(tone(QStringLiteral("state-short.mp3"), 22050, 2, 1), dir,
                      {QStringLiteral("가"), QStringLiteral("나"), QStringLiteral("다")}, &files);
        QCOMPARE(entries.size(), 3);
        auto fixture = window();
        MainWindow *w = fixture->window();
        QVERIFY(fixture->showAndWaitReady());
        MpvCore *core = fixture->engine();
        QCOMPARE(w->queue()->repeatMode(), PlaybackQueue::RepeatOff);
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        w->playQueue(entries, start);
        const auto ended = [&] {
            return !loaded.isEmpty() && core->announcedIdle() && status() == QLatin1String("Stopped");
        };
        QVERIFY(QTest::qWaitFor(ended, kWaitMs));
        QStringList expected;
        for (int i : played)
            expected << files.at(i);
        QCOMPARE(loadedPaths(loaded), expected);
        auto *music = w->findChild<MusicWidget *>();
        QVERIFY(music);
        QCOMPARE(button(music, "musicPlay")->text(), QStringLiteral("▶"));

        // Play after the end: the queue from its first row, to its end.
        loaded.clear();
        bool ok = false;
        playerctl({QStringLiteral("play-pause")}, &ok);
        QVERIFY(ok);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWaitMs);
        QCOMPARE(loaded.first().at(0).toString(), files.first());
        QVERIFY(QTest::qWaitFor([&] { return loaded.size() == 3 && ended(); }, kWaitMs));
        QCOMPARE(loadedPaths(loaded), files);
    }

    // ⇌ while a song plays: it plays on where it stands, the rows before it
    // stay before it, and each row after it plays once after it, in the
    // order libmpv holds and the playlist page shows alike. ⇌ again puts the
    // rows back as listed, the song still playing.
    void shuffleKeepsWhatPlaysAndPlaysTheRestOnce_data()
    {
        QTest::addColumn<int>("start");
        QTest::newRow("from the first row") << 0;
        QTest::newRow("from the second row") << 1;
    }

    void shuffleKeepsWhatPlaysAndPlaysTheRestOnce()
    {
        QFETCH(int, start);
        QTemporaryDir dir;
        QStringList files;
        const QList<PlaybackQueue::Entry> entries = songQueue(
            tone(QStringLiteral("state-two-seconds.mp3"), 22050, 2, 2), dir,
            {QStringLiteral("가"), QStringLiteral("나"), QStringLiteral("다"), QStringLiteral("라"), QStringLiteral("마")},
            &files);
        QCOMPARE(entries.size(), 5);
        auto fixture = window();
        MainWindow *w = fixture->window();
        QVERIFY(fixture->showAndWaitReady());
        MpvCore *core = fixture->engine();
        QCOMPARE(w->queue()->repeatMode(), PlaybackQueue::RepeatOff);
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        w->playQueue(entries, start);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWaitMs);
        core->pause();
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "pause"), QStringLiteral("yes"), kWaitMs);
        QCOMPARE(loaded.first().at(0).toString(), files.at(start));
        QTRY_COMPARE_WITH_TIMEOUT(enginePlaylist(core).files, files, kWaitMs);
        auto *music = w->findChild<MusicWidget *>();
        QVERIFY(music);
        QPushButton *shuffle = button(music, "musicShuffle");
        QVERIFY(shuffle);

        // Shuffled, what plays stands where it stood and plays on; what
        // follows it is a new order of the rest (a shuffle may keep the
        // order: clicked again until it changes).
        const QStringList before = files.mid(0, start + 1);
        QStringList after = files.mid(start + 1);
        std::sort(after.begin(), after.end());
        EnginePlaylist shuffled;
        const auto shuffleUntilReordered = [&] {
            for (int attempt = 0; attempt < 12; ++attempt) {
                QTest::mouseClick(shuffle, Qt::LeftButton); // on
                if (QTest::qWaitFor([&] { return enginePlaylist(core).files != files; }, 2000)) {
                    shuffled = enginePlaylist(core);
                    return true;
                }
                QTest::mouseClick(shuffle, Qt::LeftButton); // off: as listed
            }
            return false;
        };
        QVERIFY2(shuffleUntilReordered(), "⇌ never reordered libmpv's playlist");
        QCOMPARE(mpvText(*core, "shuffle"), QStringLiteral("yes"));
        QCOMPARE(shuffled.current, start);
        QCOMPARE(shuffled.files.mid(0, start + 1), before);
        QStringList rest = shuffled.files.mid(start + 1);
        std::sort(rest.begin(), rest.end());
        QCOMPARE(rest, after);
        QCOMPARE(core->currentPath(), files.at(start));
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(music, dir), shuffled.files, kWaitMs);
        QCOMPARE(music->playlistPanel()->playingRow(), start);
        QCOMPARE(w->playingRow(), start);

        // ⇌ again: as listed, the same song playing.
        QTest::mouseClick(shuffle, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(enginePlaylist(core).files, files, kWaitMs);
        QCOMPARE(mpvText(*core, "shuffle"), QStringLiteral("no"));
        QCOMPARE(enginePlaylist(core).current, start);
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(music, dir), files, kWaitMs);
        QCOMPARE(music->playlistPanel()->playingRow(), start);

        // Shuffled once more and played: every row after the first once, in
        // libmpv's order, then the queue ends.
        QVERIFY2(shuffleUntilReordered(), "⇌ never reordered libmpv's playlist");
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(music, dir), shuffled.files, kWaitMs);
        loaded.clear();
        core->play();
        const auto ended = [&] {
            return loaded.size() >= after.size() && core->announcedIdle() && status() == QLatin1String("Stopped");
        };
        QVERIFY(QTest::qWaitFor(ended, 4 * kWaitMs));
        QCOMPARE(loadedPaths(loaded), shuffled.files.mid(start + 1));
        QCOMPARE(button(music, "musicPlay")->text(), QStringLiteral("▶"));
        QTest::mouseClick(shuffle, Qt::LeftButton); // off again for the functions after
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "shuffle"), QStringLiteral("no"), kWaitMs);
    }

    // The control bar under the catalogue page (오리지널 from music mode)
    // shows the song's play state, and its button pauses and plays it; the
    // music view shows what was done there when it is in front again.
    void controlBarFollowsThePlayStateUnderTheCatalogue()
    {
        auto fixture = windowPlaying(tone(QStringLiteral("state-stereo-44k-long.mp3"), 44100, 2, 60));
        QVERIFY(fixture);
        MainWindow *w = fixture->window();
        MpvCore *core = fixture->engine();
        QVERIFY(w->isMusicMode());
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), kWaitMs);
        auto *music = w->findChild<MusicWidget *>();
        QVERIFY(music);
        QTRY_COMPARE_WITH_TIMEOUT(button(music, "musicPlay")->text(), QStringLiteral("⏸"), kWaitMs);

        auto *titleBar = w->findChild<TitleBar *>();
        QVERIFY(titleBar);
        QTest::mouseClick(titleBar->findChild<QPushButton *>(QStringLiteral("originalsTab")), Qt::LeftButton);
        QPushButton *play = controlBarPlay(w);
        QVERIFY(play);
        QTRY_VERIFY_WITH_TIMEOUT(play->isVisible(), kWaitMs);
        QCOMPARE(mpvText(*core, "pause"), QStringLiteral("no"));
        QCOMPARE(play->toolTip(), QStringLiteral("일시정지 (Space)"));

        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "pause"), QStringLiteral("yes"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(play->toolTip(), QStringLiteral("재생 (Space)"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), kWaitMs);

        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "pause"), QStringLiteral("no"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(play->toolTip(), QStringLiteral("일시정지 (Space)"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), kWaitMs);

        // Paused here, back to the player: the music view shows it paused.
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "pause"), QStringLiteral("yes"), kWaitMs);
        QTest::mouseClick(titleBar->findChild<QPushButton *>(QStringLiteral("playerTab")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w->isMusicMode() && music->isVisible(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(button(music, "musicPlay")->text(), QStringLiteral("▶"), kWaitMs);
        QCOMPARE(play->toolTip(), QStringLiteral("재생 (Space)"));
    }

    // Repeating the whole queue (a stored mode, or the catalogue page's
    // button) is what ↺ shows, in the music view and the compact player:
    // lit as 🔁, libmpv looping the queue; clicked there, repeat is off.
    void repeatAllIsShownWhereItRepeats()
    {
        PlaybackQueue().setRepeatMode(PlaybackQueue::RepeatAll); // stored as a session before left it
        auto fixture = windowPlaying(tone(QStringLiteral("state-stereo-44k-long.mp3"), 44100, 2, 60));
        QVERIFY(fixture);
        MainWindow *w = fixture->window();
        MpvCore *core = fixture->engine();
        QCOMPARE(mpvText(*core, "loop-playlist"), QStringLiteral("inf"));
        QCOMPARE(mpvText(*core, "loop-file"), QStringLiteral("no"));
        auto *music = w->findChild<MusicWidget *>();
        QVERIFY(music);
        QPushButton *repeat = button(music, "musicRepeat");
        QVERIFY(lit(repeat));
        QCOMPARE(repeat->text(), QStringLiteral("🔁"));
        QCOMPARE(repeat->toolTip(), QStringLiteral("전체 반복 중 (누르면 반복 끔)"));

        w->toggleCompactPlayer();
        auto *compact = qobject_cast<CompactPlayerWidget *>(topLevel("CompactPlayerWidget"));
        QVERIFY(compact);
        auto *compactToggle = compact->findChild<QPushButton *>(QStringLiteral("compactRepeat"));
        QVERIFY(compactToggle);
        QVERIFY(compactToggle->isChecked());
        QCOMPARE(compactToggle->text(), QStringLiteral("🔁"));
        w->toggleCompactPlayer();

        // Clicked lit: off, everywhere, and libmpv no longer loops.
        QTest::mouseClick(repeat, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "loop-playlist"), QStringLiteral("no"), kWaitMs);
        QVERIFY(!lit(repeat));
        QCOMPARE(repeat->text(), QStringLiteral("↺"));
        QVERIFY(!compactToggle->isChecked());
        QCOMPARE(compactToggle->text(), QStringLiteral("↺"));
        QCOMPARE(storedRepeat(), PlaybackQueue::RepeatOff);

        // The catalogue page's button steps to the whole queue: shown so.
        QTest::mouseClick(w->findChild<TitleBar *>()->findChild<QPushButton *>(QStringLiteral("originalsTab")),
                          Qt::LeftButton);
        auto *pageRepeat = w->findChild<QPushButton *>(QStringLiteral("originalsRepeat"));
        QVERIFY(pageRepeat);
        QTRY_VERIFY_WITH_TIMEOUT(pageRepeat->isVisible(), kWaitMs);
        QTest::mouseClick(pageRepeat, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "loop-playlist"), QStringLiteral("inf"), kWaitMs);
        QCOMPARE(pageRepeat->text(), QStringLiteral("🔁 전체 반복"));
        QVERIFY(lit(repeat));
        QCOMPARE(repeat->text(), QStringLiteral("🔁"));
        QVERIFY(compactToggle->isChecked());
        QCOMPARE(compactToggle->text(), QStringLiteral("🔁"));
        w->queue()->setRepeatMode(PlaybackQueue::RepeatOff); // for the functions after
    }

    // A file that cannot be opened leaves no clock of the song before in the
    // compact player: it names the file that failed beside a clock of
    // nothing, its bar at the start, as the music view and the desktop's
    // controls do.
    void failedOpenLeavesNoClockOfTheSongBefore()
    {
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("깨진 노래.mp3"));
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(64 * 1024, '\x5a'));
        }
        auto fixture = windowPlaying(tone(QStringLiteral("state-stereo-44k-long.mp3"), 44100, 2, 60));
        QVERIFY(fixture);
        MainWindow *w = fixture->window();
        MpvCore *core = fixture->engine();
        core->seek(36.0, false);
        w->toggleCompactPlayer();
        auto *compact = qobject_cast<CompactPlayerWidget *>(topLevel("CompactPlayerWidget"));
        QVERIFY(compact);
        const auto text = [compact](const char *name) {
            auto *label = compact->findChild<QLabel *>(QLatin1String(name));
            return label ? label->text() : QStringLiteral("(no label)");
        };
        auto *bar = compact->findChild<QSlider *>(QStringLiteral("compactSeek"));
        QVERIFY(bar);
        QTRY_COMPARE_WITH_TIMEOUT(text("compactTotal"), QStringLiteral("1:00"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(text("compactElapsed").startsWith(QStringLiteral("0:3")), kWaitMs);
        QVERIFY(bar->value() >= 600);
        QTRY_VERIFY_WITH_TIMEOUT(!playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}).isEmpty(),
                                 kWaitMs);

        QSignalSpy failed(core, &MpvCore::loadFailed);
        w->openFiles({broken});
        QVERIFY(!failed.isEmpty() || failed.wait(kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(text("compactTitle"), QStringLiteral("깨진 노래"), kWaitMs);
        QCOMPARE(text("compactElapsed"), QStringLiteral("0:00"));
        QCOMPARE(text("compactTotal"), QStringLiteral("0:00"));
        QCOMPARE(bar->value(), 0);
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}), QString());
        w->toggleCompactPlayer();
    }
};

QUENLARK_TEST_MAIN(TestMainWindowPlayingState)
#include "tst_mainwindowplayingstate.moc"
