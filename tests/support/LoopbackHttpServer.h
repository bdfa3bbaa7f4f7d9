#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

class QTcpSocket;

namespace quenlark::test {

// A small HTTP/1.1 server on 127.0.0.1 for testing clients of outside web
// services. Routes are scripted per method and path; every request is logged.
// One request per connection; the connection closes after the reply.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // extra headers
        QByteArray contentType = "application/octet-stream";
        int delayMs = 0;          // wait before sending anything
        int bodyChunkDelayMs = 0; // slow body: this many ms between chunks
        qsizetype bodyChunkBytes = 1024; // of this size (1: a server that trickles)
        bool holdBody = false;    // send headers (and heldPrefixBytes of the body), then
                                  // wait for releaseHeld() before sending the rest
        qsizetype heldPrefixBytes = 0;
        bool omitContentLength = false;
        // A body of this many bytes made as the socket drains (`body`
        // repeated, or 'x's), never held whole: a huge or endless answer
        // that costs the test no memory. Content-Length states it unless
        // omitted. The sending stops when the client goes away.
        qint64 generatedBodyBytes = 0;
        // Answers "Range: bytes=first-[last]" with 206 and that part of the
        // body, as a file server does (other requests get the whole body).
        bool ranges = false;
    };

    // A reply that sends the client on to `target`.
    static Response redirect(const QUrl &target, int status = 302)
    {
        Response response;
        response.status = status;
        response.headers = {{"Location", target.toEncoded()}};
        return response;
    }

    struct Request
    {
        QByteArray method;
        QString path;        // path without the query
        QUrlQuery query;
        QByteArray target;   // raw request target
        QMap<QByteArray, QByteArray> headers; // lower-cased names
        QByteArray body;
    };

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1 and an ephemeral port. Returns false on failure.
    bool start();
    // Listens on the given loopback address (any of 127.0.0.x) and port
    // (0: an ephemeral one), for several servers on one port, such as fake
    // devices of one local network. Refuses any other address.
    bool start(const QHostAddress &address, quint16 port);
    quint16 port() const;
    // "http://127.0.0.1:<port>" (or the address given to start)
    QUrl baseUrl() const;

    // The path "*" answers every request of that method no other route takes
    // (a client may shorten a very long path before sending it).
    void route(const QByteArray &method, const QString &path, const Response &response);
    // Convenience for a 200 reply.
    void route(const QByteArray &method, const QString &path, const QByteArray &body,
               const QByteArray &contentType = "application/json");
    void clearRoutes();
    // Routes GET prefix + name to each file of `folder` (not its subfolders).
    void serveFolder(const QString &prefix, const QString &folder);
    // Every request without this "Authorization" value is answered 401, as a
    // server that wants a login (empty: none wanted). Still logged.
    void requireAuthorization(const QByteArray &value) { requiredAuthorization_ = value; }

    QList<Request> requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

    // No connection open, nor waiting to be taken in: every request made so
    // far has been read, logged and answered.
    bool isIdle() const { return connections_.isEmpty() && !server_.hasPendingConnections(); }

    // Sends the held-back bodies of all replies waiting with holdBody.
    void releaseHeld();

    // Bytes of generated bodies handed to the sockets so far.
    qint64 generatedBytesSent() const { return generatedSent_; }

Q_SIGNALS:
    void requestReceived(const quenlark::test::LoopbackHttpServer::Request &request);

private:
    struct Connection
    {
        QByteArray buffer;
        bool answered = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Request &request);
    static void answerRange(const QByteArray &range, Response &response);
    void sendBody(QTcpSocket *socket, const QByteArray &body, int chunkDelayMs, qsizetype chunkBytes);
    void sendGenerated(QTcpSocket *socket, const QByteArray &pattern, qint64 size);

    QTcpServer server_;
    QHash<QString, Response> routes_;
    QByteArray requiredAuthorization_;
    QList<Request> requests_;
    QHash<QTcpSocket *, Connection> connections_;
    QList<QPair<QPointer<QTcpSocket>, Response>> held_;
    qint64 generatedSent_ = 0;
};

} // namespace quenlark::test
