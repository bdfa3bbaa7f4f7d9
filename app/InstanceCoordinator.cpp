#include "app/InstanceCoordinator.h"

#include "platform/LocalPeer.h"
#include "platform/RuntimeDir.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QIODevice>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <memory>

namespace {

constexpr char kReply[] = "OK";

struct Connection
{
    QByteArray buffer;
    bool done = false; // the one request of this connection has been dealt with
};

} // namespace

QString InstanceCoordinator::serverName()
{
    return QStringLiteral("QuenlarkIPC_v2");
}

QString InstanceCoordinator::coordinatorMarkerKey()
{
    return QStringLiteral("QuenlarkIPC_v2_Coordinator");
}

QString InstanceCoordinator::multiSessionMarkerKey()
{
    return QStringLiteral("QuenlarkIPC_v2_MultiSession");
}

QString InstanceCoordinator::serverPath()
{
    return RuntimeDir::filePath(serverName());
}

InstanceCoordinator::InstanceCoordinator(QObject *parent)
    : server_(new QLocalServer(parent))
    , coordinatorMarker_(coordinatorMarkerKey())
    , multiSessionMarker_(multiSessionMarkerKey())
{
    // The socket file is created for this user alone; the folder it lives in is
    // private as well, so other accounts can neither connect nor squat the name.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
}

InstanceCoordinator::~InstanceCoordinator()
{
    if (server_) {
        if (listening_)
            server_->close();
        // Open connections call back into this object, so none of them may
        // outlive it even though the server has a longer-lived Qt parent.
        delete server_.data();
    }
    if (coordinatorMarker_.isAttached())
        coordinatorMarker_.detach();
    if (multiSessionMarker_.isAttached())
        multiSessionMarker_.detach();
}

bool InstanceCoordinator::startCoordinator()
{
    if (listening_)
        return true;
    if (!server_)
        return false;

    if (!coordinatorMarker_.create()) {
        // Attaching and letting go disposes of a marker nobody holds any more;
        // with a live holder the second creation fails again.
        if (coordinatorMarker_.attach())
            coordinatorMarker_.detach();
        if (!coordinatorMarker_.create())
            return false;
    }

    // Holding the marker means no live coordinator exists, so a socket file of
    // that name can only be left over from a process that died.
    const QString path = serverPath();
    if (!path.isEmpty())
        QLocalServer::removeServer(path);
    if (path.isEmpty() || !server_->listen(path)) {
        qWarning().noquote() << "[Instance] coordinator LocalServer 시작 실패:"
                             << (path.isEmpty() ? QStringLiteral("no private runtime folder")
                                                : server_->errorString());
        coordinatorMarker_.detach();
        return false;
    }

    QObject::connect(server_, &QLocalServer::newConnection, server_, [this] { onNewConnection(); });
    listening_ = true;
    qInfo().noquote() << "[Instance] coordinator 시작:" << serverName();
    return true;
}

void InstanceCoordinator::onNewConnection()
{
    // Beyond the limit, connections stay queued (Qt stops accepting once its
    // own queue is full, and the kernel holds the rest) until one closes.
    while (openConnections_ < MaxConnections) {
        QLocalSocket *socket = server_->nextPendingConnection();
        if (!socket)
            break;
        ++openConnections_;
        auto connection = std::make_shared<Connection>();
        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        QObject::connect(timeout, &QTimer::timeout, socket, [socket, connection] {
            if (connection->done)
                return; // its request is being served (perhaps in a nested event loop)
            qWarning().noquote() << "[Instance] 요청을 제때 보내지 않은 연결을 닫음";
            connection->buffer = QByteArray();
            connection->done = true;
            socket->abort();
        });
        timeout->start(frameTimeoutMs_);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, connection] {
            onReadyRead(socket, connection->buffer, connection->done);
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, connection] {
            connection->buffer = QByteArray();
            connection->done = true;
            socket->deleteLater();
        });
        QObject::connect(socket, &QObject::destroyed, server_, [this] { onConnectionClosed(); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket, connection->buffer, connection->done);
    }
}

void InstanceCoordinator::onConnectionClosed()
{
    --openConnections_;
    // A slot is free: take the next queued connection, from the event loop
    // (this runs while a socket is being destroyed).
    if (listening_ && server_)
        QTimer::singleShot(0, server_, [this] { onNewConnection(); });
}

void InstanceCoordinator::onReadyRead(QLocalSocket *socket, QByteArray &buffer, bool &done)
{
    if (done) {
        socket->readAll();
        return;
    }
    buffer.append(socket->readAll());

    QByteArray payload;
    const FrameStatus status = takeFrame(buffer, payload);
    if (status == FrameStatus::NeedMore)
        return;
    done = true;
    buffer = QByteArray();

    // A sender stops waiting after its time-out and sends the request again
    // on a new connection. A busy coordinator that gets to the first copy
    // only after that would serve it twice: a request whose sender has gone
    // is left to the copy the sender is waiting on (or, when it gave up, to
    // nobody, as it told its user).
    if (status == FrameStatus::Complete && LocalPeer::hasHungUp(socket->socketDescriptor())) {
        qInfo().noquote() << "[Instance] 보낸 쪽이 더 기다리지 않는 요청은 건너뜀";
        socket->disconnectFromServer();
        return;
    }

    Message message;
    if (status == FrameStatus::Complete && decodeMessage(payload, message) && handler_) {
        // The handler may run a nested event loop in which the client goes away.
        const QPointer<QLocalSocket> guard(socket);
        handler_(message);
        if (!guard)
            return;
        socket->write(kReply, 2);
        socket->flush();
    }
    socket->disconnectFromServer();
}

