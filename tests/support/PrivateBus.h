#pragma once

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

} // namespace quenlark::test
