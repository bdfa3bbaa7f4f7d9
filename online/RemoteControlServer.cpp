/*
 * Serves a small HTTP remote control over TCP. Each connection is buffered until its request head
 * is complete, then answered with the control page, a status JSON or a player command, and closed.
 * The token from readToken gates every /api/ path. Wrong tokens are counted per peer address in
 * offenders_, and reserveTurn turns repeated failures into growing delays or dropped connections.
 * unanswered_, heldByPeer_ and buffers_ track connections still waiting for an answer, so a full
 * server can shed the oldest connection of the busiest address. Without a command handler every
 * command answers 503, and without a status provider status is a default Status.
 */
#include "online/RemoteControlServer.h"

#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>

namespace {

const QByteArray kJson = "application/json";
const QByteArray kHtml = "text/html; charset=utf-8";
const QByteArray kOk = "{\"ok\":true}";
const QByteArray kNotOk = "{\"ok\":false}";
// Object name of the per-connection request timer, so serveAfter can find it among the socket's
// children and stop it.
const char *const kRequestTimeoutName = "requestTimeout";
// Addresses remembered for the wrong-token slow-down before old ones go.
constexpr qsizetype kMaxOffenders = 4096;

QString newToken()
{
    // Eight 32-bit words from the system generator give 32 bytes, which become a 64-character hex
    // string.
    std::array<quint32, 8> words; // 256 bits
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words.data()), int(sizeof(words))).toHex());
}

// Length of the request head (request line and headers) with the blank line
// that ends it, or -1 while incomplete.
qsizetype headEnd(const QByteArray &bytes)
{
    // Whichever blank line comes first ends the head. For "GET / HTTP/1.1\r\n\r\n" the CRLF pair
    // is at 14, so the length is 18. A bare "\n\n" at position p gives p + 2.
    const qsizetype crlf = bytes.indexOf("\r\n\r\n");
    const qsizetype lf = bytes.indexOf("\n\n");
    if (crlf < 0)
        return lf < 0 ? -1 : lf + 2;
    return lf < 0 || crlf < lf ? crlf + 4 : lf + 2;
}

// A head handed over without its closing blank line may end in the carriage
// return of that line, which is not bare.
bool hasBareCarriageReturn(const QByteArray &head)
{
    // The last byte is skipped, so a head cut just after the final "\r" of its blank line passes;
    // "GET /\rX" is refused because "X" follows the carriage return.
    for (qsizetype at = head.indexOf('\r'); at >= 0; at = head.indexOf('\r', at + 1)) {
        if (at + 1 < head.size() && head.at(at + 1) != '\n')
            return true;
    }
    return false;
}

double oneDecimal(double value)
{
    // Rounds to tenths, for example 12.345 becomes 123.45, then 123, then 12.3. NaN and infinities
    // become 0 so the JSON always holds a number.
    return std::isfinite(value) ? std::round(value * 10.0) / 10.0 : 0.0;
}

// Sections of "/api/volume/70" are "", "api", "volume" and "70". Anything after a further slash
// stays attached, so "/api/seek/1/2" gives "1/2", which fails to parse.
QString argumentText(const QString &target)
{
    // Everything after the third '/': "/api/volume/70" -> "70".
    return target.section(QLatin1Char('/'), 3);
}

} // namespace

RemoteControlServer::RemoteControlServer(const QString &token, QObject *parent)
    : QObject(parent)
    , server_(new QTcpServer(this))
    , token_(token)
{
    connect(server_, &QTcpServer::newConnection, this, &RemoteControlServer::onNewConnection);
    // The clock is the time base for every lastFailureMs and nextTurnMs kept for throttling.
    clock_.start();
}

RemoteControlServer::~RemoteControlServer() = default;

