#include "tools/ScreenRecorder.h"

#include "engine/OutputFiles.h"
#include "engine/StagedOutput.h"
#include "kit/DialogParent.h"
#include "platform/ProgramLocator.h"
#include "tools/FfmpegOutput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtDebug>

namespace {

const char *const kPageStyle =
    "ScreenRecorder { background: #141414; }"
    "QWidget { color: #e0e0e0; font-size: 12px; }"
    "QGroupBox { border: 1px solid #2a2a2a; border-radius: 6px; margin-top: 8px; padding: 8px; }"
    "QGroupBox::title { color: #888; font-size: 11px; subcontrol-origin: margin; left: 10px; "
    "padding: 0 4px; }"
    "QComboBox, QLineEdit { background: #1e1e1e; border: 1px solid #333; border-radius: 4px; "
    "padding: 5px 8px; color: #ccc; }"
    "QComboBox:hover, QLineEdit:hover { border-color: #555; }"
    "QCheckBox { color: #aaa; }"
    "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #444; border-radius: 3px; "
    "background: #1e1e1e; }"
    "QCheckBox::indicator:checked { background: #00c8b4; }"
    "QPushButton#btnRecord { background: #c62828; color: white; border: none; border-radius: 6px; "
    "padding: 10px 24px; font-size: 14px; font-weight: bold; min-width: 140px; }"
    "QPushButton#btnRecord:hover { background: #e53935; }"
    "QPushButton#btnRecord[recording=\"true\"] { background: #1a1a1a; border: 2px solid #c62828; "
    "color: #c62828; }"
    "QPushButton#btnBrowse { background: #2a2a2a; color: #aaa; border: 1px solid #444; "
    "border-radius: 4px; padding: 5px 12px; }"
    "QPushButton#btnBrowse:hover { background: #333; color: white; }"
    "QLabel#lblStatus { color: #888; font-size: 11px; }"
    // While the button cannot be used (ffmpeg starting or finishing the
    // file) it must look so.
    "QPushButton#btnRecord:disabled, QPushButton#btnRecord[recording=\"true\"]:disabled { background: #2a2a2a; "
    "border: 2px solid #3a3a3a; color: #6a6a6a; }"
    "QLabel#lblTime { color: #00c8b4; font-size: 18px; font-weight: bold; font-family: monospace; }";

const QString kRecordStartText = QStringLiteral("● 녹화 시작");
const QString kRecordStopText = QStringLiteral("■ 녹화 중지");
const QString kStartFailure = QStringLiteral("ffmpeg 실행 실패");
const QString kFailed = QStringLiteral("녹화 오류");
const QString kInterrupted = QStringLiteral("녹화가 중단되었습니다");
const QString kNothingRecorded = QStringLiteral("녹화된 내용이 없습니다");
const QString kCannotStart = QStringLiteral("녹화를 시작할 수 없습니다");

// Screen grabbing here goes through the X server; other window systems
// (Wayland) do not let a program read the screen this way.
bool screenGrabAvailable()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// How much of ffmpeg's messages is kept for the log of a failed recording.
constexpr qsizetype kRecorderLogTailBytes = 4096;

} // namespace

ScreenRecorder::ScreenRecorder(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QString::fromLatin1(kPageStyle));
    setAttribute(Qt::WA_StyledBackground, true);
    buildUi();
    timer_ = new QTimer(this);
    timer_->setInterval(timing_.tickMs);
    connect(timer_, &QTimer::timeout, this, &ScreenRecorder::onTimerTick);
    stopTimer_ = new QTimer(this);
    stopTimer_->setSingleShot(true);
    connect(stopTimer_, &QTimer::timeout, this, &ScreenRecorder::escalateStop);
}

