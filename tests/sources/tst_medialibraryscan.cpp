// The library's folder scan and its database: what is found and stored, what
// is reported, and what survives a rescan or an old file.

#include "LibraryTestTree.h"
#include "sources/MediaLibraryDatabase.h"
#include "sources/MediaLibraryScanner.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

using quenlark::test::makeRawTree;
using quenlark::test::makeTree;

using Reports = QList<QPair<int, int>>;

namespace {

// Stands in for the library page: records the scan's queued reports.
class ScanRecorder : public QObject
{
    Q_OBJECT
public:
    // Each scan progress report in arrival order, as (current, total) pairs.
    Reports progress;
    QStringList video;
    QStringList audio;
    // Stays -1 until a finished report arrives, so a scan that never finishes cannot pass for one
    // that counted zero unlisted files.
    int unlisted = -1;
    // Counts finished reports; the tests wait for it to reach exactly 1, and the cancelled test
    // checks that it stays 0.
    int finished = 0;

public Q_SLOTS:
    void onScanProgress(int current, int total) { progress.append({current, total}); }
    void onScanFinished(const QStringList &videoFiles, const QStringList &audioFiles, int unlistedFiles)
    {
        video = videoFiles;
        audio = audioFiles;
        unlisted = unlistedFiles;
        ++finished;
    }
};

// One stored media row as read back by readRows; ai_tagged becomes tagged.
struct Row
{
    QString title;
    QString type;
    double bpm = 0;
    QString mood;
    QString genre;
    int tagged = 0;
};

// Reads the media table into a hash keyed by path, so rows are looked up by absolute path. If the
// file cannot be opened, the hash is empty.
QHash<QString, Row> readRows(const QString &databasePath)
{
    QHash<QString, Row> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(databasePath);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT path, title, type, bpm, mood, genre, ai_tagged FROM media"));
            while (query.next()) {
                rows.insert(query.value(0).toString(),
                            {query.value(1).toString(), query.value(2).toString(), query.value(3).toDouble(),
                             query.value(4).toString(), query.value(5).toString(), query.value(6).toInt()});
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

// Opens the file under its own "seed" connection and runs each statement in order. A failing
// statement fails the check and shows the SQL text.
void execOn(const QString &databasePath, const QStringList &statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(databasePath);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
}

} // namespace

class TestMediaLibraryScan : public QObject
{
    Q_OBJECT

private:
    // scanFolders is given the recorder as receiver and an uncancelled flag. The reports only
    // arrive once events run, so the wait below spins the event loop until exactly one finished
    // report has come.
    void scan(const QStringList &folders, ScanRecorder &recorder)
    {
        const std::atomic_bool cancelled{false};
        MediaLibraryScanner::scanFolders(folders, databasePath_, &recorder, cancelled);
        // The reports are queued calls: they arrive when events run.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, quenlark::test::kEventPatienceMs);
    }

    QTemporaryDir dir_;
    QString databasePath_;

private Q_SLOTS:
    // Each test starts on a fresh file that already has the current schema. The name carries the
    // data tag with spaces replaced, so each data row gets its own file. Tests without rows all
    // use "db-.db", which is why any leftover is removed first.
    void init()
    {
        QVERIFY(dir_.isValid());
        databasePath_ = dir_.filePath(QStringLiteral("db-%1.db").arg(QTest::currentDataTag()).replace(' ', '_'));
        QFile::remove(databasePath_);
        {
            QSqlDatabase db = MediaLibraryDatabase::open(QStringLiteral("schema"), databasePath_);
            QVERIFY(db.isOpen());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("schema"));
    }

    void tree_data()
    {
        QTest::addColumn<QStringList>("files");     // made under the root
        QTest::addColumn<QStringList>("folders");   // scanned, relative to the root ("" is the root)
        QTest::addColumn<QStringList>("video");     // listed, relative, in scan order (sorted here)
        QTest::addColumn<QStringList>("audio");
        QTest::addColumn<QStringList>("titles");    // "relative=title" rows in the table
        QTest::addColumn<int>("rows");

        // Extensions are matched in any case. notes.txt and noext are neither listed nor stored,
        // so the four media files give the four rows. Titles are checked for only two of them.
        QTest::newRow("types by extension, any case")
            << QStringList{"MOVIE.MKV", "clip.webm", "Song.FLAC", "tune.opus", "notes.txt", "noext"}
            << QStringList{""} << QStringList{"MOVIE.MKV", "clip.webm"} << QStringList{"Song.FLAC", "tune.opus"}
            << QStringList{"MOVIE.MKV=MOVIE", "Song.FLAC=Song"} << 4;
        // The title is cut at the first dot of the file name. "x.y.z.mkv" gives "x", although the
        // name has three dots before its extension.
        QTest::newRow("title up to the first dot")
            << QStringList{"a.b.mp3", "deep/er/x.y.z.mkv"} << QStringList{""} << QStringList{"deep/er/x.y.z.mkv"}
            << QStringList{"a.b.mp3"} << QStringList{"a.b.mp3=a", "deep/er/x.y.z.mkv=x"} << 2;
        // jpg, m3u and srt files are skipped entirely. Only track.wav is listed and stored.
        QTest::newRow("skipped types are not stored")
            << QStringList{"cover.jpg", "list.m3u", "sub.srt", "track.wav"} << QStringList{""} << QStringList{}
            << QStringList{"track.wav"} << QStringList{"track.wav=track"} << 1;
        // The missing "gone" folder adds nothing and does not stop "real" from being scanned.
        QTest::newRow("missing folder yields nothing, others scanned")
            << QStringList{"real/one.mp4"} << QStringList{"gone", "real"} << QStringList{"real/one.mp4"}
            << QStringList{} << QStringList{"real/one.mp4=one"} << 1;
        // Scanning "top" and also "top/sub" walks sub twice, so b.mp3 is reported twice. The table
        // still holds one row per path, two in all.
        QTest::newRow("nested duplicate folder: listed twice, one row")
            << QStringList{"top/a.mp3", "top/sub/b.mp3"} << QStringList{"top", "top/sub"} << QStringList{}
            << QStringList{"top/a.mp3", "top/sub/b.mp3", "top/sub/b.mp3"}
            << QStringList{"top/a.mp3=a", "top/sub/b.mp3=b"} << 2;
    }

    void tree()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, video);
        QFETCH(QStringList, audio);
        QFETCH(QStringList, titles);
        QFETCH(int, rows);

        QTemporaryDir root;
        makeTree(root.path(), files);
        QStringList absoluteFolders;
        for (const QString &folder : folders)
            absoluteFolders << (folder.isEmpty() ? root.path() : root.filePath(folder));
        ScanRecorder recorder;
        scan(absoluteFolders, recorder);

        // The reports hold absolute paths in scan order. The lambda takes its list by value, makes
        // each path relative to the root and sorts it, so it can be compared with the sorted
        // expectations.
        const auto relative = [&root](QStringList paths) {
            for (QString &path : paths)
                path = QDir(root.path()).relativeFilePath(path);
            paths.sort();
            return paths;
        };
        QCOMPARE(relative(recorder.video), video);
        QCOMPARE(relative(recorder.audio), audio);
        const QHash<QString, Row> stored = readRows(databasePath_);
        QCOMPARE(stored.size(), rows);
        for (const QString &entry : titles) {
            // Each titles entry is "relative=title". The part before '=' is joined to the root to
            // give the stored key, and the rest is the expected title.
            const QString path = root.filePath(entry.section('=', 0, 0));
            QVERIFY2(stored.contains(path), qPrintable(path));
            QCOMPARE(stored.value(path).title, entry.section('=', 1));
            // The stored type must agree with the list the file was reported in: video if
            // recorder.video holds it, audio otherwise.
            QCOMPARE(stored.value(path).type,
                     recorder.video.contains(path) ? QStringLiteral("video") : QStringLiteral("audio"));
        }
    }

