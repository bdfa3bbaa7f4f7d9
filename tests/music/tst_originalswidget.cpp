// Catalogue page: reading the catalogue, fetching and refreshing it, covers,
// filters and sorting, selection and the play-queue entries it asks for, and
// what the main window pushes in.
#include "base/MakerService.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "music/OriginalsWidget.h"
#include "music/SongItemDelegate.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextDocument>

#include <memory>

using quenlark::test::LoopbackHttpServer;

namespace {

// Each QTRY_*_WITH_TIMEOUT and qWaitFor here gives up after this many milliseconds. They return as
// soon as their condition holds, so a generous value only lengthens a run that is already failing.
constexpr int kLong = 30000; // a limit a much slower machine still meets

// Serialises the array compactly. The result is both what the loopback server sends as a catalogue
// body and what applyCatalogue takes directly, so the fetch path and the direct path see the same
// bytes.
QByteArray catalogue(const QJsonArray &songs)
{
    return QJsonDocument(songs).toJson(QJsonDocument::Compact);
}

// n plain songs "곡 0".."곡 n-1", each with its own audio address.
QJsonArray plainSongs(int n)
{
    // Records carry only a title and an audio address, so a catalogue of them asks for no covers
    // and every song is playable. Counts of these drive the new-song toast checks, where 2 songs
    // followed by 5 must announce 3.
    QJsonArray songs;
    for (int i = 0; i < n; ++i)
        songs.append(QJsonObject{{"title", QStringLiteral("곡 %1").arg(i)},
                                 {"audio_url", QStringLiteral("https://cdn.example/%1.mp3").arg(i)}});
    return songs;
}

QByteArray pngBytes(const QSize &size, const QColor &color)
{
    // A single fill colour means any pixel of a scaled result, such as the centre one the cover
    // tests read, should still equal the colour passed in.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    // The QBuffer writes into bytes, and save encodes a complete PNG file there, which the server
    // can send as image/png.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// List fields come back as they are and string fields as a one-element list, so one QStringList
// column in parse_data covers both kinds. A name not listed here yields a marker text that no row
// expects, so a mistyped field name fails the comparison instead of matching an empty list.
QStringList field(const OriginalsWidget::Song &song, const QString &name)
{
    if (name == QLatin1String("categories")) return song.categories;
    if (name == QLatin1String("genres")) return song.genres;
    if (name == QLatin1String("situations")) return song.situations;
    if (name == QLatin1String("tags")) return song.tags;
    if (name == QLatin1String("id")) return {song.id};
    if (name == QLatin1String("duration")) return {song.duration};
    if (name == QLatin1String("title")) return {song.title};
    if (name == QLatin1String("audio_url")) return {song.audio_url};
    return {QStringLiteral("<unknown field>")};
}

// Keeps titles in list order, so comparing with an expected list checks the order the page shows
// as well as which songs it shows.
QStringList titles(const QList<OriginalsWidget::Song> &songs)
{
    QStringList out;
    for (const OriginalsWidget::Song &song : songs)
        out.append(song.title);
    return out;
}

// Reduces queue entries to their addresses, again in order, which is what the queue and save tests
// compare.
QStringList urls(const QList<PlaybackQueue::Entry> &entries)
{
    QStringList out;
    for (const PlaybackQueue::Entry &entry : entries)
        out.append(entry.url);
    return out;
}

// Each lookup goes by object name and returns nullptr when the page has no such child. The callers
// use the result directly, so these object names must stay as the page sets them.
QLabel *statusOf(OriginalsWidget &page)
{
    return page.findChild<QLabel *>(QStringLiteral("originalsStatus"));
}

QListWidget *listOf(OriginalsWidget &page)
{
    return page.findChild<QListWidget *>(QStringLiteral("originalsSongList"));
}

QLabel *toastOf(OriginalsWidget &page)
{
    return page.findChild<QLabel *>(QStringLiteral("originalsToast"));
}

// Takes a plain char pointer so callers can pass literals such as "originalsPlayAll" or a name
// built from a browse-mode number.
QPushButton *button(OriginalsWidget &page, const char *name)
{
    return page.findChild<QPushButton *>(QLatin1String(name));
}

void setServiceBase(const QString &base)
{
    // Writes the service base into the player settings store. init clears that store, so a test
    // without this call runs with no service configured. withoutServiceOnlyWebAddressesResolve and
    // the "none" row of the message-row test depend on that. Every test that needs a service calls
    // this before building its page.
    SettingsStores::player().setValue(SettingKeys::ServiceBaseUrl.storedName(), base);
}

// A page whose fetches happen only when the test asks (or at the given interval).
std::unique_ptr<OriginalsWidget> makePage(int refreshMs = 3600000)
{
    // 3,600,000 ms is one hour, longer than any test runs, so the first automatic fetch never
    // fires and fetches come only from fetchSongs. The refresh interval defaults to the same hour.
    auto page = std::make_unique<OriginalsWidget>();
    OriginalsWidget::Timing timing;
    timing.firstFetchDelayMs = 3600000;
    timing.refreshIntervalMs = refreshMs;
    // refreshFollowsTheTimers shows that the values given through setTiming decide when the page
    // fetches on its own.
    page->setTiming(timing);
    page->resize(1100, 700);
    return page;
}

// Fetches once and waits until the page has handled the reply.
bool fetchAndWait(OriginalsWidget &page)
{
    // If the fetch needs no wait, the status text has already left "갱신 중..." when fetchSongs
    // returns. Otherwise the wait ends when the text changes, or returns false after kLong; the
    // callers pass that result to QVERIFY.
    QLabel *status = statusOf(page);
    page.fetchSongs();
    if (status->text() != QStringLiteral("갱신 중..."))
        return true; // answered at once (no service)
    return QTest::qWaitFor([status] { return status->text() != QStringLiteral("갱신 중..."); }, kLong);
}

// The filter fixture: five songs with ties in every sort key. Addresses are
// absolute so that no service is needed; no covers, so nothing is fetched.
QByteArray filterCatalogue()
{
    // Records by position: A has audio and video. B has audio only. C gives its audio under "mp3"
    // rather than "audio_url". D has video but no audio, and its category as a plain string. E has
    // an artist, a singular "genre", tags and a duration. The queue tests expect C's c.mp3 among
    // the played addresses and D only among the video ones.
    return catalogue(QJsonArray{
        QJsonObject{{"title", "나비"}, {"genres", QJsonArray{"재즈"}}, {"situations", QJsonArray{"카페"}},
                    {"mood", "잔잔한 오후"}, {"audio_url", "https://cdn.example/a.mp3"},
                    {"youtube_url", "https://video.example/a"}},
        QJsonObject{{"title", "Apple"}, {"genres", QJsonArray{"K-POP"}}, {"mood", "so HAPPY vibes"},
                    {"audio_url", "https://cdn.example/b.mp3"}},
        QJsonObject{{"title", "가을"}, {"genres", QJsonArray{"재즈"}}, {"situations", QJsonArray{"가을"}},
                    {"mood", "Calm"}, {"mp3", "https://cdn.example/c.mp3"},
                    {"youtube_url", "https://video.example/c"}},
        QJsonObject{{"title", "나비"}, {"categories", "카페"}, {"mood", "밝은 느낌"},
                    {"youtube_url", "https://video.example/d"}}, // no audio
        QJsonObject{{"title", "zeta"}, {"artist", "제타"}, {"genre", "Lo-Fi"},
                    {"tags", QJsonArray{"밤", "rain"}}, {"audio_url", "https://cdn.example/e.mp3"},
                    {"youtube_url", "https://video.example/e"}, {"duration", "3:20"}},
    });
}

} // namespace

// init runs before every slot, so each test starts with empty player stores and no cached covers.
// Tests that need a service start their own LoopbackHttpServer on the stack, and it is destroyed
// when the slot returns.
class TestOriginalsWidget : public QObject
{
    Q_OBJECT

    // Answers the page's question before a saved list is deleted: a
    // button by its text, or Escape.
    static void answerDeleteQuestion(OriginalsWidget &w, const QString &answer)
    {
        QMessageBox *question = nullptr;
        // QTRY_VERIFY processes events until the page has a child box with this object name. The
        // assignment inside the condition keeps the pointer for the answer below.
        QTRY_VERIFY((question = w.findChild<QMessageBox *>(QStringLiteral("originalsDeleteQuestion"))));
        if (answer == QLatin1String("Escape")) {
            QTest::keyClick(question, Qt::Key_Escape);
        } else {
            // Clicks each button whose text equals the answer. If none matches, nothing is
            // clicked, the box stays open and the wait below fails.
            for (QAbstractButton *button : question->buttons()) {
                if (button->text() == answer)
                    button->click();
            }
        }
        // Closed counts as either gone from the page's children or hidden, so the helper holds
        // whether the page deletes the box or only hides it.
        QTRY_VERIFY(!w.findChild<QMessageBox *>(QStringLiteral("originalsDeleteQuestion"))
                    || !w.findChild<QMessageBox *>(QStringLiteral("originalsDeleteQuestion"))->isVisible());
    }

private Q_SLOTS:
    // QSignalSpy keeps signal arguments as QVariant, so the entry-list and repeat-mode types must
    // be registered before any spy is made. Registering once here covers every slot.
    void initTestCase() { PlaybackQueue::registerMetaTypes(); }
    void init()
    {
        // Clears the settings the page reads, so values one test writes, such as the service base
        // or a stored catalogue address, never reach the next test.
        quenlark::test::clearPlayerStores();
        // Covers from an earlier test must not answer this one's requests.
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
    }