ScreenRecorder::~ScreenRecorder()
{
    // The checks still running end with the page, which then hears nothing
    // of them (a killed ffprobe still says it finished). Their recordings
    // keep their names unchecked, as one ffmpeg finishes below does.
    for (QProcess *child : findChildren<QProcess *>(Qt::FindDirectChildrenOnly))
        child->disconnect(this);
    for (const Checking &checking : std::as_const(checking_)) {
        if (checking.recorded && !commitRecording(*checking.staged, checking.replace))
            qWarning().noquote() << "[Recorder] recording not saved:" << checking.staged->errorString();
    }
    if (!process_)
        return;
    // The page goes with the window: the recording is finished here, or the
    // file would be left without its index. This is the one place that waits
    // for ffmpeg, bounded by the same graces as a stop.
    if (process_->state() != QProcess::NotRunning) {
        process_->write("q");
        if (!process_->waitForFinished(timing_.finishGraceMs)) {
            process_->terminate();
            if (!process_->waitForFinished(timing_.terminateGraceMs))
                process_->kill();
        }
    }
    // No time to ask ffprobe here: a recording ffmpeg finished on "q" keeps
    // its name; the temporary file of any other goes.
    if (staged_ && process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0
        && QFileInfo(staged_->path()).size() > 0 && !commitRecording(*staged_, replaceTarget_))
        qWarning().noquote() << "[Recorder] recording not saved:" << staged_->errorString();
}

void ScreenRecorder::setTiming(const Timing &timing)
{
    timing_ = timing;
    timer_->setInterval(timing_.tickMs);
}

void ScreenRecorder::setCaptureInputs(const CaptureInputs &inputs)
{
    inputs_ = inputs;
}

void ScreenRecorder::setVideosFolder(const QString &folder)
{
    videosFolder_ = folder;
    proposeOutput();
}

void ScreenRecorder::proposeOutput()
{
    proposedOutput_ = defaultOutputPath();
    outputEdit_->setText(proposedOutput_);
}

void ScreenRecorder::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("화면 녹화"), this);
    title->setStyleSheet(QStringLiteral("color:#e0e0e0; font-size:14px; font-weight:700;"));
    layout->addWidget(title);
    // The record button, the running time and how it went come first: the
    // tool panel is low in a small window, and the choices below it may
    // scroll, but not the one thing the page is for.
    auto *actionRow = new QHBoxLayout;
    actionRow->setSpacing(16);
    timeLabel_ = new QLabel(QStringLiteral("00:00:00"), this);
    timeLabel_->setObjectName(QStringLiteral("lblTime"));
    recordButton_ = new QPushButton(kRecordStartText, this);
    recordButton_->setObjectName(QStringLiteral("btnRecord"));
    recordButton_->setFocusPolicy(Qt::NoFocus);
    connect(recordButton_, &QPushButton::clicked, this, &ScreenRecorder::toggleRecording);
    actionRow->addWidget(recordButton_);
    actionRow->addWidget(timeLabel_);
    actionRow->addStretch();
    layout->addLayout(actionRow);

    statusLabel_ = new QLabel(screenGrabAvailable()
                                  ? QStringLiteral("ffmpeg이 설치되어 있는지 확인하세요.")
                                  : QStringLiteral("⚠ 이 화면 환경에서는 녹화할 수 없습니다. (X11 세션 필요)"),
                              this);
    statusLabel_->setObjectName(QStringLiteral("lblStatus"));
    statusLabel_->setWordWrap(true);
    layout->addWidget(statusLabel_);

    auto *description = new QLabel(
        QStringLiteral("푸레담솔 창 또는 전체 화면을 MP4로 녹화합니다.\nffmpeg이 설치되어 있어야 합니다."), this);
    description->setStyleSheet(QStringLiteral("color:#666; font-size:11px;"));
    description->setWordWrap(true);
    layout->addWidget(description);

    auto *settings = new QGroupBox(QStringLiteral("녹화 설정"), this);
    auto *grid = new QGridLayout(settings);
    grid->setSpacing(8);
    targetBox_ = new QComboBox(settings);
    targetBox_->setObjectName(QStringLiteral("recTarget"));
    targetBox_->addItem(QStringLiteral("푸레담솔 창"), QStringLiteral("window"));
    targetBox_->addItem(QStringLiteral("전체 화면 (주 모니터)"), QStringLiteral("desktop"));
    fpsBox_ = new QComboBox(settings);
    fpsBox_->setObjectName(QStringLiteral("recFps"));
    fpsBox_->addItem(QStringLiteral("30 fps"), 30);
    fpsBox_->addItem(QStringLiteral("60 fps"), 60);
    qualityBox_ = new QComboBox(settings);
    qualityBox_->setObjectName(QStringLiteral("recQuality"));
    qualityBox_->addItem(QStringLiteral("고화질 (CRF 18)"), 18);
    qualityBox_->addItem(QStringLiteral("보통 (CRF 23)"), 23);
    qualityBox_->addItem(QStringLiteral("저용량 (CRF 28)"), 28);
    qualityBox_->setCurrentIndex(1);
    audioBox_ = new QCheckBox(QStringLiteral("오디오 포함 (스테레오 믹스)"), settings);
    audioBox_->setObjectName(QStringLiteral("recAudio"));
    grid->addWidget(new QLabel(QStringLiteral("녹화 대상:"), settings), 0, 0);
    grid->addWidget(targetBox_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("프레임 레이트:"), settings), 1, 0);
    grid->addWidget(fpsBox_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("화질:"), settings), 1, 2);
    grid->addWidget(qualityBox_, 1, 3);
    grid->addWidget(audioBox_, 3, 0, 1, 3);
    layout->addWidget(settings);

    auto *place = new QGroupBox(QStringLiteral("저장 위치"), this);
    auto *placeRow = new QHBoxLayout(place);
    outputEdit_ = new QLineEdit(place);
    outputEdit_->setObjectName(QStringLiteral("recOutput"));
    proposeOutput();
    browseButton_ = new QPushButton(QStringLiteral("찾아보기"), place);
    browseButton_->setObjectName(QStringLiteral("btnBrowse"));
    browseButton_->setFocusPolicy(Qt::NoFocus);
    connect(browseButton_, &QPushButton::clicked, this, &ScreenRecorder::onBrowseOutput);
    placeRow->addWidget(outputEdit_, 1);
    placeRow->addWidget(browseButton_);
    layout->addWidget(place);

    layout->addStretch();
}

