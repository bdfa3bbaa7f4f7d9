/*
 * Generates media test fixtures with ffmpeg in a shared cache folder and returns their paths, or
 * an empty string when making one fails. Each public maker hands ffmpeg arguments to make or
 * makeFolder, and both go through makeOnce. A fixture whose marker file is not empty is returned
 * at once. Otherwise a lock file lets one process produce it under a per-process temporary name
 * and rename it into place while the others wait. Some fixtures are built from others: segmented
 * remuxes clip(), hugeCoverMp3 embeds solidPicture, and manySongsPlaylist links longSong under
 * many names behind its own lock. A fixture already in the cache is kept, so changing a maker's
 * arguments has no effect unless its name changes too.
 */
#include "MediaFixtures.h"

#include "support/BuildPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QtDebug>

#include <functional>

#include <unistd.h>

namespace quenlark::test {

QString MediaFixtures::cacheDir()
{
    // mkpath runs on every call, so the folder exists before any lock or temporary file is placed
    // in it.
    const QString dir = buildPaths::fixtureDir();
    QDir().mkpath(dir);
    return dir;
}

namespace {

// Runs ffmpeg with `args` in `folder`; false (with its complaint logged) when
// it fails.
bool runFfmpeg(const QString &name, const QStringList &ffmpegArgs, const QString &folder)
{
    // -nostdin keeps ffmpeg off the test's input, -loglevel error leaves only the complaint that
    // gets logged, and -y lets it overwrite an existing output file.
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    // The caller's arguments come after the fixed options; for make and makeFolder their last
    // element is the output name.
    args << ffmpegArgs;
    QProcess ffmpeg;
    // Relative names in the arguments resolve against folder, so makeFolder's segment files are
    // written inside its temporary folder.
    ffmpeg.setWorkingDirectory(folder);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // No limit of its own: a hung encoder is stopped by the test function's watchdog.
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0) {
        qWarning() << "[Fixtures] ffmpeg failed for" << name << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

// Makes `target` (a file, or a folder whose `marker` file says it is whole)
// once: `produce` writes it under the temporary name it is given, which is
// then renamed, so the finished fixture appears at once.
QString makeOnce(const QString &target, const QString &marker, const QString &temp,
                 const std::function<bool(const QString &)> &produce)
{
    // A fixture counts as ready only when its marker has content, so an empty file left by an
    // interrupted run is made again.
    const auto ready = [&] { return QFileInfo(marker).size() > 0; };
    // Checking before locking spares finished fixtures the lock file.
    if (ready())
        return target;
    // Tests run in parallel: one of them makes a fixture while the others
    // wait for it, rather than each encoding it again on a busy machine. A
    // lock whose owner died is taken over (its age alone says nothing: a
    // long fixture takes minutes on a loaded machine).
    QLockFile lock(target + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        qWarning() << "[Fixtures] cannot lock" << target << lock.error();
        return {};
    }
    // Checked again under the lock, because another process may have finished the fixture while
    // this one waited.
    if (ready())
        return target;
    // make passes the same path as target and marker, while makeFolder passes a file inside the
    // folder; that difference tells the two cases apart.
    const bool folder = marker != target;
    const auto removeTemp = [&] { folder ? void(QDir(temp).removeRecursively()) : void(QFile::remove(temp)); };
    // Clears leftovers under this process id before starting.
    removeTemp();
    // For a folder, ffmpeg runs inside temp, so temp must exist first.
    if (folder)
        QDir().mkpath(temp);
    if (!produce(temp)) {
        removeTemp();
        return {};
    }
    // The old target is removed first because both rename calls fail when the new name already
    // exists.
    if (folder)
        QDir(target).removeRecursively();
    else
        QFile::remove(target);
    const bool renamed = folder ? QDir().rename(temp, target) : QFile::rename(temp, target);
    // A failed rename still counts as success if the fixture is ready by now.
    if (!renamed && !ready()) {
        removeTemp();
        return {};
    }
    // After a successful rename this finds nothing; after a failed one it drops the unused
    // temporary.
    removeTemp();
    return target;
}

// Each producer writes under a name of its own.
QString temporaryName(const QString &name)
{
    // Keeps the suffix because ffmpeg picks the output format from it: process 4242 and clip.mp4
    // give <cache>/.tmp-4242-clip.mp4, while a folder name without a suffix gets none.
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return MediaFixtures::cacheDir()
        + QStringLiteral("/.tmp-%1-%2%3").arg(QCoreApplication::applicationPid()).arg(info.completeBaseName(), suffix);
}

} // namespace

QString MediaFixtures::make(const QString &name, const QStringList &ffmpegArgs)
{
    const QString target = cacheDir() + QLatin1Char('/') + name;
    // The temporary path is appended as ffmpeg's output, and ffmpeg runs in the cache folder.
    return makeOnce(target, target, temporaryName(name),
                    [&](const QString &temp) { return runFfmpeg(name, ffmpegArgs + QStringList{temp}, cacheDir()); });
}

QString MediaFixtures::makeFolder(const QString &name, const QString &mainFile, const QStringList &ffmpegArgs)
{
    const QString target = cacheDir() + QLatin1Char('/') + name;
    // The marker is mainFile inside the folder; ffmpeg writes mainFile relative to the temporary
    // folder, so the segments land beside it.
    return makeOnce(target, target + QLatin1Char('/') + mainFile, temporaryName(name), [&](const QString &temp) {
        return runFfmpeg(name, ffmpegArgs + QStringList{mainFile}, temp);
    });
}

QString MediaFixtures::segmented(const QString &format)
{
    // Every segmented form is remuxed from clip(), so it fails when clip cannot be made.
    const QString source = clip();
    if (source.isEmpty())
        return {};
    // -c copy remuxes without re-encoding; -f names the output format, which the hls-aes case
    // replaces below.
    const QStringList copy{QStringLiteral("-i"), source, QStringLiteral("-c"), QStringLiteral("copy"),
                           QStringLiteral("-f"), format};
    // Clip's keyframe every 25 frames at 25 fps lets -hls_time 1 cut about every second, and
    // -hls_list_size 0 keeps every segment in the playlist.
    if (format == QLatin1String("hls"))
        return makeFolder(QStringLiteral("segmented-hls"), QStringLiteral("index.m3u8"),
                          copy + QStringList{QStringLiteral("-hls_time"), QStringLiteral("1"),
                                             QStringLiteral("-hls_list_size"), QStringLiteral("0"),
                                             QStringLiteral("-hls_segment_filename"), QStringLiteral("seg%d.ts")});
    // Drops the last element, the name "hls-aes", and names the real format hls; the segments are
    // encrypted with the given key, which the playlist refers to as key.bin.
    if (format == QLatin1String("hls-aes"))
        return makeFolder(QStringLiteral("segmented-hls-aes"), QStringLiteral("index.m3u8"),
                          copy.mid(0, copy.size() - 1)
                              + QStringList{QStringLiteral("hls"), QStringLiteral("-hls_time"), QStringLiteral("1"),
                                            QStringLiteral("-hls_list_size"), QStringLiteral("0"),
                                            QStringLiteral("-hls_enc"), QStringLiteral("1"),
                                            QStringLiteral("-hls_enc_key"), QStringLiteral("00112233445566778899aabbccddeeff"),
                                            QStringLiteral("-hls_enc_key_url"), QStringLiteral("key.bin"),
                                            QStringLiteral("-hls_segment_filename"), QStringLiteral("seg%d.ts")});
    // Writes index.mpd with one-second segments into the temporary folder.
    if (format == QLatin1String("dash"))
        return makeFolder(QStringLiteral("segmented-dash"), QStringLiteral("index.mpd"),
                          copy + QStringList{QStringLiteral("-seg_duration"), QStringLiteral("1")});
    // Any other format name gives an empty path without running ffmpeg.
    return {};
}

QString MediaFixtures::clip()
{
    // Two seconds of a 320x240 test pattern at 25 fps with a 1 kHz stereo tone; -g 25 puts a
    // keyframe at each second and -shortest ends at the shorter stream.
    return make(QStringLiteral("clip.mp4"),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc2=size=320x240:rate=25:duration=2"),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=2"),
                 QStringLiteral("-ac"), QStringLiteral("2"),
                 QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                 QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                 QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")});
}

QString MediaFixtures::clip2()
{
    // Same shape as clip, but with a different picture and a 440 Hz tone, so tests can tell the
    // two files apart.
    return make(QStringLiteral("clip2.mp4"),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("smptebars=size=320x240:rate=25:duration=2"),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"),
                 QStringLiteral("-ac"), QStringLiteral("2"),
                 QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                 QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                 QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")});
}

// Two seconds of a 1 kHz tone in stereo; callers append the codec options.
static QStringList toneInput()
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=2"),
            QStringLiteral("-ac"), QStringLiteral("2")};
}

QString MediaFixtures::toneWav()
{
    return make(QStringLiteral("tone.wav"), toneInput() << QStringLiteral("-c:a")
                                                        << QStringLiteral("pcm_s16le"));
}

QString MediaFixtures::impulseWav()
{
    // The aevalsrc expression is 1 only for sample 0, in both channels, giving 0.1 s at 48 kHz
    // (4800 samples) with one full-scale first sample and silence after; the backslashes escape
    // commas for ffmpeg's filter parser.
    return make(QStringLiteral("impulse.wav"),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("aevalsrc=if(eq(n\\,0)\\,1\\,0)|if(eq(n\\,0)\\,1\\,0):s=48000:d=0.1"),
                 QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
}

QString MediaFixtures::toneFlac()
{
    return make(QStringLiteral("tone.flac"), toneInput() << QStringLiteral("-c:a")
                                                         << QStringLiteral("flac"));
}

QString MediaFixtures::tone24(const QString &suffix)
{
    // The encoders' 24-bit forms: FLAC and WavPack are told the bits of their
    // 32-bit input, ALAC takes 32-bit planar input as 24 bits, PCM names them.
    const QString s32 = QStringLiteral("s32");
    const QString bits24 = QStringLiteral("-bits_per_raw_sample");
    QStringList codec;
    // An unknown suffix returns an empty path without running ffmpeg.
    if (suffix == QLatin1String("flac"))
        codec = {QStringLiteral("flac"), QStringLiteral("-sample_fmt"), s32, bits24, QStringLiteral("24")};
    else if (suffix == QLatin1String("m4a"))
        codec = {QStringLiteral("alac"), QStringLiteral("-sample_fmt"), QStringLiteral("s32p")};
    else if (suffix == QLatin1String("wav"))
        codec = {QStringLiteral("pcm_s24le")};
    else if (suffix == QLatin1String("aiff"))
        codec = {QStringLiteral("pcm_s24be")};
    else if (suffix == QLatin1String("wv"))
        codec = {QStringLiteral("wavpack"), QStringLiteral("-sample_fmt"), QStringLiteral("s32p"), bits24,
                 QStringLiteral("24")};
    else
        return {};
    // The suffix wav, for example, gives tone-24bit.wav encoded as pcm_s24le.
    return make(QStringLiteral("tone-24bit.") + suffix, toneInput() << QStringLiteral("-c:a") << codec);
}

QString MediaFixtures::solidPicture(int width, int height, const QString &format)
{
    // Width 5000, height 6000 and format png give red-5000x6000.png, one red frame whose image
    // format follows the suffix.
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    return make(QStringLiteral("red-%1.%2").arg(size, format),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("color=c=red:s=") + size, QStringLiteral("-frames:v"), QStringLiteral("1")});
}

QString MediaFixtures::hugeCoverMp3()
{
    // A 5000x6000 PNG is made first and copied in unchanged as the MP3's attached picture.
    const QString picture = solidPicture(5000, 6000, QStringLiteral("png"));
    if (picture.isEmpty())
        return {};
    return make(QStringLiteral("huge-cover.mp3"),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:sample_rate=44100:duration=0.3"), QStringLiteral("-i"), picture,
                 QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1"),
                 QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-c:v"), QStringLiteral("copy"),
                 QStringLiteral("-disposition:v"), QStringLiteral("attached_pic")});
}

