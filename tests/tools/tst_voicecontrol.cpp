// Voice commands: the command rules, and the listening loop with real ffmpeg
// recording a generated tone and a stand-in recogniser.
#include "support/BoxedLabels.h"
#include "support/TestEnv.h"

#include "platform/ProgramLocator.h"
#include "tools/VoiceControlWidget.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using quenlark::test::kEventPatienceMs;

namespace {

// Records every signal of the page as a short text, in order.
struct CommandLog
{
    // Each entry is one signal in the order it arrived, and the tests compare the whole list, so
    // an extra or missing signal fails them.
    QStringList events;
    // The lambdas capture this log, so it has to stay alive for as long as the page can emit; each
    // test keeps both on the stack of one slot.
    void attach(VoiceControlWidget &page)
    {
        QObject::connect(&page, &VoiceControlWidget::commandPlay, [this] { events << "play"; });
        QObject::connect(&page, &VoiceControlWidget::commandPause, [this] { events << "pause"; });
        QObject::connect(&page, &VoiceControlWidget::commandStop, [this] { events << "stop"; });
        QObject::connect(&page, &VoiceControlWidget::commandNext, [this] { events << "next"; });
        QObject::connect(&page, &VoiceControlWidget::commandPrev, [this] { events << "prev"; });
        QObject::connect(&page, &VoiceControlWidget::commandMute, [this] { events << "mute"; });
        QObject::connect(&page, &VoiceControlWidget::commandFullscreen, [this] { events << "fullscreen"; });
        QObject::connect(&page, &VoiceControlWidget::commandVolume, [this](int v) { events << QStringLiteral("volume:%1").arg(v); });
        // QString::arg(double) uses its default format, which drops a zero fraction, so 10.0 logs
        // as "seek:10" and -5.0 as "seek:-5", matching the expected rows.
        QObject::connect(&page, &VoiceControlWidget::commandSeek, [this](double s) { events << QStringLiteral("seek:%1").arg(s); });
    }
};

// A stand-in for the whisper recogniser: checks its command line, keeps a
// copy of each chunk (turn_N.wav), prints the N-th answer on standard output
// and a command word on standard error that must not count.
QString writeFakeRecogniser(const QTemporaryDir &dir, const QStringList &answers)
{
    // The answers are stored one per line. An empty list leaves the file empty, which the script
    // reads as a single blank answer, so every turn then prints an empty line.
    QFile answerFile(dir.filePath(QStringLiteral("answers.txt")));
    answerFile.open(QIODevice::WriteOnly);
    answerFile.write(answers.join('\n').toUtf8());
    answerFile.close();
    const QString path = dir.filePath(QStringLiteral("whisper"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The script asserts the exact arguments: a model path inside the models folder next to
    // itself, -f with the chunk, Korean, no timestamps and text output. A failing assert ends it
    // with an error, so nothing is recognised. The turns file counts calls. The stderr line
    // contains a stop word, so a page that read stderr would emit stop.
    file.write("#!/usr/bin/python3\n"
               "import os, shutil, sys\n"
               "here = os.path.dirname(os.path.abspath(sys.argv[0]))\n"
               "a = sys.argv[1:]\n"
               "assert a[0] == '-m' and a[1] == os.path.join(here, 'models', 'ggml-base.bin'), a\n"
               "assert a[2] == '-f' and a[4:] == ['-l', 'ko', '--no-timestamps', '-otxt'], a\n"
               "count = os.path.join(here, 'turns')\n"
               "n = int(open(count).read()) + 1 if os.path.exists(count) else 1\n"
               "open(count, 'w').write(str(n))\n"
               "shutil.copy(a[3], os.path.join(here, 'turn_%d.wav' % n))\n"
               "answers = open(os.path.join(here, 'answers.txt'), encoding='utf-8').read().split('\\n')\n"
               "sys.stderr.write('whisper_init: 정지 loading model\\n')\n"
               "print(answers[n - 1] if n <= len(answers) else '')\n");
    file.close();
    // The owner execute bit lets QProcess start the script through its shebang line, which
    // requires python3 at that path.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Returns how many times the recogniser has run. It gives 0 when the counter file does not exist
// yet, that is, when the recogniser never ran.
int turns(const QTemporaryDir &dir)
{
    QFile file(dir.filePath(QStringLiteral("turns")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toInt() : 0;
}

// The models folder and the chunk sit in the same temporary folder as the script, which is what
// the script's path asserts expect.
VoiceControlWidget::Programs programsIn(const QTemporaryDir &dir, const QString &recogniser)
{
    VoiceControlWidget::Programs programs;
    // This is empty when ffmpeg is not installed; listeningLoop checks for that, and
    // missingPrograms clears it on purpose.
    programs.ffmpeg = ProgramLocator::locate(QStringLiteral("ffmpeg"));
    programs.recogniser = recogniser;
    programs.modelsFolder = dir.filePath(QStringLiteral("models"));
    programs.chunkPath = dir.filePath(QStringLiteral("chunk.wav"));
    return programs;
}

} // namespace

// Each slot builds its own page, so no state carries over from one test to the next.
class TestVoiceControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // On the tool panel (a colour of its own) the page's labels and its
    // check box sit on the page's colour, not each on a darker box.
    void labelsShowThePageBehindThem()
    {
        QWidget panel;
        // The panel gets its own colour so that a label painting a background of its own would
        // differ from it.
        panel.setStyleSheet(QStringLiteral("background: #0e1a1b;"));
        auto *layout = new QVBoxLayout(&panel);
        auto *page = new VoiceControlWidget(&panel);
        layout->addWidget(page);
        panel.resize(921, 420);
        panel.show();
        // Waiting for exposure ensures the page is laid out and shown before its labels are
        // inspected.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QStringList boxed = quenlark::test::boxedLabels(&panel);
        // Whatever boxedLabels reports becomes the failure message.
        QVERIFY2(boxed.isEmpty(), qPrintable(boxed.join(QStringLiteral("; "))));
    }

    void parseCommand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("label");
        QTest::newRow("일시정지") << "일시정지" << QStringList{"pause"} << "일시정지";
        QTest::newRow("정지") << "정지" << QStringList{"stop"} << "정지";
        // Surrounding spaces are trimmed and case is ignored, so "  Play " still plays, and the
        // label is always the Korean one.
        QTest::newRow("Play lower-cased") << "  Play " << QStringList{"play"} << "재생";
        // Two command words in one text fire only one command: here play, not stop.
        QTest::newRow("first rule wins") << "재생 정지" << QStringList{"play"} << "재생";
        QTest::newRow("멈춰") << "멈춰 주세요" << QStringList{"pause"} << "일시정지";
        QTest::newRow("next") << "다음 곡" << QStringList{"next"} << "다음 곡";
        QTest::newRow("prev") << "previous" << QStringList{"prev"} << "이전 곡";
        QTest::newRow("mute") << "음소거" << QStringList{"mute"} << "음소거";
        QTest::newRow("fullscreen") << "FullScreen" << QStringList{"fullscreen"} << "전체화면";
        // 150 is clamped to 100 in both the signal and the label.
        QTest::newRow("volume clamped") << "볼륨 150" << QStringList{"volume:100"} << "볼륨 100";
        QTest::newRow("volume english") << "volume   30" << QStringList{"volume:30"} << "볼륨 30";
        // By this row, a number too large to read gives volume 0, not 100.
        QTest::newRow("volume overflow") << "볼륨 99999999999" << QStringList{"volume:0"} << "볼륨 0";
        QTest::newRow("seek forward") << "10초 앞으로" << QStringList{"seek:10"} << "10초 앞으로";
        QTest::newRow("seek back") << "5초 뒤로" << QStringList{"seek:-5"} << "5초 뒤로";
        // A recogniser that hears a flood of digits seeks as far as a day.
        QTest::newRow("seek of twenty digits") << "99999999999999999999초 앞" << QStringList{"seek:86400"}
                                               << "86400초 앞으로";
        // 400 nines followed by 초 뒤 clamps to one day, 86400 seconds, and 뒤 makes it negative.
        QTest::newRow("seek of 400 digits") << QString(400, QLatin1Char('9')) + QStringLiteral("초 뒤")
                                            << QStringList{"seek:-86400"} << "86400초 뒤로";
        QTest::newRow("seek of a day") << "86400초 앞" << QStringList{"seek:86400"} << "86400초 앞으로";
        // Without 초 there is no seek, and nothing else matches, so the label is empty and no
        // signal fires.
        QTest::newRow("english seek needs 초") << "10 seconds forward" << QStringList{} << "";
        // Both patterns fire in text order, and the returned label is the last one.
        QTest::newRow("volume and seek") << "볼륨 50 10초 뒤로" << QStringList{"volume:50", "seek:-10"} << "10초 뒤로";
        // Once a keyword matches, the volume pattern is not tried.
        QTest::newRow("keyword stops patterns") << "다음 볼륨 50" << QStringList{"next"} << "다음 곡";
        QTest::newRow("nothing") << "안녕하세요" << QStringList{} << "";
    }
    void parseCommand()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, events);
        QFETCH(QString, label);
        VoiceControlWidget page;
        CommandLog log;
        log.attach(page);
        QSignalSpy status(&page, &VoiceControlWidget::statusChanged);
        // parseCommand returns the label it shows, or an empty string when nothing matched.
        QCOMPARE(page.parseCommand(text), label);
        QCOMPARE(log.events, events);
        auto *history = page.findChild<QListWidget *>();
        auto *last = page.findChild<QLabel *>(QStringLiteral("lastCommand"));
        // An unmatched text leaves everything untouched: no history row, the dash placeholder
        // stays, and no status is sent.
        if (label.isEmpty()) {
            QCOMPARE(history->count(), 0);
            QCOMPARE(last->text(), QStringLiteral("—"));
            QCOMPARE(status.size(), 0);
        } else {
            QCOMPARE(history->count(), 1);
            // A row holds the text's first 30 characters.
            QVERIFY(history->item(0)->text().endsWith(QStringLiteral("] ") + text.left(30) + QStringLiteral(" → ") + label));
            QCOMPARE(last->text(), label);
            // The status text is the fixed prefix followed by the label; only the last emission is
            // checked.
            QCOMPARE(status.last().at(0).toString(), QStringLiteral("명령 인식: ") + label);
        }
    }

    // Rows hold the first 30 characters; the 51st row pushes out the oldest.
    void historyRows()
    {
        VoiceControlWidget page;
        // This text is 43 characters long, so its row keeps "재생 " plus 27 x's.
        const QString longText = QStringLiteral("재생 ") + QString(40, QLatin1Char('x'));
        page.parseCommand(longText);
        auto *history = page.findChild<QListWidget *>();
        QVERIFY(history->item(0)->text().contains(QStringLiteral("] ") + longText.left(30) + QStringLiteral(" → ")));
        for (int i = 0; i < 50; ++i)
            page.parseCommand(QStringLiteral("볼륨 %1").arg(i));
        // After 51 parses there are 50 rows, so the long-text row, the oldest, has been pushed
        // out.
        QCOMPARE(history->count(), 50);
        // New rows go on top: row 0 is the last parse and row 49 the oldest one kept.
        QVERIFY(history->item(0)->text().endsWith(QStringLiteral("볼륨 49")));
        QVERIFY(history->item(49)->text().endsWith(QStringLiteral("볼륨 0")));
    }

    // One command per turn; a failed recording never hands an old chunk to
    // the recogniser again; chunks are 16 kHz mono; stopping ends the loop.
    void listeningLoop()
    {
        QTemporaryDir dir;
        VoiceControlWidget page;
        VoiceControlWidget::Timing timing;
        // One-second chunks and 20 ms pauses keep each listening turn short.
        timing.chunkSeconds = 1;
        timing.retryRecordMs = 20;
        timing.nextTurnMs = 20;
        page.setTiming(timing);
        // Synthetic inputs record the generated tone instead of a real device.
        page.setCaptureInputs(CaptureInputs(CaptureInputs::Mode::Synthetic));
        VoiceControlWidget::Programs programs =
            programsIn(dir, writeFakeRecogniser(dir, {"재생", "다음 곡", "음소거"}));
        QVERIFY(!programs.ffmpeg.isEmpty());
        page.setPrograms(programs);
        CommandLog log;
        log.attach(page);
        // After the first command, the recordings start failing.
        VoiceControlWidget::Programs failing = programs;
        failing.chunkPath = dir.filePath(QStringLiteral("no-such-folder/chunk.wav"));
        // Using the page as context, this runs on the first play. From then on, ffmpeg cannot
        // create the chunk because its folder does not exist.
        connect(&page, &VoiceControlWidget::commandPlay, &page, [&] { page.setPrograms(failing); });

        auto *button = page.findChild<QPushButton *>();
        button->click();
        QVERIFY(page.isListening());
        QVERIFY(button->isChecked());
        QTRY_COMPARE(log.events, QStringList{"play"});
        // Once at least three recordings have failed, turns still being 1 proves the chunk from
        // turn 1 was not handed to the recogniser again.
        QTRY_VERIFY(page.failedRecordings() >= 3);
        QCOMPARE(turns(dir), 1);
        // Still only play: the stop word the script writes to stderr was never taken as a command.
        QCOMPARE(log.events, QStringList{"play"});

        // With the working paths restored, the next successful turn gets the second answer, next.
        page.setPrograms(programs);
        QTRY_COMPARE(log.events, (QStringList{"play", "next"}));
        QCOMPARE(turns(dir), 2);
        // The button toggles, so a second click ends the loop.
        button->click();
        QVERIFY(!page.isListening());
        QCOMPARE(page.statusText(), QStringLiteral("대기 중"));

        // These are the copies the script made of each chunk it was given.
        for (const char *name : {"turn_1.wav", "turn_2.wav"}) {
            QProcess probe;
            probe.start(ProgramLocator::locate(QStringLiteral("ffprobe")),
                        {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate,channels",
                         "-of", "csv=p=0", dir.filePath(QString::fromLatin1(name))});
            QVERIFY(probe.waitForFinished(kEventPatienceMs));
            // The csv=p=0 format prints only the values, so a 16 kHz mono chunk reads "16000,1".
            QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("16000,1"));
        }
    }

