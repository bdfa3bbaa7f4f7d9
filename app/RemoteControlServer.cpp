/*
 * Serves a small HTTP remote control over a QTcpServer: each connection's bytes are buffered on
 * the socket until the header ends, then parsed into a Request, routed, answered once and closed.
 * A request whose token, from a Bearer header or the qltoken cookie, hashes to one kept in the
 * player settings gets the control page, status JSON, or a command emitted through
 * commandReceived. Any other request goes through pairing, which keeps pending_ entries keyed by a
 * random id. /pair/request makes an entry and emits pairingRequested, approvePairing stores the
 * hash of the entry's token, and /pair/status hands that token to the device once as a cookie and
 * drops the entry.
 */
#include "app/RemoteControlServer.h"

#include "engine/SettingsStores.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtDebug>

namespace {

// Bound on one request's buffered bytes; past it the socket is aborted, so a header that never
// ends cannot keep growing the buffer.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;
// Settings key holding the hex SHA-256 hashes of paired tokens; the tokens themselves are not
// written there.
const QString kHashesKey = QStringLiteral("remote/paired_devices");
// Cookie that carries the token: /pair/status sets it and parseRequest reads it back.
const QByteArray kCookieName = "qltoken";

// Hex text of `bytes` random bytes, two characters per byte: 8 gives a 16-character request id, 32
// a 64-character token.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator *generator = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(generator->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// A token's stored form, its UTF-8 bytes hashed with SHA-256 as 64 hex characters; isPaired
// compares these, not the token.
QString hashOf(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

const QByteArray kJson = "application/json";
const QByteArray kHtml = "text/html; charset=utf-8";

// Page for an unpaired browser: its script asks /pair/request for an id and polls /pair/status
// each second. On "approved" it loads the root, which the cookie just set now routes to the
// control page.
QByteArray pairingPage()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"UTF-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>푸레담솔 리모컨</title><style>"
        "body{background:#111;color:#eee;font-family:sans-serif;text-align:center;padding:20px}"
        "h1{color:#4fc3f7}p{color:#aaa}</style></head><body>"
        "<h1>🎵 푸레담솔 리모컨</h1>"
        "<p id=\"s\">PC에서 이 기기의 연결을 허용해 주세요.</p>"
        "<script>"
        "fetch('/pair/request').then(r=>r.json()).then(d=>{"
        "var t=setInterval(()=>{fetch('/pair/status?id='+d.id).then(r=>r.json()).then(s=>{"
        "if(s.state==='approved'){clearInterval(t);location.href='/';}"
        "else if(s.state==='rejected'){clearInterval(t);"
        "document.getElementById('s').textContent='연결이 거부되었습니다.';}"
        "}).catch(()=>{});},1000);}).catch(()=>{});"
        "</script></body></html>");
}

} // namespace

RemoteControlServer::RemoteControlServer(QObject *parent)
    : QObject(parent)
    , server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &RemoteControlServer::onNewConnection);
}

RemoteControlServer::~RemoteControlServer() = default;

// Already listening counts as success, so a second call keeps the first port and address instead
// of failing.
bool RemoteControlServer::listen(quint16 port, const QHostAddress &address)
{
    return server_->isListening() || server_->listen(address, port);
}

bool RemoteControlServer::isListening() const
{
    return server_->isListening();
}

quint16 RemoteControlServer::port() const
{
    return server_->serverPort();
}

// Splits the header at the first blank line; with none yet, complete stays false but the lines so
// far are still parsed. Example: "GET /pair/status?id=ab HTTP/1.1" gives target "/pair/status" and
// query "id=ab". Lines split on '\n' are trimmed, so "\r\n" endings parse too.
RemoteControlServer::Request RemoteControlServer::parseRequest(const QByteArray &bytes)
{
    Request request;
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    request.complete = headerEnd >= 0;
    const QList<QByteArray> lines = bytes.left(headerEnd >= 0 ? headerEnd : bytes.size()).split('\n');
    if (lines.isEmpty())
        return request;
    const QString firstLine = QString::fromUtf8(lines.first()).trimmed();
    const QStringList fields = firstLine.split(QLatin1Char(' '));
    // A first line without a space leaves the target empty, which routes to a page rather than a
    // command.
    QString target = fields.size() > 1 ? fields.at(1) : QString();
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        request.query = target.mid(question + 1);
        target.truncate(question);
    }
    request.target = target;
    // Header names are compared lowercased; a later Authorization or qltoken cookie overrides a
    // token an earlier line set.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "authorization" && value.startsWith("Bearer ")) {
            request.token = QString::fromLatin1(value.mid(7).trimmed());
        } else if (name == "cookie") {
            for (const QByteArray &cookie : value.split(';')) {
                const QByteArray pair = cookie.trimmed();
                // Example: the cookie value "a=1; qltoken=f0" yields the token "f0".
                if (pair.startsWith(kCookieName + '='))
                    request.token = QString::fromLatin1(pair.mid(kCookieName.size() + 1));
            }
        }
    }
    return request;
}

