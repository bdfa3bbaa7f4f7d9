#include "app/AppIdentity.h"

#include "platform/ToolkitTranslations.h"
#include "platform/WindowTitles.h"

#include <QGuiApplication>
#include <QIcon>

// The icon lives in the core library's resources; a static library's resource
// object is only linked in when something refers to it. Q_INIT_RESOURCE must be
// used outside any namespace.
static int registerAppIcons()
{
    Q_INIT_RESOURCE(app_icons);
    return 0;
}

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

QString AppIdentity::desktopEntry()
{
    return QStringLiteral("quenlark");
}

void AppIdentity::apply()
{
    [[maybe_unused]] static const int registered = registerAppIcons();
    QCoreApplication::setApplicationName(applicationName());
    QGuiApplication::setApplicationDisplayName(displayName());
    QCoreApplication::setApplicationVersion(version());
    QCoreApplication::setOrganizationName(organizationName());
    QGuiApplication::setWindowIcon(QIcon(iconResource()));
    // The display name is the product's; the titles that already carry it
    // stay as they are, and Qt's own dialogs speak Korean like the rest.
    WindowTitles::install();
    ToolkitTranslations::installKorean();
}