    // Names that are not UTF-8 (bytes of another encoding, or none): Qt can
    // neither list nor open them, so the scan counts the media among them.
    void unlistedNames_data()
    {
        QTest::addColumn<QList<QByteArray>>("files"); // raw paths under the root
        QTest::addColumn<QStringList>("listed");      // relative, sorted
        QTest::addColumn<int>("unlisted");
        using Names = QList<QByteArray>;
        // One name made of invalid bytes sits beside a good one. Only good.flac is listed, and the
        // bad one is counted as unlisted.
        QTest::newRow("bytes of no encoding") << Names{"bad\xff\xfe.flac", "good.flac"} << QStringList{"good.flac"} << 1;
        QTest::newRow("CP949 name") << Names{"\xc7\xd1\xb1\xdb \xb3\xeb\xb7\xa1.flac", "\xc7\xd1\xb1\xdb.mkv"}
                                    << QStringList{} << 2;
        QTest::newRow("UTF-8 Korean name") << Names{"\xed\x95\x9c\xea\xb8\x80.flac"} << QStringList{"한글.flac"} << 0;
        // Names that cannot be decoded are counted only when they have a media extension. A txt, a
        // jpg and a name without an extension add nothing.
        QTest::newRow("not media") << Names{"notes\xff.txt", "cover\xff.jpg", "x\xff"} << QStringList{} << 0;
        // A folder whose name is not UTF-8 hides everything under it, even at depth. Its two media
        // files count, and c.txt does not.
        QTest::newRow("everything under a folder not UTF-8")
            << Names{"\xc0\xbd\xbe\xc7/a.flac", "\xc0\xbd\xbe\xc7/deeper/b.mp3", "\xc0\xbd\xbe\xc7/c.txt", "ok.mp3"}
            << QStringList{"ok.mp3"} << 2;
        // One bad file name and one bad folder name inside good folders each add one to the count.
        QTest::newRow("deep under good folders")
            << Names{"a/b/\xff.mkv", "a/b/fine.mkv", "a/\xfe\xff/c/d.flac"} << QStringList{"a/b/fine.mkv"} << 2;
        // Names starting with a dot, and anything under a dot folder, are neither listed nor
        // counted, even when the bytes cannot be decoded.
        QTest::newRow("hidden ones stay hidden") << Names{".\xff.flac", ".hidden\xff/a.flac", ".h/\xff.flac"}
                                                 << QStringList{} << 0;
    }
    void unlistedNames()
    {
        QFETCH(QList<QByteArray>, files);
        QFETCH(QStringList, listed);
        QFETCH(int, unlisted);
        // Every raw file is written with the tone fixture's content, so that listed files can
        // really be opened.
        const QString audio = quenlark::test::MediaFixtures::toneFlac();
        QVERIFY(!audio.isEmpty());
        QTemporaryDir root;
        // makeRawTree builds the tree from raw byte paths, which QString-based makeTree cannot
        // express.
        QVERIFY(makeRawTree(root.path(), files, audio));
        ScanRecorder recorder;
        scan({root.path()}, recorder);
        QStringList found;
        for (const QString &path : recorder.video + recorder.audio)
            found << QDir(root.path()).relativeFilePath(path);
        found.sort();
        QCOMPARE(found, listed);
        QCOMPARE(recorder.unlisted, unlisted);
        // What is listed opens by its name.
        for (const QString &path : recorder.video + recorder.audio)
            QVERIFY2(QFile(path).open(QIODevice::ReadOnly), qPrintable(path));
    }

