#include "sources/CloudDriveManager.h"

#include "base/Redaction.h"
#include "base/ServiceAddress.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/GuardedNetworkAccess.h"
#include "engine/NetworkErrorText.h"
#include "engine/ReplyLimits.h"
#include "platform/SecretStore.h"
#include "sources/ListedAddress.h"

#include <QCryptographicHash>
#include <QFutureWatcher>
#include <QDesktopServices>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent>
#include <QtDebug>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

namespace {

using QueryItems = QList<QPair<QString, QString>>;

const QString kOneDriveScope = QStringLiteral("Files.Read offline_access");
const QString kGoogleScope = QStringLiteral("https://www.googleapis.com/auth/drive.readonly");

// Characters left as they are in query keys and values: those a query allows
// and that carry no meaning in it. Everything else, "&", "=", "+", "#", "%"
// and spaces included, is percent-encoded.
const QByteArray kQueryKeeps = ":/,@$'()";

QString encodedQuery(const QueryItems &items)
{
    QStringList parts;
    for (const auto &item : items) {
        parts << QString::fromLatin1(QUrl::toPercentEncoding(item.first, kQueryKeeps)) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(item.second, kQueryKeeps));
    }
    return parts.join(QLatin1Char('&'));
}

QUrl withQuery(const QString &address, const QueryItems &items)
{
    return QUrl::fromEncoded((address + QLatin1Char('?') + encodedQuery(items)).toUtf8(), QUrl::StrictMode);
}

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A random value from the system's secure generator, in base64url.
QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    auto *generator = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(generator->bounded(256));
    return base64Url(raw);
}

QString pkceChallenge(const QString &verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

// A provider address from a setting, without a trailing slash; empty (with a
// warning) unless it is https, or http to this machine's loopback.
QString allowedBase(const QString &address)
{
    const ServiceAddress::Read base = ServiceAddress::read(address);
    if (base.allowed)
        return base.text;
    qWarning() << "[Cloud] https가 아닌 클라우드 주소는 사용하지 않습니다";
    return {};
}

QString providerName(CloudDriveManager::Provider p)
{
    return p == CloudDriveManager::OneDrive ? QStringLiteral("OneDrive") : QStringLiteral("Google Drive");
}

QString accessKeyOf(CloudDriveManager::Provider p)
{
    return p == CloudDriveManager::OneDrive ? SecretStore::OneDriveToken : SecretStore::GoogleToken;
}

QString refreshKeyOf(CloudDriveManager::Provider p)
{
    return p == CloudDriveManager::OneDrive ? SecretStore::OneDriveRefreshToken : SecretStore::GoogleRefreshToken;
}

// The extensions of the OneDrive files that are listed.
bool isPlayableName(const QString &name)
{
    static const QStringList suffixes{
        QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("avi"), QStringLiteral("mov"),
        QStringLiteral("wmv"), QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("wav"),
        QStringLiteral("aac"), QStringLiteral("m4a"), QStringLiteral("ogg"), QStringLiteral("opus"),
        QStringLiteral("m4v"), QStringLiteral("webm")};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && suffixes.contains(name.mid(dot + 1).toLower());
}

// A size the drive sends as a number (Graph) or as a decimal string (Drive).
qint64 sizeOf(const QJsonValue &value)
{
    const qint64 size = value.isString() ? value.toString().toLongLong() : value.toInteger();
    return size > 0 ? size : 0;
}

// A download address from a listing, as the engine gets it; empty (the file
// is not listed) unless it is https or on the provider's own API server.
QString playableAddress(const QString &address, const QString &apiBase)
{
    const QUrl accepted = ListedAddress::accept(address, QUrl(apiBase + QLatin1Char('/')),
                                                ListedAddress::Reach::OriginOrHttps);
    return accepted.isEmpty() ? QString() : accepted.toString(QUrl::FullyEncoded);
}

// The files of a listing's reply (at most MaxListedFiles of them) and how
// many it named, or nothing when it is not one. Pure, so it runs off the GUI
// thread.
struct Listing
{
    QList<CloudFile> files;
    int total = 0;
    int entries = 0; // every entry of the page, playable or not
    // Where the folder goes on: Graph's "@odata.nextLink" address or
    // Drive's "nextPageToken"; empty on the last page.
    QString next;
};

std::optional<Listing> readListing(CloudDriveManager::Provider p, const QByteArray &body, const QString &graphBase,
                                   const QString &googleApiBase)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    Listing listing;
    const auto keep = [&listing](const CloudFile &file) {
        if (file.downloadUrl.isEmpty())
            return; // no address the player may open
        if (++listing.total <= CloudDriveManager::MaxListedFiles)
            listing.files.append(file);
    };
    if (p == CloudDriveManager::GoogleDrive) {
        const QJsonArray items = root.value(QStringLiteral("files")).toArray();
        listing.entries = int(std::min<qsizetype>(items.size(), INT_MAX));
        listing.next = root.value(QStringLiteral("nextPageToken")).toString();
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            CloudFile file;
            file.id = item.value(QStringLiteral("id")).toString();
            file.name = item.value(QStringLiteral("name")).toString();
            file.mimeType = item.value(QStringLiteral("mimeType")).toString();
            file.downloadUrl = playableAddress(googleApiBase + QStringLiteral("/drive/v3/files/")
                                                   + QString::fromLatin1(QUrl::toPercentEncoding(file.id))
                                                   + QStringLiteral("?alt=media"),
                                               googleApiBase);
            file.size = sizeOf(item.value(QStringLiteral("size")));
            keep(file);
        }
    } else {
        const QJsonArray items = root.value(QStringLiteral("value")).toArray();
        listing.entries = int(std::min<qsizetype>(items.size(), INT_MAX));
        listing.next = root.value(QStringLiteral("@odata.nextLink")).toString();
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            const QString name = item.value(QStringLiteral("name")).toString();
            if (!isPlayableName(name))
                continue;
            CloudFile file;
            file.id = item.value(QStringLiteral("id")).toString();
            file.name = name;
            file.mimeType = item.value(QStringLiteral("file")).toObject().value(QStringLiteral("mimeType")).toString();
            file.downloadUrl =
                playableAddress(item.value(QStringLiteral("@microsoft.graph.downloadUrl")).toString(), graphBase);
            file.size = sizeOf(item.value(QStringLiteral("size")));
            keep(file);
        }
    }
    return listing;
}

