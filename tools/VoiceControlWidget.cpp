/*
 * Runs a voice-command loop: ffmpeg records a short 16 kHz mono chunk from the microphone, a
 * whisper recogniser found beside the program turns it into text, and parseCommand maps that text
 * to one of the page's command signals. startListening checks the programs and calls recordChunk;
 * onRecordFinished either schedules a retry or calls transcribe; onTranscribeFinished parses the
 * text and schedules the next recording on the single-shot nextRecording_ timer. listening_ gates
 * every step, and recordProcess_ and transcribeProcess_ each hold at most one child, released in
 * their finished handlers. setPlaying and the auto-listen box let playback start and stop
 * listening.
 */
#include "tools/VoiceControlWidget.h"

#include "kit/Theme.h"
#include "platform/PrivateTemp.h"
#include "platform/ProgramLocator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kVoiceStartText = QStringLiteral("🎙  음성 인식 시작");
const QString kVoiceStopText = QStringLiteral("⏹  음성 인식 중지");
const QString kIdleStyle = QStringLiteral("color: #666; font-size: 11px;");
const QString kActiveStyle = QStringLiteral("color: #00D4B4; font-size: 11px;");
// The history list keeps this many rows; each row quotes at most kHistoryTextChars characters of
// what was heard.
constexpr int kMaxHistory = 50;
constexpr int kHistoryTextChars = 30;

// The recogniser's names beside the program, tried in order.
const char *const kRecogniserNames[] = {"whisper", "whisper-cli", "main"};

QString recogniserMissingMessage()
{
    return QStringLiteral("음성 인식기(whisper)를 찾을 수 없습니다. 프로그램 폴더에 whisper, whisper-cli 또는 "
                          "main과 models 폴더의 모델 파일이 필요합니다.");
}

// A spoken seek reaches at most a day either way: further is no seek anyone
// means, and the engine lands at the start or end of any file all the same.
constexpr qint64 kMaxSpokenSeekSeconds = 24 * 60 * 60;

// The seek's digits as seconds, bounded: a recogniser that hears twenty or
// four hundred digits gives the bound, not a number no integer holds.
qint64 spokenSeconds(const QString &digits)
{
    qint64 seconds = 0;
    for (const QChar c : digits) {
        // Testing after each digit keeps the value under 86400 * 10 + 9 before the test, so it
        // never overflows; "99999" passes 9999 and returns 86400 at its fifth digit.
        seconds = seconds * 10 + c.digitValue();
        if (seconds > kMaxSpokenSeekSeconds)
            return kMaxSpokenSeekSeconds;
    }
    return seconds;
}

// One keyword command: if any keyword occurs in the heard text, the parameterless signal the
// member pointer names is emitted and label is shown as the recognised command.
struct KeywordRule
{
    QStringList keywords;
    void (VoiceControlWidget::*signal)();
    const char *label;
};

} // namespace

VoiceControlWidget::Programs VoiceControlWidget::defaultPrograms()
{
    Programs programs;
    programs.ffmpeg = ProgramLocator::locate(QStringLiteral("ffmpeg"));
    // Only the program folder is searched, and the first name found there is used.
    for (const char *name : kRecogniserNames) {
        programs.recogniser = ProgramLocator::locate(QString::fromLatin1(name), ProgramLocator::Search::ProgramFolderOnly);
        if (!programs.recogniser.isEmpty())
            break;
    }
    // Model files are looked up in this folder by recogniserArguments.
    programs.modelsFolder = ProgramLocator::programFolder() + QStringLiteral("/models");
    programs.chunkPath = PrivateTemp::filePath(PrivateTemp::VoiceChunkFile);
    return programs;
}

VoiceControlWidget::VoiceControlWidget(QWidget *parent)
    : QWidget(parent)
    , programs_(defaultPrograms())
{
    setStyleSheet(QStringLiteral("background: #111; color: #ccc;"));
    // The page paints its colour itself: otherwise only its labels and rows
    // do, each as a dark box on the tool panel's colour.
    setAttribute(Qt::WA_StyledBackground, true);
    // The chunk length plus half a second; a chunkSeconds of 5 would give 5500 ms.
    listenTimer_.setInterval(timing_.chunkSeconds * 1000 + 500);
    connect(&listenTimer_, &QTimer::timeout, this, &VoiceControlWidget::onListenTimer);
    // Single-shot: each new recording is started once, by the end of the turn before it.
    nextRecording_.setSingleShot(true);
    connect(&nextRecording_, &QTimer::timeout, this, &VoiceControlWidget::recordChunk);
    buildUi();
    // Runs the missing-recogniser check at once, so the status names what is missing before any
    // recording.
    setPrograms(programs_);
}