// Every answer closes the connection. Any status other than 200 or 403 is given the reason phrase
// "Bad Request".
QByteArray RemoteControlServer::response(const QByteArray &contentType, const QByteArray &body, int status,
                                         const QList<QByteArray> &extraHeaders)
{
    const QByteArray reason = status == 200 ? "OK" : status == 403 ? "Forbidden" : "Bad Request";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Access-Control-Allow-Origin: *\r\n";
    for (const QByteArray &header : extraHeaders)
        out += header + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

// The JSON is built by hand: double quotes in the title become single quotes so they do not end
// its string. Times get one decimal, so 83.26 seconds is "83.3".
QByteArray RemoteControlServer::statusJson(const Status &status)
{
    QString title = status.title;
    title.replace(QLatin1Char('"'), QLatin1Char('\''));
    return QStringLiteral("{\"pos\":%1,\"dur\":%2,\"paused\":%3,\"vol\":%4,\"title\":\"%5\"}")
        .arg(QString::number(status.position, 'f', 1), QString::number(status.duration, 'f', 1),
             status.paused ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(status.volume)
        .arg(title)
        .toUtf8();
}

// Each button is a link to an /api command, so a tap opens that command's JSON answer. The script
// polls /api/status each second and shows seconds as m:ss, so 125 becomes "2:05".
QByteArray RemoteControlServer::controlPage()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"UTF-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>푸레담솔 리모컨</title><style>"
        "body{background:#111;color:#eee;font-family:sans-serif;text-align:center;padding:20px}"
        "h1{color:#4fc3f7}"
        "a.b{display:inline-block;background:#1a3a5c;color:#4fc3f7;border:1px solid #4fc3f7;"
        "border-radius:8px;padding:16px 28px;margin:8px;font-size:18px;min-width:80px;text-decoration:none}"
        "a.b:active{background:#0d2a4c}.row{margin:12px 0}#s{color:#888;font-size:13px}"
        "</style></head><body><h1>🎵 푸레담솔 리모컨</h1>"
        "<div class=\"row\"><a class=\"b\" href=\"/api/prev\">⏮</a><a class=\"b\" href=\"/api/toggle\">⏯</a>"
        "<a class=\"b\" href=\"/api/next\">⏭</a></div>"
        "<div class=\"row\"><a class=\"b\" href=\"/api/volume/70\">🔉</a><a class=\"b\" href=\"/api/volume/100\">🔊</a>"
        "<a class=\"b\" href=\"/api/volume/130\">🔊+</a></div>"
        "<div id=\"s\">연결됨</div><script>"
        "function f(t){t=Math.floor(t);var s=t%60;return Math.floor(t/60)+':'+(s<10?'0':'')+s;}"
        "setInterval(function(){fetch('/api/status').then(function(r){return r.json();}).then(function(d){"
        "document.getElementById('s').textContent=(d.paused?'⏸ ':'▶ ')+d.title+' | '+f(d.pos)+' / '+f(d.dur)"
        "+' | 볼륨 '+d.vol+'%';}).catch(function(){});},1000);"
        "</script></body></html>");
}

// The argument is everything from the fourth '/' section on: "/api/seek/12.5" gives 12.5, while
// "/api/seek/x" or "/api/seek/1/2" gives 0.
double RemoteControlServer::seekArgument(const QString &target)
{
    bool ok = false;
    const double value = target.section(QLatin1Char('/'), 3).toDouble(&ok);
    return ok ? value : 0.0;
}

// Values that are not integers or are below 1 give 0, and those above 200 are capped:
// "/api/volume/250" gives 200.
int RemoteControlServer::volumeArgument(const QString &target)
{
    bool ok = false;
    const int value = target.section(QLatin1Char('/'), 3).toInt(&ok, 10);
    if (!ok || value < 1)
        return 0;
    return std::min(value, 200);
}

QStringList RemoteControlServer::storedHashes() const
{
    return SettingsStores::player().value(kHashesKey).toStringList();
}

