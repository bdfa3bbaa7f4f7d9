#include "platform/GpuName.h"

#include "platform/ProgramLocator.h"

#include <QProcess>
#include <QTimer>

#include <memory>

namespace {

// The tool's run for the object that asked, and its child: it goes with that
// object before the object's connections do (a widget deletes its children
// first) and ends the tool then, whose last signal (a killed process still
// says it finished) reaches no one rather than an object half destroyed.
class GpuQuery : public QObject
{
public:
    explicit GpuQuery(QObject *context)
        : QObject(context)
        , process(new QProcess(this))
    {
    }
    ~GpuQuery() override { ProgramLocator::endWithOwner(process, this); }

    GpuQuery(const GpuQuery &) = delete;
    GpuQuery &operator=(const GpuQuery &) = delete;

    QProcess *const process;
};

} // namespace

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
    auto *holder = new GpuQuery(context);
    QProcess *process = holder->process;
    // Whichever comes first (the answer, a failure, the time limit) answers;
    // the process is dropped after it.
    auto answered = std::make_shared<bool>(false);
    auto finish = [holder, process, answered, done](const QString &name) {
        if (*answered)
            return;
        *answered = true;
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // Reaped once it has ended, without waiting here.
            QObject::connect(process, &QProcess::finished, holder, &QObject::deleteLater);
        } else {
            holder->deleteLater();
        }
        done(name);
    };
    QObject::connect(process, &QProcess::finished, holder, [process, finish](int code, QProcess::ExitStatus status) {
        finish(code == 0 && status == QProcess::NormalExit ? gpuNameFromOutput(process->readAllStandardOutput())
                                                           : QString());
    });
    QObject::connect(process, &QProcess::errorOccurred, holder, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(QString());
    });
    auto *limit = new QTimer(process);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, holder, [finish] { finish(QString()); });
    limit->start(timeoutMs);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    if (!ProgramLocator::start(*process, program,
                               {QStringLiteral("--query-gpu=name"), QStringLiteral("--format=csv,noheader")}))
        finish(QString());
}
