/*
 * Makes the installer file executable for its owner, then starts it as a detached process.
 */
#include "platform/InstallerLauncher.h"

#include <QFile>
#include <QProcess>

bool InstallerLauncher::launch(const QString &program, const QString &workingDir, qint64 *pid)
{
    QFile file(program);
    // If the permission change fails, this returns false and nothing is started.
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser))
        return false;
    return QProcess::startDetached(program, {}, workingDir, pid);
}

InstallerLauncher &InstallerLauncher::system()
{
    static InstallerLauncher launcher;
    return launcher;
}
