#include "platform/RuntimeDir.h"

#include <QFile>
#include <QStandardPaths>

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString RuntimeDir::path()
{
    // Qt checks or creates the base folder (owned by the user, mode 0700) and
    // falls back to a private folder in /tmp when XDG_RUNTIME_DIR is not set.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) {
        qWarning() << "[Instance] no runtime folder available";
        return {};
    }
    const QString dir = base + QStringLiteral("/quenlark");
    const QByteArray native = QFile::encodeName(dir);

    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qWarning() << "[Instance] cannot create runtime folder" << dir << ::strerror(errno);
        return {};
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        qWarning() << "[Instance] runtime folder is not a private folder of this user:" << dir;
        return {};
    }
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        qWarning() << "[Instance] cannot restrict runtime folder" << dir << ::strerror(errno);
        return {};
    }
    return dir;
}

QString RuntimeDir::filePath(const QString &name)
{
    const QString dir = path();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
}
