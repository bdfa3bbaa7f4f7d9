/*
 * Makes folders and files that the current user alone can reach. ensureFolder builds the parent
 * chain, creates the last folder with mode 0700, and accepts it only as a real directory owned by
 * this user. ensureFile relies on ensureFolder for its folder, then creates the file or narrows
 * its mode to 0600.
 */
#include "platform/PrivateFiles.h"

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
    // EEXIST is accepted; the lstat below then decides whether the existing entry may be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat does not follow links, so a symlink at this path fails S_ISDIR and is refused.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 0077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

bool ensureFile(const QString &path)
{
    if (!ensureFolder(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0077) == 0)
        return true; // the common case: already private, nothing to open
    // Uses O_APPEND and no O_TRUNC, so an existing file keeps its contents.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    // The open() mode is ignored for an existing file and reduced by the umask for a new one, so
    // fchmod sets 0600 explicitly.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

} // namespace PrivateFiles
