// Streaming-service page: address normalisation, the picker, the page without
// a browser engine, and (with Qt WebEngine) card clicks before the browser is
// ready, titles, history and the address field against loopback pages.
#include "platform/BrowserControl.h"
#include "platform/WebViewModule.h"
#include "support/BuildPaths.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"
#include "web/OttWidget.h"

#include <QComboBox>
#include <QHash>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStackedWidget>

#include <algorithm>

#include <csignal>
#include <sys/types.h>

using quenlark::test::LoopbackHttpServer;

namespace {

constexpr int kBrowserTimeoutMs = 120000; // Chromium starts slowly on a loaded two-core machine

QLineEdit *addressField(OttWidget &page)
{
    return page.findChild<QLineEdit *>(QStringLiteral("ottAddressField"));
}

int shownPage(OttWidget &page)
{
    return page.findChild<QStackedWidget *>()->currentIndex();
}

QList<QWidget *> serviceCards(OttWidget &page)
{
    QList<QWidget *> cards;
    for (QWidget *w : page.findChildren<QWidget *>())
        if (!w->property("serviceUrl").toString().isEmpty())
            cards.append(w);
    return cards;
}

void releaseMouseOn(QWidget *widget)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// A click on the page's empty corner, then Ctrl+A, as a user does: the
// browser selects the page's whole text a moment later (the view's
// "selectedText"). The click first clears an earlier selection, so the
// browser reports the new one even when it is the same.
void selectPageText(QWidget *view)
{
    QWidget *input = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
}

bool hasHangul(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

// This process's descendants (Chromium's helper processes among them).
QList<qint64> descendants()
{
    QHash<qint64, qint64> parentOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, the rest follows its ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(pid, fields.at(1).toLongLong());
    }
    QList<qint64> found{QCoreApplication::applicationPid()};
    for (int i = 0; i < found.size(); ++i)
        for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it)
            if (it.value() == found.at(i))
                found.append(it.key());
    found.removeFirst();
    return found;
}

// The data-size limit of a process, from /proc ("unlimited" or bytes).
QByteArray dataLimit(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : limits.readAll().split('\n'))
        if (line.startsWith("Max data size"))
            return line.mid(26).simplified().split(' ').value(0);
    return {};
}

// The page on screen, without the browser's start-up delay.
void showPage(OttWidget &page)
{
    page.setTiming({0});
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
}

// The browser's own widget inside the host, if one exists.
QWidget *browserView(OttWidget &page)
{
    QWidget *host = page.findChild<QWidget *>(QStringLiteral("ottBrowserHost"));
    for (QWidget *child : host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->objectName() != QLatin1String("ottStatusLabel"))
            return child;
    return nullptr;
}

// Whether the browser module is mapped into this process.
bool moduleLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QString module = QFileInfo(quenlark::test::buildPaths::webEngineModule()).fileName();
    return maps.readAll().contains(module.toUtf8());
}

QByteArray pageHtml(const char *title)
{
    return QByteArray("<!doctype html><html><head><meta charset=\"utf-8\"><title>") + title
           + "</title></head><body><h1>" + title + "</h1></body></html>";
}

} // namespace

class TestOttWidget : public QObject
{
    Q_OBJECT

    LoopbackHttpServer server_;

    int requestsFor(const QString &path) const
    {
        int n = 0;
        for (const LoopbackHttpServer::Request &r : server_.requests())
            n += r.path == path ? 1 : 0;
        return n;
    }

