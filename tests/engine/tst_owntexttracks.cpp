// A file's own text tracks (Matroska, MP4, WebM) are read before they are
// shown: a normal one comes on, one with an event too long to convert or a
// crowd on screen stays off with its reason, a user's pick of such a track is
// refused, and a read of one file never switches the next file's track.
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/OwnTextTracks.h"
#include "engine/SubtitleBounds.h"
#include "support/FileBytes.h"
#include "support/HeadlessEngine.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using quenlark::test::kEventPatienceMs;
using quenlark::test::mpvText;
using quenlark::test::writeFile;

namespace {

const QString kHello = QStringLiteral("안녕하세요 여러분");

QByteArray normalSrt()
{
    return "1\n00:00:00,000 --> 00:00:09,000\n" + kHello.toUtf8() + "\n\n2\n00:00:09,000 --> 00:00:10,000\ntwo\n";
}

// One event of 200 KB, longer than any track may hold.
QByteArray longSrt()
{
    return "1\n00:00:00,000 --> 00:00:09,000\n" + QByteArray(200 * 1024, 'x') + "\n";
}

// 300 events of 100 characters, all on screen at once: each passes
// libmpv's filters, together they are 30,000 characters.
QByteArray crowdSrt()
{
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += QByteArray::number(i + 1) + "\n00:00:00,000 --> 00:00:09,000\n" + QByteArray(100, char('a' + i % 26))
                + "\n\n";
    return text;
}

QByteArray assHeader()
{
    return "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize\n"
           "Style: Default,Arial,20\n\n[Events]\n"
           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
}

QByteArray crowdAss()
{
    QByteArray text = assHeader();
    for (int i = 0; i < 300; ++i)
        text += "Dialogue: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,{\\an8}" + QByteArray(100, 'y') + "\n";
    return text;
}

// The typeset signs of a scene: many events at once, short texts under long
// style tags, as a real track has them.
QByteArray signsAss()
{
    QByteArray text = assHeader();
    for (int i = 0; i < 40; ++i)
        text += "Dialogue: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,{\\an7\\pos(" + QByteArray::number(i * 10)
                + ",20)\\blur3\\fad(200,200)\\t(0,300,\\fscx120\\fscy120)\\bord2\\3c&H303030&}sign " + QByteArray::number(i)
                + "\n";
    return text;
}

// A 10 s video whose only subtitle is `subtitle` as its own Korean track
// (`codec`: srt, ass, mov_text, webvtt); the container follows the suffix.
QString muxed(const QTemporaryDir &dir, const QString &name, const QByteArray &subtitle, const QString &suffix,
              const QString &codec)
{
    const QString subtitleFile = dir.filePath(name + (codec == QLatin1String("ass") ? ".ass" : ".srt"));
    if (!writeFile(subtitleFile, subtitle))
        return {};
    const QString out = dir.filePath(name + QLatin1Char('.') + suffix);
    const QString video = suffix == QLatin1String("webm") ? QStringLiteral("libvpx") : QStringLiteral("mpeg4");
    // SubRip and ASS go in as they are: ffmpeg converts no event over 1 MiB.
    const QString track = codec == QLatin1String("srt") || codec == QLatin1String("ass") ? QStringLiteral("copy") : codec;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=64x48:d=10:r=10", "-i",
                  subtitleFile, "-map", "0", "-map", "1", "-c:v", video, "-c:s", track, "-metadata:s:s:0",
                  "language=kor", out});
    if (!ffmpeg.waitForFinished(kEventPatienceMs) || ffmpeg.exitCode() != 0) {
        qWarning() << ffmpeg.readAllStandardError();
        return {};
    }
    QFile::remove(subtitleFile); // only inside the file
    return out;
}

// A stand-in for ffmpeg first on PATH that waits until `gate` exists, then
// runs the real one: a read that is under way for as long as a test needs.
QString gatedFfmpeg(const QTemporaryDir &dir, const QString &gate)
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString script = bin + QStringLiteral("/ffmpeg");
    writeFile(script, "#!/bin/sh\nwhile [ ! -e '" + gate.toUtf8() + "' ]; do sleep 0.05; done\nexec '" + real.toUtf8()
                          + "' \"$@\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return bin;
}

struct PathPrefix
{
    QByteArray old = qgetenv("PATH");
    explicit PathPrefix(const QString &folder) { qputenv("PATH", folder.toUtf8() + ':' + old); }
    ~PathPrefix() { qputenv("PATH", old); }
};

// A Matroska movie whose own track holds a few ordinary lines.
QString plainMovie(const QTemporaryDir &dir)
{
    return muxed(dir, QStringLiteral("movie"), normalSrt(), QStringLiteral("mkv"), QStringLiteral("srt"));
}

