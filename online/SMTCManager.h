#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QWindow>

class QTimer;

// The desktop's media transport controls: shows what plays and turns the
// desktop's play, pause, stop, next and previous buttons into signals on the
// GUI thread.
class SMTCManager : public QObject
{
    Q_OBJECT

public:
    explicit SMTCManager(QObject *parent = nullptr);

    // Attaches the controls for the given window; false when the platform
    // offers none. Nothing else acts before a successful attachment.
    bool initialize(WId windowHandle);
    bool isInitialized() const { return initialized_; }

    void setPlaying(bool playing);
    void setStopped();
    void updateMetadata(const QString &title, const QString &artist, const QString &album,
                        const QPixmap &art);
    void updateTimeline(double position, double duration);

    double lastPosition() const { return lastPosition_; }
    double lastDuration() const { return lastDuration_; }

Q_SIGNALS:
    void playRequested();
    void pauseRequested();
    void stopRequested();
    void nextRequested();
    void previousRequested();
    void seekRequested(double positionSeconds);

private:
    bool initialized_ = false;
    QTimer *timelineTimer_ = nullptr;
    double lastPosition_ = 0.0;
    double lastDuration_ = 0.0;
};
