// The media library page: scans started from its folders, the lists, search
// and filters (the genres offered are the library's), tagging with the real
// ffprobe (and with one that is missing or hangs), probes run side by side,
// cover thumbnails, and its end during a scan.

#include "LibraryTestTree.h"
#include "base/SettingsStores.h"
#include "sources/LibraryTagger.h"
#include "sources/MediaLibraryDatabase.h"
#include "sources/MediaLibraryWidget.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>

#include <unistd.h>

using quenlark::test::MediaFixtures;
using quenlark::test::makeTree;

namespace {

// The suite's patience: probes are processes, slow to start on a busy machine.
constexpr int Patience = quenlark::test::kEventPatienceMs;

// Looks a widget up by object name among all of the page's descendants, because findChild searches
// recursively by default. When no widget has the name it logs the name and returns null, so a
// renamed widget shows up by name in the log before the test fails.
template <typename T>
T *part(QWidget *page, const char *name)
{
    T *found = page->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning() << "missing" << name;
    return found;
}

// The tests compare this label's exact text, so any change to the page's wording or spacing shows
// up here first.
QString statusOf(QWidget *page) { return part<QLabel>(page, "libraryStatus")->text(); }

// Keeps the entries in combo order; callers that don't care about order sort the result
// themselves.
QStringList comboEntries(QComboBox *combo)
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

// Sorted, so comparisons don't depend on the order the page filled the list in. Order is checked
// on its own in largeListFillsInTurnsAndSearchReplacesIt, which reads the rows unsorted.
QStringList namesIn(QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    names.sort();
    return names;
}

// Writes the folder list to the player settings store and syncs it, so a page built right after it
// finds these folders and scans them, as every scanning test here relies on.
void saveFolders(const QStringList &folders)
{
    QSettings store = SettingsStores::player();
    store.setValue(QStringLiteral("library/folders"), folders);
    store.sync();
}

// The count summary a finished scan shows starts with the video count; the other messages checked
// here, such as the no-folders hint, do not start that way.
bool scanDone(QWidget *page) { return statusOf(page).startsWith(QStringLiteral("비디오 ")); }

// Runs one SQL statement on the page's GUI connection. On failure QVERIFY2 marks the test failed
// and returns from this helper only, so the calling test goes on to its next step.
void exec(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(MediaLibraryDatabase::GuiConnection));
    QVERIFY2(query.exec(statement), qPrintable(statement));
}

