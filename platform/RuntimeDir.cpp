#include "platform/RuntimeDir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool RuntimeDir::makePrivate(const QString &dir)
{
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qWarning() << "[Instance] cannot create runtime folder" << dir << ::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        qWarning() << "[Instance] runtime folder is not a private folder of this user:" << dir;
        return false;
    }
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        qWarning() << "[Instance] cannot restrict runtime folder" << dir << ::strerror(errno);
        return false;
    }
    return true;
}

QString RuntimeDir::path()
{
    // Qt checks or creates the base folder (owned by the user, mode 0700) and
    // falls back to a private folder in /tmp when XDG_RUNTIME_DIR is not set;
    // it gives nothing when that folder belongs to someone else.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!base.isEmpty()) {
        const QString dir = base + QStringLiteral("/quenlark");
        if (makePrivate(dir))
            return dir;
    } else {
        qWarning() << "[Instance] no runtime folder available";
    }

    // Folders that are not ours stay refused; one we make ourselves takes
    // their place.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    const QString fallback = cache + QStringLiteral("/quenlark-runtime");
    if (!makePrivate(fallback))
        return {};
    static QString announced; // said once per process, not at every marker look-up
    if (announced != fallback) {
        announced = fallback;
        qWarning() << "[Instance] using the private fallback folder" << fallback;
    }
    return fallback;
}

QString RuntimeDir::filePath(const QString &name)
{
    const QString dir = path();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
}
