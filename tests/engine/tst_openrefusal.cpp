// What libmpv is about to open, judged before it opens it, whichever way it
// got there: an address too long for any request behind any wrapper, a pipe
// or a device that would hold libmpv's reading for good, and a list libmpv
// has opened already in this open. Against real libmpv and a loopback HTTP
// server; a refused entry ends with its reason and the playlist goes on.
#include "engine/LongAddressRefusal.h"
#include "engine/MpvCore.h"
#include "engine/OpenRefusal.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include <sys/stat.h>

using quenlark::test::kEventPatienceMs;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::MediaFixtures;

namespace {

constexpr std::size_t kLimit = LongAddressRefusal::kLongestAddressBytes;

std::string repeated(std::size_t count, char c = 'A')
{
    return std::string(count, c);
}

// "%N%" followed by the N bytes: an edit-list value of any bytes.
std::string counted(const std::string &value)
{
    return '%' + std::to_string(value.size()) + '%' + value;
}

QStringList filesOf(const QList<QList<QVariant>> &emitted)
{
    QStringList files;
    for (const QList<QVariant> &arguments : emitted)
        files << arguments.at(0).toString();
    return files;
}

} // namespace

class TestOpenRefusal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { quenlark::test::useHeadlessVideo(); }

    // What an address opens after its wrappers is judged, whatever the
    // protocol; local files and data are no addresses.
    void wrappedAddressesAreJudgedByWhatTheyOpen_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("refused");
        const std::string host = "http://127.0.0.1:9/";
        const std::string longPath = repeated(17 * 1024 * 1024);
        const auto row = [](const char *name, const std::string &address, bool refused) {
            QTest::newRow(name) << QByteArray::fromStdString(address) << refused;
        };
        row("http, 17 MB", host + longPath, true);
        row("http, at the limit", host + repeated(kLimit - host.size()), false);
        row("http, a byte over", host + repeated(kLimit + 1 - host.size()), true);
        for (const char *protocol : {"sftp", "rist", "srtp", "gopher", "ipfs", "httpproxy", "rtmpts", "dvb"})
            row(protocol, std::string(protocol) + "://127.0.0.1/" + repeated(kLimit), true);
        row("ffmpeg://http, 17 MB", "ffmpeg://" + host + longPath, true);
        row("lavf://http, 17 MB", "lavf://" + host + longPath, true);
        row("ffmpeg://, at the limit behind it", "ffmpeg://" + host + repeated(kLimit - host.size()), false);
        row("ffmpeg://, a byte over behind it", "ffmpeg://" + host + repeated(kLimit + 1 - host.size()), true);
        row("ffmpeg://, libavformat's own protocols", "ffmpeg://async:cache:" + host + repeated(kLimit), true);
        row("ffmpeg://, a long local path", "ffmpeg:///tmp/" + repeated(kLimit * 2, 'l'), false);
        row("edl://, one long part", "edl://" + host + longPath, true);
        row("edl://, a long part after short ones",
            "edl://" + host + "a.mp4,0,5;" + host + "b.mp4;" + counted(host + longPath + ",;x") + ",title=t", true);
        row("edl://, a long init segment", "edl://!mp4_dash,init=" + counted(host + longPath) + ";" + host + "a.mp4",
            true);
        row("edl://, named file parameter", "edl://start=3,file=" + host + longPath, true);
        row("edl://, a new stream with a long part", "edl://" + host + "a.mp4;!new_stream;" + host + longPath, true);
        std::string manyShort = "edl://";
        for (int i = 0; i < 400; ++i)
            manyShort += host + "part" + std::to_string(i) + ".mp4,0,1;";
        row("edl://, many short parts", manyShort, false);
        row("edl://, a local file and a long unknown parameter", "edl:///music/a.mp3,x=" + longPath, false);
        row("edl://, a count libmpv reads another way", "edl://%0x20%" + host + longPath, true);
        row("edl://, a long part behind a comment", "edl://#;" + host + longPath, true);
        row("slice://", "slice://0-100@" + host + longPath, true);
        row("ytdl://ffmpeg://", "ytdl://ffmpeg://" + host + longPath, true);
        row("archive://", "archive://http%3A%2F%2F127.0.0.1%2F" + longPath + "|/inner.mp3", true);
        std::string deep = host + longPath;
        for (int i = 0; i < 12; ++i)
            deep = "ytdl://" + deep;
        row("wrapped deeper than read", deep, true);
        row("memory:// data", "memory://" + longPath, false);
        row("hex:// data", "hex://" + repeated(kLimit * 2, 'a'), false);
        row("a long local path", "/music/" + repeated(kLimit * 2, 'l'), false);
        row("file:// path", "file:///music/" + repeated(kLimit * 2, 'l'), false);
    }

    void wrappedAddressesAreJudgedByWhatTheyOpen()
    {
        QFETCH(QByteArray, address);
        QFETCH(bool, refused);
        QCOMPARE(LongAddressRefusal::refuses(std::string_view(address.constData(), std::size_t(address.size()))),
                 refused);
        QCOMPARE(LongAddressRefusal::refuses(QString::fromUtf8(address)), refused);
    }

    // Long addresses behind wrappers, handed to libmpv: refused at their
    // turn with the reason, no server asked, the next entry plays.
    void wrappedLongAddressesEndWithTheirReason_data()
    {
        QTest::addColumn<QString>("wrapper");
        QTest::newRow("ffmpeg://") << "ffmpeg://";
        QTest::newRow("lavf://") << "lavf://";
        QTest::newRow("edl://") << "edl://";
        QTest::newRow("slice://") << "slice://0-10@";
        QTest::newRow("none") << "";
    }

    void wrappedLongAddressesEndWithTheirReason()
    {
        QFETCH(QString, wrapper);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        const QString address = wrapper + server.baseUrl().toString() + QLatin1Char('/')
                                + QString(17 * 1024 * 1024, QLatin1Char('A')) + QStringLiteral(".mp4");
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QVERIFY(core.loadFile(address));
        QVERIFY(core.loadFile(MediaFixtures::clip(), true));
        QVERIFY(loaded.wait(kEventPatienceMs));
        QCOMPARE(loaded.last().at(0).toString(), MediaFixtures::clip());
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.first().at(0).toString() == address);
        QCOMPARE(failed.first().at(1).toString(), LongAddressRefusal::reason());
        for (const auto &request : server.requests())
            QVERIFY2(!request.path.startsWith(QStringLiteral("/AAAA")), "the server was asked for the address");
    }

    // libmpv lists a folder itself: a pipe (which would hold its reading
    // for good) and a link to a device among its files are refused with
    // their reasons, and the files after them play.
    void pipesAndDevicesLibmpvFindsAreRefused()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QFile::copy(MediaFixtures::clip(), dir.filePath(QStringLiteral("1.mp4"))));
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("2.mp4"))).constData(), 0600) == 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("3.mp4"))));
        QVERIFY(QFile::copy(MediaFixtures::clip2(), dir.filePath(QStringLiteral("4.mp4"))));
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QVERIFY(core.loadFile(dir.path()));
        QVERIFY(loaded.wait(kEventPatienceMs));
        core.command({QStringLiteral("playlist-next")});
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 2, kEventPatienceMs);
        QCOMPARE(filesOf(loaded), (QStringList{dir.filePath(QStringLiteral("1.mp4")), dir.filePath(QStringLiteral("4.mp4"))}));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, kEventPatienceMs);
        QCOMPARE(filesOf(failed), (QStringList{dir.filePath(QStringLiteral("2.mp4")), dir.filePath(QStringLiteral("3.mp4"))}));
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("일반 파일이 아닌 파이프(FIFO)임"));
        QCOMPARE(failed.at(1).at(1).toString(), QStringLiteral("일반 파일이 아닌 장치 파일임"));
    }

    // Lists libmpv opens itself (on a server) that name each other: each is
    // opened once; the one met again ends with its reason and, repeat being
    // off, the playlist ends after the clips instead of going round.
    void listsLibmpvOpensAreOpenedOncePerPlaylist()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        const QString base = server.baseUrl().toString();
        for (const QString &clip : {MediaFixtures::clip(), MediaFixtures::clip2()}) {
            QFile file(clip);
            QVERIFY(file.open(QIODevice::ReadOnly));
            server.route("GET", QLatin1Char('/') + QFileInfo(clip).fileName(), file.readAll(), "video/mp4");
        }
        const QString first = base + QLatin1Char('/') + QFileInfo(MediaFixtures::clip()).fileName();
        const QString second = base + QLatin1Char('/') + QFileInfo(MediaFixtures::clip2()).fileName();
        server.route("GET", QStringLiteral("/a.m3u"), ("#EXTM3U\n" + first + '\n' + base + "/b.m3u\n").toUtf8(),
                     "audio/x-mpegurl");
        server.route("GET", QStringLiteral("/b.m3u"), ("#EXTM3U\n" + second + '\n' + base + "/a.m3u\n").toUtf8(),
                     "audio/x-mpegurl");
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        // The clips play to their ends: a skip asked for as the first has
        // just loaded can end it as a failure of its own on a busy machine.
        const QString again = base + QStringLiteral("/a.m3u");
        const auto refusalsOfAgain = [&failed, &again] {
            QStringList reasons;
            for (const QList<QVariant> &failure : failed) {
                if (failure.at(0).toString() == again)
                    reasons << failure.at(1).toString();
            }
            return reasons;
        };
        QVERIFY(core.loadFile(again));
        QTRY_COMPARE_WITH_TIMEOUT(refusalsOfAgain().size(), 1, 4 * kEventPatienceMs);
        QCOMPARE(refusalsOfAgain().first(), OpenRefusal::listOpenedAgainReason());
        QCOMPARE(filesOf(loaded), (QStringList{first, second}));
        QTRY_COMPARE_WITH_TIMEOUT(quenlark::test::mpvText(core, "idle-active"), QStringLiteral("yes"), 120000);
        QCOMPARE(filesOf(loaded), (QStringList{first, second}));
        QCOMPARE(refusalsOfAgain().size(), 1);

        // A new playlist may open the same list again.
        QVERIFY(core.loadFile(again));
        QTRY_VERIFY_WITH_TIMEOUT(loaded.size() >= 3, kEventPatienceMs);
        QCOMPARE(loaded.at(2).at(0).toString(), first);
    }
};

QUENLARK_TEST_MAIN(TestOpenRefusal)
#include "tst_openrefusal.moc"
