// Advertisements: what each service answer gives, the click report, and the
// toast's picture, countdown, clamped duration and clicks.
#include "base/MakerService.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "online/AdManager.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"
#include "web/SplashAdWidget.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

using quenlark::test::LoopbackHttpServer;

namespace {

const QString kAdPath = QStringLiteral("/api/ad-api.php");

// Parses text into a JSON object; text that does not parse, or parses to an array, gives an empty
// object, which the data rows use as the "no advertisement" answer.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Encodes a solid red image of the given size as PNG in memory, so the loopback server can serve a
// real picture for the toast to decode.
QByteArray pngBytes(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestAdvertising : public QObject
{
    Q_OBJECT

    LoopbackHttpServer server_;
    // Every address the toast asked to open, in order; cleared by init so each row starts with
    // none.
    QList<QUrl> opened_;

    // A toast that opens nothing for real and counts fast.
    std::unique_ptr<SplashAdWidget> makeToast(int secondMs = 1000, QWidget *parent = nullptr)
    {
        // Each test owns its toast through the returned pointer, so it is destroyed at the end of
        // the test along with its timers.
        auto toast = std::make_unique<SplashAdWidget>(parent);
        // Records the address and reports success instead of launching anything, so tests can
        // check which click addresses would be opened.
        toast->setUrlOpener([this](const QUrl &url) {
            opened_.append(url);
            return true;
        });
        // Points YouTube thumbnails at the loopback server, which is why a thumbnail request shows
        // up there as /vi/<id>/mqdefault.jpg.
        toast->setThumbnailHost(server_.baseUrl());
        // Sets how many milliseconds one countdown second lasts; the 10 and 60 used below let a
        // multi-second countdown finish in a fraction of a second.
        toast->setTiming({secondMs});
        return toast;
    }

    // Both lookups go by object name; findChild gives null if the toast has no label with that
    // name, so a rename breaks these tests.
    static QLabel *picture(SplashAdWidget &toast) { return toast.findChild<QLabel *>(QStringLiteral("adPicture")); }
    static QLabel *countdown(SplashAdWidget &toast)
    {
        return toast.findChild<QLabel *>(QStringLiteral("adCountdown"));
    }

private Q_SLOTS:
    // The server must be running before init reads its base URL.
    void initTestCase() { QVERIFY(server_.start()); }

    void init()
    {
        // Clears the stored settings, then points the service address at the loopback server, so
        // every AdManager built in a test sends its requests there.
        quenlark::test::clearPlayerStores();
        SettingsStores::player().setValue(SettingKeys::ServiceBaseUrl.storedName(), server_.baseUrl().toString());
        // Drops routes and recorded requests from the previous test or row, so request counts
        // start at zero.
        server_.clearRoutes();
        server_.clearRequests();
        opened_.clear();
    }

    // Every answer ends in exactly one adReady naming the slot it was for.
    void fetchAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonObject>("ad");
        // A valid advertisement with an extra top-level member; the expected ad is just the inner
        // object, so members beside "ad" are ignored.
        const QByteArray full = R"({"ad":{"id":7,"slot":"ott","type":"image"},"other":1})";
        QTest::newRow("advertisement") << 200 << full << json(R"({"id":7,"slot":"ott","type":"image"})");
        // Each of these rows answers 200 but has no object under "ad", and each must still produce
        // one adReady carrying an empty object.
        QTest::newRow("no ad member") << 200 << QByteArray(R"({"status":"none"})") << QJsonObject();
        QTest::newRow("ad as a string") << 200 << QByteArray(R"({"ad":"banner"})") << QJsonObject();
        QTest::newRow("ad as null") << 200 << QByteArray(R"({"ad":null})") << QJsonObject();
        QTest::newRow("bad json") << 200 << QByteArray(R"({"ad":{)") << QJsonObject();
        QTest::newRow("array") << 200 << QByteArray(R"([{"ad":{"id":1}}])") << QJsonObject();
        // The same well-formed body as the first row, but sent with status 500: a failed status
        // wins over a good body.
        QTest::newRow("server error") << 500 << full << QJsonObject();
    }

    void fetchAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QJsonObject, ad);
        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = body;
        response.contentType = "application/json";
        // One route serves both fetches below, so the "splash" request gets the same answer as the
        // "ott" one.
        server_.route("GET", kAdPath, response);

