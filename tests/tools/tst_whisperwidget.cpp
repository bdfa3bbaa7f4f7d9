// The speech-to-text page: the server's line protocol through a real child
// process, the recogniser check, the SRT export and translation, the
// waveform and gauge, and one run of the real recogniser on synthetic speech.
#include "base/SettingKeys.h"
#include "support/BuildPaths.h"
#include "support/LoopbackHttpServer.h"
#include "support/OutOfSight.h"
#include "support/PaintCounter.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include "base/SettingsStores.h"
#include "platform/SecretStore.h"
#include "tools/AudioWaveform.h"
#include "tools/ConfidenceGauge.h"
#include "tools/WhisperWidget.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using quenlark::test::kEventPatienceMs;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::waitPastInterval;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// A stand-in server: answers the check as `recogniser` and prints `output`
// as it stands (the last line may lack its line feed), then, while the file
// fake_server.py.hold exists, waits; then exits with `code`.
QString writeFakeServer(const QTemporaryDir &dir, const QByteArray &output, int code = 0,
                        const QByteArray &recogniser = "pocketsphinx")
{
    // The Python script finds its companion files by adding suffixes to sys.argv[0], so the .out,
    // .args and .hold files must sit beside this exact path.
    const QString script = dir.filePath(QStringLiteral("fake_server.py"));
    // The output goes into a side file rather than into the script's source, so any bytes pass
    // through unchanged, including quotes, Korean text and a final line without a line feed.
    QFile out(script + QStringLiteral(".out"));
    out.open(QIODevice::WriteOnly);
    out.write(output);
    out.close();
    QFile file(script);
    file.open(QIODevice::WriteOnly);
    // The --check branch answers and exits before anything else, so the availability check never
    // writes .args. About 22 KB of "warming up" go to stderr before any stdout, and one last
    // stderr line comes just before the exit. failures() expects the status to show that last
    // line. `recogniser` is spliced between single quotes in Python source, so it must not contain
    // a quote.
    file.write("import sys\n"
               "if '--check' in sys.argv:\n"
               "    print('" + recogniser + "'); sys.exit(0)\n"
               "open(sys.argv[0] + '.args', 'w').write('\\n'.join(sys.argv[1:]))\n"
               "sys.stderr.write('warming up\\n' * 2000)\n"
               "sys.stdout.buffer.write(open(sys.argv[0] + '.out', 'rb').read()); sys.stdout.flush()\n"
               "import os, time\n"
               "while os.path.exists(sys.argv[0] + '.hold'): time.sleep(0.05)\n"
               "sys.stderr.write('the end reason\\n')\n"
               "sys.exit(" + QByteArray::number(code) + ")\n");
    return script;
}

// checkTimeoutMs gets the same patience the tests use when waiting, so a slow interpreter start is
// not cut off before waitChecked gives up.
WhisperWidget::Config configFor(const QString &script, const QStringList &interpreters = {kPython})
{
    WhisperWidget::Config config;
    config.interpreters = interpreters;
    config.serverScript = script;
    config.checkTimeoutMs = kEventPatienceMs;
    config.clockMs = 50;
    return config;
}

// The content is never read by the scripted server; the file only has to exist. The default name
// has two dots, and exportCopyAndSeek expects the proposed name movie.srt, so the proposal keeps
// only the part before the first dot.
QString touchMedia(const QTemporaryDir &dir, const QString &name = QStringLiteral("movie.part1.mkv"))
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("not really media");
    return path;
}

// The check answers only through the event loop. No signal can therefore arrive between
// isChecking() and the spy's creation, and the spy cannot miss it.
bool waitChecked(WhisperWidget &page)
{
    if (!page.isChecking())
        return true;
    QSignalSpy checked(&page, &WhisperWidget::availabilityChecked);
    return checked.wait(kEventPatienceMs);
}

// Runs the fake server over `output` to its end.
bool runServer(WhisperWidget &page, const QString &media)
{
    // This fails fast when the check found no recogniser, so a test stops here and does not time
    // out in qWaitFor.
    if (!waitChecked(page) || !page.isAvailable())
        return false;
    page.setCurrentFile(media);
    // The spy exists before setActive(true), so the start's emission is counted. Exactly two
    // emissions mean one switch on and one switch off, with no extra toggling while the server
    // ran.
    QSignalSpy active(&page, &WhisperWidget::activeChanged);
    page.setActive(true);
    if (!page.isActive())
        return false;
    // qWaitFor spins the event loop, which is where the page reads the child's output. It returns
    // false if the server is still running after kEventPatienceMs.
    if (!QTest::qWaitFor([&] { return !page.isActive(); }, kEventPatienceMs))
        return false;
    return active.size() == 2;
}

// An unreadable or absent file gives an empty array, so a comparison against expected content
// fails instead of crashing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes fake_server.py wait after its output until release() (or the end).
class ServerHold
{
public:
    // Creating the file is enough: the script loops while it exists. Declared after its
    // QTemporaryDir and after the page, the hold is destroyed before both, so the server is let go
    // before the page and the directory are.
    explicit ServerHold(const QTemporaryDir &dir)
        : path_(dir.filePath(QStringLiteral("fake_server.py.hold")))
    {
        QFile file(path_);
        file.open(QIODevice::WriteOnly);
    }
    ~ServerHold() { release(); }
    // QFile::remove on an absent file just returns false, so an explicit release() followed by the
    // destructor is harmless.
    void release() { QFile::remove(path_); }

private:
    QString path_;
};

// Starts the fake server over `media` and returns once it has started.
bool startServer(WhisperWidget &page, const QString &media)
{
    if (!waitChecked(page) || !page.isAvailable())
        return false;
    page.setCurrentFile(media);
    page.setActive(true);
    return page.isActive();
}

// Returns the first progress bar found, or null if the page has none. The tests assume the page
// has exactly one.
QProgressBar *progressBar(WhisperWidget &page)
{
    return page.findChild<QProgressBar *>();
}

// The percent, elapsed and remaining labels, in the order the page shows them.
QList<QLabel *> statLabels(WhisperWidget &page)
{
    // findChildren returns children in creation order, so the page's three "statVal" labels come
    // back in order: index 0 is the percentage and index 2 is the time left.
    return page.findChildren<QLabel *>(QStringLiteral("statVal"));
}

// A pixel counts when every channel lies within `tolerance` of the target. For example,
// (230,100,40) against (224,112,32) differs by 6, 12 and 8, all at most 24, so it counts.
int countColour(const QImage &image, const QColor &colour, int tolerance = 24)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance
                && std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// Returns false if the program cannot start (waitForFinished then fails at once), crashes, runs