    // --- reading the catalogue ------------------------------------------------

    void parse_data()
    {
        // Each row parses one record and checks one field. Together the rows pin the reading
        // rules: a string duration is kept untrimmed, and non-string scalars and nulls give empty
        // text. String lists split on commas, bars, semicolons and slashes, with parts trimmed and
        // empty ones dropped. Duplicates are judged by trimmed, case-folded text and the first
        // spelling is kept, so "JAZZ","jazz" keeps "JAZZ".
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("string duration shown as written")
            << QByteArray(R"({"duration":" 3:05 "})") << "duration" << QStringList{" 3:05 "};
        QTest::newRow("number duration is empty")
            << QByteArray(R"({"duration":185})") << "duration" << QStringList{""};
        QTest::newRow("number id is empty") << QByteArray(R"({"id":7})") << "id" << QStringList{""};
        QTest::newRow("null title is empty") << QByteArray(R"({"title":null})") << "title" << QStringList{""};
        QTest::newRow("split string list")
            << QByteArray(R"({"genres":"Lo-Fi , 재즈 | 팝"})") << "genres"
            << QStringList{"Lo-Fi", "재즈", "팝"};
        QTest::newRow("semicolons, slashes and empty parts")
            << QByteArray(R"({"tags":";밤/ 비 ;;카페/"})") << "tags" << QStringList{"밤", "비", "카페"};
        QTest::newRow("duplicates by label equality")
            << QByteArray(R"({"genres":["팝"," 팝 ","JAZZ","jazz"]})") << "genres"
            << QStringList{"팝", "JAZZ"};
        QTest::newRow("non-strings in arrays dropped")
            << QByteArray(R"({"situations":["새벽",3,null,true,""]})") << "situations"
            << QStringList{"새벽"};
        QTest::newRow("object value gives nothing")
            << QByteArray(R"({"tags":{"a":"b"}})") << "tags" << QStringList{};
        // "categories" and "category" merge into one list, array first, and the repeated 산책 from
        // the string is dropped.
        QTest::newRow("categories then category, one list")
            << QByteArray(R"({"categories":["카페","산책"],"category":"산책|드라이브"})") << "categories"
            << QStringList{"카페", "산책", "드라이브"};
        // The singular "genre" comes before the "genres" array whatever their order in the record,
        // so 발라드 leads.
        QTest::newRow("genre before genres")
            << QByteArray(R"({"genres":["재즈"],"genre":"발라드"})") << "genres"
            << QStringList{"발라드", "재즈"};
        // A category that is a known genre is copied into genres as written, here "k-pop". 카페 is
        // no genre and is not copied.
        QTest::newRow("category promoted in its own spelling")
            << QByteArray(R"({"categories":["k-pop","카페"]})") << "genres" << QStringList{"k-pop"};
        // Genres fill in this order: genre, then genre-like categories, then genre-like tags,
        // giving 재즈, Lo-fi, r&b. The tag 재즈 is already present and 밤 is no genre, so neither is
        // added.
        QTest::newRow("tags promoted after categories, no duplicates")
            << QByteArray(R"({"genre":"재즈","categories":["Lo-fi"],"tags":["재즈","r&b","밤"]})")
            << "genres" << QStringList{"재즈", "Lo-fi", "r&b"};
    }

    void parse()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        // Each record is read twice: on its own through songFromJson, and as the only element of a
        // catalogue through parseCatalogue. Both readers must agree on every row.
        const OriginalsWidget::Song song = OriginalsWidget::songFromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(field(song, name), expected);
        // A catalogue of that one record is read the same way.
        const OriginalsWidget::Catalogue read = OriginalsWidget::parseCatalogue('[' + json + ']', QString());
        QCOMPARE(read.songs.size(), 1);
        QCOMPARE(field(read.songs.first(), name), expected);
    }

    // Elements that are not objects still count as songs. 42, "둘" and null each give a record with
    // empty title and genres, and the status counts all four.
    void nonObjectElementGivesAnEmptyRecord()
    {
        auto page = makePage();
        page->applyCatalogue(R"([{"title":"하나"}, 42, "둘", null])");
        QCOMPARE(page->allSongs().size(), 4);
        QCOMPARE(page->allSongs().at(0).title, QStringLiteral("하나"));
        for (int i = 1; i < 4; ++i)
            QVERIFY(page->allSongs().at(i).title.isEmpty() && page->allSongs().at(i).genres.isEmpty());
        QCOMPARE(statusOf(*page)->text(), QStringLiteral("4곡 · 최신"));
    }

