#include "base/DisplayText.h"
#include "base/FileNames.h"
#include "base/Redaction.h"
#include "support/TestEnv.h"

class TestRedaction : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The name the title bar, the playlists and the remote page show: read
    // as a person wrote it, never with the address's query or user.
    void shownNames_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("local path") << "/home/user/Music/a b.flac" << "a b.flac";
        QTest::newRow("local name with percent") << "/tmp/100%20done.mp4" << "100%20done.mp4";
        QTest::newRow("encoded Korean address")
            << "http://127.0.0.1:8080/%ED%95%9C%EA%B8%80%20%EC%98%81%EC%83%81.mp4" << "한글 영상.mp4";
        QTest::newRow("query token") << "https://h/v/clip.mkv?access_token=abc" << "clip.mkv";
        QTest::newRow("user in address") << "https://alice:pw@dav.example.com/x/a%20b.mp4" << "a b.mp4";
        QTest::newRow("smb") << "smb://nas/share/%EC%98%81%ED%99%94.mkv" << "영화.mkv";
        QTest::newRow("no file name") << "https://alice:pw@h/?key=K1" << "https://h/?key=***";
        QTest::newRow("session in a path parameter") << "https://h/v/clip.mkv;jsessionid=S1?t=1" << "clip.mkv";
        QTest::newRow("plain path parameter") << "https://h/v/clip.mkv;v=2" << "clip.mkv;v=2";
        QTest::newRow("password with a hash") << "smb://alice:Zq7#SmbPw@127.0.0.1:4450/videos/long.mp4" << "long.mp4";
        QTest::newRow("password with a question mark") << "smb://alice:Zq7?SmbPw@nas/videos/a.mp4" << "a.mp4";
    }
    void shownNames()
    {
        QFETCH(QString, input);
        QTEST(FileNames::shownName(input), "expected");
    }

    // The type a name ends in, read from its end: a name of megabytes is
    // not copied to be looked at.
    void suffixes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("song") << "/music/a/b.MP3" << "mp3";
        QTest::newRow("two dots") << "/v/clip.ko.srt" << "srt";
        QTest::newRow("none") << "/v/README" << "";
        QTest::newRow("dot in a folder only") << "/v.d/clip" << "";
        QTest::newRow("hidden file") << "/home/u/.hidden" << "hidden";
        QTest::newRow("ends in a dot") << "/v/clip." << "";
        QTest::newRow("address") << "http://h/s/a.flac" << "flac";
        QTest::newRow("edit list of megabytes")
            << QStringLiteral("edl:///v/clip.mp4,x=") + QString(4'000'000, QLatin1Char('a')) << "";
    }
    void suffixes()
    {
        QFETCH(QString, path);
        QTEST(FileNames::suffixOf(path), "expected");
    }

    void redacts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("local path") << "/home/user/Music/a b.flac" << "/home/user/Music/a b.flac";
        // A web address's query values may be secrets whatever their names
        // (a signed token, a signature): none is shown, the names are.
        QTest::newRow("plain url") << "https://example.com/v.mp4?t=10" << "https://example.com/v.mp4?t=***";
        QTest::newRow("names no list knows")
            << "https://h/v.mp4?st=S1&X-Amz-Signature=S2&hmac=S3&e=1700000000"
            << "https://h/v.mp4?st=***&X-Amz-Signature=***&hmac=***&e=***";
        QTest::newRow("items without a name or a value") << "http://h/v?Tok3nOnly&x=&=S4"
                                                         << "http://h/v?***&x=&=***";
        QTest::newRow("empty query") << "http://h/p?" << "http://h/p?";
        QTest::newRow("user info") << "https://alice:s3cret@dav.example.com/x.mkv"
                                   << "https://dav.example.com/x.mkv";
        QTest::newRow("smb user") << "smb://bob@nas/share/a.mp4" << "smb://nas/share/a.mp4";
        QTest::newRow("access token") << "https://graph.example.com/f?access_token=abc.def&x=1"
                                      << "https://graph.example.com/f?access_token=***&x=***";
        QTest::newRow("api key and signature")
            << "http://h/p?apikey=K1&Signature=zz&name=n" << "http://h/p?apikey=***&Signature=***&name=***";
        QTest::newRow("oauth fragment") << "http://127.0.0.1:9876/callback#access_token=tok&state=s"
                                        << "http://127.0.0.1:9876/callback#access_token=***&state=s";
        QTest::newRow("at in path is not user info") << "https://h/users/@me/a.mp4"
                                                     << "https://h/users/@me/a.mp4";
        QTest::newRow("password in userinfo with at")
            << "ftp://u:p@ss@host/x" << "ftp://host/x";
        QTest::newRow("path parameter") << "https://h/v.mp4;jsessionid=S1?t=1" << "https://h/v.mp4;jsessionid=***?t=***";
        QTest::newRow("parameters of an inner segment")
            << "https://h/a;v=1;sig=S1/b.mp4" << "https://h/a;v=1;sig=***/b.mp4";
        QTest::newRow("query items after a semicolon") << "http://h/x?a=1;sig=S1&b=2" << "http://h/x?a=***;sig=***&b=***";
        QTest::newRow("path with ampersand and equals")
            << "https://cdn.example/a&b=1/v.mp4?token=S1" << "https://cdn.example/a&b=1/v.mp4?token=***";
        // A password may hold any character: the user information ends at
        // the last '@' before the path.
        QTest::newRow("password with a hash") << "smb://alice:Zq7#SmbPw@127.0.0.1:4450/videos/long.mp4"
                                              << "smb://127.0.0.1:4450/videos/long.mp4";
        QTest::newRow("password with a question mark") << "smb://alice:Zq7?a=1@nas/v.mp4" << "smb://nas/v.mp4";
        QTest::newRow("password with a space and quotes") << "smb://alice:a b'c\"d`e<f>@nas/v.mp4"
                                                          << "smb://nas/v.mp4";
        QTest::newRow("password with an at sign and a hash") << "smb://alice:p@s#s?@nas:445/v.mp4"
                                                             << "smb://nas:445/v.mp4";
        QTest::newRow("password with a slash") << "smb://alice:pa/ss@nas/share/v.mp4" << "smb://nas/share/v.mp4";
        QTest::newRow("password with a hash, no path") << "http://u:p#w@h:80" << "http://h:80";
        QTest::newRow("IPv6 host after a password with a hash") << "http://u:p#w@[::1]:80/v" << "http://[::1]:80/v";
        QTest::newRow("fragment without user information") << "http://h/v.mp4#t=3" << "http://h/v.mp4#t=3";
        QTest::newRow("at sign in the first path segment") << "https://h/@me/v" << "https://h/@me/v";
        QTest::newRow("at sign in a path after a port") << "http://h:80/a/@b:c/v" << "http://h:80/a/@b:c/v";
        QTest::newRow("web video prefix") << "ytdl://http://bob:hunter2@127.0.0.1:8/p.html?token=T1&x=1"
                                          << "ytdl://http://127.0.0.1:8/p.html?token=***&x=***";
        // No host anywhere: everything to the last '@' may be user
        // information, and what is left reads the same a second time.
        QTest::newRow("no host, at signs in two segments")
            << QStringLiteral("bc://z%1h@-pat:8%1/@mt x").arg(QChar(0)) << "bc://mt x";
    }
    void redacts()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(redactAddress(input), expected);
        QCOMPARE(redactAddress(expected), expected);
    }

    // Lines as libmpv, its demuxers and its yt-dlp hook write them.
    void redactsAddressesInsideText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stream open failure")
            << "Failed to open http://alice:pa55word@127.0.0.1:9/v.mp4?access_token=SECRET1&t=3."
            << "Failed to open http://127.0.0.1:9/v.mp4?access_token=***&t=***";
        QTest::newRow("quoted in a command")
            << "Run command: loadfile, flags=64, args=[url=\"https://bob:pw@h/x.mkv?sig=S1\", flags=\"replace\"]"
            << "Run command: loadfile, flags=64, args=[url=\"https://h/x.mkv?sig=***\", flags=\"replace\"]";
        QTest::newRow("yt-dlp command line")
            << "Running: yt-dlp --no-warnings -J --flat-playlist -- http://alice:pa55word@127.0.0.1:9/v?token=T1"
            << "Running: yt-dlp --no-warnings -J --flat-playlist -- http://127.0.0.1:9/v?token=***";
        QTest::newRow("single quotes") << "Opening 'smb://u:p@nas/share/a.mkv' for reading"
                                       << "Opening 'smb://nas/share/a.mkv' for reading";
        QTest::newRow("two addresses")
            << "http://a:1@h1/x?key=K http://h2/y?code=C&z=1"
            << "http://h1/x?key=*** http://h2/y?code=***&z=***";
        QTest::newRow("address cut short by a space")
            << "Failed to open http://h/a b.mp4?access_token=SECRET1&t=3"
            << "Failed to open http://h/a b.mp4?access_token=***&t=***";
        QTest::newRow("upper-case scheme") << "HTTP://u:p@H/x" << "HTTP://H/x";
        QTest::newRow("address glued to a word") << "x=abc://zhttp://u:p@h/p?token=T1"
                                                 << "x=abc://zhttp://h/p?token=***";
        QTest::newRow("at sign in the path is no user info") << "GET http://h/users/@me/a.mp4 ok"
                                                             << "GET http://h/users/@me/a.mp4 ok";
        QTest::newRow("password holding an at sign") << "open ftp://u:p@ss@host/x now" << "open ftp://host/x now";
        QTest::newRow("password holding a hash")
            << "Opening smb://alice:Zq7#SmbPw@127.0.0.1:4450/videos/long.mp4 for reading"
            << "Opening smb://127.0.0.1:4450/videos/long.mp4 for reading";
        QTest::newRow("password holding a question mark and a quote")
            << "Run command: loadfile, args=[url=\"quenlark-smb://alice:Zq7?S'mb@nas/v.mp4\", flags=\"replace\"]"
            << "Run command: loadfile, args=[url=\"quenlark-smb://nas/v.mp4\", flags=\"replace\"]";
        QTest::newRow("password holding a space")
            << "[stream_callback] Opening quenlark-smb://alice:Zq7 SmbPass%4042@127.0.0.1:4450/v.mp4"
            << "[stream_callback] Opening quenlark-smb://127.0.0.1:4450/v.mp4";
        QTest::newRow("fragment token") << "callback http://127.0.0.1:9876/cb#access_token=tok&state=s"
                                        << "callback http://127.0.0.1:9876/cb#access_token=***&state=s";
        QTest::newRow("plain text untouched") << "Audio: 2ch s16 44100 Hz, key=value pairs"
                                             << "Audio: 2ch s16 44100 Hz, key=value pairs";
        QTest::newRow("local path untouched") << "Opening /home/a/b c.mkv?x=1" << "Opening /home/a/b c.mkv?x=1";
        QTest::newRow("empty") << "" << "";
        // Options and commands as libmpv logs them at its debug level.
        QTest::newRow("header option being set")
            << "Setting option 'http-header-fields' = '%34%Authorization: Basic YWxpY2U6cHc=' (flags = 16)"
            << "Setting option 'http-header-fields' = '***' (flags = 16)";
        QTest::newRow("per-file options of a loadfile")
            << "Run command: loadfile, flags=64, args=[url=\"http://h/a.wav\", flags=\"replace\", "
               "options=\"http-header-fields=%11%Api-Key: K1,stream-lavf-o=%15%max_redirects=0\"]"
            << "Run command: loadfile, flags=64, args=[url=\"http://h/a.wav\", flags=\"replace\", "
               "options=\"http-header-fields=***";
        QTest::newRow("library options") << "Setting option 'stream-lavf-o' = 'cookies=sid=C1' (flags = 4)"
                                         << "Setting option 'stream-lavf-o' = '***' (flags = 4)";
        // A map of options holds quotes of its own; a quoted value may too.
        QTest::newRow("library options set as a map")
            << "Set property: file-local-options/stream-lavf-o={\"cookies\":\"sess=C2; domain=h:80; path=/\"} -> 1"
            << "Set property: file-local-options/stream-lavf-o=*** -> 1";
        QTest::newRow("header list set")
            << "Set property: file-local-options/http-header-fields=[\"Referer: http://h/\",\"Cookie: a=C3\"] -> 1"
            << "Set property: file-local-options/http-header-fields=*** -> 1";
        QTest::newRow("quoted value holding quotes") << "Set property: user-agent=\"Mozilla \"x\" C4\" -> 1"
                                                     << "Set property: user-agent=\"***\" -> 1";
        QTest::newRow("cookie option") << "Setting option 'cookies' = \"yes\" (flags = 0) -> 0"
                                       << "Setting option 'cookies' = \"***\" (flags = 0) -> 0";
        QTest::newRow("helper options changed by a command")
            << "Run command: change-list, flags=64, args=[name=\"ytdl-raw-options\", operation=\"append\", "
               "value=\"password=pw1\"]"
            << "Run command: change-list, flags=64, args=[name=\"ytdl-raw-options\", operation=\"append\", "
               "value=\"***\"]";
        QTest::newRow("other command values kept")
            << "Run command: change-list, flags=64, args=[name=\"af\", operation=\"append\", value=\"@eq:x\"]"
            << "Run command: change-list, flags=64, args=[name=\"af\", operation=\"append\", value=\"@eq:x\"]";
        QTest::newRow("credential header fields")
            << "Authorization: Bearer ya29.tok, X-Naver-Client-Secret: S3, Accept: */*"
            << "Authorization: ***, X-Naver-Client-Secret: ***, Accept: */*";
        QTest::newRow("authorisation scheme alone") << "sent Bearer ya29.abcdefgh here" << "sent Bearer *** here";
        QTest::newRow("helper command line")
            << "Running: yt-dlp --username alice --password pw1 --format best --add-header Cookie:sid=1 -- http://h/v"
            << "Running: yt-dlp --username *** --password *** --format best --add-header Cookie:***";
        QTest::newRow("option without a value before one with")
            << "yt-dlp --no-auth --password pw1 -- http://h/v" << "yt-dlp --no-auth --password *** -- http://h/v";
        QTest::newRow("helper arguments as a list")
            << "args=[args=\"yt-dlp,--video-password,pw1,--no-playlist\"]"
            << "args=[args=\"yt-dlp,--video-password,***,--no-playlist\"]";
        QTest::newRow("item inside another's value") << "open http://;F=[)?access_token=S3&t=1 now"
                                                     << "open http://;F=[)?access_token=***&t=*** now";
        QTest::newRow("header field inside a secret item") << "x&auth=Authorization: S3cr3t more"
                                                           << "x&auth=*** ***";
        QTest::newRow("quote in a header name") << "Coo'Auth: S3cr3t" << "Coo'Auth: ***";
        // One rule's value may hold the "@" that ends another's user
        // information (or a name another rule needs): each rule reads the
        // line as it came, and what any of them hides stays hidden.
        QTest::newRow("option value holding the end of a user name")
            << "smb://alice:pw --pass :@nas/share/v.mp4" << "smb://***";
        QTest::newRow("header value holding the end of a user name")
            << "smb://alice:pw Api-Key: k@nas/share/v.mp4" << "smb://***";
        QTest::newRow("header option holding the end of a user name")
            << "smb://alice:pw stream-lavf-o=x@nas/share/v.mp4" << "smb://***";
        QTest::newRow("command value holding the end of a user name")
            << "ytdl-raw-options smb://alice:pw value=\"x@nas/v.mp4\"" << "ytdl-raw-options smb://***\"";
        QTest::newRow("user name holding an option")
            << "open http://bob --password @Secret9/v.mp4 now" << "open http://*** now";
        QTest::newRow("status lines untouched") << "Audio: no audio" << "Audio: no audio";
        // Addresses whatever their path looks like.
        QTest::newRow("path parameter before the query")
            << "Opening 'https://cdn.example/v.mp4;v=1?access_token=S1&t=1'"
            << "Opening 'https://cdn.example/v.mp4;v=1?access_token=***&t=***'";
        QTest::newRow("ampersand and equals in the path") << "Opening https://cdn.example/a&b=1/v.mp4?token=S1 ok"
                                                          << "Opening https://cdn.example/a&b=1/v.mp4?token=*** ok";
        QTest::newRow("secret path parameter") << "Opening \"https://h/v.mp4;jsessionid=S1\" for reading"
                                               << "Opening \"https://h/v.mp4;jsessionid=***\" for reading";
        QTest::newRow("query items after a semicolon") << "GET <http://h/x?a=1;sig=S1;b=2>"
                                                       << "GET <http://h/x?a=***;sig=***;b=***>";
        QTest::newRow("several quoted addresses with users")
            << "from 'https://u:p1@h/a;x=1/v.mp4?key=K1' to `http://v:p2@g/b=c&d/w.mp4?code=C1&z=2`"
            << "from 'https://h/a;x=1/v.mp4?key=***' to `http://g/b=c&d/w.mp4?code=***&z=***`";
    }
    void redactsAddressesInsideText()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(redactText(input), expected);
        // Redacting twice changes nothing more.
        QCOMPARE(redactText(redactText(input)), expected);
    }

    // What the player keeps and shows: the secrets go entirely.
    void withoutCredentials_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("local path") << "/srv/a b?token=x.mkv" << "/srv/a b?token=x.mkv";
        QTest::newRow("plain address") << "https://h/v.mp4?t=10" << "https://h/v.mp4?t=10";
        QTest::newRow("smb password") << "smb://alice:pass@host/share/clip.mp4" << "smb://host/share/clip.mp4";
        QTest::newRow("smb password with a hash") << "smb://alice:Zq7#SmbPw@127.0.0.1:4450/videos/long.mp4"
                                                  << "smb://127.0.0.1:4450/videos/long.mp4";
        QTest::newRow("password with a hash and a fragment") << "http://u:p#w@h/v.mp4#part" << "http://h/v.mp4#part";
        QTest::newRow("user and token") << "http://bob:pw@host/page?token=T1&t=3" << "http://host/page?t=3";
        QTest::newRow("only a token") << "http://h/p?access_token=T1" << "http://h/p";
        QTest::newRow("fragment token") << "http://h/cb#access_token=T1&state=s" << "http://h/cb#state=s";
        QTest::newRow("plain fragment kept") << "http://h/p?sig=S&a=1#part" << "http://h/p?a=1#part";
        QTest::newRow("empty query kept") << "http://h/p?" << "http://h/p?";
        QTest::newRow("no path") << "http://u:p@h" << "http://h";
        QTest::newRow("path parameter") << "https://h/v.mp4;jsessionid=S1?t=1" << "https://h/v.mp4?t=1";
        QTest::newRow("plain path parameters kept") << "https://h/a;v=1;sig=S1/b.mp4;x=2"
                                                    << "https://h/a;v=1/b.mp4;x=2";
        QTest::newRow("empty path parameter kept") << "https://h/a;/b" << "https://h/a;/b";
        QTest::newRow("query items after a semicolon") << "http://h/x?a=1;sig=S1&b=2" << "http://h/x?a=1&b=2";
        QTest::newRow("only secrets after semicolons") << "http://h/x?sig=S1;key=K1" << "http://h/x";
        QTest::newRow("web video prefix") << "ytdl://http://bob:hunter2@h:8/page.html?token=T1&x=1"
                                          << "ytdl://http://h:8/page.html?x=1";
        QTest::newRow("web video prefix, no address after it") << "ytdl://ytsearch:cats" << "ytdl://ytsearch:cats";
    }
    void withoutCredentials()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(::withoutCredentials(input), expected);
        QCOMPARE(::withoutCredentials(expected), expected);
    }

    // Text from outside may be megabytes long (a crafted tag libmpv prints,
    // an address): it is cut before the rules run, and what comes out is
    // short, redacted and stable. Today's rules read such a line once per
    // name in it; these lines would hold the window for minutes.
    void longTextsComeOutBoundedAndRedacted_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("secret");
        const QString tag = QStringLiteral(" title           : ") + QStringLiteral("a:").repeated(150000);
        QTest::newRow("title tag of name-colon pairs") << tag << QString();
        QTest::newRow("pairs of three") << QStringLiteral("p:k").repeated(100000) << QString();
        QTest::newRow("query names") << QStringLiteral("?a=").repeated(100000) << QString();
        QTest::newRow("option names") << QStringLiteral("--pass").repeated(60000) + QStringLiteral(" x") << QString();
        QTest::newRow("scheme separators") << QStringLiteral("://a@").repeated(60000) << QString();
        QTest::newRow("address of 17 MB")
            << QStringLiteral("Opening http://u:Pass9Word@h/") + QString(17 * 1024 * 1024, QLatin1Char('n'))
                   + QStringLiteral("?token=Tok9Value")
            << QStringLiteral("9Word");
        // Cut inside its user information: the "@" that would end it is gone.
        QTest::newRow("address cut in its user information")
            << QString(4000, QLatin1Char('x')) + QStringLiteral(" http://alice:Cut9Secret")
                   + QString(20000, QLatin1Char('y')) + QStringLiteral("@h/v.mp4")
            << QStringLiteral("Cut9Secret");
        QTest::newRow("secret item after a long line")
            << QString(300000, QLatin1Char('z')) + QStringLiteral(" http://h/v?token=Tok9Value") << QString();
    }
    void longTextsComeOutBoundedAndRedacted()
    {
        QFETCH(QString, input);
        QFETCH(QString, secret);
        for (const QString &shown : {redactText(input), redactAddressesInText(input)}) {
            QVERIFY2(shown.size() <= 2 * DisplayText::kMaxShownChars, qPrintable(QString::number(shown.size())));
            if (!secret.isEmpty())
                QVERIFY2(!shown.contains(secret), qPrintable(shown));
        }
        QCOMPARE(redactText(redactText(input)), redactText(input));
    }

    // An address of megabytes keeps what the player shows and stores short
    // or exact: its shown name is cut, its kept form is whole without secrets.
    void longAddressKeepsItsShape()
    {
        const QString name = QString(17 * 1024 * 1024, QLatin1Char('n'));
        const QString address = QStringLiteral("http://u:Pass9Word@h/") + name + QStringLiteral(".mp4?token=Tok9Value&t=1");
        const QString shown = FileNames::shownName(address);
        QVERIFY(shown.size() <= DisplayText::kMaxShownChars);
        QVERIFY(shown.startsWith(QStringLiteral("nnnn")));
        QCOMPARE(::withoutCredentials(address), QStringLiteral("http://h/") + name + QStringLiteral(".mp4?t=1"));
    }

    // libmpv hands each line of a message on alone: a secret that holds a
    // line break comes in pieces, redacted as the one message they were.
    void redactsAMessageInPieces_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("mayGoOn");
        QTest::newRow("password holding a line break")
            << QStringList{"Opening http://u4:Hq4", "z@127.0.0.1:8/v.mp4 for reading"}
            << QStringList{"Opening http://127.0.0.1:8/v.mp4 for reading"} << false;
        QTest::newRow("query value holding a line break")
            << QStringList{"Opening http://h/v.mp4?st=AB", "CD&x=1 now"}
            << QStringList{"Opening http://h/v.mp4?st=***&x=*** now"} << false;
        QTest::newRow("cookies of a library option, one a line")
            << QStringList{"Set property: file-local-options/stream-lavf-o={\"cookies\":\"a=Ck1; domain=h; path=/",
                           "b=Ck2; domain=h; path=/\"} -> 1"}
            << QStringList{"Set property: file-local-options/stream-lavf-o=*** -> 1"} << false;
        QTest::newRow("lines that hold no secret stay lines")
            << QStringList{"Opening http://h/v.mp4", "Stream opened successfully."}
            << QStringList{"Opening http://h/v.mp4", "Stream opened successfully."} << false;
        QTest::newRow("address quoted whole") << QStringList{"Opening 'http://h/v.mp4?x=1' for reading"}
                                              << QStringList{"Opening 'http://h/v.mp4?x=***' for reading"} << false;
        QTest::newRow("line ending in an address") << QStringList{"Playing: http://h/v.mp4"}
                                                   << QStringList{"Playing: http://h/v.mp4"} << true;
        QTest::newRow("line ending in a cookie") << QStringList{"Cookie: sess=Ab"} << QStringList{"Cookie: ***"}
                                                 << true;
        QTest::newRow("plain line") << QStringList{"Audio: no audio"} << QStringList{"Audio: no audio"} << false;
    }
    void redactsAMessageInPieces()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, expected);
        QFETCH(bool, mayGoOn);
        const RedactedPieces read = redactPieces(pieces);
        QCOMPARE(read.lines, expected);
        QCOMPARE(read.mayGoOn, mayGoOn);
    }

    // A process's own argument strings are overwritten in place: the
    // secrets' characters become '*', the length stays.
    void blanksAnAddressInPlace_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user, token and unknown names")
            << "http://bob:hunter2@h:8/p.html?token=T1&st=S22&x=1#access_token=F1&t=3"
            << "http://***********@h:8/p.html?token=**&st=***&x=*#access_token=**&t=3";
        QTest::newRow("web video prefix") << "ytdl://https://u:p@h/w?v=abc" << "ytdl://https://***@h/w?v=***";
        QTest::newRow("password with an at sign") << "smb://u:p@ss@nas/v.mp4" << "smb://******@nas/v.mp4";
        QTest::newRow("local path") << "/home/u/a?b=c.mkv" << "/home/u/a?b=c.mkv";
        QTest::newRow("option") << "--new-window" << "--new-window";
        QTest::newRow("address without secrets") << "http://h/v.mp4" << "http://h/v.mp4";
    }
    void blanksAnAddressInPlace()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(addressBlanked(input), expected);
    }

    void redactsEveryEntryOfAList()
    {
        const QStringList files{QStringLiteral("/srv/a, b.mkv"),
                                QStringLiteral("http://alice:pa55word@h/a b.mp4?access_token=SECRET1")};
        QCOMPARE(redactAddressList(files, QStringLiteral(", ")),
                 QStringLiteral("/srv/a, b.mkv, http://h/a b.mp4?access_token=***"));
    }
};

QUENLARK_TEST_MAIN(TestRedaction)
#include "tst_redaction.moc"