// A value placed inside a quoted string of the Drive query language.
QString driveQueryLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return escaped;
}

const QByteArray kSuccessPage =
    QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
                   "<html><body><h2>푸레담솔 클라우드 연동 완료</h2>"
                   "<p>이 창을 닫고 푸레담솔로 돌아가세요.</p></body></html>")
        .toUtf8();
const QByteArray kFailurePage =
    QStringLiteral("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                   "<html><body><h2>푸레담솔 클라우드 연동 실패</h2>"
                   "<p>로그인이 완료되지 않았습니다. 푸레담솔에서 다시 시도하세요.</p></body></html>")
        .toUtf8();

} // namespace

CloudDriveManager::CloudDriveManager(QObject *parent)
    : QObject(parent)
    , network_(new GuardedNetworkAccess(this))
    , secrets_(new SecretStore(this))
    , callbackLimit_(new QTimer(this))
    , opener_([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    qRegisterMetaType<CloudFile>();
    qRegisterMetaType<QList<CloudFile>>();
    qRegisterMetaType<CloudDriveManager::Provider>();

    const QSettings store = SettingsStores::account();
    loginBase_ = allowedBase(SettingKeys::CloudMicrosoftLoginUrl.read(store));
    graphBase_ = allowedBase(SettingKeys::CloudGraphUrl.read(store));
    googleAuthBase_ = allowedBase(SettingKeys::CloudGoogleAuthUrl.read(store));
    googleTokenBase_ = allowedBase(SettingKeys::CloudGoogleTokenUrl.read(store));
    googleApiBase_ = allowedBase(SettingKeys::CloudGoogleApiUrl.read(store));
    oneDriveClientId_ = SettingKeys::CloudOneDriveClientId.read(store).trimmed();
    googleClientId_ = SettingKeys::CloudGoogleClientId.read(store).trimmed();
    const int port = SettingKeys::CloudRedirectPort.read(store);
    callbackPort_ = port > 0 && port <= 65535 ? port : SettingKeys::CloudRedirectPort.fallback;

    callbackLimit_->setSingleShot(true);
    connect(callbackLimit_, &QTimer::timeout, this, [this] {
        qInfo() << "[Cloud] 로그인 대기 시간이 지나 콜백 서버를 닫음";
        closeCallbackServer();
        Q_EMIT error(QStringLiteral("로그인 시간이 지났습니다. 다시 로그인하세요."));
    });

    loadTokens();
}

CloudDriveManager::~CloudDriveManager()
{
    closeCallbackServer();
}

void CloudDriveManager::setUrlOpener(const UrlOpener &opener)
{
    opener_ = opener;
}

void CloudDriveManager::setTiming(const Timing &timing)
{
    timing_ = timing;
}

void CloudDriveManager::loadTokens()
{
    // The stored tokens arrive later, never on this call's stack; a sign-in
    // or logout in the meantime wins over what was stored.
    struct Slot
    {
        Provider provider;
        bool refresh;
    };
    const QList<Slot> wanted{{OneDrive, false}, {OneDrive, true}, {GoogleDrive, false}, {GoogleDrive, true}};
    tokenReads_ = int(wanted.size());
    for (const Slot &slot : wanted) {
        const QString key = slot.refresh ? refreshKeyOf(slot.provider) : accessKeyOf(slot.provider);
        secrets_->read(key, this, [this, slot](const SecretStore::Result &result) {
            Tokens &tokens = tokensOf(slot.provider);
            if (result.ok && !tokens.changed)
                (slot.refresh ? tokens.refresh : tokens.access) = result.value;
            if (--tokenReads_ > 0)
                return;
            const QList<std::function<void()>> waiting = std::move(waitingForTokens_);
            waitingForTokens_.clear();
            Q_EMIT tokensReady();
            for (const auto &next : waiting)
                next();
        });
    }
}

bool CloudDriveManager::isAuthenticated(Provider p) const
{
    return !tokensOf(p).access.isEmpty();
}

QString CloudDriveManager::redirectUri() const
{
    return QStringLiteral("http://localhost:%1/callback").arg(callbackPort_);
}

bool CloudDriveManager::isWaitingForCallback() const
{
    return callbackServer_ && callbackServer_->isListening();
}

QString CloudDriveManager::clientIdOf(Provider p) const
{
    return p == OneDrive ? oneDriveClientId_ : googleClientId_;
}

QUrl CloudDriveManager::authorizeEndpoint(Provider p) const
{
    if (p == OneDrive)
        return loginBase_.isEmpty() ? QUrl() : QUrl(loginBase_ + QStringLiteral("/common/oauth2/v2.0/authorize"));
    return googleAuthBase_.isEmpty() ? QUrl() : QUrl(googleAuthBase_ + QStringLiteral("/o/oauth2/v2/auth"));
}

QUrl CloudDriveManager::tokenEndpoint(Provider p) const
{
    if (p == OneDrive)
        return loginBase_.isEmpty() ? QUrl() : QUrl(loginBase_ + QStringLiteral("/common/oauth2/v2.0/token"));
    return googleTokenBase_.isEmpty() ? QUrl() : QUrl(googleTokenBase_ + QStringLiteral("/token"));
}

// --- Sign-in ---------------------------------------------------------------

void CloudDriveManager::startAuth(Provider p)
{
    const QUrl endpoint = authorizeEndpoint(p);
    if (endpoint.isEmpty()) {
        Q_EMIT error(QStringLiteral("%1 로그인 주소 설정이 올바르지 않습니다").arg(providerName(p)));
        return;
    }
    // A new start replaces the one before: its state and verifier no longer
    // answer, so only the latest browser window can finish the sign-in.
    pending_ = {p, randomToken(16), randomToken(32)};
    if (!startCallbackServer())
        return; // without a listener the browser's answer would reach nobody we know
    callbackLimit_->start(timing_.callbackLimitMs);

    QueryItems items{{QStringLiteral("client_id"), clientIdOf(p)},
                     {QStringLiteral("response_type"), QStringLiteral("code")},
                     {QStringLiteral("redirect_uri"), redirectUri()},
                     {QStringLiteral("scope"), p == OneDrive ? kOneDriveScope : kGoogleScope}};
    if (p == GoogleDrive)
        items.append({QStringLiteral("access_type"), QStringLiteral("offline")});
    else
        items.append({QStringLiteral("response_mode"), QStringLiteral("query")});
    items.append({QStringLiteral("state"), pending_.state});
    items.append({QStringLiteral("code_challenge"), pkceChallenge(pending_.verifier)});
    items.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
    const QUrl url = withQuery(endpoint.toString(), items);

    qInfo().noquote() << "[Cloud] 브라우저에서 로그인 시작:" << providerName(p);
    if (!opener_(url)) {
        closeCallbackServer();
        Q_EMIT error(QStringLiteral("브라우저를 열 수 없습니다"));
        return;
    }
    Q_EMIT authRequired(url.toString(QUrl::FullyEncoded));
}

bool CloudDriveManager::startCallbackServer()
{
    if (callbackServer_ && callbackServer_->isListening())
        return true;
    closeCallbackServer();
    auto *server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, &CloudDriveManager::onCallbackReceived);
    if (!server->listen(QHostAddress::LocalHost, quint16(callbackPort_))) {
        const QString reason = server->errorString();
        delete server;
        qWarning().noquote() << "[Cloud] 콜백 서버 시작 실패:" << reason;
        Q_EMIT error(QStringLiteral("OAuth 콜백 서버 시작 실패: ") + reason);
        return false;
    }
    callbackServer_ = server;
    return true;
}

