/*
 * The application's fixed names, its icon resource path and its desktop entry base name as
 * constants; only the version is read from MakerService::AppVersion.
 */
#include "base/AppIdentity.h"

#include "base/MakerService.h"

QString AppIdentity::applicationName()
{
    return QStringLiteral("Quenlark");
}

QString AppIdentity::displayName()
{
    return QStringLiteral("푸레담솔");
}

QString AppIdentity::version()
{
    return MakerService::AppVersion;
}

QString AppIdentity::organizationName()
{
    return QStringLiteral("Quenlark");
}

QString AppIdentity::iconResource()
{
    return QStringLiteral(":/icons/quenlark-v62111.ico");
}

QString AppIdentity::desktopEntry()
{
    return QStringLiteral("quenlark");
}
