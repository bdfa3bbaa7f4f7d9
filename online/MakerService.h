#pragma once

#include "engine/SettingsStores.h"

#include <QString>
#include <QUrl>

// The maker's web service (update manifest, advertisements, music catalogue)
// lives on one deployment-specific host. Its base address is a player-store
// setting, so a deployment (or a test) can point it anywhere; while it is
// empty no request goes to the service.
namespace MakerService {

inline const QString BaseUrlKey = QStringLiteral("service/base_url");

// The base address without a trailing slash, e.g. "https://example.org".
inline QString baseUrl()
{
    QString base = SettingsStores::player().value(BaseUrlKey).toString().trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// The address of one endpoint (a path beginning with "/"), or an empty URL
// while no base address is configured.
inline QUrl endpoint(const QString &path)
{
    const QString base = baseUrl();
    return base.isEmpty() ? QUrl() : QUrl(base + path);
}

} // namespace MakerService
