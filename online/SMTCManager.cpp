#include "online/SMTCManager.h"

#include <QDebug>
#include <QTimer>

SMTCManager::SMTCManager(QObject *parent)
    : QObject(parent)
    , timelineTimer_(new QTimer(this))
{
    timelineTimer_->setInterval(1000);
}

bool SMTCManager::initialize(WId windowHandle)
{
    if (windowHandle == 0)
        return false;
    // The desktop's media controls are not attached by this build.
    qInfo() << "[SMTC] 미디어 제어 연결을 지원하지 않습니다";
    return false;
}

void SMTCManager::setPlaying(bool playing)
{
    if (!initialized_)
        return;
    if (playing)
        timelineTimer_->start();
    else
        timelineTimer_->stop();
}

void SMTCManager::setStopped()
{
    if (!initialized_)
        return;
    timelineTimer_->stop();
}

void SMTCManager::updateMetadata(const QString &title, const QString &artist, const QString &album,
                                 const QPixmap &art)
{
    Q_UNUSED(album)
    Q_UNUSED(art)
    if (!initialized_)
        return;
    qInfo().noquote() << "[SMTC] 메타데이터 업데이트:" << title << "-" << artist;
}

void SMTCManager::updateTimeline(double position, double duration)
{
    lastPosition_ = position;
    lastDuration_ = duration;
}