VoiceControlWidget::~VoiceControlWidget()
{
    // This kills any running child; the disconnects below keep their finished and error handlers
    // from touching members of this page.
    stopListening();
    // The killed children end with the page; their last signals must not
    // reach a page that is half gone.
    for (QProcess *process : {recordProcess_, transcribeProcess_}) {
        if (process)
            process->disconnect(this);
    }
}

void VoiceControlWidget::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("🎙  AI 음성 명령 제어"), this);
    title->setStyleSheet(QStringLiteral("color: #00D4B4; font-size: 14px; font-weight: bold;"));
    layout->addWidget(title);

    auto *modelRow = new QHBoxLayout;
    modelRow->addWidget(new QLabel(QStringLiteral("Whisper 모델:"), this));
    modelBox_ = new QComboBox(this);
    modelBox_->addItem(QStringLiteral("tiny (빠름, 정확도 낮음)"), QStringLiteral("tiny"));
    modelBox_->addItem(QStringLiteral("base (균형)"), QStringLiteral("base"));
    modelBox_->addItem(QStringLiteral("small (정확도 높음)"), QStringLiteral("small"));
    // "base" is the default; the item's data, not its label, names the model file.
    modelBox_->setCurrentIndex(1);
    modelBox_->setStyleSheet(QStringLiteral(
        "QComboBox { background: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 4px;  padding: 4px 8px; "
        "color: #e0e0e0; }QComboBox::drop-down { border: none; }QComboBox QAbstractItemView { background: #1a1a1a; "
        "color: #e0e0e0; }"));
    modelRow->addWidget(modelBox_, 1);
    layout->addLayout(modelRow);

    autoListen_ = new QCheckBox(QStringLiteral("재생 중 자동 청취"), this);
    autoListen_->setObjectName(QStringLiteral("autoListen"));
    autoListen_->setStyleSheet(QStringLiteral("QCheckBox { color: #aaa; font-size: 12px; }") + checkBoxStyleSheet());
    autoListen_->setToolTip(QStringLiteral("재생이 시작되면 음성 인식을 켜고, 일시정지하거나 멈추면 끕니다"));
    // The box is re-evaluated as soon as it changes, so ticking it during playback starts
    // listening at once.
    connect(autoListen_, &QCheckBox::toggled, this, &VoiceControlWidget::followPlayback);
    layout->addWidget(autoListen_);

    button_ = new QPushButton(kVoiceStartText, this);
    button_->setFixedHeight(40);
    button_->setCheckable(true);
    button_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #1a3a2a; color: #00D4B4; border: 1px solid #00D4B4;  border-radius: 6px; "
        "font-size: 13px; font-weight: bold; }QPushButton:hover { background: #1e4a3a; }QPushButton:checked { "
        "background: #3a1a1a; color: #ff6666; border-color: #ff6666; }"));
    // Programmatic changes of the check state elsewhere are wrapped in a QSignalBlocker, so they
    // do not come back through this handler.
    connect(button_, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            startListening();
        else
            stopListening();
    });
    layout->addWidget(button_);

    status_ = new QLabel(QStringLiteral("대기 중"), this);
    status_->setObjectName(QStringLiteral("voiceStatus"));
    status_->setWordWrap(true);
    status_->setStyleSheet(kIdleStyle);
    layout->addWidget(status_);

    auto *lastRow = new QHBoxLayout;
    lastRow->addWidget(new QLabel(QStringLiteral("마지막 명령:"), this));
    lastCommand_ = new QLabel(QStringLiteral("—"), this);
    lastCommand_->setObjectName(QStringLiteral("lastCommand"));
    lastCommand_->setStyleSheet(QStringLiteral("color: #00D4B4; font-size: 12px;"));
    lastRow->addWidget(lastCommand_, 1);
    layout->addLayout(lastRow);

    busy_ = new QProgressBar(this);
    // A 0-to-0 range makes the bar a moving busy indicator rather than a progress value.
    busy_->setRange(0, 0);
    busy_->setFixedHeight(3);
    busy_->setTextVisible(false);
    busy_->setStyleSheet(QStringLiteral(
        "QProgressBar { background: #1a1a1a; border: none; border-radius: 1px; }QProgressBar::chunk { background: "
        "#00D4B4; }"));
    busy_->hide();
    layout->addWidget(busy_);

    layout->addWidget(new QLabel(QStringLiteral("인식 이력:"), this));
    history_ = new QListWidget(this);
    history_->setMaximumHeight(150);
    history_->setStyleSheet(QStringLiteral(
        "QListWidget { background: #0d0d0d; border: 1px solid #1e1e1e; border-radius: 4px;  color: #aaa; font-size: "
        "11px; }QListWidget::item { padding: 4px 8px; border-bottom: 1px solid #1a1a1a; }"));
    layout->addWidget(history_);

    auto *help = new QLabel(QStringLiteral("지원 명령어: 재생 / 정지 / 일시정지 / 다음 곡 / 이전 곡 /\n볼륨 [숫자] / 음소거 / "
                                           "전체화면 / [숫자]초 앞으로 / [숫자]초 뒤로"),
                            this);
    help->setWordWrap(true);
    help->setStyleSheet(QStringLiteral("color: #444; font-size: 10px;"));
    layout->addWidget(help);
    layout->addStretch();
}

