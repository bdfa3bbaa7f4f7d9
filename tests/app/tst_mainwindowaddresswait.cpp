// A web address as the real window opens it, through libmpv and the real
// yt-dlp its web-video hook runs, against loopback servers: while it opens,
// nothing of the file before stays on show and a busy sign offers "취소";
// a server that answers with an error, a redirect loop or a page without a
// video ends in a notice that names that reason and stays until closed.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "engine/MpvCore.h"
#include "music/MusicWidget.h"
#include "online/YtdlpManager.h"
#include "player/ControlBar.h"
#include "player/OpeningPanel.h"
#include "player/OsdWidget.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/SilentServer.h"
#include "support/TestEnv.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

#include <memory>

using quenlark::test::kEventPatienceMs;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::SilentServer;
using quenlark::test::WindowTestMedia;

namespace {

// libmpv's reader and then yt-dlp each try the address.
constexpr int kFailurePatienceMs = 4 * kEventPatienceMs;
// The engine's failure notices leave the display this soon, so that seeing
// the opening panel outlast one takes a moment.
constexpr int kErrorNoticeMs = 50;

} // namespace

class TestMainWindowAddressWait : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fixture_;

    MainWindow *window() const { return fixture_->window(); }
    MpvCore *core() const { return fixture_->engine(); }
    OpeningPanel *panel() const { return window()->findChild<OpeningPanel *>(); }
    bool panelShown() const { return panel() && panel()->isVisible(); }
    // A label of the transport bar.
    QString label(const char *name) const
    {
        return window()->findChild<ControlBar *>()->findChild<QLabel *>(QLatin1String(name))->text();
    }

