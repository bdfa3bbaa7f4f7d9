#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>
#include <unistd.h>

namespace quenlark::test {

// Tests run as root, whom no file's permissions stop. While one of these
// lives, the whole process is an ordinary user (its real and effective user
// and group ids, which glibc sets for every thread; access() asks the real
// ones), so a folder or file of another user refuses it as it would refuse
// a user of the player. The saved ids stay root's, so the ids come back
// when it goes. Needs root: isReady() is false otherwise.
class AsOtherUser
{
public:
    static constexpr uid_t kUser = 64123;     // a user no file of the system belongs to
    static constexpr uid_t kOtherUser = 64124; // another one

    AsOtherUser()
    {
        if (::geteuid() != 0)
            return;
        ready_ = ::setresgid(kUser, kUser, 0) == 0 && ::setresuid(kUser, kUser, 0) == 0;
    }
    ~AsOtherUser()
    {
        (void)::setresuid(0, 0, 0);
        (void)::setresgid(0, 0, 0);
    }
    AsOtherUser(const AsOtherUser &) = delete;
    AsOtherUser &operator=(const AsOtherUser &) = delete;

    bool isReady() const { return ready_; }

private:
    bool ready_ = false;
};

// A folder everyone may enter, outside the test's own (user-only) temporary
// folder, so that AsOtherUser can reach what is in it. Its files and
// folders are given to their owners by the test (chown). Removed when it goes.
class SharedFolder
{
public:
    SharedFolder()
        : dir_(QStringLiteral("/tmp/quenlark-shared-XXXXXX"))
    {
        ready_ = dir_.isValid()
            && QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                      | QFile::ExeOther);
    }

    bool isReady() const { return ready_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    bool ready_ = false;
};

} // namespace quenlark::test
