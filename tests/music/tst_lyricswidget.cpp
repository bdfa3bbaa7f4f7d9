// Synchronised lyrics: LRC parsing, the side-car file, the lyrics service's
// get-then-search lookup against a loopback server, stale replies, offsets,
// position tracking and painting.
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "music/LyricsWidget.h"
#include "music/MusicWidget.h"
#include "support/Backdrop.h"
#include "support/LoopbackHttpServer.h"
#include "support/OutOfSight.h"
#include "support/PaintCounter.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <map>

using quenlark::test::kEventPatienceMs;
using quenlark::test::LoopbackHttpServer;

using Lines = QList<std::pair<double, QString>>;
// Registers the list of (milliseconds, text) pairs as a metatype so it can serve as a data column
// for addColumn and QFETCH, which is what lets parser rows spell their expected result as a
// literal list.
Q_DECLARE_METATYPE(Lines)

namespace {

// Reduces each parsed line to its timeMs and text, so QCOMPARE can match the result against a
// literal Lines value and print both lists when they differ. No other member of LyricLine takes
// part in the comparisons below.
Lines asPairs(const QList<LyricLine> &lines)
{
    Lines pairs;
    for (const LyricLine &line : lines)
        pairs.append({line.timeMs, line.text});
    return pairs;
}

// Writes the bytes unchanged, with no text conversion, so the encoding rows control exactly what
// the widget reads. If the open fails, QVERIFY returns only from this helper: the failure is
// recorded, but the calling test goes on. The QFile closes at the end of the scope, so the data is
// on disk before any loadLyrics call.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds a JSON reply for the loopback server. With hold set, the body stays back until
// releaseHeld is called, as in the stale-reply test, so a lookup can be kept in flight on purpose.
LoopbackHttpServer::Response answer(int status, const QByteArray &body, bool hold = false)
{
    LoopbackHttpServer::Response response;
    response.status = status;
    response.body = body;
    response.contentType = "application/json";
    response.holdBody = hold;
    return response;
}

// Only wraps the literal, so JSON bodies in the data rows read as raw strings. Nothing is
// validated, so a malformed body can be passed through here or directly as a QByteArray.
QByteArray json(const char *text)
{
    return QByteArray(text);
}

} // namespace

// Each slot gets a fresh loopback server and a fresh temporary directory from init, and cleanup
// removes both. Side-car files and recorded requests therefore never carry over from one test to
// the next.
class TestLyricsWidget : public QObject
{
    Q_OBJECT

    LoopbackHttpServer *server_ = nullptr;
    // Holds the side-car files for the current test. It is deleted in cleanup, which removes the
    // directory and everything written into it.
    QTemporaryDir *dir_ = nullptr;

    // Gives a path inside the temporary directory. The widget looks for the side-car beside the
    // track with only the last suffix swapped, so "a.b.flac" pairs with "a.b.lrc".
    QString media(const QString &name) const { return dir_->filePath(name); }

    // Idle and Searching are the only states in which a lookup can still be pending. Any other
    // state is a final outcome, so QTRY waits on this instead of on one particular result state.
    static bool settled(const LyricsWidget &w)
    {
        return w.state() != LyricsWidget::Idle && w.state() != LyricsWidget::Searching;
    }

private Q_SLOTS:
    // The player stores are cleared before the service address is written, so no earlier run's
    // settings survive. The server must start before baseUrl is read, and pointing the widget at
    // it keeps every lookup on the loopback interface.
    void init()
    {
        quenlark::test::clearPlayerStores();
        server_ = new LoopbackHttpServer(this);
        QVERIFY(server_->start());
        QSettings player = SettingsStores::player();
        SettingKeys::LyricsServiceUrl.write(player, server_->baseUrl().toString());
        dir_ = new QTemporaryDir;
        QVERIFY(dir_->isValid());
    }

