// What the real window shows after a failure or a step aside: no value
// nobody measured (a broken song's format, a clock beyond the end), nothing
// of a refused or failed file's request or of the file before it (a label,
// chapters, scenes), the playing position where a key or a page asks for it,
// and the player in front when a file opens from the streaming page.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "engine/MpvCore.h"
#include "music/MusicWidget.h"
#include "player/ControlBar.h"
#include "player/OsdWidget.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "tools/ChapterWidget.h"
#include "tools/ThumbnailStrip.h"
#include "tools/WhisperWidget.h"
#include "web/OttWidget.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <memory>

using quenlark::test::kEventPatienceMs;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::WindowTestMedia;

namespace {

const QString kChapterTab = QStringLiteral("챕터/북마크");
const QString kSpeechTab = QStringLiteral("AI 자막");

// Seconds of a "mm:ss" or "h:mm:ss" clock text.
double clockSeconds(const QString &text)
{
    double seconds = 0;
    for (const QString &part : text.trimmed().split(QLatin1Char(':')))
        seconds = seconds * 60 + part.toDouble();
    return seconds;
}

} // namespace

class TestMainWindowShownState : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fixture_;
    QTemporaryDir dir_;

    MainWindow *window() const { return fixture_->window(); }
    MpvCore *core() const { return fixture_->engine(); }

    // A label of the transport bar (the title bar has a "titleLabel" too),
    // or else of the window.
    QString label(const char *name) const
    {
        auto *found = window()->findChild<ControlBar *>()->findChild<QLabel *>(QLatin1String(name));
        if (!found)
            found = window()->findChild<QLabel *>(QLatin1String(name));
        return found ? found->text() : QStringLiteral("(no %1)").arg(QLatin1String(name));
    }

    // A file of the given name that no decoder can read.
    QString brokenFile(const QString &name) const
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray("this is no media file at all\n").repeated(200));
        return path;
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(window(), &event);
    }