// Readies the engine as these tests need it: a file stays open at its end,
// so a verdict that comes late still finds it, and a paused one keeps the
// frame a test looks at.
bool startEngine(MpvCore &core, bool paused)
{
    if (!core.initialize(0))
        return false;
    core.setProperty(QStringLiteral("keep-open"), QStringLiteral("always"));
    if (paused)
        core.setProperty(QStringLiteral("pause"), true);
    return true;
}

QString lastNotice(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QString() : spy.last().at(0).toString();
}

} // namespace

class TestOwnTextTracks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { quenlark::test::useHeadlessVideo(); }

    // What a read finds, for each container and kind of track.
    void readFindsWhatHoldsTheWindow_data()
    {
        QTest::addColumn<QByteArray>("subtitle");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("reason"); // part of it; empty: shown
        const QString longReason = QStringLiteral("대사 하나가 너무 길어");
        const QString crowdReason = QStringLiteral("한꺼번에 표시되는 대사가 너무 많아");
        QTest::newRow("mkv srt") << normalSrt() << "mkv" << "srt" << QString();
        QTest::newRow("mkv signs") << signsAss() << "mkv" << "ass" << QString();
        QTest::newRow("mp4 mov_text") << normalSrt() << "mp4" << "mov_text" << QString();
        QTest::newRow("webm webvtt") << normalSrt() << "webm" << "webvtt" << QString();
        QTest::newRow("mkv long event") << longSrt() << "mkv" << "srt" << longReason;
        // Longer than ffmpeg converts at all.
        QTest::newRow("mkv 2 MB event") << "1\n00:00:00,000 --> 00:00:09,000\n" + QByteArray(2 << 20, 'x') + "\n" << "mkv"
                                        << "srt" << longReason;
        // MP4's timed text holds at most 64 KiB an event, and its events
        // never overlap: as long as it can be, it is still shown.
        QTest::newRow("mp4 longest event") << longSrt().left(65000) + "\n" << "mp4" << "mov_text" << QString();
        QTest::newRow("webm long event") << longSrt() << "webm" << "webvtt" << longReason;
        QTest::newRow("mkv srt crowd") << crowdSrt() << "mkv" << "srt" << crowdReason;
        QTest::newRow("mkv ass crowd") << crowdAss() << "mkv" << "ass" << crowdReason;
    }
    void readFindsWhatHoldsTheWindow()
    {
        QFETCH(QByteArray, subtitle);
        QFETCH(QString, suffix);
        QFETCH(QString, codec);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = muxed(dir, QStringLiteral("movie"), subtitle, suffix, codec);
        QVERIFY(!file.isEmpty());
        const std::atomic_bool cancel{false};
        const OwnTextTracks::Look look = OwnTextTracks::look(file, 1, QStringLiteral("#1 kor"), kEventPatienceMs, cancel);
        QVERIFY(look.kept);
        QCOMPARE(look.shown, reason.isEmpty());
        QVERIFY2(look.reason.contains(reason), qPrintable(look.reason));
        if (!reason.isEmpty())
            QVERIFY2(look.reason.startsWith(QStringLiteral("자막 트랙 '#1 kor': ")), qPrintable(look.reason));
    }

    // A normal track is held off until it is read, then shown.
    void normalTrackComesOnOnceRead()
    {
        QTemporaryDir dir;
        const QString file = plainMovie(dir);
        QVERIFY(!file.isEmpty());
        const QString gate = dir.filePath(QStringLiteral("go"));
        const PathPrefix path(gatedFfmpeg(dir, gate));
        MpvCore core;
        QVERIFY(startEngine(core, true));
        QSignalSpy notices(&core, &MpvCore::errorOccurred);
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QVERIFY(core.loadFile(file));
        QVERIFY(loaded.wait(kEventPatienceMs) || !loaded.isEmpty());
        QCOMPARE(mpvText(core, MpvProperty::Sid), QStringLiteral("no"));
        QVERIFY(writeFile(gate, ""));
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(core, MpvProperty::Sid), QStringLiteral("1"), kEventPatienceMs);
        QVERIFY(quenlark::test::pauseAt(core, 1.0));
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(core, "sub-text"), kHello, kEventPatienceMs);
        QVERIFY2(notices.isEmpty(), qPrintable(lastNotice(notices)));
    }

    // A track with a huge event or a crowd stays off with its reason, and the
    // user's pick of it (the menu, a key) is refused with the same reason.
    void badTrackStaysOffAndItsPickIsRefused_data()
    {
        QTest::addColumn<QByteArray>("subtitle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("long event") << longSrt() << QStringLiteral("대사 하나가 너무 길어");
        QTest::newRow("crowd") << crowdSrt() << QStringLiteral("한꺼번에 표시되는 대사가 너무 많아");
    }
    void badTrackStaysOffAndItsPickIsRefused()
    {
        QFETCH(QByteArray, subtitle);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = muxed(dir, QStringLiteral("movie"), subtitle, QStringLiteral("mkv"), QStringLiteral("srt"));
        QVERIFY(!file.isEmpty());
        MpvCore core;
        QVERIFY(startEngine(core, false));
        QSignalSpy notices(&core, &MpvCore::errorOccurred);
        QVERIFY(core.loadFile(file));
        QVERIFY(notices.wait(kEventPatienceMs) || !notices.isEmpty());
        QVERIFY2(lastNotice(notices).contains(reason), qPrintable(lastNotice(notices)));
        const QString notice = lastNotice(notices);
        QCOMPARE(mpvText(core, MpvProperty::Sid), QStringLiteral("no"));

        core.setSubtitleTrack(1);
        QCOMPARE(notices.size(), 2); // at once: the verdict is kept
        QCOMPARE(lastNotice(notices), notice);
        core.setProperty(QString::fromLatin1(MpvProperty::Sid), 1);
        QCOMPARE(notices.size(), 3);
        QCOMPARE(mpvText(core, MpvProperty::Sid), QStringLiteral("no"));
        QCOMPARE(mpvText(core, "sub-text"), QString());

        // libmpv's own cycling reaches it too: switched off at once.
        core.command({QString::fromLatin1(MpvCommand::Cycle), QString::fromLatin1(MpvProperty::Sub)});
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 4, kEventPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(core, MpvProperty::Sid), QStringLiteral("no"), kEventPatienceMs);
    }

    // A read of one file that ends after the next file started switches
    // nothing of the next one, whose own track is read on its own.
    void readOfTheFileBeforeLeavesTheNextAlone()
    {
        QTemporaryDir dir;
        const QString first = muxed(dir, QStringLiteral("first"), normalSrt(), QStringLiteral("mkv"),
                                    QStringLiteral("srt"));
        const QString second = muxed(dir, QStringLiteral("second"), crowdSrt(), QStringLiteral("mkv"),
                                     QStringLiteral("srt"));
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        const QString gate = dir.filePath(QStringLiteral("go"));
        const PathPrefix path(gatedFfmpeg(dir, gate));
        MpvCore core;
        QVERIFY(startEngine(core, false));
        QSignalSpy notices(&core, &MpvCore::errorOccurred);
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QVERIFY(core.loadFile(first));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kEventPatienceMs);
        QVERIFY(core.loadFile(second));
        QTRY_VERIFY_WITH_TIMEOUT(loaded.last().at(0).toString() == second, kEventPatienceMs);
        QVERIFY(writeFile(gate, ""));
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), kEventPatienceMs);
        QVERIFY2(lastNotice(notices).contains(QStringLiteral("한꺼번에")), qPrintable(lastNotice(notices)));
        // The first file's track was found fine: asking for it again there
        // needs no read, and here its number stays off.
        QCOMPARE(mpvText(core, MpvProperty::Sid), QStringLiteral("no"));
        QCOMPARE(mpvText(core, "sub-text"), QString());
    }

    // A read that does not end in time leaves the track off as not checked,
    // and a later pick reads it again.
    void readThatTakesTooLongLeavesTheTrackOff()
    {
        QTemporaryDir dir;
        const QString file = plainMovie(dir);
        QVERIFY(!file.isEmpty());
        const QString gate = dir.filePath(QStringLiteral("go"));
        const PathPrefix path(gatedFfmpeg(dir, gate));
        MpvCore core;
        MpvCore::Timing timing = core.timing();
        timing.subtitleLookMs = 300;
        core.setTiming(timing);
        QVERIFY(startEngine(core, true));
        QSignalSpy notices(&core, &MpvCore::errorOccurred);
        QVERIFY(core.loadFile(file));
        QVERIFY(notices.wait(kEventPatienceMs) || !notices.isEmpty());
        QVERIFY2(lastNotice(notices).contains(QStringLiteral("확인하지 못해")), qPrintable(lastNotice(notices)));
        QCOMPARE(mpvText(core, MpvProperty::Sid), QStringLiteral("no"));

        // Picked again, it is read again: shown, or not checked once more
        // if the short limit passes again on a busy machine.
        QVERIFY(writeFile(gate, ""));
        core.setSubtitleTrack(1);
        QTRY_VERIFY_WITH_TIMEOUT(notices.size() >= 2 || mpvText(core, MpvProperty::Sid) == QLatin1String("1"),
                                 kEventPatienceMs);
    }
};

QTEST_MAIN(TestOwnTextTracks)
#include "tst_owntexttracks.moc"
