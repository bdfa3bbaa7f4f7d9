/*
 * Tells what a path names and reads a regular file whole, up to a byte limit. kindOf stats the
 * name, following links, and maps its mode or errno to a Kind. read opens without waiting and then
 * judges the descriptor it holds with fstat, so its checks concern the file actually opened rather
 * than a name looked at earlier. Only when open fails does kindOf explain why.
 */
#include "base/RegularFile.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

Kind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::Regular;
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISFIFO(mode))
        return Kind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Kind::Device;
    if (S_ISSOCK(mode))
        return Kind::Socket;
    return Kind::Unknown;
}

Kind kindOfError(int error)
{
    // Only these errors mean nothing reachable stands there; any other, such as a refused search
    // permission, gives Unknown.
    return error == ENOENT || error == ENOTDIR || error == ELOOP ? Kind::Missing : Kind::Unknown;
}

} // namespace

Kind kindOf(const QString &path)
{
    // An empty path is never passed to stat.
    if (path.isEmpty())
        return Kind::Missing;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return kindOfError(errno);
    return kindOfMode(st.st_mode);
}

QString notRegularReason(Kind kind)
{
    switch (kind) {
    case Kind::Folder: return QStringLiteral("파일이 아닌 폴더임");
    case Kind::Pipe: return QStringLiteral("일반 파일이 아닌 파이프(FIFO)임");
    case Kind::Device: return QStringLiteral("일반 파일이 아닌 장치 파일임");
    case Kind::Socket: return QStringLiteral("일반 파일이 아닌 소켓임");
    case Kind::Regular:
    case Kind::Missing:
    case Kind::Unknown: break;
    }
    return {};
}

Contents read(const QString &path, qint64 limit)
{
    Contents contents;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // What stands there says why (a socket cannot be opened at all).
        contents.kind = kindOf(path);
        switch (contents.kind) {
        case Kind::Missing: contents.status = Contents::Status::Missing; break;
        case Kind::Regular:
        case Kind::Unknown: contents.status = Contents::Status::Unreadable; break;
        default: contents.status = Contents::Status::NotRegular; break;
        }
        return contents;
    }
    struct stat st {};
    // A failed fstat leaves the default status, Unreadable, with kind Unknown.
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return contents;
    }
    contents.kind = kindOfMode(st.st_mode);
    if (contents.kind != Kind::Regular) {
        ::close(fd);
        contents.status = Contents::Status::NotRegular;
        return contents;
    }
    if (st.st_size > limit) {
        ::close(fd);
        contents.status = Contents::Status::TooLarge;
        return contents;
    }
    // The buffer is one byte more than the reported size, at least 4096, and never above limit +
    // 1. For a 10-byte file under a limit of 1000, min(1001, max(11, 4096)) gives 1001, so the
    // end-of-file read returns 0 with room to spare and no resize.
    QByteArray bytes(qsizetype(std::min<qint64>(limit + 1, std::max<qint64>(st.st_size + 1, 4096))), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (total == bytes.size()) {
            // Filling limit + 1 bytes proves the file exceeds the limit, however much it grew
            // after fstat.
            if (total > limit)
                break;
            // The buffer doubles, for example from 4096 to 8192, but never past limit + 1.
            bytes.resize(qsizetype(std::min<qint64>(limit + 1, total * 2)));
        }
        const ssize_t got = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return contents;
        }
        if (got == 0)
            break;
        total += got;
    }
    ::close(fd);
    if (total > limit) {
        contents.status = Contents::Status::TooLarge;
        return contents;
    }
    bytes.truncate(qsizetype(total));
    contents.bytes = std::move(bytes);
    contents.status = Contents::Status::Read;
    return contents;
}

} // namespace RegularFile