private Q_SLOTS:
    void initTestCase()
    {
        quenlark::test::useHeadlessVideo();
        QVERIFY(dir_.isValid());
    }

    void init()
    {
        MainWindowFixture::useFreshSettingsWithoutResume();
        fixture_ = std::make_unique<MainWindowFixture>();
        window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture_->showAndWaitReady());
    }

    void cleanup() { fixture_.reset(); }

    // A song that cannot be decoded was measured by nobody: the music view
    // shows no codec, rate or channel badge and no status of its format.
    void undecodableSongShowsNoMadeUpFormat()
    {
        QVERIFY(fixture_->openAndWaitLoaded({MediaFixtures::toneFlac()}));
        auto *view = window()->findChild<MusicWidget *>();
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(label("musicCodecBadge"), QStringLiteral("FLAC"), kEventPatienceMs);

        QSignalSpy failed(core(), &MpvCore::loadFailed);
        window()->openFiles({brokenFile(QStringLiteral("broken.flac"))});
        QVERIFY(failed.wait(kEventPatienceMs));
        QTRY_COMPARE(view->trackInfo().filePath, failed.first().at(0).toString());
        for (const char *badge : {"musicCodecBadge", "musicRateBadge", "musicChannelBadge", "musicBitDepthBadge"})
            QVERIFY2(!window()->findChild<QLabel *>(QLatin1String(badge))->isVisible(),
                     qPrintable(QStringLiteral("%1 shows \"%2\"").arg(QLatin1String(badge), label(badge))));
        const QString status = label("musicStatusLine");
        for (const QString &madeUp : {QStringLiteral("0Hz"), QStringLiteral("0ch"), QStringLiteral("PCM")})
            QVERIFY2(!status.contains(madeUp), qPrintable(status));
    }

    // A request whose only file is missing is refused: the bottom label and
    // the window title keep naming the file that still plays.
    void refusedOpenLeavesNoNameBehind()
    {
        QVERIFY(fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        const QString playing = QFileInfo(WindowTestMedia::longWithChapters()).completeBaseName();
        QTRY_VERIFY(label("titleLabel").contains(playing));

        window()->openFiles({dir_.filePath(QStringLiteral("gone-away.mp4"))});
        auto *osd = window()->findChild<OsdWidget *>();
        QTRY_VERIFY_WITH_TIMEOUT(osd->text().startsWith(QStringLiteral("재생할 수 있는 파일이 없습니다")), kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!label("titleLabel").contains(QStringLiteral("gone-away")), kEventPatienceMs);
        QVERIFY2(label("titleLabel").contains(playing), qPrintable(label("titleLabel")));
        QVERIFY2(!window()->windowTitle().contains(QStringLiteral("gone-away")), qPrintable(window()->windowTitle()));
    }

    // End asks for 100 s; on a 30 s file the clock never reads a place
    // beyond the file's end.
    void endKeyOnAShortFileKeepsTheClockInside()
    {
        const QString thirty = MediaFixtures::make(
            QStringLiteral("thirty-seconds.mkv"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=64x48:rate=2:duration=30"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=30"), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
        QVERIFY(fixture_->openAndWaitLoaded({thirty}));
        QTRY_COMPARE(label("timeLabel").section(QLatin1Char('/'), 1).trimmed(), QStringLiteral("00:30"));
        QSignalSpy ended(core(), &MpvCore::playbackEnded);
        press(Qt::Key_End);
        QVERIFY(ended.wait(kEventPatienceMs));
        // libmpv told the position past the end before the end itself.
        const QString clock = label("timeLabel");
        const double shown = clockSeconds(clock.section(QLatin1Char('/'), 0, 0));
        const double length = clockSeconds(clock.section(QLatin1Char('/'), 1));
        QVERIFY2(shown <= length, qPrintable(clock));
    }

    // I shows where playback stands on the window's display.
    void positionKeyShowsThePlace()
    {
        QVERIFY(fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        QVERIFY(quenlark::test::pauseAt(*core(), 65));
        QTRY_VERIFY(label("timeLabel").startsWith(QStringLiteral("01:05")));
        press(Qt::Key_I);
        auto *osd = window()->findChild<OsdWidget *>();
        QTRY_VERIFY(osd->isVisible());
        QCOMPARE(osd->text(), QStringLiteral("01:05 / 06:40"));
    }

    // Opened while paused, the chapter page starts at the playhead: its tile
    // of the playing chapter is marked, and a bookmark lands there.
    void chapterPageOpensAtThePlayhead()
    {
        QVERIFY(fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        QVERIFY(quenlark::test::pauseAt(*core(), 130));
        QTRY_VERIFY(label("timeLabel").startsWith(QStringLiteral("02:10")));
        QWidget *page = fixture_->showToolPage(kChapterTab);
        QVERIFY(page);
        auto *chapters = window()->findChild<ChapterWidget *>();
        QVERIFY(chapters);
        QTRY_COMPARE(chapters->findChild<QListWidget *>(QStringLiteral("chapterList"))->count(), 4);
        QCOMPARE(chapters->findChild<ThumbnailStrip *>()->currentIndex(), 1);
        chapters->findChild<QPushButton *>(QStringLiteral("btnAdd"))->click();
        QVERIFY(!chapters->findChild<QListWidget *>(QStringLiteral("chapterList"))
                     ->findItems(QStringLiteral("북마크 02:10"), Qt::MatchContains)
                     .isEmpty());
    }

    // After a file that cannot be opened, the chapter page holds nothing of
    // the file before, and its scene detection runs on nothing.
    void failedFileLeavesNoChaptersOrScenesOfTheOneBefore()
    {
        QVERIFY(fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        QVERIFY(fixture_->showToolPage(kChapterTab));
        auto *chapters = window()->findChild<ChapterWidget *>();
        auto *list = chapters->findChild<QListWidget *>(QStringLiteral("chapterList"));
        QTRY_COMPARE(list->count(), 4);
        auto *status = chapters->findChild<QLabel *>(QStringLiteral("sceneStatus"));
        chapters->findChild<QPushButton *>(QStringLiteral("btnDetect"))->click();
        QVERIFY(chapters->isDetectingScenes());
        chapters->findChild<QPushButton *>(QStringLiteral("btnCancelDetect"))->click();
        QCOMPARE(status->text(), QStringLiteral("장면 감지를 취소했습니다."));

        QSignalSpy failed(core(), &MpvCore::loadFailed);
        window()->openFiles({brokenFile(QStringLiteral("broken.mkv"))});
        QVERIFY(failed.wait(kEventPatienceMs));
        QTRY_COMPARE(list->count(), 0);
        QCOMPARE(status->text(), QString()); // said of the file before
        chapters->findChild<QPushButton *>(QStringLiteral("btnDetect"))->click();
        QVERIFY(!chapters->isDetectingScenes());
        QCOMPARE(chapters->findChild<QLabel *>(QStringLiteral("sceneStatus"))->text(),
                 QStringLiteral("장면을 찾을 파일이 없습니다. 먼저 파일을 재생하세요."));
    }

    // The chapter page opened for the first time after a file that cannot
    // be opened has no file to look for scenes in either.
    void chapterPageFirstOpenedAfterAFailedFileFindsNoFile()
    {
        QVERIFY(fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        QSignalSpy failed(core(), &MpvCore::loadFailed);
        window()->openFiles({brokenFile(QStringLiteral("broken.mkv"))});
        QVERIFY(failed.wait(kEventPatienceMs));
        QVERIFY(fixture_->showToolPage(kChapterTab));
        auto *chapters = window()->findChild<ChapterWidget *>();
        QVERIFY(chapters->mediaFilePath().isEmpty());
        chapters->findChild<QPushButton *>(QStringLiteral("btnDetect"))->click();
        QVERIFY(!chapters->isDetectingScenes());
        QCOMPARE(chapters->findChild<QLabel *>(QStringLiteral("sceneStatus"))->text(),
                 QStringLiteral("장면을 찾을 파일이 없습니다. 먼저 파일을 재생하세요."));
    }

    // Speech recognition works on the file itself too: after a file that
    // cannot be opened it has none, whether its page was open before or is
    // opened after, and starting it does not take the failed one.
    void speechPageHasNoFileAfterAFailedOne()
    {
        QVERIFY(fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        QVERIFY(fixture_->showToolPage(kSpeechTab));
        auto *speech = window()->findChild<WhisperWidget *>();
        QCOMPARE(speech->currentFile(), WindowTestMedia::longWithChapters());

        QSignalSpy failed(core(), &MpvCore::loadFailed);
        window()->openFiles({brokenFile(QStringLiteral("broken.mkv"))});
        QVERIFY(failed.wait(kEventPatienceMs));
        QVERIFY(speech->currentFile().isEmpty());
        window()->toggleWhisper(true);
        QVERIFY(speech->currentFile().isEmpty());
        window()->toggleWhisper(false);
    }

    // A file opened while the streaming page shows plays in view.
    void fileOpenedFromTheStreamingPageIsShown()
    {
        window()->switchToOttMode();
        auto *ott = window()->findChild<OttWidget *>();
        QVERIFY(ott);
        QTRY_VERIFY(ott->isVisible());
        QVERIFY(fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        QTRY_VERIFY(fixture_->surface()->isVisible());
        QVERIFY(!ott->isVisible());
        QVERIFY(window()->findChild<ControlBar *>()->isVisible());
    }
};

QUENLARK_TEST_MAIN(TestMainWindowShownState)
#include "tst_mainwindowshownstate.moc"