        AdManager manager;
        QSignalSpy ready(&manager, &AdManager::adReady);
        manager.fetchAd(QStringLiteral("ott"));
        // Waiting here, before the second fetch, keeps the two requests from overlapping.
        QVERIFY(ready.wait(quenlark::test::kEventPatienceMs));
        // A second request after the first answer: its answer must be the
        // second and last signal.
        manager.fetchAd(QStringLiteral("splash"));
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, quenlark::test::kEventPatienceMs);

        // Only the first answer's object is checked against the row; the second answer is checked
        // only for naming its slot.
        QCOMPARE(ready.at(0).at(0).toString(), QStringLiteral("ott"));
        QCOMPARE(ready.at(0).at(1).toJsonObject(), ad);
        QCOMPARE(ready.at(1).at(0).toString(), QStringLiteral("splash"));
        // Two requests for two fetches: neither fetch retried nor sent twice.
        QCOMPARE(server_.requests().size(), 2);
        // The slot and a version travel as query parameters on a GET; the version is checked even
        // though this manager is never given one.
        QCOMPARE(server_.requests().at(0).target, QByteArray("/api/ad-api.php?slot=ott&v=6.2.0"));
        QCOMPARE(server_.requests().at(0).method, QByteArray("GET"));
    }

    void noServiceConfiguredAnswersEmptyOnce()
    {
        // With no service address stored, the manager sends nothing but must still answer once
        // with an empty object.
        SettingsStores::player().remove(SettingKeys::ServiceBaseUrl.storedName());
        AdManager manager;
        QSignalSpy ready(&manager, &AdManager::adReady);
        manager.fetchAd(QStringLiteral("splash"));
        QCOMPARE(ready.size(), 0); // answered from the event loop, like a real answer
        QVERIFY(ready.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first().at(0).toString(), QStringLiteral("splash"));
        QVERIFY(ready.first().at(1).toJsonObject().isEmpty());
        QCOMPARE(server_.requests().size(), 0);
    }

    void clickReportBody()
    {
        // The POST answer body is not checked; it only has to let the request complete.
        server_.route("POST", kAdPath, QByteArray("{}"));
        AdManager manager;
        manager.setVersion(QStringLiteral("6.2.0"));
        QSignalSpy received(&server_, &LoopbackHttpServer::requestReceived);
        manager.reportClick(17, QStringLiteral("splash"));
        // The spy waits on the server side, so the test does not depend on any signal from the
        // manager.
        QVERIFY(received.wait(quenlark::test::kEventPatienceMs));
        const LoopbackHttpServer::Request request = server_.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api/ad-api.php?action=click"));
        // The header is looked up in lower case.
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // The body is compact JSON with the keys in this exact order, so any change in how the
        // report is serialised shows up here.
        QCOMPARE(request.body, QByteArray(R"({"ad_id":17,"slot":"splash","v":"6.2.0"})"));
    }

    void youtubeVideoId_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("id");
        // The extra t=3 parameter must not end up in the id.
        QTest::newRow("watch address") << "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=3" << "dQw4w9WgXcQ";
        QTest::newRow("short address") << "https://youtu.be/dQw4w9WgXcQ" << "dQw4w9WgXcQ";
        QTest::newRow("embed address") << "https://www.youtube.com/embed/dQw4w9WgXcQ" << "dQw4w9WgXcQ";
        // A trailing slash leaves no id, and so does a watch address without a v parameter.
        QTest::newRow("trailing slash") << "https://youtu.be/dQw4w9WgXcQ/" << "";
        QTest::newRow("query without v") << "https://www.youtube.com/watch?list=PL1" << "";
    }

    void youtubeVideoId()
    {
        QFETCH(QString, address);
        QTEST(SplashAdWidget::youtubeVideoId(address), "id");
    }

    // Which picture the toast fetches: images as they are, YouTube videos as
    // their thumbnail, and nothing for other or differently cased types.
    void pictureAddress_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("media");
        // Replaced at run time because the server's address is only known once it has started.
        QTest::addColumn<QString>("picture"); // THUMBS stands for the thumbnail host
        QTest::newRow("image") << "image" << "https://cdn.example/a.png" << "https://cdn.example/a.png";
        QTest::newRow("youtube watch") << "youtube" << "https://www.youtube.com/watch?v=abc"
                                       << "THUMBS/vi/abc/mqdefault.jpg";
        QTest::newRow("youtube short") << "youtube" << "https://youtu.be/abc" << "THUMBS/vi/abc/mqdefault.jpg";
        // A YouTube address with no id falls back to the media address itself, not to a thumbnail.
        QTest::newRow("youtube without id") << "youtube" << "https://youtu.be/abc/" << "https://youtu.be/abc/";
        // The type must match exactly: "IMAGE" gives no picture at all.
        QTest::newRow("upper-case type") << "IMAGE" << "https://cdn.example/a.png" << "";
        QTest::newRow("other type") << "video" << "https://cdn.example/a.mp4" << "";
        QTest::newRow("no media") << "image" << "" << "";
    }

    void pictureAddress()
    {
        QFETCH(QString, type);
        QFETCH(QString, media);
        QFETCH(QString, picture);
        auto toast = makeToast();
        // Turns the "THUMBS/vi/abc/mqdefault.jpg" rows into the server's base URL followed by
        // /vi/abc/mqdefault.jpg.
        picture.replace(QStringLiteral("THUMBS"), server_.baseUrl().toString());
        QJsonObject ad{{"type", type}, {"media_url", media}};
        QCOMPARE(toast->pictureUrl(ad).toString(), picture);
    }

    void pictureShownOrPlaceholder_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("mediaPath"); // on the loopback server
        QTest::addColumn<bool>("pixmap");
        QTest::addColumn<QString>("requestPath"); // empty: nothing fetched
        QTest::newRow("image") << "image" << "/a.png" << true << "/a.png";
        QTest::newRow("youtube thumbnail") << "youtube" << "/watch?v=abc" << true << "/vi/abc/mqdefault.jpg";
        QTest::newRow("youtube without id") << "youtube" << "/shorts/" << false << "/shorts/";
        QTest::newRow("not an image") << "image" << "/broken.png" << false << "/broken.png";
        QTest::newRow("upper-case type") << "Image" << "/a.png" << false << "";
    }

    void pictureShownOrPlaceholder()
    {
        QFETCH(QString, type);
        QFETCH(QString, mediaPath);
        QFETCH(bool, pixmap);
        QFETCH(QString, requestPath);
        const QByteArray png = pngBytes(QSize(640, 360));
        // All three routes are set for every row; the row decides which of them, if any, the toast
        // requests.
        server_.route("GET", QStringLiteral("/a.png"), png, "image/png");
        server_.route("GET", QStringLiteral("/vi/abc/mqdefault.jpg"), png, "image/png");
        // Served as image/png but not decodable, so the toast must fall back to its text
        // placeholder.
        server_.route("GET", QStringLiteral("/broken.png"), QByteArray("not a picture"), "image/png");

        auto toast = makeToast();
        toast->showAd(QJsonObject{{"id", 1}, {"type", type},
                                  {"media_url", server_.baseUrl().toString() + mediaPath}});
        // The toast shows at once, before its picture has arrived.
        QVERIFY(toast->isVisible());
        if (pixmap) {
            // The pixmap arrives asynchronously once the download finishes, hence the retrying
            // check.
            QTRY_VERIFY_WITH_TIMEOUT(!picture(*toast)->pixmap().isNull(), quenlark::test::kEventPatienceMs);
            const QSize shown = picture(*toast)->pixmap().size();
            // A 640x360 picture scaled to fit 296x60: the height factor 60/360 shrinks it to about
            // 107x60, while fitting the width would make it 296x166, so the height limits it.
            QVERIFY(shown.width() <= 296 && shown.height() <= 60);
            QCOMPARE(shown.height(), 60); // 16:9 fits by height, aspect kept
        } else if (!requestPath.isEmpty()) {
            // The request is made but gives no usable picture, as with the broken PNG or the
            // /shorts/ path that has no route, so the placeholder text appears after it completes.
            QTRY_COMPARE_WITH_TIMEOUT(server_.requests().size(), 1, quenlark::test::kEventPatienceMs);
            QTRY_COMPARE_WITH_TIMEOUT(picture(*toast)->text(), QStringLiteral("광고"), quenlark::test::kEventPatienceMs);
        } else {
            // No picture address at all, so the placeholder is set straight away without any
            // request.
            QCOMPARE(picture(*toast)->text(), QStringLiteral("광고"));
        }
        if (requestPath.isEmpty()) {
            // Runs pending events once so a request started by showAd could reach the server
            // before the count is checked.
            QCoreApplication::processEvents();
            QCOMPARE(server_.requests().size(), 0);
        } else {
            // Only paths are compared: for the youtube row, QUrl("/watch?v=abc").path() is
            // "/watch", and the thumbnail path has no query.
            QCOMPARE(server_.requests().first().path, QUrl(requestPath).path());
        }
    }

    // However long the advertisement asks to stay, the toast shows a count of
    // 1 to 30 seconds and closes on its own.
    void durationClamped_data()
    {
        QTest::addColumn<QJsonValue>("duration");
        QTest::addColumn<int>("seconds");
        // Anything that is not a whole number falls back to 3 seconds; whole numbers are clamped
        // into 1 to 30, so 0 and -4 give 1 and 10000 gives 30.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 3;
        QTest::newRow("as a string") << QJsonValue("5") << 3;
        QTest::newRow("fraction") << QJsonValue(2.5) << 3;
        QTest::newRow("five") << QJsonValue(5) << 5;
        QTest::newRow("zero") << QJsonValue(0) << 1;
        QTest::newRow("negative") << QJsonValue(-4) << 1;
        QTest::newRow("ten thousand") << QJsonValue(10000) << 30;
    }

    void durationClamped()
    {
        QFETCH(QJsonValue, duration);
        QFETCH(int, seconds);
        // With 10 ms seconds even the 30-second row closes after about 300 ms, well within the
        // 30000 ms wait.
        auto toast = makeToast(10);
        QSignalSpy closed(toast.get(), &SplashAdWidget::closed);
        // The type "none" gives no picture, so no request is made and only the countdown is under
        // test.
        QJsonObject ad{{"id", 3}, {"type", "none"}};
        if (!duration.isUndefined())
            ad.insert(QStringLiteral("duration_sec"), duration);
        toast->showAd(ad);
        QCOMPARE(toast->remainingSeconds(), seconds);
        // The countdown text embeds the same number that remainingSeconds reports.
        QCOMPARE(countdown(*toast)->text(), QStringLiteral("광고 %1초 후 종료").arg(seconds));
        QVERIFY(toast->isVisible());
        QVERIFY(closed.wait(30000));
        QVERIFY(!toast->isVisible());
        // Exactly one closed signal, even for rows clamped to 1 second.
        QCOMPARE(closed.size(), 1);
    }

    // The count goes down one second at a time, never below 0, and the toast
    // closes after the last second.
    void countdownThenClose()
    {
        // With 60 ms seconds, five seconds pass in about 300 ms, while the wake timer fires only
        // every 500 ms.
        auto toast = makeToast(60);
        QSignalSpy closed(toast.get(), &SplashAdWidget::closed);
        toast->showAd(QJsonObject{{"id", 3}, {"duration_sec", 5}});
        // The label text before any tick; every later distinct text is appended to it.
        QStringList shown{countdown(*toast)->text()};
        // Wakes the loop below now and then, so a toast that never closes
        // ends the test instead of hanging it.
        QTimer wake;
        wake.start(500);
        // An upper limit of 30 s on the whole loop, checked after each pass.
        QDeadlineTimer deadline(30000);
        while (closed.isEmpty() && !deadline.hasExpired()) {
            // One pass runs the countdown timer at most once, so no step is missed.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (shown.constLast() != countdown(*toast)->text())
                shown.append(countdown(*toast)->text());
        }
        QCOMPARE(closed.size(), 1);
        QVERIFY(!toast->isVisible());
        QCOMPARE(shown.first(), QStringLiteral("광고 5초 후 종료"));
        QVERIFY2(shown.size() >= 2, qPrintable(shown.join(QLatin1Char('|'))));
        // Starts above the first value 5, so the first entry passes and every later one must be
        // strictly smaller.
        int previous = 6;
        for (const QString &text : std::as_const(shown)) {
            // Takes the second space-separated word and drops its last character, e.g. "5초"
            // becomes 5.
            const int n = text.section(QLatin1Char(' '), 1, 1).chopped(1).toInt();
            QVERIFY2(n < previous && n >= 0, qPrintable(shown.join(QLatin1Char('|'))));
            previous = n;
        }
    }

    void placedAtTheBottomRightOfTheWindow()
    {
        QWidget window;
        // The window is shown and exposed first, so mapToGlobal gives real screen coordinates.
        window.setGeometry(100, 120, 800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto toast = makeToast(1000, &window);
        toast->showAd(QJsonObject{{"id", 1}});
        // The toast's right and bottom edges sit 8 pixels in from the window's last pixel,
        // assuming a 320x90 toast: 800-1-320-8 = 471 across and 600-1-90-8 = 501 down, mapped to
        // screen coordinates.
        const QPoint expected = window.mapToGlobal(QPoint(800 - 1 - 320 - 8, 600 - 1 - 90 - 8));
        // Placement may happen after showAd returns, so the position is polled.
        QTRY_COMPARE_WITH_TIMEOUT(toast->pos(), expected, quenlark::test::kEventPatienceMs);
    }

    // A left click reports the advertisement and closes the toast; its
    // address opens only when it is a web address.
    void leftClick_data()
    {
        QTest::addColumn<QString>("clickUrl");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://shop.example/offer?id=1" << true;
        QTest::newRow("http") << "http://shop.example/" << true;
        QTest::newRow("empty") << "" << false;
        // Only http and https addresses are opened; a file, custom scheme or javascript address is
        // still reported as a click but not opened.
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("other scheme") << "ms-settings:display" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
    }

    void leftClick()
    {
        QFETCH(QString, clickUrl);
        QFETCH(bool, opened);
        auto toast = makeToast();
        QSignalSpy clicked(toast.get(), &SplashAdWidget::clicked);
        QSignalSpy closed(toast.get(), &SplashAdWidget::closed);
        // One second of duration at the default 1000 ms per second, so the click lands long before
        // the toast could close on its own.
        toast->showAd(QJsonObject{{"id", 42}, {"slot", "splash"}, {"click_url", clickUrl}, {"duration_sec", 1}});
        // The point (100, 40) lies inside the 320x90 toast.
        QTest::mouseClick(toast.get(), Qt::LeftButton, {}, QPoint(100, 40));

        QCOMPARE(clicked.size(), 1);
        // The clicked signal carries the ad's id and slot, the same pair reportClick takes.
        QCOMPARE(clicked.first().at(0).toInt(), 42);
        QCOMPARE(clicked.first().at(1).toString(), QStringLiteral("splash"));
        // Empty addresses and addresses that are not web addresses reach the opener zero times.
        QCOMPARE(opened_.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(opened_.first(), QUrl(clickUrl));
        QVERIFY(!toast->isVisible());
        QCOMPARE(closed.size(), 1);
        // The close timer does not close it a second time.
        toast->showAd(QJsonObject{{"id", 43}, {"duration_sec", 1}});
        QVERIFY(closed.wait(30000));
        QCOMPARE(closed.size(), 2);
    }

    void rightClickDoesNothing()
    {
        auto toast = makeToast();
        QSignalSpy clicked(toast.get(), &SplashAdWidget::clicked);
        toast->showAd(QJsonObject{{"id", 42}, {"click_url", "https://shop.example/"}});
        // Neither right nor middle button counts as a click, and the toast stays open.
        QTest::mouseClick(toast.get(), Qt::RightButton, {}, QPoint(100, 40));
        QTest::mouseClick(toast.get(), Qt::MiddleButton, {}, QPoint(100, 40));
        QCOMPARE(clicked.size(), 0);
        QVERIFY(opened_.isEmpty());
        // No duration was given, so the default 3 seconds at 1000 ms each is still running.
        QVERIFY(toast->isVisible());
    }

    void clicksReachTheService()
    {
        // The main window's wiring: a toast click becomes one click report.
        server_.route("POST", kAdPath, QByteArray("{}"));
        AdManager manager;
        auto toast = makeToast();
        // The signal's id and slot feed reportClick's parameters directly.
        connect(toast.get(), &SplashAdWidget::clicked, &manager, &AdManager::reportClick);
        toast->showAd(QJsonObject{{"id", 9}, {"slot", "splash"}});
        // The spy is created only now, so nothing sent by showAd is counted; the click is the
        // first request it can see.
        QSignalSpy received(&server_, &LoopbackHttpServer::requestReceived);
        QTest::mouseClick(toast.get(), Qt::LeftButton, {}, QPoint(50, 20));
        QVERIFY(received.wait(quenlark::test::kEventPatienceMs));
        // The body carries version 6.2.0 even though this manager is never given a version.
        QCOMPARE(server_.requests().first().body, QByteArray(R"({"ad_id":9,"slot":"splash","v":"6.2.0"})"));
    }
};

QUENLARK_TEST_MAIN(TestAdvertising)
#include "tst_advertising.moc"
