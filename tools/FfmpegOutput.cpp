#include "tools/FfmpegOutput.h"

#include "engine/OutputFiles.h"
#include "platform/CaptureInputs.h"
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
        QStringLiteral("^(frame=|size=|video:|\\[out|\\[q\\]|Conversion failed|Exiting normally|Press \\[q\\]"
                       "|Input #|Output #|Stream mapping|Stream #|Duration:)"));
    return progress.match(line).hasMatch();
}

// What ffmpeg tells of its inputs, encoders and statistics rather than of
// a failure: the indented blocks under "Input #0" and "Output #0" (metadata,
// "cpb: bitrate max/min/avg") and the encoder's closing figures.
bool isReportLine(const QString &rawLine)
{
    if (rawLine.startsWith(QLatin1Char(' ')) || rawLine.startsWith(QLatin1Char('\t')))
        return true;
    static const QRegularExpression encoderReport(QStringLiteral("^\\[lib(x264|x265) @ [^\\]]*\\] "));
    return encoderReport.match(rawLine).hasMatch();
}

// Failures of what ffmpeg reads from (the screen, the sound server) and of
// the encoders it needs. Looked at before the system's own words: x11grab
// reports a window it lost as "Permission denied" on the display, which is
// no failure to write the file.
struct InputCause
{
    const char *words;
    const char *korean;
    const char *advice;
};

const InputCause kSoundServer{"", "시스템 소리(PulseAudio)에 연결할 수 없습니다",
                               "'오디오 포함'을 끄거나 소리 서버(PulseAudio/PipeWire)가 실행 중인지 확인한 뒤 다시 시도하세요."};

const InputCause kInputCauses[] = {
    {"Cannot get the image data", "녹화하던 화면이나 창을 더 이상 가져올 수 없습니다 (창이 닫혔거나 최소화되었거나 다시 만들어졌습니다)",
     "창을 다시 띄운 뒤 녹화를 다시 시작하세요."},
    {"Failed to query xcb geometry", "녹화하던 화면이나 창을 더 이상 가져올 수 없습니다 (창이 닫혔거나 최소화되었거나 다시 만들어졌습니다)",
     "창을 다시 띄운 뒤 녹화를 다시 시작하세요."},
    {"Cannot open display", "화면(X 디스플레이)에 연결할 수 없습니다", "X11 세션에서 다시 시도하세요."},
    {"pa_simple_new failed", kSoundServer.korean, kSoundServer.advice},
    {"Unknown encoder", "설치된 ffmpeg에 필요한 인코더(libx264/AAC)가 없습니다", "libx264를 지원하는 ffmpeg을 설치하세요."},
    {"Encoder not found", "설치된 ffmpeg에 필요한 인코더(libx264/AAC)가 없습니다", "libx264를 지원하는 ffmpeg을 설치하세요."},
};

// ffmpeg reports an input it could not open as "<input>: <reason>" on a
// line of its own; for the sound server's devices the reason ("No such
// process", "Connection refused") says nothing a user can act on.
bool soundDeviceFailed(const QByteArray &output)
{
    for (const QString &device : CaptureInputs::soundDeviceNames()) {
        const QByteArray lead = device.toUtf8() + ": ";
        if (output.startsWith(lead) || output.contains("\n" + lead) || output.contains("\r" + lead))
            return true;
    }
    return false;
}

const InputCause *inputCause(const QByteArray &output)
{
    for (const InputCause &cause : kInputCauses) {
        if (output.contains(cause.words))
            return &cause;
    }
    if (soundDeviceFailed(output))
        return &kSoundServer;
    return nullptr;
}

} // namespace

QString FfmpegOutput::failureReason(const QByteArray &output)
{
    if (const InputCause *cause = inputCause(output))
        return QString::fromUtf8(cause->korean);
    const QString text = QString::fromUtf8(output);
    const QString words = OutputFiles::reasonInWords(text);
    if (!words.isEmpty())
        return words;
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    const QStringList lines = text.split(lineBreaks, Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty() && !isProgressLine(line) && !isReportLine(*it))
            return QStringLiteral("ffmpeg: ") + line.left(200);
    }
    return {};
}

bool FfmpegOutput::saysDiskFull(const QByteArray &output)
{
    return output.contains("No space left on device") || output.contains("Disk quota exceeded")
        || output.contains("File too large");
}

int FfmpegOutput::framesWritten(const QByteArray &output)
{
    // Progress lines end in "\r", the last one in "\n": the last count wins.
    static const QRegularExpression frames(QStringLiteral("frame=\\s*(\\d+)"));
    int count = -1;
    auto it = frames.globalMatch(QString::fromLatin1(output));
    while (it.hasNext())
        count = it.next().captured(1).toInt();
    return count;
}

QString FfmpegOutput::failureText(const QString &headline, const QString &target, const QString &stagedPath,
                                  const QByteArray &output)
{
    QString reason = failureReason(output);
    // ffmpeg names the hidden file it was writing into; the user knows the
    // name they chose.
    if (!stagedPath.isEmpty())
        reason.replace(stagedPath, target);
    if (const InputCause *cause = inputCause(output))
        return headline + QStringLiteral(":\n") + target + QStringLiteral("\n") + reason + QStringLiteral("\n")
            + QString::fromUtf8(cause->advice);
    return OutputFiles::notWrittenText(headline, target, reason);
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
