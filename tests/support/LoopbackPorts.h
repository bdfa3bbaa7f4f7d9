#pragma once

#include <QtGlobal>

namespace quenlark::test {

// A TCP port on 127.0.0.1 that nothing listens on now (0 when none was
// found), for a server the test starts.
quint16 freeLoopbackPort();
// Whether something on 127.0.0.1 accepts connections on the port now.
bool acceptsConnections(quint16 port);

} // namespace quenlark::test
