// Screen recorder page with real ffmpeg grabbing this test's own X display:
// the argument table, desktop and window recordings checked with ffprobe,
// fresh output names, and ffmpeg failing or not listening.
#include "platform/CaptureInputs.h"
#include "platform/ProgramLocator.h"
#include "platform/ToolkitTranslations.h"
#include "support/FileBytes.h"
#include "support/OtherUser.h"
#include "support/PrivateSoundServer.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnv.h"
#include "support/Waits.h"
#include "tools/ScreenRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include <sys/mount.h>
#include <unistd.h>

using quenlark::test::kEventPatienceMs;

namespace {

bool writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(body);
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The recorded time ffmpeg last reported in its progress lines, in seconds.
double reportedSeconds(const ScreenRecorder &recorder)
{
    static const QRegularExpression time(QStringLiteral("time=(\\d+):(\\d+):(\\d+\\.?\\d*)"));
    double seconds = -1.0;
    auto it = time.globalMatch(QString::fromUtf8(recorder.ffmpegMessages()));
    while (it.hasNext()) {
        const auto m = it.next();
        seconds = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toDouble();
    }
    return seconds;
}

void choose(ScreenRecorder &recorder, const char *name, int index)
{
    recorder.findChild<QComboBox *>(QString::fromLatin1(name))->setCurrentIndex(index);
}

// A window of the player's kind holding the recorder page, as the tool
// panel does: the window a window recording grabs.
struct RecorderWindow
{
    explicit RecorderWindow(QSize size)
    {
        auto *layout = new QVBoxLayout(&window);
        recorder = new ScreenRecorder(&window);
        layout->addWidget(recorder);
        window.resize(size);
    }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    QWidget window;
    ScreenRecorder *recorder = nullptr;
};

} // namespace

class TestScreenRecorder : public QObject
{
    Q_OBJECT

    QString realProbe_;
    QByteArray savedPath_;
    QTemporaryDir videos_;

    struct Probe
    {
        QString codec;
        int width = 0;
        int height = 0;
        double duration = 0.0;
    };

    Probe probe(const QString &file)
    {
        QProcess p;
        p.start(realProbe_, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                             "stream=codec_name,width,height:format=duration", "-of", "default=noprint_wrappers=1",
                             file});
        Probe result;
        if (!p.waitForFinished(kEventPatienceMs))
            return result;
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QString key = line.section(QLatin1Char('='), 0, 0);
            const QString value = line.section(QLatin1Char('='), 1);
            if (key == QLatin1String("codec_name"))
                result.codec = value;
            else if (key == QLatin1String("width"))
                result.width = value.toInt();
            else if (key == QLatin1String("height"))
                result.height = value.toInt();
            else if (key == QLatin1String("duration"))
                result.duration = value.toDouble();
        }
        return result;
    }

    // Records until ffmpeg reports `seconds` of video, then stops; returns
    // the file, or an empty string when a step failed.
    QString record(ScreenRecorder &recorder, double seconds)
    {
        QSignalSpy started(&recorder, &ScreenRecorder::recordingStarted);
        QSignalSpy stopped(&recorder, &ScreenRecorder::recordingStopped);
        QSignalSpy failed(&recorder, &ScreenRecorder::recordingError);
        recorder.toggleRecording();
        if (!started.wait(kEventPatienceMs))
            return {};
        if (!QTest::qWaitFor([&] { return reportedSeconds(recorder) >= seconds || !failed.isEmpty(); },
                             6 * kEventPatienceMs)
            || !failed.isEmpty()) {
            qWarning() << "ffmpeg said:" << recorder.ffmpegMessages();
            return {};
        }
        recorder.toggleRecording();
        if (!stopped.wait(kEventPatienceMs) || !failed.isEmpty()) {
            qWarning() << "ffmpeg said:" << recorder.ffmpegMessages();
            return {};
        }
        if (started.at(0).at(0) != stopped.at(0).at(0))
            return {};
        return stopped.at(0).at(0).toString();
    }

    // An ffprobe found first that checks a recording only once the file it
    // returns exists: the recording stays unsaved until the test says.
    QString holdProbe(const QTemporaryDir &bin)
    {
        const QString release = bin.filePath(QStringLiteral("go"));
        if (!writeScript(bin.filePath(QStringLiteral("ffprobe")),
                         "#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(release) + "' ]; do sleep 0.05; done\nexec '"
                             + QFile::encodeName(realProbe_) + "' \"$@\"\n"))
            return {};
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + savedPath_);
        return release;
    }

    void useFakeFfmpeg(QTemporaryDir &bin, const QByteArray &script)
    {
        QVERIFY(writeScript(bin.filePath(QStringLiteral("ffmpeg")), script));
        // Found first; the script's own tools still come from the system.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + savedPath_);
    }

