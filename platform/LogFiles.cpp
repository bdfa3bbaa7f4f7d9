#include "platform/LogFiles.h"

#include "base/PrivateFiles.h"
#include "base/Redaction.h"

#include <QStandardPaths>
#include <QtGlobal>

#include <mutex>

namespace {

// Qt's own handler (or one installed before), which writes the line.
QtMessageHandler writeMessage = nullptr;

void writeBounded(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    writeMessage(type, context, boundedLogLine(message));
}

} // namespace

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

void LogFiles::boundMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        writeMessage = qInstallMessageHandler(writeBounded);
        if (!writeMessage) {
            // No handler to hand on to: Qt's default one writes the lines.
            qInstallMessageHandler(nullptr);
        }
    });
}
