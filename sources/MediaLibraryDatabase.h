#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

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
// scan holds the file must not be lost. Creates the folder and, unless told
// not to, the table and the tagging columns of files made before them (which
// writes to the disk). Returns the connection (check isOpen()).
enum class Schema { Prepare, AsFound };
QSqlDatabase open(const QString &connectionName, const QString &path, Schema schema = Schema::Prepare);

// Why the file at `path` cannot be read as the library (SQLite's own words:
// "file is not a database", a failed integrity check); empty when it can,
// or when there is no file yet. Reads, never writes. Pool work.
QString damage(const QString &path);

// A connection name no other connection of the process has: a connection
// works only on the thread that made it, so each piece of pool work opens
// its own.
QString uniqueConnectionName(const QString &prefix);

// A connection of its own to the file at `path` for one piece of work on the
// current thread; closed and removed when it goes.
class ScopedConnection
{
public:
    explicit ScopedConnection(const QString &path);
    ~ScopedConnection();
    ScopedConnection(const ScopedConnection &) = delete;
    ScopedConnection &operator=(const ScopedConnection &) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

// Pool work of the tagging run, each on a connection of its own.
// The files with a row that is not tagged yet; nothing when the file cannot
// be read.
std::optional<QSet<QString>> untaggedPaths(const QString &path);
// One file's tags as the tagging run stores them.
struct TagRow
{
    QString file;
    double bpm = 0;
    QString mood;
    QString genre;
};
// Stores the files' tags and marks them tagged, in one transaction. Returns
// whether they were stored.
bool writeTags(const QString &path, const QList<TagRow> &rows);
// The genres of the tagged files, each once (compared without case, in the
// spelling most files use), sorted for the user; a tag holding several
// genres ("Rock; Pop") gives each. Empty when the file cannot be read.
QStringList genres(const QString &path);

} // namespace MediaLibraryDatabase
