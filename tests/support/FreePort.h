#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

namespace quenlark::test {

// A loopback port free now, for the product to listen on later. Taken below
// the kernel's range for port 0: the port is free again until the product
// binds it, and another test's loopback server asking for any port could
// otherwise be given it meanwhile. 0 when none was found.
inline quint16 laterFreePort()
{
    QTcpServer probe;
    for (int tries = 0; tries < 200; ++tries) {
        if (probe.listen(QHostAddress::LocalHost, quint16(20000 + QRandomGenerator::global()->bounded(12000))))
            return probe.serverPort();
    }
    return 0;
}

} // namespace quenlark::test
