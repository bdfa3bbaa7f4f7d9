#pragma once

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace quenlark::test {

// A stand-in for logind's manager object. Inhibit answers with the write end
// of a fresh pipe; the stand-in keeps the read end and so sees a lock released
// when every write end is closed. PrepareForSleep is sent from the connection
// that owns "org.freedesktop.login1", as the real logind does.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit FakeLogind(QObject *parent = nullptr);
    ~FakeLogind() override;

    // Exports the object and takes logind's name on the connection.
    bool registerOn(const QDBusConnection &bus);
    bool sendPrepareForSleep(bool start);

    // Arguments of each Inhibit call (what, who, why, mode).
    QList<QStringList> calls() const { return calls_; }
    int lockCount() const { return int(readEnds_.size()); }
    // True once every copy of the n-th handed-out lock has been closed.
    bool lockReleased(int index) const;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode);

private:
    QDBusConnection bus_;
    QList<QStringList> calls_;
    QList<int> readEnds_;
};

} // namespace quenlark::test