void VoiceControlWidget::setPrograms(const Programs &programs)
{
    programs_ = programs;
    // Say at once what is missing, not only after the first recording.
    if (!listening_) {
        if (programs_.recogniser.isEmpty())
            setStatus(QStringLiteral("대기 중 — ") + recogniserMissingMessage(), false);
        else
            setStatus(QStringLiteral("대기 중"), false);
    }
}

QString VoiceControlWidget::statusText() const
{
    return status_->text();
}

void VoiceControlWidget::setStatus(const QString &text, bool active)
{
    status_->setText(text);
    status_->setStyleSheet(active ? kActiveStyle : kIdleStyle);
}

void VoiceControlWidget::setPlaying(bool playing)
{
    // A repeated report of the same playback state changes nothing.
    if (playing == playing_)
        return;
    playing_ = playing;
    followPlayback();
}

void VoiceControlWidget::followPlayback()
{
    const bool wanted = autoListen_->isChecked() && playing_;
    if (wanted && !listening_) {
        startListening();
        // True only if the start succeeded: a failed start leaves listening_ false, so playback
        // will not later stop something it did not start.
        autoStarted_ = listening_;
        // The button shows the state, as if it had been pressed.
        const QSignalBlocker blocker(button_);
        button_->setChecked(listening_);
    } else if (!wanted && listening_ && autoStarted_) {
        // Only what playback started is stopped by it: listening the user
        // started goes on.
        stopListening();
    }
}

// --- The loop -------------------------------------------------------------

void VoiceControlWidget::startListening()
{
    if (listening_)
        return;
    // Each missing piece ends the start through failWith, which shows its message and leaves the
    // button unchecked; nothing is recorded.
    if (programs_.ffmpeg.isEmpty()) {
        failWith(ProgramLocator::notFoundMessage(QStringLiteral("ffmpeg")));
        return;
    }
    if (programs_.recogniser.isEmpty()) {
        failWith(recogniserMissingMessage());
        return;
    }
    if (programs_.chunkPath.isEmpty()) {
        failWith(QStringLiteral("녹음 파일을 만들 임시 폴더가 없습니다."));
        return;
    }
    // Set before recordChunk, which returns at once while listening_ is false.
    listening_ = true;
    button_->setText(kVoiceStopText);
    setStatus(QStringLiteral("청취 중..."), true);
    Q_EMIT statusChanged(QStringLiteral("음성 인식 시작"));
    recordChunk();
}

void VoiceControlWidget::stopListening()
{
    if (!listening_)
        return;
    listening_ = false;
    // Cleared so the next automatic start is tracked from scratch.
    autoStarted_ = false;
    listenTimer_.stop();
    nextRecording_.stop();
    // Their finished handlers still run and release them.
    for (QProcess *process : {recordProcess_, transcribeProcess_}) {
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    }
    {
        const QSignalBlocker blocker(button_);
        button_->setChecked(false);
    }
    button_->setText(kVoiceStartText);
    setStatus(QStringLiteral("대기 중"), false);
    busy_->hide();
    Q_EMIT statusChanged(QStringLiteral("음성 인식 중지"));
}

void VoiceControlWidget::failWith(const QString &message)
{
    qWarning() << "[Voice]" << message;
    // stopListening does nothing when listening never began, so the button is unchecked here too,
    // for a start that fails after the button was pressed.
    stopListening();
    {
        const QSignalBlocker blocker(button_);
        button_->setChecked(false);
    }
    // Set after stopListening so the message replaces the idle text it writes.
    setStatus(message, false);
    Q_EMIT statusChanged(message);
}

