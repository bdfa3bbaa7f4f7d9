// Subtitles handed to libmpv: an event of megabytes reaches libmpv cut (the
// text libmpv shows stays short, the user's file stays as it was), a file
// over the limit is refused with a Korean reason while the video plays on,
// and a song's lyrics (or a lyrics file beside a video) are no subtitle.
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/SubtitleBounds.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <future>

#include <mpv/client.h>

using quenlark::test::kEventPatienceMs;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::MediaFixtures;
using quenlark::test::mpvText;

namespace {

constexpr qsizetype kLong = 2 * 1024 * 1024; // one event of 2 MB
// A crowd event's text: with its ASS fields, still short of a cut event.
constexpr int kCrowdChars = SubtitleBounds::kMaxEventChars - 100;

QByteArray longText(char c = 'x')
{
    return QByteArray(kLong, c);
}

// A subtitle file in each text format libmpv reads, with one event of
// megabytes shown from 0 to 15 s between two short ones.
QByteArray fileOf(const QString &format, const QByteArray &event)
{
    if (format == QLatin1String("srt"))
        return "1\n00:00:00,000 --> 00:00:15,000\n" + event + "\n\n2\n00:00:15,000 --> 00:00:16,000\nshort two\n";
    if (format == QLatin1String("vtt"))
        return "WEBVTT\n\n00:00:00.000 --> 00:00:15.000\n" + event + "\n\n00:00:15.000 --> 00:00:16.000\nshort two\n";
    if (format == QLatin1String("ass"))
        return "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
               "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
               "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
               "Alignment, MarginL, MarginR, MarginV, Encoding\n"
               "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,"
               "10,10,10,1\n\n[Events]\n"
               "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
               "Dialogue: 0,0:00:00.00,0:00:15.00,Default,,0,0,0,," + event + "\n"
               "Dialogue: 0,0:00:15.00,0:00:16.00,Default,,0,0,0,,short two\n";
    if (format == QLatin1String("smi"))
        return "<SAMI>\n<BODY>\n<SYNC Start=0><P Class=KRCC>" + event + "\n<SYNC Start=15000><P Class=KRCC>short two\n"
               "<SYNC Start=16000><P Class=KRCC>&nbsp;\n</BODY>\n</SAMI>\n";
    return {};
}

// A subtitle file of `count` events of `chars` letters each, every one shown
// from 0 to 15 s (or, with `overlap` false, one after the other), then a
// short one at 15 s.
QByteArray crowdOf(const QString &format, int count, int chars, bool overlap = true)
{
    QByteArray events;
    const auto clock = [](int second, bool comma) {
        return QString::asprintf(comma ? "00:%02d:%02d,000" : "0:%02d:%02d.00", second / 60, second % 60).toLatin1();
    };
    for (int i = 0; i < count; ++i) {
        const int from = overlap ? 0 : i;
        const int to = overlap ? 15 : i + 1;
        const QByteArray text(chars, char('a' + i % 26));
        if (format == QLatin1String("srt"))
            events += QByteArray::number(i + 1) + "\n" + clock(from, true) + " --> " + clock(to, true) + "\n" + text + "\n\n";
        else if (format == QLatin1String("ass"))
            events += "Dialogue: 0," + clock(from, false) + "," + clock(to, false) + ",Default,,0,0,0,," + text + "\n";
    }
    if (format == QLatin1String("srt"))
        return events + "9999\n00:15:00,000 --> 00:15:01,000\nshort two\n";
    QByteArray ass = fileOf(QStringLiteral("ass"), "x");
    return ass.left(ass.indexOf("Dialogue:")) + events + "Dialogue: 0,0:15:00.00,0:15:01.00,Default,,0,0,0,,short two\n";
}

// `text` in the legacy code page `codec` names.
QByteArray encoded(const QString &text, const QByteArray &codec)
{
    QStringEncoder encoder(codec.constData());
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The subtitle files libmpv opened, as the track list names them.
QStringList handedFiles(const MpvCore &core)
{
    QStringList files;
    for (const QVariant &track : core.property(QStringLiteral("track-list")).toList()) {
        const QVariantMap map = track.toMap();
        if (map.value(QStringLiteral("type")).toString() == QLatin1String("sub"))
            files << map.value(QStringLiteral("external-filename")).toString();
    }
    return files;
}

// The longest line of a file: each event of these files is one line.
qsizetype longestLine(const QString &path)
{
    qsizetype longest = 0;
    for (const QString &line : QString::fromUtf8(readAll(path)).split(QLatin1Char('\n')))
        longest = std::max(longest, line.size());
    return longest;
}

QStringList subtitleTitles(const MpvCore &core)
{
    QStringList titles;
    for (const QVariant &track : core.property(QStringLiteral("track-list")).toList()) {
        const QVariantMap map = track.toMap();
        if (map.value(QStringLiteral("type")).toString() == QLatin1String("sub"))
            titles << map.value(QStringLiteral("title")).toString();
    }
    return titles;
}

// A file of the clip with `subtitle` (its type given by its name) as the
// clip's own Korean track, in `container` ("mkv", or "mp4" whose text track
// is MP4 timed text). Made once per name.
QString ownTrackFile(const QString &name, const QByteArray &subtitle, const QString &subtitleSuffix,
                     const QString &container)
{
    const QString source = MediaFixtures::cacheDir() + QStringLiteral("/.own-track-%1-%2.%3")
                                                        .arg(name)
                                                        .arg(QCoreApplication::applicationPid())
                                                        .arg(subtitleSuffix);
    if (!writeFile(source, subtitle))
        return {};
    QStringList args{QStringLiteral("-i"), MediaFixtures::clip(), QStringLiteral("-i"), source,
                     QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                     QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata:s:s:0"),
                     QStringLiteral("language=kor")};
    if (container == QLatin1String("mp4"))
        args << QStringLiteral("-c:s") << QStringLiteral("mov_text");
    const QString made = MediaFixtures::make(QStringLiteral("own-track-%1.%2").arg(name, container), args);
    QFile::remove(source);
    return made;
}

// An ASS script of these dialogue lines ("start,end,text").
QByteArray assOf(const QList<QByteArray> &dialogues)
{
    QByteArray ass = fileOf(QStringLiteral("ass"), "x");
    ass.truncate(ass.indexOf("Dialogue:"));
    for (const QByteArray &dialogue : dialogues) {
        const QList<QByteArray> fields = dialogue.split(',');
        ass += "Dialogue: 0," + fields.value(0) + "," + fields.value(1) + ",Default,,0,0,0,,"
               + dialogue.mid(fields.value(0).size() + fields.value(1).size() + 2) + "\n";
    }
    return ass;
}

// Plays `core`'s file from its start to "short two" and gives the longest
// text libmpv showed before it (its "sub-text" read as often as the event
// loop allows; each event shows a second of the clip).
qsizetype longestShownBefore(MpvCore &core, const QString &until)
{
    qsizetype longest = 0;
    core.seek(0.0);
    core.setProperty(MpvProperty::Pause, false);
    (void)QTest::qWaitFor(
        [&] {
            const QString shown = mpvText(core, "sub-text");
            if (shown == until)
                return true;
            longest = std::max(longest, shown.size());
            return false;
        },
        kEventPatienceMs);
    return mpvText(core, "sub-text") == until ? longest : -1;
}

} // namespace

class TestSubtitleBounds : public QObject
{
    Q_OBJECT

