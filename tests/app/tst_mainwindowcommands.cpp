// The main window's engine-ready step, repeat feedback, chapter markers,
// saved playlists, screenshots and the play-statistics exports, with the real
// engine under Xvfb.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "music/OriginalsWidget.h"
#include "player/ControlBar.h"
#include "player/OsdWidget.h"
#include "support/CsvRecords.h"
#include "support/FileBytes.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QImage>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

using quenlark::test::LogCapture;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::WindowTestMedia;
using quenlark::test::mpvText;
using quenlark::test::parseCsv;

namespace {

// Video with three chapters, the first and the last without a title: the
// first has no title at all (libmpv names it "(unnamed)"), the last an empty one.
QString chapterClip()
{
    const QString dir = MediaFixtures::cacheDir();
    const QString target = dir + QStringLiteral("/three-chapters.mkv");
    // A non-empty file from an earlier run is reused as it is; a missing or zero-length file falls
    // through and is built again.
    if (QFileInfo(target).size() > 0)
        return target;
    // The process ID in the metadata file's name keeps test processes that share the cache folder
    // from writing over one another's metadata.
    const QString meta = dir + QStringLiteral("/.three-chapters-%1.ffmeta").arg(QCoreApplication::applicationPid());
    {
        QFile f(meta);
        // If the metadata cannot be written, the empty string is returned, and the test that uses
        // the clip fails on its emptiness check.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        // With TIMEBASE=1/1000, START and END are in milliseconds, so the chapters run 0.4–1.0 s,
        // 1.0–1.5 s and 1.5–2.0 s of the 2 s clip. The first has no title key at all, the second a
        // title, and the third a title key with nothing after it.
        f.write(";FFMETADATA1\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=400\nEND=1000\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=1500\ntitle=중간\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=2000\ntitle=\n");
    }
    // The arguments read as ffmpeg options. The lavfi test pattern (320x240, 25 fps, 2 s) is input
    // 0 and the metadata file is input 1. Only the video of input 0 is mapped, the chapters are
    // taken from input 1, and the result is encoded with libx264 ultrafast in yuv420p.
    const QString made = MediaFixtures::make(
        QStringLiteral("three-chapters.mkv"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=320x240:rate=25:duration=2"), QStringLiteral("-i"), meta,
         QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map_chapters"), QStringLiteral("1"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    // The metadata file is removed whether or not the build succeeded; the result of make is
    // passed on unchanged, empty included.
    QFile::remove(meta);
    return made;
}

// Titles of the chapter markers on the transport bar, left to right.
QStringList markerTitles(MainWindow *window)
{
    // The bar is found by its object name, and the markers are its descendants named
    // "chapterMarker".
    auto *bar = window->findChild<ControlBar *>(QStringLiteral("videoOverlayTransport"));
    QList<QWidget *> markers = bar->findChildren<QWidget *>(QStringLiteral("chapterMarker"));
    // Hidden markers are left out, so a file without chapters gives an empty list whether the old
    // markers were deleted or only hidden.
    markers.removeIf([](QWidget *w) { return w->isHidden(); });
    // Sorting by x gives left-to-right order whatever order the children were created in; each
    // marker's tooltip is its title.
    std::sort(markers.begin(), markers.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    QStringList titles;
    for (QWidget *marker : markers)
        titles << marker->toolTip();
    return titles;
}

// Shows the window and waits until its engine-ready step has run (the
// engine announces readiness on the next turn of the event loop).
bool showAndRunEngineReadyStep(MainWindowFixture &fixture)
{
    // The spy exists before the window is shown, so a readiness signal sent while showAndWaitReady
    // runs is still counted.
    QSignalSpy ready(fixture.surface(), &MpvWidget::mpvInitialized);
    if (!fixture.showAndWaitReady())
        return false;
    // A signal already caught ends the wait at once; otherwise the spy waits up to the suite's
    // patience for it.
    return ready.count() > 0 || ready.wait(quenlark::test::kEventPatienceMs);
}

} // namespace

class TestMainWindowCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before each test function and each data row, so settings written by one
    // row do not reach the next.
    void init()
    {
        quenlark::test::clearPlayerStores();
    }

    // Each row gives the session kind, the two audio settings, the codec keys turned off, the
    // expected audio-exclusive and audio-spdif values, and whether the pass-through line is
    // logged. Pass-through counts only with exclusive output; the codec list keeps the order
    // ac3,eac3,dts,dts-hd,truehd, and each audio/pt_* key set to false drops its codec. With every
    // key off, the list is empty but the line is still logged, and a multi-window session applies
    // neither setting.
    void engineReadySettings_data()
    {
        QTest::addColumn<bool>("multiSession");
        QTest::addColumn<bool>("exclusive");
        QTest::addColumn<bool>("passthrough");
        QTest::addColumn<QStringList>("codecKeysOff");
        QTest::addColumn<QString>("exclusiveRead");
        QTest::addColumn<QString>("spdif");
        QTest::addColumn<bool>("logged");
        QTest::newRow("all off") << false << false << false << QStringList{} << "no" << "" << false;
        QTest::newRow("pass-through without exclusive")
            << false << false << true << QStringList{} << "no" << "" << false;
        QTest::newRow("exclusive only") << false << true << false << QStringList{} << "yes" << "" << false;
        QTest::newRow("both, every codec")
            << false << true << true << QStringList{} << "yes" << "ac3,eac3,dts,dts-hd,truehd" << true;
        QTest::newRow("both, dts key off")
            << false << true << true << QStringList{"audio/pt_dts"} << "yes" << "ac3,eac3,dts-hd,truehd" << true;
        QTest::newRow("both, every key off")
            << false << true << true
            << QStringList{"audio/pt_ac3", "audio/pt_eac3", "audio/pt_dts", "audio/pt_dtshd", "audio/pt_truehd"}
            << "yes" << "" << true;
        QTest::newRow("multi-window session applies none")
            << true << true << true << QStringList{} << "no" << "" << false;
    }

    void engineReadySettings()
    {
        QFETCH(bool, multiSession);
        QFETCH(bool, exclusive);
        QFETCH(bool, passthrough);
        QFETCH(QStringList, codecKeysOff);
        QFETCH(bool, logged);
        // The constructor argument chooses a multi-window session.
        MainWindowFixture fixture(multiSession);
        QVERIFY(showAndRunEngineReadyStep(fixture));
        // The engine starts from the defaults (shared output, no pass-through);
        // the settings below reach libmpv only through the engine-ready step.
        QCOMPARE(mpvText(*fixture.engine(), "audio-exclusive"), QStringLiteral("no"));
        QCOMPARE(mpvText(*fixture.engine(), "audio-spdif"), QString());
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/exclusive"), exclusive);
            s.setValue(QStringLiteral("audio/passthrough"), passthrough);
            for (const QString &key : codecKeysOff)
                s.setValue(key, false);
        }
        // Capture starts just before the direct call, so only lines from this second run of the
        // step are counted.
        LogCapture log;
        // The step is called by hand here, so it runs a second time, now with the settings written
        // above.
        fixture.window()->onMpvInitialized();
        QTEST(mpvText(*fixture.engine(), "audio-exclusive"), "exclusiveRead");
        QTEST(mpvText(*fixture.engine(), "audio-spdif"), "spdif");
        const QStringList lines = log.matching(QStringLiteral("[MainWindow] mpvInitialized: 패스스루 코덱 적용:"));
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged) {
            QFETCH(QString, spdif);
            // For an empty codec list the line must end right after the prefix's last word.
            // Otherwise it must end with the list itself, for example "ac3,eac3,dts-hd,truehd" in
            // the dts-key-off row.
            QVERIFY2(lines.first().trimmed().endsWith(spdif.isEmpty() ? QStringLiteral("적용:") : spdif),
                     qPrintable(lines.first()));
        }
    }