QString ScreenRecorder::defaultOutputPath() const
{
    QString folder = videosFolder_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path = folder + QStringLiteral("/Quenlark_") + stamp + QStringLiteral(".mp4");
    // Two recordings within one second would share the time stamp; the
    // later one must not take the earlier one's name, saved or not yet.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink() || pendingOutputs_.contains(path); ++n)
        path = folder + QStringLiteral("/Quenlark_%1_%2.mp4").arg(stamp).arg(n);
    return QDir::toNativeSeparators(path);
}

quint64 ScreenRecorder::currentWindowId() const
{
    const QWindow *handle = window()->windowHandle();
    return handle ? handle->winId() : window()->winId();
}

QStringList ScreenRecorder::videoInput(int fps) const
{
    if (targetBox_->currentData().toString() == QLatin1String("window")) {
        // The id of the window as it is now: a change of its flags (always
        // on top, full screen) makes the platform give it a new native window,
        // and the widget's own id stays the first one's.
        return inputs_.window(currentWindowId(), fps);
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return inputs_.screen(QRect(0, 0, 2, 2), fps);
    const qreal ratio = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    return inputs_.screen(QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio),
                                qRound(g.height() * ratio)),
                          fps);
}

QStringList ScreenRecorder::recordingArguments(const QString &output) const
{
    const bool withSound = audioBox_->isChecked();
    QStringList args = videoInput(fpsBox_->currentData().toInt());
    if (withSound)
        args << inputs_.systemSound();
    // A window may have an odd width or height, which the 4:2:0 output
    // cannot take: the last column or row is dropped then.
    if (targetBox_->currentData().toString() == QLatin1String("window"))
        args << QStringLiteral("-vf") << QStringLiteral("crop=trunc(iw/2)*2:trunc(ih/2)*2");
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("ultrafast") << QStringLiteral("-crf") << QString::number(qualityBox_->currentData().toInt())
         << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (withSound)
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k");
    args << QStringLiteral("-y") << output;
    return args;
}

