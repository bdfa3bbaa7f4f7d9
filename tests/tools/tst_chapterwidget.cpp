// Chapters page: the engine's chapters merged with the user's bookmarks and
// with scene changes found by ffmpeg, shown as a list, a timeline and a strip.
#include "engine/MpvCore.h"
#include "platform/ProgramLocator.h"
#include "support/FileBytes.h"
#include "support/HeadlessEngine.h"
#include "support/MediaFixtures.h"
#include "support/OutOfSight.h"
#include "support/PaintCounter.h"
#include "support/TestEnv.h"
#include "support/Waits.h"
#include "tools/ChapterThumbnailer.h"
#include "tools/ChapterTimeline.h"
#include "tools/ChapterWidget.h"
#include "tools/ThumbnailStrip.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

using quenlark::test::kEventPatienceMs;
using quenlark::test::MediaFixtures;
using quenlark::test::waitPastInterval;

namespace {

// PATH narrowed to one folder for the life of the object, so the panel's
// search for ffmpeg finds what the test put there (or nothing).
class PathOverride
{
public:
    explicit PathOverride(const QString &folder)
        : saved_(qgetenv("PATH"))
    {
        qputenv("PATH", folder.toLocal8Bit());
    }
    ~PathOverride() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

// A stand-in "ffmpeg" (a shell script: PATH holds only its folder, so it
// names other programs by full path) that records its arguments, prints a scripted output,
// optionally waits until it is released (or killed), and exits with a scripted code.
class FakeFfmpeg
{
public:
    FakeFfmpeg()
    {
        QFile script(dir_.filePath(QStringLiteral("ffmpeg")));
        script.open(QIODevice::WriteOnly);
        const QByteArray d = QFile::encodeName(dir_.path());
        script.write("#!/bin/sh\n"
                     "printf '%s\\n' \"$@\" > '" + d + "/args.txt'\n"
                     "/bin/cat '" + d + "/output.txt'\n"
                     "while [ -e '" + d + "/block' ]; do /bin/sleep 0.05; done\n"
                     "exit $(/bin/cat '" + d + "/code.txt')\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        script_(QStringLiteral("output.txt"), QByteArray());
        script_(QStringLiteral("code.txt"), "0");
    }

    QString folder() const { return dir_.path(); }
    void setOutput(const QByteArray &output, int exitCode = 0)
    {
        script_(QStringLiteral("output.txt"), output);
        script_(QStringLiteral("code.txt"), QByteArray::number(exitCode));
    }
    void setBlocking(bool on)
    {
        if (on)
            script_(QStringLiteral("block"), "1");
        else
            QFile::remove(dir_.filePath(QStringLiteral("block")));
    }
    QStringList arguments() const
    {
        QFile f(dir_.filePath(QStringLiteral("args.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    void script_(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir_.filePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }

    QTemporaryDir dir_;
};

// "ffmpeg" that counts its runs and hands them to the real one; while it
// lives, PATH holds only its folder.
class CountingFfmpeg
{
public:
    CountingFfmpeg()
        : real_(ProgramLocator::locate(QStringLiteral("ffmpeg")))
    {
        quenlark::test::writeProgram(dir_.filePath(QStringLiteral("ffmpeg")),
                                     "#!/bin/sh\n"
                                     "echo run >> '" + QFile::encodeName(dir_.filePath(QStringLiteral("runs"))) + "'\n"
                                     "exec '" + QFile::encodeName(real_) + "' \"$@\"\n");
        path_ = std::make_unique<PathOverride>(dir_.path());
    }
    // Whether there is a real ffmpeg to hand the runs to.
    bool ok() const { return !real_.isEmpty(); }
    int runs() const
    {
        QFile f(dir_.filePath(QStringLiteral("runs")));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

private:
    QTemporaryDir dir_;
    QString real_;
    std::unique_ptr<PathOverride> path_;
};

bool near(const QColor &c, const QColor &want, int tolerance = 40)
{
    return std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance
        && std::abs(c.blue() - want.blue()) <= tolerance;
}

// The colour at the middle of tile `index` as the strip draws it.
QColor tileColour(ThumbnailStrip &strip, int index)
{
    const QImage image = strip.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QPoint centre(strip.tileLeft(index) + ThumbnailStrip::TileWidth / 2, ThumbnailStrip::TileHeight / 2);
    return image.pixelColor(centre * ratio);
}

// "title@seconds" of every entry, in order.
QStringList entries(const ChapterWidget &w)
{
    QStringList out;
    for (const auto &c : w.chapters())
        out << QStringLiteral("%1@%2").arg(c.title).arg(c.time);
    return out;
}

QPushButton *detectButton(ChapterWidget &w)
{
    return w.findChild<QPushButton *>(QStringLiteral("btnDetect"));
}

QString sceneStatus(ChapterWidget &w)
{
    return w.findChild<QLabel *>(QStringLiteral("sceneStatus"))->text();
}

// Presses the detect button and waits for the button to come back.
bool detectAndWait(ChapterWidget &w)
{
    QPushButton *button = detectButton(w);
    button->click();
    return QTest::qWaitFor([button] { return button->isEnabled(); }, kEventPatienceMs);
}

// showinfo's line for a frame at `t` seconds, as ffmpeg prints it.
QByteArray showinfoLine(const char *t)
{
    return QByteArray("[Parsed_showinfo_1 @ 0x55d0] n:   0 pts:  12800 pts_time:") + t
        + " duration:    512 duration_time:0.04 fmt:yuv420p sar:1/1 s:160x120 i:P iskey:0 type:P\n";
}

} // namespace

class TestChapterWidget : public QObject
{
    Q_OBJECT

    // Loads the file paused: the clips are two seconds long, and a clip that
    // ended (on a loaded machine, before the test reads its chapters) would
    // leave libmpv idle, without chapters.
    static bool load(MpvCore &core, const QString &path)
    {
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(path, false);
        core.pause(); // asked while the file opens: it stays paused once loaded
        return loaded.wait(quenlark::test::kEventPatienceMs);
    }

    static QStringList titles(const ChapterWidget &w)
    {
        QStringList out;
        for (const auto &c : w.chapters())
            out << c.title;
        return out;
    }

    // Two seconds of video with the chapters of an ffmetadata text. (NUT, as
    // libmpv names untitled Matroska chapters itself.)
    static QString withChapters(const QString &name, const QByteArray &chapters)
    {
        const QString meta = QDir(MediaFixtures::cacheDir()).filePath(
            QStringLiteral(".%1-%2.ffmeta").arg(name).arg(QCoreApplication::applicationPid()));
        QFile f(meta);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(";FFMETADATA1\n" + chapters);
        f.close();
        const QString made = MediaFixtures::make(
            name,
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=160x120:rate=25:duration=2"), QStringLiteral("-i"), meta,
             QStringLiteral("-map_metadata"), QStringLiteral("1"), QStringLiteral("-map_chapters"),
             QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("mpeg4")});
        QFile::remove(meta);
        return made;
    }

    // Three chapters that carry no titles.
    static QString untitledChapters()
    {
        return withChapters(QStringLiteral("untitled-chapters.nut"),
                            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\n"
                            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1500\n"
                            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=2000\n");
    }

    // Three solid colours of `seconds` each at 10 frames a second, a
    // keyframe every `keyframes` frames: two hard cuts.
    static QString threeColours(const QString &name, const QStringList &colours, int seconds, int keyframes)
    {
        QString graph;
        for (int i = 0; i < 3; ++i)
            graph += QStringLiteral("color=c=%1:s=160x120:r=10:d=%2[%3];").arg(colours.at(i)).arg(seconds).arg(i);
        graph += QStringLiteral("[0][1][2]concat=n=3:v=1:a=0");
        return MediaFixtures::make(name, {QStringLiteral("-filter_complex"), graph, QStringLiteral("-c:v"),
                                          QStringLiteral("mpeg4"), QStringLiteral("-g"), QString::number(keyframes)});
    }

    // 18 s of red, then blue, then green: two hard cuts, at 6 and 12 s.
    static QString hardCuts()
    {
        return threeColours(QStringLiteral("hard-cuts.nut"), {"red", "blue", "green"}, 6, 10);
    }

    // 6 s: red, then green from 2 s, then blue from 4 s; the cuts fall
    // between keyframes.
    static QString threeColours()
    {
        return threeColours(QStringLiteral("three-colours.nut"), {"red", "lime", "blue"}, 2, 25);
    }

    // A minute of one grey picture with a heavy (7.1, 96 kHz) sound track:
    // no cut anywhere, and far more sound than ffmpeg buffers while it waits
    // for a first picture.
    static QString noCutsWithSound()
    {
        return MediaFixtures::make(
            QStringLiteral("no-cuts-60s-7.1.mkv"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=c=gray:s=64x48:r=2:d=60"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("anullsrc=r=96000:cl=7.1:d=60"), QStringLiteral("-c:v"),
             QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-shortest")});
    }

private Q_SLOTS:
    void initTestCase() { quenlark::test::useHeadlessVideo(); }

    // Chapter times are rounded to the nearest second everywhere they show.
    void timeTextRounds_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("9.977 rounds up") << 9.977 << "00:10";
        QTest::newRow("9.4 rounds down") << 9.4 << "00:09";
        QTest::newRow("half rounds up") << 65.5 << "01:06";
        QTest::newRow("up into the hour") << 3599.6 << "1:00:00";
        QTest::newRow("hours") << 3725.9 << "1:02:06";
        QTest::newRow("negative") << -2.0 << "00:00";
    }
    void timeTextRounds()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(ChapterWidget::timeText(seconds), text);
        ChapterWidget w(nullptr);
        w.addBookmark(seconds);
        QCOMPARE(w.chapters().first().title, QStringLiteral("북마크 ") + text);
        QCOMPARE(w.findChild<QListWidget *>(QStringLiteral("chapterList"))->item(0)->text(),
                 QStringLiteral("🔖  ") + text + QStringLiteral("  북마크 ") + text);
    }

    // The labels of an entry at either end of the bar are drawn whole, not
    // half outside the widget ("시작 / 0:00" lost its left half).
    void timelineLabelsStayInside_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("timeRow"); // the time under the title, else the title
        QTest::newRow("title at the start") << 0.0 << false;
        QTest::newRow("time at the start") << 0.0 << true;
        QTest::newRow("title at the end") << 100.0 << false;
        QTest::newRow("time at the end") << 100.0 << true;
    }
    void timelineLabelsStayInside()
    {
        QFETCH(double, time);
        QFETCH(bool, timeRow);
        ChapterTimeline timeline;
        timeline.resize(400, 60);
        ChapterWidget::Chapter c;
        c.time = time;
        c.title = time == 0.0 ? QStringLiteral("시작") : QStringLiteral("마지막 장");
        timeline.setChapters({c}, 100.0);
        timeline.setPosition(50.0);
        const QString text = timeRow ? ChapterWidget::timeText(time) : c.title;
        const int top = timeRow ? 16 : 2;
        const int bottom = timeRow ? 28 : 16;

        const QImage image = timeline.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QColor background = image.pixelColor(QPoint(200, 8) * ratio);
        int left = image.width();
        int right = -1;
        for (int y = int(top * ratio); y < int(bottom * ratio); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!near(image.pixelColor(x, y), background, 24)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QVERIFY2(right >= left, "no label drawn");
        const int ink = int((right - left + 1) / ratio);
        const int advance = QFontMetrics(timeline.font()).horizontalAdvance(text);
        QVERIFY2(ink >= advance - 4, qPrintable(QStringLiteral("%1 px of %2 shown").arg(ink).arg(advance)));
    }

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
        // Times are rounded to the second: Middle starts at 0.6 s.
        QCOMPARE(list->item(1)->text(), QStringLiteral("▶  00:01  Middle"));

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
                                         QStringLiteral("챕터 5"), QStringLiteral("북마크 01:06"),
                                         QStringLiteral("북마크 1:02:06")}));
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

    void sceneOutputIsParsed_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("bookmark");
        QTest::addColumn<QStringList>("expected");

        const QByteArray four = showinfoLine("0.0") + showinfoLine("3.2") + showinfoLine("5.0")
            + "frame=  300 fps=0.0 q=-0.0 size=N/A time=00:00:12.00 bitrate=N/A speed=24x\r"
            + showinfoLine("12.5");
        const QStringList none;
        QTest::newRow("close scenes dropped") << four << 0 << 20.0 << false
                                              << QStringList{"장면 1@0", "장면 2@5", "장면 3@12.5"};
        QTest::newRow("kept beside a bookmark") << four << 0 << 20.0 << true
                                                << QStringList{"장면 1@0", "북마크 00:02@2", "장면 2@5", "장면 3@12.5"};
        QTest::newRow("whole seconds") << showinfoLine("7") << 0 << 20.0 << false << QStringList{"장면 1@7"};
        QTest::newRow("nothing on 1500 s") << QByteArray("no frames\n") << 0 << 1500.0 << false
                                           << QStringList{"장면 1@600", "장면 2@1200"};
        QTest::newRow("nothing on 1200 s") << QByteArray() << 0 << 1200.0 << false << QStringList{"장면 1@600"};
        QTest::newRow("nothing on 600 s") << QByteArray() << 0 << 600.0 << false << none;
        QTest::newRow("nothing beside a bookmark") << QByteArray() << 0 << 1500.0 << true
                                                   << QStringList{"북마크 00:02@2"};
        QTest::newRow("failed run adds nothing") << QByteArray("Invalid data\n") << 1 << 1500.0 << false << none;
        // Too many digits for a number: no time, so no scene, and the later
        // scenes stay.
        QTest::newRow("endless time dropped") << showinfoLine(QByteArray(400, '9').constData()) + showinfoLine("7")
                                              << 0 << 20.0 << false << QStringList{"장면 1@7"};
    }

    void sceneOutputIsParsed()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, exitCode);
        QFETCH(double, duration);
        QFETCH(bool, bookmark);
        QFETCH(QStringList, expected);

