#pragma once

#include <QString>

// Where the debug logs live: a per-user application-data "logs" folder (user-only
// access) in place of a world-readable public folder. File names stay as the
// player has always used them.
class LogFiles
{
public:
    static QString logDirectory();
    static QString appLogPath(); // quenlark_app.log
    static QString mpvLogPath(); // quenlark_mpv.log

    // Creates the file if missing and makes it readable and writable by the
    // user alone. Returns false when that fails.
    static bool ensureUserOnlyFile(const QString &path);

    // From now on every message of the process (qDebug to qFatal: the
    // player's own, Qt's, and libmpv's lines the engine passes on) goes on
    // to standard error cut as the app log cuts its lines (boundedLogLine),
    // so a name of megabytes in a message never makes a line of megabytes.
    // Once per process, before the first message; later calls do nothing.
    static void boundMessages();
};