void ScreenRecorder::toggleRecording()
{
    switch (state_) {
    case State::Idle:
        startRecording();
        break;
    case State::Starting:
    case State::Recording:
        stopRecording();
        break;
    case State::Stopping:
        break; // the stop under way finishes on its own
    }
}

void ScreenRecorder::startRecording()
{
    if (state_ != State::Idle)
        return;
    if (inputs_.mode() == CaptureInputs::Mode::Live && !screenGrabAvailable()) {
        statusLabel_->setText(QStringLiteral("⚠ 이 화면 환경에서는 녹화할 수 없습니다. (X11 세션 필요)"));
        emit recordingError(QStringLiteral("이 화면 환경에서는 녹화할 수 없습니다"));
        return;
    }
    const QString program = ProgramLocator::locate(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        statusLabel_->setText(QStringLiteral("⚠ ffmpeg을 시작할 수 없습니다.\n")
                              + ProgramLocator::notFoundMessage(QStringLiteral("ffmpeg")));
        emit recordingError(kFailed + QStringLiteral(": ") + kStartFailure);
        return;
    }

    const auto taken = [this](const QString &path) {
        return pendingOutputs_.contains(path) || QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    };
    QString output = outputEdit_->text().trimmed();
    if (output.isEmpty())
        proposeOutput();
    // The page's own name, taken meanwhile (by the recording before, still
    // being saved or saved now): the page moves on to a fresh one.
    else if (output == proposedOutput_ && taken(QFileInfo(output).absoluteFilePath()))
        proposeOutput();
    output = outputEdit_->text().trimmed();
    const QString target = QFileInfo(output).absoluteFilePath();
    // The user's name, which the recording before is still being saved
    // under: that one would be replaced.
    if (pendingOutputs_.contains(target)) {
        statusLabel_->setText(QStringLiteral("⚠ 앞의 녹화를 아직 이 이름으로 저장하는 중입니다: ") + target
                              + QStringLiteral("\n저장이 끝난 뒤 다른 이름으로 다시 시작해 주세요."));
        emit recordingError(QStringLiteral("앞의 녹화를 아직 저장하는 중입니다"));
        return;
    }
    // A name typed over an existing file would replace it unasked.
    if (taken(target) && target != confirmedOutput_) {
        statusLabel_->setText(QStringLiteral("⚠ 같은 이름의 파일이 이미 있습니다: ") + target
                              + QStringLiteral("\n다른 이름을 쓰거나 '찾아보기'에서 골라 주세요."));
        emit recordingError(QStringLiteral("같은 이름의 파일이 이미 있습니다"));
        return;
    }
    // A first run may have no videos folder yet; ffmpeg does not make one.
    QDir().mkpath(QFileInfo(target).absolutePath());
    auto staged = std::make_unique<StagedOutput>(target);
    if (!staged->create()) {
        const QString reason = staged->errorString();
        qWarning().noquote() << "[Recorder] cannot write in" << QFileInfo(target).absolutePath() << ":" << reason;
        statusLabel_->setText(QStringLiteral("⚠ ") + OutputFiles::notWrittenText(kCannotStart, target, reason));
        emit recordingError(kCannotStart + QStringLiteral(": ") + reason);
        return;
    }
    staged_ = std::move(staged);
    activeOutput_ = target;
    pendingOutputs_.insert(target);
    // The dialog's leave to replace the file holds until a recording has
    // replaced it.
    replaceTarget_ = target == confirmedOutput_;
    outputTail_.clear();
    terminated_ = false;
    noRoom_ = false;
    grabbedWindow_ = targetBox_->currentData().toString() == QLatin1String("window") ? currentWindowId() : 0;
    windowShrunk_ = false;
    if (grabbedWindow_ != 0) {
        // ffmpeg grabs the window at its first size; a smaller window ends
        // the grab.
        grabbedTop_ = window();
        grabbedSize_ = grabbedTop_->size();
        grabbedTop_->installEventFilter(this);
    }

    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    connect(process_, &QProcess::readyReadStandardOutput, this, &ScreenRecorder::drainOutput);
    connect(process_, &QProcess::errorOccurred, this, &ScreenRecorder::onProcessError);
    connect(process_, &QProcess::finished, this, &ScreenRecorder::onProcessFinished);
    connect(process_, &QProcess::started, this, [this] {
        state_ = State::Recording;
        // A new recording starts its clock at zero, not at the last one's length.
        elapsedSeconds_ = 0;
        showElapsed();
        timer_->start();
        recordButton_->setEnabled(true); // the stop works from now on
        recordButton_->setText(kRecordStopText);
        recordButton_->setProperty("recording", true);
        style()->unpolish(recordButton_);
        style()->polish(recordButton_);
        statusLabel_->setText(QStringLiteral("녹화 중: ") + activeOutput_);
        qInfo().noquote() << "[Recorder] recording to" << activeOutput_;
        emit recordingStarted(activeOutput_);
    });
    state_ = State::Starting;
    recordButton_->setEnabled(false); // until ffmpeg runs
    const QStringList arguments = recordingArguments(staged_->path());
    ProgramLocator::start(*process_, program, arguments);
}

