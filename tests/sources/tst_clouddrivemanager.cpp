// Cloud drive client against a loopback stand-in for the providers'
// authorisation, token, Graph and Drive endpoints. The test plays the browser:
// it takes the authorisation address from the injected opener and sends the
// redirect to the client's listener as raw bytes.
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/ReplyLimits.h"
#include "platform/SecretStore.h"
#include "sources/CloudDriveBrowserWidget.h"
#include "sources/CloudDriveManager.h"
#include "support/FreePort.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/RawHttpExchange.h"
#include "support/SecretValues.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <vector>

using quenlark::test::kEventPatienceMs;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::MediaFixtures;
using quenlark::test::putSecret;
using quenlark::test::rawHttpExchange;
using quenlark::test::readSecret;

namespace {

// The client ids the fake token endpoint demands in each form.
// theShippedSettingsNameTheProvidersAndPort9876 checks that they match the shipped settings.
const QString kOneDriveClientId = QStringLiteral("7c41e9b2-0d6a-4f3e-9b85-2a6c1d7e40f9");
const QString kGoogleClientId = QStringLiteral("sxwjkqh-ahzhr-sxg-crfm");
// The fake tells the two token endpoints apart only by path, since init points every provider
// address at one server.
const QString kOneDriveTokenPath = QStringLiteral("/common/oauth2/v2.0/token");
const QString kGoogleTokenPath = QStringLiteral("/token");
const QString kGraphRootPath = QStringLiteral("/v1.0/me/drive/root/children");
const QString kDriveFilesPath = QStringLiteral("/drive/v3/files");

// Gives the S256 PKCE challenge for a verifier: SHA-256 of its Latin-1 bytes, then base64url
// without padding. The fake compares this with the challenge taken from the authorisation address.
// A 32-byte digest gives 43 characters.
QString s256(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A response with the given status, the body as it stands and a JSON content type.
LoopbackHttpServer::Response json(int status, const QByteArray &body)
{
    LoopbackHttpServer::Response response;
    response.status = status;
    response.body = body;
    response.contentType = "application/json";
    return response;
}

// The providers as the client meets them: each request is checked as the
// real service would check it and answered accordingly.
class FakeDrives : public QObject
{
public:
    // One server answers every provider path: login, tokens, Graph, Drive and the media itself.
    LoopbackHttpServer server;
    // What a sign-in must present.
    QString expectedCode = QStringLiteral("a/b");
    QString challenge;   // from the authorisation address
    QString redirectUri; // the client's
    // What the token endpoint hands out and the drives accept.
    QString issuedAccess = QStringLiteral("acc-1");
    QString validRefresh = QStringLiteral("ref-1");
    // The token a renewal hands out, which then becomes validAccess. The drives accept only
    // whatever validAccess holds at the time.
    QString refreshedAccess = QStringLiteral("acc-2");
    QString validAccess = QStringLiteral("acc-1");
    bool refreshRefused = false;
    bool drivesRefuseAll = false; // every token is refused, renewed or not
    // The listings.
    int listingStatus = 200;
    QByteArray oneDriveListing = "{\"value\":[]}";
    QByteArray googleListing = "{\"files\":[]}";
    // When set: Drive's files, each with its "trashed" flag, listed as Drive
    // lists them (those in the trash too, unless the query leaves them out).
    QJsonArray driveFiles;
    // When set: the listings are bodies of this many bytes made as they are sent.
    qint64 generatedListingBytes = 0;
    // When set: the listings trickle, one byte every this many ms.
    int trickleMs = 0;
    // When set: the root holds this many playable files, handed out in pages
    // as each provider pages ("@odata.nextLink" / "nextPageToken").
    int pagedFiles = 0;
    // Where Graph's next-page address points (empty: its own server).
    QString nextLinkBase;
    // The bytes served for any Drive file path. initTestCase loads them from the tone WAV.
    QByteArray media;
    // Paths the provider sends on to another address (307, keeping the method).
    QHash<QString, QUrl> moved;

    // Every incoming request is routed by decide() while it is being received.
    FakeDrives()
    {
        // The route is set again for each request, so two requests to the same path, such as
        // "expired" and then "acc-2", each get the answer their own token deserves.
        connect(&server, &LoopbackHttpServer::requestReceived, this,
                [this](const LoopbackHttpServer::Request &request) { decide(request); });
    }

    // Matches on path only: request.path excludes the query. All the pages of one listing
    // therefore count under the same path.
    QList<LoopbackHttpServer::Request> requestsTo(const QString &path) const
    {
        QList<LoopbackHttpServer::Request> found;
        for (const auto &request : server.requests()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }

private:
    // Routes are looked up after this signal: the answer is set per request.
    void decide(const LoopbackHttpServer::Request &request)
    {
        // Redirects come before any token check, so a moved path is sent on even with a valid
        // bearer. That is what tokensStayWithTheirProvider needs.
        if (moved.contains(request.path)) {
            server.route(request.method, request.path, LoopbackHttpServer::redirect(moved.value(request.path), 307));
            return;
        }
        // Token posts are judged by their form, not by a bearer header.
        if (request.method == "POST" && (request.path == kOneDriveTokenPath || request.path == kGoogleTokenPath)) {
            server.route("POST", request.path, tokenAnswer(request));
            return;
        }
        // Every other path, the media included, demands exactly "Bearer " followed by validAccess.
        // drivesRefuseAll refuses even that.
        const bool bearerOk =
            !drivesRefuseAll && request.headers.value("authorization") == "Bearer " + validAccess.toUtf8();
        if (!bearerOk) {
            server.route(request.method, request.path, json(401, "{\"error\":\"invalid_token\"}"));
            return;
        }
        // A listing with the configured status. When a body of generatedListingBytes is generated,
        // no Content-Length is sent, so the client learns the size only from the bytes it
        // receives.
        auto listing = [this](const QByteArray &body) {
            LoopbackHttpServer::Response response = json(listingStatus, body);
            response.generatedBodyBytes = generatedListingBytes;
            response.omitContentLength = generatedListingBytes > 0;
            // Pads the JSON with 64 KiB of spaces, which JSON allows, and sends one byte every
            // trickleMs. At 20 ms a byte, 65536 bytes would take about 22 minutes, so only the
            // client's deadline can end the read.
            if (trickleMs > 0) {
                response.body += QByteArray(64 * 1024, ' ');
                response.bodyChunkBytes = 1;
                response.bodyChunkDelayMs = trickleMs;
            }
            return response;
        };
        if (request.path == kGraphRootPath)
            server.route("GET", request.path, listing(pagedFiles > 0 ? graphPage(request) : oneDriveListing));
        else if (request.path == kDriveFilesPath)
            server.route("GET", request.path,
                         listing(pagedFiles > 0            ? drivePage(request)
                                 : !driveFiles.isEmpty() ? driveSearch(request)
                                                         : googleListing));
        else if (request.path.startsWith(kDriveFilesPath + QLatin1Char('/')))
            server.route("GET", request.path, media, "audio/wav");
    }

    // Pages as Graph hands them out: at most $top items, and while more
    // remain an absolute "@odata.nextLink" that carries the query on.
    QByteArray graphPage(const LoopbackHttpServer::Request &request)
    {
        // $skiptoken holds the index to start from. A missing or zero $top is taken as 1, so each
        // page still moves forward.
        const int top = request.query.queryItemValue(QStringLiteral("$top")).toInt();
        const int from = request.query.queryItemValue(QStringLiteral("$skiptoken")).toInt();
        // With 450 files and $top=200, the pages are 0–200, 200–400 and 400–450. That is the three
        // requests pagedListings expects.
        const int to = std::min(pagedFiles, from + std::max(top, 1));
        QJsonArray items;
        for (int i = from; i < to; ++i)
            items.append(QJsonObject{{"id", QStringLiteral("o%1").arg(i)},
                                     {"name", QStringLiteral("%1.mp3").arg(i)},
                                     {"file", QJsonObject{{"mimeType", "audio/mpeg"}}},
                                     {"@microsoft.graph.downloadUrl", QStringLiteral("https://dl.example/%1").arg(i)}});
        QJsonObject page{{"value", items}};
        if (to < pagedFiles) {
            // The next link repeats the client's own query, with only $skiptoken replaced by the
            // index to continue from.
            QUrlQuery next(request.query);
            next.removeAllQueryItems(QStringLiteral("$skiptoken"));
            next.addQueryItem(QStringLiteral("$skiptoken"), QString::number(to));
            // nextLinkBase points the link at another host for aNextPageElsewhereIsNotFollowed.
            // Otherwise the link is on this server.
            const QString base = nextLinkBase.isEmpty() ? server.baseUrl().toString() : nextLinkBase;
            page.insert("@odata.nextLink", base + request.path + QLatin1Char('?') + next.toString(QUrl::FullyEncoded));
        }
        return QJsonDocument(page).toJson();
    }

    // Pages as Drive hands them out: at most pageSize files, and while more
    // remain a "nextPageToken", named only when "fields" asks for it.
    QByteArray drivePage(const LoopbackHttpServer::Request &request)
    {
        const int size = request.query.queryItemValue(QStringLiteral("pageSize")).toInt();
        const QString token = request.query.queryItemValue(QStringLiteral("pageToken"), QUrl::FullyDecoded);
        // The page token reads "after N", and N is parsed after the six characters of "after ".
        // For example, "after 200" continues from file 200.
        const int from = token.isEmpty() ? 0 : token.mid(QStringLiteral("after ").size()).toInt();
        const int to = std::min(pagedFiles, from + std::max(size, 1));
        QJsonArray files;
        for (int i = from; i < to; ++i)
            files.append(QJsonObject{{"id", QStringLiteral("g%1").arg(i)},
                                     {"name", QStringLiteral("%1.mp3").arg(i)},
                                     {"mimeType", "audio/mpeg"}});
        QJsonObject page{{"files", files}};
        const QString fields = request.query.queryItemValue(QStringLiteral("fields"), QUrl::FullyDecoded);
        // The client asks for fields "nextPageToken,files(id,name,mimeType,size)". Split on
        // commas, that list contains "nextPageToken", so the token is sent. A client that did not
        // ask for it would see a single page.
        if (to < pagedFiles && fields.split(QLatin1Char(',')).contains(QStringLiteral("nextPageToken")))
            page.insert("nextPageToken", QStringLiteral("after %1").arg(to));
        return QJsonDocument(page).toJson();
    }

    // Drive's answer to a search of driveFiles: the trash is left out only
    // when the query says so.
    QByteArray driveSearch(const LoopbackHttpServer::Request &request)
    {
        const QString query = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        // Trashed files are dropped only when q contains "trashed = false" spelled exactly like
        // that.
        const bool keepTrash = !query.contains(QStringLiteral("trashed = false"));
        QJsonArray files;
        for (const QJsonValue &file : driveFiles) {
            if (keepTrash || !file.toObject().value(QStringLiteral("trashed")).toBool())
                files.append(file);
        }
        return QJsonDocument(QJsonObject{{"files", files}}).toJson();
    }

    LoopbackHttpServer::Response tokenAnswer(const LoopbackHttpServer::Request &request)
    {
        // The body is read as a URL-encoded form, and each field is decoded in full before it is
        // compared.
        const QUrlQuery form(QString::fromUtf8(request.body));
        auto field = [&](const char *name) { return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
        const QString clientId = request.path == kOneDriveTokenPath ? kOneDriveClientId : kGoogleClientId;
        // The content type must be exactly "application/x-www-form-urlencoded", with no charset
        // added. The client id must match the provider whose path was posted to.
        if (request.headers.value("content-type") != "application/x-www-form-urlencoded" || field("client_id") != clientId)
            return json(400, "{\"error\":\"invalid_client\"}");
        if (field("grant_type") == QLatin1String("authorization_code")) {
            // The code must be "a/b", the redirect must match the listener's, and the verifier's
            // S256 must equal the challenge that beginSignIn recorded.
            if (field("code") != expectedCode || field("redirect_uri") != redirectUri
                || s256(field("code_verifier")) != challenge)
                return json(400, "{\"error\":\"invalid_grant\"}");
            validAccess = issuedAccess;
            return json(200, QJsonDocument(QJsonObject{{"access_token", issuedAccess},
                                                       {"refresh_token", validRefresh},
                                                       {"token_type", "Bearer"}})
                                 .toJson());
        }
        // A renewal succeeds only with validRefresh and while refreshRefused is false.
        if (field("grant_type") == QLatin1String("refresh_token")) {
            if (refreshRefused || field("refresh_token") != validRefresh)
                return json(400, "{\"error\":\"invalid_grant\"}");
            validAccess = refreshedAccess;
            // No new refresh token: the old one stays valid.
            return json(200, QJsonDocument(QJsonObject{{"access_token", refreshedAccess}}).toJson());
        }
        return json(400, "{\"error\":\"unsupported_grant_type\"}");
    }
};

quint16 freePort()
{
    return quenlark::test::laterFreePort();
}

// A complete request head with its blank line. The query goes in as given, so each test controls
// its percent-encoding.
QByteArray callbackLine(const QByteArray &query)
{
    return "GET /callback?" + query + " HTTP/1.1\r\nHost: localhost\r\nAccept: text/html\r\n\r\n";
}

// Both providers, for setup loops that treat them alike.
const QList<CloudDriveManager::Provider> kProviders{CloudDriveManager::OneDrive, CloudDriveManager::GoogleDrive};

QString accessKey(CloudDriveManager::Provider p)
{
    return p == CloudDriveManager::OneDrive ? SecretStore::OneDriveToken : SecretStore::GoogleToken;
}

QString refreshKey(CloudDriveManager::Provider p)
{
    return p == CloudDriveManager::OneDrive ? SecretStore::OneDriveRefreshToken : SecretStore::GoogleRefreshToken;
}

} // namespace

// Tests of CloudDriveManager against FakeDrives. The test takes the browser's part through the URL
// opener and raw callback requests.
class TestCloudDriveManager : public QObject
{
    Q_OBJECT

    FakeDrives fake_;
    // The redirect listener's port, chosen anew for every test function in init().
    quint16 port_ = 0;

    // A manager whose stored tokens have been read, with the browser played
    // by the test: every opened address lands in opened.
    std::unique_ptr<CloudDriveManager> makeManager(QList<QUrl> *opened = nullptr)
    {
        // Every manager the tests build records the addresses it would open. Returning true tells
        // startAuth the browser was reached.
        auto manager = std::make_unique<CloudDriveManager>();
        manager->setUrlOpener([opened](const QUrl &url) {
            if (opened)
                opened->append(url);
            return true;
        });
        // Waits only if loading is still pending. A signal that has already been emitted would
        // leave the spy waiting for nothing.
        if (!manager->tokensLoaded()) {
            QSignalSpy ready(manager.get(), &CloudDriveManager::tokensReady);
            ready.wait(kEventPatienceMs);
        }
        return manager;
    }

    // Starts a sign-in and returns the state of its authorisation address;
    // the fake learns the challenge from it, as the real service would.
    QString beginSignIn(CloudDriveManager &manager, CloudDriveManager::Provider p, QList<QUrl> &opened)
    {
        // Cleared first, so the only address seen is this sign-in's own.
        opened.clear();
        manager.startAuth(p);
        // Anything other than one opened address returns an empty state. Callers check for that.
        if (opened.size() != 1)
            return {};
        const QUrlQuery query(opened.first());
        // The client's challenge is recorded so the later code exchange can be checked against its
        // verifier.
        fake_.challenge = query.queryItemValue(QStringLiteral("code_challenge"));
        return query.queryItemValue(QStringLiteral("state"));
    }

    bool signInWithTokens(CloudDriveManager::Provider p, const QString &access, const QString &refresh)
    {
        // Both tokens are written together. Empty values, as init uses, leave the provider signed
        // out.
        return putSecret(accessKey(p), access) && putSecret(refreshKey(p), refresh);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The server is started once and shared by every test function. init() resets its state
        // and its log.
        QVERIFY(fake_.server.start());
        QFile tone(MediaFixtures::toneWav());
        QVERIFY(tone.open(QIODevice::ReadOnly));
        fake_.media = tone.readAll();
    }

    void init()
    {
        quenlark::test::clearPlayerStores();
        QSettings account = SettingsStores::account();
        account.clear();
        const QString base = fake_.server.baseUrl().toString();
        // All five provider addresses point at the one fake server. The fake tells the requests
        // apart by path alone.
        for (const auto *key : {&SettingKeys::CloudMicrosoftLoginUrl, &SettingKeys::CloudGraphUrl,
                                &SettingKeys::CloudGoogleAuthUrl, &SettingKeys::CloudGoogleTokenUrl,
                                &SettingKeys::CloudGoogleApiUrl})
            key->write(account, base);
        port_ = freePort();
        SettingKeys::CloudRedirectPort.write(account, port_);
        // Flushes the settings so the managers the test builds read the fake's addresses and this
        // port.
        account.sync();
        for (auto p : kProviders)
            QVERIFY(signInWithTokens(p, {}, {}));

        // An engine a function before played from the fake drives with may
        // still read from them: its last requests are not this function's.
        QVERIFY(quenlark::test::awaitEngineTeardowns({&fake_.server}));
        // Cleared after the engines are gone, so requestsTo counts only this function's requests.
        fake_.server.clearRequests();
        // The redirect address the fake demands in a code exchange, matching the port just stored.
        fake_.redirectUri = QStringLiteral("http://localhost:%1/callback").arg(port_);
        // The fake is reset to acc-1 and ref-1. Tests that store "expired" therefore start with a
        // token the drives refuse.
        fake_.validAccess = fake_.issuedAccess = QStringLiteral("acc-1");
        fake_.validRefresh = QStringLiteral("ref-1");
        fake_.refreshRefused = false;
        fake_.drivesRefuseAll = false;
        fake_.listingStatus = 200;
        fake_.generatedListingBytes = 0;
        fake_.trickleMs = 0;
        fake_.pagedFiles = 0;
        fake_.driveFiles = {};
        fake_.nextLinkBase.clear();
        fake_.moved.clear();
    }

    void theShippedSettingsNameTheProvidersAndPort9876()
    {
        QSettings account = SettingsStores::account();
        // Clears the overrides init wrote, so the manager and the setting keys fall back to their
        // shipped values.
        account.clear();
        CloudDriveManager manager;
        QCOMPARE(manager.callbackPort(), 9876);
        QCOMPARE(manager.redirectUri(), QStringLiteral("http://localhost:9876/callback"));
        QCOMPARE(SettingKeys::CloudOneDriveClientId.read(account), kOneDriveClientId);
        QCOMPARE(SettingKeys::CloudGoogleClientId.read(account), kGoogleClientId);
    }

    void fullSignIn_data()
    {
        QTest::addColumn<CloudDriveManager::Provider>("provider");
        QTest::addColumn<QString>("authorizePath");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("extraName");
        QTest::addColumn<QString>("extraValue");
        QTest::newRow("OneDrive") << CloudDriveManager::OneDrive << "/common/oauth2/v2.0/authorize"
                                  << kOneDriveClientId << "Files.Read offline_access" << "response_mode"
                                  << "query";
        QTest::newRow("Google Drive") << CloudDriveManager::GoogleDrive << "/o/oauth2/v2/auth" << kGoogleClientId
                                      << "https://www.googleapis.com/auth/drive.readonly" << "access_type"
                                      << "offline";
    }
    void fullSignIn()
    {
        QFETCH(CloudDriveManager::Provider, provider);
        QFETCH(QString, authorizePath);
        QFETCH(QString, clientId);
        QFETCH(QString, scope);
        QFETCH(QString, extraName);
        QFETCH(QString, extraValue);

        QList<QUrl> opened;
        auto manager = makeManager(&opened);
        QSignalSpy authRequired(manager.get(), &CloudDriveManager::authRequired);
        QSignalSpy authenticated(manager.get(), &CloudDriveManager::authenticated);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        // Builds the sign-in address and opens it once, through the opener that makeManager set.
        const QString state = beginSignIn(*manager, provider, opened);
        QCOMPARE(authRequired.count(), 1);

        // The authorisation address: the provider's page with the items in order.
        const QUrl url = opened.first();
        // The path is the provider's authorise page on the fake server, because init pointed the
        // login addresses there.
        QCOMPARE(url.path(), authorizePath);
        QCOMPARE(url.port(), int(fake_.server.port()));
        // The names are checked in order, and only the fifth one differs between the two
        // providers.
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        QStringList names;
        for (const auto &item : items)
            names << item.first;
        QCOMPARE(names, (QStringList{"client_id", "response_type", "redirect_uri", "scope", extraName, "state",
                                     "code_challenge", "code_challenge_method"}));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue("client_id"), clientId);
        QCOMPARE(query.queryItemValue("response_type"), QStringLiteral("code"));
        QCOMPARE(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), fake_.redirectUri);
        QCOMPARE(query.queryItemValue("scope", QUrl::FullyDecoded), scope);
        // Spaces in the scope are encoded as %20, not "+".
        QVERIFY(url.toString(QUrl::FullyEncoded).contains(QStringLiteral("scope=") + QString(scope).replace(' ', "%20")));
        QCOMPARE(query.queryItemValue(extraName), extraValue);
        QCOMPARE(query.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
        QVERIFY(state.size() >= 16);
        // 32 bytes of SHA-256 make 43 base64url characters without padding. This confirms that the
        // challenge is a digest, not the plain verifier.
        QCOMPARE(fake_.challenge.size(), 43); // base64url of a SHA-256 digest
        QVERIFY(manager->isWaitingForCallback());

        // The browser comes back with a percent-encoded code.
        const auto reply = rawHttpExchange(port_, {callbackLine("code=a%2Fb&state=" + state.toUtf8())});
        QVERIFY(reply.answered);
        QCOMPARE(reply.status, 200);
        QVERIFY(QString::fromUtf8(reply.body).contains(QStringLiteral("클라우드 연동 완료")));

        // The token exchange runs after the callback has been answered, so its result is waited
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(authenticated.count(), 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(authenticated.first().first().value<CloudDriveManager::Provider>(), provider);
        // On failure, the message shows the first error's text.
        QVERIFY2(errors.isEmpty(), errors.isEmpty() ? "" : qPrintable(errors.first().first().toString()));
        QVERIFY(manager->isAuthenticated(provider));
        QVERIFY(!manager->isAuthenticated(provider == CloudDriveManager::OneDrive ? CloudDriveManager::GoogleDrive
                                                                                   : CloudDriveManager::OneDrive));
        // Once the code has been exchanged, the listener no longer waits for a callback.
        QVERIFY(!manager->isWaitingForCallback());
        // Exactly one token post, carrying the decoded code and the code grant.
        const auto posts = fake_.requestsTo(provider == CloudDriveManager::OneDrive ? kOneDriveTokenPath
                                                                                   : kGoogleTokenPath);
        QCOMPARE(posts.size(), 1);
        const QUrlQuery form(QString::fromUtf8(posts.first().body));
        QCOMPARE(form.queryItemValue("code", QUrl::FullyDecoded), QStringLiteral("a/b"));
        QCOMPARE(form.queryItemValue("grant_type"), QStringLiteral("authorization_code"));

        // The tokens are in the secret store, and in no settings file.
        QCOMPARE(readSecret(accessKey(provider)), QStringLiteral("acc-1"));
        QCOMPARE(readSecret(refreshKey(provider)), QStringLiteral("ref-1"));
        // Every file under the test's config folder is scanned for either token string. This
        // catches a token written to any settings file, not only the known ones.
        QDirIterator files(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY2(!bytes.contains("acc-1") && !bytes.contains("ref-1"), qPrintable(file.fileName()));
        }
        // A new manager starts signed in from the store.
        auto again = makeManager();
        QVERIFY(again->isAuthenticated(provider));
    }

    // Each row sends its pieces as separate writes and names the answer expected. Rows where
    // stillListening is true are not answers to this sign-in: they get 400 but leave the listener
    // open.
    void callbackRequests_data()
    {
        // "STATE" stands for the sign-in's own state.
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("errorPart"); // empty: no error
        QTest::addColumn<bool>("stillListening");

        // The request line is split across writes in the middle of names, so the listener has to
        // gather the whole head before it reads the query.
        QTest::newRow("split request line")
            << QList<QByteArray>{"GET /callback?co", "de=a%2Fb&sta", "te=STATE HTTP/1.1\r\nHost: loc",
                                 "alhost\r\n\r\n"}
            << 200 << true << QString() << false;
        // A state that matches but carries no code ends the sign-in with an error and closes the
        // listener.
        QTest::newRow("no code") << QList<QByteArray>{callbackLine("state=STATE")} << 400 << false
                                 << QStringLiteral("인증 코드가 없습니다") << false;
        QTest::newRow("consent refused")
            << QList<QByteArray>{callbackLine("error=access_denied&error_description=denied&state=STATE")} << 400
            << false << QStringLiteral("로그인이 취소되었습니다") << false;
        // Not answers to this sign-in: refused, and the listener waits on.
        QTest::newRow("wrong state") << QList<QByteArray>{callbackLine("code=a%2Fb&state=forged")} << 400 << false
                                     << QString() << true;
        QTest::newRow("no state") << QList<QByteArray>{callbackLine("code=a%2Fb")} << 400 << false << QString()
                                  << true;
        QTest::newRow("other path") << QList<QByteArray>{"GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n"}
                                    << 400 << false << QString() << true;
        // "?code=" appears only in a header. Only the request line's query counts.
        QTest::newRow("code only after the request line")
            << QList<QByteArray>{"GET /callback HTTP/1.1\r\nX-Note: ?code=a%2Fb&state=STATE\r\n\r\n"} << 400
            << false << QString() << true;
    }
    void callbackRequests()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, status);
        QFETCH(bool, signedIn);
        QFETCH(QString, errorPart);
        QFETCH(bool, stillListening);

        QList<QUrl> opened;
        auto manager = makeManager(&opened);
        QSignalSpy authenticated(manager.get(), &CloudDriveManager::authenticated);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        const QByteArray state = beginSignIn(*manager, CloudDriveManager::GoogleDrive, opened).toUtf8();
        QVERIFY(!state.isEmpty());
        // The real state goes in for the STATE placeholder before anything is sent.
        for (QByteArray &piece : pieces)
            piece.replace("STATE", state);

        const auto reply = rawHttpExchange(port_, pieces);
        QVERIFY(reply.answered);
        QCOMPARE(reply.status, status);
        // Every refused callback gets the failure page.
        if (status != 200)
            QVERIFY(QString::fromUtf8(reply.body).contains(QStringLiteral("클라우드 연동 실패")));
        if (signedIn)
            QTRY_COMPARE_WITH_TIMEOUT(authenticated.count(), 1, quenlark::test::kEventPatienceMs);
        if (!errorPart.isEmpty()) {
            QTRY_COMPARE(errors.count(), 1);
            QVERIFY2(errors.first().first().toString().contains(errorPart),
                     qPrintable(errors.first().first().toString()));
        }
        QCOMPARE(manager->isWaitingForCallback(), stillListening);
        if (!signedIn) {
            // A refused callback posts nothing to the token endpoint.
            QVERIFY(fake_.requestsTo(kGoogleTokenPath).isEmpty());
            QCOMPARE(authenticated.count(), 0);
            QVERIFY(!manager->isAuthenticated(CloudDriveManager::GoogleDrive));
        }
        if (errorPart.isEmpty())
            QVERIFY(errors.isEmpty());
        // After a refused stray request, the real callback still signs in.
        if (stillListening) {
            // The real answer still gets through afterwards.
            const auto good = rawHttpExchange(port_, {callbackLine("code=a%2Fb&state=" + state)});
            QCOMPARE(good.status, 200);
            QTRY_COMPARE_WITH_TIMEOUT(authenticated.count(), 1, quenlark::test::kEventPatienceMs);
        }
    }

    // A second start while waiting replaces the first sign-in on the same listener. The first
    // state is refused, and only Google's token post is made.
    void aSecondStartReusesTheListenerAndOnlyItsAnswerCounts()
    {
        QList<QUrl> opened;
        auto manager = makeManager(&opened);
        QSignalSpy authenticated(manager.get(), &CloudDriveManager::authenticated);
        const QByteArray first = beginSignIn(*manager, CloudDriveManager::OneDrive, opened).toUtf8();
        const QByteArray second = beginSignIn(*manager, CloudDriveManager::GoogleDrive, opened).toUtf8();
        QVERIFY(!first.isEmpty() && first != second);
        // The first window's answer no longer counts.
        QCOMPARE(rawHttpExchange(port_, {callbackLine("code=a%2Fb&state=" + first)}).status, 400);
        QVERIFY(manager->isWaitingForCallback());
        QCOMPARE(rawHttpExchange(port_, {callbackLine("code=a%2Fb&state=" + second)}).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(authenticated.count(), 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(authenticated.first().first().value<CloudDriveManager::Provider>(), CloudDriveManager::GoogleDrive);
        QVERIFY(fake_.requestsTo(kOneDriveTokenPath).isEmpty());
        QCOMPARE(fake_.requestsTo(kGoogleTokenPath).size(), 1);
    }

    void aBusyPortGivesAnErrorAndNoBrowser()
    {
        // The port is taken before the manager tries to listen.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, port_));
        QList<QUrl> opened;
        auto manager = makeManager(&opened);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        manager->startAuth(CloudDriveManager::OneDrive);
        // The error arrives during startAuth itself, so it is counted without waiting.
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.first().first().toString().startsWith(QStringLiteral("OAuth 콜백 서버 시작 실패: ")));
        // No address is opened, and no listener is left waiting.
        QVERIFY(opened.isEmpty());
        QVERIFY(!manager->isWaitingForCallback());
    }

    void aSignInNotFinishedInTimeIsGivenUp()
    {
        QList<QUrl> opened;
        auto manager = makeManager(&opened);
        // The first Timing value is 50 ms, which ends the waiting sign-in well within the spy's
        // wait.
        manager->setTiming({50});
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        manager->startAuth(CloudDriveManager::OneDrive);
        QVERIFY(manager->isWaitingForCallback());
        QVERIFY(errors.wait(kEventPatienceMs));
        QVERIFY(errors.first().first().toString().contains(QStringLiteral("시간")));
        QVERIFY(!manager->isWaitingForCallback());
        QTcpServer again;
        // Binding the same port again shows the manager's listener has closed.
        QVERIFY(again.listen(QHostAddress::LocalHost, port_)); // the port is free again
    }

    void aConnectionWithoutItsRequestHeadIsDropped_data()
    {
        QTest::addColumn<QByteArray>("sent"); // all the connection ever sends
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("part of the request line") << QByteArray("GET /callback?co");
        QTest::newRow("head without its blank line")
            << QByteArray("GET /callback?code=a%2Fb&state=x HTTP/1.1\r\nHost: localhost\r\n");
    }
    void aConnectionWithoutItsRequestHeadIsDropped()
    {
        QFETCH(QByteArray, sent);
        QList<QUrl> opened;
        auto manager = makeManager(&opened);
        // The sign-in itself waits far longer than the test does.
        manager->setTiming({10 * kEventPatienceMs, 100});
        const QByteArray state = beginSignIn(*manager, CloudDriveManager::OneDrive, opened).toUtf8();
        QVERIFY(!state.isEmpty());

        QTcpSocket slow;
        QSignalSpy closed(&slow, &QTcpSocket::disconnected);
        slow.connectToHost(QHostAddress::LocalHost, port_);
        QVERIFY(slow.waitForConnected(kEventPatienceMs));
        // The "nothing" row connects and sends no bytes at all.
        if (!sent.isEmpty())
            slow.write(sent);
        QVERIFY(closed.wait(kEventPatienceMs));
        // The server closed the connection without writing any reply.
        QVERIFY(slow.readAll().isEmpty()); // dropped, not answered

        // The sign-in goes on: the browser's answer still gets through.
        QVERIFY(manager->isWaitingForCallback());
        QSignalSpy authenticated(manager.get(), &CloudDriveManager::authenticated);
        QCOMPARE(rawHttpExchange(port_, {callbackLine("code=a%2Fb&state=" + state)}).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(authenticated.count(), 1, quenlark::test::kEventPatienceMs);
    }

    void idleConnectionsPastTheLimitMakeRoomForTheBrowser()
    {
        QList<QUrl> opened;
        auto manager = makeManager(&opened);
        // Both limits are long here, so only the connection count can make the listener drop
        // anyone.
        manager->setTiming({10 * kEventPatienceMs, 10 * kEventPatienceMs});
        const QByteArray state = beginSignIn(*manager, CloudDriveManager::GoogleDrive, opened).toUtf8();
        QVERIFY(!state.isEmpty());

        // Connections that never send a byte, one more than the listener
        // holds at once.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        std::vector<std::unique_ptr<QSignalSpy>> closed;
        // The loop runs MaxCallbackConnections + 1 times: it opens one more idle connection than
        // the listener holds.
        for (int i = 0; i <= CloudDriveManager::MaxCallbackConnections; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            // Each spy is made before its socket connects, so an early close is still recorded.
            closed.push_back(std::make_unique<QSignalSpy>(socket.get(), &QTcpSocket::disconnected));
            socket->connectToHost(QHostAddress::LocalHost, port_);
            QVERIFY(socket->waitForConnected(kEventPatienceMs));
            idle.push_back(std::move(socket));
        }
        // The first to come is the first to go.
        QVERIFY(closed.front()->wait(kEventPatienceMs));
        QSignalSpy authenticated(manager.get(), &CloudDriveManager::authenticated);
        QCOMPARE(rawHttpExchange(port_, {callbackLine("code=a%2Fb&state=" + state)}).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(authenticated.count(), 1, quenlark::test::kEventPatienceMs);
    }

    void aFailedExchangeKeepsTheOldTokens()
    {
        // Old tokens are kept beforehand, so the test can see they survive a failed exchange.
        QVERIFY(signInWithTokens(CloudDriveManager::OneDrive, QStringLiteral("old"), QStringLiteral("old-ref")));
        QList<QUrl> opened;
        auto manager = makeManager(&opened);
        QVERIFY(manager->isAuthenticated(CloudDriveManager::OneDrive));
        QSignalSpy authenticated(manager.get(), &CloudDriveManager::authenticated);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        const QByteArray state = beginSignIn(*manager, CloudDriveManager::OneDrive, opened).toUtf8();
        // A code the service does not accept.
        QCOMPARE(rawHttpExchange(port_, {callbackLine("code=stale&state=" + state)}).status, 200);
        QVERIFY(errors.wait(kEventPatienceMs));
        QVERIFY(errors.first().first().toString().contains(QStringLiteral("invalid_grant")));
        QCOMPARE(authenticated.count(), 0);
        // The failed exchange signs nobody out, and the stored tokens keep their old values.
        QVERIFY(manager->isAuthenticated(CloudDriveManager::OneDrive));
        QCOMPARE(readSecret(SecretStore::OneDriveToken), QStringLiteral("old"));
        QCOMPARE(readSecret(SecretStore::OneDriveRefreshToken), QStringLiteral("old-ref"));
    }

    // Each row gives a listing body, the HTTP status and the expected names and sizes in order. A
    // non-empty errorPart expects an error message with that prefix instead of a listing.
    void listings_data()
    {
        QTest::addColumn<CloudDriveManager::Provider>("provider");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("names"); // expected, in order
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QString>("errorPart"); // empty: a listing is expected

        // Only Movie.MKV and song.Flac carry both a media extension and a download address.
        // Matching ignores case. song.Flac has no size and reads as 0.
        QTest::newRow("OneDrive extensions")
            << CloudDriveManager::OneDrive << 200
            << QByteArray("{\"value\":[{\"id\":\"1\",\"name\":\"Movie.MKV\",\"size\":3145728,"
                          "\"file\":{\"mimeType\":\"video/x-matroska\"},"
                          "\"@microsoft.graph.downloadUrl\":\"https://dl.example/1\"},"
                          "{\"id\":\"2\",\"name\":\"README\",\"size\":10,\"file\":{}},"
                          "{\"id\":\"3\",\"name\":\"notes.txt\",\"size\":10,\"file\":{}},"
                          "{\"id\":\"4\",\"name\":\"song.Flac\",\"file\":{\"mimeType\":\"audio/flac\"},"
                          "\"@microsoft.graph.downloadUrl\":\"https://dl.example/4\"},"
                          "{\"id\":\"5\",\"name\":\"archive.mkv.zip\",\"size\":1,\"file\":{}}]}")
            << QStringList{"Movie.MKV", "song.Flac"} << QList<qint64>{3145728, 0} << QString();
        // Drive gives sizes as strings. "1073741825" parses, and a missing or unparsable size
        // reads as 0. clip has no extension and is still listed by its video MIME type.
        QTest::newRow("Google sizes")
            << CloudDriveManager::GoogleDrive << 200
            << QByteArray("{\"files\":[{\"id\":\"g1\",\"name\":\"clip\",\"mimeType\":\"video/mp4\",\"size\":\"1073741825\"},"
                          "{\"id\":\"g2\",\"name\":\"tone.wav\",\"mimeType\":\"audio/wav\"},"
                          "{\"id\":\"g3\",\"name\":\"bad.mp3\",\"mimeType\":\"audio/mpeg\",\"size\":\"many\"}]}")
            << QStringList{"clip", "tone.wav", "bad.mp3"} << QList<qint64>{1073741825, 0, 0} << QString();
        QTest::newRow("OneDrive not JSON") << CloudDriveManager::OneDrive << 200 << QByteArray("<html>oops</html>")
                                           << QStringList() << QList<qint64>()
                                           << QStringLiteral("OneDrive 파일 목록 오류: ");
        QTest::newRow("Google not JSON") << CloudDriveManager::GoogleDrive << 200 << QByteArray("[1,2")
                                         << QStringList() << QList<qint64>()
                                         << QStringLiteral("Google Drive 파일 목록 오류: ");
        QTest::newRow("Google HTTP error") << CloudDriveManager::GoogleDrive << 500 << QByteArray("{}")
                                           << QStringList() << QList<qint64>()
                                           << QStringLiteral("Google Drive 파일 목록 오류: ");
        QTest::newRow("OneDrive HTTP error") << CloudDriveManager::OneDrive << 403 << QByteArray("{}")
                                             << QStringList() << QList<qint64>()
                                             << QStringLiteral("OneDrive 파일 목록 오류: ");
    }
    void listings()
    {
        QFETCH(CloudDriveManager::Provider, provider);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, sizes);
        QFETCH(QString, errorPart);

        QVERIFY(signInWithTokens(provider, QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        fake_.listingStatus = status;
        (provider == CloudDriveManager::OneDrive ? fake_.oneDriveListing : fake_.googleListing) = body;
        auto manager = makeManager();
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        // An empty folder id lists the root.
        manager->listFiles(provider, QString());
        // Waits for either outcome. The checks below then tell which one came.
        QTRY_VERIFY(listed.count() + errors.count() > 0);

        const QString path = provider == CloudDriveManager::OneDrive ? kGraphRootPath : kDriveFilesPath;
        const auto requests = fake_.requestsTo(path);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().headers.value("authorization"), QByteArray("Bearer acc-1"));
        const QUrlQuery query = requests.first().query;
        if (provider == CloudDriveManager::OneDrive) {
            // Graph is asked for files only, with the fields and page size the client relies on.
            QCOMPARE(query.queryItemValue("$filter", QUrl::FullyDecoded), QStringLiteral("file ne null"));
            QCOMPARE(query.queryItemValue("$select", QUrl::FullyDecoded),
                     QStringLiteral("id,name,file,size,@microsoft.graph.downloadUrl"));
            QCOMPARE(query.queryItemValue("$top"), QStringLiteral("200"));
        } else {
            // Drive is asked to filter by audio or video MIME type and to leave out trashed files.
            QCOMPARE(query.queryItemValue("q", QUrl::FullyDecoded),
                     QStringLiteral("(mimeType contains 'video/' or mimeType contains 'audio/') and trashed = false"));
            // Drive names only the fields asked for: the next page's token too.
            QCOMPARE(query.queryItemValue("fields", QUrl::FullyDecoded),
                     QStringLiteral("nextPageToken,files(id,name,mimeType,size)"));
            QCOMPARE(query.queryItemValue("pageSize"), QStringLiteral("200"));
        }

        if (!errorPart.isEmpty()) {
            QCOMPARE(listed.count(), 0);
            QCOMPARE(errors.count(), 1);
            QVERIFY2(errors.first().first().toString().startsWith(errorPart),
                     qPrintable(errors.first().first().toString()));
            return;
        }
        QCOMPARE(errors.count(), 0);
        QCOMPARE(listed.count(), 1);
        // The provider is the second signal argument.
        QCOMPARE(listed.first().at(1).value<CloudDriveManager::Provider>(), provider);
        const auto files = listed.first().first().value<QList<CloudFile>>();
        QStringList gotNames;
        QList<qint64> gotSizes;
        for (const CloudFile &file : files) {
            gotNames << file.name;
            gotSizes << file.size;
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotSizes, sizes);
        if (provider == CloudDriveManager::GoogleDrive) {
            // A Drive download address is built from the API base, the file id and "?alt=media". A
            // Graph one is the downloadUrl from the listing.
            QCOMPARE(files.first().downloadUrl,
                     fake_.server.baseUrl().toString() + QStringLiteral("/drive/v3/files/g1?alt=media"));
            QCOMPARE(files.first().mimeType, QStringLiteral("video/mp4"));
        } else {
            QCOMPARE(files.first().downloadUrl, QStringLiteral("https://dl.example/1"));
            QCOMPARE(files.first().mimeType, QStringLiteral("video/x-matroska"));
        }
    }

    // A OneDrive listing's download addresses: https (the service's own
    // download hosts), or on the Graph server itself; anything else would
    // have libmpv read a local file or go where the service never sent it,
    // and the file is left out. "BASE" stands for the Graph server.
    void oneDriveDownloadAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("plays"); // empty: not listed
        QTest::newRow("https") << "https://dl.example/a.mp4?tempauth=x" << "https://dl.example/a.mp4?tempauth=x";
        QTest::newRow("on the Graph server") << "BASE/content/a.mp4" << "BASE/content/a.mp4";
        QTest::newRow("local file") << "file:///etc/passwd" << "";
        QTest::newRow("edit list") << "edl:///etc/passwd,0,10" << "";
        QTest::newRow("lavf") << "lavf://file:/etc/passwd" << "";
        QTest::newRow("plain http elsewhere") << "http://dl.example/a.mp4" << "";
        QTest::newRow("none") << "" << "";
    }
    void oneDriveDownloadAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, plays);
        // BASE becomes the fake server's base address, in both the address listed and the address
        // expected.
        const QString base = fake_.server.baseUrl().toString();
        address.replace(QLatin1String("BASE"), base);
        plays.replace(QLatin1String("BASE"), base);
        QVERIFY(signInWithTokens(CloudDriveManager::OneDrive, QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        fake_.oneDriveListing = QJsonDocument(QJsonObject{{"value", QJsonArray{QJsonObject{
                                                              {"id", "1"},
                                                              {"name", "a.mp4"},
                                                              {"file", QJsonObject{}},
                                                              {"@microsoft.graph.downloadUrl", address}}}}})
                                    .toJson();
        auto manager = makeManager();
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        QSignalSpy played(manager.get(), &CloudDriveManager::downloadUrlReady);
        manager->listFiles(CloudDriveManager::OneDrive, QString());
        QVERIFY(listed.wait(kEventPatienceMs));
        const auto files = listed.first().first().value<QList<CloudFile>>();
        // An address that is refused leaves the listing empty, even though a file was named.
        if (plays.isEmpty()) {
            QVERIFY(files.isEmpty());
            return;
        }
        QCOMPARE(files.size(), 1);
        // The download address arrives synchronously, so it is counted without waiting.
        manager->downloadUrl(CloudDriveManager::OneDrive, files.first());
        QCOMPARE(played.count(), 1);
        QCOMPARE(played.first().first().toString(), plays);
    }

    // A listing that goes on past its size limit is stopped as it arrives
    // and told in words.
    void anEndlessListingIsRefused_data()
    {
        QTest::addColumn<CloudDriveManager::Provider>("provider");
        QTest::newRow("OneDrive") << CloudDriveManager::OneDrive;
        QTest::newRow("Google Drive") << CloudDriveManager::GoogleDrive;
    }
    void anEndlessListingIsRefused()
    {
        QFETCH(CloudDriveManager::Provider, provider);
        QVERIFY(signInWithTokens(provider, QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        // A body of 512 MiB with no Content-Length.
        fake_.generatedListingBytes = 512 * ReplyLimits::MiB;
        auto manager = makeManager();
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        manager->listFiles(provider, QString());
        QVERIFY(errors.wait(kEventPatienceMs));
        const QString name = provider == CloudDriveManager::OneDrive ? QStringLiteral("OneDrive")
                                                                     : QStringLiteral("Google Drive");
        // The limit is named as 8MB in the message.
        QCOMPARE(errors.first().first().toString(),
                 name + QStringLiteral(" 파일 목록 오류: 서버의 응답이 너무 커서 받지 않았습니다 (8MB 초과)"));
        QVERIFY(listed.isEmpty());
        // The server sent under 64 MiB of the 512: the client stopped reading early instead of
        // taking the whole body.
        QVERIFY(fake_.server.generatedBytesSent() < 64 * ReplyLimits::MiB);
    }

    // A folder of more entries than one page: each provider's pages are
    // followed to the end, up to the bound, and every file of them is
    // listed in order.
    void pagedListings_data()
    {
        QTest::addColumn<CloudDriveManager::Provider>("provider");
        QTest::addColumn<int>("inFolder");
        QTest::addColumn<int>("pagesAsked");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("more");
        // 450 files at 200 a page take three pages.
        QTest::newRow("OneDrive, 450 files") << CloudDriveManager::OneDrive << 450 << 3 << 450 << false;
        QTest::newRow("Google Drive, 450 files") << CloudDriveManager::GoogleDrive << 450 << 3 << 450 << false;
        // Past the bound, the client stops after five pages, shows MaxListedFiles files and
        // reports more.
        QTest::newRow("OneDrive, past the bound")
            << CloudDriveManager::OneDrive << 1450 << 5 << CloudDriveManager::MaxListedFiles << true;
        QTest::newRow("Google Drive, past the bound")
            << CloudDriveManager::GoogleDrive << 1450 << 5 << CloudDriveManager::MaxListedFiles << true;
    }
    void pagedListings()
    {
        QFETCH(CloudDriveManager::Provider, provider);
        QFETCH(int, inFolder);
        QFETCH(int, pagesAsked);
        QFETCH(int, shown);
        QFETCH(bool, more);
        QVERIFY(signInWithTokens(provider, QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        fake_.pagedFiles = inFolder;
        auto manager = makeManager();
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        manager->listFiles(provider, QString());
        QTRY_VERIFY_WITH_TIMEOUT(listed.count() + errors.count() > 0, kEventPatienceMs);
        QVERIFY2(errors.isEmpty(), errors.isEmpty() ? "" : qPrintable(errors.first().first().toString()));
        const auto files = listed.first().first().value<QList<CloudFile>>();
        QCOMPARE(files.size(), shown);
        // The names run 0.mp3, 1.mp3, … across all the pages, so no page was skipped or repeated.
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(files.at(i).name, QStringLiteral("%1.mp3").arg(i));
        // The fourth signal argument says whether the folder went on past what was read.
        QCOMPARE(listed.first().at(3).toBool(), more);
        const auto pages = fake_.requestsTo(provider == CloudDriveManager::OneDrive ? kGraphRootPath : kDriveFilesPath);
        QCOMPARE(pages.size(), pagesAsked);
        // Each page request, including those that follow a next link, carries the same bearer.
        for (const auto &page : pages)
            QCOMPARE(page.headers.value("authorization"), QByteArray("Bearer acc-1"));
    }

    // Graph's next page on another server: the token is not sent there and
    // the listing ends with a message.
    void aNextPageElsewhereIsNotFollowed()
    {
        LoopbackHttpServer elsewhere;
        QVERIFY(elsewhere.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        QVERIFY(signInWithTokens(CloudDriveManager::OneDrive, QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        fake_.pagedFiles = 450;
        // The first page's next link points at the other server.
        fake_.nextLinkBase = elsewhere.baseUrl().toString();
        auto manager = makeManager();
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        manager->listFiles(CloudDriveManager::OneDrive, QString());
        QVERIFY(errors.wait(kEventPatienceMs));
        QVERIFY2(errors.first().first().toString().startsWith(QStringLiteral("OneDrive 파일 목록 오류: 서버가 다른 서버")),
                 qPrintable(errors.first().first().toString()));
        QCOMPARE(listed.count(), 0);
        // No request reached the other host, so neither the token nor the request went there.
        QVERIFY(elsewhere.requests().isEmpty());
    }

    // A drive that trickles its listing a byte at a time is never silent
    // long enough for the silence limit: the listing's own deadline ends it.
    void aTricklingListingEnds_data()
    {
        QTest::addColumn<CloudDriveManager::Provider>("provider");
        QTest::newRow("OneDrive") << CloudDriveManager::OneDrive;
        QTest::newRow("Google Drive") << CloudDriveManager::GoogleDrive;
    }
    void aTricklingListingEnds()
    {
        QFETCH(CloudDriveManager::Provider, provider);
        QVERIFY(signInWithTokens(provider, QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        fake_.trickleMs = 20;
        auto manager = makeManager();
        CloudDriveManager::Timing timing;
        // The silence limit is set far beyond the test, so it cannot end the read: a byte comes
        // every 20 ms anyway.
        timing.listingTimeoutMs = 10 * kEventPatienceMs;
        // The 300 ms overall deadline is what ends the trickling listing.
        timing.listingDeadlineMs = 300;
        manager->setTiming(timing);
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        manager->listFiles(provider, QString());
        QVERIFY(errors.wait(kEventPatienceMs));
        QVERIFY2(errors.first().first().toString().endsWith(QStringLiteral("파일 목록 오류: 응답 시간이 초과되었습니다")),
                 qPrintable(errors.first().first().toString()));
        QCOMPARE(listed.count(), 0);
    }

    // A listing of more files than the page shows keeps the first ones and
    // says how many there were.
    void aLongListingIsCut()
    {
        // No refresh token is needed, since the drive accepts acc-1.
        QVERIFY(signInWithTokens(CloudDriveManager::GoogleDrive, QStringLiteral("acc-1"), QString()));
        const int named = CloudDriveManager::MaxListedFiles + 5;
        QJsonArray items;
        for (int i = 0; i < named; ++i)
            items.append(QJsonObject{{"id", QStringLiteral("g%1").arg(i)},
                                     {"name", QStringLiteral("%1.mp3").arg(i)},
                                     {"mimeType", "audio/mpeg"}});
        // All the files come in one response with no next page token, so the cut happens inside
        // one page.
        fake_.googleListing = QJsonDocument(QJsonObject{{"files", items}}).toJson();
        auto manager = makeManager();
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        manager->listFiles(CloudDriveManager::GoogleDrive, QString());
        QVERIFY(listed.wait(kEventPatienceMs));
        const auto files = listed.first().first().value<QList<CloudFile>>();
        QCOMPARE(files.size(), CloudDriveManager::MaxListedFiles);
        QCOMPARE(files.first().name, QStringLiteral("0.mp3"));
        QCOMPARE(files.last().name, QStringLiteral("%1.mp3").arg(CloudDriveManager::MaxListedFiles - 1));
        // The third signal argument is the count named by the drive, MaxListedFiles + 5, not the
        // count kept.
        QCOMPARE(listed.first().at(2).toInt(), named);
    }

    // The Google Drive tab as the user meets it: a song moved to the trash
    // is not offered beside the drive's own files.
    void theDriveTabLeavesTheTrashOut()
    {
        QVERIFY(signInWithTokens(CloudDriveManager::GoogleDrive, QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        const auto file = [](const char *id, const char *name, bool trashed) {
            return QJsonObject{{"id", id}, {"name", name}, {"mimeType", "audio/mpeg"}, {"trashed", trashed}};
        };
        // The fake lists trashed files unless the query leaves them out, so a missing "trashed =
        // false" would show "thrown away.mp3".
        fake_.driveFiles = {file("g1", "kept.mp3", false), file("g2", "thrown away.mp3", true),
                            file("g3", "also kept.mp3", false)};
        auto manager = makeManager();
        CloudDriveBrowserWidget page(manager.get());
        page.findChild<QTabWidget *>()->setCurrentIndex(1); // the Google Drive tab
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        auto *refresh = page.findChild<QPushButton *>(QStringLiteral("googleDriveRefresh"));
        QVERIFY(refresh->isEnabled());
        // The listing is started through the page's own refresh button.
        refresh->click();
        QVERIFY(listed.wait(kEventPatienceMs));

        QListWidget *list = page.fileList(CloudDriveManager::GoogleDrive);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.at(0).endsWith(QStringLiteral("kept.mp3")), qPrintable(shown.join(QLatin1Char('|'))));
        QVERIFY2(shown.at(1).endsWith(QStringLiteral("also kept.mp3")), qPrintable(shown.join(QLatin1Char('|'))));
        QCOMPARE(page.statusText(), QStringLiteral("파일 2개"));
        QStringList ids;
        for (const CloudFile &f : listed.first().first().value<QList<CloudFile>>())
            ids << f.id;
        // The ids in the signal match the rows the page shows, with g2 left out.
        QCOMPARE(ids, (QStringList{QStringLiteral("g1"), QStringLiteral("g3")}));
    }

    void aFolderIdIsEscapedInTheDriveQuery()
    {
        QVERIFY(signInWithTokens(CloudDriveManager::GoogleDrive, QStringLiteral("acc-1"), QString()));
        auto manager = makeManager();
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        // The folder id carries single quotes and "&". The quotes must be escaped inside q, and
        // the "&" must not start a new query item.
        manager->listFiles(CloudDriveManager::GoogleDrive, QStringLiteral("x' or '1'='1&a=b"));
        QTRY_COMPARE(listed.count(), 1);
        const QUrlQuery query = fake_.requestsTo(kDriveFilesPath).first().query;
        QCOMPARE(query.queryItemValue("q", QUrl::FullyDecoded),
                 QStringLiteral("'x\\' or \\'1\\'=\\'1&a=b' in parents and "
                                "(mimeType contains 'video/' or mimeType contains 'audio/') and trashed = false"));
        // Exactly three items, q, fields and pageSize, confirm that the "&" stayed inside q.
        QCOMPARE(query.queryItems().size(), 3);
    }

    void anExpiredTokenIsRenewedOnce_data()
    {
        QTest::addColumn<CloudDriveManager::Provider>("provider");
        QTest::newRow("OneDrive") << CloudDriveManager::OneDrive;
        QTest::newRow("Google Drive") << CloudDriveManager::GoogleDrive;
    }
    void anExpiredTokenIsRenewedOnce()
    {
        QFETCH(CloudDriveManager::Provider, provider);
        // "expired" is refused because the drives accept only acc-1. The refresh token "ref-1"
        // gets acc-2.
        QVERIFY(signInWithTokens(provider, QStringLiteral("expired"), QStringLiteral("ref-1")));
        auto manager = makeManager();
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        manager->listFiles(provider, QString());
        QTRY_COMPARE(listed.count(), 1);
        QCOMPARE(errors.count(), 0);
        const QString path = provider == CloudDriveManager::OneDrive ? kGraphRootPath : kDriveFilesPath;
        const auto listings = fake_.requestsTo(path);
        // Two listing requests: the refused one with "expired" and the retry with the renewed
        // token.
        QCOMPARE(listings.size(), 2);
        QCOMPARE(listings.at(0).headers.value("authorization"), QByteArray("Bearer expired"));
        QCOMPARE(listings.at(1).headers.value("authorization"), QByteArray("Bearer acc-2"));
        // The renewed token is kept; the refresh token the reply left out stays.
        QCOMPARE(readSecret(accessKey(provider)), QStringLiteral("acc-2"));
        QCOMPARE(readSecret(refreshKey(provider)), QStringLiteral("ref-1"));

        // A token refused even after renewal is not renewed again in a loop.
        fake_.drivesRefuseAll = true;
        fake_.server.clearRequests();
        manager->listFiles(provider, QString());
        QTRY_VERIFY(!errors.isEmpty());
        // After one renewal and one retry, the second refusal ends in an error with no third
        // listing request.
        QTRY_COMPARE(fake_.requestsTo(path).size(), 2);
        QCOMPARE(listed.count(), 1);
    }

    // A provider that sends the listing, or the renewal of an expired
    // token, on to another host: the access token, the refresh token and
    // the client's form never reach it, and the page is told why.
    void tokensStayWithTheirProvider_data()
    {
        QTest::addColumn<CloudDriveManager::Provider>("provider");
        QTest::addColumn<QString>("movedPath");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("errorPrefix");
        QTest::newRow("Graph listing") << CloudDriveManager::OneDrive << kGraphRootPath << "acc-1"
                                       << "OneDrive 파일 목록 오류: ";
        QTest::newRow("Drive listing") << CloudDriveManager::GoogleDrive << kDriveFilesPath << "acc-1"
                                       << "Google Drive 파일 목록 오류: ";
        QTest::newRow("OneDrive renewal") << CloudDriveManager::OneDrive << kOneDriveTokenPath << "expired"
                                          << "OneDrive 토큰 갱신 실패: ";
        QTest::newRow("Google renewal") << CloudDriveManager::GoogleDrive << kGoogleTokenPath << "expired"
                                        << "Google Drive 토큰 갱신 실패: ";
    }
    void tokensStayWithTheirProvider()
    {
        QFETCH(CloudDriveManager::Provider, provider);
        QFETCH(QString, movedPath);
        QFETCH(QString, access);
        QFETCH(QString, errorPrefix);
        LoopbackHttpServer elsewhere;
        QVERIFY(elsewhere.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        // The fake answers the moved path with a 307 to the same path on the other loopback host.
        fake_.moved.insert(movedPath, elsewhere.baseUrl().resolved(QUrl(movedPath)));
        // Rows that move a token path store "expired", so the first listing is refused and the
        // renewal post is what gets redirected.
        QVERIFY(signInWithTokens(provider, access, QStringLiteral("ref-1")));
        auto manager = makeManager();
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        manager->listFiles(provider, QString());
        QTRY_VERIFY(!errors.isEmpty());
        QCOMPARE(errors.first().first().toString(),
                 errorPrefix + QStringLiteral("서버가 다른 서버(127.0.0.2:%1)로 넘기려 해 중단했습니다. "
                                              "인증 정보는 처음 주소의 서버에만 보냅니다.")
                                   .arg(elsewhere.port()));
        QCOMPARE(listed.count(), 0);
        // The request did reach the fake's moved path, so the redirect was met and not avoided.
        QVERIFY(!fake_.requestsTo(movedPath).isEmpty());
        QVERIFY(elsewhere.requests().isEmpty());
        // The tokens held stay: a provider's mistake signs nobody out.
        QCOMPARE(readSecret(accessKey(provider)), access);
        QCOMPARE(readSecret(refreshKey(provider)), QStringLiteral("ref-1"));
    }

    // What a refused access token's renewal leaves: a renewal the token
    // service refuses (or none possible) ends the sign-in, so no view goes on
    // showing a connection that cannot work; one that cannot reach the
    // service keeps the tokens for the next try.
    void aFailedRenewal_data()
    {
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<bool>("serviceReachable");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << QStringLiteral("ref-1") << true << false
                                 << QStringLiteral("Google Drive 인증이 만료되었습니다. 다시 로그인하세요.");
        QTest::newRow("no refresh token") << QString() << true << false
                                          << QStringLiteral("Google Drive 인증이 만료되었습니다. 다시 로그인하세요.");
        QTest::newRow("service unreachable") << QStringLiteral("ref-1") << false << true
                                             << QStringLiteral("Google Drive 토큰 갱신 실패: ");
    }

    void aFailedRenewal()
    {
        QFETCH(QString, refresh);
        QFETCH(bool, serviceReachable);
        QFETCH(bool, signedIn);
        QFETCH(QString, message);
        QVERIFY(signInWithTokens(CloudDriveManager::GoogleDrive, QStringLiteral("expired"), refresh));
        // Every renewal the service receives is refused.
        fake_.refreshRefused = true;
        if (!serviceReachable) {
            QSettings account = SettingsStores::account();
            // The token address points at a port with no listener, so the renewal cannot reach the
            // service.
            SettingKeys::CloudGoogleTokenUrl.write(account, QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
        }
        auto manager = makeManager();
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        QSignalSpy expired(manager.get(), &CloudDriveManager::sessionExpired);
        manager->listFiles(CloudDriveManager::GoogleDrive, QString());
        QTRY_VERIFY(errors.count() >= 1);
        // Exactly one error, even though the renewal failed.
        QCOMPARE(errors.count(), 1);
        QVERIFY2(errors.first().first().toString().startsWith(message), qPrintable(errors.first().first().toString()));
        QCOMPARE(listed.count(), 0);
        // A token post is made only when the service is reachable and a refresh token is held.
        QCOMPARE(fake_.requestsTo(kGoogleTokenPath).size(), serviceReachable && !refresh.isEmpty() ? 1 : 0);
        // A single listing request: there is no retry without a renewed token.
        QCOMPARE(fake_.requestsTo(kDriveFilesPath).size(), 1);
        QCOMPARE(manager->isAuthenticated(CloudDriveManager::GoogleDrive), signedIn);
        QCOMPARE(expired.count(), signedIn ? 0 : 1);
        if (!signedIn)
            QCOMPARE(expired.first().first().value<CloudDriveManager::Provider>(), CloudDriveManager::GoogleDrive);
        // QTRY allows the secret store to be cleared after the error is emitted.
        QTRY_COMPARE(readSecret(SecretStore::GoogleToken), signedIn ? QStringLiteral("expired") : QString());
        QCOMPARE(readSecret(SecretStore::GoogleRefreshToken), signedIn ? refresh : QString());
    }

    void logoutClearsTheStore()
    {
        for (auto p : kProviders)
            QVERIFY(signInWithTokens(p, QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        auto manager = makeManager();
        // Signing out of Google leaves OneDrive's tokens and sign-in untouched.
        manager->logout(CloudDriveManager::GoogleDrive);
        QVERIFY(!manager->isAuthenticated(CloudDriveManager::GoogleDrive));
        QVERIFY(manager->isAuthenticated(CloudDriveManager::OneDrive));
        QCOMPARE(readSecret(SecretStore::GoogleToken), QString());
        QCOMPARE(readSecret(SecretStore::GoogleRefreshToken), QString());
        QCOMPARE(readSecret(SecretStore::OneDriveToken), QStringLiteral("acc-1"));
        QSignalSpy errors(manager.get(), &CloudDriveManager::error);
        // Listing while signed out fails synchronously, without sending any request.
        manager->listFiles(CloudDriveManager::GoogleDrive, QString());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Google Drive 인증이 필요합니다"));
        QVERIFY(fake_.requestsTo(kDriveFilesPath).isEmpty());
    }

    void aGoogleFilePlaysWithItsTokenInTheHeader()
    {
        // Playback here needs no real video output.
        quenlark::test::useHeadlessVideo();
        QVERIFY(signInWithTokens(CloudDriveManager::GoogleDrive, QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        fake_.googleListing = "{\"files\":[{\"id\":\"tone-1\",\"name\":\"tone.wav\",\"mimeType\":\"audio/wav\"}]}";
        auto manager = makeManager();
        QSignalSpy listed(manager.get(), &CloudDriveManager::filesListed);
        QSignalSpy ready(manager.get(), &CloudDriveManager::downloadUrlReady);
        manager->listFiles(CloudDriveManager::GoogleDrive, QString());
        QTRY_COMPARE(listed.count(), 1);
        // The play address for the listed file, its title and its headers arrive synchronously.
        manager->downloadUrl(CloudDriveManager::GoogleDrive, listed.first().first().value<QList<CloudFile>>().first());
        QCOMPARE(ready.count(), 1);
        const QString url = ready.first().at(0).toString();
        const auto headers = ready.first().at(2).value<HttpHeaders>();
        QCOMPARE(ready.first().at(1).toString(), QStringLiteral("tone.wav"));
        // The token travels only in the headers, not in the address the player is given.
        QVERIFY(!url.contains(QStringLiteral("acc-1")));
        QVERIFY(!url.contains(QStringLiteral("access_token")));

        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        // The player is handed the address and the headers together.
        QVERIFY(core.loadFile(url, false, headers));
        // The file may already have loaded before the spy waits.
        QVERIFY(loaded.count() > 0 || loaded.wait(kEventPatienceMs));
        // The media requests are found by path, which excludes the query.
        const auto media = fake_.requestsTo(kDriveFilesPath + QStringLiteral("/tone-1"));
        QVERIFY(!media.isEmpty());
        // Every media request the player made carries the bearer. The fake would refuse any
        // request without it.
        for (const auto &request : media)
            QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer acc-1"));
        QCOMPARE(media.first().query.queryItemValue("alt"), QStringLiteral("media"));
        QCOMPARE(core.currentPath(), url);
        QVERIFY(!core.currentPath().contains(QStringLiteral("acc-1")));
        // Shuts the player down. init() also waits for engines like this one to finish before the
        // next test starts.
        core.shutdown();
    }
};

QUENLARK_TEST_MAIN(TestCloudDriveManager)
#include "tst_clouddrivemanager.moc"
