// The expert tool panel of the real main window: its pages, their wiring and
// the play-statistics page.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "engine/SettingsStores.h"
#include "music/OriginalsWidget.h"
#include "platform/CaptureInputs.h"
#include "platform/ProgramLocator.h"
#include "player/OsdWidget.h"
#include "sources/CloudDriveBrowserWidget.h"
#include "sources/CloudDriveManager.h"
#include "support/FileBytes.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "tools/ProFeaturesWidget.h"
#include "tools/ScreenRecorder.h"
#include "tools/VoiceControlWidget.h"
#include "tools/WhisperWidget.h"

#include <QCheckBox>
#include <QDateTime>
#include <QTemporaryDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

// QObject::receivers is protected; a pointer to it taken in a derived class
// may be applied to any QObject.
struct ReceiverCount : QObject
{
    static int of(const QObject *object, const char *signal)
    {
        return (object->*(&ReceiverCount::receivers))(signal);
    }
};

const QStringList kPageTitles{
    QStringLiteral("AI 자막"),          QStringLiteral("화질 개선"),       QStringLiteral("챕터/북마크"),
    QStringLiteral("하이엔드 오디오"),  QStringLiteral("하이엔드 비디오"), QStringLiteral("네트워크"),
    QStringLiteral("미디어 라이브러리"), QStringLiteral("자막 편집기"),     QStringLiteral("재생 통계"),
    QStringLiteral("⌨ 단축키"),         QStringLiteral("🎥 화면 녹화"),    QStringLiteral("🎙 음성 제어"),
    QStringLiteral("☁ 클라우드")};

QStringList tabTitles(ProFeaturesWidget *panel)
{
    QStringList titles;
    for (int i = 0; i < panel->tabWidget()->count(); ++i)
        titles << panel->tabWidget()->tabText(i);
    return titles;
}

} // namespace

class TestMainWindowTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        quenlark::test::clearPlayerStores();
    }

    void tenTogglesGiveOneTabPerPage()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        window->toggleProFeatures();
        auto *panel = window->findChild<ProFeaturesWidget *>();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        const QStringList first = tabTitles(panel);
        QVERIFY(first.size() >= kPageTitles.size());
        QCOMPARE(first.mid(first.size() - kPageTitles.size()), kPageTitles);
        // The catalogue page is handed the current path on opening.
        QVERIFY(window->findChild<OriginalsWidget *>());

        MpvCore *core = fixture.engine();
        const int positionReceivers = ReceiverCount::of(core, SIGNAL(positionChanged(double)));
        for (int i = 0; i < 9; ++i)
            window->toggleProFeatures();
        QVERIFY(panel->isHidden()); // ten toggles: closed again
        QCOMPARE(tabTitles(panel), first);
        for (const QString &title : kPageTitles)
            QCOMPARE(tabTitles(panel).count(title), 1);
        QCOMPARE(window->findChildren<ProFeaturesWidget *>().size(), 1);
        QCOMPARE(window->findChildren<ScreenRecorder *>().size(), 1);
        QCOMPARE(window->findChildren<CloudDriveManager *>().size(), 1);
        QCOMPARE(ReceiverCount::of(core, SIGNAL(positionChanged(double))), positionReceivers);

        auto *recorder = window->findChild<ScreenRecorder *>();
        QCOMPARE(ReceiverCount::of(recorder, SIGNAL(recordingStarted(QString))), 1);
        Q_EMIT recorder->recordingStarted(QStringLiteral("/tmp/rec.mp4"));
        QCOMPARE(window->findChild<OsdWidget *>()->text(), QStringLiteral("🔴 화면 녹화 시작"));
        Q_EMIT recorder->recordingStopped(QStringLiteral("/tmp/videos/rec 1.mp4"));
        QCOMPARE(window->findChild<OsdWidget *>()->text(), QStringLiteral("✅ 녹화 완료: rec 1.mp4"));
        QCOMPARE(ReceiverCount::of(recorder, SIGNAL(recordingError(QString))), 1);
        Q_EMIT recorder->recordingError(QStringLiteral("ffmpeg 실행 실패"));
        QCOMPARE(window->findChild<OsdWidget *>()->text(), QStringLiteral("⚠ 녹화 오류: ffmpeg 실행 실패"));

        // "일시정지" pauses and "재생" plays whatever the state was: said
        // twice, neither toggles back. The volume after them is applied
        // after them, so its arrival means both have been.
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        core->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        QTRY_VERIFY(!core->isPaused());
        auto *voice = window->findChild<VoiceControlWidget *>();
        QVERIFY(voice);
        Q_EMIT voice->commandPause();
        Q_EMIT voice->commandPause();
        Q_EMIT voice->commandVolume(37);
        QTRY_COMPARE(core->volume(), 37);
        QTRY_VERIFY(core->isPaused());
        Q_EMIT voice->commandPlay();
        Q_EMIT voice->commandPlay();
        Q_EMIT voice->commandVolume(38);
        QTRY_COMPARE(core->volume(), 38);
        QTRY_VERIFY(!core->isPaused());

        // "재생 중 자동 청취" follows the engine: listening while it plays.
        QTemporaryDir dir;
        const QString recogniser = dir.filePath(QStringLiteral("whisper"));
        QVERIFY(quenlark::test::writeProgram(recogniser, "#!/bin/sh\necho\n"));
        VoiceControlWidget::Programs programs;
        programs.ffmpeg = ProgramLocator::locate(QStringLiteral("ffmpeg"));
        programs.recogniser = recogniser;
        programs.modelsFolder = dir.path();
        programs.chunkPath = dir.filePath(QStringLiteral("chunk.wav"));
        voice->setPrograms(programs);
        voice->setCaptureInputs(CaptureInputs(CaptureInputs::Mode::Synthetic));
        voice->findChild<QCheckBox *>(QStringLiteral("autoListen"))->setChecked(true);
        QTRY_VERIFY2(voice->isListening(), qPrintable(voice->statusText()));
        Q_EMIT voice->commandPause();
        QTRY_VERIFY(!voice->isListening());
        Q_EMIT voice->commandPlay();
        QTRY_VERIFY(voice->isListening());
        voice->stopListening();
    }

    void aCloudFileOpensOnce()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        fixture.window()->toggleProFeatures();
        auto *manager = fixture.window()->findChild<CloudDriveManager *>();
        auto *browser = fixture.window()->findChild<CloudDriveBrowserWidget *>();
        QVERIFY(manager && browser);
        QSignalSpy opened(fixture.window()->queue(), &PlaybackQueue::queueChanged);
        QSignalSpy requested(browser, &CloudDriveBrowserWidget::fileRequested);

        // The manager's ready address opens only through the browser's request.
        Q_EMIT manager->downloadUrlReady(MediaFixtures::clip(), QStringLiteral("clip.mp4"));
        QCOMPARE(opened.count(), requested.count());

        opened.clear();
        Q_EMIT browser->fileRequested(MediaFixtures::clip2(), QStringLiteral("clip2.mp4"));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(fixture.window()->queue()->currentEntry().url, MediaFixtures::clip2());
        QVERIFY(fixture.window()->queue()->currentEntry().headers.isEmpty());

        // A drive's access header travels with its own entry, not in the address.
        const HttpHeader bearer = HttpHeaderFields::bearerAuthorization(QStringLiteral("drive-token"));
        Q_EMIT browser->fileRequested(MediaFixtures::clip(), QStringLiteral("clip.mp4"), {bearer});
        QCOMPARE(opened.count(), 2);
        QCOMPARE(fixture.window()->queue()->currentEntry().url, MediaFixtures::clip());
        QCOMPARE(fixture.window()->queue()->currentEntry().headers, HttpHeaders{bearer});

        // A pre-authorised download address names the file by its path; its
        // token never becomes the title.
        Q_EMIT browser->fileRequested(QStringLiteral("http://127.0.0.1:9/dl/download.aspx?tempauth=eyJ.secret.part"),
                                      QStringLiteral("a.mkv"));
        QCOMPARE(opened.count(), 3);
        QCOMPARE(fixture.window()->queue()->currentEntry().title, QStringLiteral("download"));
    }

    void statisticsPageListsTheNewestHundred()
    {
        // 150 records stored in an order unrelated to their times; the newest
        // one has no path and is dropped.
        const QDateTime base(QDate(2024, 3, 1), QTime(8, 0, 0));
        int total = 0;
        {
            QSettings s = SettingsStores::player();
            for (int i = 0; i < 150; ++i) {
                const QString group = QStringLiteral("stats/g%1/").arg((i * 53) % 150, 3, 10, QLatin1Char('0'));
                const bool blank = i == 149;
                s.setValue(group + QStringLiteral("path"),
                           blank ? QString() : QStringLiteral("/media/file%1.mkv").arg(i, 3, 10, QLatin1Char('0')));
                s.setValue(group + QStringLiteral("count"), i + 1);
                s.setValue(group + QStringLiteral("last_played"), base.addSecs(i * 3600).toString(Qt::ISODate));
                if (!blank)
                    total += i + 1;
            }
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        fixture.window()->toggleProFeatures();
        auto *table = fixture.window()->findChild<QTableWidget *>(QStringLiteral("playStatsTable"));
        QVERIFY(table);
        QCOMPARE(table->columnCount(), 3);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("파일명"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("재생 횟수"));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("마지막 재생"));
        QCOMPARE(table->rowCount(), 100);
        for (int row = 0; row < 100; ++row) {
            const int i = 148 - row; // newest first
            QCOMPARE(table->item(row, 0)->text(), QStringLiteral("file%1.mkv").arg(i, 3, 10, QLatin1Char('0')));
            QCOMPARE(table->item(row, 0)->toolTip(), QStringLiteral("/media/file%1.mkv").arg(i, 3, 10, QLatin1Char('0')));
            QCOMPARE(table->item(row, 1)->text(), QString::number(i + 1));
            QCOMPARE(table->item(row, 2)->text(), base.addSecs(i * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        }
        auto *summary = fixture.window()->findChild<QLabel *>(QStringLiteral("playStatsSummary"));
        QVERIFY(summary);
        QCOMPARE(summary->text(), QStringLiteral("전체 재생 기록: 149개 파일  |  누적 재생 횟수: %1회").arg(total));

        // The same records, read for the exports: all of them, newest first.
        QSettings store = SettingsStores::player();
        const QList<MainWindow::PlayStatRow> rows = MainWindow::readPlayStats(store);
        QCOMPARE(rows.size(), 149);
        QCOMPARE(rows.first().path, QStringLiteral("/media/file148.mkv"));
        QCOMPARE(rows.last().path, QStringLiteral("/media/file000.mkv"));
    }

    // The speech page shows all of its settings page without scrolling in
    // the tool panel of the default, a 1280x800 and a 1600x1000 window: the
    // start button, the progress and the preview in view.
    void speechPageFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1152x720") << QSize(1152, 720);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1600x1000") << QSize(1600, 1000);
    }
    void speechPageFitsTheWindow()
    {
        QFETCH(QSize, window);
        MainWindowFixture fixture;
        fixture.window()->resize(window);
        QVERIFY(fixture.showAndWaitReady());
        QTRY_COMPARE(fixture.window()->size(), window);
        fixture.window()->toggleProFeatures();
        auto *panel = fixture.window()->findChild<ProFeaturesWidget *>();
        QVERIFY(panel);
        auto *whisper = fixture.window()->findChild<WhisperWidget *>();
        QVERIFY(whisper);
        panel->tabWidget()->setCurrentIndex(tabTitles(panel).indexOf(QStringLiteral("AI 자막")));
        auto *scroller = qobject_cast<QScrollArea *>(whisper->parentWidget()->parentWidget());
        QVERIFY(scroller);
        QTRY_VERIFY(whisper->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(scroller->verticalScrollBar()->maximum(), 0);
        QCOMPARE(scroller->horizontalScrollBar()->maximum(), 0);
        const QRect shown = scroller->viewport()->rect();
        const QList<QWidget *> parts{whisper->findChild<QPushButton *>(QStringLiteral("btnStart")),
                                     whisper->findChild<QProgressBar *>(),
                                     whisper->findChild<QLabel *>(QStringLiteral("preview")),
                                     whisper->findChild<QLabel *>(QStringLiteral("whisperStatus"))};
        for (QWidget *part : parts) {
            QVERIFY(part);
            const QRect where(part->mapTo(scroller->viewport(), QPoint(0, 0)), part->size());
            QVERIFY2(shown.contains(where), qPrintable(part->objectName()));
        }
    }

    void whisperOpensTheNeverBuiltPanel()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        QVERIFY(!fixture.window()->findChild<ProFeaturesWidget *>());
        fixture.window()->toggleWhisper(true);
        auto *panel = fixture.window()->findChild<ProFeaturesWidget *>();
        QVERIFY(panel && panel->isVisible());
        auto *whisper = fixture.window()->findChild<WhisperWidget *>();
        QVERIFY(whisper);
        QCOMPARE(whisper->currentFile(), MediaFixtures::clip());
        // The page's start button goes through the window, with the file.
        QCOMPARE(ReceiverCount::of(whisper, SIGNAL(toggleRequested(bool))), 1);
        // With the page built, switching off leaves the panel as it is.
        fixture.window()->toggleWhisper(false);
        QVERIFY(panel->isVisible());
        QCOMPARE(tabTitles(panel).count(QStringLiteral("AI 자막")), 1);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowTools)
#include "tst_mainwindowtools.moc"
