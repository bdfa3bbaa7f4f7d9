// The cloud page: how listed files read, which list a listing fills, the
// play path (one request per press, with the drive's header) and the
// sign-in look of a page built while the tokens are kept.
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "platform/SecretStore.h"
#include "sources/CloudDriveBrowserWidget.h"
#include "sources/CloudDriveManager.h"
#include "support/FreePort.h"
#include "support/LoopbackHttpServer.h"
#include "support/MeasureCounter.h"
#include "support/SecretValues.h"
#include "support/SilentServer.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>

using quenlark::test::LoopbackHttpServer;
using quenlark::test::kEventPatienceMs;
using quenlark::test::putSecret;

namespace {

CloudFile file(const QString &id, const QString &name, const QString &mime, qint64 size)
{
    CloudFile f;
    f.id = id;
    f.name = name;
    f.mimeType = mime;
    f.size = size;
    f.downloadUrl = QStringLiteral("http://127.0.0.1:9/drive/v3/files/%1?alt=media").arg(id);
    return f;
}

// Returns a manager whose URL opener only answers true, so a sign-in press opens nothing. If the
// kept tokens are still being read, it waits for them for up to kEventPatienceMs. The wait's
// result is not checked: the manager comes back either way.
std::unique_ptr<CloudDriveManager> readyManager()
{
    auto manager = std::make_unique<CloudDriveManager>();
    // Sign-in presses in these tests must never reach a real browser.
    manager->setUrlOpener([](const QUrl &) { return true; });
    // The spy is made only when loading is still pending. Tokens that are already loaded emit
    // nothing more, and waiting on a signal that has already passed would just run out the
    // patience time.
    if (!manager->tokensLoaded()) {
        QSignalSpy ready(manager.get(), &CloudDriveManager::tokensReady);
        ready.wait(kEventPatienceMs);
    }
    return manager;
}

} // namespace

// Widget tests for CloudDriveBrowserWidget. Some build the page with no manager and call its slots
// directly. Others give it a manager from readyManager(), or one built on the spot, and drive it
// through its buttons, tabs and the manager's signals.
class TestCloudDriveBrowser : public QObject
{
    Q_OBJECT

    template <typename T>
    static T *child(QWidget &page, const QString &name)
    {
        // Looks a child up by its object name. The result is nullptr when no child of type T has
        // that name, which is why several tests check the pointer before using it.
        return page.findChild<T *>(name);
    }

private Q_SLOTS:
    // Runs before every test function, so each one starts with empty player stores, no account
    // settings and no kept token for either drive.
    void init()
    {
        quenlark::test::clearPlayerStores();
        QSettings account = SettingsStores::account();
        account.clear();
        // A sign-in press listens on a port of its own, never the shipped one.
        const quint16 port = quenlark::test::laterFreePort();
        QVERIFY(port != 0);
        SettingKeys::CloudRedirectPort.write(account, port);
        // Each of the four token keys is stored as an empty value. A manager built afterwards
        // therefore finds neither drive signed in.
        for (const QString &key : {SecretStore::OneDriveToken, SecretStore::OneDriveRefreshToken,
                                   SecretStore::GoogleToken, SecretStore::GoogleRefreshToken})
            QVERIFY(putSecret(key, {}));
    }

