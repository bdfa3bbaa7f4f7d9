// The play queue in music mode, through the real main window and engine:
// the playlist page lists what the queue holds (a playlist file's entries
// too) and changes in place at a track change; missing files are looked up
// off the GUI thread, never handed to libmpv, and told when chosen; the
// context menu's "➕ 재생목록에 추가" reaches the queue; a catalogue song
// streamed over http plays as music. Lists are opened by the player, each
// once, only when they are files; what a list names that is no file to play
// (a pipe, a device) is skipped with its reason; a long list is listed and
// handed to libmpv whole, in order.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "music/LyricsWidget.h"
#include "music/MusicWidget.h"
#include "music/PlaylistPanel.h"
#include "online/ScrobbleManager.h"
#include "player/OsdWidget.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/NoFileOverride.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>

using quenlark::test::kEventPatienceMs;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::mpvText;

namespace {

QListWidget *rowsOf(MusicWidget *music)
{
    return music->playlistPanel()->findChild<QListWidget *>(QStringLiteral("playlistRows"));
}

QString noticeOf(MainWindow *window)
{
    auto *osd = window->findChild<OsdWidget *>();
    return osd ? osd->text() : QString();
}

// A 20 s tagged song, small at a low rate.
QString taggedSong()
{
    return MediaFixtures::make(
        QStringLiteral("queue-tagged-20s.flac"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=330:sample_rate=8000:duration=20"), QStringLiteral("-metadata"),
         QStringLiteral("title=제목 있는 노래"), QStringLiteral("-metadata"), QStringLiteral("artist=가수"),
         QStringLiteral("-c:a"), QStringLiteral("flac")});
}

// Copies of the tagged song under these names in the folder.
QStringList songCopies(const QTemporaryDir &dir, const QStringList &names)
{
    const QString song = taggedSong();
    QStringList files;
    for (const QString &name : names) {
        const QString file = dir.filePath(name);
        if (song.isEmpty() || !QFile::copy(song, file))
            return {};
        files << file;
    }
    return files;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An M3U naming these entries, one a line.
bool writeList(const QString &path, const QStringList &entries)
{
    return writeFile(path, "#EXTM3U\n" + entries.join(QLatin1Char('\n')).toUtf8() + '\n');
}

// libmpv's playlist entry `index`, by its file name.
QString playlistFile(const MpvCore &core, int index)
{
    return mpvText(core, QStringLiteral("playlist/%1/filename").arg(index).toUtf8().constData());
}

bool makePipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace

class TestMainWindowMusicQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A file of mode 000 is unreadable here as for any user (the
        // threads that look files up and libmpv's are all made after this).
        QVERIFY(quenlark::test::giveUpFileOverride());
    }

    void init()
    {
        MainWindowFixture::useFreshSettingsWithoutResume();
    }

    // A track change marks the playing row in place: the rows stay (no
    // rebuild of a long list), and so does where the user scrolled to. The
    // rows of played files show their tags.
    void trackChangeKeepsTheRowsAndTheScroll()
    {
        const QString song = taggedSong();
        QVERIFY(!song.isEmpty());
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 150; ++i) {
            const QString file = dir.filePath(QStringLiteral("곡 %1.flac").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY(QFile::link(song, file));
            files << file;
        }
        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded(files));
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        music->onRightPanelToggle(2);
        QListWidget *list = rowsOf(music);
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 150, kEventPatienceMs);
        QCOMPARE(music->playlistPanel()->playingRow(), 0);
        // The first song's tags, once read, name its row.
        QTRY_COMPARE_WITH_TIMEOUT(list->item(0)->text(), QStringLiteral("제목 있는 노래 — 가수"), kEventPatienceMs);
        QCOMPARE(list->item(1)->text(), QStringLiteral("곡 001"));

        list->scrollToItem(list->item(100), QAbstractItemView::PositionAtTop);
        const int scrolled = list->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        QListWidgetItem *row100 = list->item(100);

        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.engine()->command({QStringLiteral("playlist-next")});
        QVERIFY(loaded.wait(kEventPatienceMs));
        QCOMPARE(loaded.last().at(0).toString(), files.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(music->playlistPanel()->playingRow(), 1, kEventPatienceMs);
        QVERIFY(list->item(1)->font().bold());
        QVERIFY(!list->item(0)->font().bold());
        QCOMPARE(list->item(100), row100); // the same row, not a rebuilt one
        QCOMPARE(list->verticalScrollBar()->value(), scrolled);
        QCOMPARE(list->count(), 150);
    }