    void servePage(const QString &path, const char *title)
    {
        LoopbackHttpServer::Response response;
        response.body = pageHtml(title);
        response.contentType = "text/html; charset=utf-8";
        response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
        server_.route("GET", path, response);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.start());
        // As under LANG=C.UTF-8, whatever this machine's locale: the browser
        // engine reads the locale once, when the first test starts it.
        QLocale::setDefault(QLocale::c());
    }

    // Each test starts with the build's browser engine, whatever the one
    // before it removed.
    void init()
    {
        if (const QString module = quenlark::test::buildPaths::webEngineModule(); !module.isEmpty())
            WebViewModule::install(module);
    }

    // Looking at the start page loads no browser engine (its library and
    // Chromium's helper processes); opening a service does. First of all
    // tests: none before it may have loaded the module into this process.
    void browserLoadsWhenAServiceOpens()
    {
        if (!BrowserControl::isAvailable())
            QSKIP("built without Qt WebEngine");
        QVERIFY2(!moduleLoaded(), "no earlier test may load the browser module");
        servePage(QStringLiteral("/first.html"), "처음 연 서비스");
        OttWidget page;
        QSignalSpy titles(&page, &OttWidget::titleChanged);
        showPage(page);
        // The zero-delay steps the page would take after being shown have run.
        QCoreApplication::processEvents();
        QVERIFY(!page.isBrowserReady());
        QVERIFY(!moduleLoaded());
        QCOMPARE(shownPage(page), 0);

        QWidget *card = serviceCards(page).first();
        card->setProperty("serviceUrl", server_.baseUrl().toString() + QStringLiteral("/first.html"));
        releaseMouseOn(card);
        // Busy while the engine starts and loads the first page: the pointer
        // says so over the whole page.
        QCOMPARE(page.cursor().shape(), Qt::BusyCursor);
        QTRY_VERIFY_WITH_TIMEOUT(page.isBrowserReady(), kBrowserTimeoutMs);
        QVERIFY(moduleLoaded());
        QTRY_VERIFY_WITH_TIMEOUT(!titles.isEmpty() && titles.constLast().at(0).toString() == "처음 연 서비스",
                                 kBrowserTimeoutMs);
        QCOMPARE(page.cursor().shape(), Qt::ArrowCursor);
    }

    // Typed addresses get "https://" unless they name http or https already;
    // an empty field does nothing. The page is never shown here, so no
    // browser exists and nothing is fetched.
    void addressNormalisation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address"); // empty: nothing happens
        QTest::newRow("no scheme") << "tv.example/watch" << "https://tv.example/watch";
        QTest::newRow("http kept") << "http://tv.example/" << "http://tv.example/";
        QTest::newRow("https kept") << "https://tv.example/a?b=c" << "https://tv.example/a?b=c";
        QTest::newRow("white space trimmed") << "  tv.example \t" << "https://tv.example";
        QTest::newRow("scheme in capitals") << "HTTPS://tv.example/" << "HTTPS://tv.example/";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only white space") << "   " << "";
    }

    void addressNormalisation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        OttWidget page;
        addressField(page)->setText(typed);
        page.onNavigateClicked();
        if (address.isEmpty()) {
            QCOMPARE(shownPage(page), 0);
        } else {
            QCOMPARE(addressField(page)->text(), address);
            QCOMPARE(shownPage(page), 1);
        }
    }

    void servicePicker()
    {
        OttWidget page;
        auto *picker = page.findChild<QComboBox *>(QStringLiteral("ottServicePicker"));
        QCOMPARE(picker->count(), 10);
        QCOMPARE(picker->itemText(0), QStringLiteral("서비스 선택..."));
        page.onServiceSelected(0);
        QCOMPARE(shownPage(page), 0);
        QVERIFY(addressField(page)->text().isEmpty());

        picker->setCurrentIndex(2);
        page.onServiceSelected(2);
        QCOMPARE(addressField(page)->text(), OttWidget::services().at(1).url);
        QCOMPARE(picker->currentIndex(), 0);
        QCOMPARE(shownPage(page), 1);
        QCOMPARE(serviceCards(page).size(), 9);
    }

    // Without a browser engine the page says so, announces it once, and keeps
    // the address asked for; Ctrl+Shift+P still leads back to the player.
    // A build without the browser has no module file beside the program.
    void withoutBrowserEngine_data()
    {
        QTest::addColumn<bool>("moduleFileMissing");
        QTest::newRow("no engine registered") << false;
        QTest::newRow("no module file") << true;
    }

    void withoutBrowserEngine()
    {
        QFETCH(bool, moduleFileMissing);
        if (moduleFileMissing)
            WebViewModule::install(QDir::temp().filePath(QStringLiteral("no-such-folder/libquenlark_webengine.so")));
        else
            BrowserControl::setFactory(nullptr);
        QVERIFY(!BrowserControl::isAvailable());
        OttWidget page;
        page.setTiming({0});
        QSignalSpy unavailable(&page, &OttWidget::webView2Unavailable);
        QSignalSpy back(&page, &OttWidget::returnToPlayerRequested);
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        releaseMouseOn(serviceCards(page).first());
        // The browser may already have been found missing while the window
        // was being exposed.
        QTRY_COMPARE_WITH_TIMEOUT(unavailable.size(), 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(shownPage(page), 1);
        auto *status = page.findChild<QLabel *>(QStringLiteral("ottStatusLabel"));
        QCOMPARE(status->text(), BrowserControl::unavailableText());
        QVERIFY(status->isVisible());
        QCOMPARE(page.cursor().shape(), Qt::ArrowCursor); // not busy with a browser that is not there
        QCOMPARE(addressField(page)->text(), OttWidget::services().first().url);
        QVERIFY(!page.isBrowserReady());

        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTest::keyClick(&page, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(back.size(), 1);
    }

    // The browser's own pages speak the player's language whatever the
    // system's: an address that redirects to itself ends on Chromium's error
    // page, in Korean.
    void errorPagesSpeakKorean()
    {
        if (!BrowserControl::isAvailable())
            QSKIP("built without Qt WebEngine");
        LoopbackHttpServer::Response loop;
        loop.status = 302;
        loop.headers.append(qMakePair(QByteArray("Location"), QByteArray("/loop.html")));
        loop.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
        server_.route("GET", QStringLiteral("/loop.html"), loop);

        OttWidget page;
        QSignalSpy titles(&page, &OttWidget::titleChanged);
        showPage(page);
        page.navigateTo(server_.baseUrl().toString() + QStringLiteral("/loop.html"));
        // The error page is shown once it has a title.
        QTRY_VERIFY_WITH_TIMEOUT(!titles.isEmpty(), kBrowserTimeoutMs);
        QWidget *view = browserView(page);
        QVERIFY(view);
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        view->setFocus();
        // Ctrl+A as a user presses it, again every half second until the
        // browser has selected the page.
        QString text;
        QElapsedTimer waited;
        waited.start();
        while (!text.contains(QLatin1String("ERR_TOO_MANY_REDIRECTS")) && waited.elapsed() < kBrowserTimeoutMs) {
            selectPageText(view);
            QTest::qWait(500);
            text = view->property("selectedText").toString();
        }
        QVERIFY2(text.contains(QLatin1String("ERR_TOO_MANY_REDIRECTS")), qPrintable(text));
        QVERIFY2(hasHangul(text), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("This page isn")), qPrintable(text));
    }

    // A page may not take the computer's memory: its renderer process has a
    // bounded data size (past it the renderer stops). A stopped renderer
    // leaves the page saying so in Korean, not blank; a reload brings it back.
    void stoppedPageIsSaid()
    {
        if (!BrowserControl::isAvailable())
            QSKIP("built without Qt WebEngine");
        servePage(QStringLiteral("/bounded.html"), "한도 있는 페이지");
        OttWidget page;
        QSignalSpy titles(&page, &OttWidget::titleChanged);
        showPage(page);
        page.navigateTo(server_.baseUrl().toString() + QStringLiteral("/bounded.html"));
        QTRY_VERIFY_WITH_TIMEOUT(!titles.isEmpty() && titles.constLast().at(0).toString() == "한도 있는 페이지",
                                 kBrowserTimeoutMs);
        QList<qint64> bounded;
        for (qint64 pid : descendants())
            if (const QByteArray limit = dataLimit(pid); !limit.isEmpty() && limit != "unlimited")
                bounded.append(pid);
        QVERIFY2(!bounded.isEmpty(), "no helper process of the browser has a bounded data size");

        auto *status = page.findChild<QLabel *>(QStringLiteral("ottStatusLabel"));
        QVERIFY(!status->isVisible());
        for (qint64 pid : bounded)
            ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(status->isVisible(), kBrowserTimeoutMs);
        QVERIFY2(status->text().startsWith(QStringLiteral("웹 페이지가 중단되었습니다")), qPrintable(status->text()));

        const int loads = requestsFor(QStringLiteral("/bounded.html"));
        page.reload();
        QVERIFY(!status->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(QStringLiteral("/bounded.html")), loads + 1, kBrowserTimeoutMs);
    }

    // One real browser for the rest: clicks before it exists collapse into
    // one load, then titles, history and the address field follow the pages.
    void browsingLoopbackPages()
    {
        if (!BrowserControl::isAvailable())
            QSKIP("built without Qt WebEngine");
        servePage(QStringLiteral("/a.html"), "첫 페이지");
        servePage(QStringLiteral("/b.html"), "둘째 페이지");
        const QString a = server_.baseUrl().toString() + QStringLiteral("/a.html");
        const QString b = server_.baseUrl().toString() + QStringLiteral("/b.html");

        OttWidget page;
        page.setTiming({0});
        QSignalSpy titles(&page, &OttWidget::titleChanged);
        QSignalSpy urls(&page, &OttWidget::urlChanged);
        page.resize(900, 600);
        page.show();
        // Before the event loop runs, the browser cannot exist yet.
        QWidget *card = serviceCards(page).first();
        card->setProperty("serviceUrl", a);
        releaseMouseOn(card);
        releaseMouseOn(card);
        QVERIFY(!page.isBrowserReady());
        QCOMPARE(shownPage(page), 1);

        QTRY_VERIFY_WITH_TIMEOUT(!titles.isEmpty() && titles.constLast().at(0).toString() == "첫 페이지",
                                 kBrowserTimeoutMs);
        QCOMPARE(requestsFor(QStringLiteral("/a.html")), 1);
        QCOMPARE(addressField(page)->text(), a);
        QCOMPARE(urls.constLast().at(0).toString(), a);
        QVERIFY(!page.findChild<QLabel *>(QStringLiteral("ottStatusLabel"))->isVisible());
        QWidget *view = browserView(page);
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->size(), page.findChild<QWidget *>(QStringLiteral("ottBrowserHost"))->size());

        // Nothing behind the first page.
        page.goBack();
        page.goForward();
        QCOMPARE(addressField(page)->text(), a);

        addressField(page)->setText(b);
        page.onNavigateClicked();
        QTRY_COMPARE_WITH_TIMEOUT(titles.constLast().at(0).toString(), QStringLiteral("둘째 페이지"),
                                  kBrowserTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(addressField(page)->text(), b, kBrowserTimeoutMs);

        page.goBack();
        QTRY_COMPARE_WITH_TIMEOUT(addressField(page)->text(), a, kBrowserTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(titles.constLast().at(0).toString(), QStringLiteral("첫 페이지"),
                                  kBrowserTimeoutMs);
        page.goForward();
        QTRY_COMPARE_WITH_TIMEOUT(addressField(page)->text(), b, kBrowserTimeoutMs);

        const int loadsOfB = requestsFor(QStringLiteral("/b.html"));
        page.reload();
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(QStringLiteral("/b.html")), loadsOfB + 1, kBrowserTimeoutMs);

        // Home shows the start page and hides the browser, also across resizes.
        page.goHome();
        QCOMPARE(shownPage(page), 0);
        QVERIFY(addressField(page)->text().isEmpty());
        QVERIFY(!view->isVisible());
        page.resize(1000, 700);
        QTRY_COMPARE_WITH_TIMEOUT(page.findChild<QStackedWidget *>()->width(), 1000, quenlark::test::kEventPatienceMs);
        QVERIFY(!view->isVisible());
    }
};

QUENLARK_TEST_MAIN(TestOttWidget)
#include "tst_ottwidget.moc"
