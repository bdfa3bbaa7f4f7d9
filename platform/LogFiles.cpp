#include "platform/LogFiles.h"

#include "base/PrivateFiles.h"

#include <QStandardPaths>

QString LogFiles::logDirectory()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                        + QStringLiteral("/Quenlark/logs");
    PrivateFiles::ensureFolder(dir);
    return dir;
}

QString LogFiles::appLogPath()
{
    return logDirectory() + QStringLiteral("/quenlark_app.log");
}

QString LogFiles::mpvLogPath()
{
    return logDirectory() + QStringLiteral("/quenlark_mpv.log");
}

bool LogFiles::ensureUserOnlyFile(const QString &path)
{
    return PrivateFiles::ensureFile(path);
}
