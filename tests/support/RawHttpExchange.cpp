#include "support/RawHttpExchange.h"

#include <QElapsedTimer>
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
        socket.flush();
        if (i + 1 < pieces.size())
            QTest::qWait(40);
    }
    QByteArray raw;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < 20000) {
        QTest::qWait(5);
        raw += socket.readAll();
    }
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
