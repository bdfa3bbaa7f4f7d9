#include "online/SpeechServer.h"

#include "platform/ProgramLocator.h"

#include <QFileInfo>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// How much of the server's error output is kept for the failure message.
constexpr qsizetype kErrorTailBytes = 4096;

QString tail(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
}

} // namespace

SpeechServer::Programs SpeechServer::installed()
{
    Programs programs;
    // The Python on PATH first; Debian's own interpreter after it, since the
    // recogniser packages install there even when another Python is first
    // on PATH.
    for (const QString &name : {QStringLiteral("python3"), QStringLiteral("python")}) {
        const QString found = ProgramLocator::locate(name, ProgramLocator::Search::PathOnly);
        if (!found.isEmpty() && !programs.interpreters.contains(found))
            programs.interpreters.append(found);
    }
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable() && !programs.interpreters.contains(system))
        programs.interpreters.append(system);
    programs.script = ProgramLocator::programFolder() + QStringLiteral("/whisper_server.py");
    return programs;
}

SpeechServer::SpeechServer(const Programs &programs, QObject *parent)
    : QObject(parent)
    , programs_(programs)
{
}

SpeechServer::~SpeechServer()
{
    // The process objects are children and go with the server.
    if (process_) {
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(1000);
    }
    if (checkProcess_) {
        checkProcess_->disconnect(this);
        checkProcess_->kill();
        checkProcess_->waitForFinished(1000);
    }
}

// --- Recogniser check -----------------------------------------------------

void SpeechServer::check()
{
    if (checking_)
        return;
    checking_ = true;
    checkIndex_ = 0;
    checkNext();
}

void SpeechServer::checkNext()
{
    if (checkIndex_ >= programs_.interpreters.size() || !QFileInfo::exists(programs_.script)) {
        checking_ = false;
        Q_EMIT checked({});
        return;
    }
    const QString interpreter = programs_.interpreters.at(checkIndex_++);
    auto *process = new QProcess(this);
    checkProcess_ = process;
    auto *timeout = new QTimer(process);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, process, [process] {
        qWarning() << "[Whisper] 인식기 확인 시간 초과:" << process->program();
        process->kill();
    });
    auto finish = [this, process, interpreter] {
        if (checkProcess_ != process)
            return;
        checkProcess_ = nullptr;
        process->disconnect(this);
        process->deleteLater();
        const QString answer = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
        const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0
                        && (answer == FasterWhisper || answer == PocketSphinx);
        if (ok) {
            interpreter_ = interpreter;
            checking_ = false;
            Q_EMIT checked(answer);
        } else {
            checkNext();
        }
    };
    connect(process, &QProcess::finished, this, finish);
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish();
    });
    timeout->start(programs_.checkTimeoutMs);
    if (!ProgramLocator::start(*process, interpreter, {programs_.script, QStringLiteral("--check")})) {
        checkProcess_ = nullptr;
        process->deleteLater();
        checkNext();
    }
}

// --- Running the server ---------------------------------------------------

bool SpeechServer::start(const QStringList &arguments, QString *reason)
{
    stop();
    errorTail_.clear();
    process_ = new QProcess(this);
    connect(process_, &QProcess::readyReadStandardOutput, this, &SpeechServer::onOutput);
    connect(process_, &QProcess::readyReadStandardError, this, &SpeechServer::drainErrors);
    connect(process_, &QProcess::finished, this, &SpeechServer::onFinished);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process_)
            Q_EMIT failedToStart(process_->errorString());
    });
    const bool started = ProgramLocator::start(*process_, interpreter_, QStringList{programs_.script} + arguments);
    // A program that is gone may fail at once, before the caller knows it started.
    if (!started || (process_->state() == QProcess::NotRunning && process_->error() == QProcess::FailedToStart)) {
        if (reason)
            *reason = process_->errorString();
        stop();
        return false;
    }
    return true;
}

void SpeechServer::stop()
{
    if (!process_)
        return;
    QProcess *process = process_;
    process_ = nullptr;
    // Nothing it still prints counts; it is reaped without blocking.
    ProgramLocator::discard(process, this);
}

void SpeechServer::onOutput()
{
    if (!process_)
        return;
    while (process_ && process_->canReadLine())
        handleLine(process_->readLine());
}

void SpeechServer::drainErrors()
{
    if (!process_)
        return;
    errorTail_ += process_->readAllStandardError();
    if (errorTail_.size() > kErrorTailBytes)
        errorTail_ = errorTail_.right(kErrorTailBytes);
}

void SpeechServer::onFinished(int code, QProcess::ExitStatus status)
{
    if (!process_)
        return;
    onOutput();
    if (!process_)
        return; // a line's receiver stopped it
    // A last line the server did not end with a line feed still counts.
    const QByteArray rest = process_->readAllStandardOutput();
    if (!rest.trimmed().isEmpty())
        handleLine(rest);
    drainErrors();
    Q_EMIT finished(code, status, tail(errorTail_));
}

std::optional<SpeechServer::Segment> SpeechServer::parseLine(const QByteArray &line)
{
    const QStringList fields = QString::fromUtf8(line.trimmed()).split(QLatin1Char('|'));
    if (fields.size() < 3)
        return std::nullopt;
    // Qt reads "nan" and "inf" as numbers: only a finite one counts. A time
    // that is none is 0; a confidence that is none is left out (the default).
    const auto finiteNumber = [](const QString &field) -> std::optional<double> {
        bool ok = false;
        const double value = field.toDouble(&ok);
        return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    };
    Segment segment;
    segment.startSec = finiteNumber(fields.at(0)).value_or(0.0);
    segment.endSec = finiteNumber(fields.at(1)).value_or(0.0);
    segment.text = fields.at(2);
    if (const std::optional<double> fraction = fields.size() >= 4 ? finiteNumber(fields.at(3)) : std::nullopt) {
        // A huge fraction overflows to infinity here, which the clamp bounds.
        segment.confidence = int(std::clamp(std::trunc(*fraction * 100.0), double(INT_MIN), double(INT_MAX)));
    }
    return segment;
}

void SpeechServer::handleLine(const QByteArray &line)
{
    // Notes of the server begin with "@"; a recognised line with a number.
    if (line.startsWith('@')) {
        handleNote(line.trimmed());
        return;
    }
    if (const std::optional<Segment> segment = parseLine(line))
        Q_EMIT recognised(*segment);
}

void SpeechServer::handleNote(const QByteArray &line)
{
    const QString text = QString::fromUtf8(line);
    const QString word = text.section(QLatin1Char(' '), 0, 0);
    const QString rest = text.section(QLatin1Char(' '), 1);
    if (word == QLatin1String("@progress")) {
        const QStringList numbers = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (numbers.size() >= 2)
            Q_EMIT progressed(numbers.at(0).toDouble(), numbers.at(1).toDouble());
    } else if (word == QLatin1String("@saved")) {
        Q_EMIT saved(rest);
    } else if (word == QLatin1String("@save-failed")) {
        qWarning() << "[Whisper] SRT 파일을 저장할 수 없습니다:" << rest;
        Q_EMIT saveFailed(rest.section(QLatin1Char(' '), 0, 0), rest.section(QLatin1Char(' '), 1));
    }
    // Notes of a later server that this page does not know are skipped.
}
