#include "sources/MediaLibraryScanner.h"

#include "platform/UndecodableNames.h"
#include "sources/MediaLibraryDatabase.h"

#include <QDateTime>
#include <QDirIterator>
#include <QMetaObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace MediaLibraryScanner {

namespace {

// Rows written between two commits. One commit per scan would hold the file's
// write lock for the whole walk, and a tag the page writes meanwhile would
// wait that long on the GUI thread; short transactions keep its wait short
// and still cost a large library only a few commits.
constexpr int RowsPerCommit = 500;

// One scan's hold on the library file: its own connection (a connection works
// only on the thread that made it), the prepared insert, and the transaction.
class ScanWriter
{
public:
    explicit ScanWriter(const QString &databasePath)
        : name_(MediaLibraryDatabase::uniqueConnectionName(QStringLiteral("library-scan")))
    {
        QSqlDatabase db = MediaLibraryDatabase::open(name_, databasePath);
        if (!db.isOpen())
            return;
        insert_ = QSqlQuery(db);
        open_ = insert_.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO media (path, title, type, added_at) VALUES (?, ?, ?, ?)"));
        if (open_)
            db.transaction();
    }

    ~ScanWriter()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (open_)
                db.commit();
            insert_ = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

    // An existing row with the same path is left as it is (and keeps its tags).
    void add(const QString &path, const QString &title, const QString &type)
    {
        if (!open_)
            return;
        insert_.addBindValue(path);
        insert_.addBindValue(title);
        insert_.addBindValue(type);
        insert_.addBindValue(QDateTime::currentSecsSinceEpoch());
        insert_.exec();
        if (++pending_ >= RowsPerCommit) {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.commit();
            db.transaction();
            pending_ = 0;
        }
    }

private:
    QString name_;
    QSqlQuery insert_;
    bool open_ = false;
    int pending_ = 0;
};

// The file name up to its first ".": "a.b.mp3" has the title "a".
QString titleOf(const QString &fileName)
{
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QString suffixOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

} // namespace

void scanFolders(const QStringList &folders, const QString &databasePath, QObject *receiver,
                 const std::atomic_bool &cancelled)
{
    QStringList videoFiles;
    QStringList audioFiles;
    int unlisted = 0;
    {
        ScanWriter writer(databasePath);
        const QStringList &videoExtensions = MediaLibraryDatabase::videoExtensions();
        const QStringList &audioExtensions = MediaLibraryDatabase::audioExtensions();
        const QString videoType = QStringLiteral("video");
        const QString audioType = QStringLiteral("audio");
        // Media by name, for the names Qt cannot list (their extensions are
        // plain ASCII all the same).
        const auto isMedia = [&](const QByteArray &rawName) {
            const QString suffix = suffixOf(QString::fromUtf8(rawName));
            return videoExtensions.contains(suffix) || audioExtensions.contains(suffix);
        };
        int counter = 0;
        for (const QString &folder : folders) {
            unlisted += UndecodableNames::countFiles(folder, isMedia);
            // Folders too, to count in each what Qt leaves out of the listing.
            QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                if (cancelled.load())
                    return;
                const QString path = it.next();
                if (it.fileInfo().isDir()) {
                    if (!it.fileInfo().isSymLink()) // not walked into, like the listing
                        unlisted += UndecodableNames::countFiles(path, isMedia);
                    continue;
                }
                const QString fileName = it.fileName();
                const QString suffix = suffixOf(fileName);
                const QString *type = nullptr;
                if (videoExtensions.contains(suffix)) {
                    videoFiles.append(path);
                    type = &videoType;
                } else if (audioExtensions.contains(suffix)) {
                    audioFiles.append(path);
                    type = &audioType;
                }
                if (type)
                    writer.add(path, titleOf(fileName), *type);
                ++counter;
                if (counter % ProgressEvery == 0) {
                    QMetaObject::invokeMethod(receiver, "onScanProgress", Qt::QueuedConnection,
                                              Q_ARG(int, counter), Q_ARG(int, counter + 100));
                }
            }
        }
    }
    if (cancelled.load())
        return;
    QMetaObject::invokeMethod(receiver, "onScanFinished", Qt::QueuedConnection,
                              Q_ARG(QStringList, videoFiles), Q_ARG(QStringList, audioFiles), Q_ARG(int, unlisted));
}

} // namespace MediaLibraryScanner
