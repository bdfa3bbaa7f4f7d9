#include "app/AppIdentitySetup.h"

#include "base/AppIdentity.h"
#include "platform/ToolkitTranslations.h"
#include "platform/WindowTitles.h"

#include <QGuiApplication>
#include <QIcon>

// The icon lives in the app library's resources; a static library's resource
// object is only linked in when something refers to it. Q_INIT_RESOURCE must be
// used outside any namespace.
static int registerAppIcons()
{
    Q_INIT_RESOURCE(app_icons);
    return 0;
}

void AppIdentitySetup::apply()
{
    [[maybe_unused]] static const int registered = registerAppIcons();
    QCoreApplication::setApplicationName(AppIdentity::applicationName());
    QGuiApplication::setApplicationDisplayName(AppIdentity::displayName());
    QCoreApplication::setApplicationVersion(AppIdentity::version());
    QCoreApplication::setOrganizationName(AppIdentity::organizationName());
    QGuiApplication::setWindowIcon(QIcon(AppIdentity::iconResource()));
    // The display name is the product's; the titles that already carry it
    // stay as they are, and Qt's own dialogs speak Korean like the rest.
    WindowTitles::install();
    ToolkitTranslations::installKorean();
}
