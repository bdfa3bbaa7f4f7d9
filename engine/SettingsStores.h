#pragma once

#include <QSettings>

// The player's three settings stores, opened anew where they are used.
namespace SettingsStores {

// Window, audio, video, subtitle, general, remote, history and library keys.
inline QSettings player()
{
    return QSettings(QStringLiteral("Quenlark"), QStringLiteral("QuenlarkPlayer"));
}

// Shortcuts, Last.fm, cloud tokens, speech translation and lyrics offsets.
inline QSettings account()
{
    return QSettings(QStringLiteral("OruvCommunication"), QStringLiteral("Quenlark"));
}

// The play queue's keys.
inline QSettings defaults()
{
    return QSettings(QStringLiteral("Quenlark"), QStringLiteral("Quenlark"));
}

} // namespace SettingsStores