void ScreenRecorder::stopRecording()
{
    if (!process_ || (state_ != State::Recording && state_ != State::Starting))
        return;
    state_ = State::Stopping;
    recordButton_->setEnabled(false);
    // ffmpeg finishes the file and exits on "q"; it is ended harder only
    // when it does not within the grace.
    process_->write("q");
    stopTimer_->start(timing_.finishGraceMs);
}

void ScreenRecorder::escalateStop()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    if (!terminated_) {
        qWarning() << "[Recorder] ffmpeg did not finish after \"q\"; terminating it";
        terminated_ = true;
        process_->terminate();
        stopTimer_->start(timing_.terminateGraceMs);
    } else {
        qWarning() << "[Recorder] ffmpeg ignored the terminate request; killing it";
        process_->kill();
    }
}

void ScreenRecorder::drainOutput()
{
    if (!process_)
        return;
    outputTail_.append(process_->readAllStandardOutput());
    if (outputTail_.size() > kRecorderLogTailBytes)
        outputTail_.remove(0, outputTail_.size() - kRecorderLogTailBytes);
    // A full disk does not always end ffmpeg: the recording would seem to
    // run on (its time counting) while nothing more is kept. It is stopped
    // at once, with the reason.
    if (!noRoom_ && (state_ == State::Recording || state_ == State::Starting)
        && FfmpegOutput::saysDiskFull(outputTail_)) {
        noRoom_ = true;
        qWarning().noquote() << "[Recorder] the disk is full; stopping the recording of" << activeOutput_;
        statusLabel_->setText(QStringLiteral("⚠ %1 폴더가 있는 디스크의 공간이 부족해 녹화를 멈춥니다.")
                                  .arg(QFileInfo(activeOutput_).absolutePath()));
        stopRecording();
    }
}

void ScreenRecorder::showIdleControls()
{
    timer_->stop();
    stopTimer_->stop();
    recordButton_->setEnabled(true);
    recordButton_->setText(kRecordStartText);
    recordButton_->setProperty("recording", false);
    style()->unpolish(recordButton_);
    style()->polish(recordButton_);
}

void ScreenRecorder::fail(const QString &error)
{
    qWarning().noquote() << "[Recorder]" << error << QString::fromUtf8(outputTail_).trimmed();
    showOutcome(QStringLiteral("⚠ ") + error);
    emit recordingError(error);
}

void ScreenRecorder::showOutcome(const QString &text)
{
    // The recording before may be saved while the next one runs.
    if (state_ == State::Recording || state_ == State::Starting)
        statusLabel_->setText(text + QStringLiteral("\n녹화 중: ") + activeOutput_);
    else
        statusLabel_->setText(text);
}

