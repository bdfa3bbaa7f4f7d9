#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

namespace quenlark::test {

// A folder on a small read-only disk of the test's own (a tmpfs mounted
// read-only), holding the files given before it was made read-only. Tests
// run as root, whom a folder's permissions do not stop; a read-only disk
// stops everyone. Needs root: isReady() is false otherwise. Unmounted again
// when it goes.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QList<QPair<QString, QByteArray>> &files = {})
    {
        if (::geteuid() != 0 || !dir_.isValid())
            return;
        where_ = QFile::encodeName(dir_.path());
        if (::mount("tmpfs", where_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") != 0)
            return;
        mounted_ = true;
        for (const auto &[name, bytes] : files) {
            QFile file(dir_.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return;
        }
        ready_ = ::mount("tmpfs", where_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                         nullptr)
            == 0;
    }
    ~ReadOnlyFolder()
    {
        if (mounted_)
            ::umount2(where_.constData(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool isReady() const { return ready_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QByteArray where_;
    bool mounted_ = false;
    bool ready_ = false;
};

} // namespace quenlark::test