InstanceCoordinator::FrameStatus InstanceCoordinator::takeFrame(const QByteArray &buffer,
                                                                QByteArray &payload)
{
    if (buffer.size() < 4)
        return FrameStatus::NeedMore;
    const qint32 length = qFromBigEndian<qint32>(buffer.constData());
    if (length < 1 || length > MaxPayloadSize)
        return FrameStatus::Invalid;
    if (buffer.size() < qsizetype(length) + 4)
        return FrameStatus::NeedMore;
    payload = buffer.mid(4, length);
    return FrameStatus::Complete;
}

QByteArray InstanceCoordinator::encodeMessage(const Message &message)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out.setByteOrder(QDataStream::BigEndian);
    out << quint32(Magic) << qint16(ProtocolVersion) << qint8(message.type) << message.files;
    return bytes;
}

bool InstanceCoordinator::decodeMessage(const QByteArray &payload, Message &out)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    in.setByteOrder(QDataStream::BigEndian);

    quint32 magic = 0;
    qint16 version = 0;
    qint8 type = 0;
    quint32 count = 0;
    in >> magic >> version >> type >> count;
    if (in.status() != QDataStream::Ok || magic != Magic || version != ProtocolVersion
        || (type != Message::OpenFiles && type != Message::NewWindow))
        return false;

    // The list is read element by element rather than with the stream's own
    // list reader, which reserves room for the announced count up front: a
    // forged count near 2^32 would ask for tens of gigabytes. Every element
    // takes at least its 4-byte length, so a count the remaining bytes cannot
    // hold is a list cut short.
    const qint64 remaining = payload.size() - in.device()->pos();
    if (qint64(count) > remaining / 4)
        return false;
    QStringList files;
    files.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString file;
        in >> file;
        if (in.status() != QDataStream::Ok)
            return false;
        files.append(file);
    }

    out.type = type;
    out.files = files;
    return true;
}

QByteArray InstanceCoordinator::frame(const QByteArray &payload)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out.setByteOrder(QDataStream::BigEndian);
    out << qint32(payload.size());
    bytes.append(payload);
    return bytes;
}

bool InstanceCoordinator::sendToRunningInstance(const Message &message, int timeoutMs)
{
    const QString path = serverPath();
    if (path.isEmpty())
        return false;

    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(timeoutMs))
        return false;

    const QByteArray payload = encodeMessage(message);
    if (payload.size() > MaxPayloadSize)
        return false;
    const QByteArray data = frame(payload);
    if (socket.write(data) != data.size())
        return false;

    // A frame the kernel has already taken leaves nothing to wait for; a large
    // one drains in several steps.
    QDeadlineTimer writeDeadline(timeoutMs);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(writeDeadline.remainingTime())))
            return false;
    }

    QDeadlineTimer readDeadline(timeoutMs);
    if (!socket.waitForReadyRead(int(readDeadline.remainingTime())))
        return false;
    QByteArray reply = socket.readAll();
    // "OK" may in principle arrive split; keep reading until the coordinator
    // closes the connection or the time is up.
    while (!reply.contains(kReply) && socket.state() == QLocalSocket::ConnectedState
           && socket.waitForReadyRead(int(readDeadline.remainingTime())))
        reply.append(socket.readAll());
    reply.append(socket.readAll());
    return reply.contains(kReply);
}

namespace {

bool markerIsHeld(const NamedMarker &own, const QString &key)
{
    if (own.isAttached())
        return true;
    NamedMarker probe(key);
    if (probe.attach()) {
        probe.detach();
        return true;
    }
    return false;
}

} // namespace

bool InstanceCoordinator::isMultiSessionActive()
{
    return markerIsHeld(multiSessionMarker_, multiSessionMarkerKey());
}

bool InstanceCoordinator::isCoordinatorAlive()
{
    return markerIsHeld(coordinatorMarker_, coordinatorMarkerKey());
}

bool InstanceCoordinator::joinMultiSession()
{
    if (multiSessionMarker_.isAttached())
        return true;
    if (multiSessionMarker_.create()) {
        qInfo().noquote() << "[Instance] 다중 재생 shared PCM 세션 시작";
        return true;
    }
    if (multiSessionMarker_.attach()) {
        qInfo().noquote() << "[Instance] 기존 다중 재생 shared PCM 세션 참가";
        return true;
    }
    qWarning().noquote() << "[Instance] 다중 재생 marker 연결 실패:" << multiSessionMarker_.errorString();
    return false;
}

void InstanceCoordinator::setMessageHandler(Handler handler)
{
    handler_ = std::move(handler);
}
