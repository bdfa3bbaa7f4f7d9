#pragma once

#include <QByteArray>
#include <QList>

namespace quenlark::test {

// What came back from a server for one raw HTTP exchange.
struct RawHttpReply
{
    bool answered = false; // a status line and headers arrived
    int status = 0;
    QByteArray head;       // up to the blank line, without it
    QByteArray body;

    // The value of the first header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// Connects to 127.0.0.1:port, sends the pieces (pausing 40 ms between them so
// the server sees them apart) and collects everything until the server closes
// the connection (at most 20 s).
RawHttpReply rawHttpExchange(quint16 port, const QList<QByteArray> &pieces);

} // namespace quenlark::test
