// Chapters page: the engine's chapters merged with the user's bookmarks.
#include "engine/MpvCore.h"
#include "support/HeadlessEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "tools/ChapterWidget.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>

using quenlark::test::MediaFixtures;

class TestChapterWidget : public QObject
{
    Q_OBJECT

    static bool load(MpvCore &core, const QString &path)
    {
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(path, false);
        return loaded.wait(10000);
    }

    static QStringList titles(const ChapterWidget &w)
    {
        QStringList out;
        for (const auto &c : w.chapters())
            out << c.title;
        return out;
    }

    // Two seconds of video with three chapters that carry no titles. (NUT, as
    // libmpv names untitled Matroska chapters itself.)
    static QString untitledChapters()
    {
        const QString meta = QDir(MediaFixtures::cacheDir()).filePath(
            QStringLiteral(".untitled-%1.ffmeta").arg(QCoreApplication::applicationPid()));
        QFile f(meta);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(";FFMETADATA1\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1500\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=2000\n");
        f.close();
        const QString made = MediaFixtures::make(
            QStringLiteral("untitled-chapters.nut"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=160x120:rate=25:duration=2"), QStringLiteral("-i"), meta,
             QStringLiteral("-map_metadata"), QStringLiteral("1"), QStringLiteral("-map_chapters"),
             QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("mpeg4")});
        QFile::remove(meta);
        return made;
    }

private Q_SLOTS:
    void initTestCase() { quenlark::test::useHeadlessVideo(); }

    void engineChaptersMergeWithBookmarks()
    {
        const QString file = MediaFixtures::mkvTracks();
        QVERIFY(!file.isEmpty());
        MpvCore core;
        QVERIFY(core.initialize(0));
        ChapterWidget w(&core);
        QSignalSpy changed(&w, &ChapterWidget::chaptersChanged);

        w.addBookmark(1.0);
        QVERIFY(load(core, file));
        w.loadChapters();
        QCOMPARE(titles(w), (QStringList{QStringLiteral("Opening"), QStringLiteral("Middle"),
                                         QStringLiteral("북마크 00:01"), QStringLiteral("Ending")}));
        QVERIFY(w.chapters().at(2).isBookmark);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("cnt"))->text(), QStringLiteral("챕터 4개"));
        auto *list = w.findChild<QListWidget *>(QStringLiteral("chapterList"));
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->item(2)->text(), QStringLiteral("🔖  00:01  북마크 00:01"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("▶  00:00  Middle"));

        // Re-reading replaces the engine's chapters and keeps the bookmark.
        w.loadChapters();
        QCOMPARE(w.chapters().size(), 4);
        QCOMPARE(changed.count(), 3);

        // Picking an entry asks for a seek to its time.
        QSignalSpy seek(&w, &ChapterWidget::seekRequested);
        w.jumpToChapter(3);
        w.jumpToChapter(9);
        QCOMPARE(seek.count(), 1);
        QCOMPARE(seek.at(0).at(0).toDouble(), w.chapters().at(3).time);

        // Only bookmarks can be removed.
        w.removeBookmark(0);
        QCOMPARE(w.chapters().size(), 4);
        w.removeBookmark(2);
        QCOMPARE(titles(w), (QStringList{QStringLiteral("Opening"), QStringLiteral("Middle"),
                                         QStringLiteral("Ending")}));
    }

    void untitledChaptersAreNumberedAfterKeptBookmarks()
    {
        const QString file = untitledChapters();
        QVERIFY(!file.isEmpty());
        MpvCore core;
        QVERIFY(core.initialize(0));
        ChapterWidget w(&core);
        w.addBookmark(3725.9);
        w.addBookmark(65.5);
        QVERIFY(load(core, file));
        w.loadChapters();
        QCOMPARE(titles(w), (QStringList{QStringLiteral("챕터 3"), QStringLiteral("챕터 4"),
                                         QStringLiteral("챕터 5"), QStringLiteral("북마크 01:05"),
                                         QStringLiteral("북마크 1:02:05")}));
    }

    void withoutEngineNothingIsRead()
    {
        ChapterWidget w(nullptr);
        w.addBookmark(5.0);
        w.loadChapters();
        QCOMPARE(w.chapters().size(), 1);
        w.generateThumbnails(QStringLiteral("/media/film.mkv"));
        QCOMPARE(w.mediaFilePath(), QStringLiteral("/media/film.mkv"));
    }
};

QUENLARK_TEST_MAIN(TestChapterWidget)
#include "tst_chapterwidget.moc"
