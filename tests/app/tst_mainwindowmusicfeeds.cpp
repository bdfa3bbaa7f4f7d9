// What the main window feeds the music view's lyrics page and the Last.fm
// client while a tagged track plays in music mode: the side-car lyrics follow
// playback, and the track is scrobbled (to a loopback Last.fm) once half of it
// has played on the client's clock.
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "music/LyricsWidget.h"
#include "music/MusicWidget.h"
#include "online/ScrobbleManager.h"
#include "platform/SecretStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

using quenlark::test::kEventPatienceMs;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

// One test function; it builds everything it needs (media, lyrics file, server, settings, secret)
// inside itself, so nothing outlives it.
class TestMainWindowMusicFeeds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The order matters: settings and the session key are stored before the fixture is built, and
    // the scrobbler's clock is replaced before the window is shown and the track opened, so the
    // whole play is timed on the test's clock.
    void lyricsAndScrobbleFollowPlayback()
    {
        // 40 s, tagged; a low rate keeps the file small.
        const QString source = MediaFixtures::make(
            QStringLiteral("tagged-40s.flac"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:sample_rate=8000:duration=40"), QStringLiteral("-metadata"),
             QStringLiteral("title=노래 & A+B"), QStringLiteral("-metadata"), QStringLiteral("artist=가수"),
             QStringLiteral("-metadata"), QStringLiteral("album=앨범"), QStringLiteral("-c:a"), QStringLiteral("flac")});
        // An empty path means the fixture could not be made, and the test stops there.
        QVERIFY(!source.isEmpty());
        QTemporaryDir dir;
        const QString track = dir.filePath(QStringLiteral("song.flac"));
        // The copy sits beside song.lrc in the same folder, sharing the base name "song", which is
        // how the side-car is found.
        QVERIFY(QFile::copy(source, track));
        {
            // Scoped so the QFile is closed, and its bytes written, before the window opens the
            // track.
            QFile lrc(dir.filePath(QStringLiteral("song.lrc")));
            QVERIFY(lrc.open(QIODevice::WriteOnly));
            // The lines at 0.10 s and 0.60 s are passed within the first second of playback, which
            // the later currentIndex() >= 1 check waits for.
            lrc.write("[00:00.10]하나\n[00:00.60]둘\n[00:30.00]셋\n");
        }

        LoopbackHttpServer lastfm;
        QVERIFY(lastfm.start());
        // Each POST to /2.0/ gets a reply reporting one accepted and zero ignored scrobbles.
        lastfm.route("POST", QStringLiteral("/2.0/"),
                     QByteArray("{\"scrobbles\":{\"@attr\":{\"accepted\":1,\"ignored\":0}}}"));
        {
            // Scoped so the QSettings object is destroyed and its values written out before the
            // fixture starts.
            QSettings account = SettingsStores::account();
            SettingKeys::LastfmEnabled.write(account, true);
            SettingKeys::LastfmApiUrl.write(account, lastfm.baseUrl().toString() + QStringLiteral("/2.0/"));
        }
        {
            SecretStore secrets;
            bool written = false;
            // The write finishes asynchronously; the callback sets written from the result, and
            // the wait below fails if that never happens in time.
            secrets.write(SecretStore::LastfmSessionKey, QStringLiteral("sk-1"), &secrets,
                          [&](const SecretStore::Result &r) { written = r.ok; });
            QTRY_VERIFY_WITH_TIMEOUT(written, kEventPatienceMs);
        }
        MainWindowFixture::useFreshSettingsWithoutResume();
        quenlark::test::keepServicesOffline();

        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        auto *scrobbler = fixture.window()->findChild<ScrobbleManager *>();
        QVERIFY(scrobbler);
        qint64 nowMs = 0;
        // The first function reports elapsed milliseconds as nowMs, which only the test moves; the
        // second fixes the timestamp the scrobble must carry.
        scrobbler->setClock({[&] { return nowMs; }, [] { return qint64(1700000123); }});
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({track}));
        QVERIFY(fixture.window()->isMusicMode());

        MusicWidget *music = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((music = fixture.window()->findChild<MusicWidget *>())
                                     && music->trackInfo().filePath == track,
                                 kEventPatienceMs);
        LyricsWidget *lyrics = music->lyricsWidget();
        music->onRightPanelToggle(0); // the lyrics page open: a folded page follows nothing
        QTRY_COMPARE_WITH_TIMEOUT(lyrics->state(), LyricsWidget::LocalFile, kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(lyrics->currentIndex() >= 1, kEventPatienceMs);
        // With nowMs still 0, none of the track counts as played, so nothing has been sent.
        QVERIFY(lastfm.requests().isEmpty());

        // Half of the 40 s on the client's clock: the next position report
        // sends the scrobble.
        QSignalSpy sent(&lastfm, &LoopbackHttpServer::requestReceived);
        QSignalSpy scrobbled(scrobbler, &ScrobbleManager::scrobbled);
        // 20000 ms is half of 40 s; both spies exist before this step, so neither signal can be
        // missed.
        nowMs += 20000;
        QVERIFY(sent.wait(kEventPatienceMs));
        QVERIFY(scrobbled.wait(kEventPatienceMs));
        // The body is form-encoded; decoding fully checks that "&" and "+" in the title reach the
        // server as text, not as separators.
        const QUrlQuery form(QString::fromLatin1(lastfm.requests().first().body));
        QCOMPARE(form.queryItemValue(QStringLiteral("track"), QUrl::FullyDecoded), QStringLiteral("노래 & A+B"));
        QCOMPARE(form.queryItemValue(QStringLiteral("artist"), QUrl::FullyDecoded), QStringLiteral("가수"));
        QCOMPARE(form.queryItemValue(QStringLiteral("album"), QUrl::FullyDecoded), QStringLiteral("앨범"));
        QCOMPARE(form.queryItemValue(QStringLiteral("timestamp")), QStringLiteral("1700000123"));
        QCOMPARE(form.queryItemValue(QStringLiteral("sk")), QStringLiteral("sk-1"));
        // Only one request reached the server, so the scrobble was sent once.
        QCOMPARE(lastfm.requests().size(), 1);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowMusicFeeds)
#include "tst_mainwindowmusicfeeds.moc"
