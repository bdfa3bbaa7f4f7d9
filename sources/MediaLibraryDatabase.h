#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The media library's SQLite file "quenlark_library.db": where it lives, how a
// connection to it is opened, and its one table `media` (one row per found
// video or audio file, with the tags the tagging run writes).
namespace MediaLibraryDatabase {

// The connection the library page keeps on the GUI thread.
inline const QString GuiConnection = QStringLiteral("library");

// File extensions, lower case, that make a file a video or an audio file.
const QStringList &videoExtensions();
const QStringList &audioExtensions();

// The database file in the user's application-data folder.
QString filePath();

// Adds a "QSQLITE" connection named `connectionName` to `path` and opens it.
// The connection waits for a busy file instead of failing at once: the scan
// and the page write through two connections, and a tag written while the
// scan holds the file must not be lost. Creates the folder, the table and
// the tagging columns of files made before them. Returns the connection
// (check isOpen()).
QSqlDatabase open(const QString &connectionName, const QString &path);

} // namespace MediaLibraryDatabase