QString MediaFixtures::sixChannel()
{
    // The pan filter copies the mono tone into all six channels of a 5.1 layout.
    return make(QStringLiteral("six-channel.wav"),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=500:sample_rate=48000:duration=2"),
                 QStringLiteral("-af"), QStringLiteral("pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0"),
                 QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
}

QString MediaFixtures::mkvTracks()
{
    const QString dir = cacheDir();
    // Checked here as well as in make, so the side files are not written again when the fixture
    // exists.
    if (QFileInfo(dir + QStringLiteral("/tracks.mkv")).size() > 0)
        return dir + QStringLiteral("/tracks.mkv");
    // Side inputs are per process so parallel producers never read a half-written one.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString srt = dir + QStringLiteral("/.mkv-tracks-%1.srt").arg(pid);
    const QString meta = dir + QStringLiteral("/.mkv-tracks-%1.ffmeta").arg(pid);
    {
        QFile f(srt);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        // Two one-second subtitle cues that cover the clip's two seconds.
        f.write("1\n00:00:00,000 --> 00:00:01,000\nfirst line\n\n"
                "2\n00:00:01,000 --> 00:00:02,000\nsecond line\n\n");
    }
    {
        QFile f(meta);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        // Three chapters timed in milliseconds: 0-600, 600-1300 and 1300-2000.
        f.write(";FFMETADATA1\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=600\ntitle=Opening\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=600\nEND=1300\ntitle=Middle\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1300\nEND=2000\ntitle=Ending\n");
    }
    // Input 0 is video, 1 and 2 are two tones, 3 the subtitles, and 4 the metadata and chapters;
    // the maps give one video, two audio tracks tagged eng and kor, and one kor subtitle track.
    const QString made = make(QStringLiteral("tracks.mkv"),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc2=size=320x240:rate=25:duration=2"),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=600:sample_rate=48000:duration=2"),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=900:sample_rate=48000:duration=2"),
                 QStringLiteral("-i"), srt,
                 QStringLiteral("-i"), meta,
                 QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
                 QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("2:a"),
                 QStringLiteral("-map"), QStringLiteral("3:s"),
                 QStringLiteral("-map_metadata"), QStringLiteral("4"),
                 QStringLiteral("-map_chapters"), QStringLiteral("4"),
                 QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                 QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                 QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ac"), QStringLiteral("2"),
                 QStringLiteral("-c:s"), QStringLiteral("srt"),
                 QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=eng"),
                 QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=kor"),
                 QStringLiteral("-metadata:s:s:0"), QStringLiteral("language=kor")});
    // Removed whether make succeeded or not.
    QFile::remove(srt);
    QFile::remove(meta);
    return made;
}

