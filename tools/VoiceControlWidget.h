#pragma once

#include <QString>
#include <QWidget>

// The voice-command page of the tool panel: recognised spoken commands leave
// as signals that the main window turns into player actions.
class VoiceControlWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VoiceControlWidget(QWidget *parent = nullptr);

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
};
