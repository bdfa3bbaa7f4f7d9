#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlark::test {

// Makes empty files (the scan goes by extension only) at the given paths
// under `root`, with their folders.
inline void makeTree(const QString &root, const QStringList &relativePaths)
{
    for (const QString &relative : relativePaths) {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }
}

// Copies of `content` (a real media file) at raw byte paths under `root`,
// with their folders: names that need not be UTF-8, which Qt cannot spell.
inline bool makeRawTree(const QString &root, const QList<QByteArray> &relativePaths, const QString &content)
{
    QFile source(content);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    for (const QByteArray &relative : relativePaths) {
        const QByteArray path = QFile::encodeName(root) + '/' + relative;
        for (qsizetype slash = path.indexOf('/', 1); slash >= 0; slash = path.indexOf('/', slash + 1))
            ::mkdir(path.left(slash).constData(), 0700); // existing ones fail harmlessly
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        ::close(fd);
        if (!written)
            return false;
    }
    return true;
}

} // namespace quenlark::test
