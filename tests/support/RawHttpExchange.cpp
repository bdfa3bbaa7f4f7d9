#include "support/RawHttpExchange.h"

#include "support/Waits.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

namespace quenlark::test {

QByteArray RawHttpReply::header(const QByteArray &name) const
{
    const QByteArray prefix = name.toLower() + ':';
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith(prefix))
            return trimmed.mid(prefix.size()).trimmed();
    }
    return {};
}

RawHttpReply rawHttpExchange(quint16 port, const QList<QByteArray> &pieces)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        socket.write(pieces.at(i));
        // On the loopback a written piece is readable at the other end as
        // soon as the write returns, so a server of this thread accepts the
        // connection and reads the piece in the two rounds of events
        // processed here, before the next piece is sent.
        socket.flush();
        if (i + 1 < pieces.size()) {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
    QByteArray raw;
    // A server that never closes leaves what it sent so far, which the reply's
    // checks then judge.
    (void)QTest::qWaitFor(
        [&] {
            raw += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        kEventPatienceMs);
    raw += socket.readAll();
    RawHttpReply reply;
    const qsizetype split = raw.indexOf("\r\n\r\n");
    if (split < 0)
        return reply;
    reply.answered = true;
    reply.head = raw.left(split);
    reply.body = raw.mid(split + 4);
    reply.status = raw.mid(9, 3).toInt();
    return reply;
}

} // namespace quenlark::test
