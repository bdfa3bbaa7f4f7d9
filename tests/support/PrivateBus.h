#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace quenlark::test {

// A dbus-daemon of this test process alone, so services can be faked without
// touching any other bus: test processes run in parallel, and a stand-in
// service can own its well-known name on one bus only. The daemon starts with
// the object and stops with it (or when the process dies). The address is
// empty when no daemon could be started.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Whether the daemon runs (kept for callers that check explicitly).
    bool start() const { return !address_.isEmpty(); }
    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// A round trip from a client connection to a service on its bus: the bus keeps
// one client's messages in order, so every call and signal the client sent
// before has reached the service, and what was delivered to objects of this
// thread (the service's slots, answers to the client's own calls) has run.
// Tests that prove a call was not made wait on this, not on a guessed time.
void busRoundTrip(const QDBusConnection &client, const QString &service);

} // namespace quenlark::test
