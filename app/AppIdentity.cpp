#include "app/AppIdentity.h"

#include <QGuiApplication>
#include <QIcon>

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
    return QStringLiteral("6.21.13");
}

QString AppIdentity::organizationName()
{
    return QStringLiteral("Quenlark");
}

QString AppIdentity::iconResource()
{
    return QStringLiteral(":/icons/quenlark-v62111.ico");
}

void AppIdentity::apply()
{
    QCoreApplication::setApplicationName(applicationName());
    QGuiApplication::setApplicationDisplayName(displayName());
    QCoreApplication::setApplicationVersion(version());
    QCoreApplication::setOrganizationName(organizationName());
    QGuiApplication::setWindowIcon(QIcon(iconResource()));
}
