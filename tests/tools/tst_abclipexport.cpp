// A-B clip export of the expert panel with real ffmpeg and ffprobe: the
// arguments, the clip written, and every way ffmpeg can fail.
#include "engine/MpvCore.h"
#include "platform/ProgramLocator.h"
#include "support/FileBytes.h"
#include "support/HeadlessEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"
#include "tools/ProFeaturesWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

using quenlark::test::kEventPatienceMs;
using quenlark::test::MediaFixtures;

namespace {

// A program standing in for ffmpeg: a shell script in its own folder.
bool writeScript(const QString &path, const QByteArray &body, bool executable = true)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(body);
    f.close();
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        perms |= QFile::ExeOwner;
    return f.setPermissions(perms);
}

// The visible message boxes of the export, as "title|text".
QStringList shownMessages()
{
    QStringList shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            shown << box->windowTitle() + QLatin1Char('|') + box->text();
    return shown;
}

void closeMessages()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w))
            box->close();
}

} // namespace

class TestAbClipExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<MpvCore> core_;
    QString clip_;
    QString realFfmpeg_;
    QString realProbe_;
    QByteArray savedPath_;
    QTemporaryDir bin_; // the fake PATH
    QTemporaryDir out_;
    QTemporaryDir source_;
    QByteArray sourceBytes_;
    // The stretch 12.5 .. 20.25 set once on the 30 s file: seeking a paused
    // file again and again is not what these tests are about.
    std::unique_ptr<ProFeaturesWidget> panel_;

    double seekTo(double seconds)
    {
        core_->seek(seconds, false);
        // libmpv shows the target as the position as soon as a seek starts;
        // the next seek waits until this one is done.
        const auto arrived = [&] {
            // The panel's points are the position as announced.
            return qAbs(core_->position() - seconds) < 0.001 && qAbs(core_->announcedPosition() - seconds) < 0.001
                && quenlark::test::mpvText(*core_, "seeking") == QLatin1String("no");
        };
        if (!QTest::qWaitFor(arrived, kEventPatienceMs)) {
            qWarning() << "seek to" << seconds << "ended at" << core_->position() << "seeking"
                       << quenlark::test::mpvText(*core_, "seeking") << "pause" << quenlark::test::mpvText(*core_, "pause")
                       << "eof" << quenlark::test::mpvText(*core_, "eof-reached") << "idle"
                       << quenlark::test::mpvText(*core_, "idle-active") << quenlark::test::mpvText(*core_, "path");
            return -1.0;
        }
        return core_->position();
    }

    // A panel with the stretch a..b set on the loaded file.
    bool setStretch(ProFeaturesWidget &w, double a, double b)
    {
        w.setCore(core_.get());
        if (seekTo(a) < 0)
            return false;
        // libmpv takes each point at its playhead and the panel learns it
        // from libmpv's answer.
        w.setPointA();
        if (!QTest::qWaitFor([&] { return w.pointA() >= 0.0; }, kEventPatienceMs))
            return false;
        if (seekTo(b) < 0)
            return false;
        w.setPointB();
        return QTest::qWaitFor([&] { return w.pointB() > w.pointA(); }, kEventPatienceMs);
    }

    bool load(const QString &path)
    {
        QSignalSpy loaded(core_.get(), &MpvCore::fileLoaded);
        core_->loadFile(path, false);
        if (!loaded.wait(kEventPatienceMs))
            return false;
        core_->pause();
        return QTest::qWaitFor([&] { return core_->isPaused(); }, kEventPatienceMs);
    }

    // An ffprobe that says when it has been asked (the file `asked`) and
    // answers only once the file `release` exists.
    bool holdProbe(const QString &asked, const QString &release)
    {
        const QString probe = bin_.filePath(QStringLiteral("ffprobe"));
        QFile::remove(probe);
        return writeScript(probe, "#!/bin/sh\nPATH=/usr/bin:/bin\ntouch '" + QFile::encodeName(asked)
                                      + "'\nwhile [ ! -e '" + QFile::encodeName(release)
                                      + "' ]; do sleep 0.05; done\nexec '" + QFile::encodeName(realProbe_)
                                      + "' \"$@\"\n");
    }

    // The codec of the first video stream, as the real ffprobe reads it.
    QString codecOf(const QString &path)
    {
        QProcess probe;
        probe.start(realProbe_, {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of",
                                 "csv=p=0", QStringLiteral("file:") + path});
        if (!probe.waitForFinished(kEventPatienceMs))
            return {};
        return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        quenlark::test::useHeadlessVideo();
        realFfmpeg_ = ProgramLocator::locate(QStringLiteral("ffmpeg"));
        realProbe_ = ProgramLocator::locate(QStringLiteral("ffprobe"));
        QVERIFY(!realFfmpeg_.isEmpty());
        QVERIFY(!realProbe_.isEmpty());
        // 30 s at 20 frames a second: 12.5 s and 20.25 s are frame times, so
        // an exact seek lands on them. The dot in the name tests the proposed
        // clip name.
        clip_ = MediaFixtures::make(
            QStringLiteral("ab30.sec.mp4"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=160x120:rate=20:duration=30"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=30"), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
             QStringLiteral("-g"), QStringLiteral("20"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
             QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")});
        QVERIFY(!clip_.isEmpty());
        // A copy of its own: the tests aim exports at the source itself, and
        // a fault must not spoil the shared fixture.
        const QString copy = source_.filePath(QStringLiteral("ab30.sec.mp4"));
        QVERIFY(QFile::copy(clip_, copy));
        clip_ = copy;
        sourceBytes_ = quenlark::test::readAll(clip_);
        core_ = std::make_unique<MpvCore>();
        QVERIFY(core_->initialize(0));
        QVERIFY(load(clip_));
        panel_ = std::make_unique<ProFeaturesWidget>();
        QVERIFY(setStretch(*panel_, 12.5, 20.25));
        savedPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin_.path()));
        // ffprobe comes with ffmpeg; the export looks at what ffmpeg wrote with it.
        QVERIFY(QFile::link(realProbe_, bin_.filePath(QStringLiteral("ffprobe"))));
    }

    void cleanupTestCase()
    {
        qputenv("PATH", savedPath_);
        panel_.reset();
        core_.reset();
    }

    void cleanup()
    {
        closeMessages();
        QFile::remove(bin_.filePath(QStringLiteral("ffmpeg")));
        // The real ffprobe again, after a test held it.
        const QString probe = bin_.filePath(QStringLiteral("ffprobe"));
        if (!QFileInfo(probe).isSymLink()) {
            QFile::remove(probe);
            QVERIFY(QFile::link(realProbe_, probe));
        }
    }

    // The stretch 12.5 .. 20.25 of a local file becomes a 7.75 s clip; ffmpeg
    // gets the source as a file: address and the times with three decimals.
    void exportsTheStretchAsAClip()
    {
        const QString argsFile = out_.filePath(QStringLiteral("args.txt"));
        QVERIFY(writeScript(bin_.filePath(QStringLiteral("ffmpeg")),
                            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(argsFile) + "'\nexec '"
                                + QFile::encodeName(realFfmpeg_) + "' \"$@\"\n"));
        ProFeaturesWidget &w = *panel_;
        QCOMPARE(w.pointA(), 12.5);
        QCOMPARE(w.pointB(), 20.25);

        const QString output = out_.filePath(QStringLiteral("구간 클립.mp4"));
        QString proposed;
        w.setOutputPrompt([&](QWidget *parent, const QString &p) {
            proposed = p;
            return parent == &w ? output : QString();
        });
        w.saveAbClip();
        QCOMPARE(proposed, QFileInfo(clip_).absolutePath() + QStringLiteral("/ab30_clip.mp4"));
        const QString done = QStringLiteral("클립 저장 완료|저장되었습니다:\n") + output;
        QTRY_VERIFY_WITH_TIMEOUT(shownMessages().contains(done), kEventPatienceMs);

        QFile args(argsFile);
        QVERIFY(args.open(QIODevice::ReadOnly));
        const QStringList given = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(given.mid(0, given.size() - 1),
                 (QStringList{"-y", "-ss", "12.500", "-i", QStringLiteral("file:") + clip_, "-t", "7.750", "-c",
                              "copy"}));
        // ffmpeg wrote a hidden file beside the clip, which took the clip's
        // name when it was done; nothing else is left there.
        const QFileInfo written(given.last());
        QCOMPARE(written.absolutePath(), QFileInfo(output).absolutePath());
        QVERIFY2(written.fileName().startsWith(QStringLiteral(".구간 클립.part-")) && written.suffix() == "mp4",
                 qPrintable(written.fileName()));
        QVERIFY(!written.exists());
        QCOMPARE(QDir(out_.path()).entryList({QStringLiteral("*.mp4"), QStringLiteral(".*.mp4")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("구간 클립.mp4")});

        QProcess probe;
        probe.start(realProbe_, {"-v", "error", "-show_entries", "format=duration:stream=codec_name", "-of",
                                 "default=noprint_wrappers=1", output});
        QVERIFY(probe.waitForFinished(kEventPatienceMs));
        const QString info = QString::fromUtf8(probe.readAllStandardOutput());
        QVERIFY2(info.contains(QStringLiteral("codec_name=h264")), qPrintable(info));
        const QRegularExpression durationLine(QStringLiteral("duration=([0-9.]+)"));
        const double duration = durationLine.match(info).captured(1).toDouble();
        // Stream copy starts at a key frame (one a second), so the clip may
        // begin up to a frame interval early; it is never the whole file.
        QVERIFY2(duration > 7.0 && duration < 8.6, qPrintable(info));
    }

    // Nothing but "완료" for a written clip: an error code, a crash, a
    // missing or unstartable ffmpeg and a clip that was never written all
    // report a failure.
    void failuresAreReportedAsFailures_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no ffmpeg at all
        QTest::addColumn<bool>("executable");
        // The message's start, then what else it says; "@" is the user's
        // file. Every failure of a run names that file and says what to do.
        QTest::addColumn<QStringList>("message");
        const QString ran = QStringLiteral("클립을 저장하지 못했습니다:\n@");
        const QString retry = QStringLiteral("다른 이름이나 폴더를 골라 다시 시도하세요.");
        QTest::newRow("exit code 1") << QByteArray("#!/bin/sh\nexit 1\n") << true << QStringList{ran, retry};
        QTest::newRow("killed by a signal")
            << QByteArray("#!/bin/sh\nkill -9 $$\n") << true
            << QStringList{QStringLiteral("ffmpeg이 비정상 종료되어 클립을 저장하지 못했습니다:\n@"), retry};
        QTest::newRow("exit 0 without a clip")
            << QByteArray("#!/bin/sh\nexit 0\n") << true
            << QStringList{QStringLiteral("만들어진 클립이 올바른 동영상 파일이 아닙니다:\n@"), retry};
        // ffmpeg's reason, as it prints it, in words the user reads.
        QTest::newRow("read-only disk")
            << QByteArray("#!/bin/sh\necho \"$9: Read-only file system\" >&2\nexit 1\n") << true
            << QStringList{ran, QStringLiteral("\n읽기 전용 디스크에는 저장할 수 없습니다\n"),
                           QStringLiteral("쓸 수 있는 다른 폴더를 골라 다시 시도하세요.")};
        QTest::newRow("disk full")
            << QByteArray("#!/bin/sh\necho 'frame=  10 fps=0.0 q=-1.0 size=     256kB'\n"
                          "echo 'av_interleaved_write_frame(): No space left on device' >&2\n"
                          "echo 'Conversion failed!' >&2\nexit 1\n")
            << true
            << QStringList{ran, QStringLiteral("\n디스크 공간이 부족합니다\n"),
                           QStringLiteral("폴더가 있는 디스크에 공간을 비우거나, 다른 디스크의 폴더를 골라 다시 시도하세요.")};
        QTest::newRow("source gone")
            << QByteArray("#!/bin/sh\necho \"$5: No such file or directory\" >&2\nexit 1\n") << true
            << QStringList{ran, QStringLiteral("\n파일이나 폴더를 찾을 수 없습니다\n"), retry};
        QTest::newRow("a reason not known here")
            << QByteArray("#!/bin/sh\necho 'Some odd muxer trouble' >&2\necho 'Conversion failed!' >&2\nexit 1\n")
            << true << QStringList{ran, QStringLiteral("\nffmpeg: Some odd muxer trouble\n"), retry};
        // ffmpeg names the file it writes, the hidden one beside the
        // user's: the message names the user's.
        QTest::newRow("ffmpeg names its file")
            << QByteArray("#!/bin/sh\nfor last; do :; done\necho \"$last: Invalid argument\" >&2\nexit 1\n") << true
            << QStringList{ran, QStringLiteral("\nffmpeg: @: Invalid argument\n"), retry};
        QTest::newRow("missing") << QByteArray() << true
                                 << QStringList{ProgramLocator::notFoundMessage(QStringLiteral("ffmpeg"))};
        QTest::newRow("cannot start") << QByteArray("#!/nonexistent/interpreter\n") << true
                                      << QStringList{QStringLiteral("ffmpeg을 시작할 수 없습니다: ")};
    }

    void failuresAreReportedAsFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, executable);
        QFETCH(QStringList, message);
        if (!script.isEmpty())
            QVERIFY(writeScript(bin_.filePath(QStringLiteral("ffmpeg")), script, executable));
        // An earlier clip of the user's under the chosen name, which a failed
        // export must leave as it was.
        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("failed.mp4"));
        QVERIFY(quenlark::test::writeFile(output, "the user's earlier clip"));
        for (QString &part : message)
            part.replace(QLatin1Char('@'), output);

        ProFeaturesWidget &w = *panel_;
        w.setOutputPrompt([&](QWidget *, const QString &) { return output; });
        w.saveAbClip();
        const auto failed = [&] {
            for (const QString &shown : shownMessages()) {
                bool all = shown.startsWith(QStringLiteral("클립 저장 실패|") + message.first());
                for (const QString &part : message.mid(1))
                    all = all && shown.contains(part);
                if (all)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(failed(), qPrintable(shownMessages().join(QLatin1Char(';'))), kEventPatienceMs);
        for (const QString &shown : shownMessages()) {
            QVERIFY2(!shown.startsWith(QStringLiteral("클립 저장 완료")), qPrintable(shown));
            QVERIFY2(!shown.contains(QStringLiteral(".part-")), qPrintable(shown));
        }
        QCOMPARE(quenlark::test::readAll(output), QByteArray("the user's earlier clip"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("failed.mp4")});
    }

    // A script that writes something that is no video under the name it is
    // given and says it succeeded: the user's file keeps its name and bytes.
    void aFakeSuccessReplacesNothing()
    {
        QVERIFY(writeScript(bin_.filePath(QStringLiteral("ffmpeg")),
                            "#!/bin/sh\nfor last; do :; done\necho 'not a video' > \"$last\"\nexit 0\n"));
        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(quenlark::test::writeFile(output, "the user's earlier clip"));
        ProFeaturesWidget &w = *panel_;
        w.setOutputPrompt([&](QWidget *, const QString &) { return output; });
        w.saveAbClip();
        QTRY_VERIFY_WITH_TIMEOUT(shownMessages().contains(QStringLiteral("클립 저장 실패|만들어진 클립이 올바른 동영상 파일이 "
                                                                         "아닙니다:\n")
                                                          + output
                                                          + QStringLiteral("\n다른 이름이나 폴더를 골라 다시 시도하세요.")),
                                 kEventPatienceMs);
        QCOMPARE(quenlark::test::readAll(output), QByteArray("the user's earlier clip"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("clip.mp4")});
    }

    // A clip that ffmpeg finished takes the chosen name, replacing only the
    // file the user chose (the dialog asked about it); a file that appears
    // at the name meanwhile is not the user's choice and stays, the clip
    // taking the next free name. The same when the panel goes (the window
    // closes) while ffprobe still checks the clip: it is kept unchecked, and
    // the panel being destroyed shows nothing.
    void aFinishedClipKeepsItsName_data()
    {
        QTest::addColumn<QString>("existing"); // a file at the name: "none", "chosen", "meanwhile"
        QTest::addColumn<bool>("panelGoes");
        QTest::addColumn<QString>("saved");    // where the clip ends up
        QTest::addColumn<QByteArray>("other"); // what then has the chosen name, when not the clip
        for (const bool goes : {false, true}) {
            const QByteArray when = goes ? "; the panel goes while it is checked" : "";
            QTest::newRow("a new name" + when) << "none" << goes << "clip.mp4" << QByteArray();
            QTest::newRow("the chosen file" + when) << "chosen" << goes << "clip.mp4" << QByteArray();
            QTest::newRow("a file there meanwhile" + when)
                << "meanwhile" << goes << "clip.1.mp4" << QByteArray("another program's file");
        }
    }

    void aFinishedClipKeepsItsName()
    {
        QFETCH(QString, existing);
        QFETCH(bool, panelGoes);
        QFETCH(QString, saved);
        QFETCH(QByteArray, other);
        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("clip.mp4"));
        // "Another program" writes at the name while ffmpeg cuts the clip.
        QVERIFY(writeScript(bin_.filePath(QStringLiteral("ffmpeg")),
                            "#!/bin/sh\n"
                                + (existing == QLatin1String("meanwhile")
                                       ? "printf \"another program's file\" > '" + QFile::encodeName(output) + "'\n"
                                       : QByteArray())
                                + "exec '" + QFile::encodeName(realFfmpeg_) + "' \"$@\"\n"));
        if (existing == QLatin1String("chosen"))
            QVERIFY(quenlark::test::writeFile(output, "the user's earlier clip"));
        QTemporaryDir marks;
        const QString asked = marks.filePath(QStringLiteral("asked"));
        const QString release = marks.filePath(QStringLiteral("go"));
        QVERIFY(holdProbe(asked, release));

        // The file again: no loop an earlier test set is left on it.
        QVERIFY(load(clip_));
        auto w = std::make_unique<ProFeaturesWidget>();
        QVERIFY(setStretch(*w, 1.0, 2.0));
        w->setOutputPrompt([&](QWidget *, const QString &) { return output; });
        w->saveAbClip();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(asked), kEventPatienceMs);
        if (panelGoes) {
            w.reset();
            QCOMPARE(shownMessages(), QStringList());
        } else {
            QVERIFY(quenlark::test::writeFile(release, ""));
            QTRY_VERIFY2_WITH_TIMEOUT(shownMessages().contains(QStringLiteral("클립 저장 완료|저장되었습니다:\n")
                                                               + folder.filePath(saved)),
                                      qPrintable(shownMessages().join(QLatin1Char(';'))), kEventPatienceMs);
        }
        QStringList names{saved};
        if (!other.isEmpty())
            names << QStringLiteral("clip.mp4");
        names.sort();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
        QCOMPARE(codecOf(folder.filePath(saved)), QStringLiteral("h264"));
        if (!other.isEmpty())
            QCOMPARE(quenlark::test::readAll(output), other);
    }

    // The panel goes while ffmpeg still cuts the clip: ffmpeg ends with it,
    // nothing is shown, the half-cut clip goes with its temporary file and
    // the file at the chosen name stays as it was.
    void aClipStillCutWhenThePanelGoesLeavesTheFolderAsItWas()
    {
        QTemporaryDir marks;
        const QString started = marks.filePath(QStringLiteral("started"));
        QVERIFY(writeScript(bin_.filePath(QStringLiteral("ffmpeg")),
                            "#!/bin/sh\nPATH=/usr/bin:/bin\nfor last; do :; done\necho 'half a clip' > \"$last\"\n"
                            "touch '" + QFile::encodeName(started) + "'\nexec sleep 600\n"));
        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(quenlark::test::writeFile(output, "the user's earlier clip"));
        // The file again: no loop an earlier test set is left on it.
        QVERIFY(load(clip_));
        auto w = std::make_unique<ProFeaturesWidget>();
        QVERIFY(setStretch(*w, 1.0, 2.0));
        w->setOutputPrompt([&](QWidget *, const QString &) { return output; });
        w->saveAbClip();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), kEventPatienceMs);
        w.reset();
        QCOMPARE(shownMessages(), QStringList());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("clip.mp4")});
        QCOMPARE(quenlark::test::readAll(output), QByteArray("the user's earlier clip"));
    }

    // The source itself is never the output, however the chosen name leads
    // to it; ffmpeg does not even run.
    void theSourceIsNeverTheOutput_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the same name") << "same";
        QTest::newRow("a symbolic link") << "symlink";
        QTest::newRow("a hard link") << "hardlink";
        QTest::newRow("another spelling") << "dots";
    }

    void theSourceIsNeverTheOutput()
    {
        QFETCH(QString, how);
        const QString ran = out_.filePath(QStringLiteral("ffmpeg-ran"));
        QFile::remove(ran);
        QVERIFY(writeScript(bin_.filePath(QStringLiteral("ffmpeg")),
                            "#!/bin/sh\ntouch '" + QFile::encodeName(ran) + "'\nexec '" + QFile::encodeName(realFfmpeg_)
                                + "' \"$@\"\n"));
        QTemporaryDir links;
        QString output = clip_;
        if (how == QLatin1String("symlink")) {
            output = links.filePath(QStringLiteral("link.mp4"));
            QVERIFY(QFile::link(clip_, output));
        } else if (how == QLatin1String("hardlink")) {
            output = links.filePath(QStringLiteral("hard.mp4"));
            QCOMPARE(::link(QFile::encodeName(clip_).constData(), QFile::encodeName(output).constData()), 0);
        } else if (how == QLatin1String("dots")) {
            output = QFileInfo(clip_).absolutePath() + QStringLiteral("/./../") + QFileInfo(clip_).dir().dirName()
                + QLatin1Char('/') + QFileInfo(clip_).fileName();
        }
        ProFeaturesWidget &w = *panel_;
        w.setOutputPrompt([&](QWidget *, const QString &) { return output; });
        w.saveAbClip();
        QTRY_VERIFY_WITH_TIMEOUT(
            shownMessages().contains(QStringLiteral("클립 저장 실패|원본 파일에는 클립을 저장할 수 없습니다. 다른 이름을 고르세요:\n")
                                     + QFileInfo(output).absoluteFilePath()),
            kEventPatienceMs);
        QVERIFY(!QFileInfo::exists(ran));
        QCOMPARE(quenlark::test::readAll(clip_), sourceBytes_);
    }

    // A source whose name holds double quotes: the real file dialog is given
    // a name it takes whole, and the clip is saved under it.
    void aQuotedNameIsProposedWhole()
    {
        QVERIFY(writeScript(bin_.filePath(QStringLiteral("ffmpeg")),
                            "#!/bin/sh\nexec '" + QFile::encodeName(realFfmpeg_) + "' \"$@\"\n"));
        QTemporaryDir folder;
        const QString quoted = folder.filePath(QStringLiteral("영화 \"따옴표\" 판.mp4"));
        QVERIFY(QFile::copy(clip_, quoted));
        QVERIFY(load(quoted));
        ProFeaturesWidget w;
        QVERIFY(setStretch(w, 1.0, 2.0));
        // The dialog runs in its own event loop: it is accepted from there,
        // as the user would press Enter on the proposed name.
        QString shownName;
        QTimer::singleShot(0, &w, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()), kEventPatienceMs);
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            shownName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            static_cast<QDialog *>(dialog)->accept(); // public there
        });
        w.saveAbClip();
        const QString expected = folder.filePath(QStringLiteral("영화 '따옴표' 판_clip.mp4"));
        QTRY_VERIFY2_WITH_TIMEOUT(shownMessages().contains(QStringLiteral("클립 저장 완료|저장되었습니다:\n") + expected),
                                  qPrintable(shownMessages().join(QLatin1Char(';'))), kEventPatienceMs);
        QCOMPARE(shownName, QStringLiteral("영화 '따옴표' 판_clip.mp4"));
        QVERIFY(QFileInfo(expected).size() > 0);
        QVERIFY(load(clip_));
    }

    // A name typed into the real dialog is the clip's name: double quotes
    // and all (the dialog read them as the bounds of several names, and
    // ffmpeg got ".cut.part-..."), and without a suffix it is an MP4.
    void typedNamesAreTakenAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("double quotes") << QStringLiteral("my \"cut\".mp4") << QStringLiteral("my \"cut\".mp4");
        QTest::newRow("double quotes, no suffix") << QStringLiteral("\"cut\" two") << QStringLiteral("\"cut\" two.mp4");
        QTest::newRow("no suffix") << QStringLiteral("myclip") << QStringLiteral("myclip.mp4");
    }

    void typedNamesAreTakenAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QVERIFY(writeScript(bin_.filePath(QStringLiteral("ffmpeg")),
                            "#!/bin/sh\nexec '" + QFile::encodeName(realFfmpeg_) + "' \"$@\"\n"));
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("source.mp4"));
        QVERIFY(QFile::copy(clip_, source));
        QVERIFY(load(source));
        ProFeaturesWidget w;
        QVERIFY(setStretch(w, 1.0, 2.0));
        QTimer::singleShot(0, &w, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()), kEventPatienceMs);
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(typed);
            static_cast<QDialog *>(dialog)->accept(); // as the 저장 button does
        });
        w.saveAbClip();
        const QString expected = folder.filePath(saved);
        QTRY_VERIFY2_WITH_TIMEOUT(shownMessages().contains(QStringLiteral("클립 저장 완료|저장되었습니다:\n") + expected),
                                  qPrintable(shownMessages().join(QLatin1Char(';'))), kEventPatienceMs);
        QProcess probe;
        probe.start(realProbe_, {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                                 QStringLiteral("file:") + expected});
        QVERIFY(probe.waitForFinished(kEventPatienceMs));
        QVERIFY(probe.readAllStandardOutput().contains("h264"));
        QVERIFY(load(clip_));
    }

    // Only an existing local file is handed to ffmpeg.
    void onlyExistingLocalFilesAreSources_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        const QString clip = MediaFixtures::clip();
        QTest::newRow("plain path") << clip << true;
        QTest::newRow("file address") << QUrl::fromLocalFile(clip).toString() << true;
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:9/clip.mp4") << false;
        QTest::newRow("https") << QStringLiteral("https://127.0.0.1/clip.mp4") << false;
        QTest::newRow("smb") << QStringLiteral("smb://nas/share/clip.mp4") << false;
        QTest::newRow("webdav") << QStringLiteral("davs://host/clip.mp4") << false;
        QTest::newRow("lavfi") << QStringLiteral("av://lavfi:testsrc") << false;
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/clip.mp4") << false;
        QTest::newRow("a folder") << QFileInfo(clip).absolutePath() << false;
        QTest::newRow("empty") << QString() << false;
    }

    void onlyExistingLocalFilesAreSources()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QCOMPARE(ProFeaturesWidget::localSourceFile(path), accepted ? MediaFixtures::clip() : QString());
    }

    // A stretch that is not set, or a stream that is not a local file, stops
    // before any question or program.
    void refusalsAskNothing()
    {
        ProFeaturesWidget w;
        int asked = 0;
        w.setOutputPrompt([&](QWidget *, const QString &) {
            ++asked;
            return out_.filePath(QStringLiteral("never.mp4"));
        });
        w.saveAbClip();
        QCOMPARE(shownMessages(), QStringList{QStringLiteral("클립 저장|A-B 구간을 먼저 설정해주세요.")});
        closeMessages();

        // A generated stream: it cannot be seeked, so the points are set
        // while it plays.
        QVERIFY(load(QStringLiteral("av://lavfi:testsrc2=size=64x48:rate=20:duration=600")));
        w.setCore(core_.get());
        core_->play();
        // The points are the position libmpv has announced.
        QTRY_VERIFY_WITH_TIMEOUT(core_->announcedPosition() > 0.1, kEventPatienceMs);
        w.setPointA();
        QTRY_VERIFY_WITH_TIMEOUT(w.pointA() >= 0.0, kEventPatienceMs);
        const double a = w.pointA();
        QTRY_VERIFY_WITH_TIMEOUT(core_->announcedPosition() > a + 0.1, kEventPatienceMs);
        w.setPointB();
        QTRY_VERIFY_WITH_TIMEOUT(w.pointB() >= 0.0, kEventPatienceMs);
        core_->pause();
        QVERIFY(w.pointA() < w.pointB());
        w.saveAbClip();
        QCOMPARE(shownMessages(), QStringList{QStringLiteral("클립 저장|로컈 파일만 지원됩니다.")});
        closeMessages();

        // A equal to B is no stretch.
        QVERIFY(load(clip_));
        ProFeaturesWidget same;
        same.setCore(core_.get());
        same.setPointA();
        QTRY_VERIFY_WITH_TIMEOUT(same.pointA() >= 0.0, kEventPatienceMs);
        same.setPointB();
        QTRY_VERIFY_WITH_TIMEOUT(same.pointB() >= 0.0, kEventPatienceMs);
        QCOMPARE(same.pointA(), same.pointB());
        same.saveAbClip();
        QCOMPARE(shownMessages(), QStringList{QStringLiteral("클립 저장|A-B 구간을 먼저 설정해주세요.")});
        QCOMPARE(asked, 0);
    }
};

QUENLARK_TEST_MAIN(TestAbClipExport)
#include "tst_abclipexport.moc"