    // A playlist file's entries are listed; the missing ones, looked up off
    // the GUI thread, are marked and never reach libmpv; the list itself
    // stays the queue's entry.
    void playlistFileIsListedAndItsMissingFilesSkipped()
    {
        QTemporaryDir dir;
        const QStringList copies = songCopies(dir, {QStringLiteral("first.flac"), QStringLiteral("last.flac")});
        QCOMPARE(copies.size(), 2);
        const QString first = copies.at(0);
        const QString last = copies.at(1);
        QByteArray m3u = "#EXTM3U\n" + first.toUtf8() + "\n";
        for (int i = 0; i < 40; ++i)
            m3u += "gone/없는 " + QByteArray::number(i) + ".flac\n";
        m3u += last.toUtf8() + "\n";
        const QString list = dir.filePath(QStringLiteral("목록.m3u"));
        QVERIFY(writeFile(list, m3u));

        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy failed(fixture.engine(), &MpvCore::loadFailed);
        QVERIFY(fixture.openAndWaitLoaded({list}));
        QVERIFY(fixture.window()->isMusicMode());
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        QListWidget *rows = rowsOf(music);
        QCOMPARE(rows->count(), 42);
        QCOMPARE(rows->item(0)->text(), QStringLiteral("first"));
        QCOMPARE(rows->item(1)->text(), QStringLiteral("없는 0"));
        QCOMPARE(rows->item(41)->text(), QStringLiteral("last"));
        for (int i = 1; i <= 40; ++i)
            QVERIFY2(music->playlistPanel()->isRowUnavailable(i), qPrintable(QString::number(i)));
        QVERIFY(!music->playlistPanel()->isRowUnavailable(0) && !music->playlistPanel()->isRowUnavailable(41));
        QCOMPARE(mpvText(*fixture.engine(), "playlist-count"), QStringLiteral("2"));
        QCOMPARE(noticeOf(fixture.window()), QStringLiteral("찾을 수 없는 파일 40개는 건너뜁니다"));
        // Told in the view the list opened in, not on the hidden video.
        auto *shown = music->findChild<QLabel *>(QStringLiteral("musicNotice"));
        QVERIFY(shown);
        QCOMPARE(shown->text(), QStringLiteral("찾을 수 없는 파일 40개는 건너뜁니다"));
        QCOMPARE(fixture.window()->queue()->urls(), QStringList{list});

        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.engine()->command({QStringLiteral("playlist-next")});
        QVERIFY(loaded.wait(kEventPatienceMs));
        QCOMPARE(loaded.last().at(0).toString(), last);
        QTRY_COMPARE_WITH_TIMEOUT(music->playlistPanel()->playingRow(), 41, kEventPatienceMs);
        QCOMPARE(failed.count(), 0);
    }