namespace {

QString songName(int index)
{
    // The index is zero-padded to four digits, so index 7 gives a name ending in 0007.mp3 and the
    // names sort in playlist order.
    return QStringLiteral("곡 %1.mp3").arg(index, 4, 10, QLatin1Char('0'));
}

} // namespace

QString MediaFixtures::longSong()
{
    // Sixty seconds of mono tone at 16 kbit/s, about 120 kB, so the many links or copies of it
    // stay small.
    return make(QStringLiteral("song-60s-mono.mp3"),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=550:sample_rate=22050:duration=60"), QStringLiteral("-ac"),
                 QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                 QStringLiteral("16k")});
}

QString MediaFixtures::manySongsPlaylist(int count)
{
    // One folder per count, so different counts never share a playlist.
    const QString dir = cacheDir() + QStringLiteral("/songs-%1").arg(count);
    const QString list = dir + QStringLiteral("/songs.m3u");
    // The playlist is the marker: it is written last, so a non-empty one means every song exists.
    if (QFileInfo(list).size() > 0)
        return list;
    const QString song = longSong();
    if (song.isEmpty())
        return {};
    QDir().mkpath(dir);
    // As make(): one test makes the folder while the others wait; the list,
    // written last and renamed into place, says the folder is whole.
    QLockFile lock(dir + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock())
        return {};
    // Checked again under the lock, in case another process finished the folder meanwhile.
    if (QFileInfo(list).size() > 0)
        return list;
    QByteArray lines = "#EXTM3U\n";
    for (int i = 0; i < count; ++i) {
        const QString file = dir + QLatin1Char('/') + songName(i);
        // Each song is a hard link to longSong, or a copy when linking fails; a name already
        // present from an interrupted run is kept as it is.
        if (!QFileInfo::exists(file) && ::link(QFile::encodeName(song).constData(), QFile::encodeName(file).constData()) != 0
            && !QFile::copy(song, file)) {
            qWarning() << "[Fixtures] cannot make" << file;
            return {};
        }
        // Absolute paths, one per line, in UTF-8.
        lines += file.toUtf8() + '\n';
    }
    const QString temp = list + QStringLiteral(".tmp");
    QFile out(temp);
    // A failed or short write returns empty and leaves no playlist, so the next call tries again.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(lines) != lines.size())
        return {};
    out.close();
    // Removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(list);
    return QFile::rename(temp, list) ? list : QString();
}

QStringList MediaFixtures::manySongs(int count)
{
    const QString list = manySongsPlaylist(count);
    if (list.isEmpty())
        return {};
    // The paths are rebuilt with songName rather than read from the playlist, so both rely on the
    // same naming rule.
    const QString dir = QFileInfo(list).absolutePath();
    QStringList files;
    files.reserve(count);
    for (int i = 0; i < count; ++i)
        files << dir + QLatin1Char('/') + songName(i);
    return files;
}

} // namespace quenlark::test
