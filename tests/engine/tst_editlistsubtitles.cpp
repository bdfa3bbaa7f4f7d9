// Edit lists ("edl://..." and "# mpv EDL v0" files) make libmpv open the
// files they name itself: a subtitle among them passes the same bounds as one
// beside the video (cut, with the notice, the user's file untouched), or the
// list does not play and says why. Read as libmpv reads them.
#include "engine/EditList.h"
#include "engine/EditListSubtitles.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/SubtitleBounds.h"
#include "support/FileBytes.h"
#include "support/HeadlessEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using quenlark::test::kEventPatienceMs;
using quenlark::test::MediaFixtures;
using quenlark::test::mpvText;
using quenlark::test::readAll;
using quenlark::test::writeFile;

namespace {

// One event of 2 MB from 0 to 1 s, then a short one to the clip's end.
QByteArray longSubtitle()
{
    return "1\n00:00:00,000 --> 00:00:01,000\n" + QByteArray(2 * 1024 * 1024, 'x')
           + "\n\n2\n00:00:01,000 --> 00:00:02,000\nshort two\n";
}

// "%<bytes>%<name>": any name, as a list may hold it.
QByteArray part(const QString &name)
{
    return EditList::escaped(name.toUtf8());
}

// A list that plays the clip with `subtitle` beside it as a Korean track.
QByteArray listOf(const QByteArray &clip, const QByteArray &subtitle)
{
    return clip + ";!new_stream;!no_clip;!track_meta,lang=ko;" + subtitle;
}

QStringList names(const QList<EditList::Part> &parts)
{
    QStringList out;
    for (const EditList::Part &p : parts)
        out << QString::fromUtf8(p.name);
    return out;
}

} // namespace

