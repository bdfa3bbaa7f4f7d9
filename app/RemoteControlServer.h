#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QTcpServer;
class QTcpSocket;

// The phone remote control: a small HTTP server with a control page at "/",
// commands under "/api/" and a JSON status. Only paired devices may use it: a
// device that opens the page without a pairing asks the user at the computer
// (pairingRequested), and once the user allows it the device gets a random
// token as a cookie. The player keeps only the tokens' SHA-256 hashes.
class RemoteControlServer : public QObject
{
    Q_OBJECT
public:
    enum class Command { Play, Pause, Toggle, Next, Prev, Seek, Volume };
    Q_ENUM(Command)

    struct Status
    {
        double position = 0.0;
        double duration = 0.0;
        bool paused = true;
        int volume = 0;
        QString title; // file name without folders
    };

    // A parsed request line and the parts that matter here.
    struct Request
    {
        QString target;     // path without the query
        QString query;      // text after '?', may be empty
        QString token;      // from the cookie or an Authorization: Bearer header
        bool complete = false;
    };

    explicit RemoteControlServer(QObject *parent = nullptr);
    ~RemoteControlServer() override;

    // Listens on every interface (IPv4 and IPv6). Port 7373 in the player;
    // tests pass 0 and read port().
    bool listen(quint16 port, const QHostAddress &address = QHostAddress::Any);
    bool isListening() const;
    quint16 port() const;
    QTcpServer *tcpServer() const { return server_; }

    void setStatusProvider(std::function<Status()> provider) { statusProvider_ = std::move(provider); }

    // The user's answer to a pairing request.
    void approvePairing(const QString &requestId);
    void rejectPairing(const QString &requestId);
    // Forgets every paired device.
    void clearPairings();
    bool isPaired(const QString &token) const;

    // Pure pieces, exposed for tests.
    static Request parseRequest(const QByteArray &bytes);
    static QByteArray response(const QByteArray &contentType, const QByteArray &body, int status = 200,
                               const QList<QByteArray> &extraHeaders = {});
    static QByteArray statusJson(const Status &status);
    static QByteArray controlPage();
    static double seekArgument(const QString &target);
    static int volumeArgument(const QString &target);

Q_SIGNALS:
    void commandReceived(RemoteControlServer::Command command, double argument);
    // A device asks to be paired; answer with approvePairing or rejectPairing.
    void pairingRequested(const QString &requestId, const QString &peerAddress);

private:
    struct PendingPairing
    {
        QString peer;
        QString token;
        enum { Waiting, Approved, Rejected } state = Waiting;
    };

    void onNewConnection();
    void handle(QTcpSocket *socket);
    QByteArray route(const Request &request, const QString &peer);
    QByteArray pairingFlow(const Request &request, const QString &peer);
    void storeHash(const QString &token);
    QStringList storedHashes() const;

    QTcpServer *server_ = nullptr;
    std::function<Status()> statusProvider_;
    QHash<QString, PendingPairing> pending_;
};
