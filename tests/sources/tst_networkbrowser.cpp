// The network page against loopback peers: SMB paths and favourites, the
// 360-degree projection on a playing clip, WebDAV listings from canned
// multistatus replies, and Chromecast receivers faked on 127.0.0.x addresses.
#include "base/SettingsStores.h"
#include "engine/FilterChain.h"
#include "engine/MpvCore.h"
#include "engine/ReplyLimits.h"
#include "platform/SecretStore.h"
#include "sources/NetworkBrowserWidget.h"
#include "sources/WebDavListing.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/PeakMemory.h"
#include "support/SilentServer.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkReply>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>

#include <sys/stat.h>

using quenlark::test::LoopbackHttpServer;
using quenlark::test::MediaFixtures;

namespace {

template <typename T>
T *child(QWidget &page, const char *name)
{
    return page.findChild<T *>(QString::fromLatin1(name));
}

QPushButton *button(QWidget &page, const QString &text)
{
    for (QPushButton *candidate : page.findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// A 2:1 clip, the shape of an equirectangular 360-degree video.
QString panoramaClip()
{
    return MediaFixtures::make(QStringLiteral("panorama-2to1.mp4"),
                               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=size=320x160:rate=25:duration=2"), QStringLiteral("-c:v"),
                                QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("25"),
                                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

QString projectionSegment(const MpvCore &core)
{
    return core.videoFilters()->segment(FilterChain::ProjectionLabel);
}

bool engineChainHasProjection(const MpvCore &core)
{
    for (const QVariant &entry : core.property(QStringLiteral("vf")).toList()) {
        if (QLatin1Char('@') + entry.toMap().value(QStringLiteral("label")).toString() == FilterChain::ProjectionLabel)
            return true;
    }
    return false;
}

// A multistatus reply written with the "d:" prefix, as some servers do: the
// folder itself, a video with name and type, a text file, a file without a
// content type (upper-case suffix), a sub-folder and a file on another host
// (never listed: a listing names files on its own server only).
QByteArray cannedListing(quint16 port)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<d:multistatus xmlns:d=\"DAV:\">"
               "<d:response><d:href>/dav/</d:href><d:propstat><d:prop><d:displayname>dav</d:displayname>"
               "<d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>"
               "<d:response><d:href>/dav/a%20b.mp4</d:href><d:propstat><d:prop>"
               "<d:displayname>First Film</d:displayname><d:getcontenttype>video/mp4</d:getcontenttype>"
               "</d:prop></d:propstat></d:response>"
               "<d:response><d:href>/dav/notes.txt</d:href><d:propstat><d:prop>"
               "<d:displayname>notes.txt</d:displayname><d:getcontenttype>text/plain</d:getcontenttype>"
               "</d:prop></d:propstat></d:response>"
               "<d:response><d:href>/dav/%ED%95%9C%EA%B8%80.MKV</d:href><d:propstat><d:prop>"
               "</d:prop></d:propstat></d:response>"
               "<d:response><d:href>/dav/sub.mp4/</d:href><d:propstat><d:prop>"
               "<d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>"
               "<d:response><d:href>http://127.0.0.2:%1/elsewhere.mp3</d:href><d:propstat><d:prop>"
               "<d:getcontenttype>audio/mpeg</d:getcontenttype></d:prop></d:propstat></d:response>"
               "</d:multistatus>")
        .arg(port)
        .toUtf8();
}

LoopbackHttpServer::Response multistatus(const QByteArray &body)
{
    LoopbackHttpServer::Response response;
    response.status = 207;
    response.body = body;
    response.contentType = "application/xml; charset=utf-8";
    return response;
}


// Has `server` answer the listing of /dav/ with `answer`, and connects the
// page's WebDAV tab to it.
bool connectToListing(NetworkBrowserWidget &page, LoopbackHttpServer &server, const LoopbackHttpServer::Response &answer)
{
    if (server.port() == 0 && !server.start())
        return false;
    server.route("PROPFIND", QStringLiteral("/dav/"), answer);
    child<QLineEdit>(page, "webDavUrlEdit")->setText(server.baseUrl().toString() + QStringLiteral("/dav/"));
    button(page, QStringLiteral("🔗  연결"))->click();
    return true;
}
} // namespace

class TestNetworkBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        quenlark::test::clearPlayerStores();
        quenlark::test::useHeadlessVideo();
    }

    // --- SMB ---------------------------------------------------------------