        FakeFfmpeg ffmpeg;
        ffmpeg.setOutput(output, exitCode);
        const PathOverride path(ffmpeg.folder());
        ChapterWidget w(nullptr);
        w.setDuration(duration);
        if (bookmark)
            w.addBookmark(2.0);
        w.generateThumbnails(QStringLiteral("/media/film.mkv"));
        QVERIFY(detectAndWait(w));
        QCOMPARE(entries(w), expected);
        QCOMPARE(detectButton(w)->text(), QStringLiteral("🤖  AI 장면 자동 감지"));
        if (exitCode != 0)
            QVERIFY(sceneStatus(w).contains(QStringLiteral("실패")));
    }

    void detectionRunsTheSceneFilterWithTheThreshold()
    {
        FakeFfmpeg ffmpeg;
        const PathOverride path(ffmpeg.folder());
        ChapterWidget w(nullptr);
        auto *slider = w.findChild<QSlider *>(QStringLiteral("sceneThreshold"));
        slider->setValue(50);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("sceneThresholdValue"))->text(), QStringLiteral("0.50"));
        QCOMPARE(w.sceneThreshold(), 0.5);
        // Without a file the button does nothing.
        detectButton(w)->click();
        QVERIFY(!w.isDetectingScenes());

        w.generateThumbnails(QStringLiteral("/media/a film.mkv"));
        QVERIFY(detectAndWait(w));
        QCOMPARE(ffmpeg.arguments(),
                 (QStringList{"-i", "/media/a film.mkv", "-an", "-sn", "-dn", "-vf",
                              "split[scan][out];[scan]select='gt(scene,0.50)',showinfo,nullsink;[out]null", "-vsync",
                              "vfr", "-f", "null", "-"}));
    }

    // ffmpeg's command line is readable by every user of the computer: an
    // address with a password or a query value (a token, whatever its name)
    // is never put there; one without is detected as before.
    void addressesWithSecretsStayOffFfmpegsCommandLine_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("runs");
        QTest::newRow("user and password") << QStringLiteral("http://bob:Pw9@127.0.0.1:9/v.mp4") << false;
        QTest::newRow("token") << QStringLiteral("https://127.0.0.1:9/v.mp4?access_token=Tok9") << false;
        QTest::newRow("signed token by a name no list knows")
            << QStringLiteral("https://127.0.0.1:9/v.mp4?st=St9&x=1") << false;
        QTest::newRow("share password") << QStringLiteral("smb://alice:Pw9@127.0.0.1/videos/v.mp4") << false;
        QTest::newRow("plain address") << QStringLiteral("http://127.0.0.1:9/v.mp4") << true;
    }

    void addressesWithSecretsStayOffFfmpegsCommandLine()
    {
        QFETCH(QString, address);
        QFETCH(bool, runs);
        FakeFfmpeg ffmpeg;
        const PathOverride path(ffmpeg.folder());
        ChapterWidget w(nullptr);
        w.generateThumbnails(address);
        QVERIFY(detectAndWait(w));
        QCOMPARE(ffmpeg.arguments().contains(address), runs);
        if (!runs)
            QCOMPARE(sceneStatus(w), QStringLiteral("인증 정보(비밀번호나 토큰)가 담긴 주소는 장면 감지에 쓸 수 없습니다."));
    }

    void laterDetectionReplacesScenesOnly()
    {
        const QString file = withChapters(QStringLiteral("scene-named-chapter.nut"),
                                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=장면 x\n");
        QVERIFY(!file.isEmpty());
        MpvCore core;
        QVERIFY(core.initialize(0));
        QVERIFY(load(core, file));
        ChapterWidget w(&core);
        w.addBookmark(30.0);
        w.loadChapters();
        w.setDuration(100.0);
        w.generateThumbnails(file);

        FakeFfmpeg ffmpeg;
        const PathOverride path(ffmpeg.folder());
        ffmpeg.setOutput(showinfoLine("10") + showinfoLine("40"));
        QVERIFY(detectAndWait(w));
        QCOMPARE(entries(w), (QStringList{"장면 x@1", "장면 1@10", "북마크 00:30@30", "장면 2@40"}));

        // A second run replaces the first run's scenes; the chapter whose
        // title reads like a scene and the bookmark stay.
        ffmpeg.setOutput(showinfoLine("20"));
        QVERIFY(detectAndWait(w));
        QCOMPARE(entries(w), (QStringList{"장면 x@1", "장면 1@20", "북마크 00:30@30"}));
        // A run that finds nothing leaves the chapter and the bookmark.
        ffmpeg.setOutput(QByteArray());
        QVERIFY(detectAndWait(w));
        QCOMPARE(entries(w), (QStringList{"장면 x@1", "북마크 00:30@30"}));
        // Re-reading the engine's chapters drops scenes too.
        ffmpeg.setOutput(showinfoLine("50"));
        QVERIFY(detectAndWait(w));
        w.loadChapters();
        QCOMPARE(entries(w), (QStringList{"장면 x@1", "북마크 00:30@30"}));
    }

    // The real ffmpeg: the cuts of a clip are found; a long file without a
    // single cut and with a heavy sound track ends as "nothing found", not
    // as a failure of ffmpeg ("Too many packets buffered").
    void realFfmpegDetection_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QList<double>>("cuts");
        QTest::addColumn<QString>("status");
        QTest::newRow("hard cuts") << hardCuts() << 18.0 << QList<double>{6.0, 12.0}
                                   << QStringLiteral("장면 2개를 찾았습니다.");
        QTest::newRow("no cuts, heavy sound") << noCutsWithSound() << 60.0 << QList<double>{}
                                              << QStringLiteral("장면 전환을 찾지 못했습니다.");
    }
    void realFfmpegDetection()
    {
        QFETCH(QString, file);
        QFETCH(double, duration);
        QFETCH(QList<double>, cuts);
        QFETCH(QString, status);
        QVERIFY(!file.isEmpty());
        QVERIFY2(!ProgramLocator::locate(QStringLiteral("ffmpeg")).isEmpty(), "ffmpeg is needed");
        ChapterWidget w(nullptr);
        w.setDuration(duration);
        w.generateThumbnails(file);
        QSignalSpy changed(&w, &ChapterWidget::chaptersChanged);
        QVERIFY(detectAndWait(w));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(sceneStatus(w), status);
        const auto &found = w.chapters();
        QCOMPARE(found.size(), cuts.size());
        for (int i = 0; i < cuts.size(); ++i) {
            QCOMPARE(found.at(i).title, QStringLiteral("장면 %1").arg(i + 1));
            QVERIFY2(qAbs(found.at(i).time - cuts.at(i)) < 0.15, qPrintable(QString::number(found.at(i).time)));
            QVERIFY(!found.at(i).isBookmark);
        }
    }

    void missingOrBrokenFfmpegRestoresTheButton()
    {
        QTemporaryDir empty;
        ChapterWidget w(nullptr);
        w.setDuration(1500.0);
        w.generateThumbnails(QStringLiteral("/media/film.mkv"));
        {
            const PathOverride path(empty.path());
            QVERIFY(detectAndWait(w));
            QCOMPARE(sceneStatus(w), ProgramLocator::notFoundMessage(QStringLiteral("ffmpeg")));
            QVERIFY(w.chapters().isEmpty());
        }
        // A file by that name that cannot be run never reports an end of
        // its own: the button still comes back.
        QFile broken(empty.filePath(QStringLiteral("ffmpeg")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("\x7f" "ELF not really");
        broken.close();
        broken.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const PathOverride path(empty.path());
        QVERIFY(detectAndWait(w));
        QCOMPARE(detectButton(w)->text(), QStringLiteral("🤖  AI 장면 자동 감지"));
        QVERIFY(sceneStatus(w).startsWith(QStringLiteral("ffmpeg을 실행할 수 없습니다")));
        QVERIFY(w.chapters().isEmpty());
        QVERIFY(!w.isDetectingScenes());
    }

    void sceneProgressText_data()
    {
        QTest::addColumn<double>("done");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 30.0 << 60.0 << QStringLiteral("분석 중... 00:30 / 01:00 (50%)");
        QTest::newRow("length unknown") << 30.0 << 0.0 << QStringLiteral("분석 중... 00:30");
        QTest::newRow("past the end") << 61.0 << 60.0 << QStringLiteral("분석 중... 01:01 / 01:00 (100%)");
        // ffmpeg's largest position on a one-second file: the percentage is
        // far past any int.
        QTest::newRow("far past the end") << (99999.0 * 3600 + 59 * 60 + 59) << 1.0
                                          << QStringLiteral("분석 중... 99999:59:59 / 00:01 (100%)");
    }

    void sceneProgressText()
    {
        QFETCH(double, done);
        QFETCH(double, duration);
        QFETCH(QString, text);
        QCOMPARE(ChapterWidget::sceneProgressText(done, duration), text);
    }

    void detectionShowsProgressAndStops()
    {
        FakeFfmpeg ffmpeg;
        const PathOverride path(ffmpeg.folder());
        ChapterWidget w(nullptr);
        w.setDuration(60.0);
        w.generateThumbnails(QStringLiteral("/media/film.mkv"));
        ffmpeg.setBlocking(true);
        ffmpeg.setOutput(showinfoLine("45") + "frame=  750 fps=0.0 time=00:00:30.00 bitrate=N/A speed=24x\r");

        // Progress shows while the run goes on.
        detectButton(w)->click();
        QVERIFY(!detectButton(w)->isEnabled());
        QCOMPARE(detectButton(w)->text(), QStringLiteral("🔍  분석 중..."));
        QTRY_COMPARE_WITH_TIMEOUT(sceneStatus(w), QStringLiteral("분석 중... 00:30 / 01:00 (50%)"), kEventPatienceMs);

        // Restarting drops the first run: its scene at 45 s never shows.
        ffmpeg.setBlocking(false);
        ffmpeg.setOutput(showinfoLine("7"));
        w.detectScenes(w.mediaFilePath());
        QTRY_VERIFY_WITH_TIMEOUT(!w.isDetectingScenes(), kEventPatienceMs);
        QCOMPARE(entries(w), QStringList{"장면 1@7"});

        // Leaving the file ends a run; so does the cancel button and leaving
        // the page.
        ffmpeg.setBlocking(true);
        ffmpeg.setOutput(showinfoLine("45"));
        detectButton(w)->click();
        QVERIFY(w.isDetectingScenes());
        w.generateThumbnails(QStringLiteral("/media/other.mkv"));
        QVERIFY(!w.isDetectingScenes());
        QVERIFY(detectButton(w)->isEnabled());

        detectButton(w)->click();
        QVERIFY(w.isDetectingScenes());
        w.findChild<QPushButton *>(QStringLiteral("btnCancelDetect"))->click();
        QVERIFY(!w.isDetectingScenes());
        QCOMPARE(sceneStatus(w), QStringLiteral("장면 감지를 취소했습니다."));

        // None of the stopped runs added a scene.
        QCOMPARE(entries(w), QStringList{"장면 1@7"});

        // Leaving the page (another tab) lets the run go on; its scenes
        // arrive while the page is hidden.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        detectButton(w)->click();
        QVERIFY(w.isDetectingScenes());
        w.hide();
        QVERIFY(w.isDetectingScenes());
        QVERIFY(!detectButton(w)->isEnabled());
        ffmpeg.setBlocking(false);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isDetectingScenes(), kEventPatienceMs);
        QCOMPARE(entries(w), QStringList{"장면 1@45"});
        QCOMPARE(sceneStatus(w), QStringLiteral("장면 1개를 찾았습니다."));
    }

    // In a low tool panel the page scrolls. Starting a detection with a
    // click leaves the page where it was, with the progress and 취소 in
    // view, and so does its end; it never jumps to the page's bottom.
    void detectionKeepsItsProgressInView()
    {
        FakeFfmpeg ffmpeg;
        const PathOverride path(ffmpeg.folder());
        QWidget panel;
        auto *layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *w = new ChapterWidget(nullptr, &panel);
        layout->addWidget(w);
        panel.resize(921, 220);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        w->setDuration(60.0);
        w->generateThumbnails(QStringLiteral("/media/film.mkv"));
        ffmpeg.setBlocking(true);
        ffmpeg.setOutput(showinfoLine("12"));

        QScrollArea *page = nullptr;
        for (QScrollArea *area : w->findChildren<QScrollArea *>()) {
            if (area->objectName() != QLatin1String("chapterStripScroll"))
                page = area;
        }
        QVERIFY(page);
        QVERIFY2(page->verticalScrollBar()->maximum() > 0, "the page must be taller than the panel");
        auto *cancel = w->findChild<QPushButton *>(QStringLiteral("btnCancelDetect"));
        const auto inView = [page](QWidget *widget) {
            const QRect shown(widget->mapTo(page->viewport(), QPoint(0, 0)), widget->size());
            return widget->isVisible() && page->viewport()->rect().contains(shown);
        };

        // A click gives the button the focus before it acts.
        detectButton(*w)->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(detectButton(*w), Qt::LeftButton);
        QVERIFY(w->isDetectingScenes());
        QCOMPARE(page->verticalScrollBar()->value(), 0);
        QVERIFY(inView(cancel));
        QVERIFY(inView(w->findChild<QLabel *>(QStringLiteral("sceneStatus"))));

        ffmpeg.setBlocking(false);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isDetectingScenes(), kEventPatienceMs);
        QCOMPARE(page->verticalScrollBar()->value(), 0);
        QVERIFY(inView(detectButton(*w)));
    }

    // Where entries crowd, the current entry's labels are drawn alone: the
    // one just before it is left out, not drawn over it.
    void timelineCurrentLabelsStandAlone()
    {
        ChapterTimeline timeline;
        timeline.resize(1100, 60);
        ChapterWidget::Chapter chapter;
        chapter.time = 10.0;
        chapter.title = QStringLiteral("본편");
        ChapterWidget::Chapter bookmark;
        bookmark.time = 11.0;
        bookmark.title = QStringLiteral("북마크 00:11");
        bookmark.isBookmark = true;
        timeline.setChapters({chapter, bookmark}, 40.0);
        timeline.setPosition(15.0); // the bookmark is current
        const QImage image = timeline.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const int currentX = timeline.xForTime(11.0);
        const QColor background = image.pixelColor(QPoint(1000, 8) * ratio);
        int current = 0;
        int other = 0;
        for (int y = int(2 * ratio); y < int(28 * ratio); ++y) {
            for (int x = int((currentX - 45) * ratio); x < int((currentX + 45) * ratio); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (near(c, background, 24))
                    continue;
                if (near(c, QColor(0, 200, 180), 60) && c.green() > c.red() + 60)
                    ++current;
                else if (std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12 && c.red() > 60)
                    ++other; // the grey of a label that is not current
            }
        }
        QVERIFY(current > 20);
        QCOMPARE(other, 0);
    }

    void timelineClicksSeekWithinTheFile_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("x");
        QTest::addColumn<double>("expected");
        // The bar is 220 px wide: the track runs from x 10 to 210.
        QTest::newRow("left of the track") << 100.0 << 3 << 0.0;
        QTest::newRow("middle") << 100.0 << 110 << 50.0;
        QTest::newRow("right of the track") << 100.0 << 218 << 100.0;
        QTest::newRow("no duration") << 0.0 << 150 << 0.0;
    }

    void timelineClicksSeekWithinTheFile()
    {
        QFETCH(double, duration);
        QFETCH(int, x);
        QFETCH(double, expected);
        ChapterWidget w(nullptr);
        w.addBookmark(20.0);
        w.setDuration(duration);
        auto *timeline = w.findChild<ChapterTimeline *>();
        QVERIFY(timeline);
        timeline->resize(220, 60);
        QSignalSpy seek(&w, &ChapterWidget::seekRequested);
        QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(x, 40));
        QCOMPARE(seek.count(), 1);
        QCOMPARE(seek.at(0).at(0).toDouble(), expected);
    }

    void stripClicksPickTiles_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("expected");
        // 520 px, three tiles: [72,192) [200,320) [328,448).
        QTest::newRow("first tile") << 3 << 72 << 0;
        QTest::newRow("last pixel of the first") << 3 << 191 << 0;
        QTest::newRow("gap") << 3 << 195 << -1;
        QTest::newRow("second tile") << 3 << 200 << 1;
        QTest::newRow("third tile") << 3 << 447 << 2;
        QTest::newRow("right of the row") << 3 << 460 << -1;
        QTest::newRow("left of the row") << 3 << 40 << -1;
        QTest::newRow("empty strip") << 0 << 260 << -1;
    }

    void stripClicksPickTiles()
    {
        QFETCH(int, entries);
        QFETCH(int, x);
        QFETCH(int, expected);
        ChapterWidget w(nullptr);
        for (int i = 0; i < entries; ++i)
            w.addBookmark(10.0 * (i + 1));
        auto *strip = w.findChild<ThumbnailStrip *>();
        QVERIFY(strip);
        strip->resize(520, 96);
        QSignalSpy seek(&w, &ChapterWidget::seekRequested);
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x, 30));
        if (expected < 0) {
            QCOMPARE(seek.count(), 0);
        } else {
            QCOMPARE(seek.count(), 1);
            QCOMPARE(seek.at(0).at(0).toDouble(), w.chapters().at(expected).time);
        }
    }

    void positionMarksTheCurrentEntry()
    {
        ChapterWidget w(nullptr);
        w.show(); // a page out of sight keeps positions for later
        w.addBookmark(10.0);
        w.addBookmark(20.0);
        auto *strip = w.findChild<ThumbnailStrip *>();
        w.onPositionChanged(5.0);
        QCOMPARE(strip->currentIndex(), -1);
        w.onPositionChanged(10.0);
        QCOMPARE(strip->currentIndex(), 0);
        w.onPositionChanged(19.9);
        QCOMPARE(strip->currentIndex(), 0);
        w.onPositionChanged(25.0);
        QCOMPARE(strip->currentIndex(), 1);
        // A new entry before the position moves the mark with the list.
        w.addBookmark(15.0);
        QCOMPARE(strip->currentIndex(), 2);
        // The bookmark button takes the last reported position.
        w.findChild<QPushButton *>(QStringLiteral("btnAdd"))->click();
        QCOMPARE(w.chapters().last().time, 25.0);
    }

    // Out of sight (the tool panel closed, another page, a minimised window)
    // the timeline and the strip do no work for the positions that keep
    // coming, while a bookmark would still be taken where playback is; back
    // in sight they show the latest position.
    void outOfSightPageCatchesUp_data() { quenlark::test::addOutOfSightRows(); }

    void outOfSightPageCatchesUp()
    {
        using quenlark::test::OutOfSight;
        QFETCH(OutOfSight, way);
        ChapterWidget w(nullptr);
        w.resize(900, 500);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setDuration(60.0);
        for (double at : {10.0, 20.0, 30.0, 40.0})
            w.addBookmark(at);
        auto *strip = w.findChild<ThumbnailStrip *>();
        auto *timeline = w.findChild<ChapterTimeline *>();
        w.onPositionChanged(12.0);
        QCOMPARE(strip->currentIndex(), 0);

        quenlark::test::putOutOfSight(w, way);
        quenlark::test::PaintCounter paints;
        strip->installEventFilter(&paints);
        timeline->installEventFilter(&paints);
        QVERIFY(quenlark::test::waitPastInterval(20)); // what was due before goes by
        paints.paints = 0;
        for (int report = 1; report <= 300; ++report)
            w.onPositionChanged(12.0 + report * 0.1); // up to 42 s
        QCOMPARE(w.position(), 42.0);
        QCOMPARE(strip->currentIndex(), 0);
        QVERIFY(quenlark::test::waitPastInterval(20));
        QCOMPARE(paints.paints, 0);

        quenlark::test::bringBack(w, way);
        QCOMPARE(strip->currentIndex(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(paints.paints > 0, kEventPatienceMs);
    }

    // Each tile shows the file's frame at its time, made by the real ffmpeg
    // in the background; made once, then taken from the cache.
    void tilesShowTheFramesOfTheirTimes()
    {
        const QString file = threeColours();
        QVERIFY(!file.isEmpty());
        CountingFfmpeg ffmpeg;
        QVERIFY2(ffmpeg.ok(), "ffmpeg is needed");

        ChapterWidget w(nullptr);
        w.resize(600, 400);
        w.setDuration(6.0);
        // The exact cut times: the frame at 2 s is the first green one.
        for (double t : {0.0, 2.0, 4.0})
            w.addBookmark(t);
        auto *strip = w.findChild<ThumbnailStrip *>();
        QVERIFY(strip);
        w.generateThumbnails(file);
        // A page nobody sees starts no ffmpeg.
        QVERIFY(waitPastInterval(0));
        QCOMPARE(ffmpeg.runs(), 0);

        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QList<QColor> expected{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
        for (int i = 0; i < 3; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(near(tileColour(*strip, i), expected.at(i)), kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnailer()->isBusy(), kEventPatienceMs);
        QCOMPARE(ffmpeg.runs(), 3);

        // Another file (a stream: no frames are made of it) drops the
        // pictures; coming back and a new entry at a known time take them
        // all from the cache.
        w.generateThumbnails(QStringLiteral("https://example.invalid/other.mkv"));
        QVERIFY(waitPastInterval(0));
        QVERIFY(!near(tileColour(*strip, 0), expected.at(0)));
        w.generateThumbnails(file);
        w.addBookmark(2.0);
        const QList<QColor> four{expected.at(0), expected.at(1), expected.at(1), expected.at(2)};
        QCOMPARE(w.chapters().size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY(near(tileColour(*strip, i), four.at(i)));
        QVERIFY(waitPastInterval(0));
        QVERIFY(!w.thumbnailer()->isBusy());
        QCOMPARE(ffmpeg.runs(), 3);
    }

    // A frame past the end of the file, a missing file or a stream: the
    // tile keeps its placeholder and nothing is tried twice.
    void tilesWithoutAFrameKeepThePlaceholder_data()
    {
        QTest::addColumn<QString>("file"); // empty: the three-colour clip
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("runs");
        QTest::newRow("past the end") << "" << 60.0 << 1;
        QTest::newRow("missing file") << "/nonexistent/film.mkv" << 1.0 << 1;
        QTest::newRow("stream") << "https://example.invalid/film.mkv" << 1.0 << 0;
    }
    void tilesWithoutAFrameKeepThePlaceholder()
    {
        QFETCH(QString, file);
        QFETCH(double, time);
        QFETCH(int, runs);
        if (file.isEmpty())
            file = threeColours();
        CountingFfmpeg ffmpeg;
        QVERIFY2(ffmpeg.ok(), "ffmpeg is needed");
        ChapterWidget w(nullptr);
        w.resize(600, 400);
        w.addBookmark(time);
        w.generateThumbnails(file);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(ffmpeg.runs(), runs, kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnailer()->isBusy(), kEventPatienceMs);
        auto *strip = w.findChild<ThumbnailStrip *>();
        QVERIFY(near(tileColour(*strip, 0), QColor(34, 34, 34), 2));
        // Scrolling, resizing or another change asks again: nothing new runs.
        w.addBookmark(time + 100.0);
        w.removeBookmark(1);
        QVERIFY(waitPastInterval(0));
        QVERIFY(!w.thumbnailer()->isBusy());
        QCOMPARE(ffmpeg.runs(), runs);
    }

    // More tiles than the page is wide: the row scrolls instead of losing
    // its ends, and the last tile can be reached and clicked.
    void overfullStripScrolls()
    {
        ChapterWidget w(nullptr);
        for (int i = 0; i < 30; ++i)
            w.addBookmark(10.0 * (i + 1));
        w.resize(520, 500);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *scroll = w.findChild<QScrollArea *>(QStringLiteral("chapterStripScroll"));
        QVERIFY(scroll);
        auto *strip = w.findChild<ThumbnailStrip *>();
        QCOMPARE(scroll->widget(), strip);
        QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        QVERIFY(scroll->horizontalScrollBar()->isVisible());
        // The tiles are whole: the first starts inside the row.
        QVERIFY(strip->tileLeft(0) >= 0);
        QVERIFY(strip->tileLeft(29) + ThumbnailStrip::TileWidth <= strip->width());
        // The bar does not cover the captions.
        QVERIFY(scroll->viewport()->height() >= strip->height());

        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
        const QPoint last = strip->mapTo(scroll->viewport(), QPoint(strip->tileLeft(29) + 60, 30));
        QVERIFY(scroll->viewport()->rect().contains(last));
        QSignalSpy seek(&w, &ChapterWidget::seekRequested);
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->tileLeft(29) + 60, 30));
        QCOMPARE(seek.count(), 1);
        QCOMPARE(seek.at(0).at(0).toDouble(), 300.0);
    }

    // The position ffmpeg reports while detecting follows the file, also
    // where no cut is found, so the page can show how far it has got.
    void reportedPositionFollowsTheFile()
    {
        const QString file = noCutsWithSound();
        QVERIFY(!file.isEmpty());
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(ProgramLocator::locate(QStringLiteral("ffmpeg")), ChapterWidget::sceneDetectArguments(file, 0.35));
        QVERIFY(ffmpeg.waitForFinished(kEventPatienceMs));
        const QString output = QString::fromLocal8Bit(ffmpeg.readAll());
        QCOMPARE(ffmpeg.exitCode(), 0);
        static const QRegularExpression time(QStringLiteral("time=(\\d+):(\\d{2}):(\\d{2}(?:\\.\\d+)?)"));
        double last = -1.0;
        for (auto it = time.globalMatch(output); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            last = m.captured(1).toInt() * 3600.0 + m.captured(2).toInt() * 60.0 + m.captured(3).toDouble();
        }
        QVERIFY2(last >= 59.0, qPrintable(output.right(400)));
    }
};

QUENLARK_TEST_MAIN(TestChapterWidget)
#include "tst_chapterwidget.moc"
