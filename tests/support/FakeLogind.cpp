/*
 * A fake logind manager on a D-Bus connection. registerOn must come first, because both
 * sendPrepareForSleep and the destructor act on the stored connection. Each Inhibit call records
 * its arguments and keeps a pipe's read end, and lockReleased polls that read end to tell when
 * every copy of the handed-out write end has been closed.
 */
#include "FakeLogind.h"

#include "platform/SleepWatcher.h"

#include <QDBusMessage>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace quenlark::test {

FakeLogind::FakeLogind(QObject *parent)
    : QObject(parent)
    , bus_(QString())
{
}

FakeLogind::~FakeLogind()
{
    if (bus_.isConnected()) {
        bus_.unregisterService(SleepWatcher::serviceName());
        bus_.unregisterObject(SleepWatcher::objectPath());
    }
    for (int fd : readEnds_)
        ::close(fd);
}

bool FakeLogind::registerOn(const QDBusConnection &bus)
{
    bus_ = bus;
    // The steps are ordered: the object is exported before the name is taken, and the chain stops
    // at the first failure.
    return bus_.isConnected()
           && bus_.registerObject(SleepWatcher::objectPath(), this, QDBusConnection::ExportAllSlots)
           && bus_.registerService(SleepWatcher::serviceName());
}

bool FakeLogind::sendPrepareForSleep(bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(SleepWatcher::objectPath(), SleepWatcher::interfaceName(),
                                                     QStringLiteral("PrepareForSleep"));
    signal << start;
    return bus_.send(signal);
}

bool FakeLogind::lockReleased(int index) const
{
    if (index < 0 || index >= readEnds_.size())
        return false;
    pollfd p{readEnds_.at(index), POLLIN, 0};
    // A zero timeout makes this a check that returns at once. POLLHUP appears only after every
    // write end is closed; a read end whose lock is still held reports nothing.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString &what, const QString &who, const QString &why,
                                            const QString &mode)
{
    calls_ << QStringList{what, who, why, mode};
    int fds[2];
    // With close-on-exec set, a program started later does not inherit the write end, which would
    // otherwise keep the lock looking held.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    readEnds_ << fds[0];
    const QDBusUnixFileDescriptor handedOut(fds[1]); // keeps its own duplicate
    ::close(fds[1]);
    return handedOut;
}

} // namespace quenlark::test