void CloudDriveManager::closeCallbackServer()
{
    callbackLimit_->stop();
    // Connections still being read are dropped with the listener; answered
    // ones finish sending on their own.
    const QList<QTcpSocket *> open = callbackBuffers_.keys();
    for (QTcpSocket *socket : open)
        dropCallbackConnection(socket);
    if (callbackServer_) {
        callbackServer_->close();
        callbackServer_->deleteLater();
        callbackServer_ = nullptr;
    }
}

void CloudDriveManager::onCallbackReceived()
{
    if (!callbackServer_)
        return;
    while (QTcpSocket *socket = callbackServer_->nextPendingConnection()) {
        if (callbackBuffers_.size() >= MaxCallbackConnections) {
            auto oldest = std::min_element(callbackBuffers_.cbegin(), callbackBuffers_.cend(),
                                           [](const CallbackRead &a, const CallbackRead &b) {
                                               return a.arrival < b.arrival;
                                           });
            qInfo() << "[Cloud] 콜백 연결이 너무 많아 가장 오래된 연결을 끊음";
            dropCallbackConnection(oldest.key());
        }
        // Owned here, so an answer still being sent outlives the listener.
        socket->setParent(this);
        callbackBuffers_.insert(socket, {{}, ++callbackArrivals_});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handleCallbackRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            callbackBuffers_.remove(socket);
            socket->deleteLater();
        });
        // The deadline counts from the connection, not from its last byte:
        // sending a little now and then does not keep it open.
        QTimer::singleShot(timing_.callbackHeadMs, socket, [this, socket] {
            if (!callbackBuffers_.contains(socket))
                return; // answered already
            qInfo() << "[Cloud] 요청을 제때 보내지 않은 콜백 연결을 끊음";
            dropCallbackConnection(socket);
        });
    }
}

