#pragma once

#include "platform/CaptureInputs.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// The voice-command page of the tool panel. While listening it loops:
// record a few seconds of the microphone with ffmpeg into a private WAV file,
// run the whisper command-line recogniser on it, match the text it prints
// against the command rules, and emit one signal per recognised command. The
// main window turns the signals into player actions. Both programs run as
// child processes; the GUI thread never waits for them. With "재생 중 자동
// 청취" ticked, listening follows playback: it starts when playback starts
// and stops when playback pauses or ends (unless the user started it).
class VoiceControlWidget : public QWidget
{
    Q_OBJECT

public:
    // Product waits, with the shipped defaults; tests shorten them.
    struct Timing
    {
        int chunkSeconds = 3;    // one recording
        int retryRecordMs = 500; // after a recording that produced no chunk
        int nextTurnMs = 100;    // after a recognition, before the next recording
    };

    // Where the programs and the chunk are; tests point them at their own.
    struct Programs
    {
        QString ffmpeg;             // empty: missing
        QString recogniser;         // empty: missing
        QString modelsFolder;       // holds ggml-<model>.bin
        QString chunkPath;          // the private recording
    };
    static Programs defaultPrograms();

    explicit VoiceControlWidget(QWidget *parent = nullptr);
    ~VoiceControlWidget() override;

    void setTiming(const Timing &timing) { timing_ = timing; }
    void setPrograms(const Programs &programs);
    // The recording input handed to ffmpeg (the live microphone by default).
    void setCaptureInputs(const CaptureInputs &inputs) { inputs_ = inputs; }

    bool isListening() const { return listening_; }
    QString statusText() const;
    // Recordings that ended without a chunk since the page was made.
    int failedRecordings() const { return failedRecordings_; }

    // ffmpeg's and the recogniser's arguments.
    QStringList recordArguments() const;
    QStringList recogniserArguments(const QString &chunkPath) const;

    // Matches one recognised text against the command rules, emits the
    // signals of what it matched and records it; the label of the command,
    // or an empty string when nothing matched.
    QString parseCommand(const QString &text);

public Q_SLOTS:
    void startListening();
    void stopListening();
    // Whether the player is playing now (not paused, stopped or at the end).
    void setPlaying(bool playing);

Q_SIGNALS:
    void commandPlay();
    void commandPause();
    void commandStop();
    void commandNext();
    void commandPrev();
    void commandSeek(double seconds);
    void commandVolume(int volume);
    void commandMute();
    void commandFullscreen();
    void statusChanged(const QString &msg);

private Q_SLOTS:
    void onRecordFinished(int exitCode, QProcess::ExitStatus status);
    void onTranscribeFinished(int exitCode, QProcess::ExitStatus status);
    void onListenTimer();

private:
    void buildUi();
    void recordChunk();
    void transcribe(const QString &chunkPath);
    void failWith(const QString &message);
    void setStatus(const QString &text, bool active);
    void scheduleRecording(int delayMs);
    // Starts or stops listening as "재생 중 자동 청취" and playback ask.
    void followPlayback();

    Timing timing_;
    Programs programs_;
    CaptureInputs inputs_;
    QPushButton *button_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *lastCommand_ = nullptr;
    QComboBox *modelBox_ = nullptr;
    QCheckBox *autoListen_ = nullptr;
    QProgressBar *busy_ = nullptr;
    QListWidget *history_ = nullptr;
    QProcess *recordProcess_ = nullptr;
    QProcess *transcribeProcess_ = nullptr;
    QTimer listenTimer_;
    QTimer nextRecording_;
    bool listening_ = false;
    bool playing_ = false;
    bool autoStarted_ = false; // listening because playback started, not the user
    int failedRecordings_ = 0;
};
