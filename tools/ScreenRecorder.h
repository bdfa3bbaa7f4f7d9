#pragma once

#include <QString>
#include <QWidget>

// The screen recording page of the tool panel. toggleRecording starts a
// recording or stops the running one; the outcome arrives by signal.
class ScreenRecorder : public QWidget
{
    Q_OBJECT

public:
    explicit ScreenRecorder(QWidget *parent = nullptr);

    bool isRecording() const { return recording_; }

public Q_SLOTS:
    void toggleRecording();

Q_SIGNALS:
    void recordingStarted(const QString &outputPath);
    void recordingStopped(const QString &outputPath);
    void recordingError(const QString &error);

private:
    bool recording_ = false;
};
