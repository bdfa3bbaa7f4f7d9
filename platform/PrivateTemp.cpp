/*
 * Lazily creates one QTemporaryDir inside the runtime folder, guarded by a function-local mutex.
 * It hands out paths for bare names inside that folder. filePath() goes through folder(), so the
 * first path request is what creates the folder.
 */
#include "platform/PrivateTemp.h"

#include "platform/RuntimeDir.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QtDebug>

#include <memory>

QString PrivateTemp::folder()
{
    // One folder per process, removed by the destructor at exit. QTemporaryDir
    // makes it with a random name and user-only access (0700).
    static QMutex mutex;
    static std::unique_ptr<QTemporaryDir> dir;
    const QMutexLocker lock(&mutex);
    // An invalid folder is replaced on a later call, so one failed attempt does not disable
    // scratch files for the rest of the process.
    if (!dir || !dir->isValid()) {
        const QString base = RuntimeDir::path();
        if (base.isEmpty())
            return {};
        dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/temp-XXXXXX"));
        if (!dir->isValid()) {
            qWarning().noquote() << "[Temp] 개인 임시 폴더를 만들 수 없습니다:" << dir->errorString();
            return {};
        }
    }
    return dir->path();
}

QString PrivateTemp::filePath(const QString &name)
{
    // Names with a slash, and "." or "..", are refused so that the path stays directly inside the
    // private folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return {};
    const QString dir = folder();
    return dir.isEmpty() ? QString() : QDir(dir).absoluteFilePath(name);
}
