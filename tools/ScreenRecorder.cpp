#include "tools/ScreenRecorder.h"

#include <QDebug>

ScreenRecorder::ScreenRecorder(QWidget *parent)
    : QWidget(parent)
{
}

void ScreenRecorder::toggleRecording()
{
    // Recording through ffmpeg is not part of this build; say so rather than
    // pretend a recording started.
    const QString reason = QStringLiteral("화면 녹화를 시작할 수 없습니다: 이 버전에서는 화면 녹화를 지원하지 않습니다.");
    qWarning().noquote() << "[Recorder]" << reason;
    emit recordingError(reason);
}