void CloudDriveManager::dropCallbackConnection(QTcpSocket *socket)
{
    callbackBuffers_.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

CloudDriveManager::CallbackOutcome CloudDriveManager::judgeCallback(const QByteArray &requestLine,
                                                                      QString *codeOrReason) const
{
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || parts.at(0) != "GET" || !parts.at(1).startsWith('/'))
        return CallbackOutcome::Stray;
    const QUrl url = QUrl::fromEncoded("http://localhost" + parts.at(1));
    if (!url.isValid() || url.path() != QLatin1String("/callback"))
        return CallbackOutcome::Stray;
    const QUrlQuery query(url);
    // Only the browser window of the latest start knows the state: anything
    // else is not an answer to our sign-in.
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (pending_.state.isEmpty() || state != pending_.state)
        return CallbackOutcome::Stray;
    if (query.hasQueryItem(QStringLiteral("error"))) {
        *codeOrReason = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        return CallbackOutcome::Refused;
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        return CallbackOutcome::Failed;
    *codeOrReason = code;
    return CallbackOutcome::Code;
}

void CloudDriveManager::handleCallbackRequest(QTcpSocket *socket)
{
    auto found = callbackBuffers_.find(socket);
    if (found == callbackBuffers_.end())
        return;
    found->bytes.append(socket->readAll());
    // The browser's request may arrive in pieces: it is judged once its head
    // is complete (answering earlier would reset a connection still sending).
    const QByteArray &buffer = found->bytes;
    qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        headEnd = buffer.indexOf("\n\n");
    if (headEnd < 0) {
        if (buffer.size() > MaxCallbackRequestBytes) {
            callbackBuffers_.erase(found);
            replyToBrowser(socket, false);
        }
        return;
    }
    const QByteArray requestLine = buffer.left(buffer.indexOf('\n')).trimmed();
    callbackBuffers_.erase(found);

    QString value;
    switch (judgeCallback(requestLine, &value)) {
    case CallbackOutcome::Stray:
        // Another local program, a stale window or the browser's icon
        // request: refused, and the listener waits on for the real answer.
        qInfo() << "[Cloud] 로그인 응답이 아닌 요청을 거절함";
        replyToBrowser(socket, false);
        return;
    case CallbackOutcome::Refused:
        replyToBrowser(socket, false);
        closeCallbackServer();
        pending_ = {};
        qInfo().noquote() << "[Cloud] 로그인 거부됨:" << value.left(64);
        Q_EMIT error(QStringLiteral("로그인이 취소되었습니다 (%1)").arg(value.left(64)));
        return;
    case CallbackOutcome::Failed:
        replyToBrowser(socket, false);
        closeCallbackServer();
        pending_.state.clear();
        Q_EMIT error(QStringLiteral("로그인 응답에 인증 코드가 없습니다"));
        return;
    case CallbackOutcome::Code:
        replyToBrowser(socket, true);
        closeCallbackServer();
        pending_.state.clear(); // one answer per start
        exchangeCode(pending_.provider, value);
        return;
    }
}

void CloudDriveManager::replyToBrowser(QTcpSocket *socket, bool success)
{
    socket->write(success ? kSuccessPage : kFailurePage);
    socket->flush();
    socket->disconnectFromHost();
}

void CloudDriveManager::exchangeCode(Provider p, const QString &code)
{
    // The verifier of the start that produced the code; used once.
    const QString verifier = pending_.provider == p ? pending_.verifier : QString();
    pending_ = {};
    QueryItems items{{QStringLiteral("client_id"), clientIdOf(p)},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("redirect_uri"), redirectUri()},
                     {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}};
    if (!verifier.isEmpty())
        items.append({QStringLiteral("code_verifier"), verifier});
    requestTokens(p, items, [this, p](bool ok, bool, const QString &reason) {
        if (!ok) {
            Q_EMIT error(QStringLiteral("%1 로그인 실패: %2").arg(providerName(p), reason));
            return;
        }
        qInfo().noquote() << "[Cloud] 로그인 완료:" << providerName(p);
        Q_EMIT authenticated(p);
    });
}

