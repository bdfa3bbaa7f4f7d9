#pragma once

#include <QString>

// Starts a downloaded and verified installer as a process of its own that
// outlives the player. Tests replace it to see what would be started.
class InstallerLauncher
{
public:
    virtual ~InstallerLauncher() = default;

    // Starts program with no arguments in workingDir; true with its process
    // id in *pid when it started. The file is made executable for its owner
    // first (downloads arrive without that permission here).
    virtual bool launch(const QString &program, const QString &workingDir, qint64 *pid);

    // The launcher the player uses.
    static InstallerLauncher &system();
};
