#include "Settings.h"

#include <QSettings>

Settings::Settings(QObject *parent)
    : QObject(parent)
    , settings_(new QSettings(QStringLiteral("Quenlark"), QStringLiteral("QuenlarkPlayer"), this))
{
}
