#pragma once

#include <QSettings>
#include <QString>
#include <QStringView>

// The player's three settings stores, opened anew where they are used.
namespace SettingsStores {

// The name a key is kept under in the stores' INI files. Qt writes a group
// called "general" (in any letter case) as the section "[%General]" and reads
// that back as "General": a key "general/resume" would come back from the
// next start as "General/resume" and its value would seem lost. So the group
// is spelt "General", which round-trips, and which is also what files of
// earlier versions hold (they wrote "general/..." into that very section).
// Every other key is kept as it is named. Keys read or written by name go
// through here; SettingKey does it for the keys of SettingKeys.h.
inline QString storedKey(QStringView key)
{
    static constexpr QStringView trapped = u"general";
    const qsizetype slash = key.indexOf(u'/');
    const QStringView group = slash < 0 ? key : key.left(slash);
    if (slash < 0 || group.compare(trapped, Qt::CaseInsensitive) != 0)
        return key.toString();
    return QStringLiteral("General") + key.mid(slash).toString();
}

// The stores hold what can be secret (favourites and addresses as typed,
// passwords included; saved playlists), so each store's file is readable by
// this user alone, in a folder only this user can enter, from before QSettings
// first writes it: QSettings replaces the file through a temporary one that
// takes over the old file's mode, so it stays private after every sync.
// Called by every opening below; cheap once the file is private.
void makePrivate(const QString &organization, const QString &application);

// A store opened through makePrivate.
inline QSettings opened(const QString &organization, const QString &application)
{
    makePrivate(organization, application);
    return QSettings(organization, application);
}

// Window, audio, video, subtitle, general, remote, history and library keys.
inline QSettings player()
{
    return opened(QStringLiteral("Quenlark"), QStringLiteral("QuenlarkPlayer"));
}

// Shortcuts, Last.fm, cloud tokens, speech translation and lyrics offsets.
inline QSettings account()
{
    return opened(QStringLiteral("OruvCommunication"), QStringLiteral("Quenlark"));
}

// The play queue's keys.
inline QSettings defaults()
{
    return opened(QStringLiteral("Quenlark"), QStringLiteral("Quenlark"));
}

} // namespace SettingsStores
