#pragma once

#include "base/ServiceAddress.h"
#include "base/SettingKeys.h"

#include <QString>
#include <QUrl>
#include <QtDebug>

// The maker's web service (update manifest, advertisements, music catalogue)
// lives on one deployment-specific host. Its base address is a player-store
// setting (SettingKeys::ServiceBaseUrl), so a deployment (or a test) can point
// it anywhere; while it is empty, or not an https address, no request goes to
// the service. Plain http is accepted only for this machine's own loopback
// addresses (tests serve the service there).
namespace MakerService {

// The strings the service's callers send, each spelled once.
// The player's own version, compared with the update manifest's and shown in
// the update offer.
inline const QString AppVersion = QStringLiteral("6.21.13");
// The "v" the advertisement requests carry.
inline const QString AdVersion = QStringLiteral("6.2.0");
// The music catalogue's endpoint.
inline const QString CataloguePath = QStringLiteral("/api/songs.json");
// The User-Agent of the catalogue request.
inline const QString CatalogueUserAgent = QStringLiteral("QuenlarkPlayer/6.0");

// Whether the service may be reached at this address: https with a host, or
// http to a loopback address ("localhost", 127.0.0.0/8, ::1). Also for the
// addresses the service's answers name (the installer parts).
inline bool isAllowedUrl(const QUrl &url)
{
    return ServiceAddress::isAllowed(url);
}

// The base address without a trailing slash, e.g. "https://example.org";
// empty while none is configured or the configured one is not allowed.
inline QString baseUrl()
{
    const ServiceAddress::Read base = ServiceAddress::read(SettingKeys::ServiceBaseUrl);
    if (base.text.isEmpty())
        return {};
    if (!base.allowed) {
        qWarning() << "[Service] https가 아닌 서비스 주소는 사용하지 않습니다";
        return {};
    }
    return base.text;
}

// Whether what comes from url may be trusted to be what the service sent:
// the same rule as for the service itself. The update manifest names the
// installer and its checksums, so it must not travel in the clear either.
inline bool isSecureTransport(const QUrl &url)
{
    return isAllowedUrl(url);
}

// The address of one endpoint (a path beginning with "/"), or an empty URL
// while no allowed base address is configured.
inline QUrl endpoint(const QString &path)
{
    const QString base = baseUrl();
    return base.isEmpty() ? QUrl() : QUrl(base + path);
}

// The same, for what decides what the player runs or shows on its own (the
// update manifest, advertisements): empty unless the transport is secure.
inline QUrl secureEndpoint(const QString &path)
{
    const QUrl url = endpoint(path);
    return isSecureTransport(url) ? url : QUrl();
}

} // namespace MakerService
