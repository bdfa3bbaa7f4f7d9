#pragma once

#include <QWidget>

class QLabel;

// Thin status strip: whether the audio leaves as a bitstream (THRU) or is
// decoded (DECODE), the channel layout, the sample rate and the video's
// resolution class, codec and frame rate. Its slots take the engine's
// audioFormatChanged, videoInfoChanged and playbackStopped signals; whoever
// creates the bar connects them.
class AudioInfoBar : public QWidget
{
    Q_OBJECT

public:
    explicit AudioInfoBar(QWidget *parent = nullptr);
    ~AudioInfoBar() override;

public Q_SLOTS:
    void onAudioFormatChanged(const QString &codec, int channels, int sampleRate,
                              const QString &output);
    void onVideoInfoChanged(int width, int height, double fps, const QString &codec);
    void onPlaybackStopped();

private:
    static QString codecLabel(const QString &codec);

    QLabel *codecLabel_ = nullptr;
    QLabel *outputBadge_ = nullptr;
    QLabel *channelLabel_ = nullptr;
    QLabel *sampleRateLabel_ = nullptr;
    QLabel *separator_ = nullptr;
    QLabel *videoLabel_ = nullptr;
};