    // A video of its own in `dir`, named `name`.
    static QString videoIn(const QTemporaryDir &dir, const QString &name)
    {
        const QString path = dir.filePath(name);
        return QFile::copy(MediaFixtures::clip(), path) ? path : QString();
    }

    // The clips last two seconds, which a busy machine can spend before the
    // checks after the load come: the file stays open at its end, with its
    // tracks and the subtitle shown there, instead of being unloaded.
    static bool playAndWait(MpvCore &core, const QString &path)
    {
        core.setProperty(QStringLiteral("keep-open"), QStringLiteral("always"));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(path, false);
        return loaded.wait(kEventPatienceMs) || !loaded.isEmpty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        quenlark::test::useHeadlessVideo();
        QVERIFY(!MediaFixtures::clip().isEmpty());
    }

    // What libmpv shows of an event of megabytes beside the video: its start,
    // cut; the other events as they are; the user's file untouched.
    void longEventBesideTheVideoIsShownCut_data()
    {
        QTest::addColumn<QString>("format");
        for (const char *format : {"srt", "vtt", "ass", "smi"})
            QTest::newRow(format) << QString::fromLatin1(format);
    }
    void longEventBesideTheVideoIsShownCut()
    {
        QFETCH(QString, format);
        QTemporaryDir dir;
        const QString video = videoIn(dir, QStringLiteral("clip.mp4"));
        QVERIFY(!video.isEmpty());
        const QString subtitle = dir.filePath(QStringLiteral("clip.") + format);
        const QByteArray bytes = fileOf(format, longText());
        QVERIFY(writeFile(subtitle, bytes));

        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy notices(&core, &MpvCore::errorOccurred);
        QVERIFY(playAndWait(core, video));
        // libmpv reads a file whose every event is short, the long one's start among them.
        QTRY_COMPARE_WITH_TIMEOUT(handedFiles(core).size(), 1, kEventPatienceMs);
        const QString handed = handedFiles(core).first();
        QVERIFY2(longestLine(handed) <= SubtitleBounds::kMaxEventChars, qPrintable(QString::number(longestLine(handed))));
        const QByteArray text = readAll(handed);
        QVERIFY(text.contains("xxxx"));
        QVERIFY(text.contains("short two"));
        QTRY_VERIFY_WITH_TIMEOUT(!mpvText(core, "sub-text").isEmpty(), kEventPatienceMs);
        QVERIFY(mpvText(core, "sub-text").startsWith(QStringLiteral("xxxx")));
        QCOMPARE(subtitleTitles(core), QStringList{QFileInfo(subtitle).fileName()});
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), kEventPatienceMs);
        QVERIFY2(notices.last().at(0).toString().contains(QStringLiteral("너무 긴 대사")),
                 qPrintable(notices.last().at(0).toString()));
        QCOMPARE(readAll(subtitle), bytes);
    }

    // A crowd of short events shown at once costs a frame as much as one
    // long one: what libmpv shows at one instant stays within the bound, the
    // events after the crowd as they were, the user's file untouched.
    void crowdOfEventsIsThinned_data()
    {
        QTest::addColumn<QString>("format");
        for (const char *format : {"srt", "ass"})
            QTest::newRow(format) << QString::fromLatin1(format);
    }
    void crowdOfEventsIsThinned()
    {
        QFETCH(QString, format);
        QTemporaryDir dir;
        const QString video = videoIn(dir, QStringLiteral("clip.mp4"));
        QVERIFY(!video.isEmpty());
        const QString subtitle = dir.filePath(QStringLiteral("clip.") + format);
        const QByteArray bytes = crowdOf(format, 2000, kCrowdChars); // megabytes on screen at once
        QVERIFY(writeFile(subtitle, bytes));

        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy notices(&core, &MpvCore::errorOccurred);
        QVERIFY(playAndWait(core, video));
        QTRY_VERIFY_WITH_TIMEOUT(!mpvText(core, "sub-text").isEmpty(), kEventPatienceMs);
        QVERIFY(mpvText(core, "sub-text").contains(QStringLiteral("aaaa")));
        // Every crowd event shows from 0 to 15 s: what libmpv got of them is
        // what it would draw at once.
        const QByteArray handed = readAll(handedFiles(core).value(0));
        qsizetype crowd = 0;
        for (const QByteArray &line : handed.split('\n')) {
            if (line.size() >= kCrowdChars && line.endsWith(QByteArray(kCrowdChars, line.back())))
                crowd += kCrowdChars; // one crowd event's text
        }
        QVERIFY2(crowd > 0 && crowd <= SubtitleBounds::kMaxShownChars, qPrintable(QString::number(crowd)));
        QVERIFY(handed.contains("short two"));
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), kEventPatienceMs);
        QVERIFY2(notices.last().at(0).toString().contains(QStringLiteral("표시하지 않습니다")),
                 qPrintable(notices.last().at(0).toString()));
        QCOMPARE(readAll(subtitle), bytes);
    }

    // Events that follow one another, however many, and a crowd within the
    // bound are kept whole: nothing is left out that would not crowd.
    void eventsInTurnAreKept_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("overlap");
        for (const char *format : {"srt", "ass"}) {
            QTest::addRow("%s one after another", format) << QString::fromLatin1(format) << 3000 << false;
            // Each event's text and its line end count, not its timing.
            QTest::addRow("%s a crowd within the bound", format)
                << QString::fromLatin1(format) << int(SubtitleBounds::kMaxShownChars / (kCrowdChars + 1)) << true;
        }
    }
    void eventsInTurnAreKept()
    {
        QFETCH(QString, format);
        QFETCH(int, count);
        QFETCH(bool, overlap);
        const QString text = QString::fromLatin1(crowdOf(format, count, kCrowdChars, overlap));
        const SubtitleBounds::Bounded bounded = SubtitleBounds::bound(text, format);
        QCOMPARE(bounded.changes.dropped, 0);
        QCOMPARE(bounded.text, text);
    }

    // A typeset scene: signs in layers (a glow, a border, the face), each an
    // event of short text and many tags, all on screen at once. Only their
    // text counts, so the scene is kept whole.
    void typesetSceneIsKeptWhole()
    {
        QByteArray events;
        for (int sign = 0; sign < 10; ++sign) {
            for (int layer = 0; layer < 3; ++layer) {
                events += QString::asprintf("Dialogue: %d,0:00:01.00,0:00:05.00,Sign,,0,0,0,,{\\an7\\pos(%d.5,%d.25)"
                                            "\\fscx120\\fscy115\\frz%d.3\\blur%d\\bord%d\\c&H1A2B3C&\\3c&HF0F0F0&"
                                            "\\fad(200,300)\\t(0,500,\\fscx100)}Sign number %d on the wall\n",
                                            layer, 100 + sign * 97, 80 + sign * 61, sign * 7, 3 - layer, 6 - 2 * layer,
                                            sign)
                              .toLatin1();
            }
        }
        QByteArray ass = fileOf(QStringLiteral("ass"), "x");
        ass.truncate(ass.indexOf("Dialogue:"));
        const QString text = QString::fromLatin1(ass + events);
        const SubtitleBounds::Bounded bounded = SubtitleBounds::bound(text, QStringLiteral("ass"));
        QCOMPARE(bounded.changes.dropped, 0);
        QCOMPARE(bounded.text, text);
    }

    // A file that names its fields in another order is read by that order,
    // and a crowd is thinned in every format whose events carry their end.
    void crowdInEveryTimedFormatIsThinned_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("event");
        QTest::newRow("ass, end before start") << QStringLiteral("ass") << QByteArray("Dialogue: 0,Default,0:00:15.00,0:00:00.00,,0,0,0,,");
        QTest::newRow("vtt") << QStringLiteral("vtt") << QByteArray("00:00.000 --> 00:15.000\n");
        QTest::newRow("subviewer") << QStringLiteral("sub") << QByteArray("00:00:00.00,00:00:15.00\n");
        QTest::newRow("microdvd") << QStringLiteral("sub") << QByteArray("{0}{375}");
        QTest::newRow("mpl2") << QStringLiteral("txt") << QByteArray("[0][150]");
    }
    void crowdInEveryTimedFormatIsThinned()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, event);
        QByteArray text = suffix == QLatin1String("vtt") ? "WEBVTT\n\n" : "";
        if (event.startsWith("Dialogue"))
            text += "[Events]\nFormat: Layer, Style, End, Start, Name, MarginL, MarginR, MarginV, Effect, Text\n";
        const int count = 100;
        for (int i = 0; i < count; ++i)
            text += event + QByteArray(1000, 'z') + (event.endsWith('\n') ? "\n\n" : "\n");
        const SubtitleBounds::Bounded bounded = SubtitleBounds::bound(QString::fromLatin1(text), suffix);
        QVERIFY(bounded.changes.dropped > 0);
        QVERIFY(bounded.changes.dropped < count);
        QVERIFY2(bounded.text.count(QLatin1Char('z')) <= SubtitleBounds::kMaxShownChars,
                 qPrintable(QString::number(bounded.text.count(QLatin1Char('z')))));
    }

    // A subtitle in a code page other than the one libmpv is told to read,
    // or in UTF-32 (whose mark libmpv takes for UTF-16's), shows its own
    // letters; the user's file stays as it was.
    void legacyCodePageShowsItsOwnLetters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("line");
        const auto file = [](const QString &line, const char *codec, const QByteArray &mark = {}) {
            return mark + encoded(QStringLiteral("1\r\n00:00:00,000 --> 00:00:15,000\r\n") + line
                                      + QStringLiteral("\r\n\r\n"),
                                  codec);
        };
        const QString japanese = QStringLiteral("こんにちは、世界。今日はいい天気ですね。");
        QTest::newRow("Shift-JIS") << file(japanese, "Shift_JIS") << japanese;
        const QString western = QStringLiteral("Ça va très bien, déjà l'été à Zürich.");
        QTest::newRow("Latin-1") << file(western, "ISO-8859-1") << western;
        const QString korean = QStringLiteral("안녕하세요, 오늘은 날씨가 좋네요.");
        QTest::newRow("UTF-32 LE") << file(korean, "UTF-32LE", QByteArray("\xFF\xFE\0\0", 4)) << korean;
        QTest::newRow("UTF-32 BE") << file(korean, "UTF-32BE", QByteArray("\0\0\xFE\xFF", 4)) << korean;
    }
    void legacyCodePageShowsItsOwnLetters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString video = videoIn(dir, QStringLiteral("clip.mp4"));
        QVERIFY(!video.isEmpty());
        const QString subtitle = dir.filePath(QStringLiteral("clip.srt"));
        QVERIFY(bytes.size() > line.size());
        QVERIFY(QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter)); // not UTF-8
        QVERIFY(writeFile(subtitle, bytes));

        MpvCore core;
        QVERIFY(core.initialize(0));
        QVERIFY(playAndWait(core, video));
        QTRY_VERIFY_WITH_TIMEOUT(!mpvText(core, "sub-text").isEmpty(), kEventPatienceMs);
        QCOMPARE(mpvText(core, "sub-text"), line);
        QCOMPARE(subtitleTitles(core), QStringList{QFileInfo(subtitle).fileName()});
        QCOMPARE(SubtitleBounds::originalOf(handedFiles(core).value(0)), QFileInfo(subtitle).absoluteFilePath());
        QCOMPARE(readAll(subtitle), bytes);
    }

    // The text tracks libmpv reads by itself, a file's own (Matroska's
    // SubRip and ASS, MP4's timed text) and a web video's (an address libmpv
    // downloads): an event longer than any shown is left out as it is
    // decoded, so no frame draws it; the events around it show, and an
    // event as long as a cut one still shows whole.
    void ownTrackEventLongerThanAnyShownIsLeftOut_data()
    {
        QTest::addColumn<QString>("file");   // a file with its own track, or a video
        QTest::addColumn<QByteArray>("web"); // else a WebVTT file libmpv downloads
        QTest::addColumn<bool>("shown");     // the long event shows
        const QByteArray longText(2 * 1024 * 1024, 'x');
        // A file's own track is read before it is shown, and one with an
        // event over 64 KiB is left off whole: this one is shown, its long
        // event left out by libmpv.
        const QByteArray ownLongText(32 * 1024, 'x');
        const QByteArray srt = "1\n00:00:00,000 --> 00:00:01,000\n" + ownLongText
                               + "\n\n2\n00:00:01,000 --> 00:00:02,000\nshort two\n";
        QTest::newRow("mkv, SubRip") << ownTrackFile(QStringLiteral("srt-32k"), srt, QStringLiteral("srt"),
                                                     QStringLiteral("mkv"))
                                     << QByteArray() << false;
        QTest::newRow("mkv, ASS")
            << ownTrackFile(QStringLiteral("ass-32k"),
                            assOf({"0:00:00.00,0:00:01.00," + ownLongText, "0:00:01.00,0:00:02.00,short two"}),
                            QStringLiteral("ass"), QStringLiteral("mkv"))
            << QByteArray() << false;
        // libass would draw each such byte as a letter.
        QByteArray broken;
        for (int i = 0; i < 10000; ++i)
            broken += QByteArray(99, 'x') + '\xff';
        QTest::newRow("mkv, ASS with bytes that are no UTF-8")
            << ownTrackFile(QStringLiteral("ass-broken"),
                            assOf({"0:00:00.00,0:00:01.00," + broken, "0:00:01.00,0:00:02.00,short two"}),
                            QStringLiteral("ass"), QStringLiteral("mkv"))
            << QByteArray() << false;
        // MP4 timed text holds at most 64 KiB an event.
        QTest::newRow("mp4, timed text")
            << ownTrackFile(QStringLiteral("mov-text"),
                            "1\n00:00:00,000 --> 00:00:01,000\n" + QByteArray(60000, 'x')
                                + "\n\n2\n00:00:01,000 --> 00:00:02,000\nshort two\n",
                            QStringLiteral("srt"), QStringLiteral("mp4"))
            << QByteArray() << false;
        QTest::newRow("web video's track") << MediaFixtures::clip()
                                           << "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\n" + longText
                                                  + "\n\n00:00:01.000 --> 00:00:02.000\nshort two\n"
                                           << false;
        // As long as a cut event, in Korean: three bytes a letter.
        const QByteArray cut = QString(SubtitleBounds::kMaxEventChars, QChar(0xAC00)).toUtf8();
        QTest::newRow("mkv, SubRip, an event as long as a cut one")
            << ownTrackFile(QStringLiteral("srt-cut-%1").arg(SubtitleBounds::kMaxEventChars),
                            "1\n00:00:00,000 --> 00:00:01,000\n" + cut
                                + "\n\n2\n00:00:01,000 --> 00:00:02,000\nshort two\n",
                            QStringLiteral("srt"), QStringLiteral("mkv"))
            << QByteArray() << true;
    }
    void ownTrackEventLongerThanAnyShownIsLeftOut()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, web);
        QFETCH(bool, shown);
        QVERIFY(!file.isEmpty());
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", QStringLiteral("/track.vtt"), web, "text/vtt");

        MpvCore core;
        QVERIFY(core.initialize(0));
        core.setProperty(MpvProperty::Pause, true);
        QVERIFY(playAndWait(core, file));
        if (web.isEmpty()) // its own track comes on once read
            QTRY_VERIFY_WITH_TIMEOUT(mpvText(core, MpvProperty::Sid) != QLatin1String("no"), kEventPatienceMs);
        if (!web.isEmpty()) {
            // As libmpv's web-video script adds the tracks it is told of; the
            // command waits for the download, which this thread serves.
            const QByteArray url = server.baseUrl().toEncoded() + "/track.vtt";
            std::future<int> added = std::async(std::launch::async, [&core, url] {
                const char *add[] = {MpvCommand::SubAdd, url.constData(), "select", nullptr};
                return mpv_command(core.handle(), add);
            });
            QVERIFY(QTest::qWaitFor([&] { return added.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                    kEventPatienceMs));
            QCOMPARE(added.get(), 0);
        }
        const qsizetype longest = longestShownBefore(core, QStringLiteral("short two"));
        QVERIFY2(longest >= 0, "the event after the long one never showed");
        if (shown)
            QVERIFY(longest > 0);
        else
            QCOMPARE(longest, qsizetype(0));
    }

    // One event of many short lines is as long as one of a long line.
    void eventOfManyLinesIsCut()
    {
        QByteArray lines;
        for (int i = 0; i < 200000; ++i)
            lines += "line\n";
        const SubtitleBounds::Bounded bounded = SubtitleBounds::bound(
            QString::fromLatin1(fileOf(QStringLiteral("srt"), lines)), QStringLiteral("srt"));
        QCOMPARE(bounded.changes.cut, 1);
        QVERIFY(bounded.text.size() < 2 * SubtitleBounds::kMaxEventChars);
        QVERIFY(bounded.text.contains(QStringLiteral("\n\n2\n00:00:15,000 --> 00:00:16,000\nshort two\n")));
    }

    // A subtitle added by hand (dropped, downloaded, the editor's copy)
    // passes the same check: the generic command and the engine's own way.
    void addedSubtitleIsShownCut()
    {
        QTemporaryDir dir;
        const QString subtitle = dir.filePath(QStringLiteral("dropped.srt"));
        QVERIFY(writeFile(subtitle, fileOf(QStringLiteral("srt"), longText('y'))));
        MpvCore core;
        QVERIFY(core.initialize(0));
        QVERIFY(playAndWait(core, MediaFixtures::clip()));
        bool added = false;
        core.commandAsync({MpvCommand::SubAdd, subtitle, QStringLiteral("select")}, [&](bool ok) { added = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(added, kEventPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(handedFiles(core).size(), 1, kEventPatienceMs);
        QVERIFY(longestLine(handedFiles(core).first()) <= SubtitleBounds::kMaxEventChars);
        QTRY_VERIFY_WITH_TIMEOUT(mpvText(core, "sub-text").startsWith(QStringLiteral("yyyy")), kEventPatienceMs);
    }

    // Over the limit: not handed over, the reason told, the video plays on.
    void fileOverTheLimitIsRefused()
    {
        QTemporaryDir dir;
        const QString video = videoIn(dir, QStringLiteral("clip.mp4"));
        QVERIFY(!video.isEmpty());
        QFile big(dir.filePath(QStringLiteral("clip.srt")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write(fileOf(QStringLiteral("srt"), "x")) > 0);
        QVERIFY(big.resize(SubtitleBounds::kMaxFileBytes + 1)); // the rest reads as zeros
        big.close();

        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy notices(&core, &MpvCore::errorOccurred);
        QSignalSpy started(&core, &MpvCore::playbackStarted);
        QVERIFY(playAndWait(core, video));
        QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), kEventPatienceMs);
        QVERIFY2(notices.first().at(0).toString().startsWith(QStringLiteral("자막 파일이 너무 커서 불러오지 않았습니다")),
                 qPrintable(notices.first().at(0).toString()));
        QVERIFY(subtitleTitles(core).isEmpty());
        QCOMPARE(core.currentPath(), video);
    }

    // A lyrics file beside a song (of any of the player's song types) or
    // beside a video is no subtitle; a subtitle file beside a video is one.
    void lyricsAreNoSubtitle_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("side");
        QTest::addColumn<bool>("loaded");
        const QStringList tone{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=frequency=440:duration=2")};
        const struct
        {
            const char *name;
            QStringList codec;
        } songs[] = {{"song.aac", {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("adts")}},
                     {"song.mp2", {QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-f"), QStringLiteral("mp2")}},
                     {"song.mpa", {QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-f"), QStringLiteral("mp2")}},
                     {"song.wav", {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-f"), QStringLiteral("wav")}},
                     {"song.flac", {QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-f"), QStringLiteral("flac")}}};
        for (const auto &song : songs) {
            const QString made = MediaFixtures::make(QStringLiteral("lyrics-") + QLatin1String(song.name), tone + song.codec);
            QTest::addRow("lrc beside %s", song.name) << made << QStringLiteral("lrc") << false;
        }
        QTest::newRow("lrc beside a video") << MediaFixtures::clip() << QStringLiteral("lrc") << false;
        QTest::newRow("srt beside a video") << MediaFixtures::clip() << QStringLiteral("srt") << true;
    }
    void lyricsAreNoSubtitle()
    {
        QFETCH(QString, media);
        QFETCH(QString, side);
        QFETCH(bool, loaded);
        QVERIFY(!media.isEmpty());
        QTemporaryDir dir;
        const QString own = dir.filePath(QStringLiteral("track.") + QFileInfo(media).suffix());
        QVERIFY(QFile::copy(media, own));
        const QString sideFile = dir.filePath(QStringLiteral("track.") + side);
        QVERIFY(writeFile(sideFile, side == QLatin1String("lrc") ? QByteArray("[00:00.00]첫 줄\n[00:01.00]둘째 줄\n")
                                                                 : fileOf(QStringLiteral("srt"), "hello")));
        MpvCore core;
        QVERIFY(core.initialize(0));
        QVERIFY(playAndWait(core, own));
        // The tracks are known by the time the file is.
        QTRY_VERIFY_WITH_TIMEOUT(!core.property(QStringLiteral("track-list")).toList().isEmpty(), kEventPatienceMs);
        QCOMPARE(subtitleTitles(core), loaded ? QStringList{QFileInfo(sideFile).fileName()} : QStringList{});
    }
};

QUENLARK_TEST_MAIN(TestSubtitleBounds)
#include "tst_subtitlebounds.moc"
