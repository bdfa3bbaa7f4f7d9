// The playlist panel: M3U load and save, reordering with the current entry,
// the highlight, and cover thumbnails read on the thread pool from real files.
#include "player/PlaylistWidget.h"

#include "support/FileBytes.h"
#include "support/MeasureCounter.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QFutureWatcherBase>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

using quenlark::test::readAll;
using quenlark::test::writeFile;
using quenlark::test::MediaFixtures;

namespace {

// Collects the displayed text of each row in order, including any marker in front of the current
// entry.
QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

int pendingTasks(const PlaylistWidget &w)
{
    // Counts the future watchers the widget still owns; the tests read zero as every cover result
    // having been applied and its watcher removed.
    return int(w.findChildren<QFutureWatcherBase *>().size());
}

// Lets every cover task finish and its result be applied on this thread.
bool settle(const PlaylistWidget &w)
{
    // Waiting for the pool alone is not enough: the finished signals are queued to this thread, so
    // the event loop has to run until the watchers are gone.
    QThreadPool::globalInstance()->waitForDone();
    return QTest::qWaitFor([&] { return pendingTasks(w) == 0; }, quenlark::test::kEventPatienceMs);
}

} // namespace

class TestPlaylistWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // Made once per run in initTestCase and copied under new names by the tests that need their
    // own path.
    QString coverMp3_; // 64x32 red picture attached
    QString plainMp3_; // no picture

    // QFile::copy does not overwrite an existing target, so any earlier copy is removed first; an
    // empty string marks a failed copy.
    QString copyAs(const QString &source, const QString &name)
    {
        const QString target = dir_.filePath(name);
        QFile::remove(target);
        return QFile::copy(source, target) ? target : QString();
    }