void VoiceControlWidget::scheduleRecording(int delayMs)
{
    nextRecording_.start(delayMs);
}

QStringList VoiceControlWidget::recordArguments() const
{
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error")};
    args << inputs_.microphone();
    // A chunk of chunkSeconds, resampled to 16000 Hz mono; -y overwrites the chunk path without
    // asking.
    args << QStringLiteral("-t") << QString::number(timing_.chunkSeconds) << QStringLiteral("-ar")
         << QStringLiteral("16000") << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-y")
         << programs_.chunkPath;
    return args;
}

void VoiceControlWidget::recordChunk()
{
    // A live recordProcess_ means a recording is still running; a second one would write the same
    // chunk file.
    if (!listening_ || recordProcess_)
        return;
    // An old recording must never be recognised again: the chunk goes
    // before each new recording, and only a fresh one is passed on.
    QFile::remove(programs_.chunkPath);
    busy_->show();
    recordProcess_ = new QProcess(this);
    recordProcess_->setStandardOutputFile(QProcess::nullDevice());
    recordProcess_->setStandardErrorFile(QProcess::nullDevice());
    connect(recordProcess_, &QProcess::finished, this, &VoiceControlWidget::onRecordFinished);
    connect(recordProcess_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failure to start is handled here; the null test skips a process that has already
        // been released.
        if (error != QProcess::FailedToStart || !recordProcess_)
            return;
        recordProcess_->deleteLater();
        recordProcess_ = nullptr;
        failWith(QStringLiteral("ffmpeg을 실행할 수 없습니다: ") + programs_.ffmpeg);
    });
    ProgramLocator::start(*recordProcess_, programs_.ffmpeg, recordArguments());
}

void VoiceControlWidget::onRecordFinished(int exitCode, QProcess::ExitStatus status)
{
    // Released before any return, so recordChunk's guard sees no running recording when the next
    // turn begins.
    if (recordProcess_) {
        recordProcess_->deleteLater();
        recordProcess_ = nullptr;
    }
    if (!listening_)
        return;
    const QFileInfo chunk(programs_.chunkPath);
    // A crash, a non-zero exit, a missing file or an empty file all count as a failed recording;
    // the loop keeps going and records again after retryRecordMs.
    if (status != QProcess::NormalExit || exitCode != 0 || !chunk.isFile() || chunk.size() == 0) {
        ++failedRecordings_;
        qWarning() << "[Voice] 녹음 실패, 다시 녹음합니다; 종료 코드" << exitCode;
        scheduleRecording(timing_.retryRecordMs);
        return;
    }
    transcribe(programs_.chunkPath);
}

QStringList VoiceControlWidget::recogniserArguments(const QString &chunkPath) const
{
    // Example: the "base" item gives modelsFolder + "/ggml-base.bin"; the recogniser is asked for
    // Korean plain text without timestamps.
    const QString model = modelBox_->currentData().toString();
    return {QStringLiteral("-m"), programs_.modelsFolder + QStringLiteral("/ggml-") + model + QStringLiteral(".bin"),
            QStringLiteral("-f"), chunkPath, QStringLiteral("-l"), QStringLiteral("ko"),
            QStringLiteral("--no-timestamps"), QStringLiteral("-otxt")};
}

void VoiceControlWidget::transcribe(const QString &chunkPath)
{
    // Checked again on each turn, not only when the programs were set.
    if (programs_.recogniser.isEmpty() || !QFileInfo(programs_.recogniser).isExecutable()) {
        failWith(recogniserMissingMessage());
        return;
    }
    transcribeProcess_ = new QProcess(this);
    // Only what it prints on standard output is the recognised text; its
    // progress and errors are dropped.
    transcribeProcess_->setStandardErrorFile(QProcess::nullDevice());
    connect(transcribeProcess_, &QProcess::finished, this, &VoiceControlWidget::onTranscribeFinished);
    connect(transcribeProcess_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || !transcribeProcess_)
            return;
        transcribeProcess_->deleteLater();
        transcribeProcess_ = nullptr;
        failWith(recogniserMissingMessage());
    });
    ProgramLocator::start(*transcribeProcess_, programs_.recogniser, recogniserArguments(chunkPath));
}

void VoiceControlWidget::onTranscribeFinished(int, QProcess::ExitStatus)
{
    QString text;
    if (transcribeProcess_) {
        // Trimmed, so output of only blank lines gives empty text and no command is parsed.
        text = QString::fromLocal8Bit(transcribeProcess_->readAllStandardOutput()).trimmed();
        transcribeProcess_->deleteLater();
        transcribeProcess_ = nullptr;
    }
    // The chunk is removed after every recognition, whether or not any text came back.
    QFile::remove(programs_.chunkPath);
    if (!text.isEmpty())
        parseCommand(text);
    // A stop during recognition ends the loop here, as no further turn is scheduled.
    if (listening_)
        scheduleRecording(timing_.nextTurnMs);
}