    // The catalogue is read element by element; whatever the body, the result
    // is the one the whole document gives: the same records, and "no
    // catalogue" exactly where the document is no array.
    void readingMatchesTheWholeDocument_data()
    {
        // Rows cover layout (spacing, brackets inside strings, nesting), malformed arrays, bodies
        // that are no array, escapes, numbers and raw bytes in strings. None states an outcome:
        // each is judged only against QJsonDocument's reading of the same bytes, whether that
        // reading accepts or rejects it.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty array") << QByteArray(" [ ] ");
        QTest::newRow("spaced elements") << QByteArray("\r\n[ {\"id\":\"1\"} ,\n\t{\"id\":\"2\"} ]\n");
        QTest::newRow("brackets and commas in strings")
            << QByteArray("[{\"title\":\"a]b,c}{[\",\"artist\":\"\\\"q\\\", \\\\\"},{\"title\":\"\\\\\"}]");
        QTest::newRow("nested arrays and objects")
            << QByteArray("[{\"tags\":[\"x\",[\"y\"]],\"o\":{\"a\":[1,{\"b\":\"]\"}]}},{\"id\":\"2\"}]");
        QTest::newRow("scalars and arrays as elements") << QByteArray("[1, \"둘\", null, true, [], {\"id\":\"5\"}]");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[{\"id\":\"1\"}]");
        QTest::newRow("trailing comma") << QByteArray("[{\"id\":\"1\"},]");
        QTest::newRow("leading comma") << QByteArray("[,{\"id\":\"1\"}]");
        QTest::newRow("double comma") << QByteArray("[{\"id\":\"1\"},,{\"id\":\"2\"}]");
        QTest::newRow("text after the array") << QByteArray("[{\"id\":\"1\"}] x");
        QTest::newRow("second array") << QByteArray("[{\"id\":\"1\"}][]");
        QTest::newRow("unterminated array") << QByteArray("[{\"id\":\"1\"}");
        QTest::newRow("unterminated string") << QByteArray("[{\"id\":\"1}");
        QTest::newRow("mismatched brackets") << QByteArray("[{\"a\":[}]]");
        QTest::newRow("invalid element") << QByteArray("[{\"id\":\"1\"},{id:2}]");
        QTest::newRow("object body") << QByteArray("{\"songs\":[]}");
        QTest::newRow("empty body") << QByteArray();
        QTest::newRow("control character in a string") << QByteArray("[{\"id\":\"a\x01" "b\"}]");
        // Records the direct reader takes, and ones it leaves to the document.
        QTest::newRow("escapes")
            << QByteArray("[{\"title\":\"a\\\"b\\\\c\\/d\\n\\t\\u00e9\\uAC00\",\"audio_url\":\"https:\\/\\/x\\/a.mp3\","
                          "\"tags\":[\"\\u0041,b\"],\"mood\":\"\\ub0ae\"},{\"categories\":\"x\\u002cy|z\"}]");
        QTest::newRow("surrogate escapes")
            << QByteArray("[{\"title\":\"\\ud83d\\ude00\"},{\"title\":\"\\ud800\"},{\"id\":\"\\u0000\"}]");
        QTest::newRow("unknown escape") << QByteArray("[{\"title\":\"a\\xb\"}]");
        QTest::newRow("repeated keys")
            << QByteArray(R"([{"title":"a","title":"b","tags":["x"],"tags":"y"},{"artist":"a","artist":3}])");
        QTest::newRow("numbers and words")
            << QByteArray(R"([{"id":12,"title":-0.5,"artist":true,"mood":null,"tags":[1,false,"a",2.25]},)"
                          R"({"id":1e3},{"id":1.},{"id":.5},{"id":12345678901234567890}])");
        QTest::newRow("invalid numbers") << QByteArray(R"([{"id":01}])");
        QTest::newRow("invalid word") << QByteArray(R"([{"id":tru}])");
        QTest::newRow("number too large") << QByteArray(R"([{"id":1e999}])");
        QTest::newRow("nested values beside the record")
            << QByteArray(R"([{"extra":{"title":"no"},"title":"yes","genres":[["팝"],"재즈"]}])");
        QTest::newRow("key with escapes") << QByteArray("[{\"t\\u0069tle\":\"x\"}]");
        QTest::newRow("unicode and spaces in labels")
            << QByteArray("[{\"genres\":\"\xE3\x80\x80\xEC\x9E\xAC\xEC\xA6\x88 , POP\xC2\xA0\",\"artist\":\"\xF0\x9F\x8E\xB5\"}]");
        QTest::newRow("non-characters and byte order mark in strings")
            << QByteArray("[{\"title\":\"\xEF\xBF\xBF\xEF\xB7\x90\xEF\xBB\xBFx\"}]");
        QTest::newRow("invalid UTF-8") << QByteArray("[{\"title\":\"\xFF\"}]");
        QTest::newRow("overlong UTF-8") << QByteArray("[{\"title\":\"\xC0\xAF\"}]");
        QTest::newRow("encoded surrogate") << QByteArray("[{\"title\":\"\xED\xA0\x80\"}]");
        QTest::newRow("truncated UTF-8") << QByteArray("[{\"title\":\"\xEC\x9E\"}]");
        QTest::newRow("delete character") << QByteArray("[{\"title\":\"a\x7F\"}]");
        QTest::newRow("form feed between tokens") << QByteArray("[{\"id\":\"1\"\f}]");
        QTest::newRow("missing colon") << QByteArray(R"([{"id" "1"}])");
        QTest::newRow("trailing comma in a record") << QByteArray(R"([{"id":"1",}])");
        QTest::newRow("trailing comma in a list") << QByteArray(R"([{"tags":["a",]}])");
        QTest::newRow("empty records and lists") << QByteArray(R"([{},{ },{"tags":[],"genres":[ ]}])");
    }

    // The two state checks together mean parseCatalogue reports Loaded exactly when QJsonDocument
    // sees an array, and NotArray otherwise. On a non-array body document.array() is empty, so
    // songs and facts must then be empty too. facts must have one entry per element in every case.
    void readingMatchesTheWholeDocument()
    {
        QFETCH(QByteArray, body);
        const OriginalsWidget::Catalogue read = OriginalsWidget::parseCatalogue(body, QString());
        const QJsonDocument document = QJsonDocument::fromJson(body);
        QCOMPARE(read.state == OriginalsWidget::Catalogue::Loaded, document.isArray());
        QCOMPARE(read.state == OriginalsWidget::Catalogue::NotArray, !document.isArray());
        const QJsonArray array = document.array();
        QCOMPARE(read.songs.size(), array.size());
        QCOMPARE(read.facts.size(), array.size());
        for (int i = 0; i < array.size(); ++i) {
            const OriginalsWidget::Song expected = OriginalsWidget::songFromJson(array.at(i));
            const OriginalsWidget::Song &song = read.songs.at(i);
            // Every Song field is compared, so any field the element-by-element reader fills
            // differently from songFromJson fails here.
            QCOMPARE(song.id, expected.id);
            QCOMPARE(song.title, expected.title);
            QCOMPARE(song.artist, expected.artist);
            QCOMPARE(song.duration, expected.duration);
            QCOMPARE(song.mp3, expected.mp3);
            QCOMPARE(song.cover, expected.cover);
            QCOMPARE(song.youtube_id, expected.youtube_id);
            QCOMPARE(song.youtube_url, expected.youtube_url);
            QCOMPARE(song.audio_url, expected.audio_url);
            QCOMPARE(song.mood, expected.mood);
            QCOMPARE(song.categories, expected.categories);
            QCOMPARE(song.genres, expected.genres);
            QCOMPARE(song.situations, expected.situations);
            QCOMPARE(song.tags, expected.tags);
        }
    }

    // --- addresses ------------------------------------------------------------

    void resolveUrl_data()
    {
        // In "expected", "@" becomes the loopback server's base. Relative paths, with or without a
        // leading slash, join the base with one slash. http and https addresses in any case are
        // kept, trimmed. Blank input gives empty text. Anything else becomes a path on the
        // service, including file, lavfi and edl addresses, scheme-relative ones and "http:"
        // without slashes.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // "@" stands for the service base
        QTest::newRow("relative") << "covers/a.jpg" << "@/covers/a.jpg";
        QTest::newRow("leading slash") << "/covers/a.jpg" << "@/covers/a.jpg";
        QTest::newRow("upper-case scheme") << "HTTPS://cdn.example/A.jpg" << "HTTPS://cdn.example/A.jpg";
        QTest::newRow("http trimmed") << "  http://cdn.example/a.mp3 \n" << "http://cdn.example/a.mp3";
        QTest::newRow("blanks") << "   " << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("file url stays on the service") << "file:///etc/passwd" << "@/file:///etc/passwd";
        QTest::newRow("bare path stays on the service") << "/etc/passwd" << "@/etc/passwd";
        QTest::newRow("lavfi") << "lavfi://sine" << "@/lavfi://sine";
        QTest::newRow("edl") << "edl://a.mp3,0,5;b.mp3" << "@/edl://a.mp3,0,5;b.mp3";
        // The leading "//" stays part of the path after the base, so the resolved address still
        // names the service host; the host check in resolveUrl confirms it.
        QTest::newRow("scheme-relative") << "//evil.example/x.mp3" << "@//evil.example/x.mp3";
        QTest::newRow("http without slashes") << "http:evil" << "@/http:evil";
    }

    void resolveUrl()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        const QString base = server.baseUrl().toString();
        // The base is stored with a trailing slash, while the expected values have a single slash
        // after the base. So "covers/a.jpg" must become base + "/covers/a.jpg", with no doubled
        // slash.
        setServiceBase(base + QStringLiteral("/"));
        auto page = makePage();
        const QString resolved = page->resolveUrl(input);
        // The copy is what gets replaced, so expected keeps its "@" for the host check below.
        QCOMPARE(resolved, QString(expected).replace(QLatin1Char('@'), base));
        // Whatever the catalogue says, only web addresses leave the page.
        if (!resolved.isEmpty())
            QVERIFY(resolved.startsWith(QLatin1String("http"), Qt::CaseInsensitive));
        // For rows resolved onto the service, QUrl must find the server's own host, so text such
        // as "//evil.example" cannot turn into another host.
        if (expected.startsWith(QLatin1Char('@')))
            QCOMPARE(QUrl(resolved).host(), server.baseUrl().host());
    }

    // init left no service base, so relative and non-web inputs resolve to empty text, while an
    // absolute https address passes through unchanged.
    void withoutServiceOnlyWebAddressesResolve()
    {
        auto page = makePage();
        QCOMPARE(page->resolveUrl(QStringLiteral("covers/a.jpg")), QString());
        QCOMPARE(page->resolveUrl(QStringLiteral("file:///etc/passwd")), QString());
        QCOMPARE(page->resolveUrl(QStringLiteral("https://cdn.example/a.jpg")),
                 QStringLiteral("https://cdn.example/a.jpg"));
    }

    void storedCatalogueAddress_data()
    {
        // "-" means the key is absent before and must still be absent after. An address on the
        // service's scheme and host but another path is replaced by the default and written back.
        // One on the default path is used trimmed and stored unchanged. Another host or scheme is
        // used as given.
        QTest::addColumn<QString>("stored"); // "@" stands for the service base; "-" nothing stored
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("kept"); // the stored value afterwards
        QTest::newRow("nothing stored") << "-" << "@/api/songs.json" << "-";
        QTest::newRow("old path on the service") << "@/old/songs.php" << "@/api/songs.json" << "@/api/songs.json";
        QTest::newRow("current path with a query") << " @/api/songs.json?lang=ko " << "@/api/songs.json?lang=ko"
                                                   << " @/api/songs.json?lang=ko ";
        QTest::newRow("another host") << "http://localhost:9/x.json" << "http://localhost:9/x.json"
                                      << "http://localhost:9/x.json";
        QTest::newRow("another scheme on the service host")
            << "https://127.0.0.1/old.json" << "https://127.0.0.1/old.json" << "https://127.0.0.1/old.json";
    }

    void storedCatalogueAddress()
    {
        QFETCH(QString, stored);
        QFETCH(QString, used);
        QFETCH(QString, kept);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        const QString base = server.baseUrl().toString();
        setServiceBase(base);
        if (stored != QLatin1String("-"))
            SettingsStores::player().setValue(SettingKeys::OriginalsApiUrl.storedName(), stored.replace(QLatin1Char('@'), base));
        auto page = makePage();
        // catalogueUrl is read from a page built after the setting was written. The store is then
        // read back to see whether the page rewrote it.
        QCOMPARE(page->catalogueUrl(), used.replace(QLatin1Char('@'), base));
        const QVariant after = SettingsStores::player().value(SettingKeys::OriginalsApiUrl.storedName());
        if (kept == QLatin1String("-"))
            QVERIFY(!after.isValid());
        else
            QCOMPARE(after.toString(), kept.replace(QLatin1Char('@'), base));
    }

    // --- fetch and refresh ----------------------------------------------------