void CloudDriveManager::requestTokens(Provider p, const QueryItems &items, const TokenAnswer &done)
{
    const QUrl endpoint = tokenEndpoint(p);
    if (endpoint.isEmpty()) {
        done(false, false, QStringLiteral("토큰 주소 설정이 올바르지 않습니다"));
        return;
    }
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // The form carries the sign-in code and its verifier, or the refresh token.
    GuardedNetworkAccess::markSecret(request);
    QNetworkReply *reply = network_->post(request, encodedQuery(items).toUtf8());
    connect(reply, &QNetworkReply::finished, this, [this, p, reply, done] { onTokenReply(p, reply, done); });
}

void CloudDriveManager::onTokenReply(Provider p, QNetworkReply *reply, const TokenAnswer &done)
{
    reply->deleteLater();
    const TokenReply body = readTokenReply(reply->readAll());
    const QString &access = body.access;
    if (reply->error() != QNetworkReply::NoError || access.isEmpty()) {
        // The tokens held so far stay: a refused exchange or renewal must not
        // sign the user out of a working session.
        QString reason = body.error;
        if (reason.isEmpty())
            reason = reply->error() != QNetworkReply::NoError ? networkErrorText(reply)
                                                              : QStringLiteral("토큰이 없는 응답");
        qWarning().noquote() << "[Cloud] 토큰 요청 실패:" << providerName(p) << reason.left(120);
        // The service's own "no" (400, or 401 for the client) says the grant
        // is dead; anything else (no answer, a server fault) may pass.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        done(false, status == 400 || status == 401, reason.left(200));
        return;
    }
    Tokens &tokens = tokensOf(p);
    tokens.changed = true;
    tokens.access = access;
    // A renewal may leave the refresh token out: the old one stays valid then.
    const QString &refresh = body.refresh;
    if (!refresh.isEmpty())
        tokens.refresh = refresh;
    storeTokens(p);
    done(true, false, {});
}

