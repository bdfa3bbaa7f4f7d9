#pragma once

#include "base/SettingsStores.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace quenlark::test {

// What the next start of the player finds in the settings stores. Qt keeps a
// parsed copy of each settings file for the whole process, and a QSettings
// made in the same process reads that copy, which is what was written, not
// what the file holds: a key the file does not give back (INI's "General"
// section) would still seem stored. After this, every new QSettings parses
// the files again, as a new process does. The stores are written out first.
inline void rereadStoresFromDisk()
{
    for (QSettings (*open)() : {&SettingsStores::player, &SettingsStores::account, &SettingsStores::defaults}) {
        QSettings store = open();
        store.sync();
        const QString path = store.fileName();
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        // Qt reads a file again once its time stamp differs from the one it
        // parsed: a stamp a minute earlier than the file's own always does.
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(info.lastModified().addSecs(-60), QFileDevice::FileModificationTime);
    }
}

} // namespace quenlark::test
