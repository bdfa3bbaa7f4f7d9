#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

namespace quenlark::test {

// A Secret Service (org.freedesktop.secrets) whose user turns every store
// down: it opens sessions and finds nothing stored, and each item it is asked
// to create needs a prompt that comes back dismissed, as when the keyring's
// password prompt is cancelled. Meant for a private bus (PrivateBus): it owns
// the service's well-known name there.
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
    int prompts_ = 0;
};

} // namespace quenlark::test
