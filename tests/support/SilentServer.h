#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace quenlark::test {

// A server on 127.0.0.1 that accepts every connection and never sends a
// byte: a server that hangs. The connections stay open (and owned by the
// server) until the client closes them.
class SilentServer : public QObject
{
public:
    SilentServer()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection())
                held_ << socket;
        });
    }

    bool listen() { return server_.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server_.serverPort(); }
    // The connections accepted so far, in the order they came.
    const QList<QTcpSocket *> &held() const { return held_; }

private:
    QTcpServer server_;
    QList<QTcpSocket *> held_;
};

} // namespace quenlark::test
