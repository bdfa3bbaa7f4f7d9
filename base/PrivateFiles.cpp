/*
 * Makes folders and files private to this user with POSIX calls: ensureFile checks the file and
 * its folder first and calls ensureFolder only when either is not yet private.
 */
#include "base/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

bool ensureFolder(const QString &dir)
{
    if (dir.isEmpty() || !QDir().mkpath(QFileInfo(dir).absolutePath()))
        return false;
    const QByteArray native = QFile::encodeName(dir);
    // EEXIST is accepted because the folder may already exist; the lstat below then decides
    // whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat rather than stat, so a symbolic link in place of the folder fails S_ISDIR.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 0077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

bool ensureFile(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    const QByteArray native = QFile::encodeName(path);
    // The common case, every time a settings store is opened: both already
    // private, two look-ups and nothing made.
    struct stat file {};
    struct stat folder {};
    if (::stat(native.constData(), &file) == 0 && S_ISREG(file.st_mode) && (file.st_mode & 0077) == 0
        && ::lstat(QFile::encodeName(dir).constData(), &folder) == 0 && S_ISDIR(folder.st_mode)
        && (folder.st_mode & 0077) == 0)
        return true;
    if (!ensureFolder(dir))
        return false;
    // Without O_TRUNC an existing file keeps its contents; mode 0600 applies only when the file is
    // created.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    // fchmod sets 0600 on a file that already existed with wider access too.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

} // namespace PrivateFiles
