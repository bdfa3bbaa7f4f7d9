/*
 * Fakes a Secret Service by answering D-Bus calls by hand through a virtual object that covers the
 * whole subtree under /org/freedesktop/secrets. handleMessage() dispatches on interface and
 * member. It serves property reads and plain sessions, returns empty searches, and answers any
 * alias lookup with one fixed collection path. It refuses item creation as locked and counts each
 * refusal. Every other call gets an UnknownMethod error. Every path returns true, so no message is
 * left to Qt's default handling.
 */
#include "support/RefusingSecretService.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>

namespace quenlark::test {

namespace {

// Registered with SubPath, so calls on the session and collection paths below this root reach
// handleMessage() too.
const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");

// Wrapping the text as QDBusObjectPath makes the reply carry an object path rather than a plain
// string.
QVariant path(const QString &objectPath)
{
    return QVariant::fromValue(QDBusObjectPath(objectPath));
}

// An empty list of object paths.
QVariant paths()
{
    return QVariant::fromValue(QList<QDBusObjectPath>());
}

} // namespace

RefusingSecretService::RefusingSecretService(QObject *parent)
    : QDBusVirtualObject(parent)
{
}

bool RefusingSecretService::registerOn(QDBusConnection bus)
{
    // The name is claimed only after the object is exported, so a client that sees the name finds
    // the object behind it.
    return bus.registerVirtualObject(kRoot, this, QDBusConnection::SubPath)
           && bus.registerService(QStringLiteral("org.freedesktop.secrets"));
}

QString RefusingSecretService::introspect(const QString &) const
{
    // No introspection data is offered; clients reach the methods by calling them directly.
    return {};
}

bool RefusingSecretService::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString interface = message.interface();
    const QString member = message.member();
    QDBusConnection bus(connection);
    // Only GetAll is answered here; Get and Set on this interface fall through to the
    // UnknownMethod reply at the end.
    if (interface == QStringLiteral("org.freedesktop.DBus.Properties")) {
        // The service has no collections to show; every other object no
        // properties worth reading.
        if (member == QStringLiteral("GetAll")) {
            QVariantMap properties;
            // The root reports an empty Collections list; every other path gets an empty property
            // map.
            if (message.path() == kRoot)
                properties.insert(QStringLiteral("Collections"), paths());
            bus.send(message.createReply(QVariant::fromValue(properties)));
            return true;
        }
    } else if (interface == kServiceInterface && member == QStringLiteral("OpenSession")) {
        // Secrets travel unencrypted on this private bus: the client's offer
        // of an encrypted session is declined, and it asks again for "plain".
        if (message.arguments().value(0).toString() != QLatin1String("plain")) {
            // Any algorithm other than "plain" is declined, which leads the client to ask again
            // for a plain session.
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                              QStringLiteral("only plain sessions")));
            return true;
        }
        // The reply pairs the session output, an empty string for plain, with the new session's
        // path.
        bus.send(message.createReply({QVariant::fromValue(QDBusVariant(QString())), path(kRoot + QStringLiteral("/session/s1"))}));
        return true;
    } else if (interface == kServiceInterface && member == QStringLiteral("SearchItems")) {
        // The two empty lists are the unlocked and the locked matches.
        bus.send(message.createReply({paths(), paths()})); // nothing stored
        return true;
    } else if (interface == kServiceInterface && member == QStringLiteral("ReadAlias")) {
        // Every alias name resolves to the same collection path; CreateItem calls on that path
        // then land in this handler through the subtree registration.
        bus.send(message.createReply(path(kRoot + QStringLiteral("/collection/login"))));
        return true;
    } else if (interface == kCollectionInterface && member == QStringLiteral("CreateItem")) {
        // The keyring stays locked: the user cancelled the prompt to unlock it.
        ++refused_;
        bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.IsLocked"),
                                          QStringLiteral("the collection is locked: its unlock prompt was dismissed")));
        return true;
    }
    // Everything not matched above, including other Properties members, ends here.
    bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                      QStringLiteral("not offered: %1.%2").arg(interface, member)));
    return true;
}

} // namespace quenlark::test