    // Expected item text for each name, MIME type and size. Sizes are given in bytes. 3145728
    // bytes is 3 × 1048576, so it shows "3 MB". 1572864 bytes is 1.5 MiB and rounds to "2 MB".
    // Exactly 1073741824 bytes still reads as "1024 MB", while one byte more switches to "1.0 GB".
    void itemTextAndIcon_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        // A size of 0 adds no size suffix, and the negative size in a later row does the same.
        QTest::newRow("size 0") << "a.mp3" << "audio/mpeg" << qint64(0) << "🎵  a.mp3";
        QTest::newRow("3 MB") << "b.mp4" << "video/mp4" << qint64(3145728) << "🎬  b.mp4 (3 MB)";
        QTest::newRow("rounded MB") << "c.flac" << "audio/flac" << qint64(1572864) << "🎵  c.flac (2 MB)";
        QTest::newRow("1024 MB") << "d.mkv" << "video/x-matroska" << qint64(1073741824) << "🎬  d.mkv (1024 MB)";
        // An empty MIME type with a .mkv name still gets the video symbol. The choice falls back
        // to the name's extension.
        QTest::newRow("1.0 GB") << "e.mkv" << "" << qint64(1073741825) << "🎬  e.mkv (1.0 GB)";
        // 2684354560 bytes is 2.5 × 1073741824, which gives "2.5 GB".
        QTest::newRow("2.5 GB") << "f.wav" << "audio/wav" << qint64(2684354560) << "🎵  f.wav (2.5 GB)";
        // The extension check ignores case: ".MKV" with no MIME type still counts as video.
        QTest::newRow("clip.MKV without MIME type") << "clip.MKV" << "" << qint64(-5) << "🎬  clip.MKV";
        // The MIME test is case-sensitive: "Video/mp4" on a name without a video extension falls
        // back to the music symbol.
        QTest::newRow("Video MIME is case-sensitive") << "g.bin" << "Video/mp4" << qint64(0) << "🎵  g.bin";
        QTest::newRow("no extension") << "movie" << "" << qint64(0) << "🎵  movie";
    }
    void itemTextAndIcon()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(qint64, size);
        QFETCH(QString, text);
        // No manager is needed here, because the listing goes straight into the page's slot.
        CloudDriveBrowserWidget page(nullptr);
        // Only the OneDrive list is filled. The row's text, its id under Qt::UserRole and its
        // address under Qt::UserRole + 1 are then read back from that list.
        page.onFilesListed({file(QStringLiteral("id-1"), name, mime, size)}, CloudDriveManager::OneDrive);
        QListWidget *list = page.fileList(CloudDriveManager::OneDrive);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), text);
        QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), QStringLiteral("id-1"));
        QVERIFY(list->item(0)->data(Qt::UserRole + 1).toString().contains(QStringLiteral("id-1?alt=media")));
        // The footer status is set from the count of files just listed.
        QCOMPARE(page.statusText(), QStringLiteral("파일 1개"));
    }

    // A listing addressed to one provider fills only that provider's list. The footer status
    // follows the tab being shown, not the provider that answered last.
    void aLateListingLandsInItsOwnTab()
    {
        auto manager = readyManager();
        CloudDriveBrowserWidget page(manager.get());
        auto *tabs = page.findChild<QTabWidget *>();
        auto *busy = child<QProgressBar>(page, QStringLiteral("cloudBusyBar"));
        // Index 1 is the Google Drive tab, as the other tests also note.
        page.show();
        tabs->setCurrentIndex(1);
        // With no Google token kept, the manager answers with an error. The busy bar is hidden
        // again once that error arrives.
        page.onGoogleRefresh(); // not signed in: the manager answers with an error
        QVERIFY(page.statusText().startsWith(QStringLiteral("오류: ")));
        QVERIFY(busy->isHidden());
        // The user moved to OneDrive before Google's answer came: the
        // OneDrive tab keeps its own status, Google's count shows with
        // Google's tab.
        const QString intro = QStringLiteral("클라우드 드라이브에 연결하여 미디어 파일을 스트리밍하세요");
        // Going back to the OneDrive tab shows that tab's own status, its intro text, and not
        // Google's error.
        tabs->setCurrentIndex(0);
        QCOMPARE(page.statusText(), intro);
        // The signal is emitted on the manager rather than calling the slot. This checks that the
        // page is connected to it. The third argument, a total of 2, matches the two files sent.
        Q_EMIT manager->filesListed({file(QStringLiteral("g1"), QStringLiteral("song.mp3"), QStringLiteral("audio/mpeg"), 0),
                                     file(QStringLiteral("g2"), QStringLiteral("film.mp4"), QStringLiteral("video/mp4"), 0)},
                                    CloudDriveManager::GoogleDrive, 2);
        QCOMPARE(page.fileList(CloudDriveManager::GoogleDrive)->count(), 2);
        QCOMPARE(page.fileList(CloudDriveManager::OneDrive)->count(), 0);
        // Google's answer fills Google's list but leaves the status of the tab being shown as it
        // was.
        QCOMPARE(page.statusText(), intro);
        tabs->setCurrentIndex(1);
        // Google's file count appears once its own tab is shown again.
        QCOMPARE(page.statusText(), QStringLiteral("파일 2개"));
        tabs->setCurrentIndex(0);
        QCOMPARE(page.statusText(), intro);
    }

    // A listing the manager cut says so beside the files it shows: cut in
    // what it read, or read only up to the bound of a folder that goes on.
    void aCutListingSaysSo_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("more");
        QTest::addColumn<QString>("status");
        // 1200 files were named but only one was sent with more false. The status gives the total
        // and says only the first one is shown.
        QTest::newRow("more named than shown") << 1200 << false
                                               << QStringLiteral("파일 1200개 — 너무 많아 처음 1개만 표시합니다");
        // One file with more true means the folder goes on past what was read. The status then
        // gives a different reason for the shortened list.
        QTest::newRow("folder goes on") << 1 << true
                                        << QStringLiteral("파일 1개 — 폴더가 너무 커서 앞부분만 불러왔습니다");
    }
    void aCutListingSaysSo()
    {
        QFETCH(int, total);
        QFETCH(bool, more);
        QFETCH(QString, status);
        auto manager = readyManager();
        CloudDriveBrowserWidget page(manager.get());
        // Sent without first calling readyManager's sign-in: the page takes the listing from the
        // signal whatever its sign-in state.
        Q_EMIT manager->filesListed({file(QStringLiteral("o1"), QStringLiteral("a.mp4"), QStringLiteral("video/mp4"), 0)},
                                    CloudDriveManager::OneDrive, total, more);
        QCOMPARE(page.fileList(CloudDriveManager::OneDrive)->count(), 1);
        QCOMPARE(page.statusText(), status);
    }

    // A full listing is laid out and drawn measuring one row for all (each
    // measure laid out the row's colour-emoji symbol again).
    void aFullListingIsMeasuredOncePerShape()
    {
        // The page has no manager. A real window size and an exposed window are needed so the rows
        // are actually laid out and painted.
        CloudDriveBrowserWidget page(nullptr);
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QListWidget *list = page.fileList(CloudDriveManager::OneDrive);
        // The counter watches the list while it measures and paints rows, and its counts are read
        // at the end.
        const quenlark::test::MeasureCounter counter(list);
        QList<CloudFile> files;
        // MaxListedFiles rows alternate two shapes, a video row for even indexes and a music row
        // for odd ones. A cache kept per shape should need few measures for the whole list.
        for (int i = 0; i < CloudDriveManager::MaxListedFiles; ++i)
            files << (i % 2 ? file(QString::number(i), QStringLiteral("song %1.mp3").arg(i), QStringLiteral("audio/mpeg"), i)
                            : file(QString::number(i), QStringLiteral("film %1.mp4").arg(i), QStringLiteral("video/mp4"), i));
        page.onFilesListed(files, CloudDriveManager::OneDrive);
        // Painting at the top, then scrolling to the bottom and painting again, draws rows from
        // both ends of the long list.
        list->viewport()->repaint();
        list->scrollToBottom();
        list->viewport()->repaint();
        QCOMPARE(list->count(), CloudDriveManager::MaxListedFiles);
        QVERIFY(counter.painted() > 0);
        // The bound of 100 is far below one measure per row. On failure the message prints the
        // count that was measured.
        QVERIFY2(counter.measured() < 100, qPrintable(QString::number(counter.measured())));
    }

    void onePressOneOpen()
    {
        // The token is stored before the manager is built, so the manager loads it. It then
        // appears in the play request's Authorization header as "Bearer page-token".
        QVERIFY(putSecret(SecretStore::GoogleToken, QStringLiteral("page-token")));
        auto manager = readyManager();
        CloudDriveBrowserWidget page(manager.get());
        page.findChild<QTabWidget *>()->setCurrentIndex(1); // Google's buttons are on its tab
        QSignalSpy requested(&page, &CloudDriveBrowserWidget::fileRequested);
        auto *play = child<QPushButton>(page, QStringLiteral("googleDrivePlay"));
        QVERIFY(play);

        // No current item: nothing.
        play->click();
        QCOMPARE(requested.count(), 0);

        // The 3145728-byte size appears in the title sent with the request as "(3 MB)", the same
        // text the list row shows.
        page.onFilesListed({file(QStringLiteral("g1"), QStringLiteral("song.mp3"), QStringLiteral("audio/mpeg"), 3145728)},
                           CloudDriveManager::GoogleDrive);
        QListWidget *list = page.fileList(CloudDriveManager::GoogleDrive);
        list->setCurrentRow(0);
        play->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().at(0).toString(), QStringLiteral("http://127.0.0.1:9/drive/v3/files/g1?alt=media"));
        QCOMPARE(requested.first().at(1).toString(), QStringLiteral("song.mp3 (3 MB)"));
        // The third signal argument carries exactly one header, with the drive's bearer token.
        const auto headers = requested.first().at(2).value<HttpHeaders>();
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.first().name, QStringLiteral("Authorization"));
        QCOMPARE(headers.first().value, QStringLiteral("Bearer page-token"));
        QCOMPARE(page.statusText(), QStringLiteral("재생 중: song.mp3 (3 MB)"));

        // A double click takes the same road, once.
        Q_EMIT list->itemDoubleClicked(list->item(0));
        QCOMPARE(requested.count(), 2);
    }

    void aPageBuiltWhileSignedInLooksSignedIn()
    {
        // Only the OneDrive token is kept, so Google stays signed out on this page.
        QVERIFY(putSecret(SecretStore::OneDriveToken, QStringLiteral("kept-token")));
        // Built at once, before the kept tokens have been read.
        CloudDriveManager manager;
        CloudDriveBrowserWidget page(&manager);
        auto *connection = child<QLabel>(page, QStringLiteral("oneDriveConnection"));
        auto *signIn = child<QPushButton>(page, QStringLiteral("oneDriveSignIn"));
        auto *refresh = child<QPushButton>(page, QStringLiteral("oneDriveRefresh"));
        QTRY_COMPARE(connection->text(), QStringLiteral("✅ 연결됨"));
        QCOMPARE(connection->styleSheet(), QStringLiteral("color: #00D4B4; font-size: 11px;"));
        QCOMPARE(signIn->text(), QStringLiteral("🔓  로그아웃"));
        QVERIFY(refresh->isEnabled());
        QCOMPARE(page.fileList(CloudDriveManager::OneDrive)->count(), 0);
        // Google stays signed out.
        QCOMPARE(child<QLabel>(page, QStringLiteral("googleDriveConnection"))->text(), QStringLiteral("연결되지 않음"));
        QVERIFY(!child<QPushButton>(page, QStringLiteral("googleDriveRefresh"))->isEnabled());

        // Signing out happens at once on the button.
        page.onFilesListed({file(QStringLiteral("o1"), QStringLiteral("a.mp4"), QString(), 0)}, CloudDriveManager::OneDrive);
        // While signed in, the same button signs out. This happens synchronously: the label, the
        // button text, the list and the secret store are all checked at once.
        signIn->click();
        QCOMPARE(connection->text(), QStringLiteral("연결되지 않음"));
        QCOMPARE(signIn->text(), QStringLiteral("🔗  로그인"));
        QVERIFY(!refresh->isEnabled());
        QCOMPARE(page.fileList(CloudDriveManager::OneDrive)->count(), 0);
        QVERIFY(!manager.isAuthenticated(CloudDriveManager::OneDrive));
        QCOMPARE(quenlark::test::readSecret(SecretStore::OneDriveToken), QString());

        // Signing in again starts the browser sign-in with its prompt.
        manager.setUrlOpener([](const QUrl &) { return true; });
        signIn->click();
        QCOMPARE(page.statusText(), QStringLiteral("브라우저에서 Microsoft 계정으로 로그인하세요..."));
        // The manager listens for the redirect on the port that init stored.
        QVERIFY(manager.isWaitingForCallback());
    }

    // Signed out, 새로고침 cannot be used and must look so: it is drawn
    // unlike the same button enabled. 선택 파일 재생 with nothing chosen says
    // what to do.
    void idleButtonsLookAndSayWhatTheyCanDo()
    {
        // A shown and exposed window is needed so grab() paints the button as it really looks.
        CloudDriveBrowserWidget page(nullptr);
        page.resize(700, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *refresh = child<QPushButton>(page, QStringLiteral("oneDriveRefresh"));
        QVERIFY(!refresh->isEnabled());
        // Takes a picture of the button and samples the colour at x = 4, half-way down. The same
        // point is compared in both states.
        const auto looks = [refresh] {
            const QImage shot = refresh->grab().toImage();
            return QPair<QColor, QImage>(shot.pixelColor(4, shot.height() / 2), shot);
        };
        const auto disabled = looks();
        refresh->setEnabled(true);
        const auto enabled = looks();
        // On failure, the message names the colour seen while disabled.
        QVERIFY2(disabled.first != enabled.first, qPrintable(disabled.first.name()));
        // The button is put back as it was, so the play checks below see a signed-out page.
        refresh->setEnabled(false);

        auto *play = child<QPushButton>(page, QStringLiteral("oneDrivePlay"));
        QSignalSpy open(&page, &CloudDriveBrowserWidget::fileRequested);
        // With no files listed, the press tells the user to sign in and list files first.
        play->click();
        QCOMPARE(page.statusText(), QStringLiteral("먼저 로그인해 파일 목록을 불러온 뒤 재생할 파일을 고르세요"));
        page.onFilesListed({file(QStringLiteral("o1"), QStringLiteral("a.mp4"), QString(), 0)}, CloudDriveManager::OneDrive);
        // With a file listed but no current item, the press gives the other message, which asks
        // for a file to be picked.
        page.fileList(CloudDriveManager::OneDrive)->setCurrentItem(nullptr);
        play->click();
        QCOMPARE(page.statusText(), QStringLiteral("재생할 파일을 목록에서 고르세요"));
        // Neither press produced a play request.
        QCOMPARE(open.count(), 0);
    }

    void signedInListsTheRoot()
    {
        auto manager = readyManager();
        CloudDriveBrowserWidget page(manager.get());
        page.findChild<QTabWidget *>()->setCurrentIndex(1); // Google's buttons are on its tab
        // The slot is called directly, with no Google token kept. The page switches to the
        // signed-in look and asks for the root listing. The manager then answers that listing with
        // its authentication error.
        page.onAuthenticated(CloudDriveManager::GoogleDrive);
        QCOMPARE(child<QLabel>(page, QStringLiteral("googleDriveConnection"))->text(), QStringLiteral("✅ 연결됨"));
        QCOMPARE(child<QPushButton>(page, QStringLiteral("googleDriveSignIn"))->text(), QStringLiteral("🔓  로그아웃"));
        // The manager holds no Google token here, so its listing answers with its error.
        QCOMPARE(page.statusText(), QStringLiteral("오류: Google Drive 인증이 필요합니다"));
    }

    // A drive that accepts the connection and then sends nothing: the
    // listing ends with a message once its (short) timeout has passed, or
    // the user gives it up with the footer's cancel button, and nothing of
    // it arrives after.
    void silentDriveListingEnds_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("times out") << false;
        QTest::newRow("cancelled") << true;
    }

    void silentDriveListingEnds()
    {
        QFETCH(bool, cancel);
        // The server accepts connections and holds them without answering. held() lists the
        // sockets it has taken.
        quenlark::test::SilentServer silent;
        QVERIFY(silent.listen());
        {
            QSettings account = SettingsStores::account();
            SettingKeys::CloudGoogleApiUrl.write(account, QStringLiteral("http://127.0.0.1:%1").arg(silent.port()));
        }
        // A kept token makes the manager actually send the listing instead of failing at once.
        QVERIFY(putSecret(SecretStore::GoogleToken, QStringLiteral("kept")));
        auto manager = readyManager();
        CloudDriveManager::Timing timing;
        // When cancelling, the timeout is ten patience periods, so only the cancel can end the
        // listing in time. Otherwise 200 ms lets the timeout end it well within the wait below.
        timing.listingTimeoutMs = cancel ? 10 * kEventPatienceMs : 200;
        manager->setTiming(timing);
        CloudDriveBrowserWidget page(manager.get());
        page.findChild<QTabWidget *>()->setCurrentIndex(1); // Google's buttons are on its tab
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        child<QPushButton>(page, QStringLiteral("googleDriveRefresh"))->click();
        auto *busy = child<QProgressBar>(page, QStringLiteral("cloudBusyBar"));
        auto *cancelButton = child<QPushButton>(page, QStringLiteral("cloudCancelListing"));
        QVERIFY(cancelButton);
        QCOMPARE(cancelButton->text(), QStringLiteral("취소"));
        QVERIFY(!cancelButton->isHidden());
        QVERIFY(!busy->isHidden());
        // Once the server holds a connection, the request is in flight. That makes the cancel, or
        // the timeout, end a live request.
        QTRY_COMPARE_WITH_TIMEOUT(silent.held().size(), 1, kEventPatienceMs);
        if (cancel) {
            cancelButton->click();
            QCOMPARE(page.statusText(), QStringLiteral("파일 목록 불러오기를 취소했습니다"));
            // The server's socket goes unconnected, so the cancel closed the connection itself and
            // did not just hide the busy state.
            QTRY_COMPARE_WITH_TIMEOUT(silent.held().first()->state(), QAbstractSocket::UnconnectedState, kEventPatienceMs);
            // A cancel is not reported as an error. The status set by the cancel stays after the
            // connection has closed.
            QCOMPARE(errors.size(), 0);
            QCOMPARE(page.statusText(), QStringLiteral("파일 목록 불러오기를 취소했습니다"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(page.statusText(),
                                      QStringLiteral("오류: Google Drive 파일 목록 오류: 응답 시간이 초과되었습니다"),
                                      kEventPatienceMs);
        }
        // In both rows no listing arrives, and the busy bar and the cancel button are hidden
        // again.
        QCOMPARE(listed.size(), 0);
        QVERIFY(busy->isHidden());
        QVERIFY(cancelButton->isHidden());
    }

    // A drive that refuses the kept token and a token service that refuses
    // its renewal: the page shows one state, signed out, and the footer why.
    void anExpiredSignInShowsSignedOut()
    {
        // A single server answers both the Drive API and the token endpoint. The listing is
        // refused with 401 and the renewal with 400 invalid_grant.
        LoopbackHttpServer drive;
        QVERIFY(drive.start());
        LoopbackHttpServer::Response refused;
        refused.status = 401;
        refused.body = "{\"error\":\"invalid_token\"}";
        refused.contentType = "application/json";
        drive.route("GET", QStringLiteral("/drive/v3/files"), refused);
        LoopbackHttpServer::Response noGrant;
        noGrant.status = 400;
        noGrant.body = "{\"error\":\"invalid_grant\"}";
        noGrant.contentType = "application/json";
        drive.route("POST", QStringLiteral("/token"), noGrant);
        {
            QSettings account = SettingsStores::account();
            SettingKeys::CloudGoogleApiUrl.write(account, drive.baseUrl().toString());
            SettingKeys::CloudGoogleTokenUrl.write(account, drive.baseUrl().toString());
        }
        // With both tokens kept, the page starts out looking connected. The first refresh then
        // finds both of them refused.
        QVERIFY(putSecret(SecretStore::GoogleToken, QStringLiteral("stale")));
        QVERIFY(putSecret(SecretStore::GoogleRefreshToken, QStringLiteral("revoked")));
        auto manager = readyManager();
        CloudDriveBrowserWidget page(manager.get());
        page.findChild<QTabWidget *>()->setCurrentIndex(1); // Google's buttons are on its tab
        auto *connection = child<QLabel>(page, QStringLiteral("googleDriveConnection"));
        auto *signIn = child<QPushButton>(page, QStringLiteral("googleDriveSignIn"));
        auto *refresh = child<QPushButton>(page, QStringLiteral("googleDriveRefresh"));
        QCOMPARE(connection->text(), QStringLiteral("✅ 연결됨"));
        // A row is listed beforehand so the test can see the expired session empty the list.
        page.onFilesListed({file(QStringLiteral("g1"), QStringLiteral("old.mp4"), QString(), 0)},
                           CloudDriveManager::GoogleDrive);

        // The refresh meets the 401, the manager tries a renewal, and the 400 ends the session.
        // QTRY waits for that chain to finish.
        refresh->click();
        QTRY_COMPARE(page.statusText(), QStringLiteral("오류: Google Drive 인증이 만료되었습니다. 다시 로그인하세요."));
        QCOMPARE(connection->text(), QStringLiteral("연결되지 않음"));
        QCOMPARE(connection->styleSheet(), QStringLiteral("color: #888; font-size: 11px;"));
        QCOMPARE(signIn->text(), QStringLiteral("🔗  로그인"));
        QVERIFY(!refresh->isEnabled());
        QCOMPARE(page.fileList(CloudDriveManager::GoogleDrive)->count(), 0);
        QVERIFY(child<QProgressBar>(page, QStringLiteral("cloudBusyBar"))->isHidden());
        // The button now does what it says: a new sign-in, not a sign-out.
        signIn->click();
        QCOMPARE(page.statusText(), QStringLiteral("브라우저에서 Google 계정으로 로그인하세요..."));
        QVERIFY(manager->isWaitingForCallback());
    }
};

QUENLARK_TEST_MAIN(TestCloudDriveBrowser)
#include "tst_clouddrivebrowser.moc"
