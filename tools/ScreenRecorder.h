#pragma once

#include "platform/CaptureInputs.h"

#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class StagedOutput;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The screen recording page of the tool panel: records the player's own
// window or the whole primary screen to a video file with ffmpeg, optionally
// with what the speakers play. ffmpeg runs as a child process; the page never
// waits for it. It asks ffmpeg to finish the file by sending "q" and ends it
// harder only when it does not listen. The outcome arrives by signal.
//
// ffmpeg records into a hidden file beside the chosen one, which takes the
// chosen name only when the recording has ended well and is a video; a file
// that already has the name is replaced only when the user chose it in the
// browse dialog. A recording may start while the one before is still being
// checked and saved: it never takes that one's name (the page's own
// time-stamped name moves on to a fresh one; a name the user gave is
// refused until the one before is saved), and a recording never takes the
// name of a file that appeared meanwhile but the next free numbered one.
class ScreenRecorder : public QWidget
{
    Q_OBJECT

public:
    // Product waits, with the shipped defaults; tests shorten them.
    struct Timing
    {
        int tickMs = 1000;        // the elapsed-time display
        int finishGraceMs = 5000; // after "q", before ffmpeg is told to terminate
        int terminateGraceMs = 2000; // after terminate, before it is killed
    };

    explicit ScreenRecorder(QWidget *parent = nullptr);
    ~ScreenRecorder() override; // finishes a recording that runs

    void setTiming(const Timing &timing);
    // The grab inputs handed to ffmpeg (live X11 and PulseAudio by default).
    void setCaptureInputs(const CaptureInputs &inputs);
    // The folder of the default output names (the user's videos folder, the
    // home folder when there is none).
    void setVideosFolder(const QString &folder);

    bool isRecording() const { return state_ == State::Recording; }
    bool isBusy() const { return state_ != State::Idle; }

    // A fresh time-stamped name in the videos folder that no file has yet.
    QString defaultOutputPath() const;
    // ffmpeg's arguments for the page's current choices, writing `output`.
    QStringList recordingArguments(const QString &output) const;
    // The end of what the running (or last) ffmpeg printed: its progress
    // lines and errors.
    QByteArray ffmpegMessages() const { return outputTail_; }

public Q_SLOTS:
    void toggleRecording();
    void startRecording();
    void stopRecording();
    void onProcessError(QProcess::ProcessError error);
    void onProcessFinished(int code, QProcess::ExitStatus status);
    void onTimerTick();
    void onBrowseOutput();

Q_SIGNALS:
    void recordingStarted(const QString &outputPath);
    void recordingStopped(const QString &outputPath);
    // What went wrong, in the words the page's status gives it ("녹화가
    // 중단되었습니다: …", "녹화를 시작할 수 없습니다: …"), so whoever
    // repeats it says the same.
    void recordingError(const QString &error);

protected:
    // Follows the size of the recorded window.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class State { Idle, Starting, Recording, Stopping };

    void buildUi();
    QStringList videoInput(int fps) const;
    void drainOutput();
    void escalateStop();
    void showIdleControls();
    void showElapsed();
    void fail(const QString &error);
    // What became of a recording, on the status line (beside the one that
    // runs by now, if any).
    void showOutcome(const QString &text);
    // `interruption`: why ffmpeg ended without being asked; empty after a stop.
    void finishRecording(const QString &output, const QString &interruption);
    // Puts a fresh default name in the path field.
    void proposeOutput();
    // The recording's file takes its name: the user's chosen file replaced
    // when `replace`, else the name or, when a file has it by now, the next
    // free numbered one. False, with the reason, when it could not.
    static bool commitRecording(StagedOutput &staged, bool replace);
    void stopWatchingWindow();
    QString interruptionReason() const;
    quint64 currentWindowId() const;

    QProcess *process_ = nullptr;
    QTimer *timer_ = nullptr;
    State state_ = State::Idle;
    int elapsedSeconds_ = 0;
    QLabel *statusLabel_ = nullptr;
    QLabel *timeLabel_ = nullptr;
    QPushButton *recordButton_ = nullptr;
    QComboBox *targetBox_ = nullptr;
    QComboBox *fpsBox_ = nullptr;
    QComboBox *qualityBox_ = nullptr;
    QCheckBox *audioBox_ = nullptr;
    QLineEdit *outputEdit_ = nullptr;
    QPushButton *browseButton_ = nullptr;

    Timing timing_;
    CaptureInputs inputs_;
    QString videosFolder_;
    QString activeOutput_;    // the file of the running recording
    std::unique_ptr<StagedOutput> staged_; // where ffmpeg writes it meanwhile
    QString confirmedOutput_; // a file the user chose to replace in the dialog
    bool replaceTarget_ = false; // the running recording replaces confirmedOutput_'s file
    QString proposedOutput_;  // the default name the page put in the path field
    // The files of recordings started and not yet saved or given up: no
    // other recording may take their names.
    QSet<QString> pendingOutputs_;
    // A recording ffmpeg finished that ffprobe is still checking: saved as
    // it is if the page goes first.
    struct Checking
    {
        std::shared_ptr<StagedOutput> staged;
        bool replace = false;  // it replaces the user's chosen file
        bool recorded = false; // ffmpeg said it wrote pictures
    };
    QList<Checking> checking_;
    QByteArray outputTail_;   // the end of ffmpeg's messages, for the log
    bool terminated_ = false; // the stop had to terminate ffmpeg
    bool noRoom_ = false;     // ffmpeg said the disk is full; the recording was stopped
    quint64 grabbedWindow_ = 0; // the native window ffmpeg grabs; 0 for the screen
    QPointer<QWidget> grabbedTop_; // the window whose native window that is
    QSize grabbedSize_;            // its size when the recording started
    bool windowShrunk_ = false;    // made smaller than that while it was recorded
    QTimer *stopTimer_ = nullptr;
};