// A stand-in ffprobe in a folder of its own, for the failures the real one
// does not show on demand.
QString fakeProbeFolder(QTemporaryDir &dir, const QByteArray &script)
{
    // The file is named ffprobe so that a PATH lookup finds it, or so that callers can join the
    // returned folder with "/ffprobe". An empty return means the file could not be written;
    // callers check for it.
    const QString path = dir.filePath(QStringLiteral("ffprobe"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The shebang makes the kernel run the script through /bin/sh, so the given lines need no
    // interpreter of their own.
    file.write("#!/bin/sh\n" + script + "\n");
    file.close();
    // Owner execute permission is what lets the process be started at all.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir.path();
}

// Swaps PATH for the lifetime of the object and puts the saved value back in the destructor. The
// restore still happens when a QVERIFY returns early from the test.
class PathOverride
{
public:
    explicit PathOverride(const QString &path)
        : saved_(qgetenv("PATH"))
    {
        qputenv("PATH", path.toLocal8Bit());
    }
    ~PathOverride() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

// Makes a 0.2 s, 330 Hz sine through ffmpeg's lavfi input, then appends the caller's codec and
// metadata options. Callers treat an empty path as a fixture that could not be made.
QString taggedFixture(const QString &name, const QStringList &codecAndTags)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=330:duration=0.2")};
    args << codecAndTags;
    return MediaFixtures::make(name, args);
}

// Uses two inputs, a sine tone and a 64×48 PNG from solidPicture. It maps the audio from input 0
// and the picture from input 1, copies the picture unchanged and marks it attached_pic so it is
// stored as the embedded cover. showsRedCover later expects the thumbnail made from it to read as
// red.
QString coverMp3()
{
    const QString picture = MediaFixtures::solidPicture(64, 48, QStringLiteral("png"));
    return MediaFixtures::make(
        QStringLiteral("library-cover.mp3"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:duration=0.2"), QStringLiteral("-i"), picture, QStringLiteral("-map"),
         QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:a"),
         QStringLiteral("libmp3lame"), QStringLiteral("-c:v"), QStringLiteral("copy"),
         QStringLiteral("-disposition:v"), QStringLiteral("attached_pic")});
}

// Renders the icon at 40×40 and samples only the centre pixel. The loose thresholds (red above
// 200, green and blue below 60) tolerate scaling and compression of the cover. An item showing any
// other icon fails the check.
bool showsRedCover(QListWidgetItem *item)
{
    const QImage image = item->icon().pixmap(40, 40).toImage();
    const QColor centre = image.pixelColor(20, 20);
    return centre.red() > 200 && centre.green() < 60 && centre.blue() < 60;
}

} // namespace

// QtTest runs the private slots as test functions in the order they are declared, and calls init
// before each one and cleanup after each.
class TestMediaLibraryWidget : public QObject
{
    Q_OBJECT

private:
    // QTRY_VERIFY_WITH_TIMEOUT ends in a plain return on failure, which cannot compile in a
    // function returning a unique_ptr. The void lambda takes that return, so on a timeout the
    // failure is recorded and the page is still handed back.
    std::unique_ptr<MediaLibraryWidget> scannedPage(const QStringList &folders)
    {
        saveFolders(folders);
        auto page = std::make_unique<MediaLibraryWidget>();
        page->resize(640, 480);
        page->show();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(scanDone(page.get()), Patience); }();
        return page;
    }

private Q_SLOTS:
    // Clearing the stores removes folders saved by an earlier test, so a new page does not start
    // scanning them. The media rows are deleted only once a page has opened the GUI connection,
    // which means the first test finds none to delete.
    void init()
    {
        quenlark::test::clearPlayerStores();
        if (QSqlDatabase::contains(MediaLibraryDatabase::GuiConnection))
            exec(QStringLiteral("DELETE FROM media"));
    }

    // Waits for background work a test left running, such as scan or thumbnail tasks, so none of
    // it touches the table after the next test's init has cleared it.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    // With no folders saved, the page shows its hint and no progress bar. Refresh leaves the hint
    // in place, and tagging refuses with its own message because there are no music files to
    // analyse.
    void noFoldersNoScan()
    {
        MediaLibraryWidget page;
        QCOMPARE(statusOf(&page), QStringLiteral("폴더를 추가하여 라이브러리를 구성하세요"));
        // isVisibleTo checks visibility relative to the page, so it works even though the page is
        // never shown.
        QVERIFY(!part<QProgressBar>(&page, "libraryProgress")->isVisibleTo(&page));
        page.refresh();
        QCOMPARE(statusOf(&page), QStringLiteral("폴더를 추가하여 라이브러리를 구성하세요"));
        part<QPushButton>(&page, "libraryAnalyze")->click();
        QCOMPARE(statusOf(&page), QStringLiteral("분석할 음악 파일이 없습니다. 먼저 폴더를 추가하세요."));
    }

    // Media whose names are not UTF-8 cannot be listed: the page says how
    // many and why.
    void unlistedNamesAreTold()
    {
        QTemporaryDir root;
        // makeRawTree takes names as raw bytes, so two of them can be written as names that are
        // not valid UTF-8. Every file gets the tone FLAC content, so only the names differ.
        QVERIFY(quenlark::test::makeRawTree(root.path(), {"bad\xff\xfe.flac", "\xc7\xd1\xb1\xdb.flac", "good.flac"},
                                            quenlark::test::MediaFixtures::toneFlac()));
        auto page = scannedPage({root.path()});
        // One file is listed; the other two are counted as skipped, with the reason given in the
        // status.
        QCOMPARE(statusOf(page.get()), QStringLiteral("비디오 0개  |  음악 1개  |  건너뜀 2개 (파일 이름이 UTF-8이 아님)"));
        QVERIFY(part<QLabel>(page.get(), "libraryStatus")->toolTip().contains(QStringLiteral("UTF-8로 바꾼 뒤 다시 스캔")));
        // Only the valid name reaches the music list, shown without its suffix.
        QCOMPARE(namesIn(part<QListWidget>(page.get(), "libraryMusicList")), QStringList{"good"});
        // A rescan without them says nothing of them any more.
        QVERIFY(::unlink((QFile::encodeName(root.path()) + "/bad\xff\xfe.flac").constData()) == 0);
        // unlink takes the raw bytes because these names cannot pass through a QString and back
        // unchanged.
        QVERIFY(::unlink((QFile::encodeName(root.path()) + "/\xc7\xd1\xb1\xdb.flac").constData()) == 0);
        page->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(page.get()), QStringLiteral("비디오 0개  |  음악 1개"), Patience);
        // The tooltip is cleared along with the skipped count, not just left over from the earlier
        // scan.
        QCOMPARE(part<QLabel>(page.get(), "libraryStatus")->toolTip(), QString());
    }

    // The tree holds two music files (mp3, flac) and two videos. One video has an upper-case .MP4
    // suffix inside a subfolder, and the .txt file is ignored. The scan therefore recurses,
    // matches suffixes without regard to case, and lists names without their suffix.
    void scanFillsListsAndOpensItems()
    {
        QTemporaryDir root;
        makeTree(root.path(), {"Love Song.mp3", "other.flac", "film.mkv", "sub/clip.MP4", "readme.txt"});
        auto page = scannedPage({root.path()});
        QCOMPARE(statusOf(page.get()), QStringLiteral("비디오 2개  |  음악 2개"));
        auto *music = part<QListWidget>(page.get(), "libraryMusicList");
        auto *video = part<QListWidget>(page.get(), "libraryVideoList");
        QCOMPARE(namesIn(video), (QStringList{"clip", "film"}));
        QCOMPARE(namesIn(music), (QStringList{"Love Song", "other"}));

        // Search works on the current tab, by the name without its suffix.
        part<QTabWidget>(page.get(), "libraryTabs")->setCurrentIndex(1);
        // Tab index 1 is the music tab, so typing filters only the music list; the video list
        // keeps both entries.
        part<QLineEdit>(page.get(), "librarySearch")->setText(QStringLiteral("love"));
        QCOMPARE(namesIn(music), QStringList{"Love Song"});
        QCOMPARE(namesIn(video), (QStringList{"clip", "film"}));

        // A double-click emits fileRequested with the full path of the file, not the shown name.
        QSignalSpy requested(page.get(), &MediaLibraryWidget::fileRequested);
        emit music->itemDoubleClicked(music->item(0));
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toString(), root.filePath("Love Song.mp3"));

        // A rescan fills both lists without the search text still typed.
        page->refresh();
        QTRY_VERIFY_WITH_TIMEOUT(scanDone(page.get()), Patience);
        QCOMPARE(part<QLineEdit>(page.get(), "librarySearch")->text(), QStringLiteral("love"));
        // Two rows: the fill after a rescan ignores the search text, though the box still holds
        // "love".
        QCOMPARE(music->count(), 2);
    }

    // A folder of one kind opens on that kind's tab, not behind an empty
    // one; with both kinds the tab the user chose stays.
    void scanShowsTheTabThatHasFiles()
    {
        QTemporaryDir root;
        // Both files are music in a subfolder, so the scan should bring the music tab forward
        // rather than leave the empty video tab in front.
        makeTree(root.path(), {"album/one.flac", "album/two.mp3"});
        auto page = scannedPage({root.path()});
        auto *tabs = part<QTabWidget>(page.get(), "libraryTabs");
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("🎵  음악"));
        // isVisible, unlike isVisibleTo, needs the page really shown, which scannedPage does.
        QVERIFY(part<QListWidget>(page.get(), "libraryMusicList")->isVisible());
        QCOMPARE(namesIn(part<QListWidget>(page.get(), "libraryMusicList")), (QStringList{"one", "two"}));

        // Now videos alone: the video tab comes forward again.
        QVERIFY(QFile::remove(root.filePath("album/one.flac")) && QFile::remove(root.filePath("album/two.mp3")));
        // makeTree adds to the existing folder. Only the video is left, since both music files
        // were removed above.
        makeTree(root.path(), {"film.mkv"});
        page->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(page.get()), QStringLiteral("비디오 1개  |  음악 0개"), Patience);
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("🎬  비디오"));

        // Both kinds: the music tab the user picks stays after a rescan.
        makeTree(root.path(), {"song.ogg"});
        // The user's pick is made before the rescan, and the rescan has both kinds to show, so the
        // page has no reason to switch tabs.
        tabs->setCurrentIndex(1);
        page->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(page.get()), QStringLiteral("비디오 1개  |  음악 1개"), Patience);
        QCOMPARE(tabs->currentIndex(), 1);
    }

    // A large library fills in over several event-loop turns; a search typed
    // meanwhile replaces the fill, and nothing of the older one turns up later.
    void largeListFillsInTurnsAndSearchReplacesIt()
    {
        QTemporaryDir root;
        QStringList names;
        // Names are zero-padded to four digits (t0000 to t1999), so "t19" matches exactly t1900 to
        // t1999, the 100 rows checked below.
        for (int i = 0; i < 2000; ++i)
            names << QStringLiteral("t%1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        makeTree(root.path(), names);
        saveFolders({root.path()});
        MediaLibraryWidget page;
        page.resize(640, 480);
        page.show();
        auto *music = part<QListWidget>(&page, "libraryMusicList");
        QTRY_VERIFY_WITH_TIMEOUT(scanDone(&page), Patience);
        auto *search = part<QLineEdit>(&page, "librarySearch");
        part<QTabWidget>(&page, "libraryTabs")->setCurrentIndex(1);
        search->setText(QStringLiteral("t19"));
        // Read straight after setText: a search fills the list at once, with no event-loop turn in
        // between.
        QCOMPARE(music->count(), 100);
        search->setText(QString());
        QVERIFY(music->count() > 0);
        // Clearing the search starts the whole-list fill. Some rows are there right away, but not
        // all 2000, because the rest come in later turns.
        QVERIFY2(music->count() < 2000, "the whole list was added in one go");
        QTRY_COMPARE_WITH_TIMEOUT(music->count(), 2000, Patience);
        const auto rowsInOrder = [music] {
            QStringList texts;
            for (int i = 0; i < music->count(); ++i)
                texts << music->item(i)->text();
            return texts;
        };
        const QStringList scanOrder = rowsInOrder();
        // 2000 distinct texts among 2000 rows: no turn of the fill added a row twice.
        QCOMPARE(QSet<QString>(scanOrder.begin(), scanOrder.end()).size(), 2000);
        search->setText(QStringLiteral("t0007"));
        // Turns of the whole-list fill still pending would add to this one.
        QSignalSpy rows(music->model(), &QAbstractItemModel::rowsInserted);
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(rows.count(), 0);
        QCOMPARE(namesIn(music), QStringList{QStringLiteral("t0007")});
        search->setText(QString());
        QTRY_COMPARE_WITH_TIMEOUT(music->count(), 2000, Patience);
        // A second full fill lists the rows in the same order as the first.
        QCOMPARE(rowsInOrder(), scanOrder);
    }

    void twoRefreshesOneScan()
    {
        QTemporaryDir root;
        QStringList names;
        for (int i = 0; i < 120; ++i)
            names << QStringLiteral("f%1.mp3").arg(i);
        makeTree(root.path(), names);
        saveFolders({root.path()});
        MediaLibraryWidget page; // starts the first scan
        auto *bar = part<QProgressBar>(&page, "libraryProgress");
        // Each time the bar reaches 50, valueChanged emits it once. Any further pass of the bar
        // through 50 would add another such emission.
        QSignalSpy values(bar, &QProgressBar::valueChanged);
        page.refresh();
        page.refresh();
        // The scan runs in the global pool; waiting for it and then processing events delivers any
        // progress signals still queued before they are counted.
        QThreadPool::globalInstance()->waitForDone();
        QTRY_VERIFY_WITH_TIMEOUT(scanDone(&page), Patience);
        QCoreApplication::processEvents();
        // Exactly one emission carrying 50: the two refreshes made while the first scan ran did
        // not send the bar through 50 again.
        QCOMPARE(values.count(QList<QVariant>{50}), 1);
        // Each of the 120 files is listed once.
        QCOMPARE(part<QListWidget>(&page, "libraryMusicList")->count(), 120);
    }

    void destroyedMidScan()
    {
        QTemporaryDir root;
        QStringList names;
        for (int i = 0; i < 3000; ++i)
            names << QStringLiteral("d%1/e%2/f%3.%4").arg(i % 10).arg(i % 7).arg(i).arg(i % 2 ? "mkv" : "mp3");
        makeTree(root.path(), names);
        saveFolders({root.path()});
        for (int round = 0; round < 3; ++round) {
            auto page = std::make_unique<MediaLibraryWidget>();
            // The bar is visible straight after construction, which shows the constructor itself
            // started the scan.
            QVERIFY(part<QProgressBar>(page.get(), "libraryProgress")->isVisibleTo(page.get()));
            // Destroys the page mid-scan; processEvents then delivers anything the scan had
            // already posted to it.
            page.reset();
            QCoreApplication::processEvents();
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // After the pool is drained only the GUI connection remains, so no connection opened for
        // an interrupted scan is left behind after any of the three rounds.
        for (const QString &name : QSqlDatabase::connectionNames())
            QVERIFY2(name == MediaLibraryDatabase::GuiConnection, qPrintable(name));
    }

    // The first rows show genre deciding over tempo: Classical at 170 is still calm, "Acid JAZZ"
    // matches regardless of case, and a Korean genre name also matches. Chillhop goes to the
    // ambient mood before hip can match it. The rows with an empty genre mark the tempo bands:
    // 69.9 falls below 70, and 70, 100, 130 and 160 each start their own band. Zero or a negative
    // tempo with no matching genre gives unknown, while Pop at 128 and 발라드 at 160 simply take
    // their band's mood.
    void classifyMood_data()
    {
        QTest::addColumn<double>("bpm");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("mood");
        QTest::newRow("classical") << 170.0 << "Classical" << "평온";
        QTest::newRow("Korean classical") << 0.0 << "클래식 음악" << "평온";
        QTest::newRow("jazz") << 150.0 << "Acid JAZZ" << "여유";
        QTest::newRow("metal") << 60.0 << "Heavy Metal" << "격렬";
        QTest::newRow("punk") << 0.0 << "Punk" << "격렬";
        QTest::newRow("chillhop: ambient rule before hip") << 90.0 << "Chillhop" << "몽환";
        QTest::newRow("blues") << 0.0 << "Blues" << "감성";
        QTest::newRow("trap holds rap") << 0.0 << "Trap" << "활기";
        QTest::newRow("pop 128") << 128.0 << "Pop" << "활기";
        QTest::newRow("pop 0") << 0.0 << "Pop" << "알 수 없음";
        QTest::newRow("negative") << -5.0 << "" << "알 수 없음";
        QTest::newRow("69.9") << 69.9 << "" << "평온";
        QTest::newRow("70") << 70.0 << "" << "여유";
        QTest::newRow("100") << 100.0 << "" << "활기";
        QTest::newRow("130") << 130.0 << "" << "신남";
        QTest::newRow("160") << 160.0 << "발라드" << "격렬";
    }

    void classifyMood()
    {
        QFETCH(double, bpm);
        QFETCH(QString, genre);
        QFETCH(QString, mood);
        // classifyMood is static, so these rows need no page or database.
        QCOMPARE(MediaLibraryWidget::classifyMood(bpm, genre), mood);
    }

    // The tags come from format.tags in ffprobe's JSON. Where both BPM and bpm are present, BPM
    // wins, and the surrounding spaces are trimmed (128.5). Text that is not a number, a missing
    // tags object, or a reply that is not JSON each give a tempo of 0 and an empty genre.
    void probeReplyTags_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<double>("bpm");
        QTest::addColumn<QString>("genre");
        QTest::newRow("TBPM and genre")
            << QByteArray(R"({"format":{"format_name":"mp3","tags":{"genre":"Jazz","TBPM":"92"}}})") << 92.0 << "Jazz";
        QTest::newRow("BPM first, spaces") << QByteArray(R"({"format":{"tags":{"BPM":" 128.5 ","bpm":"60"}}})")
                                           << 128.5 << "";
        QTest::newRow("not a number") << QByteArray(R"({"format":{"tags":{"bpm":"fast"}}})") << 0.0 << "";
        QTest::newRow("no tags") << QByteArray(R"({"format":{}})") << 0.0 << "";
        QTest::newRow("not JSON") << QByteArray("not json") << 0.0 << "";
        // A tempo that is not a finite number of beats is no tempo.
        QTest::newRow("nan") << QByteArray(R"({"format":{"tags":{"BPM":"nan","genre":"Pop"}}})") << 0.0 << "Pop";
        QTest::newRow("inf") << QByteArray(R"({"format":{"tags":{"BPM":"inf"}}})") << 0.0 << "";
        QTest::newRow("overflow") << QByteArray(R"({"format":{"tags":{"BPM":"1e999"}}})") << 0.0 << "";
        // A negative tempo is dropped like nan, inf and the overflowing 1e999. In the nan row the
        // genre is still read.
        QTest::newRow("negative") << QByteArray(R"({"format":{"tags":{"TBPM":"-3"}}})") << 0.0 << "";
    }

    void probeReplyTags()
    {
        QFETCH(QByteArray, reply);
        QFETCH(double, bpm);
        QFETCH(QString, genre);
        // parseProbeReply is static and works on the reply bytes alone, so no ffprobe runs in this
        // test.
        const LibraryTagger::Tags tags = LibraryTagger::parseProbeReply(reply);
        QCOMPARE(tags.bpm, bpm);
        QCOMPARE(tags.genre, genre);
    }

    void filters_data()
    {
        // mood and tempo are indexes into the libraryMood and libraryBpm combos, where 0 means no
        // filter. The rows show 1 is 평온 and 5 is 격렬, and the tempo indexes 1 to 4 are the ranges
        // up to 80, 80 to 120, 120 to 160, and 160 up.
        QTest::addColumn<int>("mood");
        QTest::addColumn<int>("tempo");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{"calm", "fast", "mid", "nobpm", "untagged"};
        QTest::newRow("none") << 0 << 0 << all;
        QTest::newRow("평온 hides untagged") << 1 << 0 << QStringList{"calm"};
        QTest::newRow("격렬") << 5 << 0 << QStringList{"fast"};
        // "nobpm" (tempo 0, tagged) falls in the lowest range with calm at 60, while "untagged"
        // never shows under an active filter, mood or tempo.
        QTest::newRow("~80 includes bpm 0") << 0 << 1 << QStringList{"calm", "nobpm"};
        QTest::newRow("80~120") << 0 << 2 << QStringList{"mid"};
        QTest::newRow("120~160 none") << 0 << 3 << QStringList{};
        QTest::newRow("160~") << 0 << 4 << QStringList{"fast"};
        // calm is 평온 but only 60: the two filters must both match, so nothing shows.
        QTest::newRow("mood and tempo") << 1 << 4 << QStringList{};
    }

    void filters()
    {
        QFETCH(int, mood);
        QFETCH(int, tempo);
        QFETCH(QStringList, shown);
        QTemporaryDir root;
        makeTree(root.path(), {"calm.mp3", "fast.mp3", "mid.mp3", "nobpm.mp3", "untagged.mp3"});
        auto page = scannedPage({root.path()});
        // Tags are written straight into the table after the scan, without a rescan, so the page
        // reads them when it next fills the list. Every row written here is marked ai_tagged.
        const auto tag = [&root](const char *name, double bpm, const char *moodText) {
            exec(QStringLiteral("UPDATE media SET bpm=%1, mood='%2', ai_tagged=1 WHERE path='%3'")
                     .arg(bpm)
                     .arg(QString::fromUtf8(moodText), root.filePath(QString::fromLatin1(name) + ".mp3")));
        };
        tag("calm", 60, "평온");
        tag("fast", 170, "격렬");
        tag("mid", 100, "여유");
        tag("nobpm", 0, "알 수 없음");

        part<QTabWidget>(page.get(), "libraryTabs")->setCurrentIndex(1);
        auto *music = part<QListWidget>(page.get(), "libraryMusicList");
        part<QComboBox>(page.get(), "libraryMood")->setCurrentIndex(mood);
        part<QComboBox>(page.get(), "libraryBpm")->setCurrentIndex(tempo);
        // The combos refill the list themselves: "none" refills through a search.
        part<QLineEdit>(page.get(), "librarySearch")->setText(QString());
        // With both combos left at 0 their indexes do not change, so nothing refills the list on
        // its own. onTabChanged is invoked by name, which works only while it stays a slot or an
        // invokable method.
        if (mood == 0 && tempo == 0)
            QMetaObject::invokeMethod(page.get(), "onTabChanged", Q_ARG(int, 1));
        QCOMPARE(namesIn(music), shown);

        // Reset puts both combos back to 0 and shows all five files again, untagged included.
        part<QPushButton>(page.get(), "libraryFilterReset")->click();
        QCOMPARE(part<QComboBox>(page.get(), "libraryMood")->currentIndex(), 0);
        QCOMPARE(part<QComboBox>(page.get(), "libraryBpm")->currentIndex(), 0);
        QCOMPARE(namesIn(music), (QStringList{"calm", "fast", "mid", "nobpm", "untagged"}));
    }

    // The genre box offers the genres of the tagged files, each once, and
    // keeps the tagged files whose genre tag holds the one chosen.
    void genreFilter_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QStringList>("shown");
        // "장르 전체" is the box's first entry and means no genre filter, so untagged and genre-less
        // files show as well.
        QTest::newRow("all") << QStringLiteral("장르 전체")
                             << QStringList{"blues", "jazzy", "loud", "louder", "plain", "slow", "untagged"};
        // "Rock" and "rock" both match the one entry "Rock".
        QTest::newRow("Rock, either case") << QStringLiteral("Rock") << QStringList{"loud", "louder"};
        // "Jazz; Blues" counts as holding Blues, so a tag can list several genres separated by
        // semicolons.
        QTest::newRow("one of two genres") << QStringLiteral("Blues") << QStringList{"blues", "jazzy"};
        QTest::newRow("Korean") << QStringLiteral("발라드") << QStringList{"slow"};
    }

    void genreFilter()
    {
        QFETCH(QString, genre);
        QFETCH(QStringList, shown);
        QTemporaryDir root;
        makeTree(root.path(), {"loud.mp3", "louder.mp3", "jazzy.mp3", "blues.mp3", "slow.mp3", "plain.mp3",
                               "untagged.mp3"});
        // Tagged before the page is built, as by an earlier run.
        scannedPage({root.path()}).reset();
        const auto tag = [&root](const char *name, const QString &genreTag) {
            QSqlQuery query(QSqlDatabase::database(MediaLibraryDatabase::GuiConnection));
            // A prepared statement with bound values passes the Korean text and the semicolon
            // through unchanged, with no quoting to get wrong.
            query.prepare(QStringLiteral("UPDATE media SET genre=?, mood='활기', bpm=120, ai_tagged=1 WHERE path=?"));
            query.addBindValue(genreTag);
            query.addBindValue(root.filePath(QString::fromLatin1(name) + ".mp3"));
            QVERIFY(query.exec());
        };
        tag("loud", QStringLiteral("Rock"));
        tag("louder", QStringLiteral("rock"));
        tag("jazzy", QStringLiteral("Jazz; Blues"));
        tag("blues", QStringLiteral("Blues"));
        tag("slow", QStringLiteral("발라드"));
        tag("plain", QString());

        auto page = scannedPage({root.path()});
        auto *genres = part<QComboBox>(page.get(), "libraryGenre");
        // Five entries: the all-genres entry, then Blues, Jazz, Rock and 발라드. Rock and rock become
        // one entry, "Jazz; Blues" gives two, and the empty genre of "plain" gives none. QTRY is
        // used because the box may be filled after the scan reports done.
        QTRY_COMPARE_WITH_TIMEOUT(genres->count(), 5, Patience);
        QStringList offered = comboEntries(genres);
        QCOMPARE(offered.takeFirst(), QStringLiteral("장르 전체"));
        offered.sort();
        QCOMPARE(offered, (QStringList{"Blues", "Jazz", "Rock", "발라드"}));

        part<QTabWidget>(page.get(), "libraryTabs")->setCurrentIndex(1);
        auto *music = part<QListWidget>(page.get(), "libraryMusicList");
        genres->setCurrentText(genre);
        // setCurrentText only selects an entry that exists, so this confirms the genre was
        // offered.
        QCOMPARE(genres->currentText(), genre);
        // Changing the genre box does not refill the list here, so the refill is asked for by
        // name.
        QMetaObject::invokeMethod(page.get(), "onTabChanged", Q_ARG(int, 1));
        QCOMPARE(namesIn(music), shown);
    }

    // Uses the real ffprobe on fixtures made by ffmpeg, one with TBPM in MP3, one with BPM in
    // FLAC, and one in Ogg.
    void taggingWithFfprobe()
    {
        QTemporaryDir root;
        const QString ballad = taggedFixture(QStringLiteral("library-ballad.mp3"),
                                             {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                              QStringLiteral("-metadata"), QStringLiteral("genre=발라드"),
                                              QStringLiteral("-metadata"), QStringLiteral("TBPM=128")});
        const QString metal = taggedFixture(QStringLiteral("library-metal.flac"),
                                            {QStringLiteral("-c:a"), QStringLiteral("flac"),
                                             QStringLiteral("-metadata"), QStringLiteral("genre=Metal"),
                                             QStringLiteral("-metadata"), QStringLiteral("BPM=90")});
        const QString ogg = taggedFixture(QStringLiteral("library-jazz.ogg"),
                                          {QStringLiteral("-c:a"), QStringLiteral("libvorbis"),
                                           QStringLiteral("-metadata"), QStringLiteral("genre=Jazz")});
        QVERIFY(!ballad.isEmpty() && !metal.isEmpty() && !ogg.isEmpty());
        // Korean in the file name too: the reply is read as UTF-8.
        QVERIFY(QFile::copy(ballad, root.filePath("발라드 곡.mp3")));
        QVERIFY(QFile::copy(metal, root.filePath("metal.flac")));
        QVERIFY(QFile::copy(ogg, root.filePath("jazz.ogg")));
        auto page = scannedPage({root.path()});

        // Probes run at a lower priority than the tests around them: on a
        // busy machine only a probe that never answers may be given up here.
        page->setTiming({Patience});
        auto *button = part<QPushButton>(page.get(), "libraryAnalyze");
        button->click();
        // While the run lasts the button is disabled and relabelled; both are restored when it
        // ends.
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("분석 중..."));
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 4 * Patience);
        QCOMPARE(button->text(), QStringLiteral("🤖 AI 태깅"));
        QCOMPARE(statusOf(page.get()), QStringLiteral("AI 태깅 완료: 3개 파일 분석됨"));

        QSqlQuery query(QSqlDatabase::database(MediaLibraryDatabase::GuiConnection));
        QVERIFY(query.exec(QStringLiteral("SELECT path, bpm, mood, genre, ai_tagged FROM media")));
        QHash<QString, QStringList> rows;
        while (query.next())
            rows.insert(QFileInfo(query.value(0).toString()).fileName(),
                        {query.value(1).toString(), query.value(2).toString(), query.value(3).toString(),
                         query.value(4).toString()});
        // 128 with genre 발라드 gives 활기, the mood of the 100-to-130 range, as in classifyMood's "pop
        // 128" row.
        QCOMPARE(rows.value("발라드 곡.mp3"), (QStringList{"128", "활기", "발라드", "1"}));
        // Metal gives 격렬 at only 90 beats, because the genre rule decides before the tempo does.
        QCOMPARE(rows.value("metal.flac"), (QStringList{"90", "격렬", "Metal", "1"}));
        // Ogg keeps its tags on the stream, not the container: nothing read.
        QCOMPARE(rows.value("jazz.ogg"), (QStringList{"0", "알 수 없음", "", "1"}));
        // What the run read is offered in the genre box.
        auto *genres = part<QComboBox>(page.get(), "libraryGenre");
        // Three entries: the all-genres entry plus Metal and 발라드. Jazz is absent because the Ogg's
        // genre was not read.
        QTRY_COMPARE_WITH_TIMEOUT(comboEntries(genres).size(), 3, Patience);
        QVERIFY(comboEntries(genres).contains(QStringLiteral("Metal")));
        QVERIFY(comboEntries(genres).contains(QStringLiteral("발라드")));

        // Every file is now marked ai_tagged, the Ogg included, so a second run finds nothing to
        // analyse and ends at once.
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(page.get()), QStringLiteral("모든 파일이 이미 분석되었습니다."),
                                  Patience);
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("🤖 AI 태깅"));
    }

    void ffprobeMissing()
    {
        QTemporaryDir root;
        // The scan finishes before PATH is replaced, so only tagging runs without ffprobe.
        makeTree(root.path(), {"a.mp3"});
        auto page = scannedPage({root.path()});
        QTemporaryDir empty;
        PathOverride path(empty.path());
        auto *button = part<QPushButton>(page.get(), "libraryAnalyze");
        button->click();
        // No run starts: the button is enabled and keeps its label straight after the click.
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("🤖 AI 태깅"));
        QVERIFY2(statusOf(page.get()).startsWith(QStringLiteral("ffprobe 프로그램을 찾을 수 없습니다")),
                 qPrintable(statusOf(page.get())));
    }

    // stop says whether the test presses the stop button. The hanging script uses exec, so the
    // probe process itself becomes sleep and ending it leaves no child behind. An empty script
    // selects the branch that writes a file the kernel will not start.
    void ffprobeFailures_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("status");
        QTest::newRow("hangs: time limit") << QByteArray("exec /bin/sleep 600") << false
                                           << QStringLiteral("AI 태깅 완료: 0개 파일 분석됨, 2개 실패");
        QTest::newRow("hangs: stopped") << QByteArray("exec /bin/sleep 600") << true
                                        << QStringLiteral("AI 태깅 중지: 0개 파일 분석됨");
        // Found, but the system refuses to run it (no interpreter).
        QTest::newRow("cannot start") << QByteArray() << false
                                      << QStringLiteral("AI 태깅 완료: 0개 파일 분석됨, 2개 실패");
    }

    void ffprobeFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, stop);
        QFETCH(QString, status);
        QTemporaryDir root;
        makeTree(root.path(), {"a.mp3", "b.mp3"});
        auto page = scannedPage({root.path()});
        // When the test presses stop, the limit is ten minutes so only the stop button can end the
        // probe; otherwise each probe is given up after 200 ms.
        page->setTiming({stop ? 600000 : 200});
        QTemporaryDir fakeDir;
        QString folder;
        if (script.isEmpty()) {
            // An executable file the kernel cannot run.
            QFile file(fakeDir.filePath("ffprobe"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The literal is split in two because a hex escape keeps taking hex digits, and
            // "\x7fE" would be read as one escape. With no valid executable header and no shebang,
            // the kernel refuses to run the file.
            file.write("\x7f" "ELF garbage");
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            folder = fakeDir.path();
        } else {
            folder = fakeProbeFolder(fakeDir, script);
        }
        PathOverride path(folder);
        auto *button = part<QPushButton>(page.get(), "libraryAnalyze");
        auto *stopButton = part<QPushButton>(page.get(), "libraryAnalyzeStop");
        button->click();
        QVERIFY(!button->isEnabled());
        // The stop button is shown only while a run is going; it is hidden again once the run
        // ends.
        QVERIFY(stopButton->isVisibleTo(page.get()));
        if (stop) {
            // Waits until the status names a file, so a probe is running before stop is pressed.
            QTRY_VERIFY_WITH_TIMEOUT(statusOf(page.get()).contains(".mp3"), Patience);
            stopButton->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), Patience);
        QCOMPARE(button->text(), QStringLiteral("🤖 AI 태깅"));
        QVERIFY(!stopButton->isVisibleTo(page.get()));
        QCOMPARE(statusOf(page.get()), status);
        QSqlQuery query(QSqlDatabase::database(MediaLibraryDatabase::GuiConnection));
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM media WHERE ai_tagged=1")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 0); // tried again by the next run
    }

    // Probes run side by side, never more than the run allows, and every
    // file is counted once.
    void probesRunSideBySide()
    {
        QTemporaryDir root;
        QStringList files;
        for (int i = 0; i < 9; ++i) {
            files << root.filePath(QStringLiteral("s%1.mp3").arg(i));
            QFile(files.last()).open(QIODevice::WriteOnly);
        }
        QTemporaryDir fakeDir;
        const QString running = fakeDir.filePath(QStringLiteral("running"));
        const QString log = fakeDir.filePath(QStringLiteral("log"));
        QVERIFY(QDir().mkpath(running));
        // Each probe notes how many run with it, and waits for a second one
        // to start before it answers (or a while, when none comes).
        const QString folder = fakeProbeFolder(
            fakeDir, QStringLiteral("touch '%1'/$$\n"
                                    "ls '%1' | wc -l >> '%2'\n"
                                    "n=0; while [ $(ls '%1' | wc -l) -lt 2 ] && [ $n -lt 50 ]; do sleep 0.1; n=$((n+1)); done\n"
                                    "sleep 0.2\n"
                                    "ls '%1' | wc -l >> '%2'\n"
                                    "rm '%1'/$$\n"
                                    "echo '{\"format\":{\"tags\":{\"genre\":\"Rock\"}}}'")
                         .arg(running, log)
                         .toUtf8());
        QVERIFY(!folder.isEmpty());
        // The tagger is driven directly here, without a page.
        LibraryTagger tagger;
        tagger.setParallelProbes(3);
        QCOMPARE(tagger.parallelProbes(), 3);
        // A probe that waits for its neighbours, at the lower priority probes
        // run at, can take long on a busy machine: only a probe that never
        // answers may be given up here.
        tagger.setProbeTimeoutMs(4 * Patience);
        QSignalSpy progress(&tagger, &LibraryTagger::progress);
        QSignalSpy finished(&tagger, &LibraryTagger::finished);
        QSignalSpy probeFailed(&tagger, &LibraryTagger::probeFailed);
        // A pool of its own, limited to one thread, is handed to start instead of the global one.
        QThreadPool store;
        store.setMaxThreadCount(1);
        tagger.start(folder + QStringLiteral("/ffprobe"), files, MediaLibraryDatabase::filePath(), &store);
        // isRunning is true straight after start, so the run goes on after start returns.
        QVERIFY(tagger.isRunning());
        // wait returns false if finished was already emitted before it began waiting, so a spy
        // that is not empty passes as well.
        QVERIFY(finished.wait(12 * Patience) || !finished.isEmpty());
        QVERIFY2(probeFailed.isEmpty(), qPrintable(probeFailed.value(0).value(1).toString()));
        // The finished arguments read nine done, none failed, and the third one false.
        QCOMPARE(finished.constFirst().at(0).toInt(), 9);
        QCOMPARE(finished.constFirst().at(1).toInt(), 0);
        QVERIFY(!finished.constFirst().at(2).toBool());
        QVERIFY(!tagger.isRunning());
        int last = 0;
        // Progress never goes back and ends at 9, so every file is counted once and none is
        // counted twice.
        for (const QList<QVariant> &step : progress) {
            QVERIFY(step.at(0).toInt() >= last);
            last = step.at(0).toInt();
        }
        QCOMPARE(last, 9);

        QFile counts(log);
        QVERIFY(counts.open(QIODevice::ReadOnly));
        int most = 0;
        // Each logged line counts the markers present at that moment, the probe's own included.
        for (const QByteArray &line : counts.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                most = std::max(most, line.trimmed().toInt());
        }
        // A count of 2 shows probes overlapped; a count above 3 would break the limit of three set
        // above.
        QVERIFY2(most >= 2, "the probes ran one after another");
        QVERIFY2(most <= 3, qPrintable(QString::number(most)));
        // With nothing set, the limit is the ideal thread count clamped to 1 through 8.
        QCOMPARE(LibraryTagger().parallelProbes(), std::clamp(QThread::idealThreadCount(), 1, 8));
    }

    void thumbnailsSurviveRepopulation()
    {
        const QString cover = coverMp3();
        QVERIFY(!cover.isEmpty());
        QTemporaryDir root;
        for (int i = 0; i < 40; ++i)
            QVERIFY(QFile::copy(cover, root.filePath(QStringLiteral("song%1.mp3").arg(i))));
        makeTree(root.path(), {"bare.mp3"});
        auto page = scannedPage({root.path()});
        part<QTabWidget>(page.get(), "libraryTabs")->setCurrentIndex(1);
        auto *search = part<QLineEdit>(page.get(), "librarySearch");
        // Refill the list again and again while the covers are being read.
        for (int i = 0; i < 30; ++i)
            search->setText(i % 2 ? QStringLiteral("song") : QString());
        search->setText(QString());
        auto *music = part<QListWidget>(page.get(), "libraryMusicList");
        QCOMPARE(music->count(), 41);
        // Passes only once every covered item shows the red thumbnail.
        QTRY_VERIFY_WITH_TIMEOUT(
            [music] {
                for (int i = 0; i < music->count(); ++i) {
                    QListWidgetItem *item = music->item(i);
                    if (item->text() != QLatin1String("bare") && !showsRedCover(item))
                        return false;
                }
                return true;
            }(),
            Patience);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        const QListWidgetItem *bare = music->findItems(QStringLiteral("bare"), Qt::MatchExactly).value(0);
        QVERIFY(bare);
        // With every load finished, the bare item still has no red cover, so no thumbnail landed
        // on the wrong row despite the refills.
        QVERIFY(!showsRedCover(const_cast<QListWidgetItem *>(bare)));
        // A refill now takes the thumbnails from the cache at once.
        search->setText(QStringLiteral("song1"));
        for (int i = 0; i < music->count(); ++i)
            QVERIFY(showsRedCover(music->item(i)));
        // Destroying the page while loads run touches nothing afterwards.
        search->setText(QString());
        // Clearing the search starts loads for the full list; the page is destroyed while they
        // run, then the pool is drained and any posted events are delivered.
        page.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
};

// The test-support macro supplies the program's entry point for this class. The .moc include that
// follows supplies the Q_OBJECT code for a class defined inside this .cpp file.
QUENLARK_TEST_MAIN(TestMediaLibraryWidget)
#include "tst_medialibrarywidget.moc"