// longer than two minutes, or exits non-zero.
bool runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// media_ lives as long as the test object, so the synthesised speech and clip are built once and
// shared by every test that needs them.
class TestWhisperWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir media_;

    // Built lazily on first use. If espeak-ng fails there is only a warning, and the tests using
    // the file then fail on their own checks.
    QString speechWav()
    {
        const QString speech = media_.filePath(QStringLiteral("speech.wav"));
        // The existence check comes first and short-circuits, so espeak-ng runs at most once per
        // test object.
        if (!QFile::exists(speech) && !runTool(QStringLiteral("espeak-ng"), {"-w", speech, "play the next song please"}))
            qWarning() << "espeak-ng failed";
        return speech;
    }

    // 1 s silence, a spoken sentence (about 1.75 s), 4 s silence; made once.
    QString spokenClip()
    {
        // The name contains a space, so the runs of the real server receive a path that must stay
        // a single argument.
        const QString clip = media_.filePath(QStringLiteral("spoken clip.mkv"));
        if (QFile::exists(clip))
            return clip;
        // Inputs 0 and 2 are 1 s and 4 s of mono silence at 22050 Hz, and input 1 is the speech.
        // The filter concatenates the three into one audio stream. Input 3 is black video lasting
        // 6.75 s, which is 1 + about 1.75 + 4. Only that video and the concatenated audio are
        // mapped into the clip.
        if (!runTool(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=22050:cl=mono:d=1", "-i",
                      speechWav(), "-f", "lavfi", "-i", "anullsrc=r=22050:cl=mono:d=4", "-f", "lavfi", "-i",
                      "color=c=black:s=64x48:r=10:d=6.75", "-filter_complex", "[0:a][1:a][2:a]concat=n=3:v=0:a=1[a]",
                      "-map", "3:v", "-map", "[a]", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", clip}))
            qWarning() << "ffmpeg failed";
        return clip;
    }

private Q_SLOTS:
    // Each test starts from empty stores, so a translation URL or key written by one test cannot
    // reach the next.
    void init() { quenlark::test::clearPlayerStores(); }

    // Seconds are truncated, not rounded: 59.99 gives 00:59. An hour appears only when reached and
    // is not zero-padded: 3725.9 s is 1 h 2 min 5.9 s, giving 1:02:05. Negative time shows as
    // zero.
    void formatTime_data()
    {
        QTest::addColumn<double>("sec");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("65") << 65.0 << "01:05";
        QTest::newRow("truncates") << 59.99 << "00:59";
        QTest::newRow("hour") << 3725.9 << "1:02:05";
        QTest::newRow("many hours") << 36000.0 << "10:00:00";
        QTest::newRow("negative") << -3.0 << "00:00";
    }
    void formatTime()
    {
        QFETCH(double, sec);
        QFETCH(QString, text);
        QCOMPARE(WhisperWidget::formatTime(sec), text);
    }

    // Milliseconds are rounded and the carry moves up. 1.9996 s is 1999.6 ms, which rounds to 2000
    // ms and gives 00:00:02,000. Hours widen past two digits: 360000.25 s is 100 h.
    void formatSrtTime_data()
    {
        QTest::addColumn<double>("sec");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00:00,000";
        QTest::newRow("half ms") << 3725.5 << "01:02:05,500";
        QTest::newRow("rounds up a second") << 1.9996 << "00:00:02,000";
        QTest::newRow("rounds down") << 1.0004 << "00:00:01,000";
        QTest::newRow("three digit hours") << 360000.25 << "100:00:00,250";
        QTest::newRow("negative") << -1.0 << "00:00:00,000";
    }
    void formatSrtTime()
    {
        QFETCH(double, sec);
        QFETCH(QString, text);
        QCOMPARE(WhisperWidget::formatSrtTime(sec), text);
    }

    // The availability check runs the server's own check under each
    // interpreter, asynchronously, and says which recogniser answers.
    void availability_data()
    {
        QTest::addColumn<QString>("stub");
        QTest::addColumn<QString>("recogniser");
        QTest::newRow("faster-whisper stub") << "faster_whisper/__init__.py" << "faster-whisper";
        QTest::newRow("plain Debian") << "" << "pocketsphinx";
        QTest::newRow("neither") << "pocketsphinx.py" << "";
    }
    void availability()
    {
        QFETCH(QString, stub);
        QFETCH(QString, recogniser);
        QTemporaryDir dir;
        if (!stub.isEmpty()) {
            QDir().mkpath(QFileInfo(dir.filePath(stub)).path());
            QFile module(dir.filePath(stub));
            QVERIFY(module.open(QIODevice::WriteOnly));
            // A pocketsphinx stub hides Debian's module: nothing imports.
            module.write(stub.startsWith(QLatin1String("pocketsphinx")) ? "raise ImportError('hidden')\n" : "\n");
        }
        // The original PYTHONPATH is put back only after waitChecked. The check under the second
        // interpreter starts after the first one fails, and it must still inherit the stub path.
        const QByteArray savedPath = qgetenv("PYTHONPATH");
        qputenv("PYTHONPATH", QFile::encodeName(dir.path()));
        WhisperWidget page(nullptr, configFor(quenlark::test::buildPaths::whisperServerScript(),
                                              {QStringLiteral("/nonexistent/python3"), kPython}));
        // The constructor returned before any answer: the GUI thread never waits.
        QVERIFY(page.isChecking());
        QVERIFY(!page.isAvailable());
        QVERIFY(waitChecked(page));
        qputenv("PYTHONPATH", savedPath);
        QCOMPARE(page.recogniser(), recogniser);
        QCOMPARE(page.isAvailable(), !recogniser.isEmpty());
        auto *button = page.findChild<QPushButton *>(QStringLiteral("btnStart"));
        QVERIFY(button);
        QCOMPARE(button->isEnabled(), !recogniser.isEmpty());
        if (recogniser.isEmpty()) {
            // Without a recogniser the start button is disabled and its text says what is needed.
            QCOMPARE(button->text(), QStringLiteral("faster-whisper 미설치"));
        } else {
            QCOMPARE(page.interpreter(), kPython);
            QVERIFY(page.statusText().contains(recogniser));
        }
        if (recogniser == QLatin1String("pocketsphinx"))
            QVERIFY(page.statusText().contains(QStringLiteral("faster-whisper가 필요")));
        // Without a recogniser the page stays inactive and says why.
        if (recogniser.isEmpty()) {
            QTemporaryDir media;
            page.setCurrentFile(touchMedia(media));
            page.setActive(true);
            QVERIFY(!page.isActive());
        }
    }

    // Each accepted line becomes an entry, a caption and the gauge's value;
    // malformed lines are dropped; the last line without a line feed counts.
    void lineProtocol()
    {
        QTemporaryDir dir;
        const QByteArray output = "1.5|3.25|t\n"
                                  "2|3|ninety|0.934\n"
                                  "only|two\n"
                                  "\n"
                                  "no fields at all\n"
                                  "abc|def|times zero|0.5\n"
                                  "4|5|over|1.2\n"
                                  "6|7|last words|0.91";
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, output)));
        auto *gauge = page.findChild<ConfidenceGauge *>();
        QVERIFY(gauge);
        QList<int> gaugeValues;
        // This lambda records the gauge at the moment of each subtitleGenerated emission. Matching
        // values show the gauge already holds the new confidence when the signal fires.
        connect(&page, &WhisperWidget::subtitleGenerated, &page, [&] { gaugeValues << gauge->value(); });
        QSignalSpy captions(&page, &WhisperWidget::subtitleGenerated);
        const QString media = touchMedia(dir);
        QVERIFY(runServer(page, media));

        // The command line: script, file, model, language, translate.
        const QStringList args = QString::fromUtf8(readAll(dir.filePath(QStringLiteral("fake_server.py.args")))).split('\n');
        // Without any other setting, the page asks for model "medium", language "auto" and
        // translation.
        QCOMPARE(args, (QStringList{"--file", media, "--model", "medium", "--language", "auto", "--translate"}));

        QCOMPARE(captions.size(), 5);
        struct Expected { QString text; double start; double end; int confidence; int gauge; };
        const QList<Expected> expected = {{"t", 1.5, 3.25, 80, 80},
                                          {"ninety", 2, 3, 93, 93},
                                          {"times zero", 0, 0, 50, 50},
                                          {"over", 4, 5, 120, 100},
                                          {"last words", 6, 7, 91, 91}};
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(captions.at(i).at(0).toString(), expected[i].text);
            QCOMPARE(captions.at(i).at(1).toDouble(), expected[i].start);
            QCOMPARE(captions.at(i).at(2).toDouble(), expected[i].end);
            QCOMPARE(captions.at(i).at(3).toInt(), expected[i].confidence);
            QCOMPARE(gaugeValues.at(i), expected[i].gauge);
        }
        // Entries and history rows are newest first: "last words" is first, and row 1 is the
        // second newest, "over". A row shows formatTime of the start, the text and the unclamped
        // confidence.
        QCOMPARE(page.entries().size(), 5);
        QCOMPARE(page.entries().first().text, QStringLiteral("last words"));
        auto *history = page.findChild<QListWidget *>();
        QCOMPARE(history->count(), 5);
        QCOMPARE(history->item(1)->text(), QStringLiteral("00:04  over  120%"));
        auto *conf = page.findChild<QLabel *>(QStringLiteral("previewConf"));
        QCOMPARE(conf->text(), QStringLiteral("신뢰도 91%"));
        QVERIFY2(page.statusText().contains(QStringLiteral("완료: 자막 5개")), qPrintable(page.statusText()));
    }

    // Numbers of a line that Qt reads but that are no finite number: a time
    // is 0, a confidence is left out (the default); a huge finite one is bounded.
    void lineNumbers_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("confidence");
        const int absent = WhisperWidget::kDefaultConfidence;
        QTest::newRow("plain") << QByteArray("1.5|3|a|0.934") << 1.5 << 3.0 << 93;
        QTest::newRow("nan confidence") << QByteArray("0|1|x|nan") << 0.0 << 1.0 << absent;
        QTest::newRow("inf confidence") << QByteArray("0|1|x|inf") << 0.0 << 1.0 << absent;
        QTest::newRow("minus inf confidence") << QByteArray("0|1|x|-inf") << 0.0 << 1.0 << absent;
        QTest::newRow("overflowing confidence") << QByteArray("0|1|x|1e400") << 0.0 << 1.0 << absent;
        QTest::newRow("text confidence") << QByteArray("0|1|x|high") << 0.0 << 1.0 << absent;
        QTest::newRow("empty confidence") << QByteArray("0|1|x|") << 0.0 << 1.0 << absent;
        QTest::newRow("huge confidence") << QByteArray("0|1|x|1e300") << 0.0 << 1.0 << INT_MAX;
        QTest::newRow("infinite in percent") << QByteArray("0|1|x|1e308") << 0.0 << 1.0 << INT_MAX;
        QTest::newRow("huge negative") << QByteArray("0|1|x|-1e300") << 0.0 << 1.0 << INT_MIN;
        QTest::newRow("nan and inf times") << QByteArray("nan|inf|x|0.5") << 0.0 << 0.0 << 50;
        QTest::newRow("minus inf start") << QByteArray("-inf|1e400|x") << 0.0 << 0.0 << absent;
        QTest::newRow("huge finite time") << QByteArray("1e300|2|x|0.5") << 1e300 << 2.0 << 50;
    }
    void lineNumbers()
    {
        QFETCH(QByteArray, line);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, confidence);
        // parseLine is static, so these rows check the arithmetic alone, without starting any
        // process.
        const std::optional<WhisperWidget::Entry> entry = WhisperWidget::parseLine(line);
        QVERIFY(entry);
        QCOMPARE(entry->startSec, start);
        QCOMPARE(entry->endSec, end);
        QCOMPARE(entry->confidence, confidence);
        // What the page then shows of it stays readable.
        QVERIFY(!WhisperWidget::formatTime(entry->startSec).isEmpty());
        QVERIFY(WhisperWidget::formatSrtTime(entry->endSec).contains(QLatin1Char(',')));
    }

    // The 501st entry pushes out the oldest.
    void historyCap()
    {
        QTemporaryDir dir;
        QByteArray output;
        for (int i = 0; i < WhisperWidget::kMaxEntries + 1; ++i)
            output += QByteArray::number(i) + "|" + QByteArray::number(i + 1) + "|line " + QByteArray::number(i) + "|0.9\n";
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, output)));
        QVERIFY(runServer(page, touchMedia(dir)));
        QCOMPARE(page.entries().size(), WhisperWidget::kMaxEntries);
        QCOMPARE(page.entries().first().text, QStringLiteral("line 500"));
        QCOMPARE(page.entries().last().text, QStringLiteral("line 1"));
    }

    // A failing server, a missing file or an unstartable interpreter leaves
    // the page inactive with a message and no running clock.
    void failures()
    {
        QTemporaryDir dir;
        {
            // Exit code 3 after one line: the line received is kept, and the status carries the
            // server's final stderr line and the code.
            WhisperWidget page(nullptr, configFor(writeFakeServer(dir, "1|2|partial\n", 3)));
            QVERIFY(runServer(page, touchMedia(dir)));
            QCOMPARE(page.entries().size(), 1);
            QVERIFY2(page.statusText().contains(QStringLiteral("the end reason")), qPrintable(page.statusText()));
            QVERIFY(page.statusText().contains(QStringLiteral("코드 3")));
        }
        {
            WhisperWidget page(nullptr, configFor(writeFakeServer(dir, "")));
            QVERIFY(waitChecked(page));
            // Neither refusal below emits activeChanged, which the final count of 0 confirms.
            QSignalSpy active(&page, &WhisperWidget::activeChanged);
            page.setActive(true); // no file yet
            QVERIFY(!page.isActive());
            page.setCurrentFile(dir.filePath(QStringLiteral("gone.mkv")));
            page.setActive(true);
            QVERIFY(!page.isActive());
            QVERIFY(page.statusText().contains(QStringLiteral("찾을 수 없습니다")));
            QCOMPARE(active.size(), 0);
        }
        {
            // The interpreter answered the check and is gone at the start.
            const QString wrapper = dir.filePath(QStringLiteral("python-wrapper"));
            QFile file(wrapper);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nexec /usr/bin/python3 \"$@\"\n");
            file.close();
            // The wrapper must be executable for the check to succeed through it. Deleting it
            // afterwards makes only the later start fail.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            WhisperWidget page(nullptr, configFor(writeFakeServer(dir, ""), {wrapper}));
            QVERIFY(waitChecked(page));
            QVERIFY(page.isAvailable());
            QVERIFY(QFile::remove(wrapper));
            page.setCurrentFile(touchMedia(dir));
            page.setActive(true);
            // QTRY is used because the failure to start is only reported after control returns to
            // the event loop.
            QTRY_VERIFY(!page.isActive());
            QVERIFY(page.statusText().contains(QStringLiteral("시작할 수 없습니다")));
        }
    }

    // The export writes the entries in time order, CR LF, UTF-8; the copy
    // lists them oldest received first; a double-click under a filter seeks
    // to the row shown.
    void exportCopyAndSeek()
    {
        QTemporaryDir dir;
        const QByteArray output = "5|6.5|둘째|0.95\n"
                                  "1.25|2|first|0.7\n"
                                  "10|3725.5|셋째 줄|0.85\n";
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, output)));
        const QString media = touchMedia(dir);
        QVERIFY(runServer(page, media));
        QString proposed;
        const QString target = dir.filePath(QStringLiteral("out.srt"));
        // The prompt replaces the file dialog. Its third argument is the proposed path, recorded
        // here, and its return value is the path the page writes to.
        page.setSavePrompt([&](QWidget *, const QString &, const QString &p) { proposed = p; return target; });
        // invokeMethod returns false if exportSRT is not an invokable of the page, so the QVERIFY
        // also guards the name.
        QVERIFY(QMetaObject::invokeMethod(&page, "exportSRT"));
        QCOMPARE(proposed, dir.filePath(QStringLiteral("movie.srt")));
        QCOMPARE(readAll(target), QStringLiteral("1\r\n00:00:01,250 --> 00:00:02,000\r\nfirst\r\n\r\n"
                                                 "2\r\n00:00:05,000 --> 00:00:06,500\r\n둘째\r\n\r\n"
                                                 "3\r\n00:00:10,000 --> 01:02:05,500\r\n셋째 줄\r\n\r\n").toUtf8());
        QCOMPARE(page.lastMessageTitle(), QStringLiteral("SRT 내보내기 완료"));

        QVERIFY(QMetaObject::invokeMethod(&page, "copyAll"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("00:05  둘째\n00:01  first\n00:10  셋째 줄"));

        auto *history = page.findChild<QListWidget *>();
        const QList<QPushButton *> buttons = page.findChildren<QPushButton *>(QStringLiteral("filterBtn"));
        QCOMPARE(buttons.size(), 3);
        buttons.at(1)->click(); // high confidence only
        QCOMPARE(history->count(), 1);
        QSignalSpy seek(&page, &WhisperWidget::seekToSubtitle);
        // The only visible row under the filter is the 5 s entry, not the page's row 0 (the 10 s
        // entry). A seek to 5.0 therefore shows the row is mapped back to its own entry.
        Q_EMIT history->itemDoubleClicked(history->item(0));
        QCOMPARE(seek.size(), 1);
        QCOMPARE(seek.at(0).at(0).toDouble(), 5.0);
        buttons.at(2)->click(); // low: below 80 only, 85 is not listed
        QCOMPARE(history->count(), 1);
        QVERIFY(history->item(0)->text().contains(QStringLiteral("first")));
        buttons.at(0)->click();
        // An upper-case query still finds "first", so the search ignores case.
        QVERIFY(QMetaObject::invokeMethod(&page, "onSearchChanged", Q_ARG(QString, QStringLiteral("FIRST"))));
        QCOMPARE(history->count(), 1);
    }

    // The file the subtitles were made from is never their output, by name
    // or through a link.
    void exportNeverOverTheMediaFile()
    {
        QTemporaryDir dir;
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, "1|2|줄|0.9\n")));
        const QString media = touchMedia(dir);
        QVERIFY(runServer(page, media));
        const QString link = dir.filePath(QStringLiteral("link.mkv"));
        QVERIFY(QFile::link(media, link));
        for (const QString &target : {media, link}) {
            // The lambda captures the loop variable by reference. This is sound because exportSRT
            // calls it within the same iteration.
            page.setSavePrompt([&](QWidget *, const QString &, const QString &) { return target; });
            QVERIFY(QMetaObject::invokeMethod(&page, "exportSRT"));
            QCOMPARE(page.lastMessageTitle(), QStringLiteral("저장 실패"));
            QCOMPARE(page.lastMessageText(), QStringLiteral("재생 중인 파일에는 자막을 저장할 수 없습니다:\n") + target);
            QCOMPARE(readAll(media), QByteArray("not really media"));
        }
    }

    // Exporting onto a read-only disk, over a file there or as a new one:
    // the message names the file and says why; the file stays as it was.
    void exportOntoAReadOnlyDiskSaysWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("over a file there") << QStringLiteral("there.srt");
        QTest::newRow("a new file") << QStringLiteral("new.srt");
    }

    void exportOntoAReadOnlyDiskSaysWhy()
    {
        QFETCH(QString, name);
        // The folder starts with there.srt holding known content. One row overwrites it and the
        // other creates a new name beside it.
        quenlark::test::ReadOnlyFolder disk({{QStringLiteral("there.srt"), QByteArray("the user's subtitle\n")}});
        // Without the privileges to set up such a disk the test is skipped, not failed.
        if (!disk.isReady())
            QSKIP("a read-only disk of the test's own needs root");
        QTemporaryDir dir;
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, "1|2|줄|0.9\n")));
        QVERIFY(runServer(page, touchMedia(dir)));
        const QString target = disk.filePath(name);
        page.setSavePrompt([&](QWidget *, const QString &, const QString &) { return target; });
        QVERIFY(QMetaObject::invokeMethod(&page, "exportSRT"));
        QCOMPARE(page.lastMessageTitle(), QStringLiteral("저장 실패"));
        QCOMPARE(page.lastMessageText(), QStringLiteral("파일을 저장할 수 없습니다:\n") + target
                                             + QStringLiteral("\n읽기 전용 디스크에는 저장할 수 없습니다"));
        QCOMPARE(readAll(disk.filePath(QStringLiteral("there.srt"))), QByteArray("the user's subtitle\n"));
    }

    // No server has run, so there are no entries. The page must say so without ever opening the
    // save prompt.
    void exportWithoutEntries()
    {
        QTemporaryDir dir;
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, "")));
        bool asked = false;
        page.setSavePrompt([&](QWidget *, const QString &, const QString &) { asked = true; return QString(); });
        QVERIFY(QMetaObject::invokeMethod(&page, "exportSRT"));
        QCOMPARE(page.lastMessageText(), QStringLiteral("자막 데이터가 없습니다."));
        QVERIFY(!asked);
    }

    // The translation request joins the texts newest first, sends the key
    // only when one is stored, and writes the answer in time order; fewer
    // parts leave the rest untranslated; errors give messages.
    void translation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("no key, fewer parts") << "" << 200
                                             << QByteArray(R"({"translatedText":"셋\n---SPLIT---\n 둘 "})") << "번역 완료";
        QTest::newRow("with key") << "secret-key" << 200
                                  << QByteArray(R"({"translatedText":"a\n---SPLIT---\nb\n---SPLIT---\nc"})") << "번역 완료";
        QTest::newRow("http error") << "" << 500 << QByteArray("{}") << "번역 API 오류: ";
        QTest::newRow("not json") << "" << 200 << QByteArray("<html>") << "번역 결과를 파싱할 수 없습니다.";
        QTest::newRow("no member") << "" << 200 << QByteArray(R"({"error":"x"})") << "번역 결과를 파싱할 수 없습니다.";
    }
    void translation()
    {
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = reply;
        response.contentType = "application/json";
        server.route("POST", QStringLiteral("/translate"), response);
        QSettings account = SettingsStores::account();
        // The endpoint is the loopback server. translationRefusesPlainHttpAway shows that plain
        // http is accepted only for this computer.
        account.setValue(SettingKeys::WhisperTranslateApiUrl.storedName(), server.baseUrl().toString() + QStringLiteral("/translate"));
        account.sync();
        SecretStore secrets;
        bool written = false;
        // The secret store answers through a callback, and QTRY waits for it so the page sees the
        // stored or removed key.
        if (key.isEmpty())
            secrets.remove(SecretStore::TranslateApiKey, this, [&](const SecretStore::Result &) { written = true; });
        else
            secrets.write(SecretStore::TranslateApiKey, key, this, [&](const SecretStore::Result &) { written = true; });
        QTRY_VERIFY(written);

        QTemporaryDir dir;
        const QByteArray output = "1|2|one|0.9\n5|6|three|0.9\n3|4|two|0.9\n";
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, output)));
        // Only the history page's translation here: no line goes out live.
        page.findChild<QCheckBox *>(QStringLiteral("translateCheck"))->setChecked(false);
        QVERIFY(runServer(page, touchMedia(dir, QStringLiteral("film.mkv"))));
        QString proposed;
        const QString target = dir.filePath(QStringLiteral("translated.srt"));
        page.setSavePrompt([&](QWidget *, const QString &, const QString &p) { proposed = p; return target; });
        QSignalSpy finished(&page, &WhisperWidget::translationFinished);
        QVERIFY(QMetaObject::invokeMethod(&page, "translateSRT"));
        QVERIFY(finished.wait(kEventPatienceMs));
        // Success is reported through the title and failures through a message text that starts
        // with the expected words, so either may match.
        QVERIFY2(page.lastMessageText().startsWith(message) || page.lastMessageTitle() == message,
                 qPrintable(page.lastMessageTitle() + ": " + page.lastMessageText()));

        QCOMPARE(server.requests().size(), 1);
        const LoopbackHttpServer::Request request = server.requests().first();
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Quenlark/6.16.0"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body.value("q").toString(), QStringLiteral("two\n---SPLIT---\nthree\n---SPLIT---\none"));
        QCOMPARE(body.value("source").toString(), QStringLiteral("auto"));
        QCOMPARE(body.value("target").toString(), QStringLiteral("ko"));
        QCOMPARE(body.value("format").toString(), QStringLiteral("text"));
        // api_key is present exactly when a key was stored. The no-key rows remove any key first.
        QCOMPARE(body.contains("api_key"), !key.isEmpty());
        if (!key.isEmpty())
            QCOMPARE(body.value("api_key").toString(), key);

        // Only a successful translation writes a file, and its proposed name adds "_ko" to the
        // media name.
        if (message == QStringLiteral("번역 완료")) {
            QCOMPARE(proposed, dir.filePath(QStringLiteral("film_ko.srt")));
            const QString written = QString::fromUtf8(readAll(target));
            const QString expected = key.isEmpty()
                ? QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\none\r\n\r\n"
                                 "2\r\n00:00:03,000 --> 00:00:04,000\r\n셋\r\n\r\n"
                                 "3\r\n00:00:05,000 --> 00:00:06,000\r\n둘\r\n\r\n")
                : QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\nc\r\n\r\n"
                                 "2\r\n00:00:03,000 --> 00:00:04,000\r\na\r\n\r\n"
                                 "3\r\n00:00:05,000 --> 00:00:06,000\r\nb\r\n\r\n");
            QCOMPARE(written, expected);
        } else {
            // On any error the prompt's target is never written.
            QVERIFY(!QFile::exists(target));
        }
        // The entries are untouched by a translation.
        QCOMPARE(page.entries().at(0).text, QStringLiteral("two"));
    }

    // Plain http goes only to this computer: the key never leaves in the clear.
    void translationRefusesPlainHttpAway()
    {
        QSettings account = SettingsStores::account();
        account.setValue(SettingKeys::WhisperTranslateApiUrl.storedName(), QStringLiteral("http://192.0.2.1/translate"));
        account.sync();
        QTemporaryDir dir;
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, "1|2|one\n")));
        QVERIFY(runServer(page, touchMedia(dir)));
        QSignalSpy finished(&page, &WhisperWidget::translationFinished);
        QVERIFY(QMetaObject::invokeMethod(&page, "translateSRT"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(page.lastMessageTitle(), QStringLiteral("번역 실패"));
        QVERIFY(page.lastMessageText().contains(QStringLiteral("https")));
    }

    // The strip is 240 px wide: x = 60 is a quarter, so 0.25 × 100 s = 25 s. x = 300 clamps to the
    // end and x = -5 to the start. With no duration there is no seek, written as -1.
    void waveformClicks_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("sec"); // negative: no seek
        QTest::newRow("quarter") << 60 << 100.0 << 25.0;
        QTest::newRow("start") << 0 << 100.0 << 0.0;
        QTest::newRow("beyond right edge") << 300 << 100.0 << 100.0;
        QTest::newRow("left of the strip") << -5 << 100.0 << 0.0;
        QTest::newRow("no duration") << 60 << 0.0 << -1.0;
    }
    void waveformClicks()
    {
        QFETCH(int, x);
        QFETCH(double, duration);
        QFETCH(double, sec);
        // secondsAt is checked for every row. A real click is sent only when x lies inside the
        // strip.
        QCOMPARE(AudioWaveform::secondsAt(x, 240, duration), sec);
        AudioWaveform wave;
        wave.resize(240, 44);
        wave.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wave));
        QCOMPARE(wave.width(), 240);
        // Only the duration matters for a click. The position of 50 just gives the strip a state.
        wave.setPosition(50, duration);
        QSignalSpy seek(&wave, &AudioWaveform::seekRequested);
        if (x >= 0 && x < 240) {
            QTest::mouseClick(&wave, Qt::LeftButton, {}, QPoint(x, 20));
            QCOMPARE(seek.size(), sec < 0 ? 0 : 1);
            if (sec >= 0)
                QCOMPARE(seek.at(0).at(0).toDouble(), sec);
        }
    }

    // The bars scroll only while the strip can be seen.
    void waveformScrollsOnlyWhenShown()
    {
        AudioWaveform wave;
        QVERIFY(!wave.isScrolling());
        wave.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wave));
        QVERIFY(wave.isScrolling());
        wave.hide();
        QVERIFY(!wave.isScrolling());
    }

    // The band edges lie at 90 and 80: 90 is already high, 80 is still medium, and anything below
    // 80 is low.
    void gaugeBands_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("word");
        QTest::newRow("95") << 95 << QColor(0, 200, 180) << "높음";
        QTest::newRow("90") << 90 << QColor(0, 200, 180) << "높음";
        QTest::newRow("85") << 85 << QColor(240, 192, 64) << "보통";
        QTest::newRow("80") << 80 << QColor(240, 192, 64) << "보통";
        QTest::newRow("50") << 50 << QColor(224, 112, 32) << "낮음";
        QTest::newRow("0") << 0 << QColor(224, 112, 32) << "낮음";
    }
    void gaugeBands()
    {
        QFETCH(int, value);
        QFETCH(QColor, colour);
        QFETCH(QString, word);
        QCOMPARE(ConfidenceGauge::bandColor(value), colour);
        QCOMPARE(ConfidenceGauge::bandWord(value), word);
        ConfidenceGauge gauge;
        gauge.setValue(value);
        const QImage image = gauge.grab().toImage();
        // A point on the ring an eighth of a turn clockwise from the top:
        // inside every arc of these values, and bare ring for 0.
        const QColor ring = image.pixelColor(44 + 25, 44 - 25);
        const QColor expected = value == 0 ? QColor(42, 42, 42) : colour;
        QVERIFY2(std::abs(ring.red() - expected.red()) < 12 && std::abs(ring.green() - expected.green()) < 12
                     && std::abs(ring.blue() - expected.blue()) < 12,
                 qPrintable(ring.name()));
    }

    // Values outside 0..100 are clamped when set: 120 reads back as 100, and -4 as 0.
    void gaugeClamps()
    {
        ConfidenceGauge gauge;
        gauge.setValue(120);
        QCOMPARE(gauge.value(), 100);
        gauge.setValue(-4);
        QCOMPARE(gauge.value(), 0);
    }

    // The server's "@progress" lines drive the bar, the percentage and the
    // time left; a server that cannot tell the length uses the player's.
    void progressFromServerLines_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<double>("playerDuration");
        QTest::addColumn<int>("percent"); // while the server still runs
        QTest::addColumn<bool>("remainingKnown");
        QTest::newRow("server tells the length")
            << QByteArray("@progress 0.000 60.000\n1|2|a|0.9\n@progress 30.000 60.000\n") << 0.0 << 50 << true;
        QTest::newRow("length from the player") << QByteArray("@progress 15.000 0.000\n") << 60.0 << 25 << true;
        QTest::newRow("no length anywhere") << QByteArray("@progress 15.000 0.000\n") << 0.0 << 0 << false;
        QTest::newRow("past the end is full") << QByteArray("@progress 75.000 60.000\n") << 0.0 << 100 << true;
        QTest::newRow("infinite length is none") << QByteArray("@progress 15.000 inf\n") << 60.0 << 25 << true;
        QTest::newRow("nan line between") << QByteArray("@progress 15.000 60.000\n0|1|x|nan\n@progress nan nan\n")
                                          << 0.0 << 25 << true;
    }
    void progressFromServerLines()
    {
        QFETCH(QByteArray, output);
        QFETCH(double, playerDuration);
        QFETCH(int, percent);
        QFETCH(bool, remainingKnown);
        QTemporaryDir dir;
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, output)));
        page.setDuration(playerDuration);
        // The hold keeps the server alive after its output, so the values read below are the ones
        // shown mid-run, before the end sets them to 100%.
        ServerHold hold(dir);
        QVERIFY(startServer(page, touchMedia(dir)));
        const QList<QLabel *> stats = statLabels(page);
        QCOMPARE(stats.size(), 3);
        // Server lines arrive asynchronously, so the bar and labels are polled until they match or
        // the patience runs out.
        QTRY_COMPARE_WITH_TIMEOUT(progressBar(page)->value(), percent, kEventPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(stats.at(0)->text(), QStringLiteral("%1%").arg(percent), kEventPatienceMs);
        static const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d$"));
        if (remainingKnown)
            QTRY_VERIFY_WITH_TIMEOUT(clock.match(stats.at(2)->text()).hasMatch(), kEventPatienceMs);
        else
            QCOMPARE(stats.at(2)->text(), QStringLiteral("--:--"));
        // Notes are never taken for recognised lines.
        for (const WhisperWidget::Entry &entry : page.entries())
            QVERIFY(!entry.text.contains(QLatin1Char('@')));
        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isActive(), kEventPatienceMs);
        if (remainingKnown) {
            // Once the run ends with a known length, the page reports it as complete regardless of
            // the last progress line: 100% and nothing left.
            QCOMPARE(progressBar(page)->value(), 100);
            QCOMPARE(stats.at(0)->text(), QStringLiteral("100%"));
            QCOMPARE(stats.at(2)->text(), QStringLiteral("00:00"));
        }
    }

    // Out of sight the waveform does no work for the positions that keep
    // coming; back in sight it shows the latest.
    void outOfSightWaveformCatchesUp_data() { quenlark::test::addOutOfSightRows(); }

    void outOfSightWaveformCatchesUp()
    {
        using quenlark::test::OutOfSight;
        QFETCH(OutOfSight, way);
        QTemporaryDir dir;
        // The script path does not exist, so no recogniser is found. This test only drives the
        // waveform through the page.
        WhisperWidget page(nullptr, configFor(dir.filePath(QStringLiteral("none.py"))));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *wave = page.findChild<AudioWaveform *>();
        QVERIFY(wave);
        page.setDuration(60.0);
        page.onPositionChanged(10.0);
        QCOMPARE(wave->position(), 10.0);

        quenlark::test::putOutOfSight(page, way);
        quenlark::test::PaintCounter paints;
        wave->installEventFilter(&paints);
        // Paints already scheduled before the page went out of sight are allowed to happen first.
        // The counter is then zeroed, so only work caused by the reports below is counted.
        QVERIFY(quenlark::test::waitPastInterval(20)); // what was due before goes by
        paints.paints = 0;
        // 200 reports, 0.2 s apart, going from 10.2 s to 10 + 200 × 0.2 = 50 s.
        for (int report = 1; report <= 200; ++report)
            page.onPositionChanged(10.0 + report * 0.2); // up to 50 s
        QCOMPARE(wave->position(), 10.0);
        QVERIFY(quenlark::test::waitPastInterval(20));
        QCOMPARE(paints.paints, 0);

        quenlark::test::bringBack(page, way);
        // On return the strip jumps straight to the last reported position, 50 s.
        QCOMPARE(wave->position(), 50.0);
    }

    // Percent is done/total truncated, and time left is elapsed × (total − done) / done. For
    // example, 10 × 30 / 30 = 10 and 5 × 45 / 15 = 15. Nothing done yet gives no rate, shown as
    // -1. In the last row 1e-300 / 1e300 underflows to 0%, and 7 × 1e300 / 1e-300 overflows, so no
    // time left is given.
    void progressArithmetic_data()
    {
        QTest::addColumn<double>("done");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("remaining");
        QTest::newRow("half in 10 s") << 30.0 << 60.0 << 10.0 << 50 << 10.0;
        QTest::newRow("a quarter in 5 s") << 15.0 << 60.0 << 5.0 << 25 << 15.0;
        QTest::newRow("nothing read yet") << 0.0 << 60.0 << 3.0 << 0 << -1.0;
        QTest::newRow("no length") << 10.0 << 0.0 << 3.0 << -1 << -1.0;
        QTest::newRow("past the end") << 70.0 << 60.0 << 7.0 << 100 << 0.0;
        QTest::newRow("done not a number") << qQNaN() << 60.0 << 7.0 << -1 << -1.0;
        QTest::newRow("infinite length") << 10.0 << qInf() << 7.0 << -1 << -1.0;
        QTest::newRow("numbers too far apart") << 1e-300 << 1e300 << 7.0 << 0 << -1.0;
    }
    void progressArithmetic()
    {
        QFETCH(double, done);
        QFETCH(double, total);
        QFETCH(double, elapsed);
        QFETCH(int, percent);
        QFETCH(double, remaining);
        QCOMPARE(WhisperWidget::progressPercent(done, total), percent);
        QCOMPARE(WhisperWidget::remainingSeconds(done, total, elapsed), remaining);
    }

    // Stopping a running recognition says so; the status no longer claims
    // that it recognises.
    void stopSaysStopped()
    {
        QTemporaryDir dir;
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, "@progress 5.000 60.000\n")));
        ServerHold hold(dir);
        QVERIFY(startServer(page, touchMedia(dir)));
        QVERIFY(page.statusText().contains(QStringLiteral("음성 인식 중")));
        QTRY_COMPARE_WITH_TIMEOUT(progressBar(page)->value(), 8, kEventPatienceMs);
        page.setActive(false);
        // The stop takes effect synchronously: the status changes and the time left resets to
        // dashes before control returns to the event loop.
        QCOMPARE(page.statusText(), QStringLiteral("음성 인식을 중지했습니다."));
        QCOMPARE(statLabels(page).at(2)->text(), QStringLiteral("--:--"));
        // The button starts again.
        QCOMPARE(page.findChild<QPushButton *>(QStringLiteral("btnStart"))->text(), QStringLiteral("▶  시작"));
    }

    // Before any result the gauge shows no band (not "0% 낮음"); the first
    // result colours it.
    void gaugeNeutralBeforeAResult()
    {
        QTemporaryDir dir;
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, "1|2|first|0.5\n")));
        auto *gauge = page.findChild<ConfidenceGauge *>();
        QVERIFY(gauge);
        const QList<QColor> bands{QColor(224, 112, 32), QColor(240, 192, 64), QColor(0, 200, 180)};
        for (const QColor &band : bands)
            QCOMPARE(countColour(gauge->grab().toImage(), band), 0);
        // Live translation is switched off so that no request is attempted.
        page.findChild<QCheckBox *>(QStringLiteral("translateCheck"))->setChecked(false);
        QVERIFY(runServer(page, touchMedia(dir)));
        QVERIFY(countColour(gauge->grab().toImage(), bands.at(0)) > 20);
    }

    // "타임스탬프 포함" decides whether the copied lines carry their times;
    // "화자 구분", which no recogniser here can do, is disabled and says why.
    void timestampsAndSpeakerBoxes()
    {
        QTemporaryDir dir;
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, "1|2|one|0.9\n65|66|two|0.9\n")));
        page.findChild<QCheckBox *>(QStringLiteral("translateCheck"))->setChecked(false);
        QVERIFY(runServer(page, touchMedia(dir)));
        auto *timestamps = page.findChild<QCheckBox *>(QStringLiteral("timestampsCheck"));
        QVERIFY(timestamps);
        QVERIFY(timestamps->isChecked());
        QVERIFY(QMetaObject::invokeMethod(&page, "copyAll"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("00:01  one\n01:05  two"));
        timestamps->setChecked(false);
        QVERIFY(QMetaObject::invokeMethod(&page, "copyAll"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo"));

        auto *speaker = page.findChild<QCheckBox *>(QStringLiteral("speakerCheck"));
        QVERIFY(speaker);
        QVERIFY(!speaker->isEnabled());
        QVERIFY(speaker->toolTip().contains(QStringLiteral("지원하지 않습니다")));
    }

    // "한국어 번역": recognised lines go to the translation endpoint (one
    // request at a time, the waiting lines together) and come back Korean;
    // Korean speech, an unticked box or a failing endpoint keep the text.
    void liveTranslation_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<int>("languageIndex");
        QTest::addColumn<int>("status"); // of the endpoint
        QTest::addColumn<bool>("translated");
        QTest::newRow("translated") << true << 0 << 200 << true;
        QTest::newRow("korean speech") << true << 2 << 200 << false;
        QTest::newRow("box unticked") << false << 0 << 200 << false;
        QTest::newRow("endpoint fails") << true << 0 << 500 << false;
    }
    void liveTranslation()
    {
        QFETCH(bool, ticked);
        QFETCH(int, languageIndex);
        QFETCH(int, status);
        QFETCH(bool, translated);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        // Answers each request with its own texts marked as translated.
        connect(&server, &LoopbackHttpServer::requestReceived, this,
                [&server, status](const LoopbackHttpServer::Request &request) {
                    QStringList parts = QJsonDocument::fromJson(request.body)
                                            .object()
                                            .value(QStringLiteral("q"))
                                            .toString()
                                            .split(WhisperWidget::SplitMarker);
                    for (QString &part : parts)
                        part = QStringLiteral("한국어:") + part;
                    LoopbackHttpServer::Response response;
                    response.status = status;
                    response.contentType = "application/json";
                    response.body = QJsonDocument(QJsonObject{{QStringLiteral("translatedText"),
                                                               parts.join(WhisperWidget::SplitMarker)}})
                                        .toJson(QJsonDocument::Compact);
                    server.route("POST", QStringLiteral("/translate"), response);
                });
        QSettings account = SettingsStores::account();
        account.setValue(SettingKeys::WhisperTranslateApiUrl.storedName(), server.baseUrl().toString() + QStringLiteral("/translate"));
        account.sync();

        QTemporaryDir dir;
        // Korean needs the recogniser that knows it.
        WhisperWidget page(nullptr, configFor(writeFakeServer(dir, "1|2|one|0.9\n3|4|two|0.8\n5|6|three|0.95\n", 0,
                                                              "faster-whisper")));
        page.findChild<QCheckBox *>(QStringLiteral("translateCheck"))->setChecked(ticked);
        page.findChild<QComboBox *>(QStringLiteral("languageBox"))->setCurrentIndex(languageIndex);
        QSignalSpy captions(&page, &WhisperWidget::subtitleGenerated);
        QSignalSpy korean(&page, &WhisperWidget::subtitleTranslated);
        QVERIFY(runServer(page, touchMedia(dir)));
        // Each line's caption came at once, as recognised.
        QCOMPARE(captions.size(), 3);
        QCOMPARE(captions.last().at(0).toString(), QStringLiteral("three"));

        const bool asks = ticked && languageIndex != 2;
        if (asks)
            QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), kEventPatienceMs);
        if (translated) {
            // Entries are newest first: three at 0, two at 1, one at 2. The translated text
            // replaces `text`, and the recognised text stays in `original`.
            QTRY_VERIFY_WITH_TIMEOUT(page.entries().at(2).text.startsWith(QStringLiteral("한국어:")), kEventPatienceMs);
            QTRY_VERIFY_WITH_TIMEOUT(page.entries().at(0).text == QStringLiteral("한국어:three"), kEventPatienceMs);
            QCOMPARE(page.entries().at(1).text, QStringLiteral("한국어:two"));
            QCOMPARE(page.entries().at(0).original, QStringLiteral("three"));
            QTRY_VERIFY_WITH_TIMEOUT(!korean.isEmpty(), kEventPatienceMs);
            QCOMPARE(korean.last().at(0).toString(), QStringLiteral("한국어:three"));
            for (const LoopbackHttpServer::Request &request : server.requests())
                QCOMPARE(QJsonDocument::fromJson(request.body).object().value("target").toString(), QStringLiteral("ko"));
            // The exported file holds the Korean lines.
            const QString target = dir.filePath(QStringLiteral("korean.srt"));
            page.setSavePrompt([&](QWidget *, const QString &, const QString &) { return target; });
            QVERIFY(QMetaObject::invokeMethod(&page, "exportSRT"));
            QVERIFY(QString::fromUtf8(readAll(target)).contains(QStringLiteral("한국어:two")));
        } else if (asks) {
            // One failed request ends the translation of the run.
            QTRY_VERIFY_WITH_TIMEOUT(page.statusText().contains(QStringLiteral("한국어 번역 실패")), kEventPatienceMs);
            // The run's translation stops after the first failure. Exactly one request arrived,
            // and no line was replaced or announced as translated.
            QCOMPARE(server.requests().size(), 1);
            QCOMPARE(page.entries().at(0).text, QStringLiteral("three"));
            QCOMPARE(korean.size(), 0);
        } else {
            // A pause gives any stray request time to arrive before the count of zero is checked.
            QVERIFY(waitPastInterval(0));
            QCOMPARE(server.requests().size(), 0);
            QCOMPARE(page.entries().at(0).text, QStringLiteral("three"));
        }
    }

    // "SRT 파일 저장" with our server and the real recogniser: the file goes
    // beside the media under a free name; the user's files stay as they were.
    void serverSavesWithoutReplacing_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("saved"); // empty: no free name, nothing written
        QStringList all{QStringLiteral("mine.srt"), QStringLiteral("mine.ai.srt")};
        for (int n = 1; n < 1000; ++n)
            all << QStringLiteral("mine.ai.%1.srt").arg(n);
        QTest::newRow("beside the user's own") << QStringList{"mine.srt"} << "mine.ai.srt";
        QTest::newRow("next free number") << QStringList{"mine.srt", "mine.ai.srt"} << "mine.ai.1.srt";
        QTest::newRow("no free name") << all << "";
    }
    void serverSavesWithoutReplacing()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, saved);
        QTemporaryDir dir;
        const QString media = dir.filePath(QStringLiteral("mine.mkv"));
        // The clip is copied in as mine.mkv, so the saved subtitle lands in this directory among
        // the prepared files.
        QVERIFY(QFile::copy(spokenClip(), media));
        QHash<QString, QByteArray> before;
        for (const QString &name : existing) {
            const QByteArray bytes = "1\r\n00:00:01,000 --> 00:00:02,000\r\n내 자막 " + name.toUtf8() + "\r\n";
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            before.insert(name, bytes);
        }
        WhisperWidget page(nullptr, configFor(quenlark::test::buildPaths::whisperServerScript()));
        page.findChild<QCheckBox *>(QStringLiteral("translateCheck"))->setChecked(false);
        page.findChild<QCheckBox *>(QStringLiteral("saveCheck"))->setChecked(true);
        QVERIFY(runServer(page, media));
        QVERIFY(!page.entries().isEmpty());

        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(readAll(dir.filePath(it.key())), it.value());
        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // The expected count is the prepared files, plus the media, plus the new file if one was
        // saved. Hidden files are counted too, so a leftover hidden file would change the count.
        QCOMPARE(files.size(), existing.size() + 1 + (saved.isEmpty() ? 0 : 1)); // the media, the new file
        if (saved.isEmpty()) {
            QVERIFY2(page.statusText().contains(QStringLiteral("SRT 파일을 저장할 수 없습니다")),
                     qPrintable(page.statusText()));
            return;
        }
        QVERIFY2(page.statusText().contains(saved), qPrintable(page.statusText()));
        const QString written = QString::fromUtf8(readAll(dir.filePath(saved)));
        QVERIFY(written.startsWith(QStringLiteral("1\r\n00:00:0")));
        // One " --> " per block means the saved file has exactly one block for each entry.
        QCOMPARE(written.count(QStringLiteral(" --> ")), page.entries().size());
    }

    // Our server with Debian's pocketsphinx on a sentence spoken by espeak-ng
    // between silences: timed lines inside the speech, none over the silence.
    void realRecogniser()
    {
        QTemporaryDir dir;
        const QString speech = speechWav();
        const QString clip = spokenClip();
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", speech});
        QVERIFY(probe.waitForFinished(60000));
        // The speech ends 1 s in (after the leading silence) plus its own duration. Requiring more
        // than 1.5 means espeak-ng produced at least half a second of speech.
        const double speechEnd = 1.0 + probe.readAllStandardOutput().trimmed().toDouble();
        QVERIFY(speechEnd > 1.5);

        WhisperWidget page(nullptr, configFor(quenlark::test::buildPaths::whisperServerScript()));
        QVERIFY(waitChecked(page));
        QCOMPARE(page.recogniser(), QStringLiteral("pocketsphinx"));
        QSignalSpy captions(&page, &WhisperWidget::subtitleGenerated);
        QVERIFY(runServer(page, clip));
        QVERIFY2(page.statusText().contains(QStringLiteral("완료")), qPrintable(page.statusText()));
        QVERIFY(!page.entries().isEmpty());
        QCOMPARE(captions.size(), page.entries().size());
        for (const WhisperWidget::Entry &entry : page.entries()) {
            QVERIFY(!entry.text.trimmed().isEmpty());
            // Each line must start no earlier than 0.3 s before the speech and end no later than
            // 0.5 s after it, with its start before its end. Lines over the 4 s of trailing
            // silence therefore fail.
            QVERIFY2(entry.startSec >= 0.7 && entry.endSec <= speechEnd + 0.5 && entry.startSec < entry.endSec,
                     qPrintable(QStringLiteral("%1-%2 %3").arg(entry.startSec).arg(entry.endSec).arg(entry.text)));
            QVERIFY(entry.confidence >= 0 && entry.confidence <= 100);
        }
        const QString target = dir.filePath(QStringLiteral("spoken.srt"));
        page.setSavePrompt([&](QWidget *, const QString &, const QString &) { return target; });
        QVERIFY(QMetaObject::invokeMethod(&page, "exportSRT"));
        const QStringList blocks = QString::fromUtf8(readAll(target)).split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(blocks.size(), page.entries().size());
        QString previous;
        for (int i = 0; i < blocks.size(); ++i) {
            const QStringList lines = blocks.at(i).split(QStringLiteral("\r\n"));
            QCOMPARE(lines.size(), 3);
            QCOMPARE(lines.at(0), QString::number(i + 1));
            // The timing lines compare correctly as strings because each stamp is zero-padded to
            // fixed width while hours stay below 100, so text order matches time order.
            QVERIFY(lines.at(1) >= previous);
            previous = lines.at(1);
            QVERIFY(!lines.at(2).isEmpty());
        }
    }
};

QUENLARK_TEST_MAIN(TestWhisperWidget)
#include "tst_whisperwidget.moc"