    // "재생 중 자동 청취": ticked, listening starts when playback starts and
    // stops when it pauses or ends; listening the user started is theirs.
    void autoListenFollowsPlayback_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("userStarts");
        QTest::addColumn<bool>("whilePlaying");  // listening after playback started
        QTest::addColumn<bool>("afterStopping"); // listening after it paused
        // Ticked: listening follows playback on and off.
        QTest::newRow("ticked") << true << false << true << false;
        QTest::newRow("not ticked") << false << false << false << false;
        // Listening the user started survives the pause, because auto-listen only stops what it
        // started.
        QTest::newRow("the user's own listening") << true << true << true << true;
    }
    void autoListenFollowsPlayback()
    {
        QFETCH(bool, ticked);
        QFETCH(bool, userStarts);
        QFETCH(bool, whilePlaying);
        QFETCH(bool, afterStopping);
        QTemporaryDir dir;
        VoiceControlWidget page;
        page.setCaptureInputs(CaptureInputs(CaptureInputs::Mode::Synthetic));
        page.setPrograms(programsIn(dir, writeFakeRecogniser(dir, {})));
        auto *autoListen = page.findChild<QCheckBox *>();
        QVERIFY(autoListen);
        QCOMPARE(autoListen->text(), QStringLiteral("재생 중 자동 청취"));
        QVERIFY(!autoListen->toolTip().isEmpty());
        // Ticking before anything plays starts nothing yet.
        autoListen->setChecked(ticked);
        QVERIFY(!page.isListening()); // nothing plays yet
        if (userStarts) {
            page.findChild<QPushButton *>()->click();
            QVERIFY(page.isListening());
        }
        page.setPlaying(true);
        QCOMPARE(page.isListening(), whilePlaying);
        // The button's checked state mirrors listening in every row.
        QCOMPARE(page.findChild<QPushButton *>()->isChecked(), whilePlaying);
        page.setPlaying(false);
        QCOMPARE(page.isListening(), afterStopping);
        if (!afterStopping)
            QCOMPARE(page.statusText(), QStringLiteral("대기 중"));
        // Ends listening in every row, including the user's row, where pausing left it running.
        page.stopListening();
    }

    // Ticking the box while something plays starts at once; unticking stops
    // what it started.
    void autoListenToggledDuringPlayback()
    {
        QTemporaryDir dir;
        VoiceControlWidget page;
        page.setCaptureInputs(CaptureInputs(CaptureInputs::Mode::Synthetic));
        page.setPrograms(programsIn(dir, writeFakeRecogniser(dir, {})));
        // Playback alone, with the box unticked, starts no listening.
        page.setPlaying(true);
        QVERIFY(!page.isListening());
        auto *autoListen = page.findChild<QCheckBox *>();
        // Ticking while playing starts at once, without waiting for the next setPlaying.
        autoListen->setChecked(true);
        QVERIFY(page.isListening());
        autoListen->setChecked(false);
        QVERIFY(!page.isListening());
    }

    // Without ffmpeg or the recogniser the page stops at once and says so.
    void missingPrograms_data()
    {
        QTest::addColumn<bool>("ffmpeg");
        QTest::addColumn<bool>("recogniser");
        QTest::addColumn<QString>("message");
        QTest::newRow("no ffmpeg") << false << true << "ffmpeg 프로그램을 찾을 수 없습니다";
        QTest::newRow("no recogniser") << true << false << "음성 인식기(whisper)를 찾을 수 없습니다";
    }
    void missingPrograms()
    {
        QFETCH(bool, ffmpeg);
        QFETCH(bool, recogniser);
        QFETCH(QString, message);
        QTemporaryDir dir;
        VoiceControlWidget page;
        // Both programs are valid at first; each row then clears exactly one of them.
        VoiceControlWidget::Programs programs = programsIn(dir, writeFakeRecogniser(dir, {"재생"}));
        if (!ffmpeg)
            programs.ffmpeg.clear();
        if (!recogniser)
            programs.recogniser.clear();
        page.setPrograms(programs);
        // A missing recogniser is already reported when the programs are set. A missing ffmpeg is
        // only checked here once the button is pressed.
        if (!recogniser) // said before anyone presses the button
            QVERIFY(page.statusText().contains(message));
        auto *button = page.findChild<QPushButton *>();
        button->click();
        QVERIFY(!page.isListening());
        // The button unchecks itself when listening cannot start.
        QVERIFY(!button->isChecked());
        QVERIFY2(page.statusText().contains(message), qPrintable(page.statusText()));
    }
};

QUENLARK_TEST_MAIN(TestVoiceControl)
#include "tst_voicecontrol.moc"
