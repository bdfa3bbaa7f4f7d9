#pragma once

// Media for the main-window tests of keys, overlays and the context menu,
// made with ffmpeg on first use and cached beside the other fixtures.

#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace quenlark::test {

struct WindowTestMedia
{
    // 400 s of tiny all-intra video at 2 fps (every frame is a seek point, so
    // relative seeks land exactly), one AAC stereo track tagged "eng", four
    // chapters of 100 s, and two SRT subtitle tracks: the first tagged "kor"
    // without a title, the second tagged "eng" with the title "SDH". A cue
    // starts every 10 s on both.
    static QString longWithChapters()
    {
        const QString name = QStringLiteral("keys-long.mkv");
        const QString dir = MediaFixtures::cacheDir();
        if (QFileInfo(dir + QLatin1Char('/') + name).size() > 0)
            return dir + QLatin1Char('/') + name;

        const QString pid = QString::number(QCoreApplication::applicationPid());
        const QString korSrt = dir + QStringLiteral("/.keys-kor-%1.srt").arg(pid);
        const QString engSrt = dir + QStringLiteral("/.keys-eng-%1.srt").arg(pid);
        const QString meta = dir + QStringLiteral("/.keys-%1.ffmeta").arg(pid);
        if (!writeCues(korSrt, "자막") || !writeCues(engSrt, "line"))
            return {};
        {
            QFile f(meta);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return {};
            f.write(";FFMETADATA1\n");
            for (int i = 0; i < 4; ++i)
                f.write(QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=Part %3\n")
                            .arg(i * 100000)
                            .arg((i + 1) * 100000)
                            .arg(i + 1)
                            .toUtf8());
        }
        const QString made = MediaFixtures::make(
            name,
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=64x48:rate=2:duration=400"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:sample_rate=48000:duration=400"),
             QStringLiteral("-i"), korSrt, QStringLiteral("-i"), engSrt, QStringLiteral("-i"), meta,
             QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
             QStringLiteral("-map"), QStringLiteral("2:s"), QStringLiteral("-map"), QStringLiteral("3:s"),
             QStringLiteral("-map_metadata"), QStringLiteral("4"), QStringLiteral("-map_chapters"),
             QStringLiteral("4"),
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
             QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("1"),
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
             QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ac"), QStringLiteral("2"),
             QStringLiteral("-c:s"), QStringLiteral("srt"),
             QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=eng"),
             QStringLiteral("-metadata:s:s:0"), QStringLiteral("language=kor"),
             QStringLiteral("-metadata:s:s:1"), QStringLiteral("language=eng"),
             QStringLiteral("-metadata:s:s:1"), QStringLiteral("title=SDH")});
        QFile::remove(korSrt);
        QFile::remove(engSrt);
        QFile::remove(meta);
        return made;
    }

    // 12 s of small video at 10 fps (a keyframe each second) with a 500 Hz
    // AAC stereo tone: long enough to seek in and to stop halfway.
    static QString twelveSeconds()
    {
        return MediaFixtures::make(
            QStringLiteral("window-12s.mp4"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=160x120:rate=10:duration=12"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=500:sample_rate=44100:duration=12"), QStringLiteral("-ac"),
             QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
             QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("10"), QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")});
    }

    // 10 s of 1920x1080 video at 1 fps, no audio.
    static QString fullHd()
    {
        return MediaFixtures::make(
            QStringLiteral("fullhd-10s.mkv"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=c=navy:size=1920x1080:rate=1:duration=10"),
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
             QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    }

private:
    static bool writeCues(const QString &path, const char *text)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        for (int i = 0; i < 40; ++i) {
            const int start = i * 10;
            f.write(QStringLiteral("%1\n00:%2:%3,000 --> 00:%2:%4,000\n%5 %1\n\n")
                        .arg(i + 1)
                        .arg(start / 60, 2, 10, QLatin1Char('0'))
                        .arg(start % 60, 2, 10, QLatin1Char('0'))
                        .arg(start % 60 + 2, 2, 10, QLatin1Char('0'))
                        .arg(QString::fromUtf8(text))
                        .toUtf8());
        }
        return true;
    }
};

} // namespace quenlark::test