void VoiceControlWidget::onListenTimer()
{
    // recordChunk checks listening_ and a running recording again itself.
    if (listening_)
        recordChunk();
}

// --- Command rules ----------------------------------------------------------

QString VoiceControlWidget::parseCommand(const QString &text)
{
    // Lowercased with runs of whitespace collapsed, so "Volume   30" is read as "volume 30".
    const QString normalised = text.toLower().simplified();
    static const KeywordRule rules[] = {
        {{QStringLiteral("재생"), QStringLiteral("play")}, &VoiceControlWidget::commandPlay, "재생"},
        {{QStringLiteral("일시정지"), QStringLiteral("pause"), QStringLiteral("멈춰")}, &VoiceControlWidget::commandPause, "일시정지"},
        {{QStringLiteral("정지"), QStringLiteral("stop")}, &VoiceControlWidget::commandStop, "정지"},
        {{QStringLiteral("다음"), QStringLiteral("next")}, &VoiceControlWidget::commandNext, "다음 곡"},
        {{QStringLiteral("이전"), QStringLiteral("prev")}, &VoiceControlWidget::commandPrev, "이전 곡"},
        {{QStringLiteral("음소거"), QStringLiteral("mute")}, &VoiceControlWidget::commandMute, "음소거"},
        {{QStringLiteral("전체화면"), QStringLiteral("fullscreen")}, &VoiceControlWidget::commandFullscreen, "전체화면"},
    };
    QString label;
    // The first matching rule wins, so order matters: "일시정지" contains "정지", and only because pause
    // comes before stop is it read as pause.
    for (const KeywordRule &rule : rules) {
        const bool hit = std::any_of(rule.keywords.cbegin(), rule.keywords.cend(),
                                     [&](const QString &k) { return normalised.contains(k); });
        if (hit) {
            Q_EMIT(this->*rule.signal)();
            label = QString::fromUtf8(rule.label);
            break;
        }
    }
    // Volume and seek are tried only when no keyword rule hit; both can match one text, and then
    // both signals are emitted and the seek label replaces the volume label.
    if (label.isEmpty()) {
        static const QRegularExpression volume(QStringLiteral("볼륨\\s*(\\d+)|volume\\s*(\\d+)"));
        static const QRegularExpression seek(QStringLiteral("(\\d+)초\\s*(앞|뒤|forward|back)"));
        if (const QRegularExpressionMatch m = volume.match(normalised); m.hasMatch()) {
            // Group 1 holds the Korean form's digits, group 2 the English form's.
            const QString digits = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            bool ok = false;
            // Example: "볼륨 150" emits 100.
            const int n = std::clamp(digits.toInt(&ok), 0, 100); // too large for an int reads as 0
            Q_EMIT commandVolume(n);
            label = QStringLiteral("볼륨 %1").arg(n);
        }
        if (const QRegularExpressionMatch m = seek.match(normalised); m.hasMatch()) {
            // Example: "30초 뒤로" gives x = 30 and direction "뒤", so -30.0 is emitted and the label
            // reads "30초 뒤로".
            const qint64 x = spokenSeconds(m.captured(1));
            const QString direction = m.captured(2);
            // "뒤" and "back" contain neither word, so they seek backwards.
            const bool forward = direction.contains(QStringLiteral("앞")) || direction.contains(QStringLiteral("forward"));
            Q_EMIT commandSeek(double(forward ? x : -x));
            label = QStringLiteral("%1초 %2").arg(x).arg(forward ? QStringLiteral("앞으로") : QStringLiteral("뒤로"));
        }
    }
    if (label.isEmpty())
        return label;
    lastCommand_->setText(label);
    // Newest first, stamped with the time of day and at most 30 characters of the heard text.
    history_->insertItem(0, QStringLiteral("[%1] %2 → %3")
                                .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")),
                                     text.left(kHistoryTextChars), label));
    // The oldest rows are taken from the bottom; takeItem hands each row to the caller, so it is
    // deleted here.
    while (history_->count() > kMaxHistory)
        delete history_->takeItem(history_->count() - 1);
    Q_EMIT statusChanged(QStringLiteral("명령 인식: %1").arg(label));
    return label;
}