private Q_SLOTS:
    void initTestCase()
    {
        realProbe_ = ProgramLocator::locate(QStringLiteral("ffprobe"));
        QVERIFY(!realProbe_.isEmpty());
        QVERIFY(!ProgramLocator::locate(QStringLiteral("ffmpeg")).isEmpty());
        savedPath_ = qgetenv("PATH");
    }

    void cleanup() { qputenv("PATH", savedPath_); }

    // The page's choices map to the capture inputs and encoder settings.
    void argumentsFollowTheChoices_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QStringList>("expected"); // "WID" stands for the window's id
        const QStringList encode{"-c:v", "libx264", "-preset", "ultrafast", "-crf"};
        const QStringList window{"-f", "x11grab", "-framerate", "60", "-window_id", "WID", "-i", ":7"};
        const QStringList sound{"-f", "pulse", "-i", "@DEFAULT_MONITOR@"};
        const QStringList crop{"-vf", "crop=trunc(iw/2)*2:trunc(ih/2)*2"};
        const QStringList desktop{"-f", "x11grab", "-framerate", "30", "-video_size", "1920x1080", "-i", ":7+0,0"};
        QTest::newRow("window 60 fps, CRF 18, audio")
            << 0 << 1 << 0 << true
            << window + sound + crop + encode
                + QStringList{"18", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-y", "OUT"};
        QTest::newRow("window without audio") << 0 << 1 << 0 << false
                                              << window + crop + encode
                + QStringList{"18", "-pix_fmt", "yuv420p", "-y", "OUT"};
        QTest::newRow("desktop 30 fps, CRF 23") << 1 << 0 << 1 << false
                                                << desktop + encode
                + QStringList{"23", "-pix_fmt", "yuv420p", "-y", "OUT"};
        QTest::newRow("desktop with audio, CRF 28")
            << 1 << 0 << 2 << true
            << desktop + sound + encode
                + QStringList{"28", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-y", "OUT"};
    }

    void argumentsFollowTheChoices()
    {
        QFETCH(int, target);
        QFETCH(int, fps);
        QFETCH(int, quality);
        QFETCH(bool, audio);
        QFETCH(QStringList, expected);
        ScreenRecorder recorder;
        recorder.setCaptureInputs(CaptureInputs(CaptureInputs::Mode::Live, QStringLiteral(":7")));
        // The shipped defaults: the window, 30 fps, CRF 23, no sound.
        const QString defaults = recorder.recordingArguments(QStringLiteral("OUT")).join(QLatin1Char(' '));
        QVERIFY(defaults.contains(QStringLiteral("-window_id")));
        QVERIFY(defaults.contains(QStringLiteral("-framerate 30 ")));
        QVERIFY(defaults.contains(QStringLiteral("-crf 23 ")));
        QVERIFY(!defaults.contains(QStringLiteral("pulse")));

        choose(recorder, "recTarget", target);
        choose(recorder, "recFps", fps);
        choose(recorder, "recQuality", quality);
        recorder.findChild<QCheckBox *>(QStringLiteral("recAudio"))->setChecked(audio);
        expected.replaceInStrings(QStringLiteral("WID"), QString::number(recorder.window()->winId()));
        QCOMPARE(recorder.recordingArguments(QStringLiteral("OUT")), expected);
    }

    // Default names are time-stamped in the videos folder and never name a
    // file that is already there.
    void defaultNamesAreFresh()
    {
        ScreenRecorder recorder;
        recorder.setVideosFolder(videos_.path());
        const QString first = recorder.defaultOutputPath();
        QVERIFY2(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(videos_.path())
                                    + QStringLiteral("/Quenlark_\\d{8}_\\d{6}(_\\d+)?\\.mp4$"))
                     .match(first)
                     .hasMatch(),
                 qPrintable(first));
        QCOMPARE(recorder.findChild<QLineEdit *>(QStringLiteral("recOutput"))->text(), first);
        QFile taken(first);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        const QString second = recorder.defaultOutputPath();
        QVERIFY(second != first);
        QVERIFY(!QFileInfo::exists(second));
        QFile::remove(first);
    }

    // The whole screen, twice in a row: H.264 files of the recorded length,
    // each under its own name, the field refilled after each stop; the
    // second's clock starts at zero.
    void desktopRecordingsGoToFreshFiles()
    {
        ScreenRecorder recorder;
        // The clock ticks often; ffmpeg, finishing two files on a busy machine,
        // is given as long as any event.
        recorder.setTiming({50, kEventPatienceMs, kEventPatienceMs});
        recorder.setVideosFolder(videos_.path());
        auto *clock = recorder.findChild<QLabel *>(QStringLiteral("lblTime"));
        choose(recorder, "recTarget", 1);
        auto *field = recorder.findChild<QLineEdit *>(QStringLiteral("recOutput"));
        field->clear(); // an empty field gets a default name at the start

        const QString first = record(recorder, 2.0);
        QVERIFY(!first.isEmpty());
        QCOMPARE(field->text().isEmpty(), false);
        QVERIFY(field->text() != first);
        const Probe one = probe(first);
        QCOMPARE(one.codec, QStringLiteral("h264"));
        QCOMPARE(one.width, 1920);
        QCOMPARE(one.height, 1080);
        QVERIFY2(one.duration >= 1.5, qPrintable(QString::number(one.duration)));
        QVERIFY(!recorder.isBusy());
        QCOMPARE(recorder.findChild<QPushButton *>(QStringLiteral("btnRecord"))->text(), QStringLiteral("● 녹화 시작"));
        QCOMPARE(recorder.findChild<QLabel *>(QStringLiteral("lblStatus"))->text(),
                 QStringLiteral("녹화 완료: ") + first);

        QVERIFY(clock->text() != QStringLiteral("00:00:00"));
        QString clockAtSecondStart;
        connect(&recorder, &ScreenRecorder::recordingStarted, &recorder,
                [&] { clockAtSecondStart = clock->text(); });
        const QString second = record(recorder, 0.5);
        QCOMPARE(clockAtSecondStart, QStringLiteral("00:00:00"));
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
        QCOMPARE(probe(second).codec, QStringLiteral("h264"));
        QVERIFY(QFileInfo(first).size() > 0); // not overwritten
    }

    // The player's window by its id, while its title names the media (a
    // title match would miss it); an odd size is cut to an even one.
    void windowRecordingFindsTheWindowById()
    {
        RecorderWindow player(QSize(641, 481));
        QWidget &window = player.window;
        ScreenRecorder *recorder = player.recorder;
        window.setWindowTitle(QStringLiteral("푸레담솔 — clip.mp4"));
        QVERIFY(player.show());
        // A videos folder that does not exist yet is made for the file.
        recorder->setVideosFolder(videos_.filePath(QStringLiteral("new/videos")));
        const QSize size = window.size();

        const QString file = record(*recorder, 1.0);
        QVERIFY(!file.isEmpty());
        const Probe p = probe(file);
        QCOMPARE(p.codec, QStringLiteral("h264"));
        QCOMPARE(p.width, size.width() & ~1);
        QCOMPARE(p.height, size.height() & ~1);
    }

    // "Stereo mix": what a private sound server's null output plays is
    // recorded through its monitor, beside the window's picture.
    void systemSoundComesFromTheDefaultOutputsMonitor()
    {
        PrivateSoundServer pulse;
        QVERIFY2(pulse.start(), qPrintable(pulse.error()));

        RecorderWindow player(QSize(320, 240));
        ScreenRecorder *recorder = player.recorder;
        QVERIFY(player.show());
        recorder->setVideosFolder(videos_.path());
        recorder->findChild<QCheckBox *>(QStringLiteral("recAudio"))->setChecked(true);
        const QString file = record(*recorder, 1.0);
        QVERIFY(!file.isEmpty());

        QProcess p;
        p.start(realProbe_, {"-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of",
                             "default=noprint_wrappers=1", file});
        QVERIFY(p.waitForFinished(kEventPatienceMs));
        const QString streams = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(streams.contains(QStringLiteral("codec_name=aac\ncodec_type=audio")), qPrintable(streams));
        QVERIFY2(streams.contains(QStringLiteral("codec_name=h264\ncodec_type=video")), qPrintable(streams));
    }

    // Sound asked for with no sound server to give it: ffmpeg can only say
    // "@DEFAULT_MONITOR@: Connection refused". The page names the sound
    // server and says what to do, not ffmpeg's line or advice about names.
    void aMissingSoundServerIsNamed()
    {
        QTemporaryDir nowhere;
        const QByteArray savedServer = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(nowhere.filePath(QStringLiteral("no-server"))));
        auto restore = qScopeGuard([&] {
            if (savedServer.isNull())
                qunsetenv("PULSE_SERVER");
            else
                qputenv("PULSE_SERVER", savedServer);
        });

        RecorderWindow player(QSize(320, 240));
        ScreenRecorder *recorder = player.recorder;
        QVERIFY(player.show());
        recorder->setVideosFolder(nowhere.path());
        recorder->findChild<QCheckBox *>(QStringLiteral("recAudio"))->setChecked(true);
        QSignalSpy stopped(recorder, &ScreenRecorder::recordingStopped);
        QSignalSpy failed(recorder, &ScreenRecorder::recordingError);
        recorder->toggleRecording();
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 6 * kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder->isBusy(), kEventPatienceMs);
        QVERIFY(stopped.isEmpty());
        const QString status = recorder->findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
        QVERIFY2(status.startsWith(QStringLiteral("⚠ 녹화를 시작할 수 없습니다:")), qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral("시스템 소리(PulseAudio)에 연결할 수 없습니다")), qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral("'오디오 포함'을 끄거나")), qPrintable(status));
        for (const char *wrong : {"ffmpeg:", "@DEFAULT_MONITOR@", "다른 이름이나 폴더", "녹화 오류"})
            QVERIFY2(!status.contains(QString::fromUtf8(wrong)), qPrintable(status));
        QCOMPARE(recorder->findChild<QPushButton *>(QStringLiteral("btnRecord"))->text(), QStringLiteral("● 녹화 시작"));
        QCOMPARE(QDir(nowhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The record button as the user uses it: it stops the recording as soon
    // as ffmpeg runs, and while it cannot be used (ffmpeg starting) it looks
    // so, not like the red start button.
    void theButtonStopsWhatItStarted()
    {
        ScreenRecorder recorder;
        recorder.setVideosFolder(videos_.path());
        choose(recorder, "recTarget", 1);
        recorder.resize(480, 420);
        recorder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&recorder));
        auto *button = recorder.findChild<QPushButton *>(QStringLiteral("btnRecord"));
        const auto background = [button] {
            const QImage shot = button->grab().toImage();
            return shot.pixelColor(12, shot.height() / 2);
        };
        QCOMPARE(background(), QColor(QStringLiteral("#c62828")));

        QSignalSpy started(&recorder, &ScreenRecorder::recordingStarted);
        QSignalSpy stopped(&recorder, &ScreenRecorder::recordingStopped);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isEnabled()); // ffmpeg is starting
        QVERIFY2(background() != QColor(QStringLiteral("#c62828")), qPrintable(background().name()));
        QVERIFY(started.wait(kEventPatienceMs));
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("■ 녹화 중지"));
        QTRY_VERIFY_WITH_TIMEOUT(reportedSeconds(recorder) >= 0.5, 6 * kEventPatienceMs);

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(stopped.wait(kEventPatienceMs));
        QCOMPARE(stopped.at(0).at(0), started.at(0).at(0));
        QCOMPARE(probe(stopped.at(0).at(0).toString()).codec, QStringLiteral("h264"));
        QCOMPARE(button->text(), QStringLiteral("● 녹화 시작"));
        QVERIFY(button->isEnabled());
    }

    // The grabbed window goes away while the page records (T re-creates the
    // native window, hiding or minimising unmaps it) and ffmpeg ends by
    // itself: the page says the recording was interrupted and why, keeps
    // what was recorded, and its button offers a new start. Never "녹화 완료".
    void aLostWindowInterruptsTheRecording_data()
    {
        QTest::addColumn<QString>("change"); // what happens to the window
        QTest::addColumn<QString>("reason");
        QTest::newRow("always on top") << "pin" << QStringLiteral("녹화하던 창이 다시 만들어졌습니다");
        QTest::newRow("hidden") << "hide" << QStringLiteral("녹화하던 창이 최소화되었거나 가려졌습니다");
        QTest::newRow("made smaller") << "shrink" << QStringLiteral("녹화하던 창의 크기가 바뀌었습니다");
    }

    void aLostWindowInterruptsTheRecording()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        RecorderWindow player(QSize(480, 420));
        QWidget &window = player.window;
        ScreenRecorder *recorder = player.recorder;
        QVERIFY(player.show());
        recorder->setTiming({1000, kEventPatienceMs, kEventPatienceMs});
        recorder->setVideosFolder(folder.path());
        const QString target = recorder->findChild<QLineEdit *>(QStringLiteral("recOutput"))->text();
        QSignalSpy started(recorder, &ScreenRecorder::recordingStarted);
        QSignalSpy stopped(recorder, &ScreenRecorder::recordingStopped);
        QSignalSpy failed(recorder, &ScreenRecorder::recordingError);
        recorder->toggleRecording();
        QVERIFY(started.wait(kEventPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(reportedSeconds(*recorder) >= 0.5, 6 * kEventPatienceMs);

        if (change == QLatin1String("pin")) {
            // What the main window's T does.
            window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            window.show();
        } else if (change == QLatin1String("shrink")) {
            window.resize(window.width() - 120, window.height() - 100);
        } else {
            window.hide();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !stopped.isEmpty(), 6 * kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder->isBusy(), kEventPatienceMs);
        QVERIFY(stopped.isEmpty());
        const QString status = recorder->findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
        QVERIFY2(status.startsWith(QStringLiteral("⚠ 녹화가 중단되었습니다: ") + reason), qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral("그때까지 녹화한 부분은 저장했습니다: ") + target), qPrintable(status));
        for (const char *wrong : {"창이 닫혔거나", "ffmpeg"})
            QVERIFY2(!status.contains(QString::fromUtf8(wrong)), qPrintable(status));
        QVERIFY2(failed.constLast().at(0).toString().startsWith(QStringLiteral("녹화가 중단되었습니다: ") + reason),
                 qPrintable(failed.constLast().at(0).toString()));
        QCOMPARE(probe(target).codec, QStringLiteral("h264"));
        QCOMPARE(recorder->findChild<QPushButton *>(QStringLiteral("btnRecord"))->text(), QStringLiteral("● 녹화 시작"));
        QVERIFY(recorder->findChild<QPushButton *>(QStringLiteral("btnRecord"))->isEnabled());
    }

    // Start and stop at once, as quick clicks do: ffmpeg is told to stop
    // before it has a first picture. The page says nothing was recorded,
    // without ffmpeg's statistics or advice about names and folders, and
    // leaves no file behind.
    void aStopBeforeAnyPictureSaysNothingWasRecorded()
    {
        QTemporaryDir folder;
        ScreenRecorder recorder;
        recorder.setTiming({1000, kEventPatienceMs, kEventPatienceMs});
        recorder.setVideosFolder(folder.path());
        choose(recorder, "recTarget", 1);
        QSignalSpy started(&recorder, &ScreenRecorder::recordingStarted);
        QSignalSpy stopped(&recorder, &ScreenRecorder::recordingStopped);
        QSignalSpy failed(&recorder, &ScreenRecorder::recordingError);
        auto *button = recorder.findChild<QPushButton *>(QStringLiteral("btnRecord"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(started.wait(kEventPatienceMs));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !stopped.isEmpty(), 6 * kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.isBusy(), kEventPatienceMs);
        QVERIFY(stopped.isEmpty());
        const QString status = recorder.findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
        QVERIFY2(status.startsWith(QStringLiteral("⚠ 녹화된 내용이 없습니다: ")), qPrintable(status));
        for (const char *wrong : {"ffmpeg:", "cpb", "bitrate", "다른 이름이나 폴더"})
            QVERIFY2(!status.contains(QString::fromUtf8(wrong)), qPrintable(status));
        QCOMPARE(button->text(), QStringLiteral("● 녹화 시작"));
        QVERIFY(button->isEnabled());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The user stops a recording and starts the next at once: the page
    // offers ● as soon as ffmpeg has ended, while the first recording is
    // still checked (ffprobe, held here until the second runs) and not yet
    // saved. Two files are left, each as long as its own recording; the
    // second never takes the first one's name, and the page says what
    // became of each.
    void aQuickNextRecordingKeepsTheOneBefore()
    {
        QTemporaryDir folder;
        QTemporaryDir bin;
        const QString release = holdProbe(bin);
        QVERIFY(!release.isEmpty());

        RecorderWindow player(QSize(320, 240));
        ScreenRecorder *recorder = player.recorder;
        QVERIFY(player.show());
        recorder->setTiming({1000, kEventPatienceMs, kEventPatienceMs});
        recorder->setVideosFolder(folder.path());
        auto *button = recorder->findChild<QPushButton *>(QStringLiteral("btnRecord"));
        auto *field = recorder->findChild<QLineEdit *>(QStringLiteral("recOutput"));
        auto *status = recorder->findChild<QLabel *>(QStringLiteral("lblStatus"));
        QSignalSpy started(recorder, &ScreenRecorder::recordingStarted);
        QSignalSpy stopped(recorder, &ScreenRecorder::recordingStopped);
        QSignalSpy failed(recorder, &ScreenRecorder::recordingError);
        const auto offersStart = [&] { return button->isEnabled() && button->text() == QStringLiteral("● 녹화 시작"); };

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(started.wait(kEventPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(reportedSeconds(*recorder) >= 2.5, 6 * kEventPatienceMs);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(offersStart(), kEventPatienceMs);
        const double firstLength = reportedSeconds(*recorder);
        QVERIFY(stopped.isEmpty()); // still being checked

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, kEventPatienceMs);
        const QString first = started.at(0).at(0).toString();
        const QString second = started.at(1).at(0).toString();
        QVERIFY(second != first);
        QCOMPARE(field->text(), second);
        QVERIFY(QFile(release).open(QIODevice::WriteOnly));

        // The first is saved while the second records: the page says both.
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, kEventPatienceMs);
        QCOMPARE(stopped.at(0).at(0).toString(), first);
        QVERIFY2(status->text().startsWith(QStringLiteral("녹화 완료: ") + first), qPrintable(status->text()));
        QVERIFY2(status->text().contains(QStringLiteral("녹화 중: ") + second), qPrintable(status->text()));
        QVERIFY(recorder->isRecording());

        QTRY_VERIFY_WITH_TIMEOUT(reportedSeconds(*recorder) >= 0.5, 6 * kEventPatienceMs);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 2, kEventPatienceMs);
        const double secondLength = reportedSeconds(*recorder);
        QCOMPARE(stopped.at(1).at(0).toString(), second);
        QCOMPARE(status->text(), QStringLiteral("녹화 완료: ") + second);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));

        QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QStringList expected{QFileInfo(first).fileName(), QFileInfo(second).fileName()};
        expected.sort();
        QCOMPARE(files, expected);
        const Probe one = probe(first);
        const Probe two = probe(second);
        QCOMPARE(one.codec, QStringLiteral("h264"));
        QCOMPARE(two.codec, QStringLiteral("h264"));
        QVERIFY2(qAbs(one.duration - firstLength) < 0.5,
                 qPrintable(QStringLiteral("%1 s recorded, %2 s in the file").arg(firstLength).arg(one.duration)));
        QVERIFY2(qAbs(two.duration - secondLength) < 0.5,
                 qPrintable(QStringLiteral("%1 s recorded, %2 s in the file").arg(secondLength).arg(two.duration)));
        // Not one recording under both names: where the two differ enough
        // in length (a busy machine can make the second as long), each file
        // is the longer or the shorter as its recording was.
        if (qAbs(firstLength - secondLength) > 1.0)
            QCOMPARE(one.duration > two.duration, firstLength > secondLength);
        QVERIFY(field->text() != first && field->text() != second);
    }

    // A name the user typed, whose recording is still being saved, is not
    // taken by the next: the page says so and records nothing over it.
    void aTypedNameStillBeingSavedIsNotReused()
    {
        QTemporaryDir folder;
        QTemporaryDir bin;
        const QString release = holdProbe(bin);
        QVERIFY(!release.isEmpty());

        ScreenRecorder recorder;
        recorder.setTiming({1000, kEventPatienceMs, kEventPatienceMs});
        recorder.setVideosFolder(folder.path());
        choose(recorder, "recTarget", 1);
        const QString target = folder.filePath(QStringLiteral("mine.mp4"));
        recorder.findChild<QLineEdit *>(QStringLiteral("recOutput"))->setText(target);
        QSignalSpy started(&recorder, &ScreenRecorder::recordingStarted);
        QSignalSpy stopped(&recorder, &ScreenRecorder::recordingStopped);
        QSignalSpy failed(&recorder, &ScreenRecorder::recordingError);
        recorder.toggleRecording();
        QVERIFY(started.wait(kEventPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(reportedSeconds(recorder) >= 0.5, 6 * kEventPatienceMs);
        recorder.toggleRecording();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.isBusy(), kEventPatienceMs);

        recorder.toggleRecording();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(started.size(), 1);
        QVERIFY(!recorder.isBusy());
        const QString status = recorder.findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
        QVERIFY2(status.startsWith(QStringLiteral("⚠ 앞의 녹화를 아직 이 이름으로 저장하는 중입니다: ") + target),
                 qPrintable(status));

        QVERIFY(QFile(release).open(QIODevice::WriteOnly));
        QVERIFY(stopped.wait(kEventPatienceMs));
        QCOMPARE(stopped.at(0).at(0).toString(), target);
        QCOMPARE(probe(target).codec, QStringLiteral("h264"));
    }

    // The page goes (the window closes) right after a stop, while the
    // recording is still being checked: it is kept under its name.
    void aRecordingStillCheckedWhenThePageGoesIsKept()
    {
        QTemporaryDir folder;
        QTemporaryDir bin;
        QVERIFY(!holdProbe(bin).isEmpty()); // never released
        auto recorder = std::make_unique<ScreenRecorder>();
        recorder->setTiming({1000, kEventPatienceMs, kEventPatienceMs});
        recorder->setVideosFolder(folder.path());
        choose(*recorder, "recTarget", 1);
        const QString target = recorder->findChild<QLineEdit *>(QStringLiteral("recOutput"))->text();
        QSignalSpy started(recorder.get(), &ScreenRecorder::recordingStarted);
        QSignalSpy stopped(recorder.get(), &ScreenRecorder::recordingStopped);
        recorder->toggleRecording();
        QVERIFY(started.wait(kEventPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(reportedSeconds(*recorder) >= 0.5, 6 * kEventPatienceMs);
        recorder->toggleRecording();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder->isBusy(), kEventPatienceMs);
        QVERIFY(stopped.isEmpty());
        QVERIFY(!QFileInfo::exists(target));

        recorder.reset();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(target).fileName()});
        QCOMPARE(probe(target).codec, QStringLiteral("h264"));
    }

    // A folder the recording cannot be written in (a read-only disk, a
    // folder of another user): the page names the file, the reason in the
    // words every save uses (not the system's "권한이 거부됨") and what to
    // do; nothing is started and nothing left behind.
    void anUnwritableFolderSaysWhichFileAndWhatToDo_data()
    {
        QTest::addColumn<bool>("readOnlyDisk"); // else a folder of root's that the user may not write in
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only disk") << true << QStringLiteral("읽기 전용 디스크에는 저장할 수 없습니다");
        QTest::newRow("another user's folder") << false << QStringLiteral("이 위치에 파일을 쓸 권한이 없습니다");
    }

    void anUnwritableFolderSaysWhichFileAndWhatToDo()
    {
        QFETCH(bool, readOnlyDisk);
        QFETCH(QString, reason);
        if (::geteuid() != 0)
            QSKIP("a read-only disk or another user's folder of the test's own needs root");
        // Qt's own texts in Korean, as the player has them.
        QVERIFY(ToolkitTranslations::installKorean());
        quenlark::test::ReadOnlyFolder disk;
        quenlark::test::SharedFolder shared;
        QVERIFY(readOnlyDisk ? disk.isReady() : shared.isReady());
        const QString folder = readOnlyDisk ? disk.path() : shared.path();

        ScreenRecorder recorder;
        recorder.setVideosFolder(folder);
        choose(recorder, "recTarget", 1);
        const QString target = recorder.findChild<QLineEdit *>(QStringLiteral("recOutput"))->text();
        QSignalSpy started(&recorder, &ScreenRecorder::recordingStarted);
        QSignalSpy failed(&recorder, &ScreenRecorder::recordingError);
        {
            std::optional<quenlark::test::AsOtherUser> user;
            if (!readOnlyDisk) {
                user.emplace();
                QVERIFY(user->isReady());
            }
            recorder.toggleRecording();
        }
        QCOMPARE(failed.size(), 1);
        QVERIFY(!recorder.isBusy());
        QVERIFY(started.isEmpty());
        const QString status = recorder.findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
        QCOMPARE(status, QStringLiteral("⚠ 녹화를 시작할 수 없습니다:\n") + target + QStringLiteral("\n") + reason
                             + QStringLiteral("\n쓸 수 있는 다른 폴더를 골라 다시 시도하세요."));
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("녹화를 시작할 수 없습니다: ") + reason);
        QCOMPARE(recorder.findChild<QPushButton *>(QStringLiteral("btnRecord"))->text(), QStringLiteral("● 녹화 시작"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // ffmpeg records into a hidden file beside the chosen one, which takes
    // the chosen name when the recording is done; nothing else stays behind.
    // A file that takes the name while it records (another program's) is
    // never replaced: the recording takes the next free numbered name, which
    // the page names.
    void recordsBesideTheTargetAndRenames_data()
    {
        QTest::addColumn<bool>("nameTakenMeanwhile");
        QTest::newRow("the name is free") << false;
        QTest::newRow("a file takes the name meanwhile") << true;
    }

    void recordsBesideTheTargetAndRenames()
    {
        QFETCH(bool, nameTakenMeanwhile);
        QTemporaryDir folder;
        ScreenRecorder recorder;
        recorder.setTiming({1000, kEventPatienceMs, kEventPatienceMs});
        recorder.setVideosFolder(folder.path());
        choose(recorder, "recTarget", 1);
        const QString target = recorder.findChild<QLineEdit *>(QStringLiteral("recOutput"))->text();
        QSignalSpy started(&recorder, &ScreenRecorder::recordingStarted);
        QSignalSpy stopped(&recorder, &ScreenRecorder::recordingStopped);
        recorder.toggleRecording();
        QVERIFY(started.wait(kEventPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(reportedSeconds(recorder) >= 0.5, 6 * kEventPatienceMs);
        QVERIFY(!QFileInfo::exists(target));
        const QStringList during = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(during.size(), 1);
        QVERIFY2(during.first().startsWith(QLatin1Char('.')) && during.first().endsWith(QStringLiteral(".mp4")),
                 qPrintable(during.first()));
        if (nameTakenMeanwhile)
            QVERIFY(writeScript(target, "another program's video"));
        recorder.toggleRecording();
        QVERIFY(stopped.wait(kEventPatienceMs));

        const QString saved = nameTakenMeanwhile ? QString(target).replace(QStringLiteral(".mp4"), QStringLiteral(".1.mp4"))
                                                 : target;
        QCOMPARE(stopped.at(0).at(0).toString(), saved);
        QCOMPARE(recorder.findChild<QLabel *>(QStringLiteral("lblStatus"))->text(), QStringLiteral("녹화 완료: ") + saved);
        QStringList expected{QFileInfo(saved).fileName()};
        if (nameTakenMeanwhile) {
            QCOMPARE(quenlark::test::readAll(target), QByteArray("another program's video"));
            expected << QFileInfo(target).fileName();
        }
        QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        expected.sort();
        QCOMPARE(files, expected);
        QCOMPARE(probe(saved).codec, QStringLiteral("h264"));
    }

    // A file that has the name already: typed, it is refused; chosen in the
    // dialog it is replaced, but only by a recording that ended well.
    void anExistingFileIsReplacedOnlyWhenChosenAndDone()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("mine.mp4"));
        QVERIFY(writeScript(target, "the user's own video"));
        ScreenRecorder recorder;
        recorder.setTiming({1000, 50, 50});
        recorder.setVideosFolder(folder.path());
        choose(recorder, "recTarget", 1);
        auto *field = recorder.findChild<QLineEdit *>(QStringLiteral("recOutput"));
        field->setText(target);
        QSignalSpy failed(&recorder, &ScreenRecorder::recordingError);
        recorder.toggleRecording();
        QCOMPARE(failed.size(), 1);
        QVERIFY(!recorder.isBusy());
        QVERIFY(recorder.findChild<QLabel *>(QStringLiteral("lblStatus"))->text().startsWith(
            QStringLiteral("⚠ 같은 이름의 파일이 이미 있습니다: ") + target));

        // Chosen in the dialog (which asked whether to replace it).
        recorder.findChild<QPushButton *>(QStringLiteral("btnBrowse"))->click();
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = recorder.findChild<QFileDialog *>(QStringLiteral("recOutputDialog"))) != nullptr
                                     && dialog->isVisible(),
                                 kEventPatienceMs);
        emit dialog->fileSelected(target);
        dialog->close();
        QCOMPARE(field->text(), target);

        // An ffmpeg that fails after writing part of a file: the old one stays.
        QTemporaryDir bin;
        useFakeFfmpeg(bin, "#!/bin/sh\nfor last; do :; done\necho partial > \"$last\"\nhead -c 1 >/dev/null\nexit 1\n");
        QSignalSpy started(&recorder, &ScreenRecorder::recordingStarted);
        recorder.toggleRecording();
        QVERIFY(started.wait(kEventPatienceMs));
        recorder.toggleRecording();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.isBusy(), kEventPatienceMs);
        QCOMPARE(quenlark::test::readAll(target), QByteArray("the user's own video"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("mine.mp4")});

        // The real ffmpeg, to the end: the chosen file is replaced by the
        // recording. It is given the time a busy machine needs to finish
        // after "q" (the short graces above are for the scripts).
        qputenv("PATH", savedPath_);
        recorder.setTiming({1000, kEventPatienceMs, kEventPatienceMs});
        const QString file = record(recorder, 0.5);
        QCOMPARE(file, target);
        QCOMPARE(probe(target).codec, QStringLiteral("h264"));
    }

    // Recording onto a disk that fills up: the recording stops at once
    // (the time does not run on), and the message names the folder whose
    // disk is full and says what to do, never ffmpeg's temporary file. The
    // disk is a tiny tmpfs of the test's own, removed again at the end.
    void aFullDiskStopsTheRecordingAndSaysSo()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        QTemporaryDir mountPoint;
        const QByteArray where = QFile::encodeName(mountPoint.path());
        QCOMPARE(::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=96k,mode=0700"), 0);
        const auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });
        // Full up to the last block: a new (empty) file still fits, the
        // recording's first bytes do not.
        {
            QFile filler(mountPoint.filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }

        ScreenRecorder recorder;
        recorder.setTiming({1000, kEventPatienceMs, kEventPatienceMs});
        recorder.setVideosFolder(mountPoint.path());
        choose(recorder, "recTarget", 1);
        choose(recorder, "recQuality", 0);
        const QString target = recorder.findChild<QLineEdit *>(QStringLiteral("recOutput"))->text();
        QSignalSpy started(&recorder, &ScreenRecorder::recordingStarted);
        QSignalSpy stopped(&recorder, &ScreenRecorder::recordingStopped);
        QSignalSpy failed(&recorder, &ScreenRecorder::recordingError);
        recorder.toggleRecording();
        QVERIFY(started.wait(kEventPatienceMs));
        // Nobody presses stop: the recorder does.
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 6 * kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.isBusy(), kEventPatienceMs);
        QVERIFY(stopped.isEmpty());
        const QString status = recorder.findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
        QVERIFY2(status.startsWith(QStringLiteral("⚠")), qPrintable(status));
        QVERIFY2(status.contains(target), qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral("디스크 공간이 부족합니다")), qPrintable(status));
        QVERIFY2(status.contains(mountPoint.path() + QStringLiteral(" 폴더가 있는 디스크에 공간을 비우거나")),
                 qPrintable(status));
        QVERIFY2(!status.contains(QStringLiteral(".part-")), qPrintable(status));
        QCOMPARE(recorder.findChild<QPushButton *>(QStringLiteral("btnRecord"))->text(), QStringLiteral("● 녹화 시작"));
        // Nothing is left on the full disk: no partial file under either name.
        QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")});
    }

    // ffmpeg that ends at once, writes nothing, is missing or will not stop:
    // the recording reports an error, never a finished file.
    void failuresReportErrors_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no ffmpeg at all
        QTest::addColumn<bool>("startsRecording");
        QTest::addColumn<bool>("needsStop");
        QTest::newRow("exits at once with an error") << QByteArray("#!/bin/sh\nexit 1\n") << true << false;
        QTest::newRow("finishes without a file") << QByteArray("#!/bin/sh\nhead -c 1 >/dev/null\nexit 0\n") << true << true;
        QTest::newRow("ignores q and terminate")
            << QByteArray("#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n") << true << true;
        QTest::newRow("missing") << QByteArray() << false << false;
        QTest::newRow("cannot start") << QByteArray("#!/nonexistent/interpreter\n") << false << false;
    }

    void failuresReportErrors()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, startsRecording);
        QFETCH(bool, needsStop);
        QTemporaryDir bin;
        if (script.isEmpty())
            qputenv("PATH", QFile::encodeName(bin.path()));
        else
            useFakeFfmpeg(bin, script);

        ScreenRecorder recorder;
        recorder.setTiming({1000, 50, 50});
        recorder.setVideosFolder(videos_.path());
        QSignalSpy started(&recorder, &ScreenRecorder::recordingStarted);
        QSignalSpy stopped(&recorder, &ScreenRecorder::recordingStopped);
        QSignalSpy failed(&recorder, &ScreenRecorder::recordingError);
        recorder.toggleRecording();
        if (startsRecording)
            QVERIFY(started.wait(kEventPatienceMs));
        if (needsStop) {
            QVERIFY(recorder.isRecording());
            recorder.toggleRecording();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.isBusy(), kEventPatienceMs);
        QCOMPARE(failed.size(), 1);
        QVERIFY(stopped.isEmpty());
        QCOMPARE(started.size(), startsRecording ? 1 : 0);
        QVERIFY(recorder.findChild<QLabel *>(QStringLiteral("lblStatus"))->text().startsWith(QStringLiteral("⚠")));
        QCOMPARE(recorder.findChild<QPushButton *>(QStringLiteral("btnRecord"))->text(), QStringLiteral("● 녹화 시작"));
    }
};

QUENLARK_TEST_MAIN(TestScreenRecorder)
#include "tst_screenrecorder.moc"
