/*
 * freeLoopbackPort lets the system pick a port and frees it on return; acceptsConnections tries to
 * connect for up to 200 ms.
 */
#include "support/LoopbackPorts.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace quenlark::test {

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool acceptsConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace quenlark::test
