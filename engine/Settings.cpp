#include "Settings.h"

#include "base/SettingsStores.h"

#include <QSettings>

Settings::Settings(QObject *parent)
    : QObject(parent)
    , settings_(new QSettings(QStringLiteral("Quenlark"), QStringLiteral("QuenlarkPlayer"), this))
{
    // Nothing is written before this: the file is private from its first byte.
    SettingsStores::makePrivate(settings_->organizationName(), settings_->applicationName());
}