CloudDriveManager::TokenReply CloudDriveManager::readTokenReply(const QByteArray &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    return {object.value(QStringLiteral("access_token")).toString(),
            object.value(QStringLiteral("refresh_token")).toString(), object.value(QStringLiteral("error")).toString()};
}

void CloudDriveManager::storeTokens(Provider p)
{
    const Tokens &tokens = tokensOf(p);
    auto report = [this](const SecretStore::Result &result) {
        if (!result.ok)
            Q_EMIT error(result.error);
    };
    secrets_->write(accessKeyOf(p), tokens.access, this, report);
    if (tokens.refresh.isEmpty())
        secrets_->remove(refreshKeyOf(p), this, report);
    else
        secrets_->write(refreshKeyOf(p), tokens.refresh, this, report);
}

void CloudDriveManager::refreshAccessToken(Provider p, const std::function<void(Renewal)> &done)
{
    const QString refresh = tokensOf(p).refresh;
    if (refresh.isEmpty()) {
        done(Renewal::Refused);
        return;
    }
    qInfo().noquote() << "[Cloud] 접근 토큰 갱신:" << providerName(p);
    const QueryItems items{{QStringLiteral("client_id"), clientIdOf(p)},
                           {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                           {QStringLiteral("refresh_token"), refresh}};
    requestTokens(p, items, [this, p, done](bool ok, bool refused, const QString &reason) {
        if (ok) {
            done(Renewal::Renewed);
        } else if (refused) {
            done(Renewal::Refused);
        } else {
            Q_EMIT error(QStringLiteral("%1 토큰 갱신 실패: %2").arg(providerName(p), reason));
            done(Renewal::Failed);
        }
    });
}

void CloudDriveManager::logout(Provider p)
{
    forgetTokens(p);
    qInfo().noquote() << "[Cloud] 로그아웃:" << providerName(p);
}

void CloudDriveManager::forgetTokens(Provider p)
{
    Tokens &tokens = tokensOf(p);
    tokens.access.clear();
    tokens.refresh.clear();
    tokens.changed = true;
    secrets_->remove(accessKeyOf(p));
    secrets_->remove(refreshKeyOf(p));
}

// --- Listing ---------------------------------------------------------------

void CloudDriveManager::listFiles(Provider p, const QString &folderId)
{
    if (!tokensLoaded()) {
        waitingForTokens_.append([this, p, folderId, generation = listingGeneration_] {
            if (!cancelledSince(generation))
                listFiles(p, folderId);
        });
        return;
    }
    const QUrl first = firstPage(p, folderId);
    if (first.isEmpty())
        return; // told why
    auto run = std::make_shared<ListingRun>();
    run->provider = p;
    run->generation = listingGeneration_;
    run->deadline = QDeadlineTimer(timing_.listingDeadlineMs);
    run->firstPage = first;
    requestPage(run, first);
}

void CloudDriveManager::cancelListings()
{
    ++listingGeneration_;
    const QList<QPointer<QNetworkReply>> replies = std::exchange(listingReplies_, {});
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply)
            reply->abort(); // its answer is dropped: it began before the cancel
    }
}

