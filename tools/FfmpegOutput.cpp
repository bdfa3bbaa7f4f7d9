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

bool FfmpegOutput::saysDiskFull(const QByteArray &output)
{
    return output.contains("No space left on device") || output.contains("Disk quota exceeded")
        || output.contains("File too large");
}

QString FfmpegOutput::failureText(const QString &headline, const QString &target, const QString &stagedPath,
                                  const QByteArray &output)
{
    QString reason = failureReason(output);
    // ffmpeg names the hidden file it was writing into; the user knows the
    // name they chose.
    if (!stagedPath.isEmpty())
        reason.replace(stagedPath, target);
    const QString folder = QFileInfo(target).absolutePath();
    QString advice;
    if (saysDiskFull(output)) {
        advice = QStringLiteral("%1 폴더가 있는 디스크에 공간을 비우거나, 다른 디스크의 폴더를 골라 다시 시도하세요.")
                     .arg(folder);
    } else if (output.contains("Permission denied") || output.contains("Read-only file system")
               || output.contains("Operation not permitted")) {
        advice = QStringLiteral("쓸 수 있는 다른 폴더를 골라 다시 시도하세요.");
    } else {
        advice = QStringLiteral("다른 이름이나 폴더를 골라 다시 시도하세요.");
    }
    QString text = headline + QStringLiteral(":\n") + target;
    if (!reason.isEmpty())
        text += QStringLiteral("\n") + reason;
    return text + QStringLiteral("\n") + advice;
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