    // Deleting the server stops it. Resetting both pointers to null means a stale pointer cannot
    // outlive its test.
    void cleanup()
    {
        delete server_;
        server_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    // Each row gives the raw LRC text and the (ms, text) pairs it must produce, already sorted by
    // time. In the first row, every metadata tag yields nothing, and only the timed line at
    // 00:01.00 gives 1000 ms.
    void parseLrc_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Lines>("expected");
        QTest::newRow("metadata tags give nothing")
            << QStringLiteral("[ti:제목]\n[ar:가수]\n[al:앨범]\n[by:x]\n[length:03:00]\n[00:01.00]첫 줄")
            << Lines{{1000, QStringLiteral("첫 줄")}};
        // The file's own offset: a positive one shows every line sooner.
        QTest::newRow("[offset:500] shows lines sooner")
            << QStringLiteral("[ti:제목]\n[offset:500]\n[00:01.00]첫 줄\n[00:03.00]둘째")
            << Lines{{500, QStringLiteral("첫 줄")}, {2500, QStringLiteral("둘째")}};
        // A leading plus sign is accepted, so 1000 - 500 gives 500 ms.
        QTest::newRow("[offset:+500] with a sign")
            << QStringLiteral("[offset:+500]\n[00:01.00]a") << Lines{{500, "a"}};
        // Shifted times are clamped at zero: 0 - 500 and 400 - 500 both become 0, and 1000 - 500
        // gives 500. Equal times keep file order, a before b.
        QTest::newRow("[offset:+500] before the start shows from the start")
            << QStringLiteral("[offset:+500]\n[00:00.00]a\n[00:00.40]b\n[00:01.00]c")
            << Lines{{0, "a"}, {0, "b"}, {500, "c"}};
        // The offset still applies when its tag comes after the line it shifts: 1000 + 250 gives
        // 1250.
        QTest::newRow("[offset:-250] shows lines later")
            << QStringLiteral("[00:01.00]a\n[offset:-250]") << Lines{{1250, "a"}};
        // Both a non-numeric offset and one too large to use are ignored, so the line stays at
        // 1000.
        QTest::newRow("an [offset:] that is no number shifts nothing")
            << QStringLiteral("[offset:abc]\n[offset:99999999999999]\n[00:01.00]a") << Lines{{1000, "a"}};
        // Each time tag in front of one text makes its own line. Sorting then puts 10000 before
        // 20000 even though the file lists 00:20 first.
        QTest::newRow("two time tags on one text")
            << QStringLiteral("[00:20.00][00:10.00]후렴")
            << Lines{{10000, QStringLiteral("후렴")}, {20000, QStringLiteral("후렴")}};
        // The fraction is read by its digit count. One digit is tenths (.5 gives 500 ms) and two
        // digits are hundredths (.50 gives 500, .05 gives 50). Three digits are milliseconds, and
        // more digits are cut down to three (.123456 gives 123). A colon before the fraction also
        // counts: 01:05:500 gives 65000 + 500 = 65500.
        QTest::newRow("fractions by digit count")
            << QStringLiteral("[01:02.5]a\n[01:03.50]b\n[01:04.500]c\n[01:05:500]d\n[01:06.05]e\n[01:07.123456]f")
            << Lines{{62500, "a"}, {63500, "b"}, {64500, "c"}, {65500, "d"}, {66050, "e"}, {67123, "f"}};
        // Carriage returns and the spaces around both tag and text are stripped, and blank lines
        // at the ends produce nothing.
        QTest::newRow("CRLF line ends and blanks around")
            << QStringLiteral("\r\n  [00:01.00]  one  \r\n[00:02.00]two\r\n")
            << Lines{{1000, "one"}, {2000, "two"}};
        // A tag followed only by spaces, or by nothing, yields no line. Only the 3000 ms line
        // survives.
        QTest::newRow("empty text gives nothing")
            << QStringLiteral("[00:01.00]   \n[00:02.00]\n[00:03.00]three") << Lines{{3000, "three"}};
        QTest::newRow("sorted by time")
            << QStringLiteral("[00:30.00]c\n[00:10.00]a\n[00:20.00]b") << Lines{{10000, "a"}, {20000, "b"}, {30000, "c"}};
        // The text is whatever follows the last closing bracket on the line. In the first line
        // that is empty, so the line is dropped. In the second it is the part after the stray
        // bracket, kept at 2000 ms.
        QTest::newRow("text after the last bracket")
            << QStringLiteral("[00:01.00]말 [코러스]\n[00:02.00]끝 ]남음") << Lines{{2000, QStringLiteral("남음")}};
        // Time tags are found anywhere in a line, not only at its start. The text before the first
        // tag is dropped, a non-time tag like [x] is skipped, and both 00:02 and 00:03 attach to
        // "b".
        QTest::newRow("tags anywhere in the piece")
            << QStringLiteral("intro [00:01.00]a\n[x][00:02.00] [00:03.00]b")
            << Lines{{1000, "a"}, {2000, "b"}, {3000, "b"}};
        // Each of these pieces yields nothing: a line without a tag, letters in place of digits,
        // minutes too large to hold, a time with no fraction, and an unclosed bracket.
        QTest::newRow("untagged and malformed pieces give nothing")
            << QStringLiteral("plain\n[aa:bb.cc]x\n[99999999999999999999:00.00]big\n[00:05]no fraction\n[00:01.00")
            << Lines{};
    }

    void parseLrc()
    {
        QFETCH(QString, text);
        QFETCH(Lines, expected);
        QCOMPARE(asPairs(LyricsWidget::parseLrc(text)), expected);
    }

    // Plain text is trimmed line by line, and blank lines are dropped. The remaining lines are
    // spaced 6000 ms apart by their position among the non-blank ones: " a ", blank, "c", blank,
    // "d" gives 0, 6000 and 12000.
    void untimedLines()
    {
        QCOMPARE(asPairs(LyricsWidget::untimedLines(QStringLiteral("하나\n\n셋"))),
                 (Lines{{0, QStringLiteral("하나")}, {6000, QStringLiteral("셋")}}));
        QCOMPARE(asPairs(LyricsWidget::untimedLines(QStringLiteral(" a \r\n   \r\nc\n\nd\n"))),
                 (Lines{{0, "a"}, {6000, "c"}, {12000, "d"}}));
        // Text with only blanks and spaces yields an empty list, not a single empty line.
        QVERIFY(LyricsWidget::untimedLines(QStringLiteral("\n \n")).isEmpty());
    }

