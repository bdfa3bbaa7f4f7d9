/*
 * Serves scripted HTTP replies on loopback. onNewConnection registers each accepted socket with an
 * empty Connection. onReadyRead buffers bytes until the headers and the Content-Length body are
 * whole, then parses one request, logs it and emits requestReceived. respond picks a route by
 * method and path (falling back to "*", then 404), applies the authorization check and range
 * handling, and writes the reply. A body leaves in one write, in timed chunks through sendBody,
 * generated as the socket drains through sendGenerated, or held in held_ until releaseHeld; the
 * server closes the connection after it.
 */
#include "LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace quenlark::test {

namespace {

// Keys routes as upper-cased method, a space, then the path, so route("get", "/a") and a GET
// request for /a both map to "GET /a".
QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

// Returns only the text after the status code; an unlisted code still gets a non-empty phrase, so
// the status line keeps three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 206: return "Partial Content";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Sockets are children of the server; their disconnect handlers touch
    // members that are already gone by then, so cut them loose first.
    const QList<QTcpSocket *> sockets = connections_.keys();
    connections_.clear();
    for (QTcpSocket *socket : sockets) {
        // Dropping this object's connections stops the disconnected lambda, which removes from
        // connections_ and calls deleteLater, from running for a socket deleted on the next line.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    server_.close();
}

bool LoopbackHttpServer::start()
{
    // A second call while listening succeeds without rebinding, so the port already handed out
    // stays valid.
    return server_.isListening() || server_.listen(QHostAddress::LocalHost, 0);
}

bool LoopbackHttpServer::start(const QHostAddress &address, quint16 port)
{
    // Only the loopback device: all of 127.0.0.0/8 reaches it.
    if (!address.isLoopback())
        return false;
    return server_.isListening() || server_.listen(address, port);
}

quint16 LoopbackHttpServer::port() const
{
    return server_.serverPort();
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://%1:%2").arg(server_.serverAddress().toString()).arg(port()));
}

void LoopbackHttpServer::route(const QByteArray &method, const QString &path,
                               const Response &response)
{
    // A later route for the same method and path replaces the earlier one.
    routes_.insert(routeKey(method, path), response);
}

void LoopbackHttpServer::route(const QByteArray &method, const QString &path,
                               const QByteArray &body, const QByteArray &contentType)
{
    Response r;
    r.body = body;
    r.contentType = contentType;
    route(method, path, r);
}

void LoopbackHttpServer::clearRoutes()
{
    routes_.clear();
}

void LoopbackHttpServer::serveFolder(const QString &prefix, const QString &folder)
{
    const QDir dir(folder);
    // Each file is read whole during this call, so later changes to the folder are not seen; a
    // file that cannot be opened gets no route.
    for (const QString &name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            route("GET", prefix + name, file.readAll(), "application/octet-stream");
    }
}

void LoopbackHttpServer::onNewConnection()
{
    // Takes every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        // The entry exists before readyRead is connected, so onReadyRead always finds it.
        connections_.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.remove(socket);
            // deleteLater rather than delete, because this runs inside the socket's own signal
            // emission.
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto it = connections_.find(socket);
    // Bytes that arrive after a request was taken are ignored: one request per connection.
    if (it == connections_.end() || it->answered)
        return;
    it->buffer += socket->readAll();

    // Until the blank line that ends the headers arrives, the bytes stay buffered for the next
    // readyRead.
    const int headerEnd = it->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Splits on \n only; the trimmed() calls below remove the \r that each line still carries.
    const QList<QByteArray> lines = it->buffer.left(headerEnd).split('\n');
    if (lines.isEmpty())
        return;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // A request line without at least a method and a target gets no reply and is not logged; the
    // connection is simply dropped.
    if (requestLine.size() < 2) {
        socket->disconnectFromHost();
        return;
    }

    Request request;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // colon > 0 skips lines with no name; a repeated header keeps its last value, and names
        // are lower-cased for lookup.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // No Content-Length means an empty body; with Content-Length: 5 and only 3 body bytes
    // buffered, the method returns and waits for more.
    const qsizetype contentLength = request.headers.value("content-length", "0").toLongLong();
    const QByteArray rest = it->buffer.mid(headerEnd + 4);
    if (rest.size() < contentLength)
        return; // wait for the whole body
    request.body = rest.left(contentLength);

    // The target is a path such as /a?b=1; putting a fixed host in front lets QUrl split it into
    // path and query.
    const QUrl url = QUrl::fromEncoded("http://127.0.0.1" + request.target);
    request.path = url.path();
    request.query = QUrlQuery(url);
    // Set before respond, so further readyRead signals on this socket stop at the check above.
    it->answered = true;

    requests_.append(request);
    Q_EMIT requestReceived(request);
    respond(socket, request);
}

void LoopbackHttpServer::respond(QTcpSocket *socket, const Request &request)
{
    Response response;
    // Exact path first, then the method's "*" route; a GET for /x with only GET * routed gets that
    // reply.
    auto found = routes_.constFind(routeKey(request.method, request.path));
    if (found == routes_.constEnd())
        found = routes_.constFind(routeKey(request.method, QStringLiteral("*")));
    if (found == routes_.constEnd()) {
        response.status = 404;
        response.body = "not found";
        response.contentType = "text/plain";
    } else {
        response = *found;
    }
    // Runs after routing, so a missing or wrong header turns any reply, even the 404, into 401
    // with a Basic challenge; the request is already logged.
    if (!requiredAuthorization_.isEmpty() && request.headers.value("authorization") != requiredAuthorization_) {
        response = Response();
        response.status = 401;
        response.body = "login wanted";
        response.contentType = "text/plain";
        response.headers = {{"WWW-Authenticate", "Basic realm=\"test\""}};
    }
    // Ranges apply only to 200 replies, after the authorization check.
    if (response.ranges && response.status == 200)
        answerRange(request.headers.value("range"), response);

    // The reply may go out later (delayMs), when the client may have gone; the guard is null then
    // and send does nothing.
    QPointer<QTcpSocket> guard(socket);
    // The lambda holds its own copy of the response, so routes changed before a delayed send do
    // not alter it.
    auto send = [this, guard, response, head = request.method == "HEAD"] {
        if (!guard)
            return;
        QByteArray header = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                            + reasonPhrase(response.status) + "\r\n";
        header += "Content-Type: " + response.contentType + "\r\n";
        if (!response.omitContentLength)
            header += "Content-Length: "
                      + QByteArray::number(response.generatedBodyBytes > 0 ? response.generatedBodyBytes
                                                                           : response.body.size())
                      + "\r\n";
        for (const auto &h : response.headers)
            header += h.first + ": " + h.second + "\r\n";
        // Every reply says Connection: close, matching one request per connection.
        header += "Connection: close\r\n\r\n";
        guard->write(header);
        // HEAD gets the same headers, including the length of the body it would have had, but no
        // body.
        if (head) {
            guard->disconnectFromHost();
            return;
        }
        if (response.generatedBodyBytes > 0) {
            sendGenerated(guard, response.body, response.generatedBodyBytes);
            return;
        }
        if (response.holdBody) {
            Response rest = response;
            // Clamped so that a prefix larger than the body sends all of it and leaves an empty
            // rest; a 10-byte body with heldPrefixBytes 4 sends 4 bytes now and keeps 6.
            const qsizetype prefix = std::clamp<qsizetype>(response.heldPrefixBytes, 0, response.body.size());
            guard->write(response.body.left(prefix));
            rest.body = response.body.mid(prefix);
            // Flushed so the client sees the headers and the prefix while the rest waits.
            guard->flush();
            held_.append({guard, rest});
            return;
        }
        sendBody(guard, response.body, response.bodyChunkDelayMs, response.bodyChunkBytes);
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, send);
    else
        send();
}

void LoopbackHttpServer::answerRange(const QByteArray &range, Response &response)
{
    const qsizetype size = response.body.size();
    response.headers.emplaceBack("Accept-Ranges", "bytes");
    if (!range.startsWith("bytes="))
        return;
    // "bytes=10-19" gives the bounds "10" and "19"; "bytes=10-" gives "10" and an empty last,
    // which means to the end.
    const QList<QByteArray> bounds = range.mid(6).split('-');
    bool firstOk = false;
    const qsizetype first = bounds.value(0).toLongLong(&firstOk);
    bool lastOk = false;
    qsizetype last = bounds.value(1).toLongLong(&lastOk);
    // Other forms leave the 200 reply whole, with only Accept-Ranges added: a suffix range such as
    // "bytes=-5" fails on the first number, several ranges make more than two bounds, and last
    // before first is refused.
    if (bounds.size() != 2 || !firstOk || first < 0 || (!lastOk && !bounds.at(1).isEmpty()) || (lastOk && last < first))
        return; // not a simple range: the whole body
    // A start at or past the end cannot be served: 416, with the full size in Content-Range and an
    // empty body.
    if (first >= size) {
        response.status = 416;
        response.headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(size));
        response.body.clear();
        return;
    }
    // A 100-byte body asked for "bytes=90-200" clamps last to 99, giving 206, Content-Range bytes
    // 90-99/100 and 10 bytes.
    last = lastOk ? std::min(last, size - 1) : size - 1;
    response.status = 206;
    response.headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(first) + '-'
                                                      + QByteArray::number(last) + '/' + QByteArray::number(size));
    response.body = response.body.mid(first, last - first + 1);
}