private Q_SLOTS:
    void initTestCase()
    {
        quenlark::test::useHeadlessVideo();
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty(),
                 "the distribution's yt-dlp is part of the set-up");
    }

    void init()
    {
        MainWindowFixture::useFreshSettingsWithoutResume();
        fixture_ = std::make_unique<MainWindowFixture>(false, MainWindowFixture::quickStartup());
        window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        MainWindow::OverlayTimings overlays;
        overlays.errorNoticeMs = kErrorNoticeMs;
        window()->setOverlayTimings(overlays);
        QVERIFY(fixture_->showAndWaitReady());
        QTRY_VERIFY(window()->findChild<YtdlpManager *>());
    }

    void cleanup() { fixture_.reset(); }

    // A server that never answers: the old file's title and clock go at
    // once, the window says the address opens and offers "취소", which
    // ends the wait.
    void hangingAddressShowsItOpensAndCancels()
    {
        QVERIFY(fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        const QString before = QFileInfo(WindowTestMedia::longWithChapters()).fileName();
        QTRY_VERIFY(window()->windowTitle().contains(before));
        core()->seek(120, false);
        QTRY_VERIFY(label("timeLabel").startsWith(QStringLiteral("02:")));

        SilentServer silent;
        QVERIFY(silent.listen());
        const QString address = QStringLiteral("http://127.0.0.1:%1/watch/never").arg(silent.port());
        window()->openUrl(address);
        QTRY_VERIFY_WITH_TIMEOUT(!window()->windowTitle().contains(before), kEventPatienceMs);
        QCOMPARE(label("timeLabel"), QStringLiteral("00:00 / 00:00"));
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(), kEventPatienceMs);
        QVERIFY(panel()->isOpening());
        QVERIFY2(panel()->text().contains(address), qPrintable(panel()->text()));
        QTRY_VERIFY_WITH_TIMEOUT(!silent.held().isEmpty(), kEventPatienceMs); // libmpv is waiting on it

        auto *cancel = panel()->findChild<QPushButton *>(QStringLiteral("openingButton"));
        QCOMPARE(cancel->text(), QStringLiteral("취소"));
        QVERIFY(cancel->isVisible());
        QSignalSpy failed(core(), &MpvCore::loadFailed);
        cancel->click();
        QVERIFY(!panelShown());
        QTRY_VERIFY_WITH_TIMEOUT(core()->announcedIdle(), kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(mpvTextIdle(), kEventPatienceMs);
        QVERIFY(failed.isEmpty());
        QVERIFY(!panelShown());
    }

    // Opened from music mode, an address that never answers shows no clock
    // of the song before while it waits, however late libmpv's last reports
    // of that song come (one came after the hand-over: its position over no length).
    void hangingAddressFromMusicModeShowsNoOldClock()
    {
        const QString song = MediaFixtures::make(
            QStringLiteral("wait-song-60s.mp3"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:sample_rate=44100:duration=60"), QStringLiteral("-c:a"),
             QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("64k")});
        QVERIFY(!song.isEmpty());
        QVERIFY(fixture_->openAndWaitLoaded({song}));
        QVERIFY(window()->isMusicMode());
        auto *music = window()->findChild<MusicWidget *>();
        QVERIFY(music);
        const auto shown = [music](const char *name) {
            return music->findChild<QLabel *>(QLatin1String(name))->text();
        };
        core()->seek(40, false);
        QTRY_VERIFY_WITH_TIMEOUT(shown("musicElapsed").startsWith(QStringLiteral("00:4")), kEventPatienceMs);
        // The length comes as its own report, which a busy machine can hand on after the position.
        QTRY_COMPARE_WITH_TIMEOUT(shown("musicTotal"), QStringLiteral("01:00"), kEventPatienceMs);

        SilentServer silent;
        QVERIFY(silent.listen());
        window()->openUrl(QStringLiteral("http://127.0.0.1:%1/song/never.mp3").arg(silent.port()));
        QTRY_VERIFY_WITH_TIMEOUT(!silent.held().isEmpty(), kEventPatienceMs); // libmpv waits on it
        // libmpv had said all it would of the song before asking the server:
        // an answer asked for now comes after every such word.
        bool answered = false;
        core()->propertyAsync(QStringLiteral("idle-active"), [&answered](const QVariant &) { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, kEventPatienceMs);
        QVERIFY(!window()->isMusicMode()); // an address opens under the video's controls
        QCOMPARE(label("timeLabel"), QStringLiteral("00:00 / 00:00"));
        QCOMPARE(core()->announcedPosition(), 0.0);
        QVERIFY(panelShown() && panel()->isOpening());
        core()->stop();
    }

    // Each failure names its reason, and the notice stays to be read.
    void failureSaysWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("HTTP 500") << QStringLiteral("error") << QStringLiteral("HTTP 500 서버 오류");
        QTest::newRow("redirect loop") << QStringLiteral("loop") << QStringLiteral("리디렉션 반복");
        QTest::newRow("page without a video") << QStringLiteral("page")
                                              << QStringLiteral("이 주소에서 재생할 영상을 찾지 못함");
    }

    void failureSaysWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        const QUrl base = server.baseUrl();
        LoopbackHttpServer::Response error;
        error.status = 500;
        error.body = "Internal Server Error";
        error.contentType = "text/plain";
        server.route("GET", QStringLiteral("/error"), error);
        server.route("GET", QStringLiteral("/loop"), LoopbackHttpServer::redirect(base.resolved(QUrl("/loop2"))));
        server.route("GET", QStringLiteral("/loop2"), LoopbackHttpServer::redirect(base.resolved(QUrl("/loop"))));
        server.route("GET", QStringLiteral("/page"),
                     QByteArray("<html><head><title>Nothing</title></head><body><p>No video here.</p></body></html>"),
                     "text/html; charset=utf-8");

        QSignalSpy failed(core(), &MpvCore::loadFailed);
        window()->openUrl(base.toString() + QLatin1Char('/') + kind);
        QTRY_VERIFY_WITH_TIMEOUT(panelShown(), kEventPatienceMs);
        QVERIFY(failed.wait(kFailurePatienceMs));
        QTRY_VERIFY(panelShown() && !panel()->isOpening());
        QVERIFY2(panel()->text().contains(reason), qPrintable(panel()->text()));
        QVERIFY2(failed.first().at(1).toString().contains(reason), qPrintable(failed.first().at(1).toString()));
        // Still there once the engine's own notice of the failure has faded.
        auto *osd = window()->videoWidget()->findChild<OsdWidget *>();
        QVERIFY(osd);
        QTRY_VERIFY2(osd->text().contains(reason) && !osd->isVisible(), qPrintable(osd->text()));
        QVERIFY(panelShown());
        auto *close = panel()->findChild<QPushButton *>(QStringLiteral("openingButton"));
        QCOMPARE(close->text(), QStringLiteral("닫기"));
        close->click();
        QVERIFY(!panelShown());
    }

private:
    bool mpvTextIdle() const { return quenlark::test::mpvText(*core(), "idle-active") == QLatin1String("yes"); }
};

QUENLARK_TEST_MAIN(TestMainWindowAddressWait)
#include "tst_mainwindowaddresswait.moc"