void ScreenRecorder::onProcessError(QProcess::ProcessError error)
{
    // A crash or a failed write of "q" is followed by finished(), which
    // tells the outcome; only a failed start ends the recording here.
    if (error != QProcess::FailedToStart || !process_)
        return;
    process_->deleteLater();
    process_ = nullptr;
    staged_.reset();
    pendingOutputs_.remove(activeOutput_);
    stopWatchingWindow();
    state_ = State::Idle;
    showIdleControls();
    fail(kFailed + QStringLiteral(": ") + kStartFailure);
    statusLabel_->setText(QStringLiteral("⚠ ffmpeg을 시작할 수 없습니다.\n")
                          + ProgramLocator::notFoundMessage(QStringLiteral("ffmpeg")));
}

void ScreenRecorder::onProcessFinished(int code, QProcess::ExitStatus status)
{
    if (!process_)
        return;
    drainOutput();
    const bool asked = state_ == State::Stopping;
    process_->deleteLater();
    process_ = nullptr;
    state_ = State::Idle;
    showIdleControls();
    stopWatchingWindow();

    // ffmpeg finishes the file on "q" (code 0) and also on the terminate
    // request of a stop (it then reports its own code for the signal).
    const bool endedWell = status == QProcess::NormalExit && (code == 0 || (asked && terminated_));
    // ffmpeg that ends by itself while the page says it records (the grabbed
    // window went away) has stopped the recording: the user is told so and
    // why, never that it was finished.
    const QString interruption = asked ? QString() : interruptionReason();
    if (!endedWell) {
        // ffmpeg that gave up before its first picture never recorded: a
        // sound server or screen it could not open is no interruption.
        const QString headline = FfmpegOutput::framesWritten(outputTail_) <= 0 ? kCannotStart
            : !interruption.isEmpty() ? kInterrupted
            : status == QProcess::CrashExit
            ? QStringLiteral("ffmpeg이 비정상 종료되어 녹화를 저장하지 못했습니다")
            : QStringLiteral("ffmpeg이 오류로 종료되어 (코드 %1) 녹화를 저장하지 못했습니다").arg(code);
        fail(FfmpegOutput::failureText(headline, activeOutput_, staged_ ? staged_->path() : QString(), outputTail_));
        staged_.reset();
        pendingOutputs_.remove(activeOutput_);
        return;
    }
    statusLabel_->setText(QStringLiteral("녹화 파일 확인 중: ") + activeOutput_);
    finishRecording(activeOutput_, interruption);
}

QString ScreenRecorder::interruptionReason() const
{
    if (grabbedWindow_ != 0) {
        const QWidget *top = window();
        if (top->isMinimized() || !top->isVisible())
            return QStringLiteral("녹화하던 창이 최소화되었거나 가려졌습니다");
        if (currentWindowId() != grabbedWindow_)
            return QStringLiteral("녹화하던 창이 다시 만들어졌습니다 (항상 위, 전체 화면 전환 등)");
        if (windowShrunk_)
            return QStringLiteral("녹화하던 창의 크기가 바뀌었습니다");
    }
    const QString reason = FfmpegOutput::failureReason(outputTail_);
    return reason.isEmpty() ? QStringLiteral("ffmpeg이 스스로 녹화를 끝냈습니다") : reason;
}