QUrl CloudDriveManager::firstPage(Provider p, const QString &folderId)
{
    if (p == GoogleDrive) {
        if (google_.access.isEmpty()) {
            Q_EMIT error(QStringLiteral("Google Drive 인증이 필요합니다"));
            return {};
        }
        if (googleApiBase_.isEmpty()) {
            Q_EMIT error(QStringLiteral("Google Drive 파일 목록 오류: 주소 설정이 올바르지 않습니다"));
            return {};
        }
        // Drive lists what is in the trash too unless told not to.
        const QString media =
            QStringLiteral("(mimeType contains 'video/' or mimeType contains 'audio/') and trashed = false");
        const QString filter = folderId.isEmpty()
                                   ? media
                                   : QStringLiteral("'%1' in parents and %2").arg(driveQueryLiteral(folderId), media);
        // "nextPageToken" is asked for with the files: Drive names only the fields asked for.
        return withQuery(googleApiBase_ + QStringLiteral("/drive/v3/files"),
                         {{QStringLiteral("q"), filter},
                          {QStringLiteral("fields"), QStringLiteral("nextPageToken,files(id,name,mimeType,size)")},
                          {QStringLiteral("pageSize"), QString::number(PageSize)}});
    }
    if (oneDrive_.access.isEmpty()) {
        Q_EMIT error(QStringLiteral("OneDrive 인증이 필요합니다"));
        return {};
    }
    if (graphBase_.isEmpty()) {
        Q_EMIT error(QStringLiteral("OneDrive 파일 목록 오류: 주소 설정이 올바르지 않습니다"));
        return {};
    }
    const QString path = folderId.isEmpty()
                             ? QStringLiteral("/v1.0/me/drive/root/children")
                             : QStringLiteral("/v1.0/me/drive/items/")
                                   + QString::fromLatin1(QUrl::toPercentEncoding(folderId))
                                   + QStringLiteral("/children");
    return withQuery(graphBase_ + path,
                     {{QStringLiteral("$filter"), QStringLiteral("file ne null")},
                      {QStringLiteral("$select"), QStringLiteral("id,name,file,size,@microsoft.graph.downloadUrl")},
                      {QStringLiteral("$top"), QString::number(PageSize)}});
}

QUrl CloudDriveManager::nextPage(const ListingRun &run, const QString &next) const
{
    // Drive: the first page's address with the token it handed back; Graph:
    // the address it named (checked to be its own before it is asked).
    if (run.provider == GoogleDrive)
        return QUrl::fromEncoded(run.firstPage.toEncoded() + "&pageToken=" + QUrl::toPercentEncoding(next, kQueryKeeps),
                                 QUrl::StrictMode);
    return QUrl(next, QUrl::StrictMode);
}

