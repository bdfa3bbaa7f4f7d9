/*
 * Tracks the paths it creates in a mutex-guarded set. create() checks closed_ before writing and
 * again after. The lock is not held while writing, so a slow write never blocks close(). remove()
 * and close() delete only paths the set tracks.
 */
#include "platform/PrivateFileSet.h"

#include "platform/RuntimeDir.h"

#include <QFile>
#include <QTemporaryFile>

PrivateFileSet::~PrivateFileSet()
{
    close();
}

QString PrivateFileSet::create(const QString &nameTemplate, const std::function<bool(QIODevice &)> &write)
{
    {
        const QMutexLocker lock(&mutex_);
        if (closed_)
            return {};
    }
    const QString folder = RuntimeDir::path();
    if (folder.isEmpty())
        return {};
    // QTemporaryFile creates the file exclusively with owner-only access.
    QTemporaryFile file(folder + QLatin1Char('/') + nameTemplate);
    if (!file.open() || !write(file) || !file.flush())
        return {}; // the temporary file removes itself
    file.setAutoRemove(false);
    const QString path = file.fileName();
    file.close();

    const QMutexLocker lock(&mutex_);
    // If close() ran during the write, it has already cleared files_. This file must therefore be
    // deleted here, or it would outlive the set.
    if (closed_) {
        QFile::remove(path);
        return {};
    }
    files_.insert(path);
    return path;
}

void PrivateFileSet::remove(const QString &path)
{
    const QMutexLocker lock(&mutex_);
    // An unknown path is ignored, so no file outside this set is ever deleted here.
    if (files_.remove(path))
        QFile::remove(path);
}

void PrivateFileSet::close()
{
    const QMutexLocker lock(&mutex_);
    closed_ = true;
    for (const QString &path : std::as_const(files_))
        QFile::remove(path);
    files_.clear();
}