    // A symbolic link to a folder is not walked into, and neither are the
    // names behind it counted.
    void linkedFolderIsNotCounted()
    {
        const QString audio = quenlark::test::MediaFixtures::toneFlac();
        QTemporaryDir outside;
        QVERIFY(makeRawTree(outside.path(), {"\xff.flac"}, audio));
        QTemporaryDir root;
        // root holds nothing but the link, so any count or listing could only come from following
        // it into outside.
        QVERIFY(QFile::link(outside.path(), root.filePath(QStringLiteral("link"))));
        ScanRecorder recorder;
        scan({root.path()}, recorder);
        QCOMPARE(recorder.unlisted, 0);
        QCOMPARE(recorder.audio, QStringList{});
    }

    void progress_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<Reports>("reports");
        // 49 files, media or not, stay below the first report point, so no progress is reported at
        // all.
        QTest::newRow("49 files") << 49 << Reports{};
        // With 120 files, reports are expected after 50 and 100 files, with totals of 150 and 200.
        // No report is expected for the last 20.
        QTest::newRow("120 files") << 120 << Reports{{50, 150}, {100, 200}};
    }

    void progress()
    {
        QFETCH(int, files);
        QFETCH(Reports, reports);
        QTemporaryDir root;
        QStringList names;
        // Untyped files count too.
        for (int i = 0; i < files; ++i)
            names << QStringLiteral("d%1/f%2.%3").arg(i % 3).arg(i).arg(i % 2 ? "mp3" : "txt");
        makeTree(root.path(), names);
        ScanRecorder recorder;
        scan({root.path()}, recorder);
        QCOMPARE(recorder.progress, reports);
    }

    // Tags written between scans must survive a rescan. A file removed from disk is no longer
    // listed but keeps its row.
    void rescanKeepsTagsAndRowsOfDeletedFiles()
    {
        QTemporaryDir root;
        makeTree(root.path(), {"keep.mp3", "gone.flac"});
        {
            ScanRecorder first;
            scan({root.path()}, first);
        }
        const QString keep = root.filePath("keep.mp3");
        const QString gone = root.filePath("gone.flac");
        // Sets the tag columns directly, the way a tagger would. added_at is set too but is not
        // read back by readRows.
        execOn(databasePath_, {QStringLiteral("UPDATE media SET bpm=128, mood='활기', genre='Pop', ai_tagged=1, "
                                              "added_at=7 WHERE path='%1'").arg(keep)});
        QVERIFY(QFile::remove(gone));

        ScanRecorder second;
        scan({root.path()}, second);
        QCOMPARE(second.audio, QStringList{keep});
        const QHash<QString, Row> rows = readRows(databasePath_);
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.contains(gone));
        const Row kept = rows.value(keep);
        QCOMPARE(kept.bpm, 128.0);
        QCOMPARE(kept.mood, QStringLiteral("활기"));
        QCOMPARE(kept.genre, QStringLiteral("Pop"));
        QCOMPARE(kept.tagged, 1);
    }

    // A file holding only the old five-column table must gain the tag columns when opened, and
    // keep its rows.
    void oldFileMigratesWithItsRows()
    {
        const QString old = dir_.filePath("old.db");
        QFile::remove(old);
        // The old rows have NULL duration and no tag columns, standing in for a library made
        // before tagging.
        execOn(old, {QStringLiteral("CREATE TABLE media (path TEXT PRIMARY KEY, title TEXT, type TEXT, "
                                    "duration REAL, added_at INTEGER)"),
                     QStringLiteral("INSERT INTO media VALUES ('/m/a.mp3', 'a', 'audio', NULL, 100)"),
                     QStringLiteral("INSERT INTO media VALUES ('/m/b.mkv', 'b', 'video', NULL, 200)")});
        {
            QSqlDatabase db = MediaLibraryDatabase::open(QStringLiteral("old"), old);
            QVERIFY(db.isOpen());
            const QSqlRecord record = db.record(QStringLiteral("media"));
            for (const char *column : {"bpm", "mood", "genre", "ai_tagged"})
                QVERIFY2(record.contains(QLatin1String(column)), column);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        const QHash<QString, Row> rows = readRows(old);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.value("/m/a.mp3").title, QStringLiteral("a"));
        QCOMPARE(rows.value("/m/b.mkv").type, QStringLiteral("video"));
        // Added columns read back as 0 for ai_tagged and as a null string for mood on the rows
        // that already existed.
        QCOMPARE(rows.value("/m/a.mp3").tagged, 0);
        QCOMPARE(rows.value("/m/a.mp3").mood, QString());

        // Opening it again (a current file) changes nothing.
        {
            // A second open of the already migrated file must leave the row count at 2.
            QSqlDatabase db = MediaLibraryDatabase::open(QStringLiteral("again"), old);
            QVERIFY(db.isOpen());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("again"));
        QCOMPARE(readRows(old).size(), 2);
    }

    // Even when the database cannot be opened, the scan still sends its finished report with both
    // lists. scanFolders is called directly because the scan helper always uses databasePath_.
    void unopenableDatabaseStillLists()
    {
        QTemporaryDir root;
        makeTree(root.path(), {"a.mp4", "b.ogg"});
        // A folder where the file should be: SQLite cannot open it.
        const QString blocked = dir_.filePath("blocked.db");
        QDir().mkpath(blocked);
        ScanRecorder recorder;
        const std::atomic_bool cancelled{false};
        MediaLibraryScanner::scanFolders({root.path()}, blocked, &recorder, cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(recorder.video.size(), 1);
        QCOMPARE(recorder.audio.size(), 1);
    }

    // The library names the user's files and folders: the file is the
    // user's alone, whether the scan makes it or finds one an earlier
    // version left readable to all.
    void databaseIsUserOnly_data()
    {
        QTest::addColumn<bool>("leftByEarlierVersion");
        QTest::newRow("made by the scan") << false;
        QTest::newRow("left open to all") << true;
    }

    void databaseIsUserOnly()
    {
        QFETCH(bool, leftByEarlierVersion);
        QTemporaryDir root;
        makeTree(root.path(), {"a.mp4", "b.ogg"});
        // The "library" subfolder does not exist unless the old file is made, so the scan must
        // also create the file's folder.
        const QString path = dir_.filePath(QStringLiteral("library/quenlark_library.db"));
        if (leftByEarlierVersion) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.close();
            // The old file is 0644: readable by the group and by others.
            QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        ScanRecorder recorder;
        const std::atomic_bool cancelled{false};
        MediaLibraryScanner::scanFolders({root.path()}, path, &recorder, cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(readRows(path).size(), 2);
        // Every group and other bit. Masking the file's permissions with these must leave nothing,
        // so the file keeps only owner access.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(path).permissions() & others, QFile::Permissions());
    }

    void cancelledScanReportsNothingAndLetsGo()
    {
        QTemporaryDir root;
        makeTree(root.path(), {"a.mp3", "b.mp3"});
        ScanRecorder recorder;
        // The flag is already set before the scan starts.
        const std::atomic_bool cancelled{true};
        MediaLibraryScanner::scanFolders({root.path()}, databasePath_, &recorder, cancelled);
        // A single pass of the event loop delivers any queued report. The count must still be 0
        // afterwards.
        QCoreApplication::processEvents();
        QCOMPARE(recorder.finished, 0);
        // Its own connection is gone.
        for (const QString &name : QSqlDatabase::connectionNames())
            QVERIFY2(!name.startsWith("library-scan"), qPrintable(name));
    }
};

QUENLARK_TEST_MAIN(TestMediaLibraryScan)
#include "tst_medialibraryscan.moc"
