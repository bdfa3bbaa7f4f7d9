#include "platform/LocalPeer.h"

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <sys/socket.h>
#endif

bool LocalPeer::hasHungUp(qintptr descriptor)
{
#if defined(Q_OS_UNIX)
    if (descriptor < 0)
        return false;
    // Peeked, not read: the socket's owner still reads whatever is there.
    // Zero bytes from a stream socket is its end; no data yet is EAGAIN.
    char byte = 0;
    ssize_t got = 0;
    do {
        got = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    return got == 0;
#else
    Q_UNUSED(descriptor);
    return false;
#endif
}
