#pragma once

#include "platform/NamedMarker.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;
class QObject;

// Lets several processes of the player cooperate within one user session.
// Exactly one process at a time is the coordinator: it listens on the instance
// socket and receives requests from processes started later, which either hand
// over files to open or announce a new window joining the shared multi-window
// playback session. Two markers tell the other processes whether a coordinator
// lives and whether a multi-window session is active.
//
// Wire format, one request per connection: a signed 32-bit big-endian payload
// length (1 .. 1 MiB), then the payload as a Qt_6_0 big-endian data stream of
// magic 0x514C4950 ("QLIP"), version (qint16 2), type (qint8 1 or 2) and the file
// list. The coordinator answers "OK" only after an installed handler took a
// valid request, and closes the connection in every case.
//
// A peer that has not sent a whole frame within the frame timeout is cut off,
// and at most MaxConnections are served at once; later ones wait in the
// socket's queue until a slot is free, so slow or stuck peers cost bounded
// memory and cannot crowd out a real hand-off for long.
class InstanceCoordinator
{
public:
    struct Message
    {
        enum Type : qint8 { OpenFiles = 1, NewWindow = 2 };
        qint8 type = OpenFiles;
        QStringList files;
    };
    using Handler = std::function<void(const Message &)>;

    static constexpr quint32 Magic = 0x514C4950;
    static constexpr qint16 ProtocolVersion = 2;
    static constexpr qint32 MaxPayloadSize = 0x100000;
    static constexpr int DefaultFrameTimeoutMs = 5000;
    static constexpr int MaxConnections = 16;

    static QString serverName();            // "QuenlarkIPC_v2"
    static QString coordinatorMarkerKey();  // "QuenlarkIPC_v2_Coordinator"
    static QString multiSessionMarkerKey(); // "QuenlarkIPC_v2_MultiSession"
    // Where the instance socket lives: a per-user path in the private runtime
    // folder; empty when there is no such folder.
    static QString serverPath();

    // The server gets `parent` as its Qt parent (the application object).
    explicit InstanceCoordinator(QObject *parent = nullptr);
    ~InstanceCoordinator();

    InstanceCoordinator(const InstanceCoordinator &) = delete;
    InstanceCoordinator &operator=(const InstanceCoordinator &) = delete;

    // Becomes the coordinator; true when this process is (or already was) it.
    bool startCoordinator();
    // Client side: true only when the running coordinator answered "OK".
    // Blocks for up to three waits of timeoutMs each.
    bool sendToRunningInstance(const Message &message, int timeoutMs);
    // True when this process belongs to a multi-window session or any other
    // live process holds the session marker.
    bool isMultiSessionActive();
    // Whether any process (this one included) holds the coordinator marker.
    bool isCoordinatorAlive();
    bool joinMultiSession();
    void setMessageHandler(Handler handler);
    // A connection that has not sent a whole frame by then is closed.
    void setFrameTimeout(int ms) { frameTimeoutMs_ = ms; }

    bool isListening() const { return listening_; }
    // Connections taken from the socket's queue and not yet closed.
    int openConnections() const { return openConnections_; }

    static QByteArray encodeMessage(const Message &message);
    // Validates a payload; `out` is changed only when the result is true.
    static bool decodeMessage(const QByteArray &payload, Message &out);
    // Length prefix followed by the payload.
    static QByteArray frame(const QByteArray &payload);

    enum class FrameStatus { NeedMore, Invalid, Complete };
    // Looks at the bytes received so far on one connection: NeedMore until the
    // frame is whole, Invalid for a length outside 1 .. 1 MiB, Complete with the
    // payload copied into `payload` once all its bytes are there.
    static FrameStatus takeFrame(const QByteArray &buffer, QByteArray &payload);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket, QByteArray &buffer, bool &done);
    void onConnectionClosed();

    QPointer<QLocalServer> server_;
    NamedMarker coordinatorMarker_;
    NamedMarker multiSessionMarker_;
    Handler handler_;
    bool listening_ = false;
    int frameTimeoutMs_ = DefaultFrameTimeoutMs;
    int openConnections_ = 0;
};