bool RemoteControlServer::listen(quint16 port, const QHostAddress &address)
{
    // An existing listener is kept as it is: a second call with another port or address still
    // returns true without rebinding.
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

// Every caller waiting during one read gets the same answer. A caller whose context was destroyed
// in the meantime is silently skipped.
void RemoteControlServer::readToken(QObject *context, TokenCallback done)
{
    struct Waiting
    {
        QPointer<QObject> context;
        TokenCallback done;
    };
    // One store and one read at a time for the whole process.
    static SecretStore *secrets = nullptr;
    static QList<Waiting> waiting;
    waiting.append({context, std::move(done)});
    if (waiting.size() > 1)
        return; // answered with the read under way
    if (!secrets)
        secrets = new SecretStore(QCoreApplication::instance());
    const auto answer = [](const QString &token, const QString &error) {
        // The list is emptied before any callback runs, so a callback that calls readToken again
        // starts a fresh read instead of joining the finished one.
        const QList<Waiting> answered = std::move(waiting);
        waiting.clear();
        for (const Waiting &w : answered) {
            if (w.context)
                w.done(token, error);
        }
    };
    secrets->read(SecretStore::RemoteToken, secrets, [answer](const SecretStore::Result &read) {
        // A failed read passes its error on, and a stored token is returned as is. Only a
        // successful read of an empty value makes and stores a new token.
        if (!read.ok || !read.value.isEmpty()) {
            answer(read.value, read.error);
            return;
        }
        const QString token = newToken();
        secrets->write(SecretStore::RemoteToken, token, secrets, [answer, token](const SecretStore::Result &written) {
            // A failed write answers with an empty token and the store's error, so the new token
            // is never used unless it was kept.
            answer(written.ok ? token : QString(), written.error);
        });
    });
}

QString RemoteControlServer::tokenUnavailableNotice(const QString &error)
{
    return QStringLiteral("⚠ 리모컨 페어링 정보를 키링에 보관하지 못해 리모컨 서버를 시작할 수 없습니다: %1").arg(error);
}

QString RemoteControlServer::pairingAddress(const QString &host, quint16 port, const QString &token)
{
    // A token made by newToken is hex digits, which need no escaping in the query.
    return QStringLiteral("http://%1:%2/?token=%3").arg(host).arg(port).arg(token);
}

QStringList RemoteControlServer::pairingAddresses(const QString &token, quint16 port)
{
    QStringList addresses;
    // Only interfaces that are up, running and not loopback are used, and only their IPv4
    // addresses. The list is empty when the machine has none, and duplicates are dropped.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback())
                continue;
            const QString address = pairingAddress(ip.toString(), port, token);
            if (!addresses.contains(address))
                addresses << address;
        }
    }
    return addresses;
}

