#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

namespace quenlark::test {

// A Secret Service (org.freedesktop.secrets) whose keyring stays locked: it
// opens sessions and finds nothing stored, and refuses every item it is asked
// to keep, as when the user cancels the keyring's unlock prompt. Meant for a
// private bus (PrivateBus): it owns the service's well-known name there.
class RefusingSecretService : public QDBusVirtualObject
{
public:
    explicit RefusingSecretService(QObject *parent = nullptr);

    // Exports the service and takes its name on `bus`.
    bool registerOn(QDBusConnection bus);
    // Items that were asked for and refused.
    int refusedItems() const { return refused_; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    int refused_ = 0;
};

} // namespace quenlark::test
