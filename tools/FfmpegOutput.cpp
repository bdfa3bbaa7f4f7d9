#include "tools/FfmpegOutput.h"

#include "engine/OutputFiles.h"
#include "platform/ProgramLocator.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QtDebug>

#include <memory>
#include <utility>

namespace {

// Lines ffmpeg prints while it works, and its closing summary: no reason.
bool isProgressLine(const QString &line)
{
    static const QRegularExpression progress(
        QStringLiteral("^(frame=|size=|video:|\\[out|Conversion failed|Exiting normally|Press \\[q\\])"));
    return progress.match(line).hasMatch();
}

} // namespace

QString FfmpegOutput::failureReason(const QByteArray &output)
{
    const QString text = QString::fromUtf8(output);
    const QString words = OutputFiles::reasonInWords(text);
    if (!words.isEmpty())
        return words;
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    const QStringList lines = text.split(lineBreaks, Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty() && !isProgressLine(line))
            return QStringLiteral("ffmpeg: ") + line.left(200);
    }
    return {};
}

void FfmpegOutput::verify(QObject *context, const QString &path, std::function<void(bool valid)> done)
{
    const bool notEmpty = QFileInfo(path).size() > 0;
    const QString probe = ProgramLocator::locate(QStringLiteral("ffprobe"));
    if (probe.isEmpty()) {
        qWarning() << "[ffmpeg] ffprobe not found; an output that is not empty is taken as written";
        QMetaObject::invokeMethod(context, [done, notEmpty] { done(notEmpty); }, Qt::QueuedConnection);
        return;
    }
    auto *process = new QProcess(context);
    process->setStandardInputFile(QProcess::nullDevice());
    auto answered = std::make_shared<bool>(false);
    QObject::connect(process, &QProcess::finished, context,
                     [process, done, answered](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (std::exchange(*answered, true))
                             return;
                         // One line per stream ("video", "audio"): none means
                         // the container holds nothing playable.
                         const bool streams = !process->readAllStandardOutput().trimmed().isEmpty();
                         done(status == QProcess::NormalExit && code == 0 && streams);
                     });
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [process, done, answered, notEmpty](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart || std::exchange(*answered, true))
                             return;
                         qWarning() << "[ffmpeg] ffprobe could not start:" << process->errorString();
                         process->deleteLater();
                         done(notEmpty);
                     });
    // "file:" keeps a name from being read as another protocol.
    ProgramLocator::start(*process, probe,
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                           QStringLiteral("stream=codec_type"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                           QStringLiteral("file:") + path});
}
