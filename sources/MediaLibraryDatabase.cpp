#include "sources/MediaLibraryDatabase.h"

#include "base/AudioFiles.h"
#include "base/PrivateFiles.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace MediaLibraryDatabase {

namespace {

// How long a statement waits for the other connection to let go of the file.
// The scan commits in short transactions, so a wait is brief; this is the
// ceiling.
constexpr int BusyTimeoutMs = 10000;

const char *const CreateTable =
    "CREATE TABLE IF NOT EXISTS media (  path TEXT PRIMARY KEY,  title TEXT,  type TEXT,  "
    "duration REAL,  added_at INTEGER,  bpm REAL DEFAULT 0,  mood TEXT DEFAULT '',  "
    "genre TEXT DEFAULT '',  ai_tagged INTEGER DEFAULT 0)";

// Files made before the tagging columns existed gain them here; on a current
// file each statement fails because its column is already there.
const char *const AddTaggingColumns[] = {
    "ALTER TABLE media ADD COLUMN bpm REAL DEFAULT 0",
    "ALTER TABLE media ADD COLUMN mood TEXT DEFAULT ''",
    "ALTER TABLE media ADD COLUMN genre TEXT DEFAULT ''",
    "ALTER TABLE media ADD COLUMN ai_tagged INTEGER DEFAULT 0",
};

} // namespace

const QStringList &videoExtensions()
{
    static const QStringList list{
        QStringLiteral("mkv"), QStringLiteral("mp4"), QStringLiteral("avi"),  QStringLiteral("mov"),
        QStringLiteral("wmv"), QStringLiteral("flv"), QStringLiteral("ts"),   QStringLiteral("m2ts"),
        QStringLiteral("m4v"), QStringLiteral("webm"), QStringLiteral("mpg"), QStringLiteral("mpeg"),
        QStringLiteral("rmvb")};
    return list;
}

const QStringList &audioExtensions()
{
    return AudioFiles::extensions();
}

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/quenlark_library.db");
}

QSqlDatabase open(const QString &connectionName, const QString &path, Schema schema)
{
    // The library lists what the user has and where (folder and file names,
    // tags): it is the user's alone, as the settings stores are. SQLite gives
    // its journal the database file's mode.
    if (!PrivateFiles::ensureFile(path))
        QDir().mkpath(QFileInfo(path).absolutePath()); // SQLite then says why it cannot open
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open() || schema == Schema::AsFound)
        return db;
    QSqlQuery query(db);
    query.exec(QString::fromLatin1(CreateTable));
    for (const char *statement : AddTaggingColumns)
        query.exec(QString::fromLatin1(statement));
    return db;
}

QString damage(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    const QString name = uniqueConnectionName(QStringLiteral("library-check"));
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Looked at, never changed: the user's file stays as it is.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        if (!db.open()) {
            why = db.lastError().text();
        } else {
            QSqlQuery check(db);
            check.setForwardOnly(true);
            // The first fault found is enough to say so.
            if (!check.exec(QStringLiteral("PRAGMA quick_check(1)")))
                why = check.lastError().databaseText();
            else if (check.next() && check.value(0).toString() != QLatin1String("ok"))
                why = check.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return why.trimmed();
}

QString uniqueConnectionName(const QString &prefix)
{
    static std::atomic_int next{0};
    return QStringLiteral("%1-%2").arg(prefix).arg(next.fetch_add(1));
}

ScopedConnection::ScopedConnection(const QString &path)
    : name_(uniqueConnectionName(QStringLiteral("library-work")))
{
    open(name_, path);
}

ScopedConnection::~ScopedConnection()
{
    database().close();
    QSqlDatabase::removeDatabase(name_);
}

std::optional<QSet<QString>> untaggedPaths(const QString &path)
{
    const ScopedConnection connection(path);
    QSqlDatabase db = connection.database();
    if (!db.isOpen())
        return std::nullopt;
    QSet<QString> untagged;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT path FROM media WHERE ai_tagged=0")))
        return std::nullopt;
    while (query.next())
        untagged.insert(query.value(0).toString());
    return untagged;
}

bool writeTags(const QString &path, const QList<TagRow> &rows)
{
    const ScopedConnection connection(path);
    QSqlDatabase db = connection.database();
    if (!db.isOpen())
        return false;
    db.transaction();
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE media SET bpm=?, mood=?, genre=?, ai_tagged=1 WHERE path=?"));
    bool stored = true;
    for (const TagRow &row : rows) {
        update.addBindValue(row.bpm);
        update.addBindValue(row.mood);
        update.addBindValue(row.genre);
        update.addBindValue(row.file);
        stored = update.exec() && stored;
    }
    return db.commit() && stored;
}

QStringList genres(const QString &path)
{
    const ScopedConnection connection(path);
    QSqlDatabase db = connection.database();
    if (!db.isOpen())
        return {};
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The spelling most files use comes first and is the one kept.
    if (!query.exec(QStringLiteral("SELECT genre FROM media WHERE ai_tagged=1 AND genre <> '' "
                                   "GROUP BY genre ORDER BY COUNT(*) DESC, genre")))
        return {};
    QStringList found;
    QSet<QString> seen;
    while (query.next()) {
        for (const QString &part : query.value(0).toString().split(QLatin1Char(';'))) {
            const QString genre = part.simplified();
            if (!genre.isEmpty() && !seen.contains(genre.toCaseFolded())) {
                seen.insert(genre.toCaseFolded());
                found.append(genre);
            }
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(found.begin(), found.end(), collator);
    return found;
}

} // namespace MediaLibraryDatabase
