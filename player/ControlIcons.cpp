#include "player/ControlIcons.h"

#include <QtCore/qglobal.h>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerControlIcons()
{
    Q_INIT_RESOURCE(control_icons);
}

void ControlIcons::ensureLoaded()
{
    static std::once_flag once;
    std::call_once(once, registerControlIcons);
}
