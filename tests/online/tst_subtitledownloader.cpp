// Online subtitles: the movie hash, the name query, the search's single
// fallback, saving only inside the video's folder, and translation through
// DeepL and Papago (chunked, fully translated, nothing written on failure),
// all against a loopback server speaking the services' protocols.
#include "base/SettingsStores.h"
#include "online/SubtitleDownloader.h"
#include "platform/SecretStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/SubtitleServiceData.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>

using quenlark::test::LoopbackHttpServer;
using quenlark::test::storeSecret;
using quenlark::test::subtitleHit;
using quenlark::test::subtitleSearchReply;

namespace {

// Returns true only when the file opens, is truncated, and every byte is written, so a short write
// fails the calling QVERIFY.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as an empty array, so comparing it with non-empty expected
// bytes fails rather than crashing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of one form field of an x-www-form-urlencoded body, decoded.
QString formField(const QByteArray &body, const QByteArray &name)
{
    // The name is matched together with its '=', so asking for "target" skips "target_lang=KO" and
    // finds only the exact field. The first match wins, and a missing field gives an empty string.
    // fromPercentEncoding leaves '+' as it is, which is why the DeepL test also checks that the
    // body holds no literal '+'.
    for (const QByteArray &pair : body.split('&')) {
        if (pair.startsWith(name + '='))
            return QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(name.size() + 1)));
    }
    return {};
}

} // namespace

// All tests share one loopback server and one temporary folder. init() resets the server's routes
// and its record of requests before each test function and each data row.
class TestSubtitleDownloader : public QObject
{
    Q_OBJECT

    LoopbackHttpServer server_;
    // Lives for the whole test case, so files made by one data row stay for the next unless the
    // test removes them.
    QTemporaryDir dir_;

    // The default name carries release tags, so the fallback name query has something to clean.
    // init() rewrites this file with 200000 bytes before every test.
    QString videoPath(const QString &name = QStringLiteral("Movie.Name.2019.1080p.BluRay.x264.mkv")) const
    {
        return dir_.filePath(name);
    }

    // Keeps the server's recorded order, so index 0 is the first request sent to that path.
    QList<LoopbackHttpServer::Request> requestsTo(const QString &path) const
    {
        QList<LoopbackHttpServer::Request> found;
        for (const auto &request : server_.requests())
            if (request.path == path)
                found << request;
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Started once. Every test reaches it through the base URL handed to the subtitle services
        // in init().
        QVERIFY(server_.start());
        QVERIFY(dir_.isValid());
    }

    void init()
    {
        // Routes and requests from an earlier test would otherwise answer or be counted in this
        // one.
        server_.clearRoutes();
        server_.clearRequests();
        // Points the subtitle services at this server before any downloader is built in the test.
        QVERIFY(quenlark::test::useLoopbackSubtitleServices(server_.baseUrl()));
        // 200000 bytes is above the 131072-byte minimum for a hash, so searches on the default
        // video send a hash query first; the emptyHash test checks that size in moviebytesize.
        QVERIFY(writeFile(videoPath(), QByteArray(200000, 'v')));
    }