    void requestBypassesEveryCache()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        const QString base = server.baseUrl().toString();
        setServiceBase(base);
        // The stored address already carries lang=ko and a refresh item valued 1, so the checks
        // below show how the page treats query items it finds there.
        SettingsStores::player().setValue(SettingKeys::OriginalsApiUrl.storedName(),
                                          base + "/api/songs.json?lang=ko&_quenlarkCatalogRefresh=1");
        server.route("GET", QStringLiteral("/api/songs.json"), catalogue(plainSongs(1)));
        auto page = makePage();

        // Two rounds, each of which must reach the server: lang=ko kept, exactly one refresh item
        // holding a positive integer other than 1, the no-cache headers and the user agent shown.
        // The final count of two shows that no cache answered in place of the server.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(fetchAndWait(*page));
            QCOMPARE(statusOf(*page)->text(), QStringLiteral("1곡 · 최신"));
            const LoopbackHttpServer::Request request = server.requests().constLast();
            // allQueryItemValues returns every value under the name, so a size of one means a
            // single refresh item goes out, never one beside another.
            const QStringList stamps = request.query.allQueryItemValues(OriginalsWidget::RefreshQueryItem);
            QCOMPARE(stamps.size(), 1);
            QVERIFY(stamps.first() != QLatin1String("1"));
            bool numeric = false;
            QVERIFY(stamps.first().toLongLong(&numeric) > 0 && numeric);
            QCOMPARE(request.query.queryItemValue(QStringLiteral("lang")), QStringLiteral("ko"));
            QCOMPARE(request.headers.value("cache-control"), QByteArray("no-cache, no-store, max-age=0"));
            QCOMPARE(request.headers.value("pragma"), QByteArray("no-cache"));
            QCOMPARE(request.headers.value("user-agent"), QByteArray("QuenlarkPlayer/6.0"));
        }
        QCOMPARE(server.requests().size(), 2); // the disk cache answered neither
    }

    void refreshFollowsTheTimers()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        setServiceBase(server.baseUrl().toString());
        server.route("GET", QStringLiteral("/api/songs.json"), catalogue(plainSongs(2)));
        // A plain page rather than makePage, so the timing below is the first one set: a first
        // fetch at once, then a refresh every 40 ms. Three or more requests show that the refresh
        // repeats after the first fetch.
        OriginalsWidget page;
        OriginalsWidget::Timing timing;
        timing.firstFetchDelayMs = 0;
        timing.refreshIntervalMs = 40;
        page.setTiming(timing);
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 3, kLong);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(page)->text(), QStringLiteral("2곡 · 최신"), kLong);
    }

    // The steps depend on each other: the toast compares with the size of the last good catalogue,
    // so each count below follows from the one before.
    void newSongsAndBadReplies()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        setServiceBase(server.baseUrl().toString());
        const QString path = QStringLiteral("/api/songs.json");
        auto page = makePage();
        QLabel *toast = toastOf(*page);
        QListWidget *list = listOf(*page);

        // The first catalogue of a run announces nothing.
        server.route("GET", path, catalogue(plainSongs(2)));
        QVERIFY(fetchAndWait(*page));
        QCOMPARE(statusOf(*page)->text(), QStringLiteral("2곡 · 최신"));
        QVERIFY(toast->isHidden());
        QCOMPARE(list->count(), 2);

        // Going from 2 to 5 songs announces 5 − 2 = 3 new ones.
        server.route("GET", path, catalogue(plainSongs(5)));
        QVERIFY(fetchAndWait(*page));
        QVERIFY(!toast->isHidden());
        QCOMPARE(toast->text(), QStringLiteral("♪  새 곡 3곡이 추가됐습니다!"));
        QCOMPARE(list->count(), 5);

        // A shrinking catalogue only resets the count.
        toast->hide();
        // The toast, still up from the last step, was hidden just above, so isHidden below shows
        // that 5 → 4 did not show it again. The shrink moves the baseline down to 4, so 4 → 5 then
        // announces one song.
        server.route("GET", path, catalogue(plainSongs(4)));
        QVERIFY(fetchAndWait(*page));
        QVERIFY(toast->isHidden());
        QCOMPARE(statusOf(*page)->text(), QStringLiteral("4곡 · 최신"));
        server.route("GET", path, catalogue(plainSongs(5)));
        QVERIFY(fetchAndWait(*page));
        QCOMPARE(toast->text(), QStringLiteral("♪  새 곡 1곡이 추가됐습니다!"));

        // Bad replies keep the last good catalogue.
        const struct { QByteArray body; int status; const char *shown; } bad[] = {
            {"{not json", 200, "데이터 오류"},
            {R"({"songs":[]})", 200, "데이터 오류"},
            {"", 200, "데이터 오류"},
            {"[]", 503, "오프라인"},
        };
        // A body that is not a JSON array shows "데이터 오류", whether it is broken, an object or
        // empty. An HTTP 503 shows "오프라인" even with a valid "[]" body. In every case the five
        // songs and rows stay, with 곡 0 still first.
        for (const auto &reply : bad) {
            LoopbackHttpServer::Response response;
            response.status = reply.status;
            response.body = reply.body;
            response.contentType = "application/json";
            server.route("GET", path, response);
            QVERIFY(fetchAndWait(*page));
            QCOMPARE(statusOf(*page)->text(), QString::fromUtf8(reply.shown));
            QCOMPARE(page->allSongs().size(), 5);
            QCOMPARE(list->count(), 5);
            QCOMPARE(list->item(0)->data(SongItemDelegate::TitleRole).toString(), QStringLiteral("곡 0"));
        }
    }

    void nothingLoadedAndOfflineShowsTheMessageRow_data()
    {
        // Three ways to end with nothing loaded: a port with no listener, a running server with no
        // route for the catalogue, and no service base at all.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        const QString offline = QStringLiteral("  ⚠  네트워크 연결을 확인해 주세요.");
        QTest::newRow("server down") << "down" << "오프라인" << offline;
        QTest::newRow("http error") << "404" << "오프라인" << offline;
        // Nothing to reach: the page names what is missing, not the network.
        QTest::newRow("no service configured")
            << "none" << "주소 없음"
            << "  ⚠  곡 목록 주소가 설정되지 않았습니다. 설정 → 일반 → QUENLARK ORIGINALS의 API URL에 주소를 입력해 주세요.";
    }

    void nothingLoadedAndOfflineShowsTheMessageRow()
    {
        QFETCH(QString, how);
        // Held in a unique_ptr so the "down" row can destroy the server after its address has been
        // stored.
        auto server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(server->start());
        // With "none" no base is written. init cleared the store, so the page has no address and
        // fetchAndWait returns at once.
        if (how != QLatin1String("none"))
            setServiceBase(server->baseUrl().toString());
        if (how == QLatin1String("down"))
            server.reset(); // nothing listens on that port any more
        auto page = makePage();
        QVERIFY(fetchAndWait(*page));
        QTEST(statusOf(*page)->text(), "status");
        QListWidget *list = listOf(*page);
        // With nothing loaded the list holds exactly one row: the message, grey 0x888888 and not
        // selectable, with no songs behind it.
        QCOMPARE(list->count(), 1);
        QTEST(list->item(0)->text(), "message");
        QCOMPARE(list->item(0)->foreground().color(), QColor(0x88, 0x88, 0x88));
        QVERIFY(!(list->item(0)->flags() & Qt::ItemIsSelectable));
        QVERIFY(page->allSongs().isEmpty());
    }

    // The first reply's body is held, so its request stays open while a second fetch completes
    // with three songs. Releasing the held body then delivers the older two-song catalogue, and
    // the page applies it. The reply that arrives last decides, not the request sent last.
    void laterReplyWins()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        setServiceBase(server.baseUrl().toString());
        const QString path = QStringLiteral("/api/songs.json");
        auto page = makePage();
        LoopbackHttpServer::Response held;
        held.body = catalogue(plainSongs(2));
        held.contentType = "application/json";
        held.holdBody = true;
        server.route("GET", path, held);
        page->fetchSongs();
        // Waits until the first request has reached the server, so the second fetch overlaps it.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, kLong);
        // A second refresh while the first is under way sends a second request.
        server.route("GET", path, catalogue(plainSongs(3)));
        QVERIFY(fetchAndWait(*page));
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(statusOf(*page)->text(), QStringLiteral("3곡 · 최신"));
        server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*page)->text(), QStringLiteral("2곡 · 최신"), kLong);
        QCOMPARE(listOf(*page)->count(), 2);
    }

    // --- covers ---------------------------------------------------------------

    void atMostTwelveCoversOfTheVisibleList()
    {
        // Twenty songs, song 3 without a cover. Odd songs give a relative path and even ones a
        // leading slash; both resolve to the same server path. Only songs 0 to 11 are requested,
        // eleven in all, so the limit counts list positions: song 3's missing cover is not made up
        // by song 12.
        LoopbackHttpServer server;
        QVERIFY(server.start());
        setServiceBase(server.baseUrl().toString());
        QJsonArray songs;
        for (int i = 0; i < 20; ++i) {
            QJsonObject song{{"title", QStringLiteral("곡 %1").arg(i)}};
            if (i != 3) // one song has no cover: skipped, not replaced by a later one
                song.insert("cover", i % 2 ? QStringLiteral("covers/%1.png").arg(i)
                                           : QStringLiteral("/covers/%1.png").arg(i));
            songs.append(song);
            server.route("GET", QStringLiteral("/covers/%1.png").arg(i),
                         pngBytes(QSize(120, 60), QColor(10 * i, 200, 40)), "image/png");
        }
        server.route("GET", QStringLiteral("/api/songs.json"), catalogue(songs));
        auto page = makePage();
        QVERIFY(fetchAndWait(*page));
        // Covers are fetched after the catalogue. Waiting for pendingCoverCount to reach 0 means
        // every cover request has been handled before the server's log is read.
        QTRY_COMPARE_WITH_TIMEOUT(page->pendingCoverCount(), 0, kLong);

        QStringList coverPaths;
        for (const LoopbackHttpServer::Request &request : server.requests()) {
            if (request.path.startsWith(QLatin1String("/covers/")))
                coverPaths.append(request.path);
        }
        coverPaths.sort();
        QStringList expected;
        for (int i = 0; i < 12; ++i) {
            if (i != 3)
                expected.append(QStringLiteral("/covers/%1.png").arg(i));
        }
        expected.sort();
        QCOMPARE(coverPaths, expected);

        // The cache holds the eleven decoded covers under the raw catalogue text, so
        // "covers/5.png" is found without its resolved address. Song 5's fill is (10 × 5, 200, 40)
        // = (50, 200, 40), and its 120×60 image comes back 52×52 with that colour at the centre.
        SongItemDelegate *painter = page->rowPainter();
        QCOMPARE(painter->coverCount(), 11);
        // Stored under the raw catalogue text, cut to the cell, in its colours.
        const QPixmap cover = painter->cover(QStringLiteral("covers/5.png"));
        QCOMPARE(cover.size(), QSize(52, 52));
        QCOMPARE(cover.toImage().pixelColor(26, 26), QColor(50, 200, 40));
        // Song 12 is even, so its raw text starts with a slash. It is absent because it was never
        // fetched.
        QVERIFY(!painter->hasCover(QStringLiteral("/covers/12.png")));
    }

    void undecodableCoverLeavesTheCacheUnchanged()
    {
        // Three covers: bytes with a PNG signature but no image, a path with no route, and a valid
        // 52×52 PNG. One catalogue request plus three cover requests make four. Only the good
        // cover enters the cache, so neither failure leaves an entry.
        LoopbackHttpServer server;
        QVERIFY(server.start());
        setServiceBase(server.baseUrl().toString());
        server.route("GET", QStringLiteral("/api/songs.json"),
                     catalogue({QJsonObject{{"title", "깨진"}, {"cover", "bad.png"}},
                                QJsonObject{{"title", "없는"}, {"cover", "missing.png"}},
                                QJsonObject{{"title", "좋은"}, {"cover", "good.png"}}}));
        server.route("GET", QStringLiteral("/bad.png"), QByteArray("\x89PNG\r\n\x1a\nthis is no picture"),
                     "image/png");
        server.route("GET", QStringLiteral("/good.png"), pngBytes(QSize(52, 52), Qt::red), "image/png");
        auto page = makePage();
        QVERIFY(fetchAndWait(*page));
        QTRY_COMPARE_WITH_TIMEOUT(page->pendingCoverCount(), 0, kLong);
        QCOMPARE(server.requests().size(), 4);
        SongItemDelegate *painter = page->rowPainter();
        QCOMPARE(painter->coverCount(), 1);
        QVERIFY(painter->hasCover(QStringLiteral("good.png")));
        QVERIFY(!painter->hasCover(QStringLiteral("bad.png")));
        QVERIFY(!painter->hasCover(QStringLiteral("missing.png")));
    }

    void decodeCoverCutsTheCell_data()
    {
        // Any decodable image comes back 52×52 with its colour at the centre, whatever its shape
        // or size, from 3×3 up. Empty bytes, text, or a PNG cut after 40 bytes give a null image.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("usable");
        QTest::newRow("wide") << pngBytes(QSize(300, 100), Qt::blue) << true;
        QTest::newRow("tall and large") << pngBytes(QSize(400, 1600), Qt::blue) << true;
        QTest::newRow("tiny") << pngBytes(QSize(3, 3), Qt::blue) << true;
        // Expanded to the cell's height before the cut, this strip would be
        // 72 million pixels wide: past what a picture can hold.
        QTest::newRow("strip") << pngBytes(QSize(700000, 1), Qt::blue) << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("<html>404</html>") << false;
        QTest::newRow("truncated") << pngBytes(QSize(64, 64), Qt::blue).left(40) << false;
    }

    void decodeCoverCutsTheCell()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, usable);
        // decodeCover is static, so the check needs neither a page nor a server.
        const QImage image = OriginalsWidget::decodeCover(bytes);
        QCOMPARE(!image.isNull(), usable);
        if (usable) {
            QCOMPARE(image.size(), QSize(52, 52));
            QCOMPARE(image.pixelColor(26, 26), QColor(Qt::blue));
        }
    }

    // --- labels, chips, filters and sorts -------------------------------------

    void canonicalSituation_data()
    {
        // A rain label, alone or with one blank before 날, becomes 비오는날, but a blank in another
        // place is kept. 달리기 maps to 운동 and 밤 to 새벽. Any other label is only trimmed and keeps its
        // case.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("rain") << "비" << "비오는날";
        QTest::newRow("rainy day with a blank") << " 비오는 날 " << "비오는날";
        QTest::newRow("blank elsewhere stays") << "비 오는날" << "비 오는날";
        QTest::newRow("running") << "달리기" << "운동";
        QTest::newRow("night") << "밤" << "새벽";
        QTest::newRow("others trimmed, case kept") << "  Night Drive " << "Night Drive";
    }

    void canonicalSituation()
    {
        QFETCH(QString, label);
        QFETCH(QString, canonical);
        QCOMPARE(OriginalsWidget::canonicalSituation(label), canonical);
    }

    // Situations and genres are derived from one record. A genre-like category such as Lo-Fi is a
    // genre, not a situation, and 비오는 날 is made canonical. Situations given by the catalogue are
    // kept as written (밤 stays 밤), and in that row the 카페 tag adds nothing, while a 밤 tag alone
    // becomes 새벽. An unknown category is a situation; an unknown tag is not, but a tag such as 일상
    // is. The vocal row's labels are neither, and labels equal after canonicalisation appear once.
    void derivedLabels_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("situations");
        QTest::addColumn<QStringList>("genres");
        QTest::newRow("genre category is no situation; rainy day canonical")
            << QByteArray(R"({"categories":["Lo-Fi","비오는 날"]})") << QStringList{"비오는날"}
            << QStringList{"Lo-Fi"};
        QTest::newRow("catalogue situations kept as given")
            << QByteArray(R"({"situations":["밤"],"tags":["카페"]})") << QStringList{"밤"} << QStringList{};
        QTest::newRow("night tag becomes dawn")
            << QByteArray(R"({"tags":["밤"]})") << QStringList{"새벽"} << QStringList{};
        QTest::newRow("unknown tag never a situation, unknown category always")
            << QByteArray(R"({"categories":["여행"],"tags":["여행2","일상"]})")
            << QStringList{"여행", "일상"} << QStringList{};
        QTest::newRow("vocal labels are neither")
            << QByteArray(R"({"categories":["남성보컬","피아노훅"]})") << QStringList{} << QStringList{};
        QTest::newRow("canonical duplicates merge")
            << QByteArray(R"({"categories":["비","비오는 날"],"tags":["비오는날"]})")
            << QStringList{"비오는날"} << QStringList{};
    }

    void derivedLabels()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, situations);
        QFETCH(QStringList, genres);
        const OriginalsWidget::Song song = OriginalsWidget::songFromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(OriginalsWidget::songSituations(song), situations);
        QCOMPARE(OriginalsWidget::songGenres(song), genres);
    }

    void chipOrder_data()
    {
        // Mode 0 shows only the all-songs chip. The catalogue mixes spellings: lo-fi, k-pop and
        // r&b must show as Lo-Fi, K-POP and R&B. CAFE and cafe give one chip, 재즈 given twice gives
        // one, and the 밤 tag adds no chip since 새벽 is already there. Labels after the known ones
        // follow Korean order, which here puts Hangul before Latin.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("all music") << 0 << QStringList{"전체"};
        // Known labels in table order (table spelling), then the rest in
        // Korean order whatever the machine's locale.
        QTest::newRow("by situation") << 1
            << QStringList{"전체", "가을", "새벽", "카페", "드라이브", "아침", "여행", "CAFE", "Chill", "rooftop"};
        QTest::newRow("by genre") << 2
            << QStringList{"전체", "K-POP", "팝", "재즈", "R&B", "Lo-Fi", "가요", "나", "힙합", "Ballad", "Pop"};
    }

    void chipOrder()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, chips);
        auto page = makePage();
        page->applyCatalogue(catalogue({
            QJsonObject{{"genres", QJsonArray{"Pop", "재즈"}}, {"situations", QJsonArray{"rooftop", "카페"}}},
            QJsonObject{{"genres", QJsonArray{"lo-fi", "가요"}}, {"situations", QJsonArray{"드라이브", "여행"}}},
            QJsonObject{{"genres", QJsonArray{"힙합", "Ballad"}}, {"situations", QJsonArray{"Chill", "새벽"}}},
            QJsonObject{{"genres", QJsonArray{"나", "팝", "k-pop", "r&b"}}, {"tags", QJsonArray{"밤"}}},
            QJsonObject{{"categories", QJsonArray{"아침", "가을", "CAFE"}}, {"genre", "재즈"}},
            QJsonObject{{"categories", QJsonArray{"cafe"}}},
        }));
        page->onBrowseModeClicked(mode);
        QCOMPARE(page->chipLabels(), chips);
        // "&" is shown, not taken as a shortcut marker.
        int ampersands = 0;
        // Only chips visible to the page count, since chips of other modes may exist hidden. The
        // chip keeps the raw label in its "category" property, while its text holds the doubled
        // ampersand.
        for (QPushButton *chip : page->findChild<QWidget *>(QStringLiteral("originalsChipBar"))
                                     ->findChildren<QPushButton *>()) {
            if (chip->isVisibleTo(page.get()) && chip->property("category") == QStringLiteral("R&B")) {
                QCOMPARE(chip->text(), QStringLiteral("R&&B"));
                ++ampersands;
            }
        }
        // Exactly one such chip shows in genre mode, and none in the other modes.
        QCOMPARE(ampersands, mode == 2 ? 1 : 0);
    }

    void sorts_data()
    {
        // The catalogue order is A, B, C, D, E of filterCatalogue. The title sort puts Hangul
        // before Latin. The genre and situation sorts put a song without one first: D by genre,
        // Apple by situation. Then 재즈 comes before K-POP and Lo-Fi, and 가을, 새벽 (zeta's 밤 tag) and
        // 카페 follow in that order. The mood sorts move bright moods (B, D) or calm ones (A's 잔잔한,
        // C's Calm) to the front and leave the rest in catalogue order.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("order");
        // Songs: 나비(A) Apple(B) 가을(C) 나비(D) zeta(E); ties keep catalogue order.
        QTest::newRow("기본순") << 0 << QStringList{"나비:a", "Apple", "가을", "나비:d", "zeta"};
        QTest::newRow("제목순") << 1 << QStringList{"가을", "나비:a", "나비:d", "Apple", "zeta"};
        QTest::newRow("장르순") << 2 << QStringList{"나비:d", "나비:a", "가을", "Apple", "zeta"};
        QTest::newRow("상황순") << 3 << QStringList{"Apple", "가을", "zeta", "나비:a", "나비:d"};
        QTest::newRow("밝은 곡") << 4 << QStringList{"Apple", "나비:d", "나비:a", "가을", "zeta"};
        QTest::newRow("잔잔한 곡") << 5 << QStringList{"나비:a", "가을", "Apple", "나비:d", "zeta"};
    }

    void sorts()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, order);
        auto page = makePage();
        page->applyCatalogue(filterCatalogue());
        // Setting the combo index applies the sort at once; the index equals the row's mode.
        page->findChild<QComboBox *>(QStringLiteral("originalsSort"))->setCurrentIndex(mode);
        QStringList shown;
        // visibleSongs gives the order the list shows. All five rows stay present in every sort.
        for (const OriginalsWidget::Song &song : page->visibleSongs()) {
            // The two "나비" songs are told apart by their audio or video address.
            if (song.title == QStringLiteral("나비"))
                shown.append(song.audio_url.isEmpty() ? QStringLiteral("나비:d") : QStringLiteral("나비:a"));
            else
                shown.append(song.title);
        }
        QCOMPARE(shown, order);
        QCOMPARE(listOf(*page)->count(), 5);
    }

    void filterByCategoryAndSearch_data()
    {
        // " lo-fi ", with blanks and another case, still selects zeta's Lo-Fi. The 카페 situation
        // chip matches A through its situations and D through its category. Search matches mood
        // case-folded, derived situations, and the artist after trimming. It also matches across
        // the blank joining title and artist. Duration is not searched, and a search inside a chip
        // narrows only that chip's songs.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("genre chip") << 2 << "재즈" << "" << QStringList{"나비", "가을"};
        QTest::newRow("genre chip, other spelling") << 2 << " lo-fi " << "" << QStringList{"zeta"};
        QTest::newRow("derived situation chip") << 1 << "카페" << "" << QStringList{"나비", "나비"};
        QTest::newRow("tag-derived situation chip") << 1 << "새벽" << "" << QStringList{"zeta"};
        QTest::newRow("search mood, case folded") << 0 << "전체" << "happy" << QStringList{"Apple"};
        QTest::newRow("search derived situation") << 0 << "전체" << "새벽" << QStringList{"zeta"};
        QTest::newRow("search artist, trimmed") << 0 << "전체" << "  제타 " << QStringList{"zeta"};
        QTest::newRow("search across a blank join") << 0 << "전체" << "zeta 제타" << QStringList{"zeta"};
        QTest::newRow("duration is not searched") << 0 << "전체" << "3:20" << QStringList{};
        QTest::newRow("search within a chip") << 2 << "재즈" << "calm" << QStringList{"가을"};
    }

    void filterByCategoryAndSearch()
    {
        QFETCH(int, mode);
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(QStringList, titles);
        auto page = makePage();
        page->applyCatalogue(filterCatalogue());
        // The browse button is found by its name plus the mode number, so the mode changes through
        // the button. The category and search are applied after it, because a mode switch resets
        // the category.
        button(*page, QByteArray("originalsBrowse" + QByteArray::number(mode)).constData())->click();
        page->onCategoryClicked(category);
        page->findChild<QLineEdit *>(QStringLiteral("originalsSearch"))->setText(search);
        QCOMPARE(::titles(page->visibleSongs()), titles);
        QListWidget *list = listOf(*page);
        // An empty result gives one message row, not an empty list.
        if (titles.isEmpty()) {
            QCOMPARE(list->count(), 1);
            QCOMPARE(list->item(0)->text(), QStringLiteral("  선택한 조건에 재생 가능한 곡이 없습니다."));
        } else {
            QCOMPARE(list->count(), titles.size());
        }
    }

    void modeSwitchResetsTheCategory()
    {
        auto page = makePage();
        page->applyCatalogue(filterCatalogue());
        button(*page, "originalsBrowse2")->click();
        page->onCategoryClicked(QStringLiteral("재즈"));
        QCOMPARE(page->currentCategory(), QStringLiteral("재즈"));
        QCOMPARE(page->visibleSongs().size(), 2);

        // Switching from genre to situation mode returns the category to 전체 and shows all five
        // songs again. A mode number outside the known ones leaves the mode as it was.
        button(*page, "originalsBrowse1")->click();
        QCOMPARE(page->browseMode(), 1);
        QCOMPARE(page->currentCategory(), QStringLiteral("전체"));
        QCOMPARE(page->visibleSongs().size(), 5);
        page->onBrowseModeClicked(7); // ignored
        QCOMPARE(page->browseMode(), 1);

        // A category the new catalogue no longer has falls back to all songs.
        page->onCategoryClicked(QStringLiteral("가을"));
        QCOMPARE(page->visibleSongs().size(), 1);
        // plainSongs have no genres or situations, so 가을 no longer exists. The category falls back
        // to 전체, and that is the only chip left.
        page->applyCatalogue(catalogue(plainSongs(3)));
        QCOMPARE(page->currentCategory(), QStringLiteral("전체"));
        QCOMPARE(page->visibleSongs().size(), 3);
        QCOMPARE(page->chipLabels(), QStringList{"전체"});
    }

    // An empty catalogue still counts as loaded ("0곡") and shows the message row. Each action then
    // answers through the toast instead of emitting: play all, YouTube and save, with
    // queueRequested silent throughout.
    void emptyCatalogue()
    {
        auto page = makePage();
        page->applyCatalogue("[]");
        QCOMPARE(statusOf(*page)->text(), QStringLiteral("0곡 · 최신"));
        button(*page, "originalsBrowse2")->click();
        QCOMPARE(page->chipLabels(), QStringList{"전체"});
        QListWidget *list = listOf(*page);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("  선택한 조건에 재생 가능한 곡이 없습니다."));

        // The spy is made before the clicks, so any emission they cause would be counted.
        QSignalSpy queued(page.get(), &OriginalsWidget::queueRequested);
        button(*page, "originalsPlayAll")->click();
        QCOMPARE(queued.count(), 0);
        QCOMPARE(toastOf(*page)->text(), QStringLiteral("현재 목록에 재생 가능한 곡이 없습니다."));
        button(*page, "originalsYouTube")->click();
        QCOMPARE(toastOf(*page)->text(), QStringLiteral("YouTube 연결 곡이 없습니다."));
        button(*page, "originalsSavePlaylist")->click();
        QCOMPARE(toastOf(*page)->text(), QStringLiteral("저장할 곡이 없습니다."));
        QCOMPARE(queued.count(), 0);
    }

    // --- the list, selection and queueing -------------------------------------

    void rowsCarryTheSong()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        const QString base = server.baseUrl().toString();
        setServiceBase(base);
        auto page = makePage();
        // One record with markup in its title and mood, audio under "mp3" while "audio_url" is
        // empty, a relative cover, genres and tags as delimited strings, and no artist or
        // situations.
        page->applyCatalogue(catalogue({
            QJsonObject{{"title", "<b>굵게</b>"}, {"mp3", "/media/a.mp3"}, {"audio_url", ""},
                        {"cover", "c/a.jpg"}, {"genres", "재즈, 팝"}, {"tags", "x|y"},
                        {"mood", "<img src=x>"}, {"duration", "4:01"}},
        }));
        QListWidgetItem *row = listOf(*page)->item(0);
        // The empty audio_url does not hide the mp3 address, which is resolved against the service
        // base. The cover role keeps the raw catalogue text, the same key the painter's cache
        // uses.
        QCOMPARE(row->data(SongItemDelegate::AudioUrlRole).toString(), base + "/media/a.mp3");
        QCOMPARE(row->data(SongItemDelegate::CoverRole).toString(), QStringLiteral("c/a.jpg"));
        // With no artist in the record, the row shows the page's default artist text. Genres are
        // joined with " · ", and a song with no situation leaves that role empty.
        QCOMPARE(row->data(SongItemDelegate::ArtistRole).toString(), QStringLiteral("푸레담솔"));
        QCOMPARE(row->data(SongItemDelegate::GenresRole).toString(), QStringLiteral("재즈 · 팝"));
        QCOMPARE(row->data(SongItemDelegate::SituationsRole).toString(), QString());
        QCOMPARE(row->data(SongItemDelegate::DurationRole).toString(), QStringLiteral("4:01"));
        QCOMPARE(row->data(SongItemDelegate::PlayingRole).toBool(), false);
        // Catalogue text in the tool tip is shown, never read as markup.
        const QString tip = row->toolTip();
        QVERIFY(tip.contains(QStringLiteral("&lt;img src=x&gt;")));
        QVERIFY(!tip.contains(QStringLiteral("<img")));
        // Rendering the tip as HTML and reading back plain text shows the escaped mood comes out
        // literally. The tip lists genres comma-joined, 미분류 for the missing situation, the mood,
        // and the tags split from "x|y".
        QTextDocument doc;
        doc.setHtml(tip);
        QCOMPARE(doc.toPlainText(),
                 QStringLiteral("장르: 재즈, 팝\n상황: 미분류\n분위기: <img src=x>\n태그: x, y"));

        // setNowPlaying takes the resolved address. The row whose audio equals it is marked
        // playing, and the painter receives the same address.
        page->setNowPlaying(base + "/media/a.mp3");
        QVERIFY(listOf(*page)->item(0)->data(SongItemDelegate::PlayingRole).toBool());
        QCOMPARE(page->rowPainter()->nowPlayingUrl(), base + "/media/a.mp3");
    }

    void queueEntries_data()
    {
        // Rows of filterCatalogue by index: 0 A, 1 B, 2 C, 3 D (no audio), 4 E. audio holds the
        // four playable addresses in list order; video holds the four with a video address, B
        // having none.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<int>>("selected"); // rows chosen in selection mode
        QTest::addColumn<int>("row");             // current or double-clicked row
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("start");
        const QStringList audio{"https://cdn.example/a.mp3", "https://cdn.example/b.mp3",
                                "https://cdn.example/c.mp3", "https://cdn.example/e.mp3"};
        const QStringList video{"https://video.example/a", "https://video.example/c",
                                "https://video.example/d", "https://video.example/e"};
        QTest::newRow("play all skips the song without audio")
            << "all" << QList<int>{} << -1 << audio << 0;
        // Rows 4, 3, 0, chosen in that order, queue in list order, A then E. D is dropped because
        // it has no audio.
        QTest::newRow("play selected in visible order")
            << "selected" << QList<int>{4, 3, 0} << -1
            << QStringList{audio.at(0), audio.at(3)} << 0;
        // From current row 3 (D) the whole video list is queued, starting at D's place in it,
        // index 2. From row 1 (B), which has no video, the start is 0.
        QTest::newRow("youtube from the current row")
            << "youtube" << QList<int>{} << 3 << video << 2;
        QTest::newRow("youtube from a row without video starts at 0")
            << "youtube" << QList<int>{} << 1 << video << 0;
        // With a selection, YouTube queues only the selected songs that have video, C and E. It
        // starts at the current row's song E, index 1.
        QTest::newRow("youtube selected")
            << "youtube" << QList<int>{1, 2, 4} << 4 << QStringList{video.at(1), video.at(3)} << 1;
        // A double-click queues the whole playable list from the clicked song: C, at index 2.
        // Inside a selection it queues only the selection, B and E, starting from E at 1. On D,
        // which has no audio, nothing is queued. Saving sends entries only, so the start column is
        // unused there.
        QTest::newRow("double click plays from the song")
            << "double" << QList<int>{} << 2 << audio << 2;
        QTest::newRow("double click inside a selection")
            << "double" << QList<int>{1, 4} << 4 << QStringList{audio.at(1), audio.at(3)} << 1;
        QTest::newRow("double click on a song without audio") << "double" << QList<int>{} << 3
                                                              << QStringList{} << -1;
        QTest::newRow("save all") << "save" << QList<int>{} << -1 << audio << -1;
        QTest::newRow("save selected") << "save" << QList<int>{2} << -1 << QStringList{audio.at(2)} << -1;
    }

    void queueEntries()
    {
        QFETCH(QString, action);
        QFETCH(QList<int>, selected);
        QFETCH(int, row);
        QFETCH(QStringList, expected);
        QFETCH(int, start);
        auto page = makePage();
        page->applyCatalogue(filterCatalogue());
        QListWidget *list = listOf(*page);
        QCOMPARE(list->count(), 5); // the song without audio is listed
        if (!selected.isEmpty()) {
            // Selection mode is entered before rows are selected, since outside it the list allows
            // a single selection only.
            button(*page, "originalsSelectionMode")->click();
            for (int i : selected)
                list->item(i)->setSelected(true);
        }
        // NoUpdate moves the current row without changing which rows are selected.
        if (row >= 0)
            list->setCurrentRow(row, QItemSelectionModel::NoUpdate);

        QSignalSpy queued(page.get(), &OriginalsWidget::queueRequested);
        QSignalSpy saved(page.get(), &OriginalsWidget::savePlaylistRequested);
        if (action == QLatin1String("all"))
            button(*page, "originalsPlayAll")->click();
        else if (action == QLatin1String("selected"))
            button(*page, "originalsPlaySelected")->click();
        else if (action == QLatin1String("youtube"))
            button(*page, "originalsYouTube")->click();
        else if (action == QLatin1String("double"))
            page->onItemDoubleClicked(list->item(row));
        else
            button(*page, "originalsSavePlaylist")->click();

        // savePlaylistRequested carries the entry list as its first argument. queueRequested
        // carries the entries and then the start index.
        if (action == QLatin1String("save")) {
            QCOMPARE(saved.count(), 1);
            QCOMPARE(urls(saved.at(0).at(0).value<QList<PlaybackQueue::Entry>>()), expected);
            return;
        }
        if (expected.isEmpty()) {
            QCOMPARE(queued.count(), 0);
            return;
        }
        QCOMPARE(queued.count(), 1);
        const auto entries = queued.at(0).at(0).value<QList<PlaybackQueue::Entry>>();
        QCOMPARE(urls(entries), expected);
        QCOMPARE(queued.at(0).at(1).toInt(), start);
        // Every queued entry is marked with its source (youtube or originals) and has a title. Its
        // artist comes from the record: 제타 for zeta, the page's default for the others.
        const bool youtube = action == QLatin1String("youtube");
        for (const PlaybackQueue::Entry &entry : entries) {
            QCOMPARE(entry.source, youtube ? QStringLiteral("youtube") : QStringLiteral("originals"));
            QCOMPARE(entry.artist, entry.title == QStringLiteral("zeta") ? QStringLiteral("제타")
                                                                         : QStringLiteral("푸레담솔"));
            QVERIFY(!entry.title.isEmpty());
        }
    }

    // Outside selection mode select-all is disabled. Entering the mode marks each row for a check
    // box and enables select-all, while clear and play-selected wait for a choice. The counts in
    // the button texts follow the number of selected rows.
    void selectionSurvivesSearchAndRefills()
    {
        auto page = makePage();
        page->applyCatalogue(filterCatalogue());
        QListWidget *list = listOf(*page);
        QPushButton *playSelected = button(*page, "originalsPlaySelected");
        QPushButton *selectAll = button(*page, "originalsSelectAll");
        QPushButton *clear = button(*page, "originalsClearSelection");
        QPushButton *mode = button(*page, "originalsSelectionMode");
        QVERIFY(!selectAll->isEnabled());

        mode->click();
        QCOMPARE(mode->text(), QStringLiteral("선택 중"));
        QVERIFY(list->item(0)->data(SongItemDelegate::SelectingRole).toBool());
        QVERIFY(selectAll->isEnabled() && !clear->isEnabled() && !playSelected->isEnabled());
        list->item(0)->setSelected(true); // 나비 (a)
        list->item(2)->setSelected(true); // 가을
        list->item(4)->setSelected(true); // zeta
        QCOMPARE(playSelected->text(), QStringLiteral("▶  선택한 곡 재생 (3)"));
        QCOMPARE(button(*page, "originalsYouTube")->text(), QStringLiteral("▶  YouTube 선택 듣기 (3)"));
        QVERIFY(playSelected->isEnabled() && clear->isEnabled());

        // The search hides 가을; clearing it brings back the rows still selected.
        auto *search = page->findChild<QLineEdit *>(QStringLiteral("originalsSearch"));
        // "나" leaves only the two 나비 rows. Rows hidden by the search lose their selection, so
        // after clearing it only 나비 (A) is still selected, not 가을 or zeta.
        search->setText(QStringLiteral("나"));
        QCOMPARE(list->count(), 2); // the two 나비
        search->clear();
        QCOMPARE(list->count(), 5);
        QStringList selectedTitles;
        for (QListWidgetItem *item : list->selectedItems())
            selectedTitles.append(item->data(SongItemDelegate::TitleRole).toString());
        selectedTitles.sort();
        QCOMPARE(selectedTitles, (QStringList{"나비"}));

        // A new playing song refills the list and keeps the selection.
        list->item(4)->setSelected(true);
        // setNowPlaying rebuilds the rows. The two selected rows, A and E, stay selected and E is
        // marked playing. D has no audio, so it can never match.
        page->setNowPlaying(QStringLiteral("https://cdn.example/e.mp3"));
        QCOMPARE(list->selectedItems().size(), 2);
        QVERIFY(list->item(4)->data(SongItemDelegate::PlayingRole).toBool());
        QVERIFY(!list->item(3)->data(SongItemDelegate::PlayingRole).toBool()); // no audio, never playing

        // Select-all counts every row, D included, five in all. Clearing returns the YouTube
        // button to its whole-list text.
        selectAll->click();
        QCOMPARE(playSelected->text(), QStringLiteral("▶  선택한 곡 재생 (5)"));
        clear->click();
        QCOMPARE(playSelected->text(), QStringLiteral("▶  선택한 곡 재생 (0)"));
        QCOMPARE(button(*page, "originalsYouTube")->text(), QStringLiteral("▶  YouTube 전체 듣기"));

        // Leaving selection mode clears the selection and the check boxes.
        list->item(1)->setSelected(true);
        // Leaving the mode drops the selection and the check-box role, and returns the list to
        // single selection. Play-selected is then enabled by hand and the slot called directly, so
        // it is the slot's own check that refuses to queue and asks for a choice through the
        // toast.
        mode->click();
        QCOMPARE(mode->text(), QStringLiteral("곡 선택"));
        QVERIFY(list->selectedItems().isEmpty());
        QVERIFY(!list->item(0)->data(SongItemDelegate::SelectingRole).toBool());
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QSignalSpy queued(page.get(), &OriginalsWidget::queueRequested);
        playSelected->setEnabled(true);
        page->onPlaySelectedClicked();
        QCOMPARE(queued.count(), 0);
        QCOMPARE(toastOf(*page)->text(), QStringLiteral("재생할 곡을 선택해 주세요."));
    }

    // --- what the main window pushes in ---------------------------------------

    void repeatButtonFollowsTheQueue()
    {
        // A click asks the main window for the next mode (off → all, one → off) without changing
        // the text. Only setRepeatMode changes the text: 1 shows all, 2 shows one, and a number
        // outside those, here 7, shows off again.
        OriginalsWidget w;
        auto *repeat = w.findChild<QPushButton *>(QStringLiteral("originalsRepeat"));
        QSignalSpy asked(&w, &OriginalsWidget::repeatModeRequested);
        QCOMPARE(repeat->text(), QStringLiteral("🔁 반복 끔"));

        repeat->click();
        QCOMPARE(asked.count(), 1);
        // value<>() can read the spied argument because initTestCase registered the meta types.
        QCOMPARE(asked.at(0).at(0).value<PlaybackQueue::RepeatMode>(), PlaybackQueue::RepeatAll);
        // The page changes only when the main window confirms.
        QCOMPARE(repeat->text(), QStringLiteral("🔁 반복 끔"));

        w.setRepeatMode(1);
        QCOMPARE(repeat->text(), QStringLiteral("🔁 전체 반복"));
        w.setRepeatMode(2);
        QCOMPARE(repeat->text(), QStringLiteral("🔂 한 곡 반복"));
        repeat->click();
        QCOMPARE(asked.at(1).at(0).value<PlaybackQueue::RepeatMode>(), PlaybackQueue::RepeatOff);
        w.setRepeatMode(7);
        QCOMPARE(repeat->text(), QStringLiteral("🔁 반복 끔"));
    }

    void savedPlaylistsKeepTheChoice()
    {
        // Index 0 is a placeholder; while it is chosen, load and delete ask nothing. The choice
        // follows the name, not the index: 저녁 moves from index 2 to 3 when the list is replaced
        // and stays chosen. Once the chosen name is no longer listed, the box returns to the
        // placeholder.
        OriginalsWidget w;
        auto *box = w.findChild<QComboBox *>(QStringLiteral("originalsSavedPlaylists"));
        auto *play = w.findChild<QPushButton *>(QStringLiteral("originalsLoadSaved"));
        auto *remove = w.findChild<QPushButton *>(QStringLiteral("originalsDeleteSaved"));
        QSignalSpy load(&w, &OriginalsWidget::loadSavedPlaylistRequested);
        QSignalSpy del(&w, &OriginalsWidget::deleteSavedPlaylistRequested);

        w.setSavedPlaylists({QStringLiteral("아침"), QStringLiteral("저녁")});
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(0), QStringLiteral("내 재생목록 선택"));
        play->click(); // placeholder chosen: nothing is asked
        remove->click();
        QCOMPARE(load.count() + del.count(), 0);

        box->setCurrentIndex(2);
        w.setSavedPlaylists({QStringLiteral("새 목록"), QStringLiteral("아침"), QStringLiteral("저녁")});
        QCOMPARE(box->currentText(), QStringLiteral("저녁"));
        play->click();
        QCOMPARE(load.count(), 1);
        QCOMPARE(load.at(0).at(0).toString(), QStringLiteral("저녁"));
        // Delete goes through the question first. The request carrying the name is sent only after
        // answerDeleteQuestion presses the delete button.
        remove->click();
        answerDeleteQuestion(w, QStringLiteral("삭제"));
        QCOMPARE(del.at(0).at(0).toString(), QStringLiteral("저녁"));

        w.setSavedPlaylists({QStringLiteral("아침")}); // the chosen one is gone
        QCOMPARE(box->currentIndex(), 0);
    }

    // A saved list is deleted only once the user has said so.
    void deletingAListAsksFirst_data()
    {
        QTest::addColumn<QString>("answer"); // a button's text, or "Escape"
        QTest::addColumn<bool>("deleted");
        QTest::newRow("삭제") << QStringLiteral("삭제") << true;
        QTest::newRow("취소") << QStringLiteral("취소") << false;
        QTest::newRow("Escape") << QStringLiteral("Escape") << false;
    }

    void deletingAListAsksFirst()
    {
        QFETCH(QString, answer);
        OriginalsWidget w;
        // The page is shown and exposed so its question box can be found and answered with real
        // clicks and key presses.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *box = w.findChild<QComboBox *>(QStringLiteral("originalsSavedPlaylists"));
        auto *remove = w.findChild<QPushButton *>(QStringLiteral("originalsDeleteSaved"));
        QSignalSpy del(&w, &OriginalsWidget::deleteSavedPlaylistRequested);
        // A name with quotes and a blank checks that the question shows the name exactly as given.
        w.setSavedPlaylists({QStringLiteral("아침 \"출근\"")});
        box->setCurrentIndex(1);
        remove->click();
        // The question is already open when click returns, yet no request has gone out. Only 삭제
        // sends one; 취소 and Escape send none.
        QCOMPARE(del.count(), 0); // not before the answer
        auto *question = w.findChild<QMessageBox *>(QStringLiteral("originalsDeleteQuestion"));
        QVERIFY(question);
        QVERIFY(question->text().contains(QStringLiteral("아침 \"출근\"")));
        answerDeleteQuestion(w, answer);
        QTEST(del.count() == 1, "deleted");
        if (!del.isEmpty())
            QCOMPARE(del.at(0).at(0).toString(), QStringLiteral("아침 \"출근\""));
    }
};

QUENLARK_TEST_MAIN(TestOriginalsWidget)
#include "tst_originalswidget.moc"
