#include "platform/GpuName.h"

#include "platform/ProgramLocator.h"

#include <QProcess>
#include <QTimer>

#include <memory>

QString gpuNameFromOutput(const QByteArray &output)
{
    const QString text = QString::fromUtf8(output).trimmed();
    if (text.isEmpty())
        return {};
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

void detectGpuName(QObject *context, std::function<void(const QString &name)> done, int timeoutMs)
{
    const QString program =
        ProgramLocator::locate(QStringLiteral("nvidia-smi"), ProgramLocator::Search::PathOnly);
    if (program.isEmpty()) {
        QTimer::singleShot(0, context, [done] { done(QString()); });
        return;
    }
    auto *process = new QProcess(context);
    // Whichever comes first (the answer, a failure, the time limit) answers;
    // the process is dropped after it.
    auto answered = std::make_shared<bool>(false);
    auto finish = [process, answered, done](const QString &name) {
        if (*answered)
            return;
        *answered = true;
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // Reaped once it has ended, without waiting here.
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        } else {
            process->deleteLater();
        }
        done(name);
    };
    QObject::connect(process, &QProcess::finished, context, [process, finish](int code, QProcess::ExitStatus status) {
        finish(code == 0 && status == QProcess::NormalExit ? gpuNameFromOutput(process->readAllStandardOutput())
                                                           : QString());
    });
    QObject::connect(process, &QProcess::errorOccurred, context, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(QString());
    });
    auto *limit = new QTimer(process);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, context, [finish] { finish(QString()); });
    limit->start(timeoutMs);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    if (!ProgramLocator::start(*process, program,
                               {QStringLiteral("--query-gpu=name"), QStringLiteral("--format=csv,noheader")}))
        finish(QString());
}