    // The integer is cast to PlaybackQueue::RepeatMode, so 0, 1 and 2 must be off, all and one.
    // "All" loops the playlist (loop-playlist=inf) and "one" loops the file (loop-file=inf).
    void repeatModeAppliedWhenReady_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("loopFile");
        QTest::addColumn<QString>("loopPlaylist");
        QTest::newRow("off") << 0 << "no" << "no";
        QTest::newRow("all") << 1 << "no" << "inf";
        QTest::newRow("one") << 2 << "inf" << "no";
    }

    void repeatModeAppliedWhenReady()
    {
        QFETCH(int, mode);
        MainWindowFixture fixture;
        // Chosen before the engine exists: only the engine-ready step can apply it.
        fixture.window()->queue()->setRepeatMode(PlaybackQueue::RepeatMode(mode));
        // The reads below come only after the mpvInitialized signal, so a value set before that
        // point can only have come through the step.
        QVERIFY(showAndRunEngineReadyStep(fixture));
        QTEST(mpvText(*fixture.engine(), "loop-file"), "loopFile");
        QTEST(mpvText(*fixture.engine(), "loop-playlist"), "loopPlaylist");
    }

    void repeatChangeShowsItsLabel_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 2 << "🔁 한 곡 반복";
        QTest::newRow("all") << 1 << "🔁 전체 반복";
    }

    // The catalogue page is shown first, and the last check expects its OriginalsWidget to report
    // the same mode as the queue.
    void repeatChangeShowsItsLabel()
    {
        QFETCH(int, mode);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        fixture.window()->showOriginalsPage();
        fixture.window()->queue()->setRepeatMode(PlaybackQueue::RepeatMode(mode));
        // The OSD text is read right after setRepeatMode returns, so the label must be set during
        // that call.
        QTEST(fixture.window()->findChild<OsdWidget *>()->text(), "text");
        QCOMPARE(fixture.window()->findChild<OriginalsWidget *>()->repeatMode(), mode);
    }

    // The files are handed over before the window is shown, while there is no engine yet, so they
    // wait as pending startup files for the engine-ready step.
    void pendingStartupFilesOpenOnce()
    {
        LogCapture log;
        MainWindowFixture fixture;
        // The same timings are kept, because their loadDelayMs sets how long the later wait must
        // last.
        const MainWindow::PlaybackTimings timings = MainWindowFixture::quickPlayback();
        fixture.window()->setPlaybackTimings(timings);
        // The spy is attached before the window is shown, so the first fileLoaded cannot be
        // missed.
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->openFiles({MediaFixtures::clip(), MediaFixtures::clip2()});
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        // The first clip lasts two seconds: on a loaded machine it could end
        // during the checks below, and libmpv's own advance to the second
        // entry would pass for a second opening.
        fixture.engine()->pause();
        QCOMPARE(loaded.first().at(0).toString(), MediaFixtures::clip());
        // The capture started before the fixture, so this counts every run of the pending-file
        // branch since the window was built: exactly one.
        QCOMPARE(log.count(QStringLiteral("[MainWindow] mpvInitialized: pendingStartupFiles_ 처리")), 1);
        // Entry IDs are taken before the second step, so a reload of the same two paths would
        // still show up as new IDs.
        const QList<qint64> entries = quenlark::test::playlistEntryIds(*fixture.engine());
        // A later engine-ready step has nothing left to open: past the delay
        // of a load, libmpv (which runs requests in order, the property read
        // below included) still has the same two entries.
        fixture.window()->onMpvInitialized();
        // The wait goes past one load delay, the time by which a second, unwanted opening would
        // have reached libmpv.
        QVERIFY(quenlark::test::waitPastInterval(timings.loadDelayMs));
        QCOMPARE(fixture.engine()->property(QStringLiteral("playlist-count")).toInt(), 2);
        QCOMPARE(quenlark::test::playlistEntryIds(*fixture.engine()), entries);
        QCOMPARE(loaded.count(), 1);
    }

    void chapterMarkersFollowEachFile()
    {
        const QString chapters = chapterClip();
        QVERIFY(!chapters.isEmpty());
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({chapters}));
        fixture.engine()->pause();
        // Both the unnamed first chapter and the empty-titled third one get a numbered label by
        // their position (1 and 3), while the second keeps its own title.
        QTRY_COMPARE_WITH_TIMEOUT(markerTitles(fixture.window()),
                                  (QStringList{QStringLiteral("챕터 1"), QStringLiteral("중간"),
                                               QStringLiteral("챕터 3")}),
                                  quenlark::test::kEventPatienceMs);

        // The next file has no chapters: the old markers go.
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        // The retry lets the marker update arrive after the load signal.
        QTRY_VERIFY_WITH_TIMEOUT(markerTitles(fixture.window()).isEmpty(), quenlark::test::kEventPatienceMs);
    }

    void screenshotUsesTheSettings()
    {
        QTemporaryDir shots;
        QVERIFY(shots.isValid());
        {
            QSettings s = SettingsStores::player();
            // Both settings are written before the fixture is built. The format is given in upper
            // case, and the engine property is expected in lower case (see the "jpg" check below).
            SettingKeys::GeneralScreenshotDir.write(s, shots.path());
            SettingKeys::GeneralScreenshotFormat.write(s, QStringLiteral("JPG"));
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        OsdWidget *osd = fixture.window()->findChild<OsdWidget *>();
        QVERIFY(osd);

        // Before any picture has been shown libmpv has nothing to save, and
        // the notice says so instead of announcing a file that never came.
        QTest::keyClick(fixture.window(), Qt::Key_C);
        QTRY_COMPARE_WITH_TIMEOUT(osd->text(), MainWindow::screenshotFailedNotice(shots.path()),
                                  quenlark::test::kEventPatienceMs);
        QVERIFY(osd->text().startsWith(QStringLiteral("화면 캡처 실패")));
        // The failed attempt leaves the folder empty.
        QVERIFY(QDir(shots.path()).isEmpty());

        // A picture on screen (libmpv has restarted playback) is saved where
        // the settings say, in their format. A long clip: a busy machine may
        // take longer to get here than a short one lasts.
        QSignalSpy started(fixture.engine(), &MpvCore::playbackStarted);
        QVERIFY(fixture.openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        QVERIFY(!started.isEmpty() || started.wait(quenlark::test::kEventPatienceMs));
        // Pausing keeps a frame on screen for the key press.
        fixture.engine()->pause();
        QTest::keyClick(fixture.window(), Qt::Key_C);
        // In libmpv's template, %F is the file name without its extension, %p the playback time
        // and %n a running number. This is why the file name later starts with
        // "Quenlark_keys-long_".
        QCOMPARE(mpvText(*fixture.engine(), "screenshot-template"), QStringLiteral("Quenlark_%F_%p_%n"));
        QCOMPARE(mpvText(*fixture.engine(), "screenshot-format"), QStringLiteral("jpg"));
        QCOMPARE(mpvText(*fixture.engine(), "screenshot-directory"), shots.path());
        QTRY_COMPARE_WITH_TIMEOUT(osd->text(), MainWindow::screenshotNotice(shots.path()),
                                  quenlark::test::kEventPatienceMs);
        // Exactly one JPEG with the template's prefix is in the folder.
        QCOMPARE(QDir(shots.path()).entryList({QStringLiteral("Quenlark_*.jpg")}, QDir::Files).size(), 1);
    }

    // A screenshot is a new file, written whole or not at all: libmpv writes
    // a temporary file beside it, which takes the name once complete; an
    // earlier screenshot is never written over. A write cut short (here by a
    // file size limit, as a full disk would) leaves nothing in the folder.
    void screenshotsAreNewFilesWrittenWhole()
    {
        QTemporaryDir shots;
        QVERIFY(shots.isValid());
        {
            QSettings s = SettingsStores::player();
            SettingKeys::GeneralScreenshotDir.write(s, shots.path());
            SettingKeys::GeneralScreenshotFormat.write(s, QStringLiteral("PNG"));
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        OsdWidget *osd = fixture.window()->findChild<OsdWidget *>();
        QSignalSpy started(fixture.engine(), &MpvCore::playbackStarted);
        // A long clip: a busy machine may take longer to get to the key than
        // a short one lasts, and an ended clip has no picture to save.
        QVERIFY(fixture.openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        QVERIFY(!started.isEmpty() || started.wait(quenlark::test::kEventPatienceMs));
        fixture.engine()->pause();

        // Hidden files are listed too (dot entries excluded), so a leftover dot-named temporary
        // file would show up in the count.
        const auto files = [&] {
            return QDir(shots.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        QTest::keyClick(fixture.window(), Qt::Key_C);
        QTRY_COMPARE_WITH_TIMEOUT(osd->text(), MainWindow::screenshotNotice(shots.path()),
                                  quenlark::test::kEventPatienceMs);
        // Waits for exactly one entry, hidden ones included.
        QTRY_COMPARE_WITH_TIMEOUT(files().size(), 1, quenlark::test::kEventPatienceMs);
        const QString first = shots.filePath(files().first());
        QVERIFY2(QFileInfo(first).fileName().startsWith(QStringLiteral("Quenlark_keys-long_")), qPrintable(first));
        const QByteArray firstBytes = quenlark::test::readAll(first);
        // The bytes must decode as a picture of non-zero width, not just be present.
        QVERIFY(QImage::fromData(firstBytes).width() > 0);

        // The same frame again: a second file, the first one untouched, and
        // no temporary file left once the second has its name.
        QTest::keyClick(fixture.window(), Qt::Key_C);
        // Only visible files are counted here; the next check covers hidden ones.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(shots.path()).entryList(QDir::Files).size(), 2, quenlark::test::kEventPatienceMs);
        // The first file's bytes are unchanged after the second screenshot.
        QCOMPARE(quenlark::test::readAll(first), firstBytes);
        // The listing with hidden files equals the listing without them, so no temporary file is
        // left beside the two screenshots.
        QCOMPARE(files(), QDir(shots.path()).entryList(QDir::Files));

        // Files may not grow past 2 KB for a moment: the PNG cannot be written
        // whole (libmpv still calls it saved).
        QTemporaryDir cut;
        {
            QSettings s = SettingsStores::player();
            SettingKeys::GeneralScreenshotDir.write(s, cut.path());
        }
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // test process; the old handler is restored below.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // The current limits are kept so they can be put back exactly.
        rlimit saved = {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // Only the soft limit drops to 2048 bytes; the hard limit stays, so the process can raise
        // it again.
        small.rlim_cur = 2048;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QTest::keyClick(fixture.window(), Qt::Key_C);
        // qWaitFor is used instead of a QTRY macro because a failing QTRY returns from the
        // function at once, leaving the small file-size limit and the ignored signal in place.
        // Here the result is checked only after both are restored.
        const bool failed = QTest::qWaitFor(
            [&] { return osd->text() == MainWindow::screenshotFailedNotice(cut.path()); }, quenlark::test::kEventPatienceMs);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY2(failed, qPrintable(osd->text()));
        // Nothing at all, hidden temporary files included, is left in the cut folder.
        QCOMPARE(QDir(cut.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Each row gives the text typed into the dialog, accept or cancel, and the name expected in
    // the store (empty means nothing saved). Spaces around the name and a leading byte-order mark
    // are removed; a name left blank after that, or a cancelled dialog, saves nothing.
    void savingAPlaylistAsksForAName_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("saved");
        QTest::newRow("trimmed name") << "  저녁 목록 " << true << "저녁 목록";
        QTest::newRow("cancelled") << "버린 목록" << false << "";
        QTest::newRow("blank name") << "   " << true << "";
        QTest::newRow("byte-order mark pasted in front") << "\uFEFF 저녁 목록" << true << "저녁 목록";
        QTest::newRow("only a byte-order mark") << "\uFEFF" << true << "";
    }

    void savingAPlaylistAsksForAName()
    {
        QFETCH(QString, answer);
        QFETCH(bool, accept);
        QFETCH(QString, saved);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        fixture.window()->showOriginalsPage();
        auto *catalogue = fixture.window()->findChild<OriginalsWidget *>();
        auto *osd = fixture.window()->findChild<OsdWidget *>();
        QVERIFY(catalogue && osd);

        // Answers the name dialog as soon as it shows.
        bool asked = false;
        // The dialog runs in its own event loop inside the emit below, so a 10 ms timer fires in
        // that loop and answers it.
        QTimer answerer;
        answerer.setInterval(10);
        connect(&answerer, &QTimer::timeout, this, [&] {
            QInputDialog *dialog = nullptr;
            // A visible QInputDialog is searched for among the top-level widgets; if there are
            // several, the last one found is used.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<QInputDialog *>(w); d && d->isVisible())
                    dialog = d;
            }
            if (!dialog)
                return;
            // The timer stops before answering, so the dialog is answered only once.
            answerer.stop();
            // asked is set only when the title, the label and an empty starting text all match.
            asked = dialog->windowTitle() == QStringLiteral("재생목록 저장")
                    && dialog->labelText() == QStringLiteral("재생목록 이름:") && dialog->textValue().isEmpty();
            dialog->setTextValue(answer);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        answerer.start();
        PlaybackQueue::Entry e;
        e.url = MediaFixtures::clip();
        e.title = QStringLiteral("클립");
        e.source = QStringLiteral("local");
        // asked is checked right after the emit, so the whole save, dialog included, must finish
        // before the emit returns.
        Q_EMIT catalogue->savePlaylistRequested({e});
        QVERIFY(asked);
        if (saved.isEmpty()) {
            // When nothing is saved, the store has no names and the OSD shows no save notice.
            QVERIFY(PlaybackQueue::savedPlaylistNames().isEmpty());
            QVERIFY(!osd->text().startsWith(QStringLiteral("♪ 재생목록 저장")));
        } else {
            QCOMPARE(PlaybackQueue::savedPlaylistNames(), QStringList{saved});
            // The saved playlist loads back with the clip's URL as its first entry.
            QCOMPARE(PlaybackQueue::loadSavedPlaylist(saved).value(0).url, e.url);
            QCOMPARE(osd->text(), QStringLiteral("♪ 재생목록 저장: %1").arg(saved));
        }
    }

    void exportsRoundTrip()
    {
        QList<MainWindow::PlayStatRow> rows;
        // The key is the row's index as text, so every key is different.
        const auto add = [&rows](const QString &path, int count, const QString &when) {
            MainWindow::PlayStatRow row;
            row.key = QString::number(rows.size());
            row.path = path;
            row.count = count;
            row.lastPlayed = when;
            rows << row;
        };
        // The paths hold the characters the exports must escape: a quote and a comma, backslashes,
        // a newline, a carriage return and a tab, and non-ASCII text.
        add(QStringLiteral("/music/say \"hi\", friend.flac"), 3, QStringLiteral("2024-05-06T07:08:09"));
        add(QStringLiteral("/music/back\\slash/a\\b.mkv"), 1, QStringLiteral("2024-05-05T23:59:00"));
        add(QStringLiteral("/music/two\nlines\r\tname.mp3"), 12, QStringLiteral("2023-12-31T00:00:00"));
        add(QStringLiteral("/음악/한국어 노래 – 제목.wav"), 7, QStringLiteral("2023-01-02T03:04:05"));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString csvPath = dir.filePath(QStringLiteral("stats.csv"));
        const QString jsonPath = dir.filePath(QStringLiteral("stats.json"));
        QVERIFY(MainWindow::writePlayStatsCsv(csvPath, rows));
        QVERIFY(MainWindow::writePlayStatsJson(jsonPath, rows));

        QFile csvFile(csvPath);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        const QByteArray csvBytes = csvFile.readAll();
        QVERIFY(!csvBytes.startsWith("\xEF\xBB\xBF")); // no byte-order mark
        bool ok = false;
        // parseCsv reports through ok whether the text parsed as well-formed CSV, so unescaped
        // quotes or line breaks would fail here.
        const QList<QStringList> records = parseCsv(QString::fromUtf8(csvBytes), &ok);
        QVERIFY(ok);
        // The CSV has one header record plus one record per row.
        QCOMPARE(records.size(), rows.size() + 1);
        QCOMPARE(records.first(), (QStringList{QStringLiteral("파일명"), QStringLiteral("전체 경로"),
                                               QStringLiteral("재생 횟수"), QStringLiteral("마지막 재생")}));

        QFile jsonFile(jsonPath);
        QVERIFY(jsonFile.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(jsonFile.readAll(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QJsonArray array = doc.array();
        QCOMPARE(array.size(), rows.size());

        for (int i = 0; i < rows.size(); ++i) {
            const MainWindow::PlayStatRow &row = rows.at(i);
            const QString name = QFileInfo(row.path).fileName();
            // The expected time is cut to 16 characters with the T replaced, so
            // "2024-05-06T07:08:09" becomes "2024-05-06 07:08", with the seconds dropped.
            const QString when = row.lastPlayed.left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
            QCOMPARE(records.at(i + 1), (QStringList{name, row.path, QString::number(row.count), when}));
            const QJsonObject object = array.at(i).toObject();
            // QJsonObject lists its keys in sorted order, so this checks that the object has
            // exactly these four keys and no others.
            QCOMPARE(object.keys(), (QStringList{QStringLiteral("count"), QStringLiteral("file"),
                                                 QStringLiteral("last_played"), QStringLiteral("path")}));
            QCOMPARE(object.value(QStringLiteral("file")).toString(), name);
            QCOMPARE(object.value(QStringLiteral("path")).toString(), row.path);
            QCOMPARE(object.value(QStringLiteral("count")).toInt(), row.count);
            QCOMPARE(object.value(QStringLiteral("last_played")).toString(), when);
        }
    }

    // File names a spreadsheet would run as formulas: the CSV export defuses
    // them with a leading apostrophe; the JSON export keeps them exact.
    void exportFieldsThatLookLikeFormulas_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("csvName");
        // Each row gives a file name and how it must appear in the CSV's file column. A leading =,
        // +, -, @, tab or carriage return gets an apostrophe in front. An = later in the name is
        // left alone, a name already starting with an apostrophe is not given a second one, and
        // plain names are unchanged.
        QTest::newRow("equals") << "=HYPERLINK(\"x.example\",\"클릭\").mp3"
                                << "'=HYPERLINK(\"x.example\",\"클릭\").mp3";
        QTest::newRow("plus") << "+1+2.mp3" << "'+1+2.mp3";
        QTest::newRow("minus") << "-2+3.mp3" << "'-2+3.mp3";
        QTest::newRow("at") << "@SUM(1+1).mp3" << "'@SUM(1+1).mp3";
        QTest::newRow("tab") << "\t=1.mp3" << "'\t=1.mp3";
        QTest::newRow("carriage return") << "\r=1.mp3" << "'\r=1.mp3";
        QTest::newRow("equals later is harmless") << "a=b.mp3" << "a=b.mp3";
        QTest::newRow("apostrophe already") << "'=x.mp3" << "'=x.mp3";
        QTest::newRow("plain") << "노래.mp3" << "노래.mp3";
    }

    void exportFieldsThatLookLikeFormulas()
    {
        QFETCH(QString, name);
        QFETCH(QString, csvName);
        MainWindow::PlayStatRow row;
        row.key = QStringLiteral("k");
        row.path = QStringLiteral("/music/") + name;
        row.count = 2;
        row.lastPlayed = QStringLiteral("2024-05-06T07:08:09");
        // A path that itself starts with a formula character.
        MainWindow::PlayStatRow relative = row;
        relative.path = name;

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString csvPath = dir.filePath(QStringLiteral("stats.csv"));
        const QString jsonPath = dir.filePath(QStringLiteral("stats.json"));
        QVERIFY(MainWindow::writePlayStatsCsv(csvPath, {row, relative}));
        QVERIFY(MainWindow::writePlayStatsJson(jsonPath, {row, relative}));

        QFile csvFile(csvPath);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        bool ok = false;
        const QList<QStringList> records = parseCsv(QString::fromUtf8(csvFile.readAll()), &ok);
        QVERIFY(ok);
        QCOMPARE(records.size(), 3);
        // In the first record only the file column is defused; the path begins with "/music/" and
        // stays as it is, and the time is cut to minutes.
        QCOMPARE(records.at(1), (QStringList{csvName, row.path, QStringLiteral("2"), QStringLiteral("2024-05-06 07:08")}));
        // Column 1 of the second record, its path, is defused the same way as a file name.
        QCOMPARE(records.at(2).value(1), csvName);

        QFile jsonFile(jsonPath);
        QVERIFY(jsonFile.open(QIODevice::ReadOnly));
        const QJsonArray array = QJsonDocument::fromJson(jsonFile.readAll()).array();
        QCOMPARE(array.size(), 2);
        // The JSON export keeps both the file name and the bare path exactly as given.
        QCOMPARE(array.at(0).toObject().value(QStringLiteral("file")).toString(), name);
        QCOMPARE(array.at(1).toObject().value(QStringLiteral("path")).toString(), name);
    }

    void emptyExportsAndUnwritableTargets()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString csvPath = dir.filePath(QStringLiteral("empty.csv"));
        const QString jsonPath = dir.filePath(QStringLiteral("empty.json"));
        // An empty list still counts as a successful write.
        QVERIFY(MainWindow::writePlayStatsCsv(csvPath, {}));
        QVERIFY(MainWindow::writePlayStatsJson(jsonPath, {}));
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The empty CSV is the header alone, each field in quotes, ending in a newline.
        QCOMPARE(QString::fromUtf8(csv.readAll()), QStringLiteral("\"파일명\",\"전체 경로\",\"재생 횟수\",\"마지막 재생\"\n"));
        QFile json(jsonPath);
        QVERIFY(json.open(QIODevice::ReadOnly));
        // The empty JSON export is an empty array split over two lines.
        QCOMPARE(json.readAll(), QByteArray("[\n]\n"));

        // The target's parent folders do not exist; both writers return false and create no file
        // there.
        const QString missing = dir.filePath(QStringLiteral("no/such/folder/x.csv"));
        QVERIFY(!MainWindow::writePlayStatsCsv(missing, {}));
        QVERIFY(!MainWindow::writePlayStatsJson(missing, {}));
        QVERIFY(!QFileInfo::exists(missing));
    }
};

QUENLARK_TEST_MAIN(TestMainWindowCommands)
#include "tst_mainwindowcommands.moc"
