/*
 * Resolves an address named in a server's listing against that server, and keeps it only if it is
 * http(s) with a host and is either same-origin or, under OriginOrHttps, any https address.
 */
#include "sources/ListedAddress.h"

#include "engine/GuardedNetworkAccess.h"

namespace ListedAddress {

QUrl accept(const QString &listed, const QUrl &server, Reach reach)
{
    if (listed.trimmed().isEmpty())
        return {}; // would stand for the server's own address
    const QUrl target = server.resolved(QUrl(listed.trimmed()));
    // Lower-cased so the scheme checks below ignore case.
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    if (GuardedNetworkAccess::sameOrigin(target, server))
        return target;
    if (reach == Reach::OriginOrHttps && scheme == QLatin1String("https"))
        return target;
    return {};
}

} // namespace ListedAddress