void LoopbackHttpServer::sendBody(QTcpSocket *socket, const QByteArray &body, int chunkDelayMs, qsizetype chunkBytes)
{
    // A chunk size of zero or less becomes 1, so the offset always moves forward.
    chunkBytes = std::max<qsizetype>(1, chunkBytes);
    // With no delay, or a body that fits in one chunk, everything goes out in one write.
    if (chunkDelayMs <= 0 || body.size() <= chunkBytes) {
        socket->write(body);
        socket->disconnectFromHost();
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    // The offset is shared because the lambda is copied into the connection and has to move it
    // forward from tick to tick.
    auto offset = std::make_shared<qsizetype>(0);
    auto timer = new QTimer(this);
    timer->setInterval(chunkDelayMs);
    connect(timer, &QTimer::timeout, this, [guard, body, offset, timer, chunkBytes] {
        // A client that went away ends the chunking; the timer deletes itself.
        if (!guard) {
            timer->deleteLater();
            return;
        }
        // 2500 bytes in 1024-byte chunks take three ticks, writing 1024, 1024 and 452 bytes, and
        // then the disconnect.
        guard->write(body.mid(*offset, chunkBytes));
        *offset += chunkBytes;
        if (*offset >= body.size()) {
            guard->disconnectFromHost();
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void LoopbackHttpServer::sendGenerated(QTcpSocket *socket, const QByteArray &pattern, qint64 size)
{
    // At most this much waits in the socket at a time: more is written only
    // as the client takes it.
    constexpr qint64 kQueued = 1024 * 1024;
    // The piece is at least 64 KiB: the pattern repeated, or 'x's when it is empty. A 10 000-byte
    // pattern repeats seven times, to 70 000 bytes, because six times gives only 60 000.
    QByteArray piece = pattern.isEmpty() ? QByteArray(64 * 1024, 'x') : pattern;
    while (piece.size() < 64 * 1024)
        piece += pattern;
    QPointer<QTcpSocket> guard(socket);
    auto left = std::make_shared<qint64>(size);
    const auto topUp = [this, guard, piece, left] {
        if (!guard || *left <= 0)
            return;
        // Fills the socket's queue up to kQueued and stops; the bytesWritten connection below
        // calls again as the client reads, so memory stays bounded whatever the size.
        while (*left > 0 && guard->state() == QAbstractSocket::ConnectedState && guard->bytesToWrite() < kQueued) {
            // The last write is cut to what is left, so exactly size bytes are sent in total.
            const QByteArray next = piece.left(qsizetype(std::min<qint64>(*left, piece.size())));
            if (guard->write(next) != next.size())
                break;
            *left -= next.size();
            generatedSent_ += next.size();
        }
        // When the body is done or the client is gone, left is set to zero, so later bytesWritten
        // calls return at once.
        if (*left <= 0 || guard->state() != QAbstractSocket::ConnectedState) {
            *left = 0;
            guard->disconnectFromHost();
        }
    };
    // Connected before the first call, so every drain after it tops up again.
    connect(socket, &QTcpSocket::bytesWritten, this, topUp);
    topUp();
}

void LoopbackHttpServer::releaseHeld()
{
    // The list is taken out first and held_ left empty; a socket whose client has left is skipped
    // by the QPointer check, and the rest go out with their own chunk settings.
    const auto held = std::exchange(held_, {});
    for (const auto &entry : held) {
        if (entry.first)
            sendBody(entry.first, entry.second.body, entry.second.bodyChunkDelayMs, entry.second.bodyChunkBytes);
    }
}

} // namespace quenlark::test
