#include "tools/WhisperWidget.h"

#include <QDebug>

WhisperWidget::WhisperWidget(QWidget *parent)
    : QWidget(parent)
{
}

void WhisperWidget::setCurrentFile(const QString &path)
{
    currentFile_ = path;
}

void WhisperWidget::setActive(bool on)
{
    // No recognition server is available in this build, so the page stays
    // inactive instead of claiming to listen.
    if (on && !active_)
        qWarning() << "[Whisper] 음성 인식을 시작할 수 없습니다: 인식 서버가 없습니다";
}
