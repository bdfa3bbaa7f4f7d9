#pragma once

#include <QPixmap>
#include <QString>

// What the player knows about the track now playing in music mode. The main
// window fills it from libmpv's properties when a file loads and hands it whole
// to the music view; the music view keeps its own copy. Missing properties
// leave empty strings and zeros, and a track without cover art carries a null
// pixmap.
struct TrackInfo
{
    QString title;              // "media-title"
    QString artist;             // "metadata/by-key/artist"
    QString album;              // "metadata/by-key/album"
    QString date;               // "metadata/by-key/date"
    int sampleRate = 0;         // Hz, "audio-params/samplerate"
    int bitDepth = 0;           // bits: a lossless or PCM file's own, else 0 (see MainWindow::bitDepthOf)
    int channels = 0;           // "audio-params/channel-count"
    QString codec;              // "audio-codec-name"
    double replayGainDb = 0.0;  // dB; only meaningful when hasReplayGain is set
    bool hasReplayGain = false;
    QPixmap cover;              // embedded or folder cover art, or null
    QString filePath;           // the media path
};