void CloudDriveManager::requestPage(const std::shared_ptr<ListingRun> &run, const QUrl &url)
{
    const Provider p = run->provider;
    const QString prefix = providerName(p) + QStringLiteral(" 파일 목록 오류: ");
    // The access token goes with every page, so every page must be on the
    // drive's own server, whatever the previous page named.
    const QUrl base(p == GoogleDrive ? googleApiBase_ : graphBase_);
    if (!GuardedNetworkAccess::sameOrigin(url, base)) {
        qWarning().noquote() << "[Cloud] 다른 서버를 가리키는 다음 페이지 주소를 따르지 않음:" << redactAddress(url.toString());
        Q_EMIT error(prefix + refusedRedirectText(url, base));
        return;
    }
    if (run->deadline.hasExpired()) {
        Q_EMIT error(prefix + timedOutText());
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + tokensOf(p).access.toUtf8());
    GuardedNetworkAccess::setBodyLimit(request, ReplyLimits::CloudListing);
    request.setTransferTimeout(timing_.listingTimeoutMs);
    // The whole listing, every page of it, ends by its deadline however
    // steadily a drive trickles its bytes.
    GuardedNetworkAccess::setDeadline(request, std::max<qint64>(1, run->deadline.remainingTime()));
    QNetworkReply *reply = network_->get(request);
    listingReplies_.removeAll(nullptr);
    listingReplies_.append(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, run, url] { onPageReply(run, url, reply); });
}

void CloudDriveManager::onPageReply(const std::shared_ptr<ListingRun> &run, const QUrl &url, QNetworkReply *reply)
{
    reply->deleteLater();
    listingReplies_.removeAll(reply);
    const Provider p = run->provider;
    if (tokensOf(p).access.isEmpty() || cancelledSince(run->generation))
        return; // signed out or cancelled while the listing was on its way
    const QString prefix = providerName(p) + QStringLiteral(" 파일 목록 오류: ");
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 401 && !run->retried) {
        // An expired access token: renewed once, then the page asked again.
        run->retried = true;
        refreshAccessToken(p, [this, p, run, url](Renewal renewal) {
            if (cancelledSince(run->generation))
                return;
            if (renewal == Renewal::Failed)
                return; // told already; the tokens may still work once the service answers
            if (renewal == Renewal::Refused) {
                // Nothing can renew this sign-in any more: the account is
                // signed out, so every view shows what the user must do.
                qInfo().noquote() << "[Cloud] 인증 만료, 로그아웃 처리:" << providerName(p);
                forgetTokens(p);
                Q_EMIT sessionExpired(p);
                Q_EMIT error(providerName(p) + QStringLiteral(" 인증이 만료되었습니다. 다시 로그인하세요."));
                return;
            }
            requestPage(run, url);
        });
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        Q_EMIT error(prefix + networkErrorText(reply));
        return;
    }
    // A page of many files takes a while to read: the pool reads it, and
    // the GUI thread only adds the result.
    auto *watcher = new QFutureWatcher<std::optional<Listing>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run, prefix] {
        watcher->deleteLater();
        if (cancelledSince(run->generation))
            return;
        const std::optional<Listing> page = watcher->result();
        if (!page) {
            Q_EMIT error(prefix + unreadableReplyText());
            return;
        }
        run->total += page->total;
        run->entries += page->entries;
        ++run->pages;
        for (const CloudFile &file : page->files) {
            if (run->files.size() >= MaxListedFiles)
                break;
            run->files.append(file);
        }
        // Pages are followed up to the bound; a folder that goes on past it
        // is shown cut, and says so.
        const bool more = !page->next.isEmpty();
        if (more && run->entries < MaxListedFiles && run->pages < MaxListedPages) {
            requestPage(run, nextPage(*run, page->next));
            return;
        }
        Q_EMIT filesListed(run->files, run->provider, run->total, more);
    });
    watcher->setFuture(QtConcurrent::run(readListing, p, reply->readAll(), graphBase_, googleApiBase_));
}

// --- Streaming ---------------------------------------------------------------

void CloudDriveManager::downloadUrl(Provider p, const CloudFile &file)
{
    if (p == OneDrive) {
        // Graph's download address is itself short-lived and pre-authorised.
        Q_EMIT downloadUrlReady(file.downloadUrl, file.name);
        return;
    }
    if (google_.access.isEmpty()) {
        Q_EMIT error(QStringLiteral("Google Drive 인증이 필요합니다"));
        return;
    }
    // The token travels in the request's header, never in the address that
    // the engine shows, logs and keeps in its playlist.
    Q_EMIT downloadUrlReady(file.downloadUrl, file.name, {HttpHeaderFields::bearerAuthorization(google_.access)});
}