class TestEditListSubtitles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        quenlark::test::useHeadlessVideo();
        QVERIFY(!MediaFixtures::clip().isEmpty());
    }

    // The files a list names, as libmpv finds them: the first parameter or
    // "file=", a "%n%" value holding any character, headers and comments
    // naming none; a list libmpv could read otherwise is not read at all.
    void partsAreReadAsLibmpvReadsThem_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("parts"); // empty with `readable` false: none read
        QTest::addColumn<bool>("readable");
        QTest::newRow("address") << QByteArray("a.mkv,10,20;b.srt") << QStringList{"a.mkv", "b.srt"} << true;
        QTest::newRow("file, headers and a comment")
            << QByteArray("# mpv EDL v0\n# c.srt;d.srt\n!new_stream\n!track_meta,lang=ko,title=t\na.mkv\n!global_tags,x=y\n")
            << QStringList{"a.mkv"} << true;
        QTest::newRow("named, out of place") << QByteArray("start=2,length=3,file=b.srt") << QStringList{"b.srt"} << true;
        QTest::newRow("escaped value with separators")
            << QByteArray("%13%x,y;z!\n#1.srt,5;b.srt") << QStringList{"x,y;z!\n#1.srt", "b.srt"} << true;
        QTest::newRow("escaped, rest is the next entry") << QByteArray("%1%abc.srt") << QStringList{"a", "bc.srt"}
                                                          << true;
        QTest::newRow("named and placed first") << QByteArray("a.srt,file=b.srt") << QStringList{"a.srt", "b.srt"}
                                                << true;
        QTest::newRow("empty") << QByteArray() << QStringList{} << true;
        QTest::newRow("octal length") << QByteArray("%010%0123456789") << QStringList{} << false;
        QTest::newRow("hexadecimal length") << QByteArray("%0x3%abc") << QStringList{} << false;
        QTest::newRow("length past the end") << QByteArray("%40%abc") << QStringList{} << false;
        QTest::newRow("unclosed length") << QByteArray("%3abc") << QStringList{} << false;
    }
    void partsAreReadAsLibmpvReadsThem()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, parts);
        QFETCH(bool, readable);
        const std::optional<QList<EditList::Part>> read = EditList::parts(text);
        QCOMPARE(read.has_value(), readable);
        if (!read)
            return;
        QCOMPARE(names(*read), parts);
        // Each part replaced where it lies, the rest as it was.
        QList<std::pair<EditList::Part, QByteArray>> same;
        for (const EditList::Part &p : *read)
            same.append({p, p.name});
        const QByteArray rewritten = EditList::replaced(text, same);
        QCOMPARE(names(EditList::parts(rewritten).value()), parts);
    }

    // An edit list that names a subtitle with an event of megabytes, as an
    // address, as a file with names relative to it, as a list named by a
    // list, or with the subtitle in the list itself: libmpv shows the event
    // cut, the cut is told, the user's files stay as they were.
    void subtitleNamedByAListIsShownCut_data()
    {
        QTest::addColumn<QString>("form");
        for (const char *form : {"address", "file", "nested", "data"})
            QTest::newRow(form) << QString::fromLatin1(form);
    }
    void subtitleNamedByAListIsShownCut()
    {
        QFETCH(QString, form);
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(QFile::copy(MediaFixtures::clip(), clip));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("subs"))));
        const QString subtitle = dir.filePath(QStringLiteral("subs/other.srt"));
        QVERIFY(writeFile(subtitle, longSubtitle()));
        QString opened;
        if (form == QLatin1String("address")) {
            opened = QString::fromUtf8("edl://" + listOf(part(clip), part(subtitle)));
        } else if (form == QLatin1String("data")) {
            opened = QString::fromUtf8("edl://" + listOf(part(clip), EditList::escaped("memory://" + longSubtitle())));
        } else {
            opened = dir.filePath(QStringLiteral("movie.edl"));
            QVERIFY(writeFile(opened, "# mpv EDL v0\nclip.mp4\n!new_stream\n!no_clip\n!track_meta,lang=ko\nsubs/other.srt\n"));
            if (form == QLatin1String("nested")) {
                // A list in another folder, naming the first by its own relative name.
                QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("lists"))));
                const QString outer = dir.filePath(QStringLiteral("lists/outer.edl"));
                QVERIFY(writeFile(outer, "# mpv EDL v0\n../movie.edl\n"));
                opened = outer;
            }
        }
        const QByteArray listBytes = form == QLatin1String("file") ? readAll(opened) : QByteArray();

        MpvCore core;
        QVERIFY(core.initialize(0));
        core.setProperty(QStringLiteral("keep-open"), QStringLiteral("always"));
        QSignalSpy notices(&core, &MpvCore::errorOccurred);
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QVERIFY(core.loadFile(opened));
        QVERIFY(loaded.wait(kEventPatienceMs) || !loaded.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(mpvText(core, "sub-text").startsWith(QStringLiteral("xxxx")), kEventPatienceMs);
        QVERIFY(mpvText(core, "sub-text").size() <= SubtitleBounds::kMaxEventChars);
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), kEventPatienceMs);
        QVERIFY2(notices.first().at(0).toString().contains(QStringLiteral("너무 긴 대사")),
                 qPrintable(notices.first().at(0).toString()));
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(core, "sub-text"), QStringLiteral("short two"), kEventPatienceMs);
        QCOMPARE(readAll(subtitle), longSubtitle());
        if (!listBytes.isEmpty())
            QCOMPARE(readAll(opened), listBytes);
        QCOMPARE(core.currentPath(), opened);
    }

    // A list that names a subtitle over the limit, one at a network address,
    // something that is not a regular file, or lists nested without end:
    // nothing plays, and the failure says why.
    void listThatCannotBeBoundedIsRefused_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("reason");
        QTest::newRow("subtitle over the limit") << QStringLiteral("large")
                                                 << QStringLiteral("편집 목록의 자막을 불러올 수 없음: 자막 파일이 너무 커서");
        QTest::newRow("subtitle at an address") << QStringLiteral("address")
                                                << QStringLiteral("편집 목록의 자막을 불러올 수 없음: 네트워크 주소의 자막");
        QTest::newRow("a pipe") << QStringLiteral("pipe") << QStringLiteral("편집 목록이 일반 파일이 아닌 것을 가리킴");
        QTest::newRow("itself") << QStringLiteral("itself") << QStringLiteral("편집 목록이 너무 깊이 겹쳐 있음");
    }
    void listThatCannotBeBoundedIsRefused()
    {
        QFETCH(QString, form);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(QFile::copy(MediaFixtures::clip(), clip));
        QByteArray named;
        if (form == QLatin1String("large")) {
            QFile big(dir.filePath(QStringLiteral("big.srt")));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.write(longSubtitle()) > 0);
            QVERIFY(big.resize(SubtitleBounds::kMaxFileBytes + 1));
            named = "big.srt";
        } else if (form == QLatin1String("address")) {
            named = "http://127.0.0.1:9/other.srt";
        } else if (form == QLatin1String("pipe")) {
            QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.srt"))).constData(), 0600), 0);
            named = "pipe.srt";
        } else {
            named = "movie.edl";
        }
        const QString list = dir.filePath(QStringLiteral("movie.edl"));
        QVERIFY(writeFile(list, "# mpv EDL v0\n" + listOf("clip.mp4", EditList::escaped(named)) + "\n"));

        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        QVERIFY(core.loadFile(list));
        QVERIFY(failed.wait(kEventPatienceMs) || !failed.isEmpty());
        QCOMPARE(failed.first().at(0).toString(), list);
        QVERIFY2(failed.first().at(1).toString().startsWith(reason), qPrintable(failed.first().at(1).toString()));
    }

    // A list given as a subtitle would have libmpv open what it names.
    void listIsNoSubtitle()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath(QStringLiteral("movie.srt"));
        QVERIFY(writeFile(list, "# mpv EDL v0\nother.srt\n"));
        const SubtitleBounds::Prepared prepared = SubtitleBounds::prepare(list);
        QCOMPARE(prepared.verdict, SubtitleBounds::Prepared::Verdict::Refused);
        QVERIFY(prepared.reason.startsWith(QStringLiteral("편집 목록은 자막으로 불러오지 않습니다")));
    }
};

QUENLARK_TEST_MAIN(TestEditListSubtitles)
#include "tst_editlistsubtitles.moc"
