#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

// The phone remote control: a small HTTP server with a control page at "/",
// commands under "/api/" and a JSON status, one answer per connection.
//
// Only GET and HEAD are served (405 otherwise, and a HEAD request never runs
// a command); an /api/ path that names nothing answers 404.
//
// Every /api/ request must carry the pairing token ("?token=..."): a random
// secret made once and kept in the secret store (readToken). The page at
// "/" is static and holds no secret; it reads the token from its own address
// ("/?token=...", the pairing address the settings page shows) and adds it to
// each call. No cross-origin header is sent, so other web pages cannot read
// the answers either.
//
// After repeated wrong tokens from one address, that address's answers slow
// down (the token is long enough that guessing is hopeless anyway; this is
// defence in depth): its requests are then served one at a time, each after a
// delay that doubles with every further wrong token.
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

    // Carries out a command; returns false when there is no engine to do it.
    using CommandHandler = std::function<bool(Command command, double argument)>;
    using StatusProvider = std::function<Status()>;

    static constexpr quint16 DefaultPort = 7373;
    static constexpr int DefaultRequestTimeoutMs = 10000;
    // Longest request head accepted (request line, headers and the blank line).
    static constexpr qsizetype MaxRequestBytes = 8 * 1024;
    // Connections held at once while their request arrives or waits its
    // turn, so a flood of idle connections cannot hold the process at its
    // open-file limit. A new one past this drops a connection of the address
    // that holds the most (its own oldest when it is one of them): a flood
    // then only takes its own places, and a phone holding one or two keeps
    // them as long as fewer addresses flood than there are places.
    static constexpr int MaxConnections = 256;

    // A server that accepts /api/ requests only with this token (none when empty).
    explicit RemoteControlServer(const QString &token, QObject *parent = nullptr);
    ~RemoteControlServer() override;

    // Listens on every interface (IPv4 and IPv6) by default; tests pass
    // 127.0.0.1 and port 0 and read port().
    bool listen(quint16 port = DefaultPort, const QHostAddress &address = QHostAddress::Any);
    bool isListening() const;
    quint16 port() const;

    void setCommandHandler(CommandHandler handler) { commandHandler_ = std::move(handler); }
    void setStatusProvider(StatusProvider provider) { statusProvider_ = std::move(provider); }
    // A connection that has not sent a whole request head by then is closed
    // (an idle one as well as one that trickles).
    void setRequestTimeout(int ms) { requestTimeoutMs_ = ms; }

    // The slow-down after wrong tokens. The first `freeFailures` wrong tokens
    // from an address cost nothing; from then on each of its requests waits
    // its turn, `firstDelayMs` after the previous one, doubled for every
    // further wrong token up to `maxDelayMs`. At most `maxWaiting` requests
    // of one address wait; more are dropped. A right token clears the
    // address's count, and so does `forgetMs` without a wrong one.
    struct Throttle
    {
        int freeFailures = 5;
        int firstDelayMs = 1000;
        int maxDelayMs = 30000;
        int maxWaiting = 4;
        int forgetMs = 15 * 60 * 1000;
    };
    void setThrottle(const Throttle &throttle) { throttle_ = throttle; }
    // Requests held for their turn right now.
    int waitingRequests() const;

    // The pairing token, from the secret store, made and kept there on first
    // use (a token an earlier version kept in the player store moves there).
    // done runs on the GUI thread, never before this call returns, unless
    // `context` is gone; the token is empty when the secret store could not
    // be used, and `error` says why in Korean. Calls made while one is under
    // way share its answer, so two callers never make two tokens.
    using TokenCallback = std::function<void(const QString &token, const QString &error)>;
    static void readToken(QObject *context, TokenCallback done);
    // What the user is told when the token could not be had (`error` as
    // readToken gave it): the remote cannot start without one.
    static QString tokenUnavailableNotice(const QString &error);
    // "http://<host>:<port>/?token=<token>"
    static QString pairingAddress(const QString &host, quint16 port, const QString &token);
    // The addresses a phone on the local network opens, one per LAN IPv4
    // address of this computer (empty when it has none).
    static QStringList pairingAddresses(const QString &token, quint16 port = DefaultPort);
    // Compares a presented token with the expected one in time independent of
    // where they differ. An empty expected token matches nothing.
    static bool tokenMatches(const QString &expected, const QString &presented);

    // Pure pieces, exposed for tests.
    static QByteArray response(int status, const QByteArray &contentType, const QByteArray &body);
    static QByteArray statusJson(const Status &status);
    static QByteArray controlPage();
    // The argument after "/api/seek/" or "/api/volume/"; nothing when it is not a number.
    static std::optional<double> seekArgument(const QString &target);
    static std::optional<int> volumeArgument(const QString &target);
    // The whole answer for a complete request head (with or without the blank
    // line that ends it); a head with a carriage return that ends no line is
    // a bad request.
    QByteArray answer(const QByteArray &requestHead);

private:
    void onNewConnection();
    // Makes room for a connection from `newcomer`: closes the oldest
    // unanswered connection of the address that holds the most (false when
    // none is held).
    bool dropConnectionForRoom(const QHostAddress &newcomer);
    void forgetConnection(QTcpSocket *socket);
    void onReadyRead(QTcpSocket *socket);
    void finish(QTcpSocket *socket, const QByteArray &reply);
    QByteArray runCommand(Command command, double argument);
    // 405 with the methods the target takes.
    static QByteArray methodNotAllowed(const QByteArray &allowed);

    // Wrong-token bookkeeping of one address.
    struct Offender
    {
        int failures = 0;
        qint64 lastFailureMs = 0;
        qint64 nextTurnMs = 0; // when the last request given a turn is served
        int waiting = 0;       // requests held for their turn
    };
    static QHostAddress peerOf(const QTcpSocket *socket);
    // How long a request from `peer` must wait: 0 at once, -1 dropped.
    qint64 reserveTurn(const QHostAddress &peer);
    void serveAfter(QTcpSocket *socket, const QHostAddress &peer, const QByteArray &head, qint64 delayMs);
    void serve(QTcpSocket *socket, const QHostAddress &peer, const QByteArray &head);
    void recordAnswer(const QHostAddress &peer, const QByteArray &head, const QByteArray &reply);
    void forgetOffenders();

    QTcpServer *server_ = nullptr;
    QString token_;
    CommandHandler commandHandler_;
    StatusProvider statusProvider_;
    int requestTimeoutMs_ = DefaultRequestTimeoutMs;
    QHash<QTcpSocket *, QByteArray> buffers_; // request bytes received so far
    // The connections not answered yet, with the order they came in and
    // their address; and how many each address holds.
    struct Held
    {
        quint64 arrival = 0;
        QHostAddress peer;
    };
    QHash<QTcpSocket *, Held> unanswered_;
    QHash<QHostAddress, int> heldByPeer_;
    quint64 arrivals_ = 0;
    bool headOnly_ = false;                   // answering a HEAD request: nothing is run
    Throttle throttle_;
    QHash<QHostAddress, Offender> offenders_;
    QElapsedTimer clock_;
};
