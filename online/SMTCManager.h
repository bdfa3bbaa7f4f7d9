#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QWindow>

#include "platform/MprisService.h"

#include <memory>
#include <optional>

class PrivateFileSet;

// The desktop's media transport controls: shows what plays and turns the
// desktop's play, pause, stop, next and previous buttons (and media keys) into
// signals on the GUI thread. Here the controls are the MPRIS2 media player
// interface on the session bus, under
// "org.mpris.MediaPlayer2.quenlark.instance<pid>".
class SMTCManager : public QObject
{
    Q_OBJECT

public:
    // Touches no bus until initialize().
    explicit SMTCManager(QObject *parent = nullptr);
    // Uses the given bus in place of the session bus.
    SMTCManager(const QDBusConnection &bus, QObject *parent = nullptr);
    ~SMTCManager() override;

    // Attaches the controls for the given window; false when the platform
    // offers none (no window, no session bus). What was told before (status,
    // track, cover, timeline) is kept and shown as soon as they are attached:
    // a file opened at start plays before the controls exist.
    bool initialize(WId windowHandle);
    bool isInitialized() const { return initialized_; }
    // The bus name the controls are published under, once initialised.
    QString serviceName() const;

    void setPlaying(bool playing);
    void setStopped();
    // The track now playing, with its own cover; an empty art means the track
    // has none, so no earlier track's picture is shown for it.
    void updateMetadata(const QString &title, const QString &artist, const QString &album,
                        const QPixmap &art);
    void updateTimeline(double position, double duration);
    // Nothing is known of the track's position and length (another is on
    // its way, or it could not be opened): the controls show none, and no
    // jump is announced for it. The metadata told next carries no length.
    void clearTimeline();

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
    // Position and length as the controls show them, in microseconds.
    struct Timeline
    {
        qint64 position = 0;
        qint64 length = 0; // 0: unknown
    };
    static Timeline clampTimeline(double position, double duration);

    void setStatus(MprisService::Status status);
    void publishTimeline();
    void publishMetadata();
    void restartJumpWatch(qint64 position);
    void writeArt(const QImage &art);
    void onArtWritten(quint64 job, const QString &path);

    std::optional<QDBusConnection> bus_; // the session bus when not given
    MprisService *service_ = nullptr;
    bool initialized_ = false;
    MprisService::Status status_ = MprisService::Status::Stopped;
    double lastPosition_ = 0.0;
    double lastDuration_ = 0.0;

    // What the controls show of the track.
    quint64 trackNumber_ = 0; // 0: no track yet
    QString title_;
    QString artist_;
    QString album_;
    qint64 length_ = 0;

    // A jump is a position away from where steady playback since the last
    // report would be.
    qint64 watchedPosition_ = 0;
    QElapsedTimer sinceWatchedPosition_;

    // The picture lives in a private file; a new one is written off the GUI
    // thread for each new cover, and the metadata waits for it so that the
    // controls see one change with the new picture.
    std::shared_ptr<PrivateFileSet> artFiles_;
    QString artPath_;
    quint64 artJob_ = 0;
    bool artPending_ = false;
    // A cover told before attaching, written once the controls exist.
    QImage unpublishedArt_;
};