    void smbPathOpens_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened"); // empty: nothing opens
        QTest::newRow("unc") << QStringLiteral("\\\\NAS\\Videos\\movie.mkv")
                             << QStringLiteral("smb://NAS/Videos/movie.mkv");
        QTest::newRow("smb address") << QStringLiteral("smb://192.168.1.100/Videos/movie.mkv")
                                     << QStringLiteral("smb://192.168.1.100/Videos/movie.mkv");
        QTest::newRow("local path") << QStringLiteral("/home/user/a b.mkv") << QStringLiteral("/home/user/a b.mkv");
        QTest::newRow("blanks around") << QStringLiteral("  \\\\NAS\\V\\m.mp4 \t")
                                       << QStringLiteral("smb://NAS/V/m.mp4");
        QTest::newRow("blank") << QStringLiteral("   ") << QString();
    }

    void smbPathOpens()
    {
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        NetworkBrowserWidget page(nullptr);
        QSignalSpy open(&page, &NetworkBrowserWidget::openFileRequested);
        child<QLineEdit>(page, "smbPathEdit")->setText(typed);
        page.onSmbConnect();
        if (opened.isEmpty()) {
            QCOMPARE(open.count(), 0);
            QVERIFY(child<QLabel>(page, "smbStatusLabel")->text().isEmpty());
            return;
        }
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.at(0).at(0).toString(), opened);
        QCOMPARE(child<QLabel>(page, "smbStatusLabel")->text(), QStringLiteral("열기 요청: ") + opened);
    }

    // The WebDAV buttons pressed before there is anything to act on say
    // what is missing instead of doing nothing.
    void webDavButtonsWithNothingToActOnSaySo()
    {
        NetworkBrowserWidget page(nullptr);
        QSignalSpy open(&page, &NetworkBrowserWidget::openFileRequested);
        auto *status = child<QLabel>(page, "webDavStatusLabel");
        auto *files = child<QListWidget>(page, "webDavFileList");
        auto *play = child<QPushButton>(page, "webDavPlayButton");

        play->click();
        QCOMPARE(status->text(), QStringLiteral("먼저 서버에 연결해 파일 목록을 불러온 뒤 재생할 파일을 고르세요"));
        files->addItem(QStringLiteral("a.mp4"));
        files->setCurrentItem(nullptr);
        play->click();
        QCOMPARE(status->text(), QStringLiteral("재생할 파일을 목록에서 고르세요"));
        QCOMPARE(open.count(), 0);

        child<QLineEdit>(page, "webDavUrlEdit")->setText(QStringLiteral("   "));
        auto *favorites = child<QListWidget>(page, "webDavFavoritesList");
        const int before = favorites->count();
        QPushButton *add = nullptr;
        for (QPushButton *button : page.findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("⭐ 현재 서버 추가"))
                add = button;
        }
        QVERIFY(add);
        add->click();
        QCOMPARE(status->text(), QStringLiteral("즐겨찾기에 추가할 서버 URL을 입력하세요"));
        QCOMPARE(favorites->count(), before);
    }

    void smbFavoritesKeepTheTypedForm()
    {
        const QString unc = QStringLiteral("\\\\NAS\\Videos\\movie.mkv");
        {
            NetworkBrowserWidget page(nullptr);
            auto *edit = child<QLineEdit>(page, "smbPathEdit");
            auto *favorites = child<QListWidget>(page, "smbFavoritesList");
            edit->setText(QStringLiteral("  ") + unc);
            page.onSmbFavoriteAdd();
            page.onSmbFavoriteAdd();
            edit->setText(QStringLiteral("/media/b.mp4"));
            page.onSmbFavoriteAdd();
            edit->clear();
            page.onSmbFavoriteAdd();
            QCOMPARE(itemTexts(favorites), (QStringList{unc, QStringLiteral("/media/b.mp4")}));

            QSignalSpy open(&page, &NetworkBrowserWidget::openFileRequested);
            page.onSmbFavoriteOpen(favorites->item(0));
            QCOMPARE(open.at(0).at(0).toString(), QStringLiteral("smb://NAS/Videos/movie.mkv"));

            favorites->setCurrentRow(1);
            button(page, QStringLiteral("즐겨찾기 제거"))->click();
        }
        QCOMPARE(SettingsStores::player().value(QStringLiteral("network/smb_favorites")).toStringList(),
                 QStringList{unc});
        NetworkBrowserWidget again(nullptr);
        QCOMPARE(itemTexts(child<QListWidget>(again, "smbFavoritesList")), QStringList{unc});
    }

    // A favourite keeps its password as typed, so the file it is saved in is
    // the user's alone from its first write on, under a umask that would
    // otherwise let everyone read it.
    void smbFavoriteFileIsUserOnly()
    {
        const mode_t savedUmask = ::umask(022);
        const auto restoreUmask = qScopeGuard([savedUmask] { ::umask(savedUmask); });
        const QString file = SettingsStores::player().fileName();
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        const auto modeOf = [](const QString &path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        for (const char *typed : {"smb://alice:pa55word@nas/share/a.mkv", "smb://alice:pa55word@nas/share/b.mkv"}) {
            {
                NetworkBrowserWidget page(nullptr);
                child<QLineEdit>(page, "smbPathEdit")->setText(QString::fromLatin1(typed));
                page.onSmbFavoriteAdd();
            } // the page's store is written out as it goes
            QVERIFY(SettingsStores::player().value(QStringLiteral("network/smb_favorites")).toStringList().contains(
                QString::fromLatin1(typed)));
            QCOMPARE(modeOf(file), 0600);
            QCOMPARE(modeOf(folder), 0700);
        }
    }

    // --- 360 ---------------------------------------------------------------

    void projectionOnAPlayingPanorama()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        const QString clip = panoramaClip();
        QVERIFY(!clip.isEmpty());
        core.setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        QSignalSpy started(&core, &MpvCore::playbackStarted);
        QVERIFY(core.loadFile(clip));
        QVERIFY(started.wait(quenlark::test::kEventPatienceMs));

        NetworkBrowserWidget page(&core);
        child<QCheckBox>(page, "vrCheckBox")->setChecked(true);
        QVERIFY(engineChainHasProjection(core));
        QVERIFY(projectionSegment(core).contains(QStringLiteral("input=e:")));
        QVERIFY(child<QLabel>(page, "vrStatusLabel")->text().contains(QStringLiteral("활성화")));
        QCOMPARE(core.property(QStringLiteral("panscan")).toDouble(), 0.0);
        QVERIFY(SettingsStores::player().value(QStringLiteral("network/vr360_enabled")).toBool());

        // Playback goes on through the filter: the position moves past where it was.
        const double before = core.position();
        QTRY_VERIFY(core.position() > before + 0.2 || core.position() < before);
        QVERIFY(!core.announcedIdle());

        child<QComboBox>(page, "projectionCombo")->setCurrentIndex(1);
        QVERIFY(projectionSegment(core).contains(QStringLiteral("input=fisheye")));
        child<QCheckBox>(page, "vrCheckBox")->setChecked(false);
        QVERIFY(!engineChainHasProjection(core));
        QCOMPARE(child<QLabel>(page, "vrStatusLabel")->text(), QStringLiteral("360° VR 비활성"));
    }

    void projectionComboActsOnlyWhileOn()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        NetworkBrowserWidget page(&core);
        auto *box = child<QCheckBox>(page, "vrCheckBox");
        auto *combo = child<QComboBox>(page, "projectionCombo");

        combo->setCurrentIndex(3);
        QVERIFY(projectionSegment(core).isEmpty());
        box->setChecked(true);
        // Switching on starts with equirectangular whatever the combo shows.
        QVERIFY(projectionSegment(core).contains(QStringLiteral("input=e:")));
        combo->setCurrentIndex(2);
        QVERIFY(projectionSegment(core).contains(QStringLiteral("input=hequirect")));
        combo->setCurrentIndex(3);
        QVERIFY(projectionSegment(core).contains(QStringLiteral("input=eac")));
        box->setChecked(false);
        QVERIFY(projectionSegment(core).isEmpty());
        combo->setCurrentIndex(1);
        QVERIFY(projectionSegment(core).isEmpty());
    }

    void storedOnAppliesAtStart()
    {
        {
            QSettings settings = SettingsStores::player();
            settings.setValue(QStringLiteral("network/vr360_enabled"), true);
            settings.setValue(QStringLiteral("network/cast_ip"), QStringLiteral("10.0.0.9 "));
        }
        MpvCore core;
        QVERIFY(core.initialize(0));
        NetworkBrowserWidget page(&core);
        QVERIFY(child<QCheckBox>(page, "vrCheckBox")->isChecked());
        QVERIFY(projectionSegment(core).contains(QStringLiteral("input=e:")));
        QCOMPARE(child<QLineEdit>(page, "castIpEdit")->text(), QStringLiteral("10.0.0.9 "));
        QCOMPARE(SettingsStores::player().value(QStringLiteral("network/cast_ip")).toString(),
                 QStringLiteral("10.0.0.9 "));

        // Without an engine the box changes only itself.
        NetworkBrowserWidget detached(nullptr);
        QVERIFY(child<QCheckBox>(detached, "vrCheckBox")->isChecked());
        QCOMPARE(child<QLabel>(detached, "vrStatusLabel")->text(), QStringLiteral("360° VR 비활성"));
    }

    // --- WebDAV (canned replies) ------------------------------------------

    void listingReadsAnyPrefixAndPairsByResponse()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("PROPFIND", QStringLiteral("/dav/"), multistatus(cannedListing(server.port())));
        NetworkBrowserWidget page(nullptr);
        child<QLineEdit>(page, "webDavUrlEdit")->setText(QStringLiteral(" %1/dav/ ").arg(server.baseUrl().toString()));
        child<QLineEdit>(page, "webDavUserEdit")->setText(QStringLiteral("alice"));
        child<QLineEdit>(page, "webDavPassEdit")->setText(QStringLiteral("p@ss:word"));
        button(page, QStringLiteral("🔗  연결"))->click();
        auto *status = child<QLabel>(page, "webDavStatusLabel");
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("파일 2개 발견"), quenlark::test::kEventPatienceMs);

        auto *files = child<QListWidget>(page, "webDavFileList");
        QCOMPARE(itemTexts(files), (QStringList{QStringLiteral("🎬  First Film"), QStringLiteral("🎵  한글.MKV")}));
        const LoopbackHttpServer::Request request = server.requests().constFirst();
        QCOMPARE(request.method, QByteArray("PROPFIND"));
        QCOMPARE(request.headers.value("depth"), QByteArray("1"));
        QCOMPARE(request.body, WebDavListing::propfindBody());
        QCOMPARE(request.headers.value("authorization"), "Basic " + QByteArray("alice:p@ss:word").toBase64());

        // Playing: a fully encoded address without credentials, and the
        // server's authorisation as a header, only for its own host and port.
        QSignalSpy chosen(&page, &NetworkBrowserWidget::fileRequested);
        Q_EMIT files->itemDoubleClicked(files->item(0));
        QCOMPARE(chosen.at(0).at(0).toString(), server.baseUrl().toString() + QStringLiteral("/dav/a%20b.mp4"));
        const auto headers = chosen.at(0).at(1).value<HttpHeaders>();
        QCOMPARE(headers, (HttpHeaders{HttpHeaderFields::basicAuthorization(QStringLiteral("alice"),
                                                                             QStringLiteral("p@ss:word"))}));
        Q_EMIT files->itemDoubleClicked(files->item(1));
        QCOMPARE(chosen.at(1).at(0).toString(),
                 server.baseUrl().toString() + QStringLiteral("/dav/%ED%95%9C%EA%B8%80.MKV"));
        for (const QList<QVariant> &emitted : chosen)
            QVERIFY(!emitted.at(0).toString().contains(QStringLiteral("alice")));
    }

    // What a listing may name: http(s) on the server that answered it. An
    // address of another kind would have libmpv read a local file; one on
    // another server is not this server's file. Either is dropped unseen.
    // "BASE" stands for the server's address, "PORT" for its port and
    // "OTHER" for a port nothing listens on.
    void listedAddressesStayOnTheServer_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("plays"); // empty: not listed
        QTest::newRow("local file") << "file:///etc/hosts.mp4" << "";
        QTest::newRow("local file, host form") << "file://localhost/tmp/a.mkv" << "";
        QTest::newRow("edit list") << "edl:///tmp/a.mkv,0,10;/tmp/x.mp4" << "";
        QTest::newRow("lavf") << "lavf://file:/tmp/a.mp4" << "";
        QTest::newRow("another protocol") << "smb://127.0.0.1/share/a.mp3" << "";
        QTest::newRow("other host") << "http://127.0.0.2:PORT/dav/x.mp4" << "";
        QTest::newRow("other port") << "http://127.0.0.1:OTHER/dav/x.mp4" << "";
        QTest::newRow("https against http") << "https://127.0.0.1:PORT/dav/x.mp4" << "";
        QTest::newRow("network path to another host") << "//127.0.0.2:PORT/dav/x.mp4" << "";
        QTest::newRow("relative") << "x%20y.mp4" << "BASE/dav/x%20y.mp4";
        QTest::newRow("absolute path") << "/media/z.mp4" << "BASE/media/z.mp4";
        QTest::newRow("absolute on the server") << "BASE/dav/good.mkv" << "BASE/dav/good.mkv";
        QTest::newRow("scheme in capitals") << "HTTP://127.0.0.1:PORT/dav/u.mp3" << "BASE/dav/u.mp3";
    }
    void listedAddressesStayOnTheServer()
    {
        QFETCH(QString, href);
        QFETCH(QString, plays);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        QTcpServer unused;
        QVERIFY(unused.listen(QHostAddress::LocalHost, 0));
        const auto fill = [&](QString text) {
            return text.replace(QLatin1String("BASE"), server.baseUrl().toString())
                .replace(QLatin1String("PORT"), QString::number(server.port()))
                .replace(QLatin1String("OTHER"), QString::number(unused.serverPort()));
        };
        const QString body = QStringLiteral("<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>%1</d:href>"
                                            "<d:propstat><d:prop><d:getcontenttype>video/mp4</d:getcontenttype>"
                                            "</d:prop></d:propstat></d:response></d:multistatus>")
                                 .arg(fill(href).toHtmlEscaped());
        NetworkBrowserWidget page(nullptr);
        QVERIFY(connectToListing(page, server, multistatus(body.toUtf8())));
        auto *label = child<QLabel>(page, "webDavStatusLabel");
        QTRY_VERIFY_WITH_TIMEOUT(label->text().endsWith(QStringLiteral("개 발견")), quenlark::test::kEventPatienceMs);
        auto *files = child<QListWidget>(page, "webDavFileList");
        if (plays.isEmpty()) {
            QCOMPARE(label->text(), QStringLiteral("파일 0개 발견"));
            QCOMPARE(files->count(), 0);
            return;
        }
        QCOMPARE(label->text(), QStringLiteral("파일 1개 발견"));
        QSignalSpy chosen(&page, &NetworkBrowserWidget::fileRequested);
        Q_EMIT files->itemDoubleClicked(files->item(0));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), fill(plays));
    }

    // Redirects of the listing: followed on the same server with the
    // password, refused towards another server (which hears nothing), and
    // each failure said in words.
    void listingRedirects_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("status"); // %1: the other server's port
        QTest::newRow("same server") << "same" << "alice" << "파일 2개 발견";
        QTest::newRow("other server") << "other" << "alice"
                                      << "연결 실패: 서버가 다른 서버(127.0.0.2:%1)로 넘기려 해 중단했습니다. "
                                         "인증 정보는 처음 주소의 서버에만 보냅니다.";
        QTest::newRow("other server, no user") << "other" << "" << "파일 2개 발견";
        QTest::newRow("loop") << "loop" << "alice" << "연결 실패: 서버가 주소를 계속 다른 곳으로 넘겨 중단했습니다 (리디렉션 반복)";
        QTest::newRow("wrong password") << "refused" << "alice"
                                        << "연결 실패: 사용자명이나 비밀번호가 맞지 않습니다 (HTTP 401)";
    }
    void listingRedirects()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, user);
        QFETCH(QString, status);
        LoopbackHttpServer server;
        LoopbackHttpServer elsewhere;
        QVERIFY(server.start());
        QVERIFY(elsewhere.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        const auto moved = [](const QUrl &to) { return LoopbackHttpServer::redirect(to, 307); };
        const QUrl start = server.baseUrl().resolved(QUrl(QStringLiteral("/dav")));
        if (scenario == QLatin1String("same")) {
            server.route("PROPFIND", QStringLiteral("/dav"), moved(server.baseUrl().resolved(QUrl(QStringLiteral("/dav/")))));
            server.route("PROPFIND", QStringLiteral("/dav/"), multistatus(cannedListing(server.port())));
        } else if (scenario == QLatin1String("other")) {
            server.route("PROPFIND", QStringLiteral("/dav"), moved(elsewhere.baseUrl().resolved(QUrl(QStringLiteral("/dav/")))));
            elsewhere.route("PROPFIND", QStringLiteral("/dav/"), multistatus(cannedListing(server.port())));
        } else if (scenario == QLatin1String("loop")) {
            server.route("PROPFIND", QStringLiteral("/dav"), moved(server.baseUrl().resolved(QUrl(QStringLiteral("/dav/")))));
            server.route("PROPFIND", QStringLiteral("/dav/"), moved(start));
        } else {
            LoopbackHttpServer::Response refused;
            refused.status = 401;
            server.route("PROPFIND", QStringLiteral("/dav"), refused);
        }
        NetworkBrowserWidget page(nullptr);
        child<QLineEdit>(page, "webDavUrlEdit")->setText(start.toString());
        child<QLineEdit>(page, "webDavUserEdit")->setText(user);
        child<QLineEdit>(page, "webDavPassEdit")->setText(QStringLiteral("Dav5ecret"));
        button(page, QStringLiteral("🔗  연결"))->click();
        auto *label = child<QLabel>(page, "webDavStatusLabel");
        QTRY_COMPARE(label->text(), status.contains(QLatin1String("%1")) ? status.arg(elsewhere.port()) : status);
        for (const auto &request : server.requests())
            QCOMPARE(request.headers.contains("authorization"), !user.isEmpty());
        for (const auto &request : elsewhere.requests())
            QVERIFY(!request.headers.contains("authorization"));
        if (!user.isEmpty())
            QVERIFY(elsewhere.requests().isEmpty());
    }

    // An answer that is no listing (a login page, JSON, bytes that are no
    // XML) is said as such, never as a folder without files.
    void answersThatAreNoListingAreSaid_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("status");
        const QString unreadable = QStringLiteral("연결 실패: 서버의 응답을 읽을 수 없습니다 (알 수 없는 형식)");
        QTest::newRow("web page") << QByteArray("<!DOCTYPE html><html><body>Sign in</body></html>")
                                  << QByteArray("text/html") << unreadable;
        QTest::newRow("XHTML page") << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>")
                                    << QByteArray("application/xhtml+xml") << unreadable;
        QTest::newRow("JSON") << QByteArray("{\"files\": []}") << QByteArray("application/json") << unreadable;
        QTest::newRow("nothing") << QByteArray() << QByteArray("application/xml") << unreadable;
        QTest::newRow("empty folder")
            << QByteArray("<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/dav/</d:href>"
                          "</d:response></d:multistatus>")
            << QByteArray("application/xml") << QStringLiteral("파일 0개 발견");
    }
    void answersThatAreNoListingAreSaid()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, status);
        NetworkBrowserWidget page(nullptr);
        LoopbackHttpServer server;
        LoopbackHttpServer::Response answer = multistatus(body);
        answer.status = 200; // as a sign-in page or a misconfigured server answers
        answer.contentType = type;
        QVERIFY(connectToListing(page, server, answer));
        auto *label = child<QLabel>(page, "webDavStatusLabel");
        QTRY_VERIFY_WITH_TIMEOUT(label->text().startsWith(QStringLiteral("연결 실패")) || label->text().startsWith(QStringLiteral("파일 ")),
                                 quenlark::test::kEventPatienceMs);
        QCOMPARE(label->text(), status);
        QCOMPARE(child<QListWidget>(page, "webDavFileList")->count(), 0);
    }

    void largeListingArrivesWhole()
    {
        // Hundreds of kilobytes reach the page in several pieces; every entry
        // of every piece is listed, in order.
        QByteArray body = "<d:multistatus xmlns:d=\"DAV:\">";
        for (int i = 0; i < 2000; ++i)
            body += "<d:response><d:href>/dav/Film%20" + QByteArray::number(i)
                + ".mkv</d:href><d:propstat><d:prop><d:getcontenttype>video/x-matroska</d:getcontenttype>"
                  "<d:getcontentlength>123456789</d:getcontentlength></d:prop></d:propstat></d:response>";
        body += "</d:multistatus>";
        LoopbackHttpServer server;
        NetworkBrowserWidget page(nullptr);
        QVERIFY(connectToListing(page, server, multistatus(body)));
        QTRY_COMPARE(child<QLabel>(page, "webDavStatusLabel")->text(), QStringLiteral("파일 2000개 발견"));
        auto *files = child<QListWidget>(page, "webDavFileList");
        QCOMPARE(files->count(), 2000);
        for (int i : {0, 1000, 1999})
            QCOMPARE(files->item(i)->text(), QStringLiteral("🎬  Film %1.mkv").arg(i));
    }

    // A listing past its size limit is stopped as it arrives, told in
    // words, and leaves the list empty; the process never holds the body.
    void anOversizedListingIsRefused_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("length announced") << true;
        QTest::newRow("streamed without a length") << false;
    }
    void anOversizedListingIsRefused()
    {
        QFETCH(bool, announced);
        LoopbackHttpServer server;
        LoopbackHttpServer::Response answer = multistatus(
            "<d:response><d:href>/dav/a.mp4</d:href><d:propstat><d:prop></d:prop></d:propstat></d:response>");
        answer.generatedBodyBytes = ReplyLimits::FolderListing + 256 * ReplyLimits::MiB;
        answer.omitContentLength = !announced;
        NetworkBrowserWidget page(nullptr);
        QVERIFY(quenlark::test::resetPeakResident());
        const qint64 before = quenlark::test::peakResidentBytes();
        QVERIFY(connectToListing(page, server, answer));
        auto *label = child<QLabel>(page, "webDavStatusLabel");
        QTRY_VERIFY_WITH_TIMEOUT(label->text().startsWith(QStringLiteral("연결 실패")), quenlark::test::kEventPatienceMs);
        QCOMPARE(label->text(), QStringLiteral("연결 실패: 서버의 응답이 너무 커서 받지 않았습니다 (64MB 초과)"));
        QCOMPARE(child<QListWidget>(page, "webDavFileList")->count(), 0);
        QVERIFY(server.generatedBytesSent() < 2 * ReplyLimits::FolderListing);
        const qint64 grown = quenlark::test::peakResidentBytes() - before;
        if (quenlark::test::kPeakShowsWhatIsKept)
            QVERIFY2(grown < 3 * ReplyLimits::FolderListing, qPrintable(QString::number(grown)));
    }

    // A long listing within the size limit is read off the GUI thread and
    // shows its first rows, saying it was cut.
    void aLongListingShowsItsFirstRows()
    {
        const int entries = int(WebDavListing::MaxRows) + 25;
        QByteArray body = "<d:multistatus xmlns:d=\"DAV:\">";
        body.reserve(entries * 96);
        for (int i = 0; i < entries; ++i)
            body += "<d:response><d:href>/dav/" + QByteArray::number(i) + ".mp4</d:href></d:response>";
        body += "</d:multistatus>";
        LoopbackHttpServer server;
        NetworkBrowserWidget page(nullptr);
        QVERIFY(connectToListing(page, server, multistatus(body)));
        auto *label = child<QLabel>(page, "webDavStatusLabel");
        QTRY_VERIFY_WITH_TIMEOUT(label->text().startsWith(QStringLiteral("파일")), quenlark::test::kEventPatienceMs);
        QCOMPARE(label->text(), QStringLiteral("파일 %1개 발견 — 너무 많아 처음 %2개만 표시합니다")
                                    .arg(entries)
                                    .arg(WebDavListing::MaxRows));
        auto *files = child<QListWidget>(page, "webDavFileList");
        QCOMPARE(files->count(), int(WebDavListing::MaxRows));
        QCOMPARE(files->item(0)->text(), QStringLiteral("🎵  0.mp4"));
        QCOMPARE(files->item(files->count() - 1)->text(),
                 QStringLiteral("🎵  %1.mp4").arg(WebDavListing::MaxRows - 1));
    }

    // Every connect starts from an empty list: whatever the new listing's
    // outcome, nothing listed before stays to play with the old credentials.
    void reconnectClearsTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("held");
        QTest::newRow("wrong password") << 401 << false;
        QTest::newRow("server error") << 500 << false;
        QTest::newRow("answer still on its way") << 207 << true;
    }

    void reconnectClearsTheList()
    {
        QFETCH(int, status);
        QFETCH(bool, held);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("PROPFIND", QStringLiteral("/dav/"), multistatus(cannedListing(server.port())));
        NetworkBrowserWidget page(nullptr);
        child<QLineEdit>(page, "webDavUrlEdit")->setText(server.baseUrl().toString() + QStringLiteral("/dav/"));
        child<QLineEdit>(page, "webDavUserEdit")->setText(QStringLiteral("alice"));
        child<QLineEdit>(page, "webDavPassEdit")->setText(QStringLiteral("right"));
        button(page, QStringLiteral("🔗  연결"))->click();
        auto *label = child<QLabel>(page, "webDavStatusLabel");
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("파일 2개 발견"), quenlark::test::kEventPatienceMs);

        LoopbackHttpServer::Response answer = multistatus(cannedListing(server.port()));
        answer.status = status;
        answer.holdBody = held;
        if (status == 401)
            answer.headers = {{"WWW-Authenticate", "Basic realm=\"dav\""}};
        server.route("PROPFIND", QStringLiteral("/dav/"), answer);
        child<QLineEdit>(page, "webDavPassEdit")->setText(QStringLiteral("wrong"));
        button(page, QStringLiteral("🔗  연결"))->click();
        auto *files = child<QListWidget>(page, "webDavFileList");
        QCOMPARE(files->count(), 0);
        if (held) {
            QCOMPARE(label->text(), QStringLiteral("연결 중..."));
            QTRY_COMPARE(server.requests().size(), 2);
            server.releaseHeld();
            QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("파일 2개 발견"), quenlark::test::kEventPatienceMs);
            return;
        }
        QTRY_VERIFY(label->text().startsWith(QStringLiteral("연결 실패: ")));
        QCOMPARE(files->count(), 0);
        // Nothing is left to play with the credentials listed before.
        QSignalSpy chosen(&page, &NetworkBrowserWidget::fileRequested);
        button(page, QStringLiteral("▶  선택 파일 재생"))->click();
        QVERIFY(chosen.isEmpty());
    }

    // A server that accepts the connection and then sends nothing: the
    // listing ends with a message once its (short) timeout has passed, or the
    // user gives it up with the cancel button and the connection is closed.
    void silentServerListingEnds_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("times out") << false;
        QTest::newRow("cancelled") << true;
    }

    void silentServerListingEnds()
    {
        QFETCH(bool, cancel);
        quenlark::test::SilentServer silent;
        QVERIFY(silent.listen());
        NetworkBrowserWidget page(nullptr);
        NetworkBrowserWidget::Timing timing;
        timing.listingTimeoutMs = cancel ? 10 * quenlark::test::kEventPatienceMs : 200;
        page.setTiming(timing);
        child<QLineEdit>(page, "webDavUrlEdit")->setText(QStringLiteral("http://127.0.0.1:%1/dav/").arg(silent.port()));
        button(page, QStringLiteral("🔗  연결"))->click();
        auto *label = child<QLabel>(page, "webDavStatusLabel");
        auto *cancelButton = child<QPushButton>(page, "webDavCancelButton");
        QVERIFY(cancelButton);
        QVERIFY(!cancelButton->isHidden());
        QCOMPARE(cancelButton->text(), QStringLiteral("취소"));
        QCOMPARE(label->text(), QStringLiteral("연결 중..."));
        QTRY_COMPARE_WITH_TIMEOUT(silent.held().size(), 1, quenlark::test::kEventPatienceMs);
        if (cancel) {
            cancelButton->click();
            QCOMPARE(label->text(), QStringLiteral("파일 목록 불러오기를 취소했습니다"));
            QTRY_COMPARE_WITH_TIMEOUT(silent.held().first()->state(), QAbstractSocket::UnconnectedState,
                                      quenlark::test::kEventPatienceMs);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("연결 실패: 응답 시간이 초과되었습니다"),
                                      quenlark::test::kEventPatienceMs);
        }
        QVERIFY(cancelButton->isHidden());
        QCOMPARE(child<QListWidget>(page, "webDavFileList")->count(), 0);
    }

    // A server that answers at once and then trickles its listing a byte at
    // a time, never silent for long: the listing still ends with a message
    // once its whole time is up, and the list stays empty.
    void tricklingServerListingEnds()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        LoopbackHttpServer::Response trickle = multistatus(cannedListing(server.port()) + QByteArray(64 * 1024, ' '));
        trickle.bodyChunkBytes = 1;
        trickle.bodyChunkDelayMs = 20;
        NetworkBrowserWidget page(nullptr);
        NetworkBrowserWidget::Timing timing;
        timing.listingTimeoutMs = 10 * quenlark::test::kEventPatienceMs; // silence never ends it
        timing.listingDeadlineMs = 300;
        page.setTiming(timing);
        QVERIFY(connectToListing(page, server, trickle));
        auto *label = child<QLabel>(page, "webDavStatusLabel");
        QCOMPARE(label->text(), QStringLiteral("연결 중..."));
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("연결 실패: 응답 시간이 초과되었습니다"),
                                  quenlark::test::kEventPatienceMs);
        QVERIFY(child<QPushButton>(page, "webDavCancelButton")->isHidden());
        QCOMPARE(child<QListWidget>(page, "webDavFileList")->count(), 0);
        QTRY_VERIFY(page.findChildren<QNetworkReply *>().isEmpty());
    }

    void noUserMeansNoHeader()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("PROPFIND", QStringLiteral("/dav/"), multistatus(cannedListing(server.port())));
        NetworkBrowserWidget page(nullptr);
        child<QLineEdit>(page, "webDavUrlEdit")->setText(server.baseUrl().toString() + QStringLiteral("/dav/"));
        child<QLineEdit>(page, "webDavPassEdit")->setText(QStringLiteral("ignored"));
        button(page, QStringLiteral("🔗  연결"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(page, "webDavStatusLabel")->text(), QStringLiteral("파일 2개 발견"), quenlark::test::kEventPatienceMs);
        QVERIFY(!server.requests().constFirst().headers.contains("authorization"));
        QSignalSpy chosen(&page, &NetworkBrowserWidget::fileRequested);
        auto *files = child<QListWidget>(page, "webDavFileList");
        files->setCurrentRow(0);
        button(page, QStringLiteral("▶  선택 파일 재생"))->click();
        QCOMPARE(chosen.count(), 1);
        QVERIFY(chosen.at(0).at(1).value<HttpHeaders>().isEmpty());
    }

    void staleListingIsDropped()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        LoopbackHttpServer::Response slow = multistatus(cannedListing(server.port()));
        slow.holdBody = true;
        server.route("PROPFIND", QStringLiteral("/old/"), slow);
        const QByteArray fresh = "<x:multistatus xmlns:x=\"DAV:\"><x:response><x:href>/new/only.opus</x:href>"
                                 "</x:response></x:multistatus>";
        server.route("PROPFIND", QStringLiteral("/new/"), multistatus(fresh));
        NetworkBrowserWidget page(nullptr);
        auto *url = child<QLineEdit>(page, "webDavUrlEdit");
        url->setText(server.baseUrl().toString() + QStringLiteral("/old/"));
        button(page, QStringLiteral("🔗  연결"))->click();
        QTRY_COMPARE(server.requests().size(), 1);
        url->setText(server.baseUrl().toString() + QStringLiteral("/new/"));
        button(page, QStringLiteral("🔗  연결"))->click();
        auto *status = child<QLabel>(page, "webDavStatusLabel");
        QTRY_COMPARE(status->text(), QStringLiteral("파일 1개 발견"));
        server.releaseHeld();
        // Every listing's reply goes once it is handled.
        QTRY_VERIFY(page.findChildren<QNetworkReply *>().isEmpty());
        QCOMPARE(itemTexts(child<QListWidget>(page, "webDavFileList")), QStringList{QStringLiteral("🎵  only.opus")});
        QCOMPARE(status->text(), QStringLiteral("파일 1개 발견"));
    }

    void passwordLivesInTheSecretStore()
    {
        {
            NetworkBrowserWidget page(nullptr);
            child<QLineEdit>(page, "webDavUrlEdit")->setText(QStringLiteral("https://nas.local:8443/dav/"));
            child<QLineEdit>(page, "webDavUserEdit")->setText(QStringLiteral("bob"));
            child<QLineEdit>(page, "webDavPassEdit")->setText(QStringLiteral("s3cret@:x"));
            button(page, QStringLiteral("⭐ 현재 서버 추가"))->click();
            button(page, QStringLiteral("⭐ 현재 서버 추가"))->click();
            QCOMPARE(child<QListWidget>(page, "webDavFavoritesList")->count(), 1);
            // The store works in order: once the save is answered, the
            // favourite's password is stored too.
            button(page, QStringLiteral("💾  저장"))->click();
            QTRY_COMPARE(child<QLabel>(page, "webDavStatusLabel")->text(), QStringLiteral("설정이 저장되었습니다"));
        }
        QSettings settings = SettingsStores::player();
        QVERIFY(!settings.contains(QStringLiteral("webdav/pass")));
        QCOMPARE(settings.value(QStringLiteral("webdav/favorites")).toStringList(),
                 QStringList{QStringLiteral("https://nas.local:8443/dav/|bob|")});
        QFile store(SecretStore::fallbackFilePath());
        QVERIFY(store.open(QIODevice::ReadOnly));
        QCOMPARE(store.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

        NetworkBrowserWidget page(nullptr);
        auto *pass = child<QLineEdit>(page, "webDavPassEdit");
        QCOMPARE(child<QLineEdit>(page, "webDavUserEdit")->text(), QStringLiteral("bob"));
        QTRY_COMPARE(pass->text(), QStringLiteral("s3cret@:x"));

        // A favourite fills its password from the store; deleting removes it.
        pass->clear();
        child<QLineEdit>(page, "webDavUrlEdit")->clear();
        auto *favorites = child<QListWidget>(page, "webDavFavoritesList");
        Q_EMIT favorites->itemDoubleClicked(favorites->item(0));
        QCOMPARE(child<QLineEdit>(page, "webDavUrlEdit")->text(), QStringLiteral("https://nas.local:8443/dav/"));
        QTRY_COMPARE(pass->text(), QStringLiteral("s3cret@:x"));
        favorites->setCurrentRow(0);
        button(page, QStringLiteral("🗑 삭제"))->click();
        QCOMPARE(favorites->count(), 0);
        QVERIFY(SettingsStores::player().value(QStringLiteral("webdav/favorites")).toStringList().isEmpty());
    }

    // --- Chromecast (fake receivers on 127.0.0.x) -------------------------

    void sweepFindsTheFirstReceiver()
    {
        LoopbackHttpServer first;
        QVERIFY(first.start(QHostAddress(QStringLiteral("127.0.0.20")), 0));
        const quint16 port = first.port();
        LoopbackHttpServer second;
        QVERIFY(second.start(QHostAddress(QStringLiteral("127.0.0.30")), port));
        first.route("GET", QStringLiteral("/setup/eureka_info"),
                    QByteArray("{\"cast_build_revision\":\"1.56\",\"name\":\"Living room\"}"));
        LoopbackHttpServer::Response late;
        late.body = "{\"name\":\"Kitchen\"}";
        late.contentType = "application/json";
        late.holdBody = true;
        second.route("GET", QStringLiteral("/setup/eureka_info"), late);
        // A device that takes the connection and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress(QStringLiteral("127.0.0.40")), port));

        NetworkBrowserWidget page(nullptr);
        page.setCastPort(port);
        page.setLocalAddressProvider([] { return QStringLiteral("127.0.0.5"); });
        page.setTiming({3000, quenlark::test::kEventPatienceMs});
        auto *status = child<QLabel>(page, "castStatusLabel");
        button(page, QStringLiteral("크롬캐스트 자동 검색"))->click();
        QCOMPARE(status->text(), QStringLiteral("서브넷 127.0.0.x 스캔 중... (백그라운드)\n"
                                                "크롬캐스트 발견 시 IP 주소가 자동 입력됩니다."));
        auto *address = child<QLineEdit>(page, "castIpEdit");
        QTRY_COMPARE(address->text(), QStringLiteral("127.0.0.20"));
        QCOMPARE(status->text(), QStringLiteral("크롬캐스트 발견: 127.0.0.20\n기기 IP가 자동 입력되었습니다."));
        second.releaseHeld();
        // Every probe has been answered, refused or timed out.
        QTRY_VERIFY(page.findChildren<QNetworkReply *>().isEmpty());
        QCOMPARE(address->text(), QStringLiteral("127.0.0.20"));
        QCOMPARE(second.requests().size(), 1);
        QVERIFY(status->text().contains(QStringLiteral("127.0.0.20")));
    }

    // A device that answers the scan with an endless description is cut
    // off at the limit: it is not taken for a receiver, and its bytes never
    // pile up in the player.
    void sweepStopsAnEndlessDescription()
    {
        LoopbackHttpServer flood;
        QVERIFY(flood.start(QHostAddress(QStringLiteral("127.0.0.20")), 0));
        LoopbackHttpServer::Response endless;
        endless.body = "{\"cast_build_revision\":\"1.56\",\"name\":\"Living room\"}";
        endless.contentType = "application/json";
        endless.generatedBodyBytes = 1024 * ReplyLimits::MiB;
        endless.omitContentLength = true;
        flood.route("GET", QStringLiteral("/setup/eureka_info"), endless);

        NetworkBrowserWidget page(nullptr);
        page.setCastPort(flood.port());
        page.setLocalAddressProvider([] { return QStringLiteral("127.0.0.5"); });
        page.setTiming({quenlark::test::kEventPatienceMs, quenlark::test::kEventPatienceMs});
        QVERIFY(quenlark::test::resetPeakResident());
        const qint64 before = quenlark::test::peakResidentBytes();
        button(page, QStringLiteral("크롬캐스트 자동 검색"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(flood.requests().size(), 1, quenlark::test::kEventPatienceMs);
        // Every probe has been answered, refused or cut off.
        QTRY_VERIFY_WITH_TIMEOUT(page.findChildren<QNetworkReply *>().isEmpty(), quenlark::test::kEventPatienceMs);
        QVERIFY(child<QLineEdit>(page, "castIpEdit")->text().isEmpty());
        QVERIFY2(flood.generatedBytesSent() < 64 * ReplyLimits::MiB, qPrintable(QString::number(flood.generatedBytesSent())));
        const qint64 grown = quenlark::test::peakResidentBytes() - before;
        if (quenlark::test::kPeakShowsWhatIsKept)
            QVERIFY2(grown < 64 * ReplyLimits::MiB, qPrintable(QString::number(grown)));
    }

    void sweepWithoutANetwork()
    {
        NetworkBrowserWidget page(nullptr);
        page.setLocalAddressProvider([] { return QString(); });
        button(page, QStringLiteral("크롬캐스트 자동 검색"))->click();
        QCOMPARE(child<QLabel>(page, "castStatusLabel")->text(), QStringLiteral("네트워크 인터페이스를 찾을 수 없습니다."));
        QVERIFY(page.findChildren<QNetworkReply *>().isEmpty());
    }

    void launchAsksTheReceiver()
    {
        LoopbackHttpServer receiver;
        QVERIFY(receiver.start(QHostAddress(QStringLiteral("127.0.0.20")), 0));
        receiver.route("POST", QStringLiteral("/apps/ChromeCast"), QByteArray(), "text/plain");
        MpvCore core;
        QVERIFY(core.initialize(0));
        NetworkBrowserWidget page(&core);
        page.setCastPort(receiver.port());
        page.setLocalAddressProvider([] { return QStringLiteral("127.0.0.5"); });
        QSignalSpy cast(&page, &NetworkBrowserWidget::castRequested);
        auto *address = child<QLineEdit>(page, "castIpEdit");
        auto *status = child<QLabel>(page, "castStatusLabel");
        auto *start = child<QPushButton>(page, "castButton");

        start->click();
        QCOMPARE(status->text(), QStringLiteral("오류: IP 주소를 입력하세요."));
        address->setText(QStringLiteral(" 127.0.0.20 "));
        start->click();
        QCOMPARE(status->text(), QStringLiteral("오류: 재생 중인 파일이 없습니다."));
        QCOMPARE(cast.count(), 0);
        QVERIFY(page.findChildren<QNetworkReply *>().isEmpty());

        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.setProperty(QStringLiteral("pause"), true);
        QVERIFY(core.loadFile(MediaFixtures::clip()));
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        start->click();
        QCOMPARE(cast.count(), 1);
        QCOMPARE(cast.at(0).at(0).toString(), QStringLiteral("http://127.0.0.5:8080/stream"));
        QCOMPARE(SettingsStores::player().value(QStringLiteral("network/cast_ip")).toString(),
                 QStringLiteral(" 127.0.0.20 "));
        QTRY_VERIFY(status->text().startsWith(QStringLiteral("캐스팅 요청 수락됨: 127.0.0.20")));
        QCOMPARE(receiver.requests().size(), 1);
        const LoopbackHttpServer::Request request = receiver.requests().constFirst();
        QCOMPARE(request.body, QByteArray("v=http%3A%2F%2F127.0.0.5%3A8080%2Fstream"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));

        // A receiver that is not there: the manual instructions.
        address->setText(QStringLiteral("127.0.0.21"));
        start->click();
        QTRY_VERIFY(status->text().startsWith(QStringLiteral("Cast 프로토콜 전송 실패. 수동 연결:\n스트리밍 URL: "
                                                             "http://127.0.0.5:8080/stream")));
    }
};

QUENLARK_TEST_MAIN(TestNetworkBrowser)
#include "tst_networkbrowser.moc"