// sync() writes the file before its permissions are narrowed, so the file named by fileName()
// holds the new hash.
void RemoteControlServer::storeHash(const QString &token)
{
    QSettings store = SettingsStores::player();
    QStringList hashes = store.value(kHashesKey).toStringList();
    hashes.append(hashOf(token));
    store.setValue(kHashesKey, hashes);
    store.sync();
    // The store now holds pairing secrets (hashed): keep it private to the user.
    QFile::setPermissions(store.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

// An empty token is never paired, so a request with no cookie or Bearer header always goes to
// pairing. The settings are read on each call.
bool RemoteControlServer::isPaired(const QString &token) const
{
    return !token.isEmpty() && storedHashes().contains(hashOf(token));
}

// Only a waiting request can be approved. The entry stays in pending_ with its token until the
// device polls /pair/status.
void RemoteControlServer::approvePairing(const QString &requestId)
{
    auto it = pending_.find(requestId);
    if (it == pending_.end() || it->state != PendingPairing::Waiting)
        return;
    it->state = PendingPairing::Approved;
    storeHash(it->token);
}

// As with approval, only a waiting request changes, and the entry stays until the device polls and
// learns the answer.
void RemoteControlServer::rejectPairing(const QString &requestId)
{
    auto it = pending_.find(requestId);
    if (it != pending_.end() && it->state == PendingPairing::Waiting)
        it->state = PendingPairing::Rejected;
}

// Forgets every paired device and every pending request, so tokens already handed out no longer
// match and their devices must pair again.
void RemoteControlServer::clearPairings()
{
    QSettings store = SettingsStores::player();
    store.remove(kHashesKey);
    pending_.clear();
}

void RemoteControlServer::onNewConnection()
{
    // Takes every queued connection, since one newConnection signal can stand for several. Each
    // socket deletes itself on disconnect.
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handle(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RemoteControlServer::handle(QTcpSocket *socket)
{
    // Bytes of a header not yet complete wait in the socket's "requestBuffer" property, and each
    // call parses the whole buffer again.
    QByteArray buffer = socket->property("requestBuffer").toByteArray() + socket->readAll();
    if (buffer.size() > kMaxRequestBytes) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    const Request request = parseRequest(buffer);
    if (!request.complete) {
        // Wait for the rest of the header: the pairing cookie lives there.
        socket->setProperty("requestBuffer", buffer);
        return;
    }
    socket->setProperty("requestBuffer", QVariant());
    // Once a request is complete, further bytes no longer call handle, so one connection gets one
    // answer.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    const QString peer = socket->peerAddress().toString();
    socket->write(route(request, peer));
    socket->flush();
    // When disconnectFromHost closes at once, the socket is deleted here; otherwise the
    // disconnected connection deletes it after the written bytes go.
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

// Answers a request without a known token. A peer asking /pair/request again while it has a
// waiting request gets the same id, and /pair/status answers only the address that asked. /api
// paths get 403 and any other path gets the pairing page.
QByteArray RemoteControlServer::pairingFlow(const Request &request, const QString &peer)
{
    if (request.target == QLatin1String("/pair/request")) {
        // One waiting request per device keeps a misbehaving client from
        // flooding the computer with questions.
        for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
            if (it->peer == peer && it->state == PendingPairing::Waiting)
                return response(kJson, QStringLiteral("{\"id\":\"%1\"}").arg(it.key()).toUtf8());
        }
        const QString id = randomHex(8);
        pending_.insert(id, PendingPairing{peer, randomHex(32)});
        Q_EMIT pairingRequested(id, peer);
        return response(kJson, QStringLiteral("{\"id\":\"%1\"}").arg(id).toUtf8());
    }
    if (request.target == QLatin1String("/pair/status")) {
        const QString id = QUrlQuery(request.query).queryItemValue(QStringLiteral("id"));
        auto it = pending_.find(id);
        if (it == pending_.end() || it->peer != peer)
            return response(kJson, "{\"state\":\"unknown\"}");
        if (it->state == PendingPairing::Approved) {
            const QString token = it->token;
            // Erasing the entry hands the token out once: another poll with the same id gets
            // "unknown". Max-Age 31536000 is 365 days of 86400 seconds.
            pending_.erase(it);
            return response(kJson, "{\"state\":\"approved\"}", 200,
                            {"Set-Cookie: " + kCookieName + '=' + token.toLatin1()
                             + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=31536000"});
        }
        if (it->state == PendingPairing::Rejected) {
            pending_.erase(it);
            return response(kJson, "{\"state\":\"rejected\"}");
        }
        return response(kJson, "{\"state\":\"waiting\"}");
    }
    if (request.target.startsWith(QLatin1String("/api/")))
        return response(kJson, QStringLiteral("{\"ok\":false,\"error\":\"페어링 필요\"}").toUtf8(), 403);
    return response(kHtml, pairingPage());
}

// A paired request's command is emitted with its argument (0 for commands that take none) and
// answered {"ok":true}. Unknown paths, "/" among them, get the control page, and without a status
// provider the status is a default Status.
QByteArray RemoteControlServer::route(const Request &request, const QString &peer)
{
    if (!isPaired(request.token))
        return pairingFlow(request, peer);

    static const QByteArray ok = "{\"ok\":true}";
    const QString &target = request.target;
    if (target == QLatin1String("/api/play")) {
        Q_EMIT commandReceived(Command::Play, 0);
    } else if (target == QLatin1String("/api/pause")) {
        Q_EMIT commandReceived(Command::Pause, 0);
    } else if (target == QLatin1String("/api/toggle")) {
        Q_EMIT commandReceived(Command::Toggle, 0);
    } else if (target == QLatin1String("/api/next")) {
        Q_EMIT commandReceived(Command::Next, 0);
    } else if (target == QLatin1String("/api/prev")) {
        Q_EMIT commandReceived(Command::Prev, 0);
    } else if (target.startsWith(QLatin1String("/api/seek/"))) {
        Q_EMIT commandReceived(Command::Seek, seekArgument(target));
    } else if (target.startsWith(QLatin1String("/api/volume/"))) {
        Q_EMIT commandReceived(Command::Volume, volumeArgument(target));
    } else if (target == QLatin1String("/api/status")) {
        return response(kJson, statusJson(statusProvider_ ? statusProvider_() : Status{}));
    } else {
        return response(kHtml, controlPage());
    }
    return response(kJson, ok);
}