void ScreenRecorder::finishRecording(const QString &output, const QString &interruption)
{
    // The recording takes its name only as a video; a next recording may
    // start meanwhile with a temporary file of its own.
    std::shared_ptr<StagedOutput> staged(std::move(staged_));
    const QByteArray said = outputTail_;
    const bool replace = replaceTarget_;
    checking_.append({staged, replace, FfmpegOutput::framesWritten(said) > 0});
    FfmpegOutput::verify(this, staged->path(), [this, staged, output, said, interruption, replace](bool valid) {
        // Saved or given up below: the name is free for the next recording.
        pendingOutputs_.remove(output);
        checking_.removeIf([&staged](const Checking &entry) { return entry.staged == staged; });
        if (!valid) {
            if (FfmpegOutput::framesWritten(said) <= 0) {
                // Stopped (or cut off) before ffmpeg had a first picture: no
                // file is missing, nothing was recorded.
                const QString why = interruption.isEmpty()
                    ? QStringLiteral("첫 화면을 녹화하기 전에 녹화를 중지했습니다.")
                    : interruption;
                qWarning().noquote() << "[Recorder] nothing was recorded:" << why;
                showOutcome(QStringLiteral("⚠ ") + kNothingRecorded + QStringLiteral(": ") + why);
                emit recordingError(kNothingRecorded);
                return;
            }
            fail(FfmpegOutput::failureText(interruption.isEmpty() ? QStringLiteral("녹화 파일이 만들어지지 않았습니다")
                                                                  : kInterrupted,
                                           output, staged->path(), said));
            return;
        }
        if (!commitRecording(*staged, replace)) {
            fail(OutputFiles::notWrittenText(QStringLiteral("녹화 파일을 저장할 수 없습니다"), output,
                                             staged->errorString()));
            return;
        }
        const QString saved = staged->target();
        if (replace && confirmedOutput_ == output)
            confirmedOutput_.clear(); // the file it allowed to replace is gone
        if (saved != output)
            qInfo().noquote() << "[Recorder]" << output << "was taken meanwhile; the recording is" << saved;
        if (outputEdit_->text().trimmed().isEmpty() || QFileInfo(outputEdit_->text().trimmed()).absoluteFilePath() == output)
            proposeOutput();
        if (!interruption.isEmpty()) {
            // What was recorded until then is the user's: it is kept, and the
            // page says the recording did not go on.
            qWarning().noquote() << "[Recorder] recording interrupted:" << interruption << "; kept" << saved;
            showOutcome(QStringLiteral("⚠ ") + kInterrupted + QStringLiteral(": ") + interruption
                        + QStringLiteral("\n그때까지 녹화한 부분은 저장했습니다: ") + saved);
            emit recordingError(kInterrupted + QStringLiteral(": ") + interruption);
            return;
        }
        showOutcome(QStringLiteral("녹화 완료: ") + saved);
        qInfo().noquote() << "[Recorder] recording finished:" << saved;
        emit recordingStopped(saved);
    });
}

bool ScreenRecorder::commitRecording(StagedOutput &staged, bool replace)
{
    // Never over a file that has the name by now (another program's, or
    // one saved meanwhile): a rename that refuses an existing target.
    return replace ? staged.commit() : staged.commitUnderFreeName();
}

bool ScreenRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grabbedTop_ && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent *>(event)->size();
        if (size.width() < grabbedSize_.width() || size.height() < grabbedSize_.height())
            windowShrunk_ = true;
    }
    return QWidget::eventFilter(watched, event);
}

void ScreenRecorder::stopWatchingWindow()
{
    if (grabbedTop_)
        grabbedTop_->removeEventFilter(this);
    grabbedTop_.clear();
}

void ScreenRecorder::onTimerTick()
{
    ++elapsedSeconds_;
    showElapsed();
}

void ScreenRecorder::showElapsed()
{
    const int h = elapsedSeconds_ / 3600;
    const int m = (elapsedSeconds_ / 60) % 60;
    const int s = elapsedSeconds_ % 60;
    timeLabel_->setText(QStringLiteral("%1:%2:%3")
                            .arg(h, 2, 10, QLatin1Char('0'))
                            .arg(m, 2, 10, QLatin1Char('0'))
                            .arg(s, 2, 10, QLatin1Char('0')));
}

void ScreenRecorder::onBrowseOutput()
{
    auto *dialog = new QFileDialog(dialogParent(this), QStringLiteral("녹화 파일 저장 위치"), outputEdit_->text(),
                                   QStringLiteral("MP4 파일 (*.mp4);;MKV 파일 (*.mkv)"));
    dialog->setObjectName(QStringLiteral("recOutputDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &chosen) {
        if (chosen.isEmpty())
            return;
        outputEdit_->setText(chosen);
        // The dialog asked before it let an existing file be chosen.
        confirmedOutput_ = QFileInfo(chosen).absoluteFilePath();
    });
    dialog->open();
}
