// Outside programs: where they are found, how they are started, the capture
// inputs handed to ffmpeg, and the private scratch files they write.
#include "platform/CaptureInputs.h"
#include "platform/PrivateTemp.h"
#include "platform/ProgramLocator.h"
#include "platform/RuntimeDir.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/stat.h>

namespace {

// Writes a /bin/sh script with the given body; the owner's execute bit is added only when
// executable is true. Returns false if the file cannot be opened or its permissions cannot be set.
bool writeProgram(const QString &path, bool executable, const QByteArray &body = "exit 0\n")
{
    QFile f(path);
    // Truncate, so rewriting an existing script leaves no tail of the older body behind.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write("#!/bin/sh\n" + body);
    f.close();
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        perms |= QFile::ExeOwner;
    // setPermissions replaces every bit, so group and others end up with no access.
    return f.setPermissions(perms);
}

// Runs ffmpeg to completion (tests only; the player never waits on a process
// on its GUI thread).
bool runFfmpeg(const QStringList &arguments, QString *output)
{
    // ffmpeg is found through the same lookup the player uses; when it is not found, the call
    // reports failure just as a failed run would.
    const QString ffmpeg = ProgramLocator::locate(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Waits at most 120000 ms, two minutes, for ffmpeg to finish.
    if (!ProgramLocator::start(process, ffmpeg, arguments) || !process.waitForFinished(120000))
        return false;
    *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Returns the permission bits of the path, following links, or -1 when stat fails.
int mode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

} // namespace

class TestOutsidePrograms : public QObject
{
    Q_OBJECT

    QByteArray savedPath_;
    QTemporaryDir programDir_;
    QTemporaryDir pathA_;
    QTemporaryDir pathB_;

private Q_SLOTS:
    void initTestCase() { savedPath_ = qgetenv("PATH"); }
    // The PATH saved once at start is restored after every test, since realSearchPathAndNotFound
    // changes it.
    void cleanup() { qputenv("PATH", savedPath_); }

    // Which copy wins, for each search policy. Folders: P the program's own,
    // A and B on PATH in that order. "-" marks a copy that is not executable.
    void locateOrder_data()
    {
        // Each letter writes a copy in that folder, and a '-' makes the next copy not executable.
        // For example, in -PB the copy in P cannot run, so B is expected even though P is searched
        // first.
        QTest::addColumn<QString>("copies");
        QTest::addColumn<int>("search");
        QTest::addColumn<QString>("expected");
        const int both = int(ProgramLocator::Search::ProgramFolderThenPath);
        const int folderOnly = int(ProgramLocator::Search::ProgramFolderOnly);
        const int pathOnly = int(ProgramLocator::Search::PathOnly);
        QTest::newRow("program folder before PATH") << "PAB" << both << "P";
        QTest::newRow("first PATH folder before the next") << "AB" << both << "A";
        QTest::newRow("later PATH folder") << "B" << both << "B";
        QTest::newRow("copy that cannot run is skipped") << "-PB" << both << "B";
        QTest::newRow("non-runnable PATH copy skipped") << "-AB" << both << "B";
        QTest::newRow("nowhere") << "" << both << "";
        QTest::newRow("folder only ignores PATH") << "AB" << folderOnly << "";
        QTest::newRow("folder only") << "PA" << folderOnly << "P";
        QTest::newRow("PATH only ignores the folder") << "PB" << pathOnly << "B";
        QTest::newRow("PATH only, nothing on PATH") << "P" << pathOnly << "";
    }
    void locateOrder()
    {
        QFETCH(QString, copies);
        QFETCH(int, search);
        QFETCH(QString, expected);
        QTemporaryDir p, a, b;
        const QHash<QChar, QString> folders{{QLatin1Char('P'), p.path()},
                                            {QLatin1Char('A'), a.path()},
                                            {QLatin1Char('B'), b.path()}};
        const QString name = QStringLiteral("quenlark-probe");
        bool runnable = true;
        // runnable returns to true after each copy, so a '-' affects only the letter right after
        // it.
        for (const QChar c : copies) {
            if (c == QLatin1Char('-')) {
                runnable = false;
                continue;
            }
            QVERIFY(writeProgram(folders.value(c) + QLatin1Char('/') + name, runnable));
            runnable = true;
        }
        // locateIn is given the policy, the program folder and the PATH list directly, so the real
        // PATH and program folder play no part.
        const QString found = ProgramLocator::locateIn(name, ProgramLocator::Search(search), p.path(),
                                                       {a.path(), b.path()});
        // The first letter of expected names the folder whose copy must win; an empty expected
        // means no copy at all.
        QCOMPARE(found, expected.isEmpty() ? QString()
                                           : folders.value(expected.at(0)) + QLatin1Char('/') + name);
    }

    void namesWithFoldersAndRelativePathEntriesAreNotFollowed()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(writeProgram(dir.path() + QStringLiteral("/sub/tool"), true));
        // A name that walks into another folder is not a program name.
        QCOMPARE(ProgramLocator::locateIn(QStringLiteral("sub/tool"),
                                          ProgramLocator::Search::ProgramFolderThenPath, dir.path(), {}),
                 QString());
        // A bare .. is refused just as a name containing a slash is.
        QCOMPARE(ProgramLocator::locateIn(QStringLiteral(".."), ProgramLocator::Search::PathOnly, {},
                                          {dir.path()}),
                 QString());
        // A relative PATH entry would depend on the working directory.
        const QString savedCurrent = QDir::currentPath();
        // With the current folder set to dir, the relative entry sub would lead to sub/tool. The
        // empty result therefore shows that the entry was skipped, not merely that it led nowhere.
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString found = ProgramLocator::locateIn(QStringLiteral("tool"), ProgramLocator::Search::PathOnly,
                                                       {}, {QStringLiteral("sub")});
        // The current folder is put back before the comparison, so a failed check cannot leave it
        // changed.
        QDir::setCurrent(savedCurrent);
        QCOMPARE(found, QString());
    }

    void realSearchPathAndNotFound()
    {
        QTemporaryDir bin;
        // The pid in the name keeps test runs running side by side from finding each other's
        // copies.
        const QString name = QStringLiteral("quenlark-probe-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(writeProgram(bin.path() + QLatin1Char('/') + name, true));
        // A missing folder and an empty entry come before bin, and the lookup must still reach the
        // copy in bin.
        qputenv("PATH", QFile::encodeName(QStringLiteral("/nonexistent::") + bin.path()));
        QCOMPARE(ProgramLocator::locate(name), bin.path() + QLatin1Char('/') + name);

        qputenv("PATH", "/nonexistent");
        QCOMPARE(ProgramLocator::locate(name), QString());
        const QString message = ProgramLocator::notFoundMessage(QStringLiteral("ffmpeg"));
        QVERIFY(message.contains(QStringLiteral("ffmpeg")));
        // The message must name the program and carry this fixed Korean phrase.
        QVERIFY(message.contains(QStringLiteral("찾을 수 없습니다")));

        // The program folder is the running program's own.
        QCOMPARE(ProgramLocator::programFolder(), QCoreApplication::applicationDirPath());
        const QString bundled = ProgramLocator::programFolder() + QLatin1Char('/') + name;
        QVERIFY(writeProgram(bundled, true));
        // PATH now holds only a folder that does not exist, so the copy can be found only in the
        // program folder.
        QCOMPARE(ProgramLocator::locate(name), bundled);
        // Removed so that the probe does not stay next to the test binary.
        QFile::remove(bundled);
    }

    // Arguments reach the program one by one, exactly as given: nothing in
    // them is read by a shell.
    void startPassesArgumentsWithoutAShell()
    {
        QTemporaryDir dir;
        const QString marker = dir.path() + QStringLiteral("/marker");
        const QString echo = dir.path() + QStringLiteral("/echo-args");
        // The script prints each argument it receives on its own line.
        QVERIFY(writeProgram(echo, true, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"));
        // These arguments hold a space, a semicolon, command substitution, backquotes, a Korean
        // file name and an empty string, so a shell would split, drop or run them. The marker file
        // shows whether any command ran.
        const QStringList arguments{QStringLiteral("a b"), QStringLiteral("; touch ") + marker,
                                    QStringLiteral("$(touch ") + marker + QLatin1Char(')'),
                                    QStringLiteral("`id`"), QStringLiteral("한글 파일.mp4"), QString()};
        QProcess process;
        QSignalSpy finished(&process, &QProcess::finished);
        QVERIFY(ProgramLocator::start(process, echo, arguments));
        QVERIFY(finished.wait(60000));
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        // Only the first lines are compared, since the final newline leaves one more empty element
        // after the line printed for the empty argument.
        QCOMPARE(lines.mid(0, arguments.size()), arguments);
        QVERIFY(!QFile::exists(marker));

        // Only full paths are started.
        QProcess other;
        QVERIFY(!ProgramLocator::start(other, QStringLiteral("echo-args"), {}));
        QVERIFY(!ProgramLocator::start(other, QString(), {}));
        // A refused start leaves the process object untouched and not running.
        QCOMPARE(other.state(), QProcess::NotRunning);

        // A vanished program is reported through the process, asynchronously.
        QProcess gone;
        QSignalSpy failed(&gone, &QProcess::errorOccurred);
        // start() accepts a full path even when no file is there; the failure arrives later as
        // FailedToStart through errorOccurred.
        QVERIFY(ProgramLocator::start(gone, dir.path() + QStringLiteral("/gone"), {}));
        QTRY_VERIFY_WITH_TIMEOUT(failed.count() == 1, 30000);
        QCOMPARE(failed.at(0).at(0).value<QProcess::ProcessError>(), QProcess::FailedToStart);
    }

    // The live inputs grab this test's own X screen: a window by its id and
    // an area of the screen give video of the asked size.
    void screenGrabsRecordThisDisplay()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("녹화 대상"));
        window.resize(200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const CaptureInputs inputs;
        // A default-made CaptureInputs takes its display from DISPLAY.
        QCOMPARE(inputs.display(), qEnvironmentVariable("DISPLAY"));
        QTemporaryDir out;
        const struct
        {
            QStringList input;
            QString size;
        } cases[] = {{inputs.window(window.winId(), 10), QStringLiteral("200x120")},
                     {inputs.screen(QRect(10, 20, 161, 99), 10), QStringLiteral("160x98")}};
        for (const auto &c : cases) {
            const QString file = out.filePath(QStringLiteral("grab.mkv"));
            QString log;
            // Three ffv1 frames into the same grab.mkv for each case, with -y overwriting it. A
            // failure prints the input arguments and ffmpeg's log.
            QVERIFY2(runFfmpeg(c.input + QStringList{QStringLiteral("-frames:v"), QStringLiteral("3"),
                                                      QStringLiteral("-c:v"), QStringLiteral("ffv1"),
                                                      QStringLiteral("-y"), file},
                               &log),
                     qPrintable(c.input.join(QLatin1Char(' ')) + QLatin1Char('\n') + log));
            // ffmpeg's log reports the stream size, which must match the window or area asked for.
            QVERIFY2(log.contains(c.size), qPrintable(log));
            QVERIFY(QFileInfo(file).size() > 0);
        }
    }

    void liveSoundInputsNameTheDefaultDevices()
    {
        // Live mode with the display given explicitly, so the expected lists do not depend on this
        // machine.
        const CaptureInputs inputs(CaptureInputs::Mode::Live, QStringLiteral(":7"));
        QCOMPARE(inputs.systemSound(), (QStringList{"-f", "pulse", "-i", "@DEFAULT_MONITOR@"}));
        QCOMPARE(inputs.microphone(), (QStringList{"-f", "pulse", "-i", "@DEFAULT_SOURCE@"}));
        // The window id goes to ffmpeg in decimal: 0x2a00007 is 2·16^6 + 10·16^5 + 7 = 44040199.
        QCOMPARE(inputs.window(0x2a00007, 60),
                 (QStringList{"-f", "x11grab", "-framerate", "60", "-window_id", "44040199", "-i", ":7"}));
        // The area becomes -video_size, and the input is the display followed by the area's
        // top-left corner, here :7+0,0.
        QCOMPARE(inputs.screen(QRect(0, 0, 1920, 1080), 30),
                 (QStringList{"-f", "x11grab", "-framerate", "30", "-video_size", "1920x1080", "-i",
                              ":7+0,0"}));
    }

    // The synthetic inputs run through the same ffmpeg pipeline a recorder
    // and the voice commands use: video with sound, and a 16 kHz mono chunk.
    void syntheticInputsFeedRealFfmpeg()
    {
        // Synthetic mode gives inputs that need neither an X window nor a sound server, so window
        // id 1 needs no real window behind it.
        const CaptureInputs inputs(CaptureInputs::Mode::Synthetic);
        QTemporaryDir out;
        const QString clip = out.filePath(QStringLiteral("clip.mp4"));
        QString log;
        QVERIFY2(runFfmpeg(inputs.window(1, 30) + inputs.systemSound()
                               + QStringList{"-t", "0.5", "-c:v", "libx264", "-preset", "ultrafast",
                                             "-pix_fmt", "yuv420p", "-c:a", "aac", "-y", clip},
                           &log),
                 qPrintable(log));
        // The log must name both encoders, so the clip has both sound and video.
        QVERIFY(log.contains(QStringLiteral("Audio: aac")));
        QVERIFY(log.contains(QStringLiteral("Video: h264")));

        const QString chunk = PrivateTemp::filePath(PrivateTemp::VoiceChunkFile);
        QVERIFY(!chunk.isEmpty());
        // The chunk is resampled to 16000 Hz with one channel, which the log then reports as 16000
        // Hz, mono.
        QVERIFY(runFfmpeg(inputs.microphone()
                              + QStringList{"-t", "0.3", "-ar", "16000", "-ac", "1", "-y", chunk},
                          &log));
        QVERIFY2(log.contains(QStringLiteral("16000 Hz, mono")), qPrintable(log));
        QVERIFY(QFile::exists(chunk));
    }

    void privateTempFilesLiveInAFolderOfThisProcessAlone()
    {
        const QString folder = PrivateTemp::folder();
        QVERIFY(!folder.isEmpty());
        // The scratch folder sits inside the runtime folder, and both are open to the owner alone.
        QVERIFY(folder.startsWith(RuntimeDir::path() + QLatin1Char('/')));
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(RuntimeDir::path()), 0700);
        // A second call returns the same folder rather than making a new one.
        QCOMPARE(PrivateTemp::folder(), folder); // one folder for the whole run

        for (const QString &name : {PrivateTemp::SubtitleEditFile, PrivateTemp::VoiceChunkFile})
            QCOMPARE(PrivateTemp::filePath(name), folder + QLatin1Char('/') + name);
        // Names that would leave the folder, and an empty name, give an empty path instead of a
        // file.
        QCOMPARE(PrivateTemp::filePath(QStringLiteral("../escape")), QString());
        QCOMPARE(PrivateTemp::filePath(QStringLiteral("..")), QString());
        QCOMPARE(PrivateTemp::filePath(QString()), QString());
    }
};

QUENLARK_TEST_MAIN(TestOutsidePrograms)
#include "tst_outsideprograms.moc"