private Q_SLOTS:
    // Builds a 64x32 red PNG, then two 0.3 s sine-tone MP3s, one of which carries the PNG as its
    // attached cover picture.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        const QString picture = MediaFixtures::make(
            QStringLiteral("playlist-cover.png"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=c=red:s=64x32"), QStringLiteral("-frames:v"), QStringLiteral("1")});
        QVERIFY(!picture.isEmpty());
        const QStringList tone{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=frequency=440:sample_rate=44100:duration=0.3")};
        coverMp3_ = MediaFixtures::make(
            QStringLiteral("playlist-cover.mp3"),
            tone + QStringList{QStringLiteral("-i"), picture, QStringLiteral("-map"), QStringLiteral("0:a"),
                               QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:a"),
                               QStringLiteral("libmp3lame"), QStringLiteral("-c:v"), QStringLiteral("copy"),
                               QStringLiteral("-disposition:v"), QStringLiteral("attached_pic")});
        plainMp3_ = MediaFixtures::make(QStringLiteral("playlist-plain.mp3"),
                                        tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        QVERIFY(!coverMp3_.isEmpty());
        QVERIFY(!plainMp3_.isEmpty());
    }

    void toolbarAndList()
    {
        PlaylistWidget w;
        QStringList texts;
        for (QPushButton *b : w.findChildren<QPushButton *>())
            texts << b->text();
        QCOMPARE(texts, QStringList({QStringLiteral("+ 추가"), QStringLiteral("저장"),
                                     QStringLiteral("불러오기"), QStringLiteral("전체 삭제")}));
        QSignalSpy open(&w, &PlaylistWidget::openFileRequested);
        // The first button is expected to be the add button and to ask for a file to be opened.
        w.findChildren<QPushButton *>().first()->click();
        QCOMPARE(open.count(), 1);

        QListWidget *list = w.listWidget();
        // 48 px matches the size of the cover thumbnails checked further down.
        QCOMPARE(list->iconSize(), QSize(48, 48));
        QCOMPARE(list->dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(list->defaultDropAction(), Qt::MoveAction);
        // An empty list has no current entry, shown as -1.
        QCOMPARE(w.currentIndex(), -1);
        // The audio icon is built in and renders.
        QVERIFY(!QIcon(QStringLiteral(":/icons/audio.svg")).pixmap(48, 48).isNull());
    }

    // A queue of thousands is laid out and drawn measuring one row for all.
    void aLongQueueIsMeasuredOncePerShape()
    {
        PlaylistWidget w;
        w.resize(400, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QListWidget *list = w.listWidget();
        // The counter records how often rows are painted and how often their size is asked for,
        // separately.
        const quenlark::test::MeasureCounter counter(list);
        for (int i = 0; i < 2000; ++i)
            w.addItem(dir_.filePath(QStringLiteral("clip %1.mkv").arg(i)));
        // Painting both before and after scrolling to the bottom makes rows at each end get drawn.
        list->viewport()->repaint();
        list->scrollToBottom();
        list->viewport()->repaint();
        QCOMPARE(list->count(), 2000);
        QVERIFY(counter.painted() > 0);
        // With 2000 rows, any per-row measuring would go far past 100, so the bound only holds if
        // one measurement serves all rows of the same shape.
        QVERIFY2(counter.measured() < 100, qPrintable(QString::number(counter.measured())));
    }

    void m3uLoadAppendsTrimmedPaths_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Covers blanks around paths, empty and blank-only lines, EXTINF lines, an indented
        // comment, a relative entry and a last line without a line break.
        const QByteArray body = "#EXTM3U\n"
                                "#EXTINF:123,Artist - Title\n"
                                "   /music/a b.mp3   \n"
                                "\n"
                                "   \n"
                                "#EXTINF:-1,Clip\n"
                                "\t/video/clip.mkv\n"
                                "  # an indented comment\n"
                                "relative/c.flac\n"
                                "/music/한글 노래.flac";
        QByteArray crlf = body;
        crlf.replace("\n", "\r\n");
        QTest::newRow("LF, no final line break") << body;
        QTest::newRow("CRLF") << crlf;
        // The byte-order mark must not end up as part of the first entry.
        QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF") + body + "\n";
    }

    void m3uLoadAppendsTrimmedPaths()
    {
        QFETCH(QByteArray, bytes);
        const QString file = dir_.filePath(QStringLiteral("in.m3u"));
        QVERIFY(writeFile(file, bytes));

        PlaylistWidget w;
        // An entry already in the list shows that loading appends rather than replacing.
        w.addItem(QStringLiteral("/existing/first.mkv"));
        QVERIFY(w.loadPlaylistFile(file));
        // The relative entry is read against the list's own folder.
        const QStringList expected{QStringLiteral("/existing/first.mkv"), QStringLiteral("/music/a b.mp3"),
                                   QStringLiteral("/video/clip.mkv"), dir_.filePath(QStringLiteral("relative/c.flac")),
                                   QStringLiteral("/music/한글 노래.flac")};
        QCOMPARE(w.paths(), expected);
        QCOMPARE(itemTexts(w.listWidget()),
                 QStringList({QStringLiteral("first.mkv"), QStringLiteral("a b.mp3"), QStringLiteral("clip.mkv"),
                              QStringLiteral("c.flac"), QStringLiteral("한글 노래.flac")}));
        // The row shows only the file name; the full path is kept in the tooltip.
        QCOMPARE(w.listWidget()->item(1)->toolTip(), QStringLiteral("/music/a b.mp3"));
        // Loading a list does not choose a current entry.
        QCOMPARE(w.currentIndex(), -1);
        // Some loaded entries are audio files, so cover tasks may have started; they are let
        // finish before the widget goes away.
        QVERIFY(settle(w));
    }

    // Lists as other programs write them: relative entries, the legacy Korean
    // code page, names with blanks of their own, addresses.
    void m3uEntriesAsAPlayerReadsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("existing"); // files made in the list's folder first
        QTest::addColumn<QStringList>("expected"); // "@" stands for the list's folder

        QTest::newRow("relative entries against the list's folder")
            << QByteArray("#EXTM3U\nsong.mp3\n./sub/b.flac\n../up.mkv\n:colon.mp3\n") << QStringList{}
            << QStringList{"@/song.mp3", "@/sub/b.flac", dir_.filePath("up.mkv"), "@/:colon.mp3"};
        QTest::newRow("absolute entries and addresses unchanged")
            << QByteArray("/music/a.mp3\nhttp://radio.example/live?x=1\nsmb://nas/share/b.mkv\n") << QStringList{}
            << QStringList{"/music/a.mp3", "http://radio.example/live?x=1", "smb://nas/share/b.mkv"};
        // "한국 노래.mp3" and "가요/사랑.flac" in CP949, as Korean Windows writes them.
        QTest::newRow("CP949 list")
            << QByteArray("#EXTM3U\n#EXTINF:-1,\xc7\xd1\xb1\xb9\n\xc7\xd1\xb1\xb9 \xb3\xeb\xb7\xa1.mp3\r\n"
                          "\xb0\xa1\xbf\xe4/\xbb\xe7\xb6\xfb.flac\r\n")
            << QStringList{} << QStringList{"@/한국 노래.mp3", "@/가요/사랑.flac"};
        // "똠방.mp3": a syllable of Korean Windows' extension of EUC-KR.
        QTest::newRow("CP949 list, extended syllable")
            << QByteArray("\x8c\x63\xb9\xe6.mp3\r\n") << QStringList{} << QStringList{"@/똠방.mp3"};
        // The length is given because the data holds zero bytes, at the first of which the
        // constructor would otherwise stop.
        QTest::newRow("UTF-16 list with mark")
            << QByteArray("\xff\xfe\x5c\xd5\x6d\xad.\0m\0p\0003\0\r\0\n\0", 18) << QStringList{}
            << QStringList{"@/한국.mp3"};
        QTest::newRow("UTF-8 list stays UTF-8")
            << QByteArray("한국 노래.mp3\n") << QStringList{} << QStringList{"@/한국 노래.mp3"};
        // Tabs and ASCII spaces at either end are dropped, the double space inside the name stays.
        QTest::newRow("indentation dropped, spaces inside kept")
            << QByteArray("  \t my  song .mp3 \t\n") << QStringList{} << QStringList{"@/my  song .mp3"};
        // A file with the trailing blank exists in the folder, so that blank is kept, unlike the
        // row above, where no such file exists and the blanks are trimmed.
        QTest::newRow("a name that really ends in a blank")
            << QByteArray("trailing .mp3 \n") << QStringList{"trailing .mp3 "} << QStringList{"@/trailing .mp3 "};
        QTest::newRow("a name that really starts with a blank")
            << QByteArray(" leading.mp3\n") << QStringList{" leading.mp3"} << QStringList{"@/ leading.mp3"};
        // U+3000 and U+00A0 are not removed as blanks at either end.
        QTest::newRow("other spaces are part of the name")
            << QByteArray("\xe3\x80\x80wide.mp3\xc2\xa0\n") << QStringList{}
            << QStringList{"@/\u3000wide.mp3\u00a0"};
    }

    void m3uEntriesAsAPlayerReadsThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, expected);
        // A fresh folder per row keeps files made for one row from affecting another.
        QTemporaryDir folder(dir_.filePath(QStringLiteral("list-XXXXXX")));
        QVERIFY(folder.isValid());
        for (const QString &name : existing)
            QVERIFY(writeFile(folder.filePath(name), "x"));
        const QString file = folder.filePath(QStringLiteral("list.m3u"));
        QVERIFY(writeFile(file, bytes));
        for (QString &path : expected)
            path.replace(QLatin1Char('@'), folder.path());

        PlaylistWidget w;
        QVERIFY(w.loadPlaylistFile(file));
        QCOMPARE(w.paths(), expected);
        QVERIFY(settle(w));
    }

    void m3uLoadOfAMissingFileChangesNothing()
    {
        PlaylistWidget w;
        w.addItem(QStringLiteral("/existing/first.mkv"));
        // A list that cannot be read reports failure and leaves the entries as they were.
        QVERIFY(!w.loadPlaylistFile(dir_.filePath(QStringLiteral("missing.m3u"))));
        QCOMPARE(w.paths(), QStringList{QStringLiteral("/existing/first.mkv")});
    }

    void saveWritesHeaderTitleAndPath()
    {
        PlaylistWidget w;
        w.addItem(QStringLiteral("/music/a.b.mp3"));
        w.addItem(QStringLiteral("/video/My Clip.mkv"));
        QCOMPARE(w.listWidget()->item(0)->text(), QStringLiteral("a.b.mp3"));
        const QString file = dir_.filePath(QStringLiteral("out.m3u"));
        // Old contents are written first to show that saving replaces the whole file.
        QVERIFY(writeFile(file, "old contents that must go away\n"));
        QVERIFY(w.savePlaylistFile(file));
        // Each title is the file name without its last suffix, so "a.b.mp3" becomes "a.b"; the
        // length is always written as -1.
        QCOMPARE(readAll(file), QByteArray("#EXTM3U\n"
                                           "#EXTINF:-1,a.b\n"
                                           "/music/a.b.mp3\n"
                                           "#EXTINF:-1,My Clip\n"
                                           "/video/My Clip.mkv\n"));

        // What is saved loads back as the same entries.
        PlaylistWidget again;
        QVERIFY(again.loadPlaylistFile(file));
        QCOMPARE(again.paths(), w.paths());
        QVERIFY(settle(w));
        QVERIFY(settle(again));
    }

    // A path holding a line break would turn into more than one line in the file, so such entries
    // are left out whole.
    void saveLeavesOutPathsWithLineBreaks()
    {
        PlaylistWidget w;
        w.addItem(QStringLiteral("/music/good.mkv"));
        w.addItem(QStringLiteral("/music/evil.mkv\n/etc/injected.mkv"));
        w.addItem(QStringLiteral("/music/cr.mkv\r/etc/other.mkv"));
        w.addItem(QStringLiteral("/music/last.mkv"));
        const QString file = dir_.filePath(QStringLiteral("breaks.m3u"));
        QVERIFY(w.savePlaylistFile(file));
        QCOMPARE(readAll(file), QByteArray("#EXTM3U\n"
                                           "#EXTINF:-1,good\n/music/good.mkv\n"
                                           "#EXTINF:-1,last\n/music/last.mkv\n"));
        // Reading the saved file back gives only the two entries without line breaks.
        QCOMPARE(PlaylistWidget::readM3u(file),
                 QStringList({QStringLiteral("/music/good.mkv"), QStringLiteral("/music/last.mkv")}));
    }

    void saveToAnUnwritablePlaceFails()
    {
        PlaylistWidget w;
        w.addItem(QStringLiteral("/music/good.mkv"));
        // The missing folders are not created, so the save fails.
        QVERIFY(!w.savePlaylistFile(dir_.filePath(QStringLiteral("no/such/folder/x.m3u"))));
    }

    void reorderFollowsTheCurrentEntry_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("from");
        // As with QAbstractItemModel::moveRow, a row moved down lands before the given row counted
        // before it was removed: row 4 of four means last.
        QTest::addColumn<int>("row"); // drop row before the move, as the list reports it
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("expectedCurrent");
        QTest::newRow("current to the end") << 0 << 0 << 4 << "bcda" << 3;
        QTest::newRow("current to the top") << 2 << 2 << 0 << "cabd" << 0;
        // b is current; moving a from 0 to before row 3 gives bcad, so b is now at 0.
        QTest::newRow("down across the current") << 1 << 0 << 3 << "bcad" << 0;
        QTest::newRow("up across the current") << 1 << 3 << 0 << "dabc" << 2;
        // b is current; moving c from 2 to 1 gives acbd and pushes b to 2.
        QTest::newRow("up onto the current row") << 1 << 2 << 1 << "acbd" << 2;
        QTest::newRow("below the current") << 0 << 3 << 2 << "abdc" << 0;
        QTest::newRow("above the current") << 3 << 0 << 2 << "bacd" << 3;
        QTest::newRow("no current entry") << -1 << 0 << 2 << "bacd" << -1;
    }

    void reorderFollowsTheCurrentEntry()
    {
        QFETCH(int, current);
        QFETCH(int, from);
        QFETCH(int, row);
        QFETCH(QString, order);
        QFETCH(int, expectedCurrent);

        PlaylistWidget w;
        for (const QChar c : QStringLiteral("abcd"))
            w.addItem(QStringLiteral("/v/%1.mkv").arg(c));
        QListWidget *list = w.listWidget();
        // Calling the slot directly makes an entry current without a real click.
        if (current >= 0)
            w.onItemDoubleClicked(list->item(current));
        QCOMPARE(w.currentIndex(), current);

        // The list's internal drop moves the row through the model like this.
        QVERIFY(list->model()->moveRow(QModelIndex(), from, QModelIndex(), row));

        QStringList expectedPaths;
        QStringList expectedTexts;
        for (int i = 0; i < order.size(); ++i) {
            const QString name = QStringLiteral("%1.mkv").arg(order.at(i));
            expectedPaths << QStringLiteral("/v/") + name;
            // The current row carries a play marker and two spaces in front of its name.
            expectedTexts << (i == expectedCurrent ? QStringLiteral("▶  ") + name : name);
        }
        QCOMPARE(w.paths(), expectedPaths);
        QCOMPARE(w.currentIndex(), expectedCurrent);
        QCOMPARE(itemTexts(list), expectedTexts);
        for (int i = 0; i < list->count(); ++i) {
            const bool highlighted = i == expectedCurrent;
            // Only the current row is drawn in the highlight colour and in bold; every other row
            // is grey and normal weight.
            QCOMPARE(list->item(i)->foreground().color(),
                     QColor(highlighted ? QStringLiteral("#4fc3f7") : QStringLiteral("#ccc")));
            QCOMPARE(list->item(i)->font().weight(), highlighted ? QFont::Bold : QFont::Normal);
        }
    }

    void doubleClickMakesTheEntryCurrent()
    {
        PlaylistWidget w;
        w.resize(400, 400);
        for (const QChar c : QStringLiteral("abc"))
            w.addItem(QStringLiteral("/v/%1.mkv").arg(c));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy chosen(&w, &PlaylistWidget::itemDoubleClicked);
        QListWidget *list = w.listWidget();
        const QPoint centre = list->visualItemRect(list->item(1)).center();
        // A real double click at the middle of row 1, mapped from viewport to window coordinates,
        // goes through the view's own handling.
        QTest::mouseDClick(w.windowHandle(), Qt::LeftButton, {}, list->viewport()->mapTo(&w, centre));
        QCOMPARE(chosen.count(), 1);
        // The signal carries the row number of the entry.
        QCOMPARE(chosen.first().first().toInt(), 1);
        QCOMPARE(w.currentIndex(), 1);
        QCOMPARE(itemTexts(list),
                 QStringList({QStringLiteral("a.mkv"), QStringLiteral("▶  b.mkv"), QStringLiteral("c.mkv")}));

        // Clearing forgets the current entry.
        w.findChildren<QPushButton *>().last()->click(); // "전체 삭제"
        // Clearing empties the rows and the paths together.
        QCOMPARE(list->count(), 0);
        QVERIFY(w.paths().isEmpty());
        QCOMPARE(w.currentIndex(), -1);
    }

    void coverBecomesARoundedThumbnail()
    {
        // The upper-case suffix still has to be recognised as an audio file.
        const QString cover = copyAs(coverMp3_, QStringLiteral("SONG.MP3")); // upper-case suffix
        const QString plain = copyAs(plainMp3_, QStringLiteral("plain.mp3"));
        PlaylistWidget w;
        w.addItem(cover);
        w.addItem(plain);
        w.addItem(QStringLiteral("/v/clip.mkv"));
        QListWidget *list = w.listWidget();
        // The key of the plain file's first icon is kept to check later that no cover replaced it.
        const qint64 plainIcon = list->item(1)->icon().cacheKey();
        QVERIFY(!list->item(2)->icon().isNull());
        // The .mkv entry gets an icon at once but no cover task.
        QCOMPARE(pendingTasks(w), 2); // audio files only
        QVERIFY(settle(w));

        // Only the file with a picture adds to the cache.
        QCOMPARE(w.thumbnailCache().size(), 1);
        QVERIFY(w.thumbnailCache().contains(cover));
        const QImage thumb = w.thumbnailCache().value(cover).toImage();
        QCOMPARE(thumb.size(), QSize(48, 48));
        // The 2:1 picture fills the square, its corners are cut round.
        QCOMPARE(qAlpha(thumb.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(thumb.pixel(47, 47)), 0);
        const QColor centre = thumb.pixelColor(24, 24);
        QVERIFY(centre.red() > 240 && centre.green() < 20 && centre.blue() < 20);
        // The 2:1 picture is scaled to cover the square, so even the left edge halfway down is
        // opaque.
        QCOMPARE(thumb.pixelColor(0, 24).alpha(), 255);

        const QIcon icon = list->item(0)->icon();
        // The row's icon is the cached thumbnail at its single 48 px size.
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(48, 48)});
        QCOMPARE(icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32),
                 thumb.convertToFormat(QImage::Format_ARGB32));
        // Without a cover the audio icon stays and nothing is cached.
        QCOMPARE(list->item(1)->icon().cacheKey(), plainIcon);

        // A cached path is shown at once, without a new task; an uncached one tries again.
        w.addItem(cover);
        w.addItem(plain);
        // The repeated cover path uses the cache, so only the repeated plain file starts a task.
        QCOMPARE(pendingTasks(w), 1);
        QCOMPARE(list->item(3)->icon().pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32),
                 thumb.convertToFormat(QImage::Format_ARGB32));
        QVERIFY(settle(w));

        // Clearing keeps the cache.
        w.clearEntries();
        QVERIFY(w.thumbnailCache().contains(cover));
    }

    // A 129 KB file with a 5000x6000 cover: the pool hands the GUI thread the
    // finished 48 px icon, never the picture, so nothing big is converted or
    // scaled there.
    void hugeCoverArrivesAsAFinishedIcon()
    {
        const QString mp3 = MediaFixtures::hugeCoverMp3();
        QVERIFY(!mp3.isEmpty());

        PlaylistWidget w;
        w.addItem(mp3);
        // Cover tasks deliver a QImage, and exactly one task exists for the one entry.
        const QList<QFutureWatcher<QImage> *> watchers = w.findChildren<QFutureWatcher<QImage> *>();
        QCOMPARE(watchers.size(), 1);
        QSize delivered;
        // Records the size of the image the pool delivered, so it can be compared with the 48 px
        // the GUI thread is expected to receive.
        connect(watchers.first(), &QFutureWatcher<QImage>::finished, this,
                [&delivered, watcher = watchers.first()] { delivered = watcher->result().size(); });
        QVERIFY(settle(w));
        QCOMPARE(delivered, QSize(48, 48));
        QCOMPARE(w.thumbnailCache().value(mp3).size(), QSize(48, 48));
        const QColor centre = w.thumbnailCache().value(mp3).toImage().pixelColor(24, 24);
        // The bounds are looser than for the small cover, leaving room for colour shifts from
        // scaling a very large picture down.
        QVERIFY2(centre.red() > 200 && centre.green() < 40 && centre.blue() < 40, qPrintable(centre.name()));
    }

    void sameUncachedPathTwice()
    {
        const QString cover = copyAs(coverMp3_, QStringLiteral("twice.mp3"));
        PlaylistWidget w;
        w.addItem(cover);
        w.addItem(cover);
        // The same uncached path added twice starts two tasks, one for each row.
        QCOMPARE(pendingTasks(w), 2);
        QVERIFY(settle(w));
        // Both results go under the one path, so the cache holds a single entry, yet each row gets
        // the thumbnail.
        QCOMPARE(w.thumbnailCache().size(), 1);
        QCOMPARE(w.listWidget()->item(0)->icon().availableSizes(), QList<QSize>{QSize(48, 48)});
        QCOMPARE(w.listWidget()->item(1)->icon().availableSizes(), QList<QSize>{QSize(48, 48)});
    }

    void clearingWithCoversPendingTouchesNoEntry()
    {
        const QString cover = copyAs(coverMp3_, QStringLiteral("pending.mp3"));
        const QString plain = copyAs(plainMp3_, QStringLiteral("pending-plain.mp3"));
        PlaylistWidget w;
        // Eight tasks are started, all for the same cover.
        for (int i = 0; i < 8; ++i)
            w.addItem(cover);
        // No event loop has run: every result is still waiting to be applied.
        w.clearEntries();
        // If a result were applied by row number, this plain entry at row 0 would take the cover.
        w.addItem(plain); // a new entry in the row the first cover was meant for
        const qint64 plainIcon = w.listWidget()->item(0)->icon().cacheKey();
        QVERIFY(settle(w));
        QCOMPARE(w.listWidget()->count(), 1);
        // The unchanged icon key shows no stale result reached the new entry.
        QCOMPARE(w.listWidget()->item(0)->icon().cacheKey(), plainIcon);
        QVERIFY(w.thumbnailCache().contains(cover)); // the result still fills the cache
    }

    void coverFollowsItsEntryAcrossAMove()
    {
        const QString cover = copyAs(coverMp3_, QStringLiteral("moving.mp3"));
        const QString plain = copyAs(plainMp3_, QStringLiteral("staying.mp3"));
        PlaylistWidget w;
        w.addItem(cover);
        w.addItem(plain);
        QListWidget *list = w.listWidget();
        const qint64 plainIcon = list->item(1)->icon().cacheKey();
        // Dragged below the other entry before its cover has arrived.
        QVERIFY(list->model()->moveRow(QModelIndex(), 0, QModelIndex(), 2));
        QCOMPARE(w.paths(), QStringList({plain, cover}));
        QVERIFY(settle(w));
        // The plain entry, now first, keeps its own icon, and the cover goes to the row its entry
        // moved to.
        QCOMPARE(list->item(0)->icon().cacheKey(), plainIcon);
        QCOMPARE(list->item(1)->icon().availableSizes(), QList<QSize>{QSize(48, 48)});
    }

    // Covers still being read when the list goes: their results must reach
    // nothing of it.
    void destroyingWithCoversPendingIsClean()
    {
        const QString cover = copyAs(coverMp3_, QStringLiteral("gone.mp3"));
        // Three rounds vary whether queued results exist when the widget is deleted; round 1 lets
        // some reach the event queue first.
        for (int round = 0; round < 3; ++round) {
            auto *w = new PlaylistWidget;
            for (int i = 0; i < 16; ++i)
                w->addItem(cover);
            if (round == 1)
                QCoreApplication::processEvents(); // some results may be queued already
            delete w;
            // After the delete, every pool job is let finish and every posted event is delivered,
            // so any late result is handled while the widget is already gone.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        if (!quenlark::test::kAddressSanitizer)
            QSKIP("A result that reaches the freed list without crashing is seen only by the address sanitizer "
                  "build, which runs this test (scripts/test.sh): here the rounds run unchecked");
    }

    void thumbnailSlotFillsTheCache()
    {
        PlaylistWidget w;
        QPixmap pixmap(48, 48);
        pixmap.fill(Qt::blue);
        // Calling the slot directly puts the pixmap in the cache under that path.
        w.onThumbnailLoaded(QStringLiteral("/m/x.mp3"), pixmap);
        w.addItem(QStringLiteral("/m/x.mp3"));
        // The cached path gets its thumbnail at once, so adding it starts no task.
        QCOMPARE(pendingTasks(w), 0);
        QCOMPARE(w.listWidget()->item(0)->icon().pixmap(48, 48).toImage().pixelColor(10, 10), QColor(Qt::blue));
    }
};

QUENLARK_TEST_MAIN(TestPlaylistWidget)
#include "tst_playlistwidget.moc"