bool RemoteControlServer::tokenMatches(const QString &expected, const QString &presented)
{
    // With no token configured every /api/ request is refused, whatever is presented.
    if (expected.isEmpty())
        return false;
    // Comparing fixed-length digests hides both the length and the position
    // of the first difference.
    const QByteArray a = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(presented.toUtf8(), QCryptographicHash::Sha256);
    // Both digests are 32 bytes, so the loop visits every byte and ORs all differences together
    // instead of stopping at the first one.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

QByteArray RemoteControlServer::response(int status, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray reason;
    switch (status) {
    case 200: reason = "OK"; break;
    case 400: reason = "Bad Request"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 503: reason = "Service Unavailable"; break;
    // Statuses not listed still produce a valid status line, with the generic reason "Error".
    default: reason = "Error"; break;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n"; // bytes, not characters
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

QByteArray RemoteControlServer::methodNotAllowed(const QByteArray &allowed)
{
    QByteArray reply = response(405, kJson, kNotOk);
    // The Allow header goes just before the Connection line, inside the head. The body is kNotOk,
    // so the searched text appears only once.
    reply.insert(reply.indexOf("Connection: close"), "Allow: " + allowed + "\r\n");
    return reply;
}

QByteArray RemoteControlServer::statusJson(const Status &status)
{
    QJsonObject object;
    object.insert(QStringLiteral("pos"), oneDecimal(status.position));
    object.insert(QStringLiteral("dur"), oneDecimal(status.duration));
    object.insert(QStringLiteral("paused"), status.paused);
    object.insert(QStringLiteral("vol"), status.volume);
    object.insert(QStringLiteral("title"), status.title);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray RemoteControlServer::controlPage()
{
    // Static: the token never appears in the page. The script takes it from
    // the page's own address and adds it to the buttons and status calls; all
    // texts from the player are set with textContent.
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
        "var k=new URLSearchParams(location.search).get('token')||'';"
        "function u(p){return p+'?token='+encodeURIComponent(k);}"
        "document.querySelectorAll('a.b').forEach(function(a){a.setAttribute('href',u(a.getAttribute('href')));});"
        "var s=document.getElementById('s');"
        "function f(t){t=Math.floor(t);var x=t%60;return Math.floor(t/60)+':'+(x<10?'0':'')+x;}"
        "setInterval(function(){fetch(u('/api/status')).then(function(r){"
        "if(r.status===403){s.textContent='연결 거부: PC 설정에 표시된 리모컨 주소로 접속하세요.';throw 0;}"
        "return r.json();}).then(function(d){"
        "s.textContent=(d.paused?'⏸ ':'▶ ')+d.title+' | '+f(d.pos)+' / '+f(d.dur)+' | 볼륨 '+d.vol+'%';"
        "}).catch(function(){});},1000);"
        "</script></body></html>");
}

std::optional<double> RemoteControlServer::seekArgument(const QString &target)
{
    bool ok = false;
    const double value = argumentText(target).toDouble(&ok);
    if (!ok || !std::isfinite(value)) // "nan" and "inf" parse but are no position
        return std::nullopt;
    // Negative and out-of-range positions are passed through unchanged; the command handler
    // decides what they mean.
    return value;
}

std::optional<int> RemoteControlServer::volumeArgument(const QString &target)
{
    bool ok = false;
    const qlonglong value = argumentText(target).toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // Values are clamped, not refused: "0" or "-5" give 0, and "250" gives 200. Text that is not a
    // base-10 integer, or that overflows a qlonglong, gives nothing and so a 400.
    if (value < 1)
        return 0;
    return int(std::min<qlonglong>(value, 200));
}

QByteArray RemoteControlServer::answer(const QByteArray &requestHead)
{
    // A carriage return that does not end a line is refused, as HTTP asks: a
    // client or proxy may read the line differently from how it is served.
    if (hasBareCarriageReturn(requestHead))
        return response(400, kJson, kNotOk);
    // Only the request line is read. Headers, including any Host or Cookie, play no part in the
    // answer.
    qsizetype lineEnd = requestHead.indexOf('\n');
    if (lineEnd < 0)
        lineEnd = requestHead.size();
    const QString requestLine = QString::fromUtf8(requestHead.left(lineEnd)).remove(QLatin1Char('\r'));
    // Only reading methods are served: a page elsewhere can send a phone's
    // browser here with a form, and nothing here needs another method.
    const QString method = requestLine.section(QLatin1Char(' '), 0, 0);
    if (method == QLatin1String("HEAD")) {
        // The answer GET would give, without its body; it never drives the player.
        headOnly_ = true;
        // The HEAD request is answered as a GET with headOnly_ set, so runCommand refuses
        // commands. The answer is cut after its blank line, keeping the Content-Length of the body
        // it would have had.
        const QByteArray reply = answer("GET" + requestHead.mid(method.size()));
        headOnly_ = false;
        return reply.left(reply.indexOf("\r\n\r\n") + 4);
    }
    if (method != QLatin1String("GET"))
        return methodNotAllowed("GET, HEAD");
    // The target is the second field.
    QString target = requestLine.section(QLatin1Char(' '), 1, 1);
    QString query;
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        query = target.mid(question + 1);
        target.truncate(question);
    }

    // Every non-/api/ target, "/" or anything else, gets the control page without a token check.
    if (!target.startsWith(QLatin1String("/api/")))
        return response(200, kHtml, controlPage());

    const QString presented = QUrlQuery(query).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    // The token is checked before routing, so an unknown /api/ path with a wrong token answers
    // 403, not 404.
    if (!tokenMatches(token_, presented))
        return response(403, kJson, kNotOk);

    if (target == QLatin1String("/api/status"))
        return response(200, kJson, statusJson(statusProvider_ ? statusProvider_() : Status{}));
    if (target == QLatin1String("/api/play"))
        return runCommand(Command::Play, 0);
    if (target == QLatin1String("/api/pause"))
        return runCommand(Command::Pause, 0);
    if (target == QLatin1String("/api/toggle"))
        return runCommand(Command::Toggle, 0);
    if (target == QLatin1String("/api/next"))
        return runCommand(Command::Next, 0);
    if (target == QLatin1String("/api/prev"))
        return runCommand(Command::Prev, 0);
    if (target.startsWith(QLatin1String("/api/seek/"))) {
        const std::optional<double> seconds = seekArgument(target);
        return seconds ? runCommand(Command::Seek, *seconds) : response(400, kJson, kNotOk);
    }
    if (target.startsWith(QLatin1String("/api/volume/"))) {
        const std::optional<int> volume = volumeArgument(target);
        return volume ? runCommand(Command::Volume, *volume) : response(400, kJson, kNotOk);
    }
    return response(404, kJson, kNotOk); // an /api/ path that names nothing
}

QByteArray RemoteControlServer::runCommand(Command command, double argument)
{
    // A HEAD for a command path gets 405 naming only GET, so the player never acts on it.
    if (headOnly_)
        return methodNotAllowed("GET");
    // A missing handler and a handler that returns false both answer 503.
    if (!commandHandler_ || !commandHandler_(command, argument))
        return response(503, kJson, kNotOk);
    return response(200, kJson, kOk);
}

void RemoteControlServer::onNewConnection()
{
    // The loop drains every pending connection, because one newConnection signal may stand for
    // several.
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        const QHostAddress peer = peerOf(socket);
        // Connections are dropped until there is room or nothing more can be dropped. In the
        // second case the newcomer is still taken.
        while (unanswered_.size() >= MaxConnections && dropConnectionForRoom(peer)) {
        }
        // arrivals_ grows with every connection, so a smaller arrival number always means an older
        // connection.
        unanswered_.insert(socket, {++arrivals_, peer});
        ++heldByPeer_[peer];
        buffers_.insert(socket, QByteArray());
        // Whoever holds a connection open without finishing a request loses it.
        auto *timeout = new QTimer(socket);
        timeout->setObjectName(kRequestTimeoutName);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timeout->start(requestTimeoutMs_);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Every way a socket ends (timeout, abort, disconnect, drop) passes here, which keeps
        // buffers_, unanswered_ and heldByPeer_ in step.
        connect(socket, &QObject::destroyed, this, [this, socket] {
            buffers_.remove(socket);
            forgetConnection(socket);
        });
        // Data may already be waiting before readyRead was connected, and no further signal would
        // announce it.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

bool RemoteControlServer::dropConnectionForRoom(const QHostAddress &newcomer)
{
    // The address holding the most gives way; the newcomer's own address
    // first among equals, so a flood pushes out only itself.
    QHostAddress victim;
    int most = 0;
    for (auto it = heldByPeer_.cbegin(); it != heldByPeer_.cend(); ++it) {
        // For example, with A holding 3, B holding 3 and the newcomer from B, B is chosen. With A
        // holding 1 and B holding 5, B is chosen whoever arrives.
        if (it.value() > most || (it.value() == most && it.key() == newcomer)) {
            victim = it.key();
            most = it.value();
        }
    }
    auto oldest = unanswered_.end();
    for (auto it = unanswered_.begin(); it != unanswered_.end(); ++it) {
        if (it->peer == victim && (oldest == unanswered_.end() || it->arrival < oldest->arrival))
            oldest = it;
    }
    // With heldByPeer_ empty the victim stays a null address and matches nothing. The false return
    // ends the caller's loop.
    if (oldest == unanswered_.end())
        return false;
    QTcpSocket *socket = oldest.key();
    forgetConnection(socket);
    buffers_.remove(socket);
    socket->abort();
    socket->deleteLater();
    return true;
}

// A second call for the same socket finds nothing and does nothing, so finish and the destroyed
// handler may both call it.
void RemoteControlServer::forgetConnection(QTcpSocket *socket)
{
    const auto it = unanswered_.find(socket);
    if (it == unanswered_.end())
        return;
    const auto count = heldByPeer_.find(it->peer);
    // An address is erased at zero, so heldByPeer_ only ever holds addresses with at least one
    // unanswered connection.
    if (count != heldByPeer_.end() && --count.value() <= 0)
        heldByPeer_.erase(count);
    unanswered_.erase(it);
}

void RemoteControlServer::onReadyRead(QTcpSocket *socket)
{
    auto it = buffers_.find(socket);
    // buffers_ loses a socket's entry once its head is complete, so later bytes are only drained,
    // never parsed.
    if (it == buffers_.end()) {
        socket->readAll(); // already answered; drain what the client still sends
        return;
    }
    // Reading at most the remaining room keeps the buffer at or below MaxRequestBytes. A full
    // buffer without a blank line is dropped below.
    it->append(socket->read(MaxRequestBytes - it->size()));
    const qsizetype end = headEnd(*it);
    if (end < 0) {
        if (it->size() >= MaxRequestBytes) {
            buffers_.erase(it);
            socket->abort();
            socket->deleteLater();
        }
        return; // wait for the rest of a request that arrives in pieces
    }
    const QByteArray head = it->left(end);
    buffers_.erase(it);
    socket->readAll(); // a body is not looked at
    const QHostAddress peer = peerOf(socket);
    // -1 drops the connection, 0 serves it now, and a positive value delays it by that many
    // milliseconds.
    const qint64 delay = reserveTurn(peer);
    if (delay < 0) {
        socket->abort();
        socket->deleteLater();
    } else if (delay == 0) {
        serve(socket, peer, head);
    } else {
        serveAfter(socket, peer, head, delay);
    }
}

int RemoteControlServer::waitingRequests() const
{
    // This is the total over every address of requests delayed by reserveTurn and not yet
    // released.
    int waiting = 0;
    for (const Offender &offender : offenders_)
        waiting += offender.waiting;
    return waiting;
}

QHostAddress RemoteControlServer::peerOf(const QTcpSocket *socket)
{
    // One address whether it arrives over IPv4 or as an IPv4-mapped IPv6 one.
    const QHostAddress address = socket->peerAddress();
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

qint64 RemoteControlServer::reserveTurn(const QHostAddress &peer)
{
    const auto it = offenders_.find(peer);
    if (it == offenders_.end())
        return 0;
    const qint64 now = clock_.elapsed();
    // An entry is forgotten only when nothing of it is waiting and its last failure is older than
    // forgetMs.
    if (it->waiting == 0 && now - it->lastFailureMs > throttle_.forgetMs) {
        offenders_.erase(it);
        return 0;
    }
    const int excess = it->failures - throttle_.freeFailures;
    if (excess < 0)
        return 0;
    if (it->waiting >= throttle_.maxWaiting)
        return -1;
    // The delay doubles per failure beyond the free ones. With firstDelayMs 500 and excess 2 it is
    // 2000 ms, capped at maxDelayMs. The shift is capped at 20 so it never overflows.
    const qint64 delay = std::min<qint64>(qint64(throttle_.firstDelayMs) << std::min(excess, 20),
                                          throttle_.maxDelayMs);
    // Turns queue behind each other: two requests at time 0 with a 1000 ms delay get turns at 1000
    // and 2000.
    const qint64 turn = std::max(now, it->nextTurnMs) + delay;
    it->nextTurnMs = turn;
    ++it->waiting;
    return turn - now;
}

void RemoteControlServer::serveAfter(QTcpSocket *socket, const QHostAddress &peer, const QByteArray &head,
                                     qint64 delayMs)
{
    // The request head is whole, so the slow-request timeout no longer applies.
    if (auto *timeout = socket->findChild<QTimer *>(kRequestTimeoutName))
        timeout->stop();
    // The shared flag makes waiting drop exactly once, whether the timer fires first or the socket
    // is destroyed first.
    auto held = std::make_shared<bool>(true);
    auto release = [this, peer, held] {
        if (!*held)
            return;
        *held = false;
        const auto it = offenders_.find(peer);
        if (it != offenders_.end())
            --it->waiting;
    };
    // A client that gives up while waiting frees its place as well.
    connect(socket, &QObject::destroyed, this, release);
    // The timer's context is the socket, so it never fires after the socket is gone. The state
    // check covers a client that has disconnected but whose socket is not yet deleted.
    QTimer::singleShot(delayMs, socket, [this, socket, peer, head, release] {
        release();
        if (socket->state() == QAbstractSocket::ConnectedState)
            serve(socket, peer, head);
    });
}

void RemoteControlServer::serve(QTcpSocket *socket, const QHostAddress &peer, const QByteArray &head)
{
    const QByteArray reply = answer(head);
    // The answer is recorded before finish, so the throttle state is already updated when the
    // client sees the reply.
    recordAnswer(peer, head, reply);
    finish(socket, reply);
}

void RemoteControlServer::recordAnswer(const QHostAddress &peer, const QByteArray &head, const QByteArray &reply)
{
    // Bytes 9 to 11 of the status line are the status code. A HEAD reply starts the same way and
    // is counted alike.
    const int status = reply.mid(9, 3).toInt(); // "HTTP/1.1 403 ..."
    if (status == 403) {
        Offender &offender = offenders_[peer];
        ++offender.failures;
        offender.lastFailureMs = clock_.elapsed();
        // The warning is logged once per run of failures, when the count first reaches the free
        // allowance.
        if (offender.failures == throttle_.freeFailures)
            qWarning().noquote() << "[Remote] 잘못된 토큰이 반복되어 이 주소의 응답을 늦춥니다:" << peer.toString();
        // Each new offender may push the table over the limit; forgetOffenders trims it back where
        // it can.
        if (offenders_.size() > kMaxOffenders)
            forgetOffenders();
        return;
    }
    // A command or status answered under /api/ means the token was right.
    const QByteArray target = head.left(head.indexOf('\n')).split(' ').value(1);
    // Only a 200 under /api/ proves the token, because the page is served without one. A success
    // resets failures but keeps nextTurnMs and waiting.
    if (status == 200 && target.startsWith("/api/")) {
        const auto it = offenders_.find(peer);
        if (it != offenders_.end())
            it->failures = 0;
    }
}

void RemoteControlServer::forgetOffenders()
{
    // First the addresses that went quiet, then those not slowed down yet;
    // addresses with requests waiting are always kept.
    const qint64 now = clock_.elapsed();
    // Addresses with requests waiting are never removed, so the table can stay above kMaxOffenders
    // while they wait.
    offenders_.removeIf([&](const auto &entry) {
        return entry.value().waiting == 0 && now - entry.value().lastFailureMs > throttle_.forgetMs;
    });
    if (offenders_.size() > kMaxOffenders) {
        offenders_.removeIf([&](const auto &entry) {
            return entry.value().waiting == 0 && entry.value().failures < throttle_.freeFailures;
        });
    }
}

void RemoteControlServer::finish(QTcpSocket *socket, const QByteArray &reply)
{
    // The connection leaves the unanswered maps first, freeing its place for the room count at
    // once.
    forgetConnection(socket);
    socket->write(reply);
    socket->flush();
    socket->disconnectFromHost();
    // A socket already closed is deleted here. Otherwise the disconnected connection made in
    // onNewConnection deletes it once the reply is sent.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}
