#pragma once

#include <QString>
#include <QStringList>

namespace quenlark::test {

// Media made with ffmpeg's lavfi sources the first time a test asks for it,
// then cached in the build folder. Each getter returns an absolute path, or
// fails the calling test (QFAIL-style, via an empty string and a warning) when
// ffmpeg cannot make the file.
class MediaFixtures
{
public:
    // 2 s, 320x240, 25 fps, H.264 video with AAC stereo audio (MP4). Like real
    // files, the video fixtures have a keyframe every second.
    static QString clip();
    // Same as clip() but with a different test pattern and a 440 Hz tone, so two
    // queue entries are distinguishable.
    static QString clip2();
    // 2 s 1 kHz stereo tone, 44.1 kHz.
    static QString toneWav();
    static QString toneFlac();
    // The same tone in 24-bit samples, in the format the suffix names:
    // "flac", "m4a" (ALAC), "wav", "aiff" or "wv" (WavPack). libmpv decodes
    // each of them to 32-bit samples.
    static QString tone24(const QString &suffix);
    // A 0.1 s stereo 48 kHz impulse response: one full-scale sample, then
    // silence (convolving with it leaves the sound as it was).
    static QString impulseWav();
    // Matroska: 2 s video, two audio tracks (the second tagged "kor"), one
    // subtitle track and three chapters.
    static QString mkvTracks();
    // 2 s 5.1 (six channel) PCM audio.
    static QString sixChannel();
    // A solid red picture of width x height pixels ("png" or "jpg"), tiny as a
    // file however many pixels it has.
    static QString solidPicture(int width, int height, const QString &format);
    // 0.3 s MP3 whose ID3 tag holds a 5000x6000 PNG cover: a file of about
    // 130 KB with a 30-megapixel picture.
    static QString hugeCoverMp3();

    // 60 s of a mono 22.05 kHz tone, MP3 at 16 kb/s, untagged: about 120 KB.
    static QString longSong();
    // `count` copies of longSong() (hard links where the disk allows), each
    // named by its file: "곡 0000.mp3" onwards, in a folder of their own.
    // Made once, like the other fixtures.
    static QStringList manySongs(int count);
    // An M3U beside them that lists them in order.
    static QString manySongsPlaylist(int count);

    // clip() cut for adaptive streaming, in a folder of its own: "hls" gives
    // "index.m3u8" listing its one-second segments "seg<n>.ts" by relative
    // name; "hls-aes" the same, its segments encrypted with AES-128 under the
    // key "key.bin" beside them, which the list names so; "dash" gives
    // "index.mpd" with its initialisation and media segments beside it.
    static QString segmented(const QString &format);

    // Folder holding the cached fixtures.
    static QString cacheDir();

    // Runs ffmpeg with the given arguments to produce `name` in the cache
    // (written to a temporary name first, renamed atomically). Returns the path
    // or an empty string on failure.
    static QString make(const QString &name, const QStringList &ffmpegArgs);
    // The same for an output of several files: ffmpeg runs in a fresh folder
    // and writes `mainFile` (and whatever it writes beside it) there; the
    // folder then appears as `name` at once. Returns the folder's path.
    static QString makeFolder(const QString &name, const QString &mainFile, const QStringList &ffmpegArgs);
};

} // namespace quenlark::test