    // Two lists that name each other are each opened once: the list met
    // again is a row that is not played, so the queue ends after the songs
    // instead of opening the lists again and again.
    void listsThatNameEachOtherOpenOnce()
    {
        QTemporaryDir dir;
        const QStringList songs = songCopies(dir, {QStringLiteral("a.flac"), QStringLiteral("b.flac")});
        QCOMPARE(songs.size(), 2);
        const QString first = dir.filePath(QStringLiteral("first.m3u"));
        const QString second = dir.filePath(QStringLiteral("second.pls"));
        QVERIFY(writeList(first, {songs.at(0), QStringLiteral("second.pls")}));
        QVERIFY(writeFile(second, "[playlist]\nFile2=first.m3u\nFile1=" + songs.at(1).toUtf8()
                                      + "\nNumberOfEntries=2\n"));

        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({first}));
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        QListWidget *rows = rowsOf(music);
        QCOMPARE(rows->count(), 3);
        QCOMPARE(rows->item(0)->text(), QStringLiteral("a"));
        QCOMPARE(rows->item(1)->text(), QStringLiteral("b"));
        QCOMPARE(rows->item(2)->text(), QStringLiteral("first"));
        QVERIFY(music->playlistPanel()->isRowUnavailable(2));
        QCOMPARE(rows->item(2)->toolTip(), QStringLiteral("이미 연 재생목록"));
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*fixture.engine(), "playlist-count"), QStringLiteral("2"), kEventPatienceMs);
        QCOMPARE(playlistFile(*fixture.engine(), 0), songs.at(0));
        QCOMPARE(playlistFile(*fixture.engine(), 1), songs.at(1));
    }

    // A list that is no file (a pipe no one writes to, a link to a device
    // that never ends, a folder) is not read: the reason is told, nothing
    // plays, and no pool thread is left waiting on it.
    void listThatIsNoFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("pipe") << "pipe" << "일반 파일이 아닌 파이프(FIFO)임";
        QTest::newRow("link to /dev/zero") << "zero" << "일반 파일이 아닌 장치 파일임";
        QTest::newRow("folder") << "folder" << "파일이 아닌 폴더임";
    }

    void listThatIsNoFileIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString list = dir.filePath(QStringLiteral("목록.m3u"));
        if (kind == QLatin1String("pipe"))
            QVERIFY(makePipe(list));
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), list));
        else
            QVERIFY(QDir().mkdir(list));
        const QStringList songs = songCopies(dir, {QStringLiteral("a.flac")});
        QCOMPARE(songs.size(), 1);

        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->openFiles({list});
        QTRY_COMPARE_WITH_TIMEOUT(noticeOf(fixture.window()),
                                  QStringLiteral("재생할 수 있는 파일이 없습니다: 목록.m3u (%1)").arg(reason), kEventPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, kEventPatienceMs);
        QVERIFY(loaded.isEmpty());
        QCOMPARE(mpvText(*fixture.engine(), "playlist-count"), QStringLiteral("0"));

        // The player is free for the next request.
        QVERIFY(fixture.openAndWaitLoaded(songs));
        QCOMPARE(loaded.last().at(0).toString(), songs.at(0));
    }

    // What a list names that is there but no file to play (a pipe, which
    // would hold libmpv's reading for good; a link to a device) is skipped
    // with its reason; the songs around it play.
    void pipesAndDevicesInAListAreSkipped()
    {
        QTemporaryDir dir;
        const QStringList songs = songCopies(dir, {QStringLiteral("a.flac"), QStringLiteral("d.flac")});
        QCOMPARE(songs.size(), 2);
        const QString pipe = dir.filePath(QStringLiteral("b.flac"));
        const QString zero = dir.filePath(QStringLiteral("c.flac"));
        QVERIFY(makePipe(pipe));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
        const QString list = dir.filePath(QStringLiteral("목록.m3u"));
        QVERIFY(writeList(list, {songs.at(0), pipe, zero, songs.at(1)}));

        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy failed(fixture.engine(), &MpvCore::loadFailed);
        QVERIFY(fixture.openAndWaitLoaded({list}));
        QCOMPARE(noticeOf(fixture.window()),
                 QStringLiteral("재생할 수 없는 항목 2개는 건너뜁니다 (일반 파일이 아닌 파이프(FIFO)임 등)"));
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        QListWidget *rows = rowsOf(music);
        QCOMPARE(rows->count(), 4);
        QVERIFY(music->playlistPanel()->isRowUnavailable(1));
        QVERIFY(music->playlistPanel()->isRowUnavailable(2));
        QCOMPARE(rows->item(1)->toolTip(), QStringLiteral("일반 파일이 아닌 파이프(FIFO)임"));
        QCOMPARE(rows->item(2)->toolTip(), QStringLiteral("일반 파일이 아닌 장치 파일임"));
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*fixture.engine(), "playlist-count"), QStringLiteral("2"), kEventPatienceMs);

        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.engine()->command({QStringLiteral("playlist-next")});
        QVERIFY(loaded.wait(kEventPatienceMs));
        QCOMPARE(loaded.last().at(0).toString(), songs.at(1));
        QCOMPARE(failed.count(), 0);

        // Chosen in the list, the pipe's row says why and plays nothing.
        Q_EMIT music->playlistPanel()->trackSelected(1);
        QCOMPARE(noticeOf(fixture.window()), QStringLiteral("재생할 수 없습니다: b.flac (일반 파일이 아닌 파이프(FIFO)임)"));
    }

    // A queue of thousands, started in its middle: every row is listed (the
    // marks of rows listed late included), libmpv's playlist holds the
    // present rows in the queue's order with the chosen one playing, and a
    // file added meanwhile comes after all of them.
    void longQueueIsListedAndHandedOverInOrder()
    {
        const QString song = taggedSong();
        QVERIFY(!song.isEmpty());
        QTemporaryDir dir;
        constexpr int count = 12000;
        constexpr int chosen = 7000;
        QList<PlaybackQueue::Entry> entries;
        QStringList present;
        for (int i = 0; i < count; ++i) {
            const QString file = dir.filePath(QStringLiteral("곡 %1.flac").arg(i, 5, 10, QLatin1Char('0')));
            // Every thousandth is missing, the last of them listed late.
            if (i % 1000 != 999) {
                QVERIFY(QFile::link(song, file));
                present << file;
            }
            PlaybackQueue::Entry entry;
            entry.url = file;
            entry.source = QStringLiteral("local");
            entries << entry;
        }
        const QStringList songs = songCopies(dir, {QStringLiteral("added.flac")});
        QCOMPARE(songs.size(), 1);

        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->playQueue(entries, chosen);
        QVERIFY(loaded.wait(kEventPatienceMs));
        QCOMPARE(loaded.last().at(0).toString(), entries.at(chosen).url);
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        Q_EMIT music->addToPlaylistRequested(songs.at(0));

        const QString total = QString::number(present.size() + 1);
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*fixture.engine(), "playlist-count"), total, 120000);
        QListWidget *rows = rowsOf(music);
        QTRY_COMPARE_WITH_TIMEOUT(rows->count(), count + 1, kEventPatienceMs);
        QVERIFY(music->playlistPanel()->isRowUnavailable(count - 1));
        QVERIFY(!music->playlistPanel()->isRowUnavailable(count - 2));
        QCOMPARE(rows->item(count)->text(), QStringLiteral("added"));

        // The row marked is the one libmpv plays: the chosen one, or on a
        // slow machine one after it, once the chosen song is over.
        MpvCore &core = *fixture.engine();
        QHash<QString, int> rowOf;
        for (int i = 0; i < entries.size(); ++i)
            rowOf.insert(entries.at(i).url, i);
        const auto rowPlayedByLibmpv = [&] {
            const int at = mpvText(core, "playlist-playing-pos").toInt();
            return at >= 0 && at < present.size() ? rowOf.value(present.at(at), -1) : -1;
        };
        QTRY_COMPARE(music->playlistPanel()->playingRow(), rowPlayedByLibmpv());
        QVERIFY(music->playlistPanel()->playingRow() >= chosen);
        QVERIFY(rows->item(music->playlistPanel()->playingRow())->font().bold());
        const int playing = present.indexOf(entries.at(chosen).url);
        for (int index : {0, playing - 1, playing, playing + 1, int(present.size()) - 1})
            QCOMPARE(playlistFile(core, index), present.at(index));
        QCOMPARE(playlistFile(core, int(present.size())), songs.at(0));
    }

    // A long queue started near its end whose chosen song is over in a
    // moment: the song after it plays next, though the rows before it may
    // still be on their way to libmpv.
    void theSongAfterTheChosenOnePlaysNextHoweverSoonItEnds()
    {
        const QString blip = MediaFixtures::make(
            QStringLiteral("queue-blip.flac"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:sample_rate=8000:duration=0.3"), QStringLiteral("-c:a"),
             QStringLiteral("flac")});
        const QString song = taggedSong();
        QVERIFY(!blip.isEmpty() && !song.isEmpty());
        QTemporaryDir dir;
        constexpr int count = 30000;
        constexpr int chosen = count - 2;
        QList<PlaybackQueue::Entry> entries;
        for (int i = 0; i < count; ++i) {
            const QString file = dir.filePath(QStringLiteral("곡 %1.flac").arg(i, 5, 10, QLatin1Char('0')));
            QVERIFY(QFile::link(i == chosen ? blip : song, file));
            PlaybackQueue::Entry entry;
            entry.url = file;
            entry.source = QStringLiteral("local");
            entries << entry;
        }

        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->playQueue(entries, chosen);
        QTRY_VERIFY_WITH_TIMEOUT(loaded.size() >= 2, 2 * kEventPatienceMs);
        QCOMPARE(loaded.at(0).at(0).toString(), entries.at(chosen).url);
        QCOMPARE(loaded.at(1).at(0).toString(), entries.at(chosen + 1).url);
        fixture.engine()->setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
    }

    // A list of a hundred thousand songs: its first song plays, every entry
    // reaches the playlist page and libmpv's playlist in order, and the
    // window goes on answering (its timers run) while they are listed,
    // turn after turn, instead of once the whole list is in.
    void hundredThousandEntryListOpensTurnByTurn_data()
    {
        QTest::addColumn<bool>("pls");
        QTest::newRow("m3u") << false;
        QTest::newRow("pls") << true;
    }
    void hundredThousandEntryListOpensTurnByTurn()
    {
        QFETCH(bool, pls);
        QTemporaryDir dir;
        // A few songs named again and again: a list may name a file more
        // than once, and each naming is an entry of its own.
        const QStringList songs = songCopies(dir, {QStringLiteral("곡 a.flac"), QStringLiteral("곡 b.flac"),
                                                   QStringLiteral("곡 c.flac"), QStringLiteral("곡 d.flac"),
                                                   QStringLiteral("곡 e.flac")});
        QCOMPARE(songs.size(), 5);
        constexpr int count = 100000;
        const auto fileOf = [&songs](int entry) { return songs.at(entry % songs.size()); };
        QByteArray list = pls ? QByteArray("[playlist]\n") : QByteArray("#EXTM3U\n");
        for (int i = 0; i < count; ++i) {
            const QByteArray file = fileOf(i).toUtf8();
            list += pls ? "File" + QByteArray::number(i + 1) + '=' + file + '\n' : file + '\n';
        }
        if (pls)
            list += "NumberOfEntries=" + QByteArray::number(count) + "\nVersion=2\n";
        const QString listFile = dir.filePath(pls ? QStringLiteral("songs.pls") : QStringLiteral("songs.m3u"));
        QVERIFY(writeFile(listFile, list));

        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        // Counts the turns of the event loop in which rows were still to be
        // listed: a window held until the whole list is in counts none.
        int turnsWhileListing = 0;
        QTimer turns;
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, this, [&] {
            auto *music = fixture.window()->findChild<MusicWidget *>();
            if (music && music->playlistPanel()->rowsToList() > 0)
                ++turnsWhileListing;
        });
        turns.start();
        fixture.window()->openFiles({listFile});
        // The list is read whole before its first song plays: a sanitizer
        // build on a busy machine takes well over a minute for 100,000 rows.
        QVERIFY(loaded.wait(5 * kEventPatienceMs));
        QCOMPARE(loaded.first().at(0).toString(), fileOf(0));
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        QVERIFY(music->isVisible());

        QListWidget *rows = rowsOf(music);
        QTRY_COMPARE_WITH_TIMEOUT(rows->count(), count, 5 * kEventPatienceMs);
        turns.stop();
        QVERIFY2(turnsWhileListing >= 2, qPrintable(QString::number(turnsWhileListing)));
        QCOMPARE(rows->item(count - 1)->text(), QFileInfo(fileOf(count - 1)).completeBaseName());
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*fixture.engine(), "playlist-count"), QString::number(count),
                                  5 * kEventPatienceMs);
        MpvCore &core = *fixture.engine();
        // The row marked is the one libmpv plays (on a slow machine the
        // first songs may be over by now).
        QTRY_COMPARE(QString::number(music->playlistPanel()->playingRow()), mpvText(core, "playlist-playing-pos"));
        for (int index : {1, count / 2 + 3, count - 1})
            QCOMPARE(playlistFile(core, index), fileOf(index));
    }

    // A file deleted from disk after it was queued: choosing its row tells
    // the user, marks the row, and starts nothing else.
    void deletedEntryIsTold()
    {
        QTemporaryDir dir;
        const QStringList files =
            songCopies(dir, {QStringLiteral("a.flac"), QStringLiteral("b.flac"), QStringLiteral("c.flac")});
        QCOMPARE(files.size(), 3);
        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded(files));
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(music)->count(), 3, kEventPatienceMs);
        QVERIFY(QFile::remove(files.at(2)));

        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        Q_EMIT music->playlistPanel()->trackSelected(2);
        const QString notice = QStringLiteral("재생할 수 없습니다: c.flac (파일을 찾을 수 없음)");
        QTRY_COMPARE_WITH_TIMEOUT(noticeOf(fixture.window()), notice, kEventPatienceMs);
        auto *shown = music->findChild<QLabel *>(QStringLiteral("musicNotice"));
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->text(), notice);
        QVERIFY(music->playlistPanel()->isRowUnavailable(2));
        QVERIFY(loaded.isEmpty());
        QCOMPARE(fixture.engine()->currentPath(), files.at(0));

        // A row that can be played still plays.
        Q_EMIT music->playlistPanel()->trackSelected(1);
        QVERIFY(loaded.wait(kEventPatienceMs));
        QCOMPARE(loaded.last().at(0).toString(), files.at(1));
    }

    // A file that is there but cannot be played (a folder named like a song
    // with nothing in it, a file this user may not read) is looked up before
    // anything changes: the song that plays plays on, the queue stays, and
    // the notice names the file and why, in the music view too. In a list,
    // such a file is marked with its reason and skipped.
    void unplayableFileLeavesWhatPlays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("an empty folder named like a song") << QStringLiteral("folder")
                                                            << QStringLiteral("재생할 파일이 없는 폴더");
        QTest::newRow("a file this user may not read") << QStringLiteral("unreadable")
                                                        << QStringLiteral("읽기 권한이 없는 파일");
    }

    void unplayableFileLeavesWhatPlays()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QStringList copies = songCopies(dir, {QStringLiteral("a.flac"), QStringLiteral("b.flac")});
        QCOMPARE(copies.size(), 2);
        const QString target = dir.filePath(QStringLiteral("x.mp3"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("x.mp3/빈 폴더")));
        } else {
            QVERIFY(QFile::copy(copies.at(1), target));
            QVERIFY(QFile::setPermissions(target, QFileDevice::Permissions()));
            QFile probe(target);
            QVERIFY2(!probe.open(QIODevice::ReadOnly), "a file of mode 000 is unreadable");
        }
        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QVERIFY(fixture.openAndWaitLoaded({copies.at(0)}));
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        QTRY_COMPARE_WITH_TIMEOUT(music->trackInfo().filePath, copies.at(0), kEventPatienceMs);

        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        QSignalSpy failed(core, &MpvCore::loadFailed);
        QSignalSpy stopped(core, &MpvCore::playbackStopped);
        fixture.window()->openFiles({target});
        const QString notice = QStringLiteral("재생할 수 있는 파일이 없습니다: x.mp3 (%1)").arg(reason);
        QTRY_COMPARE_WITH_TIMEOUT(noticeOf(fixture.window()), notice, kEventPatienceMs);
        auto *shown = music->findChild<QLabel *>(QStringLiteral("musicNotice"));
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->text(), notice);
        QVERIFY(loaded.isEmpty() && failed.isEmpty() && stopped.isEmpty());
        QCOMPARE(core->currentPath(), copies.at(0));
        QCOMPARE(mpvText(*core, "pause"), QStringLiteral("no"));
        QCOMPARE(fixture.window()->queue()->urls(), QStringList{copies.at(0)});
        QCOMPARE(music->trackInfo().filePath, copies.at(0));

        // In a list: marked with its reason, skipped, and the rest plays.
        fixture.window()->openFiles({target, copies.at(1)});
        QVERIFY(loaded.wait(kEventPatienceMs));
        QCOMPARE(loaded.last().at(0).toString(), copies.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(noticeOf(fixture.window()), QStringLiteral("재생할 수 없습니다: x.mp3 (%1)").arg(reason),
                                  kEventPatienceMs);
        QListWidget *rows = rowsOf(music);
        QCOMPARE(rows->count(), 2);
        QVERIFY(music->playlistPanel()->isRowUnavailable(0));
        QCOMPARE(rows->item(0)->toolTip(), reason);
        QCOMPARE(mpvText(*core, "playlist-count"), QStringLiteral("1"));
        QVERIFY(failed.isEmpty());
    }

    // "➕ 재생목록에 추가" puts the track at the end of the queue, of the list
    // and of libmpv's playlist.
    void addToPlaylistAppendsToTheQueue()
    {
        QTemporaryDir dir;
        const QStringList copies = songCopies(dir, {QStringLiteral("a.flac"), QStringLiteral("b.flac")});
        QCOMPARE(copies.size(), 2);
        const QString a = copies.at(0);
        const QString b = copies.at(1);
        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({a, b}));
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        QTRY_COMPARE_WITH_TIMEOUT(music->trackInfo().filePath, a, kEventPatienceMs);

        Q_EMIT music->addToPlaylistRequested(a);
        QCOMPARE(fixture.window()->queue()->urls(), (QStringList{a, b, a}));
        QListWidget *rows = rowsOf(music);
        QCOMPARE(rows->count(), 3);
        QCOMPARE(rows->item(2)->text(), QStringLiteral("제목 있는 노래 — 가수"));
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*fixture.engine(), "playlist-count"), QStringLiteral("3"), kEventPatienceMs);
        QCOMPARE(noticeOf(fixture.window()), QStringLiteral("재생목록에 추가: a.flac"));
    }

    // A catalogue song streams over http and is music all the same: the
    // music view with the catalogue's title and artist (the file has no
    // tags), its cover from the catalogue's address, the lyrics looked up by
    // them, and the track handed to the Last.fm client.
    void catalogueSongPlaysAsMusic()
    {
        const QString untagged = MediaFixtures::make(
            QStringLiteral("untagged-20s.flac"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=550:sample_rate=8000:duration=20"), QStringLiteral("-c:a"),
             QStringLiteral("flac")});
        QVERIFY(!untagged.isEmpty());
        QFile audio(untagged);
        QVERIFY(audio.open(QIODevice::ReadOnly));
        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && red.save(&buffer, "PNG"));

        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", QStringLiteral("/audio/노래.flac"), audio.readAll(), "audio/flac");
        server.route("GET", QStringLiteral("/covers/1.png"), png, "image/png");

        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        auto *scrobbler = fixture.window()->findChild<ScrobbleManager *>();
        QVERIFY(scrobbler);
        PlaybackQueue::Entry song;
        song.url = server.baseUrl().toString() + QStringLiteral("/audio/%EB%85%B8%EB%9E%98.flac");
        song.title = QStringLiteral("카탈로그 노래");
        song.artist = QStringLiteral("푸레담솔");
        song.artworkUrl = server.baseUrl().toString() + QStringLiteral("/covers/1.png");
        song.source = QStringLiteral("originals");
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->playQueue({song}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.window()->isMusicMode(), kEventPatienceMs);
        QVERIFY(!loaded.isEmpty() || loaded.wait(kEventPatienceMs));

        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        QTRY_VERIFY_WITH_TIMEOUT(music->trackInfo().filePath == song.url, kEventPatienceMs);
        const TrackInfo info = music->trackInfo();
        QCOMPARE(info.title, song.title);
        QCOMPARE(info.artist, song.artist);
        QCOMPARE(info.codec, QStringLiteral("flac"));
        QVERIFY(!info.cover.isNull());
        QCOMPARE(info.cover.toImage().pixelColor(32, 32), QColor(Qt::red));
        QCOMPARE(scrobbler->currentTitle(), song.title);
        QCOMPARE(scrobbler->currentArtist(), song.artist);
        // No side-car beside an address: the lyrics are looked up by name.
        LyricsWidget *lyrics = music->lyricsWidget();
        QTRY_VERIFY_WITH_TIMEOUT(lyrics->state() == LyricsWidget::Unavailable
                                     || lyrics->state() == LyricsWidget::Searching,
                                 kEventPatienceMs);
        QCOMPARE(lyrics->statusText() == QStringLiteral("LRC 파일"), false);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowMusicQueue)
#include "tst_mainwindowmusicqueue.moc"
