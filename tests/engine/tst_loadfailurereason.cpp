// Why a file could not be opened, as the lines libmpv's reader and its
// web-video hook (yt-dlp) write say it: the lines are those libmpv 0.35 and
// Debian's yt-dlp write for each kind of failure.
#include "engine/LoadFailureReason.h"
#include "support/TestEnv.h"

#include <QtTest>

class TestLoadFailureReason : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reasonOfALine_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reason");
        const QString tail = QStringLiteral(
            " (caused by <HTTPError 500: 'Internal Server Error'>); please report this issue on  "
            "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template.");
        QTest::newRow("reader: server error") << "ffmpeg" << "http: HTTP error 500 Internal Server Error"
                                              << "HTTP 500 서버 오류";
        QTest::newRow("reader: not found") << "ffmpeg" << "http: HTTP error 404 Not Found" << "HTTP 404 서버에 없는 주소";
        QTest::newRow("reader: forbidden") << "ffmpeg" << "http: HTTP error 403 Forbidden"
                                           << "HTTP 403 서버가 접근을 거부함";
        QTest::newRow("yt-dlp: server error")
            << "ytdl_hook"
            << "ERROR: [generic] None: Unable to download webpage: HTTP Error 500: Internal Server Error" + tail
            << "HTTP 500 서버 오류";
        QTest::newRow("yt-dlp: redirect loop")
            << "ytdl_hook"
            << "ERROR: [generic] None: Unable to download webpage: HTTP Error 302: The HTTP server returned a "
               "redirect error that would lead to an infinite loop."
            << "주소가 끝없이 다른 주소로 넘겨짐: 리디렉션 반복";
        QTest::newRow("yt-dlp: no video") << "ytdl_hook" << "ERROR: Unsupported URL: http://127.0.0.1:1234/page"
                                          << "이 주소에서 재생할 영상을 찾지 못함";
        QTest::newRow("yt-dlp: no answer")
            << "ytdl_hook"
            << "ERROR: [generic] None: Unable to download webpage: timed out (caused by TimeoutError('timed out'))"
            << "서버가 응답하지 않음";
        QTest::newRow("reader: refused") << "ffmpeg"
                                         << "tcp: Connection to tcp://127.0.0.1:9 failed: Connection refused"
                                         << "서버에 연결할 수 없음";
        // Lines that say nothing of why.
        QTest::newRow("hook's summary") << "ytdl_hook" << "youtube-dl failed: unexpected error occurred" << "";
        QTest::newRow("reader: no reason") << "stream" << "Failed to open http://127.0.0.1:1234/x." << "";
        QTest::newRow("another part of libmpv") << "cplayer" << "HTTP error 500 in a title" << "";
        QTest::newRow("no video is the hook's word only") << "ffmpeg" << "Unsupported URL" << "";
        // An address of megabytes before the words is not read through.
        QTest::newRow("words past the read head")
            << "ffmpeg" << "Opening http://x/" + QString(4096, QLatin1Char('a')) + " HTTP error 500" << "";
    }

    void reasonOfALine()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, line);
        QFETCH(QString, reason);
        QCOMPARE(LoadFailureReason::fromLogLine(prefix, line), reason);
    }

    // The later telling line wins (the hook runs after the reader gave up);
    // a line that tells nothing keeps what was found; taking forgets it.
    void laterLinesAndTaking()
    {
        LoadFailureReason reason;
        reason.noteLogLine(QStringLiteral("ffmpeg"), QStringLiteral("http: HTTP error 500 Internal Server Error"));
        reason.noteLogLine(QStringLiteral("ytdl_hook"), QStringLiteral("ERROR: Unsupported URL: http://a/b"));
        reason.noteLogLine(QStringLiteral("ytdl_hook"), QStringLiteral("youtube-dl failed: unexpected error occurred"));
        QCOMPARE(reason.take(), QStringLiteral("이 주소에서 재생할 영상을 찾지 못함"));
        QCOMPARE(reason.take(), QString());
        reason.noteLogLine(QStringLiteral("ffmpeg"), QStringLiteral("http: HTTP error 500 Internal Server Error"));
        reason.reset();
        QCOMPARE(reason.take(), QString());
    }
};

QUENLARK_TEST_MAIN(TestLoadFailureReason)
#include "tst_loadfailurereason.moc"
