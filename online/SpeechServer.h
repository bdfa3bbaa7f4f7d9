#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// Our speech-to-text server, "whisper_server.py" (beside the program), run
// under a Python interpreter. Its check ("--check") names the recogniser it
// would use; the first interpreter that answers with one is the one used.
// Nothing here waits: the check and the server are asynchronous.
//
// Line protocol (one recognised segment per line, UTF-8):
//   start|end|text[|confidence 0..1]
// and notes beginning with "@": "@progress DONE TOTAL" (seconds read, the
// media's length), "@saved PATH", "@save-failed ERRNO REASON".
class SpeechServer : public QObject
{
    Q_OBJECT

public:
    static inline const QString FasterWhisper = QStringLiteral("faster-whisper");
    static inline const QString PocketSphinx = QStringLiteral("pocketsphinx");
    // The confidence of a segment that names none, in percent.
    static constexpr int DefaultConfidence = 80;

    // Where the server comes from; tests point it at their own programs.
    struct Programs
    {
        // Tried in order by the check.
        QStringList interpreters;
        QString script;
        int checkTimeoutMs = 10000; // per interpreter; a cold import is slow
    };
    // The Python interpreters of this machine and the script beside the program.
    static Programs installed();

    // One recognised segment.
    struct Segment
    {
        double startSec = 0.0;
        double endSec = 0.0;
        QString text;
        int confidence = DefaultConfidence; // percent; not clamped
    };
    // One server line read as a segment (fewer than three fields: nothing).
    static std::optional<Segment> parseLine(const QByteArray &line);

    explicit SpeechServer(const Programs &programs, QObject *parent = nullptr);
    // A running server or check is killed.
    ~SpeechServer() override;

    // Looks for an interpreter with a recogniser; answered by checked().
    void check();
    bool isChecking() const { return checking_; }
    QString interpreter() const { return interpreter_; }

    // Starts the server on `arguments` (after the script), stopping one that
    // runs; false, with the reason, when it cannot start.
    bool start(const QStringList &arguments, QString *reason);
    // Stops it; nothing it still prints counts.
    void stop();
    bool isRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

Q_SIGNALS:
    // The check has ended: the recogniser found, or empty.
    void checked(const QString &recogniser);
    void recognised(const SpeechServer::Segment &segment);
    void progressed(double done, double total);
    void saved(const QString &path);
    void saveFailed(const QString &code, const QString &reason);
    // The server could not be started after all.
    void failedToStart(const QString &reason);
    // It ended; `errorLine` is the last line of what it wrote to its error output.
    void finished(int code, QProcess::ExitStatus status, const QString &errorLine);

private:
    void checkNext();
    void onOutput();
    void drainErrors();
    void onFinished(int code, QProcess::ExitStatus status);
    void handleLine(const QByteArray &line);
    void handleNote(const QByteArray &line);

    Programs programs_;
    bool checking_ = false;
    int checkIndex_ = 0;
    QProcess *checkProcess_ = nullptr;
    QString interpreter_;
    QProcess *process_ = nullptr;
    QByteArray errorTail_;
};