    void movieHash_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("hash");
        // 131071 bytes is one short of the hashable minimum, so the hash is 0, which the test
        // turns into an empty string.
        QTest::newRow("one byte short of 128 KiB") << QByteArray(131071, '\x01') << QString();
        // With 131072 bytes, the first and last 64 KiB together cover the whole file. All-zero
        // words add nothing, so the hash is just the size, 0x20000.
        QTest::newRow("128 KiB of zeros") << QByteArray(131072, '\0') << QStringLiteral("0000000000020000");
        // Each of the 16384 eight-byte words read as unsigned is 2^64−1, so together they subtract
        // 16384 (0x4000) modulo 2^64: 0x20000 − 0x4000 = 0x1c000.
        QTest::newRow("128 KiB of 0xFF") << QByteArray(131072, '\xff') << QStringLiteral("000000000001c000");
        // The second eight-byte word is read little-endian as 0xf000000000000000. Added to the
        // size it gives f000000000020000, printed as unsigned hex with no minus sign.
        QTest::newRow("high bit set, no sign")
            << (QByteArray(8, '\0') + QByteArray::fromHex("00000000000000f0") + QByteArray(131072 - 16, '\0'))
            << QStringLiteral("f000000000020000");
    }

    void movieHash()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, hash);
        const QString path = dir_.filePath(QStringLiteral("hash.bin"));
        QVERIFY(writeFile(path, bytes));
        const SubtitleDownloader::MovieHash result = SubtitleDownloader::movieHash(path);
        // A zero hash stands for "no hash", so it is compared as an empty string instead of being
        // formatted.
        QCOMPARE(result.hash == 0 ? QString() : SubtitleDownloader::hashText(result.hash), hash);
        // The size is reported even when the file is too small to hash.
        QCOMPARE(result.size, qint64(bytes.size()));
        // A file that does not exist yields hash 0, the same as a file too small to hash.
        QCOMPARE(SubtitleDownloader::movieHash(dir_.filePath(QStringLiteral("missing.bin"))).hash, quint64(0));
    }

    void cleanName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("query");
        // Resolution, source and codec tags are dropped, and dots become spaces.
        QTest::newRow("release tags") << "Movie.Name.2019.1080p.BluRay.x264.mkv" << "Movie Name 2019";
        QTest::newRow("underscores and dashes") << "My_Show-S01E02.HDTV.mp4" << "My Show S01E02";
        // The extension is matched without regard to case.
        QTest::newRow("capital extension") << "Film.AVI" << "Film";
        // An extension it does not strip stays in the query as an ordinary word.
        QTest::newRow("other extension kept") << "clip.webm" << "clip webm";
        // Tags are dropped only as whole words, so "Dtsx" and "4kids" survive.
        QTest::newRow("tag inside a word stays") << "Dtsx.4kids.mkv" << "Dtsx 4kids";
    }

    void cleanName()
    {
        QFETCH(QString, fileName);
        QTEST(SubtitleDownloader::cleanName(fileName), "query");
    }

    void missingKeyEndsAtOnce()
    {
        // An empty stored key must stop the search before anything is sent.
        QVERIFY(storeSecret(SecretStore::OpenSubtitlesApiKey, QString()));
        SubtitleDownloader downloader;
        QSignalSpy errors(&downloader, &SubtitleDownloader::errorOccurred);
        downloader.search(videoPath(), {QStringLiteral("ko")});
        QVERIFY(errors.wait(30000));
        QCOMPARE(errors.at(0).at(0).toString(),
                 QStringLiteral("OpenSubtitles API 키가 설정되지 않았습니다.\n설정 → 자막 탭에서 API 키를 입력해 주세요."));
        // No request at all reaches the server when the key is missing.
        QVERIFY(server_.requests().isEmpty());
    }

    void emptyHashAnswerSendsExactlyOneNameQuery()
    {
        // Every search request gets an empty list, so the hash query finds nothing and the one
        // fallback also finds nothing.
        server_.route("GET", QStringLiteral("/api/v1/subtitles"), subtitleSearchReply({}));
        SubtitleDownloader downloader;
        QSignalSpy finished(&downloader, &SubtitleDownloader::searchFinished);
        // Two languages, to check that they are joined with a comma in the query.
        downloader.search(videoPath(), {QStringLiteral("ko"), QStringLiteral("en")});
        QVERIFY(finished.wait(30000));
        // The empty outcome arrives as searchFinished with an empty list, not as an error.
        QVERIFY(finished.at(0).at(0).value<QList<SubtitleResult>>().isEmpty());

        const auto requests = requestsTo(QStringLiteral("/api/v1/subtitles"));
        // Exactly two requests: the hash query and one name query, with no further retry.
        QCOMPARE(requests.size(), 2);
        const auto &hash = requests.at(0);
        QCOMPARE(hash.query.queryItemValue(QStringLiteral("moviebytesize")), QStringLiteral("200000"));
        // The hash is sent as 16 hex digits, zero padded, as hashText produces.
        QCOMPARE(hash.query.queryItemValue(QStringLiteral("moviehash")).size(), 16);
        QCOMPARE(hash.query.queryItemValue(QStringLiteral("languages"), QUrl::FullyDecoded), QStringLiteral("ko,en"));
        QCOMPARE(hash.headers.value("api-key"), QByteArray("os-key"));
        // The hash query carries the API key, user agent and JSON content type headers checked
        // here.
        QCOMPARE(hash.headers.value("user-agent"), QByteArray("Quenlark v4.5"));
        QCOMPARE(hash.headers.value("content-type"), QByteArray("application/json"));
        const auto &name = requests.at(1);
        // Checked on the raw target, so the encoding is pinned: spaces as %20, the comma as %2C,
        // and the parameters in this order.
        QVERIFY(name.target.contains("query=Movie%20Name%202019&languages=ko%2Cen&order_by=download_count"));
        QVERIFY(!name.query.hasQueryItem(QStringLiteral("moviehash")));
        // The name query is a plain GET with no content-type header.
        QVERIFY(!name.headers.contains("content-type"));
    }

    void smallFileSearchesWithoutHash()
    {
        const QString small = videoPath(QStringLiteral("small.mkv"));
        // One byte short of hashable, so the search skips the hash query.
        QVERIFY(writeFile(small, QByteArray(131071, 'x')));
        server_.route("GET", QStringLiteral("/api/v1/subtitles"),
                      subtitleSearchReply({subtitleHit(7, QStringLiteral("a.srt"), QStringLiteral("ko"), 3)}));
        SubtitleDownloader downloader;
        QSignalSpy finished(&downloader, &SubtitleDownloader::searchFinished);
        downloader.search(small, {QStringLiteral("ko")});
        QVERIFY(finished.wait(30000));
        const auto requests = requestsTo(QStringLiteral("/api/v1/subtitles"));
        QCOMPARE(requests.size(), 1);
        // Only languages and order_by are sent: no hash, no size and no name query. The route
        // returns a hit, so no fallback follows.
        QCOMPARE(requests.at(0).query.queryItems().size(), 2); // languages and order_by only
    }

    void resultsKeepServerOrderAndSkipUnusable()
    {
        // Four entries in this order: a good hit, one with an empty files list, one with no id,
        // and one whose id is the string "abc".
        server_.route("GET", QStringLiteral("/api/v1/subtitles"),
                      subtitleSearchReply({subtitleHit(101, QStringLiteral("first.srt"), QStringLiteral("ko"), 900),
                                   QJsonObject{{QStringLiteral("attributes"),
                                                QJsonObject{{QStringLiteral("files"), QJsonArray{}}}}},
                                   subtitleHit(QJsonValue::Undefined, QStringLiteral("noid.srt"), QStringLiteral("en"), 5),
                                   subtitleHit(QStringLiteral("abc"), QStringLiteral("second.srt"), QStringLiteral("en"), 10)}));
        SubtitleDownloader downloader;
        QSignalSpy finished(&downloader, &SubtitleDownloader::searchFinished);
        downloader.search(videoPath(), {QStringLiteral("ko")});
        QVERIFY(finished.wait(30000));
        const auto results = finished.at(0).at(0).value<QList<SubtitleResult>>();
        // The empty-files entry and the id-less entry are dropped. The string id is kept, so only
        // those two are unusable.
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.at(0).fileId, QStringLiteral("101"));
        QCOMPARE(results.at(0).downloadCount, 900);
        // The rating and hearing-impaired flag of the first hit are carried over from the
        // attributes subtitleHit builds for it.
        QCOMPARE(results.at(0).rating, 7.5);
        QVERIFY(results.at(0).hearingImpaired);
        // The server's order is kept and not re-sorted by download count: 900 comes before 10
        // because it came first.
        QCOMPARE(results.at(1).fileName, QStringLiteral("second.srt"));
    }

    void secondErrorEndsTheSearch()
    {
        LoopbackHttpServer::Response failure;
        failure.status = 500;
        // Every search request fails with 500, so both the hash query and its fallback fail.
        server_.route("GET", QStringLiteral("/api/v1/subtitles"), failure);
        SubtitleDownloader downloader;
        QSignalSpy errors(&downloader, &SubtitleDownloader::errorOccurred);
        downloader.search(videoPath(), {QStringLiteral("ko")});
        QVERIFY(errors.wait(30000));
        // The message gives the status in Korean, with no address.
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("자막 검색 실패: 서버가 요청을 처리하지 못했습니다 (HTTP 500)"));
        // The first failure still leads to the single name query. Only the second failure ends the
        // search with an error.
        QCOMPARE(requestsTo(QStringLiteral("/api/v1/subtitles")).size(), 2);
    }

    void staleReplyDoesNotDriveTheCurrentSearch()
    {
        LoopbackHttpServer::Response held;
        held.body = subtitleSearchReply({});
        held.contentType = "application/json";
        // Replies on this route send headers but hold the body until releaseHeld(), so the first
        // search is still waiting when the second starts.
        held.holdBody = true;
        server_.route("GET", QStringLiteral("/api/v1/subtitles"), held);
        const QString other = videoPath(QStringLiteral("Other.Film.mkv"));
        QVERIFY(writeFile(other, QByteArray(150000, 'o')));

        SubtitleDownloader downloader;
        QSignalSpy finished(&downloader, &SubtitleDownloader::searchFinished);
        downloader.search(videoPath(), {QStringLiteral("ko")});
        // Waits until the first hash request has arrived before starting the second search.
        QTRY_COMPARE(server_.requests().size(), 1);
        downloader.search(other, {QStringLiteral("ko")});
        // Both hash requests are now pending on the server, each with an empty answer.
        QTRY_COMPARE(server_.requests().size(), 2);

        // Replacing the route changes only later requests. Both held replies keep their empty
        // bodies, while the name query that follows gets this hit.
        server_.route("GET", QStringLiteral("/api/v1/subtitles"),
                      subtitleSearchReply({subtitleHit(5, QStringLiteral("other.srt"), QStringLiteral("ko"), 1)}));
        // The first search's empty answer now arrives too. It must not start a name query for the
        // first file or finish the current search.
        server_.releaseHeld();
        QVERIFY(finished.wait(30000));
        const auto requests = requestsTo(QStringLiteral("/api/v1/subtitles"));
        // A name query for the first file would make four requests here.
        QCOMPARE(requests.size(), 3); // both hash requests, then one name query: the current file's
        QCOMPARE(requests.at(2).query.queryItemValue(QStringLiteral("query")), QStringLiteral("Other Film"));
        // Only the current search reports a result, and only once.
        QCOMPARE(finished.size(), 1);
    }

    void downloadSavesOnlyInsideTheFolder_data()
    {
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<QString>("savedName");
        // Each name listed here is written into the folder before the download, with content that
        // must stay untouched.
        QTest::addColumn<QStringList>("already"); // the user's files in the folder
        QTest::newRow("plain") << "Movie.ko.srt" << "Movie.ko.srt" << QStringList();
        QTest::newRow("missing name") << "" << "subtitle.srt" << QStringList();
        // Only the last path part is kept, so the file lands in the folder.
        QTest::newRow("parent traversal") << "../../escape.srt" << "escape.srt" << QStringList();
        QTest::newRow("absolute path") << "/tmp/elsewhere.ass" << "elsewhere.ass" << QStringList();
        // Backslashes count as separators too, not just forward slashes.
        QTest::newRow("windows separators") << "..\\..\\win.srt" << "win.srt" << QStringList();
        // A name without a subtitle extension keeps its full text and gets ".srt" added.
        QTest::newRow("not a subtitle name") << "Movie.Name.2019.1080p.BluRay.x264.mkv"
                                             << "Movie.Name.2019.1080p.BluRay.x264.mkv.srt" << QStringList();
        // A name that is only dots gives no usable part, so the default name is used.
        QTest::newRow("only dots") << ".." << "subtitle.srt" << QStringList();
        // A taken name gets ".1" put before the extension, and ".2" after that, and so on.
        QTest::newRow("name taken") << "Movie.ko.srt" << "Movie.ko.1.srt" << QStringList{"Movie.ko.srt"};
        QTest::newRow("names taken") << "Movie.ko.srt" << "Movie.ko.2.srt"
                                     << QStringList{"Movie.ko.srt", "Movie.ko.1.srt"};
    }

    void downloadSavesOnlyInsideTheFolder()
    {
        QFETCH(QString, serverName);
        QFETCH(QString, savedName);
        QFETCH(QStringList, already);
        // The folder is two levels below the temporary folder, so a "../../" name that was not
        // stripped would still land inside the temporary folder, where the test would notice.
        const QString folder = dir_.filePath(QStringLiteral("videos/sub"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : already)
            QVERIFY(writeFile(QDir(folder).filePath(name), "the user's own"));
        // The download API answers with a link back to this same server and the name the server
        // chose.
        const QJsonObject link{{QStringLiteral("link"), server_.baseUrl().toString() + QStringLiteral("/file/1")},
                               {QStringLiteral("file_name"), serverName}};
        server_.route("POST", QStringLiteral("/api/v1/download"), QJsonDocument(link).toJson());
        server_.route("GET", QStringLiteral("/file/1"), QByteArray("1\n00:00:01,000 --> 00:00:02,000\n안녕\n"),
                      "application/x-subrip");
        SubtitleDownloader downloader;
        QSignalSpy done(&downloader, &SubtitleDownloader::downloadFinished);
        SubtitleResult result;
        result.fileId = QStringLiteral("4242");
        // Only fileId is set on the result, and that is all the POST below carries.
        downloader.download(result, folder);
        QVERIFY(done.wait(30000));
        const QString saved = done.at(0).at(0).toString();
        QCOMPARE(saved, QDir(folder).absoluteFilePath(savedName));
        QCOMPARE(readFile(saved), QByteArray("1\n00:00:01,000 --> 00:00:02,000\n안녕\n"));
        // A file of the user's is never replaced.
        for (const QString &name : already) {
            QCOMPARE(readFile(QDir(folder).filePath(name)), QByteArray("the user's own"));
            // Removed so that the next data row, which shares this folder, sees only its own
            // files.
            QFile::remove(QDir(folder).filePath(name));
        }

        const auto posts = requestsTo(QStringLiteral("/api/v1/download"));
        QCOMPARE(posts.size(), 1);
        // The id goes out as a JSON number even though fileId is text.
        QCOMPARE(posts.at(0).body, QByteArray("{\"file_id\":4242}"));
        const auto file = requestsTo(QStringLiteral("/file/1"));
        QCOMPARE(file.size(), 1);
        // The file link is fetched without the API key header.
        QVERIFY(!file.at(0).headers.contains("api-key")); // the key stays with the API
        // Removes the new file, so a later row's "plain" name is not already taken.
        QFile::remove(saved);
    }

    // A "subtitle" far larger than any subtitle is stopped, whether the server
    // names its size or not; nothing is left in the folder, and a file of the
    // same name that was there stays as it was.
    void oversizedDownloadIsRefused_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("size announced") << true;
        QTest::newRow("size not announced") << false;
    }
    void oversizedDownloadIsRefused()
    {
        QFETCH(bool, announced);
        // A folder of its own, so the listing below sees only this test's files.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString existing = folder.filePath(QStringLiteral("Big.srt"));
        QVERIFY(writeFile(existing, "1\n00:00:01,000 --> 00:00:02,000\nold\n"));
        const QJsonObject link{{QStringLiteral("link"), server_.baseUrl().toString() + QStringLiteral("/file/big")},
                               {QStringLiteral("file_name"), QStringLiteral("Big.srt")}};
        server_.route("POST", QStringLiteral("/api/v1/download"), QJsonDocument(link).toJson());
        LoopbackHttpServer::Response big;
        // One byte over the limit is enough to be refused.
        big.body = QByteArray(SubtitleDownloader::MaxSubtitleBytes + 1, 'x');
        big.contentType = "application/x-subrip";
        // Without Content-Length, the limit has to be caught while reading rather than from the
        // headers.
        big.omitContentLength = !announced;
        server_.route("GET", QStringLiteral("/file/big"), big);

        SubtitleDownloader downloader;
        QSignalSpy done(&downloader, &SubtitleDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &SubtitleDownloader::errorOccurred);
        // Fields in aggregate order: file id "7", empty names, zero count and rating, not hearing
        // impaired.
        downloader.download(SubtitleResult{QStringLiteral("7"), {}, {}, 0, 0, false}, folder.path());
        QVERIFY(errors.wait(30000));
        QCOMPARE(errors.at(0).at(0).toString(),
                 QStringLiteral("자막 파일 다운로드 실패: 파일이 20 MB보다 커서 자막 파일로 보이지 않아 받지 않았습니다."));
        // No downloadFinished is sent alongside the error.
        QVERIFY(done.isEmpty());
        // Hidden files are listed too, so a leftover partial file starting with a dot would also
        // fail this check.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Big.srt")});
        // The old file with the same name keeps its bytes, so a refused download does not touch
        // it.
        QCOMPARE(readFile(existing), QByteArray("1\n00:00:01,000 --> 00:00:02,000\nold\n"));
    }

    // The API key, the DeepL key and the Papago secret never follow a
    // redirect to another server: the second host hears nothing, and the
    // user is told why in Korean.
    void keysStayWithTheirServer_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("search") << "search" << QByteArray("GET") << "/api/v1/subtitles" << "자막 검색 실패: ";
        QTest::newRow("download link") << "download" << QByteArray("POST") << "/api/v1/download"
                                       << "자막 다운로드 링크 획득 실패: ";
        QTest::newRow("DeepL") << "deepl" << QByteArray("POST") << "/v2/translate" << "DeepL 번역 실패: ";
        QTest::newRow("Papago") << "papago" << QByteArray("POST") << "/v1/papago/n2mt" << "파파고 번역 실패: ";
    }
    void keysStayWithTheirServer()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, prefix);
        LoopbackHttpServer elsewhere;
        // A second server on another loopback address, so the redirect goes to a different host.
        // Port 0 lets the system pick a free port.
        QVERIFY(elsewhere.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        // If a request ever got here it would succeed, so an error can only come from refusing the
        // redirect.
        elsewhere.route(method, path, QByteArray("{}"));
        server_.route(method, path,
                      LoopbackHttpServer::redirect(elsewhere.baseUrl().resolved(QUrl(path)), method == "GET" ? 302 : 307));
        // One file per action, so the translate rows have a subtitle to send.
        const QString srt = dir_.filePath(QStringLiteral("keys-%1.srt").arg(action));
        QVERIFY(writeFile(srt, "1\n00:00:01,000 --> 00:00:02,000\nHello\n"));

        SubtitleDownloader downloader;
        QSignalSpy errors(&downloader, &SubtitleDownloader::errorOccurred);
        if (action == QLatin1String("search"))
            downloader.search(videoPath(), {QStringLiteral("ko")});
        else if (action == QLatin1String("download"))
            downloader.download(SubtitleResult{QStringLiteral("1"), {}, {}, 0, 0, false}, dir_.path());
        else if (action == QLatin1String("deepl"))
            downloader.translate(srt, QStringLiteral("ko"), QStringLiteral("deepl-key"), {}, {});
        else
            downloader.translate(srt, QStringLiteral("ko"), {}, QStringLiteral("id"), QStringLiteral("naver-secret"));
        QVERIFY(errors.wait(30000));
        // The error names the other host and port and says the credentials go only to the first
        // server's address.
        QCOMPARE(errors.at(0).at(0).toString(),
                 prefix + QStringLiteral("서버가 다른 서버(127.0.0.2:%1)로 넘기려 해 중단했습니다. "
                                         "인증 정보는 처음 주소의 서버에만 보냅니다.")
                              .arg(elsewhere.port()));
        // The first server got the request, so the test did reach the redirect.
        QVERIFY(!requestsTo(path).isEmpty());
        // The other host never saw a request, so no key was sent to it.
        QVERIFY(elsewhere.requests().isEmpty());
    }

    // A reply that is no answer of the service (a web page, bytes that are
    // no JSON, JSON of another shape) is said as such, not as an empty
    // result; an answer that holds an empty translation still is one.
    void unreadableRepliesAreSaid_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString unreadable = QStringLiteral("서버의 응답을 읽을 수 없습니다 (알 수 없는 형식)");
        // An HTML page like a login page, answered with status 200.
        const QByteArray page = "<html><body>Please sign in</body></html>";
        QTest::newRow("download link, web page") << "download" << page
                                                 << QStringLiteral("자막 다운로드 링크 획득 실패: ") + unreadable;
        // Valid JSON, but an array where an object is expected.
        QTest::newRow("download link, list") << "download" << QByteArray("[\"link\"]")
                                             << QStringLiteral("자막 다운로드 링크 획득 실패: ") + unreadable;
        QTest::newRow("DeepL, web page") << "deepl" << page << QStringLiteral("DeepL 번역 실패: ") + unreadable;
        // The translation entry uses "txt" instead of "text", so it is of another shape.
        QTest::newRow("DeepL, other shape") << "deepl" << QByteArray("{\"translations\": [{\"txt\": \"a\"}]}")
                                            << QStringLiteral("DeepL 번역 실패: ") + unreadable;
        // A well-formed answer with an empty text is reported as an empty result, not as an
        // unreadable reply.
        QTest::newRow("DeepL, empty text") << "deepl" << QByteArray("{\"translations\": [{\"text\": \"\"}]}")
                                           << QStringLiteral("DeepL 번역 결과가 비어 있습니다.");
        // Built with an explicit length of 9, because the leading NUL byte would otherwise end the
        // literal: 2 control bytes plus 7 letters.
        QTest::newRow("Papago, garbage") << "papago" << QByteArray("\x00\x01garbage", 9)
                                         << QStringLiteral("파파고 번역 실패: ") + unreadable;
        // A translation that kept no timing line is no subtitle: refused as
        // a download of one is.
        const QString untimed = QStringLiteral("시간이 붙은 자막 줄을 찾지 못했습니다");
        // Readable text with no SRT timing line is refused, as a download without one is.
        QTest::newRow("DeepL, no timed line")
            << "deepl" << QStringLiteral("{\"translations\": [{\"text\": \"번역됨\"}]}").toUtf8()
            << QStringLiteral("DeepL 번역 실패: 받은 내용에서 ") + untimed + QStringLiteral(".");
        QTest::newRow("Papago, no timed line")
            << "papago"
            << QStringLiteral("{\"message\": {\"result\": {\"translatedText\": \"번역됨\"}}}").toUtf8()
            << QStringLiteral("파파고 번역 실패: 받은 내용에서 ") + untimed + QStringLiteral(".");
    }
    void unreadableRepliesAreSaid()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // All three endpoints share the body of the row, so whichever action the row picks gets
        // it. The text/html type is the same for JSON bodies, so only the body decides.
        server_.route("POST", QStringLiteral("/api/v1/download"), body, "text/html");
        server_.route("POST", QStringLiteral("/v2/translate"), body, "text/html");
        server_.route("POST", QStringLiteral("/v1/papago/n2mt"), body, "text/html");
        const QString srt = dir_.filePath(QStringLiteral("unreadable-%1.srt").arg(action));
        QVERIFY(writeFile(srt, "1\n00:00:01,000 --> 00:00:02,000\nHello\n"));

        SubtitleDownloader downloader;
        QSignalSpy errors(&downloader, &SubtitleDownloader::errorOccurred);
        if (action == QLatin1String("download"))
            downloader.download(SubtitleResult{QStringLiteral("1"), {}, {}, 0, 0, false}, dir_.path());
        else if (action == QLatin1String("deepl"))
            downloader.translate(srt, QStringLiteral("ko"), QStringLiteral("deepl-key"), {}, {});
        else
            downloader.translate(srt, QStringLiteral("ko"), {}, QStringLiteral("id"), QStringLiteral("naver-secret"));
        QVERIFY(errors.wait(30000));
        QCOMPARE(errors.at(0).at(0).toString(), message);
        // No translated file at the path a success would use.
        QVERIFY(!QFile::exists(SubtitleDownloader::translatedPath(srt)));
        // The wildcard on both sides matches any file whose name contains this stem, hidden ones
        // included. Only the source may remain.
        QCOMPARE(QDir(dir_.path()).entryList({QStringLiteral("*unreadable-") + action + QLatin1Char('*')},
                                             QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(srt).fileName()}); // nothing written beside it, no leftover
    }

    // A service that sends the search round in circles: said in words, not
    // as Qt's error number.
    void searchRedirectLoopIsSaid()
    {
        const QUrl search = server_.baseUrl().resolved(QUrl(QStringLiteral("/api/v1/subtitles")));
        const QUrl other = server_.baseUrl().resolved(QUrl(QStringLiteral("/api/v1/other")));
        // The two routes point at each other, so following redirects never ends.
        server_.route("GET", QStringLiteral("/api/v1/subtitles"), LoopbackHttpServer::redirect(other));
        server_.route("GET", QStringLiteral("/api/v1/other"), LoopbackHttpServer::redirect(search));
        SubtitleDownloader downloader;
        QSignalSpy errors(&downloader, &SubtitleDownloader::errorOccurred);
        downloader.search(videoPath(), {QStringLiteral("ko")});
        QVERIFY(errors.wait(30000));
        // The loop is reported in Korean words, with no Qt error code.
        QCOMPARE(errors.at(0).at(0).toString(),
                 QStringLiteral("자막 검색 실패: 서버가 주소를 계속 다른 곳으로 넘겨 중단했습니다 (리디렉션 반복)"));
    }

    void downloadLinkMustBeHttp_data()
    {
        QTest::addColumn<QString>("link");
        // A local file link is refused, so it is never read and copied into the folder.
        QTest::newRow("file scheme") << "file:///etc/passwd";
        // An empty link gives the same message as a link with the wrong scheme.
        QTest::newRow("no link") << "";
        QTest::newRow("ftp") << "ftp://127.0.0.1/x.srt";
    }

    void downloadLinkMustBeHttp()
    {
        QFETCH(QString, link);
        server_.route("POST", QStringLiteral("/api/v1/download"),
                      QJsonDocument(QJsonObject{{QStringLiteral("link"), link},
                                                {QStringLiteral("file_name"), QStringLiteral("x.srt")}})
                          .toJson());
        SubtitleDownloader downloader;
        QSignalSpy errors(&downloader, &SubtitleDownloader::errorOccurred);
        downloader.download(SubtitleResult{QStringLiteral("1"), {}, {}, 0, 0, false}, dir_.path());
        QVERIFY(errors.wait(30000));
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("자막 다운로드 URL을 받지 못했습니다."));
        // The file name the API offered is never created.
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("x.srt"))));
    }

    void translatedPath_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        // .srt, .ass and .ssa are matched without case and replaced by "_ko.srt".
        QTest::newRow("srt in capitals") << "/v/movie.SRT" << "/v/movie_ko.srt";
        QTest::newRow("ass") << "/v/movie.ass" << "/v/movie_ko.srt";
        QTest::newRow("ssa") << "/v/movie.ssa" << "/v/movie_ko.srt";
        // Any other extension stays in the name, with "_ko.srt" added after it.
        QTest::newRow("other extension") << "/v/movie.vtt" << "/v/movie.vtt_ko.srt";
    }

    void translatedPath()
    {
        QFETCH(QString, source);
        QTEST(SubtitleDownloader::translatedPath(source), "output");
    }

    void deeplWinsEvenWhenItFails()
    {
        const QString srt = dir_.filePath(QStringLiteral("deepl.srt"));
        QVERIFY(writeFile(srt, "1\n00:00:01,000 --> 00:00:02,000\nHello\n"));
        LoopbackHttpServer::Response failure;
        failure.status = 500;
        server_.route("POST", QStringLiteral("/v2/translate"), failure);
        // Papago would succeed if asked, so an error below shows it was never tried.
        server_.route("POST", QStringLiteral("/v1/papago/n2mt"), QByteArray("{}"));
        SubtitleDownloader downloader;
        QSignalSpy errors(&downloader, &SubtitleDownloader::errorOccurred);
        // Both keys are given. DeepL is chosen, and its failure ends the translation.
        downloader.translate(srt, QStringLiteral("ko"), QStringLiteral("deepl-key"), QStringLiteral("id"),
                             QStringLiteral("secret"));
        QVERIFY(errors.wait(30000));
        // In Korean, without the address.
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("DeepL 번역 실패: 서버가 요청을 처리하지 못했습니다 (HTTP 500)"));
        // The failure does not fall back to Papago.
        QVERIFY(requestsTo(QStringLiteral("/v1/papago/n2mt")).isEmpty());
        // A failed translation writes no output file.
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("deepl_ko.srt"))));
    }

    void deeplRoundTripsEveryCharacter()
    {
        // Spaces, '+', '&', '=', '~', '_', '.', line ends and Korean all have to survive form
        // encoding.
        const QString text = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n안녕 a+b & c=d ~x_y.z\n\n2\n끝\n");
        const QString srt = dir_.filePath(QStringLiteral("chars.srt"));
        QVERIFY(writeFile(srt, text.toUtf8()));
        // An earlier translation sits at the default output name.
        QVERIFY(writeFile(dir_.filePath(QStringLiteral("chars_ko.srt")), "old translation"));
        const QString translated = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n번역\n됨\n");
        const QJsonObject reply{{QStringLiteral("translations"),
                                 QJsonArray{QJsonObject{{QStringLiteral("text"), translated}}}}};
        server_.route("POST", QStringLiteral("/v2/translate"), QJsonDocument(reply).toJson());
        SubtitleDownloader downloader;
        QSignalSpy done(&downloader, &SubtitleDownloader::translateFinished);
        downloader.translate(srt, QStringLiteral("ko"), QStringLiteral("deepl-key"), {}, {});
        QVERIFY(done.wait(30000));
        // An earlier translation stays; the new one takes the next free name.
        QCOMPARE(done.at(0).at(0).toString(), dir_.filePath(QStringLiteral("chars_ko.1.srt")));
        QCOMPARE(readFile(dir_.filePath(QStringLiteral("chars_ko.1.srt"))), translated.toUtf8());
        QCOMPARE(readFile(dir_.filePath(QStringLiteral("chars_ko.srt"))), QByteArray("old translation"));

        const auto requests = requestsTo(QStringLiteral("/v2/translate"));
        QCOMPARE(requests.size(), 1);
        const QByteArray body = requests.at(0).body;
        // Decoding the field gives back the exact source text, so each of those characters was
        // escaped.
        QCOMPARE(formField(body, "text"), text);
        // The language code goes to DeepL in capitals.
        QCOMPARE(formField(body, "target_lang"), QStringLiteral("KO"));
        // Spaces must be %20, not '+', which is what formField needs to decode them. Line ends
        // must be escaped too.
        QVERIFY(!body.contains('+') && !body.contains(' ') && !body.contains('\n'));
        QCOMPARE(requests.at(0).headers.value("authorization"), QByteArray("DeepL-Auth-Key deepl-key"));
        QCOMPARE(requests.at(0).headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    }

    // A subtitle from an older Korean program (CP949, CR LF) is sent as the
    // text the player shows, not as replacement characters.
    void translatesALegacyKoreanSubtitle()
    {
        const QString text = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n똠방각하 안녕\n");
        const QString srt = dir_.filePath(QStringLiteral("legacy.srt"));
        // The same text with CR LF line ends and CP949 bytes, as older Korean programs save it.
        QString crlf = text;
        crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        QVERIFY(writeFile(srt, QStringEncoder("windows-949").encode(crlf)));
        const QJsonObject reply{
            {QStringLiteral("translations"),
             QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n번역\n")}}}}};
        server_.route("POST", QStringLiteral("/v2/translate"), QJsonDocument(reply).toJson());
        SubtitleDownloader downloader;
        QSignalSpy done(&downloader, &SubtitleDownloader::translateFinished);
        downloader.translate(srt, QStringLiteral("ko"), QStringLiteral("deepl-key"), {}, {});
        QVERIFY(done.wait(quenlark::test::kEventPatienceMs));
        const auto requests = requestsTo(QStringLiteral("/v2/translate"));
        QCOMPARE(requests.size(), 1);
        // DeepL receives the decoded text with LF line ends, equal to the original string.
        QCOMPARE(formField(requests.at(0).body, "text"), text);
    }

    void papagoTranslatesALongTextWhole()
    {
        // About 20,000 characters in 300 blocks: several full pieces.
        QString text;
        // Each block is about 65 characters, so 300 blocks come to about 20,000.
        for (int i = 1; i <= 300; ++i)
            text += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%2,500\nLine number %1 of the subtitle text.\n\n")
                        .arg(i)
                        .arg(i % 60, 2, 10, QLatin1Char('0'));
        const QString srt = dir_.filePath(QStringLiteral("long.srt"));
        QVERIFY(writeFile(srt, text.toUtf8()));

        // The server "translates" by upper-casing what it receives.
        auto echo = connect(&server_, &LoopbackHttpServer::requestReceived, this,
                            [this](const LoopbackHttpServer::Request &request) {
                                if (request.path != QLatin1String("/v1/papago/n2mt"))
                                    return;
                                // The reply is trimmed, so an output equal to text.toUpper() also
                                // shows that whitespace at piece edges comes from the source, not
                                // from the reply.
                                const QString piece = formField(request.body, "text").toUpper().trimmed();
                                const QJsonObject reply{
                                    {QStringLiteral("message"),
                                     QJsonObject{{QStringLiteral("result"),
                                                  QJsonObject{{QStringLiteral("translatedText"), piece}}}}}};
                                server_.route("POST", QStringLiteral("/v1/papago/n2mt"), QJsonDocument(reply).toJson());
                            });
        SubtitleDownloader downloader;
        QSignalSpy done(&downloader, &SubtitleDownloader::translateFinished);
        QSignalSpy errors(&downloader, &SubtitleDownloader::errorOccurred);
        downloader.translate(srt, QStringLiteral("ko"), {}, QStringLiteral("client-id"), QStringLiteral("secret"));
        QVERIFY(done.wait(30000));
        // The echo is disconnected so it cannot re-route Papago in later tests.
        disconnect(echo);
        QVERIFY(errors.isEmpty());
        // The written file is the whole text in upper case: every piece came back, in order.
        QCOMPARE(readFile(done.at(0).at(0).toString()), text.toUpper().toUtf8());

        const auto requests = requestsTo(QStringLiteral("/v1/papago/n2mt"));
        // At least two requests, so the text really was split.
        QVERIFY(requests.size() >= 2);
        QString sent;
        for (const auto &request : requests) {
            const QString piece = formField(request.body, "text");
            // No piece sent is longer than the limit.
            QVERIFY(piece.size() <= SubtitleDownloader::PapagoChunkLimit);
            // Each piece names the same source and target languages and carries both credentials.
            QCOMPARE(formField(request.body, "source"), QStringLiteral("en"));
            QCOMPARE(formField(request.body, "target"), QStringLiteral("ko"));
            QCOMPARE(request.headers.value("x-naver-client-id"), QByteArray("client-id"));
            QCOMPARE(request.headers.value("x-naver-client-secret"), QByteArray("secret"));
            sent += piece;
        }
        // Joined in order, the sent pieces give back the text exactly, with nothing repeated or
        // lost.
        QCOMPARE(sent, text); // every block sent once, in order
        // Pieces end at block boundaries and are filled: at most one short piece.
        const int expected = int((text.size() + SubtitleDownloader::PapagoChunkLimit - 100)
                                 / (SubtitleDownloader::PapagoChunkLimit - 100));
        QVERIFY2(requests.size() <= expected, qPrintable(QString::number(requests.size())));
    }

    void chunksSplitAtBoundaries()
    {
        // A single line longer than the limit is still cut, never lost, and
        // never between the halves of a surrogate pair.
        const QString emoji = QStringLiteral("😀");
        // "a\n\n" is 3 units, then 7 x's, the emoji's 2 UTF-16 units and "yy": 14 in all. With a
        // limit of 8, the 8th unit of the x run is the emoji's high surrogate, so a cut there
        // would split the pair.
        const QString text = QStringLiteral("a\n\n") + QString(7, QLatin1Char('x')) + emoji + QStringLiteral("yy");
        const QStringList chunks = SubtitleDownloader::chunksForTranslation(text, 8);
        QCOMPARE(chunks.join(QString()), text);
        for (const QString &chunk : chunks) {
            QVERIFY(chunk.size() <= 8);
            // No piece is empty, and none ends on a high surrogate.
            QVERIFY(!chunk.isEmpty() && !chunk.back().isHighSurrogate());
        }
        // The cut falls at the blank line after "a" rather than filling the piece to 8.
        QCOMPARE(chunks.first(), QStringLiteral("a\n\n"));
    }

    // A text of megabytes without a line end (a subtitle of one event) is
    // cut piece by piece, each found within its own piece.
    void chunksOfAnUnbrokenText()
    {
        // 8 MiB with no line end, so no boundary can be found anywhere.
        const QString text(8 * 1024 * 1024, QLatin1Char('x'));
        const QStringList chunks = SubtitleDownloader::chunksForTranslation(text, 64);
        // 8·1024·1024 divides by 64, so every piece is exactly 64 long: 131072 pieces.
        QCOMPARE(chunks.size(), text.size() / 64);
        QCOMPARE(chunks.join(QString()), text);
    }

    void emptyResultWritesNoFile()
    {
        const QString srt = dir_.filePath(QStringLiteral("empty.srt"));
        QVERIFY(writeFile(srt, "1\n00:00:01,000 --> 00:00:02,000\nHi\n"));
        const QJsonObject reply{{QStringLiteral("translations"),
                                 QJsonArray{QJsonObject{{QStringLiteral("text"), QString()}}}}};
        server_.route("POST", QStringLiteral("/v2/translate"), QJsonDocument(reply).toJson());
        SubtitleDownloader downloader;
        QSignalSpy errors(&downloader, &SubtitleDownloader::errorOccurred);
        downloader.translate(srt, QStringLiteral("ko"), QStringLiteral("k"), {}, {});
        QVERIFY(errors.wait(30000));
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("DeepL 번역 결과가 비어 있습니다."));
        // An empty result writes no file.
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("empty_ko.srt"))));
    }

    void missingTranslationKeys_data()
    {
        QTest::addColumn<QString>("papagoId");
        QTest::addColumn<QString>("papagoSecret");
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("only the client id") << QStringLiteral("id") << QString();
        QTest::newRow("only the secret") << QString() << QStringLiteral("secret");
    }

    void missingTranslationKeys()
    {
        QFETCH(QString, papagoId);
        QFETCH(QString, papagoSecret);
        const QString srt = dir_.filePath(QStringLiteral("keys.srt"));
        // The content does not matter, since the keys are checked before the file is read or
        // anything is sent.
        QVERIFY(writeFile(srt, "1\n"));
        SubtitleDownloader downloader;
        QSignalSpy errors(&downloader, &SubtitleDownloader::errorOccurred);
        // No DeepL key, and a Papago pair that is empty or incomplete in each row.
        downloader.translate(srt, QStringLiteral("ko"), {}, papagoId, papagoSecret);
        // Checked at once without waiting, so this error is emitted inside translate() itself.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(),
                 QStringLiteral("번역 API 키가 설정되지 않았습니다.\n설정 → 자막 탭에서 DeepL 또는 파파고 API 키를 입력하세요."));
        // Nothing is sent to any server.
        QVERIFY(server_.requests().isEmpty());
    }
};

QUENLARK_TEST_MAIN(TestSubtitleDownloader)
#include "tst_subtitledownloader.moc"