    // A side-car beside the track is used in place of the service. The lines come out sorted, the
    // state is LocalFile, and the server records no request at all.
    void sideCarFileWithoutRequest()
    {
        const QString track = media(QStringLiteral("a.b.flac"));
        writeFile(dir_->filePath(QStringLiteral("a.b.lrc")), "[ti:x]\n[00:02.00]둘\n[00:01.00]하나\n");
        LyricsWidget w;
        w.loadLyrics(QStringLiteral("제목"), QStringLiteral("가수"), track, 100, QString());
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), kEventPatienceMs);
        QCOMPARE(w.state(), LyricsWidget::LocalFile);
        QCOMPARE(w.statusText(), QStringLiteral("LRC 파일"));
        QCOMPARE(w.lines().size(), 2);
        QCOMPARE(w.lines().first().text, QStringLiteral("하나"));
        QVERIFY(!w.isBlinking());
        QVERIFY(server_->requests().isEmpty());
    }

    // Only the first MaxSideCarBytes bytes of a side-car are read. Lines past that point are never
    // seen.
    void sideCarReadIsCapped()
    {
        // A line within the first MiB, then padding, then a line past it.
        QByteArray bytes = "[00:01.00]in\n";
        // The padding alone equals the cap, so the second timed line starts beyond the bytes that
        // are read, whatever the cap's value.
        bytes += QByteArray(LyricsWidget::MaxSideCarBytes, ' ');
        bytes += "\n[00:02.00]out\n";
        writeFile(media(QStringLiteral("big.lrc")), bytes);
        LyricsWidget w;
        w.loadLyrics(QStringLiteral("t"), QString(), media(QStringLiteral("big.mp3")), 100, QString());
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), kEventPatienceMs);
        QCOMPARE(asPairs(w.lines()), (Lines{{1000, "in"}}));
    }

    // Side-car files in every form Korean lyrics come in are read as the
    // engine reads text: a CP949 file from an older Korean program included.
    void sideCarEncodings_data()
    {
        // Every row must decode to the same two Korean lines at 1000 and 2500 ms, whatever
        // encoding is used.
        QTest::addColumn<QByteArray>("bytes");
        const QString lrc = QStringLiteral("[ar:가수]\r\n[00:01.00]첫 소절 똠방각하\r\n[00:02.50]두 번째 뷁\r\n");
        QTest::newRow("UTF-8") << lrc.toUtf8();
        // The UTF-8 byte order mark must be dropped, or it would sit in front of the first tag.
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + lrc.toUtf8();
        QTest::newRow("UTF-16 LE with mark")
            << QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringConverter::Utf16LE).encode(lrc);
        // CP949 holds the same syllables in different bytes than UTF-8, so reading this row
        // correctly requires a fallback past UTF-8.
        QTest::newRow("CP949") << QByteArray(QStringEncoder("windows-949").encode(lrc));
        // UTF-8 longer than the part that is read, cut inside a syllable.
        QByteArray padded = lrc.toUtf8() + QByteArray(LyricsWidget::MaxSideCarBytes - lrc.toUtf8().size() - 1, ' ');
        // The text plus padding fills the cap minus one byte, so only the first byte of this
        // three-byte syllable falls inside the cut. That partial character must not make the whole
        // file fail as UTF-8, and the expected lines stay the same two.
        padded += QString::fromUtf8("끝").toUtf8() + "\n";
        QTest::newRow("UTF-8 cut at the cap") << padded;
    }

    // The track and the side-car have Hangul names, so each row also checks that a non-ASCII path
    // is found and opened.
    void sideCarEncodings()
    {
        QFETCH(QByteArray, bytes);
        writeFile(media(QStringLiteral("노래.lrc")), bytes);
        LyricsWidget w;
        w.loadLyrics(QStringLiteral("t"), QString(), media(QStringLiteral("노래.mp3")), 100, QString());
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), kEventPatienceMs);
        QCOMPARE(w.state(), LyricsWidget::LocalFile);
        QCOMPARE(asPairs(w.lines()),
                 (Lines{{1000, QStringLiteral("첫 소절 똠방각하")}, {2500, QStringLiteral("두 번째 뷁")}}));
    }

    // Lyrics from Japanese and Western programs, in their own code pages,
    // read as written; bytes no code page reads are refused, not shown as
    // wrong letters.
    void legacySideCarsReadInTheirCodePage_data()
    {
        // Each row pairs the file bytes with the status text expected and the line texts expected,
        // in order.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("lines");
        const QString japanese = QStringLiteral("[00:01.00]春はあけぼの\r\n[00:02.50]やうやう白くなりゆく山ぎは\r\n");
        QTest::newRow("Shift-JIS") << QByteArray(QStringEncoder("Shift_JIS").encode(japanese))
                                   << QStringLiteral("LRC 파일")
                                   << QStringList{QStringLiteral("春はあけぼの"), QStringLiteral("やうやう白くなりゆく山ぎは")};
        const QString western = QStringLiteral("[00:01.00]Café déjà vu, à la française\n[00:02.50]Über die Straße\n");
        QTest::newRow("Latin-1") << QByteArray(QStringEncoder("ISO-8859-1").encode(western))
                                 << QStringLiteral("LRC 파일")
                                 << QStringList{QStringLiteral("Café déjà vu, à la française"),
                                                QStringLiteral("Über die Straße")};
        // Chinese lyrics (GB18030) have their characters where CP949 keeps
        // Korean syllables: shown as written, not as Hangul nonsense.
        const QString chinese = QStringLiteral("[00:01.00]你好世界\r\n[00:02.50]月亮代表我的心\r\n");
        // The expected lines are the Chinese characters as written. Reading these bytes as Korean
        // would also produce valid text, so this row checks which reading wins.
        QTest::newRow("GB18030") << QByteArray(QStringEncoder("GB18030").encode(chinese)) << QStringLiteral("LRC 파일")
                                 << QStringList{QStringLiteral("你好世界"), QStringLiteral("月亮代表我的心")};
        // No code page the widget tries reads these bytes, so it must refuse the file. The status
        // becomes the unreadable-lyrics message and no lines are shown.
        QTest::newRow("no code page") << QByteArray("[00:01.00]ok \x81\x20\n[00:02.50]\x80\x81\n")
                                      << QStringLiteral("가사를 읽을 수 없습니다") << QStringList{};
    }
    // Only the texts are compared here, because the timing of the same bytes is already covered in
    // sideCarEncodings.
    void legacySideCarsReadInTheirCodePage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        QFETCH(QStringList, lines);
        writeFile(media(QStringLiteral("song.lrc")), bytes);
        LyricsWidget w;
        w.loadLyrics(QStringLiteral("t"), QString(), media(QStringLiteral("song.mp3")), 100, QString());
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), kEventPatienceMs);
        QCOMPARE(w.statusText(), status);
        QStringList shown;
        for (const LyricLine &line : w.lines())
            shown << line.text;
        QCOMPARE(shown, lines);
    }

    // Each row drives one lookup: an optional side-car, the track duration, the status and body of
    // each of the two routes, the paths that must be requested in order, and the final state,
    // status text and line count.
    void serviceLookup_data()
    {
        QTest::addColumn<QString>("sideCar"); // written beside the track when not empty
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("getStatus");   // 0: no route
        QTest::addColumn<QByteArray>("getBody");
        // As with getStatus, 0 means the search route is not registered.
        QTest::addColumn<int>("searchStatus");
        QTest::addColumn<QByteArray>("searchBody");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("lineCount");

        // Search results are taken in order. The instrumental entry and the one with empty lyrics
        // are passed over, so the third entry is used, giving two lines.
        const QByteArray found = json(R"([{"instrumental":true,"syncedLyrics":"[00:01.00]no"},
                                          {"syncedLyrics":"","plainLyrics":""},
                                          {"syncedLyrics":"[00:01.00]x\n[00:02.00]y"}])");
        const QStringList getThenSearch{QStringLiteral("/api/get"), QStringLiteral("/api/search")};
        // A synced body from get ends the lookup. Only /api/get is requested, and its three timed
        // lines are shown.
        QTest::newRow("exact match, synced") << QString() << 184.5 << 200
                                             << json(R"({"syncedLyrics":"[00:01.00]a\n[00:02.00]b\n[00:03.00]c"})")
                                             << 0 << QByteArray() << QStringList{QStringLiteral("/api/get")}
                                             << int(LyricsWidget::Online) << QStringLiteral("AI 가사 ✦") << 3;
        // A 404 status from get sends the lookup on to search, which yields the two lines of the
        // usable result.
        QTest::newRow("get 404, then search") << QString() << 200.0 << 404
                                              << json(R"({"code":404,"name":"TrackNotFound"})") << 200 << found
                                              << getThenSearch << int(LyricsWidget::Online)
                                              << QStringLiteral("AI 가사 ✦") << 2;
        // A 404 code inside a 200 body counts as not found too, so search still follows.
        QTest::newRow("404 code in a 200 body, then search")
            << QString() << 200.0 << 200 << json(R"({"code":404})") << 200 << found << getThenSearch
            << int(LyricsWidget::Online) << QStringLiteral("AI 가사 ✦") << 2;
        // An instrumental answer from get is final. No search is made, and the state is
        // Unavailable with no lines.
        QTest::newRow("instrumental, no search") << QString() << 200.0 << 200 << json(R"({"instrumental":true})")
                                                 << 0 << QByteArray() << QStringList{QStringLiteral("/api/get")}
                                                 << int(LyricsWidget::Unavailable)
                                                 << QStringLiteral("연주곡 (가사 없음)") << 0;
        // Without synced lyrics, the plain text goes through the untimed spacing. "one", blank,
        // "three" gives two lines, under the unsynchronised status.
        QTest::newRow("plain lyrics only") << QString() << 200.0 << 200
                                           << json(R"({"syncedLyrics":null,"plainLyrics":"one\n\nthree"})") << 0
                                           << QByteArray() << QStringList{QStringLiteral("/api/get")}
                                           << int(LyricsWidget::Online) << QStringLiteral("AI 가사 (비동기화)") << 2;
        // With no duration, get is skipped entirely and search is the only request.
        QTest::newRow("no duration: search only") << QString() << 0.0 << 0 << QByteArray() << 200 << found
                                                  << QStringList{QStringLiteral("/api/search")}
                                                  << int(LyricsWidget::Online) << QStringLiteral("AI 가사 ✦") << 2;
        // Server errors on both routes still make both requests, in order, before the state
        // settles as Unavailable.
        QTest::newRow("errors on both") << QString() << 200.0 << 500 << QByteArray("oops") << 500
                                        << QByteArray("oops") << getThenSearch << int(LyricsWidget::Unavailable)
                                        << QStringLiteral("가사를 찾을 수 없습니다") << 0;
        // An empty synced string from get counts as a miss, and a search body that is not JSON
        // ends in Unavailable instead of an error state.
        QTest::newRow("empty get, malformed search") << QString() << 200.0 << 200 << json(R"({"syncedLyrics":""})")
                                                     << 200 << QByteArray("{not json") << getThenSearch
                                                     << int(LyricsWidget::Unavailable)
                                                     << QStringLiteral("가사를 찾을 수 없습니다") << 0;
        // A side-car with tags only parses to no lines, so the widget goes on to the service, and
        // with duration 0 it asks search alone.
        QTest::newRow("side-car of tags only falls through")
            << QStringLiteral("[ti:x]\n[ar:y]\n") << 0.0 << 0 << QByteArray() << 200 << found
            << QStringList{QStringLiteral("/api/search")} << int(LyricsWidget::Online) << QStringLiteral("AI 가사 ✦")
            << 2;
    }

    // The title and artist contain '+', '&' and Hangul, so each request also checks that the query
    // encoding brings them back unchanged.
    void serviceLookup()
    {
        QFETCH(QString, sideCar);
        QFETCH(double, duration);
        QFETCH(int, getStatus);
        QFETCH(QByteArray, getBody);
        QFETCH(int, searchStatus);
        QFETCH(QByteArray, searchBody);
        QFETCH(QStringList, paths);
        QFETCH(int, state);
        QFETCH(QString, status);
        QFETCH(int, lineCount);

        // Routes are registered only for non-zero statuses, so each row decides which endpoints
        // exist on the server.
        if (getStatus)
            server_->route("GET", QStringLiteral("/api/get"), answer(getStatus, getBody));
        if (searchStatus)
            server_->route("GET", QStringLiteral("/api/search"), answer(searchStatus, searchBody));
        const QString track = media(QStringLiteral("song.mp3"));
        // The side-car is written as UTF-8 before loadLyrics, since the widget looks for it when
        // loading starts.
        if (!sideCar.isEmpty())
            writeFile(media(QStringLiteral("song.lrc")), sideCar.toUtf8());

        LyricsWidget w;
        w.loadLyrics(QStringLiteral("A+B & C"), QStringLiteral("가수 & 친구"), track, duration, QStringLiteral("앨범"));
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), kEventPatienceMs);
        QCOMPARE(int(w.state()), state);
        QCOMPARE(w.statusText(), status);
        QCOMPARE(w.lines().size(), lineCount);
        QCOMPARE(w.hasLines(), lineCount > 0);
        QVERIFY(!w.isBlinking());

        const QList<LoopbackHttpServer::Request> requests = server_->requests();
        QStringList seen;
        for (const auto &request : requests) {
            seen << request.path;
            // Each request carries a user-agent that begins with the program's own name. Only this
            // prefix is fixed by the check.
            QVERIFY(request.headers.value("user-agent").startsWith("Quenlark/6.4.0 ("));
            // Every reserved character arrives as itself.
            QCOMPARE(request.query.queryItemValue(QStringLiteral("track_name"), QUrl::FullyDecoded),
                     QStringLiteral("A+B & C"));
            QCOMPARE(request.query.queryItemValue(QStringLiteral("artist_name"), QUrl::FullyDecoded),
                     QStringLiteral("가수 & 친구"));
            if (request.path == QLatin1String("/api/get")) {
                QCOMPARE(request.query.queryItemValue(QStringLiteral("album_name"), QUrl::FullyDecoded),
                         QStringLiteral("앨범"));
                // Rounded, halves away from zero.
                QCOMPARE(request.query.queryItemValue(QStringLiteral("duration")),
                         QString::number(std::llround(duration)));
            } else {
                // A search request carries neither album nor duration, so it matches more loosely
                // than get.
                QVERIFY(!request.query.hasQueryItem(QStringLiteral("album_name")));
                QVERIFY(!request.query.hasQueryItem(QStringLiteral("duration")));
            }
        }
        // Comparing whole lists checks both which endpoints were asked and that get came before
        // search.
        QCOMPARE(seen, paths);
    }

    // An empty title settles as Unavailable without any request, even with an artist given. The
    // empty track path also rules out a side-car.
    void noTitleAsksNobody()
    {
        LyricsWidget w;
        w.loadLyrics(QString(), QStringLiteral("가수"), QString(), 100, QString());
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), kEventPatienceMs);
        QCOMPARE(w.state(), LyricsWidget::Unavailable);
        QCOMPARE(w.statusText(), QStringLiteral("가사를 찾을 수 없습니다"));
        QVERIFY(server_->requests().isEmpty());
    }

    void insecureServiceAddressIsNotUsed()
    {
        QSettings player = SettingsStores::player();
        // This address replaces the loopback one stored in init. With an http scheme and a host
        // that cannot resolve, the widget must still settle as Unavailable.
        SettingKeys::LyricsServiceUrl.write(player, QStringLiteral("http://lyrics.invalid"));
        LyricsWidget w;
        w.loadLyrics(QStringLiteral("t"), QString(), QString(), 100, QString());
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), kEventPatienceMs);
        QCOMPARE(w.state(), LyricsWidget::Unavailable);
    }

    // The first lookup is held at the server while a second track loads from its side-car. The
    // first body, released late, must not replace the second track's lines.
    void staleReplyNeverReplacesTheCurrentTrack()
    {
        server_->route("GET", QStringLiteral("/api/get"),
                       answer(200, json(R"({"syncedLyrics":"[00:01.00]stale"})"), true));
        // The spy fires when the server receives the first request, which is the point where the
        // lookup is known to be in flight.
        QSignalSpy arrived(server_, &LoopbackHttpServer::requestReceived);

        LyricsWidget w;
        w.loadLyrics(QStringLiteral("first"), QStringLiteral("x"), media(QStringLiteral("one.mp3")), 100, QString());
        QVERIFY(arrived.wait(kEventPatienceMs));
        // While its body is held, the first lookup keeps the widget in Searching.
        QCOMPARE(w.state(), LyricsWidget::Searching);

        // The second track has a side-car, so it settles as LocalFile without waiting on the held
        // request.
        writeFile(media(QStringLiteral("two.lrc")), "[00:01.00]current\n");
        w.loadLyrics(QStringLiteral("second"), QStringLiteral("x"), media(QStringLiteral("two.mp3")), 100, QString());
        QTRY_COMPARE_WITH_TIMEOUT(w.state(), LyricsWidget::LocalFile, kEventPatienceMs);

        // The first track's body goes out now; a request made after it is
        // answered after it, so by then the stale body has had its chance.
        server_->releaseHeld();
        // The probe uses its own network manager, so the widget's own requests play no part in
        // when the sentinel finishes.
        server_->route("GET", QStringLiteral("/sentinel"), QByteArray("{}"));
        QNetworkAccessManager probe;
        QNetworkReply *sentinel = probe.get(QNetworkRequest(QUrl(server_->baseUrl().toString() + "/sentinel")));
        QSignalSpy done(sentinel, &QNetworkReply::finished);
        QVERIFY(done.wait(kEventPatienceMs));
        delete sentinel;

        // By now the stale body has arrived, and the state, lines and status must all still be
        // those of the second track.
        QCOMPARE(w.state(), LyricsWidget::LocalFile);
        QCOMPARE(asPairs(w.lines()), (Lines{{1000, "current"}}));
        QCOMPARE(w.statusText(), QStringLiteral("LRC 파일"));
    }

    void offsetAndPosition()
    {
        // The lines sit at 5000, 10000 and 20000 ms. A stored offset of +500 moves them to 4500,
        // 9500 and 19500.
        const QString track = media(QStringLiteral("timed.flac"));
        writeFile(media(QStringLiteral("timed.lrc")), "[00:05.00]five\n[00:10.00]ten\n[00:20.00]twenty\n");
        {
            // The QSettings object lives only inside the inner scope, so its write is done before
            // loadOffset reads the same store.
            QSettings account = SettingsStores::account();
            account.setValue(LyricsWidget::offsetKey(track), 500);
        }
        LyricsWidget w;
        // A 1 ms scroll lets every glide finish within the QTRY wait.
        w.setTiming({.blinkMs = 500, .scrollMs = 1});
        w.show(); // a page out of sight keeps positions for later
        w.loadOffset(track);
        QCOMPARE(w.offsetMs(), 500.0);
        w.loadLyrics(QStringLiteral("t"), QString(), track, 30, QString());
        QTRY_COMPARE_WITH_TIMEOUT(w.state(), LyricsWidget::LocalFile, kEventPatienceMs);
        // Before any position arrives, no line is current.
        QCOMPARE(w.currentIndex(), -1);

        // 9.4 s is 9400 ms, before the shifted 9500, so "five" is still current. At 9.5 s the
        // change happens exactly on the line's time.
        w.setPosition(9.4);
        QCOMPARE(w.currentIndex(), 0);
        w.setPosition(9.5);
        QCOMPARE(w.currentIndex(), 1);
        // The target for row 1 works out as 1 × 36 + 18 = 54 pixels.
        QCOMPARE(w.scrollTarget(), 1 * 36 + 18.0);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isScrolling(), kEventPatienceMs);
        QCOMPARE(w.scrollPos(), w.scrollTarget());

        // Back before the first line: no highlight, the list stays put.
        w.setPosition(1.0);
        // At 1000 ms, before the first shifted time of 4500, no line is current. The target keeps
        // its earlier 54, and no scroll starts.
        QCOMPARE(w.currentIndex(), -1);
        QCOMPARE(w.scrollTarget(), 54.0);
        QVERIFY(!w.isScrolling());

        // A stored value that is no number of milliseconds.
        {
            QSettings account = SettingsStores::account();
            account.setValue(LyricsWidget::offsetKey(track), QStringLiteral("nan"));
        }
        // A stored value that is not a number loads as a zero offset.
        w.loadOffset(track);
        QCOMPARE(w.offsetMs(), 0.0);

        // Another file without a stored offset.
        w.loadOffset(media(QStringLiteral("other.flac")));
        QCOMPARE(w.offsetMs(), 0.0);
        w.loadOffset(QString());
        QCOMPARE(w.offsetMs(), 0.0);
        // The key is the fixed prefix plus the hex MD5 of the path string. Two spellings of the
        // same file therefore get different keys.
        QCOMPARE(LyricsWidget::offsetKey(QStringLiteral("/a")),
                 QStringLiteral("lrc_offset/") + QString::fromLatin1(QCryptographicHash::hash("/a", QCryptographicHash::Md5).toHex()));
    }

    // The lyrics page's offset control: ±0.5 s a click, stored for the file
    // under its key (removed at 0) and applied at once.
    void offsetControlSteps_data()
    {
        // Each row lists clicks in order and gives the resulting offset, the label text, and the
        // line current at 9.0 s.
        QTest::addColumn<QStringList>("clicks"); // "+" or "-"
        QTest::addColumn<double>("offsetMs");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("currentAt9s"); // the line current at 9.0 s of playback
        QTest::newRow("one step sooner") << QStringList{"+"} << 500.0 << QStringLiteral("싱크 +0.5초") << 0;
        QTest::newRow("three steps sooner") << QStringList{"+", "+", "+"} << 1500.0 << QStringLiteral("싱크 +1.5초")
                                            << 1;
        QTest::newRow("one step later") << QStringList{"-"} << -500.0 << QStringLiteral("싱크 -0.5초") << 0;
        // One click each way brings the offset back to zero, and the label still shows one decimal
        // place.
        QTest::newRow("back to none") << QStringList{"+", "-"} << 0.0 << QStringLiteral("싱크 0.0초") << 0;
    }

    void offsetControlSteps()
    {
        QFETCH(QStringList, clicks);
        QFETCH(double, offsetMs);
        const QString track = media(QStringLiteral("steps.flac"));
        writeFile(media(QStringLiteral("steps.lrc")), "[00:05.00]five\n[00:10.00]ten\n");
        LyricsWidget w;
        w.resize(600, 300);
        // Shown, so positions take effect at once, and the buttons can be clicked.
        w.show();
        w.loadOffset(track);
        w.loadLyrics(QStringLiteral("t"), QString(), track, 30, QString());
        QTRY_COMPARE_WITH_TIMEOUT(w.state(), LyricsWidget::LocalFile, kEventPatienceMs);
        w.setPosition(9.0);
        QCOMPARE(w.currentIndex(), 0);
        for (const QString &click : clicks) {
            // The buttons are found by object name, so renaming them in the widget breaks this
            // lookup and the paint tests below.
            w.findChild<QPushButton *>(click == QLatin1String("+") ? QStringLiteral("lyricsOffsetSooner")
                                                                    : QStringLiteral("lyricsOffsetLater"))
                ->click();
        }
        QCOMPARE(w.offsetMs(), offsetMs);
        QTEST(w.findChild<QLabel *>(QStringLiteral("lyricsOffsetLabel"))->text(), "label");
        // The current line is compared without a new setPosition, so each click must re-evaluate
        // the last position itself.
        QTEST(w.currentIndex(), "currentAt9s");
        const QSettings account = SettingsStores::account();
        // The key exists only while the offset is non-zero. Back at zero it is removed, not stored
        // as 0.
        QCOMPARE(account.contains(LyricsWidget::offsetKey(track)), offsetMs != 0.0);
        QCOMPARE(account.value(LyricsWidget::offsetKey(track), 0.0).toDouble(), offsetMs);

        // Kept for the file: the next time it plays, it starts with it.
        LyricsWidget again;
        again.loadOffset(track);
        QCOMPARE(again.offsetMs(), offsetMs);
    }

    void paintSmoke_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::newRow("no lines") << 0;
        QTest::newRow("500 lines") << 500;
    }

    void paintSmoke()
    {
        QFETCH(int, lineCount);
        const QString track = media(QStringLiteral("paint.mp3"));
        QByteArray lrc;
        for (int i = 0; i < lineCount; ++i)
            lrc += QStringLiteral("[%1:%2.00]줄 %3\n").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).arg(i).toUtf8();
        // With no lines, no side-car is written and the title is empty, so the widget settles as
        // Unavailable without asking the server.
        if (lineCount)
            writeFile(media(QStringLiteral("paint.lrc")), lrc);

        LyricsWidget w;
        w.setTiming({.blinkMs = 500, .scrollMs = 1});
        w.resize(420, 320);
        w.show();
        w.loadLyrics(lineCount ? QStringLiteral("t") : QString(), QString(), track, 0, QString());
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), kEventPatienceMs);
        w.setPosition(250);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isScrolling(), kEventPatienceMs);

        // The image starts transparent, so any alpha at the sampled point comes from the widget's
        // own fill.
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w.render(&image);
        // The frame's fill is there; with lines, the current row (in the
        // middle of the list area) carries bright text.
        QVERIFY(qAlpha(image.pixel(w.width() / 2, 30)) > 0);
        int bright = 0;
        // At height 320 the band centres on 44 + (320 - 44) / 2 = 182, and rows 172 to 191 are
        // scanned, 16 pixels in from each side.
        const int middle = 44 + (w.height() - 44) / 2;
        for (int y = middle - 10; y < middle + 10; ++y)
            for (int x = 16; x < w.width() - 16; ++x)
                if (qGray(image.pixel(x, y)) > 200)
                    ++bright;
        // Bright pixels must appear exactly when there are lines. An empty list must not draw
        // bright text there.
        QCOMPARE(bright > 0, lineCount > 0);
        if (lineCount)
            QCOMPARE(w.currentIndex(), 250);
    }

    // A line change scrolls the list for a while: only the lines' area
    // repaints, never the header with its offset control nor the page; over
    // its backdrop not the widget behind it either (the view's stack), and it
    // looks as it does lying see-through on that colour.
    void scrollingRepaintsOnlyTheLines_data() { quenlark::test::addBackdropRows(); }

    // Twenty lines sit at 0, 2, … 38 s. The backdrop column runs this once with the lines' area
    // drawing its own fill of the host's colour, and once without it.
    void scrollingRepaintsOnlyTheLines()
    {
        QFETCH(bool, backdrop);
        const QColor fill(0x0D, 0x14, 0x15);
        const QString track = media(QStringLiteral("scroll.flac"));
        QByteArray lrc;
        for (int i = 0; i < 20; ++i)
            lrc += QStringLiteral("[00:%1.00]가사 %2 번째 줄\n").arg(i * 2, 2, 10, QLatin1Char('0')).arg(i).toUtf8();
        writeFile(media(QStringLiteral("scroll.lrc")), lrc);

        QWidget host;
        // The host is filled with the same colour given as the backdrop, so both ways of drawing
        // should give the same pixels.
        quenlark::test::fillWith(host, fill);
        host.resize(440, 340);
        auto *w = new LyricsWidget(&host);
        w->setGeometry(10, 10, 420, 320);
        w->setTiming({.blinkMs = 500, .scrollMs = 1});
        if (backdrop)
            w->setBackdrop(fill);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        w->loadLyrics(QStringLiteral("t"), QString(), track, 40, QString());
        QTRY_COMPARE_WITH_TIMEOUT(w->state(), LyricsWidget::LocalFile, kEventPatienceMs);
        w->setPosition(2.5);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isScrolling(), kEventPatienceMs);
        // Posted events and pending paints from the first scroll are flushed before any counter is
        // installed, so they are not counted.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        // std::map nodes never move, so each PaintCounter's address stays fixed while it is
        // installed as an event filter, even as later entries are added.
        std::map<QString, quenlark::test::PaintCounter> counters;
        const QStringList still{QStringLiteral("lyricsOffsetControl"), QStringLiteral("lyricsOffsetSooner"),
                                QStringLiteral("lyricsOffsetLater"), QStringLiteral("lyricsOffsetLabel")};
        for (const QString &name : still) {
            auto *control = w->findChild<QWidget *>(name);
            QVERIFY2(control, qPrintable(name));
            control->installEventFilter(&counters[name]);
        }
        w->installEventFilter(&counters[QStringLiteral("page")]);
        host.installEventFilter(&counters[QStringLiteral("behind")]);
        w->linesView()->installEventFilter(&counters[QStringLiteral("lines")]);

        w->setPosition(8.5); // four lines on: several scroll steps
        // A line change starts the scroll right away, inside setPosition, before any event is
        // processed.
        QVERIFY(w->isScrolling());
        QTRY_VERIFY_WITH_TIMEOUT(!w->isScrolling(), kEventPatienceMs);
        // Waiting for more than one paint of the lines' area shows that the scroll ran over
        // several steps, not one jump.
        QTRY_VERIFY_WITH_TIMEOUT(counters[QStringLiteral("lines")].paints > 1, kEventPatienceMs);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        for (const QString &name : still)
            QVERIFY2(counters[name].paints == 0, qPrintable(name));
        // See-through, the page and what lies behind it repaint under the lines.
        QCOMPARE(counters[QStringLiteral("page")].paints > 0, !backdrop);
        QCOMPARE(counters[QStringLiteral("behind")].paints > 0, !backdrop);

        // The same pixels whichever way the lines' area is drawn.
        const QImage shown = quenlark::test::opaqueImage(host);
        // Toggling the backdrop to the other setting must leave the rendered host unchanged, pixel
        // for pixel.
        w->setBackdrop(backdrop ? QColor() : fill);
        QCOMPARE(quenlark::test::opaqueImage(host), shown);
    }

    void musicViewLoadsAndFollows()
    {
        const QString track = media(QStringLiteral("view.flac"));
        writeFile(media(QStringLiteral("view.lrc")), "[00:01.00]one\n[00:03.00]three\n");
        MusicWidget view(nullptr);
        view.show();
        // Opens the lyrics page, so the view's lyrics widget is the one in sight.
        view.onRightPanelToggle(0); // the lyrics page open
        TrackInfo info;
        info.title = QStringLiteral("제목");
        info.artist = QStringLiteral("가수");
        info.filePath = track;
        // The position, with a 60 s duration, is set before the track info, and the lyrics widget
        // then loads the side-car for that track.
        view.setPosition(0, 60);
        view.setTrackInfo(info);
        LyricsWidget *lyrics = view.lyricsWidget();
        QVERIFY(lyrics);
        QTRY_COMPARE_WITH_TIMEOUT(lyrics->state(), LyricsWidget::LocalFile, kEventPatienceMs);
        // The view passes 3.2 s on, and since 3200 is past the line at 3000 ms, index 1 is
        // current.
        view.setPosition(3.2, 60);
        QCOMPARE(lyrics->currentIndex(), 1);
    }

    // In the music view the lyrics page lies on the assistant stack's fill:
    // its scrolling repaints neither the stack nor the view, and the page
    // looks as it would see-through on the stack.
    void musicViewScrollLeavesTheStackStill()
    {
        const QString track = media(QStringLiteral("stack.flac"));
        QByteArray lrc;
        for (int i = 0; i < 20; ++i)
            lrc += QStringLiteral("[00:%1.00]줄 %2\n").arg(i * 2, 2, 10, QLatin1Char('0')).arg(i).toUtf8();
        writeFile(media(QStringLiteral("stack.lrc")), lrc);
        MusicWidget view(nullptr);
        view.resize(1280, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Opens the lyrics page inside the assistant stack before the track is set.
        view.onRightPanelToggle(0);
        TrackInfo info;
        info.title = QStringLiteral("제목");
        info.filePath = track;
        view.setTrackInfo(info);
        LyricsWidget *lyrics = view.lyricsWidget();
        // Timing is set on the view's own lyrics widget, so its scroll finishes within the waits
        // below.
        lyrics->setTiming({.blinkMs = 500, .scrollMs = 1});
        QTRY_COMPARE_WITH_TIMEOUT(lyrics->state(), LyricsWidget::LocalFile, kEventPatienceMs);
        lyrics->setPosition(2.5);
        QTRY_VERIFY_WITH_TIMEOUT(!lyrics->isScrolling(), kEventPatienceMs);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        quenlark::test::PaintCounter stack, page, lines;
        auto *assistantStack = view.findChild<QWidget *>(QStringLiteral("musicAssistantStack"));
        QVERIFY(assistantStack);
        assistantStack->installEventFilter(&stack);
        view.installEventFilter(&page);
        lyrics->linesView()->installEventFilter(&lines);
        lyrics->setPosition(8.5);
        QTRY_VERIFY_WITH_TIMEOUT(!lyrics->isScrolling(), kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(lines.paints > 1, kEventPatienceMs);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Neither the stack behind the page nor the whole view may repaint while the lines scroll.
        QCOMPARE(stack.paints, 0);
        QCOMPARE(page.paints, 0);

        // The stack's rectangle is mapped into view coordinates, so only that region is compared
        // before and after the backdrop is cleared.
        const QRect area(assistantStack->mapTo(&view, QPoint()), assistantStack->size());
        const QImage shown = quenlark::test::opaqueImage(view).copy(area);
        lyrics->setBackdrop(QColor());
        QCOMPARE(quenlark::test::opaqueImage(view).copy(area), shown);
    }

    // Out of sight (the panel folded, another mode, a minimised window) the
    // page neither looks for the line nor scrolls nor paints while positions
    // come; back in sight it shows the latest line where it belongs at once,
    // not a scroll from where it was.
    void outOfSightPageCatchesUp_data() { quenlark::test::addOutOfSightRows(); }

    void outOfSightPageCatchesUp()
    {
        using quenlark::test::OutOfSight;
        QFETCH(OutOfSight, way);
        const QString track = media(QStringLiteral("sight.flac"));
        QByteArray lrc;
        // Forty lines sit one second apart, so line i is at i seconds.
        for (int i = 0; i < 40; ++i)
            lrc += QStringLiteral("[00:%1.00]줄 %2\n").arg(i, 2, 10, QLatin1Char('0')).arg(i).toUtf8();
        writeFile(media(QStringLiteral("sight.lrc")), lrc);
        LyricsWidget w;
        w.setTiming({.blinkMs = 500, .scrollMs = 1});
        w.resize(420, 320);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.loadLyrics(QStringLiteral("t"), QString(), track, 40, QString());
        QTRY_COMPARE_WITH_TIMEOUT(w.state(), LyricsWidget::LocalFile, kEventPatienceMs);
        w.setPosition(2.5);
        QCOMPARE(w.currentIndex(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isScrolling(), kEventPatienceMs);

        quenlark::test::putOutOfSight(w, way);
        quenlark::test::PaintCounter paints;
        w.installEventFilter(&paints);
        // Paints that were already due when the page left sight happen during this wait and are
        // then zeroed. Only paints caused by the reports below are counted.
        QVERIFY(quenlark::test::waitPastInterval(20)); // what was due before goes by
        paints.paints = 0;
        for (int report = 0; report < 300; ++report)
            w.setPosition(3.0 + report * 0.1); // every line up to 32.9 s
        // Out of sight, the current line stays 2 and no scroll starts, however many positions
        // arrive.
        QCOMPARE(w.currentIndex(), 2);
        QVERIFY(!w.isScrolling());
        QVERIFY(quenlark::test::waitPastInterval(20));
        QCOMPARE(paints.paints, 0);

        quenlark::test::bringBack(w, way);
        QCOMPARE(w.currentIndex(), 32);
        QCOMPARE(w.scrollPos(), w.scrollTarget());
        QCOMPARE(w.scrollTarget(), 32 * 36 + 18.0);
        // The return to sight must cause a repaint, even though nothing painted while the page was
        // hidden.
        QTRY_VERIFY_WITH_TIMEOUT(paints.paints > 0, kEventPatienceMs);
    }
};

// Generates main for this test class.
QUENLARK_TEST_MAIN(TestLyricsWidget)
#include "tst_lyricswidget.moc"
