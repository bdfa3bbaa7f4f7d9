#pragma once

#include <QProcess>
#include <QString>

namespace quenlark::test {

// A dbus-daemon of its own for one test process, so services can be faked
// without touching any other bus. Stopped when the object goes.
class PrivateBus
{
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Starts the daemon; false when dbus-daemon cannot run here.
    bool start();
    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

} // namespace quenlark::test
