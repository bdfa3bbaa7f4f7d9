// Credentials in the real main window: addresses opened with a password or a
// token leave none of it in the player store (recent files, statistics,
// resume positions), the window, the control bar or the desktop's media
// controls; what earlier runs stored is cleaned at start; and files that
// need a credential header open only where the credential may go. Against
// a private smbd, and loopback web servers on 127.0.0.1 and 127.0.0.2.
#include "app/MainWindow.h"
#include "base/FileNames.h"
#include "base/HttpHeaders.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "platform/LogFiles.h"
#include "platform/MprisService.h"
#include "platform/SecretStore.h"
#include "player/OsdWidget.h"
#include "sources/NetworkBrowserWidget.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/PrivateSamba.h"
#include "support/SecretValues.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using quenlark::test::LoopbackHttpServer;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every text the window shows: its title, labels, buttons and tool tips.
QString shownTexts(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        texts << widget->toolTip();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
    }
    return texts.join(QLatin1Char('\n'));
}

// The track the desktop's media controls show, read over the session bus.
QVariantMap mprisMetadata()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        MprisService::serviceNameFor(QCoreApplication::applicationPid()), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("Metadata");
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(get));
    if (!watcher.isFinished()) {
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        finished.wait(quenlark::test::kEventPatienceMs);
    }
    const QDBusMessage reply = watcher.reply();
    if (reply.arguments().isEmpty())
        return {};
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    return value.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(value) : value.toMap();
}

QString mprisTitle()
{
    return mprisMetadata().value(QStringLiteral("xesam:title")).toString();
}

} // namespace

class TestMainWindowCredentials : public QObject
{
    Q_OBJECT

    LoopbackHttpServer home_;
    LoopbackHttpServer elsewhere_;

    static QString playerStoreText()
    {
        QSettings player = SettingsStores::player();
        player.sync();
        return QString::fromUtf8(fileBytes(player.fileName()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The debug logs too must hold no secret (read once per process,
        // before the first window).
        qputenv("QUENLARK_DEBUG", "1");
        QVERIFY(home_.start());
        QVERIFY(elsewhere_.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        // The loopback server answers no ranges: the index comes first.
        const QString clip = MediaFixtures::make(
            QStringLiteral("clip-faststart.mp4"),
            {QStringLiteral("-i"), MediaFixtures::clip(), QStringLiteral("-c"), QStringLiteral("copy"),
             QStringLiteral("-movflags"), QStringLiteral("+faststart")});
        QVERIFY(!clip.isEmpty());
        home_.route("GET", QStringLiteral("/media/clip.mp4"), fileBytes(clip), "video/mp4");
        home_.route("GET", QStringLiteral("/_layouts/15/download.aspx"), fileBytes(clip), "video/mp4");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void init()
    {
        MainWindowFixture::useFreshSettingsWithoutResume();
        // The window before may have ended an engine that still reads from
        // these servers: its last requests are not this function's.
        QVERIFY(quenlark::test::awaitEngineTeardowns({&home_, &elsewhere_}));
        home_.clearRequests();
        elsewhere_.clearRequests();
    }

    // What an earlier version kept with the password and token in it is
    // cleaned when the window is built: recent files, statistics merged
    // with the same file's own, and the resume position moved to its key.
    void earlierEntriesAreCleanedAtStart()
    {
        const QString smb = QStringLiteral("smb://alice:Old5ecret@nas/share/film.mkv");
        const QString clean = QStringLiteral("smb://nas/share/film.mkv");
        const QString local = QStringLiteral("/home/u/a.mkv");
        const auto md5 = [](const QString &path) {
            return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex());
        };
        const auto hashKey = [](const QString &path) {
            return QStringLiteral("resume/") + QString::number(quint64(qHash(QStringView(path), 0)), 16);
        };
        {
            QSettings player = SettingsStores::player();
            SettingKeys::GeneralRememberPos.write(player, true);
            SettingKeys::RecentFiles.write(player, {smb, local, clean});
            player.setValue(QStringLiteral("stats/%1/path").arg(md5(smb)), smb);
            player.setValue(QStringLiteral("stats/%1/count").arg(md5(smb)), 2);
            player.setValue(QStringLiteral("stats/%1/last_played").arg(md5(smb)), QStringLiteral("2024-05-02T10:00:00"));
            player.setValue(QStringLiteral("stats/%1/path").arg(md5(clean)), clean);
            player.setValue(QStringLiteral("stats/%1/count").arg(md5(clean)), 3);
            player.setValue(QStringLiteral("stats/%1/last_played").arg(md5(clean)), QStringLiteral("2024-04-01T09:00:00"));
            player.setValue(hashKey(smb), 61.5);
            player.sync();
            QVERIFY(playerStoreText().contains(QStringLiteral("Old5ecret")));
        }

        MainWindowFixture fixture;
        QSettings player = SettingsStores::player();
        QCOMPARE(SettingKeys::RecentFiles.read(player), (QStringList{clean, local}));
        QVERIFY(!player.contains(QStringLiteral("stats/%1/path").arg(md5(smb))));
        QCOMPARE(player.value(QStringLiteral("stats/%1/count").arg(md5(clean))).toInt(), 5);
        QCOMPARE(player.value(QStringLiteral("stats/%1/last_played").arg(md5(clean))).toString(),
                 QStringLiteral("2024-05-02T10:00:00"));
        QCOMPARE(MainWindow::resumeKey(smb), hashKey(clean));
        QCOMPARE(player.value(hashKey(clean)).toDouble(), 61.5);
        QVERIFY(!player.contains(hashKey(smb)));
        QVERIFY(!playerStoreText().contains(QStringLiteral("Old5ecret")));
        QVERIFY(!playerStoreText().contains(QStringLiteral("alice")));
    }

    // Every secret an older version left in a settings file moves to the
    // secret store when the window is built, whichever feature owns it and
    // whether or not that feature is used; nothing else is asked of the store.
    void leftoverSecretsMoveAtStart()
    {
        const QStringList accountKeys{SecretStore::OneDriveToken,    SecretStore::OneDriveRefreshToken,
                                      SecretStore::GoogleToken,      SecretStore::GoogleRefreshToken,
                                      SecretStore::LastfmSessionKey, SecretStore::LastfmApiSecret,
                                      SecretStore::TranslateApiKey};
        const QStringList playerKeys{SecretStore::OpenSubtitlesApiKey, SecretStore::DeeplApiKey,
                                     SecretStore::PapagoClientSecret, SecretStore::WebDavPassword,
                                     SecretStore::RemoteToken};
        QCOMPARE(QSet<QString>(SecretStore::knownKeys().begin(), SecretStore::knownKeys().end()),
                 QSet<QString>(accountKeys.begin(), accountKeys.end()) + QSet<QString>(playerKeys.begin(), playerKeys.end()));
        const auto valueOf = [](const QString &key) { return QStringLiteral("Left-") + QString(key).replace('/', '-'); };
        for (const QString &key : SecretStore::knownKeys())
            QVERIFY(quenlark::test::putSecret(key, QString()));
        {
            QSettings account = SettingsStores::account();
            account.clear();
            for (const QString &key : accountKeys)
                account.setValue(key, valueOf(key));
            QSettings player = SettingsStores::player();
            for (const QString &key : playerKeys)
                player.setValue(key, valueOf(key));
            player.setValue(QStringLiteral("webdav/favorites"),
                            QStringList{QStringLiteral("https://dav.example/|alice|Fav-Password")});
        }

        MainWindowFixture fixture;
        for (const QString &key : SecretStore::knownKeys())
            QTRY_COMPARE(quenlark::test::readSecret(key), valueOf(key));
        QSettings account = SettingsStores::account();
        account.sync();
        const QString accountText = QString::fromUtf8(fileBytes(account.fileName()));
        for (const QString &key : accountKeys)
            QVERIFY2(!accountText.contains(valueOf(key)), qPrintable(key));
        for (const QString &key : playerKeys)
            QVERIFY2(!playerStoreText().contains(valueOf(key)), qPrintable(key));
        QVERIFY(!playerStoreText().contains(QStringLiteral("Fav-Password")));
        QCOMPARE(SettingsStores::player().value(QStringLiteral("webdav/favorites")).toStringList(),
                 QStringList{QStringLiteral("https://dav.example/|alice|")});
    }

    // A private share opened with its password and a web address with a
    // user, a password and a token: they play, and none of it stays behind.
    void openedAddressesLeaveNoCredentials()
    {
        using quenlark::test::PrivateSamba;
        PrivateSamba samba;
        QString why;
        QVERIFY2(samba.start(&why), qPrintable(why));
        QVERIFY(samba.add(MediaFixtures::clip(), QStringLiteral("clip.mp4")));

        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        const QString password = QString::fromLatin1(QUrl::toPercentEncoding(PrivateSamba::password()));
        const QStringList secrets{PrivateSamba::password(), password, PrivateSamba::account() + QLatin1Char('@'),
                                  QStringLiteral("Ht7Pass"), QStringLiteral("bob"), QStringLiteral("Tok9Value")};
        const auto check = [&](const QString &where, const QString &text) {
            for (const QString &secret : secrets)
                QVERIFY2(!text.contains(secret), qPrintable(where + QStringLiteral(": ") + text));
        };

        const QString share = samba.address(QStringLiteral("private"), QStringLiteral("clip.mp4"),
                                            PrivateSamba::account() + QLatin1Char(':') + password);
        QVERIFY(fixture.openAndWaitLoaded({share}));
        QTRY_VERIFY(!mprisTitle().isEmpty());
        check(QStringLiteral("window"), shownTexts(fixture.window()));
        check(QStringLiteral("media controls"), mprisTitle());
        QSettings player = SettingsStores::player();
        QCOMPARE(SettingKeys::RecentFiles.read(player),
                 QStringList{samba.address(QStringLiteral("private"), QStringLiteral("clip.mp4"))});
        check(QStringLiteral("player store"), playerStoreText());

        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        const QString web = QStringLiteral("http://bob:Ht7Pass@127.0.0.1:%1/media/clip.mp4?token=Tok9Value&t=1")
                                .arg(home_.port());
        fixture.window()->openUrl(web);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        // The server had what it was given for it.
        QCOMPARE(home_.requests().last().query.queryItemValue(QStringLiteral("token")), QStringLiteral("Tok9Value"));
        QTRY_VERIFY(mprisTitle().startsWith(QStringLiteral("clip.mp4")));
        check(QStringLiteral("window"), shownTexts(fixture.window()));
        check(QStringLiteral("media controls"), mprisTitle());
        check(QStringLiteral("player store"), playerStoreText());
    }

    // A share opened from the SMB page with the password as typed: it may
    // hold any character, and a '#' or '?' in it is no fragment or query.
    // The file plays, and the password is nowhere: window, title bar,
    // status line, media controls, recent files, statistics, stderr and the
    // debug logs.
    void typedSharePasswordStaysHidden_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("hash") << QStringLiteral("Zq7#SmbPw");
    }
    void typedSharePasswordStaysHidden()
    {
        QFETCH(QString, password);
        using quenlark::test::PrivateSamba;
        PrivateSamba samba(QStringLiteral("alice"), password);
        QString why;
        QVERIFY2(samba.start(&why), qPrintable(why));
        QVERIFY(samba.add(MediaFixtures::clip(), QStringLiteral("long.mp4")));
        // The logs stay open once written: what this test adds is read.
        const qint64 appLogStart = QFileInfo(LogFiles::appLogPath()).size();
        const qint64 engineLogStart = QFileInfo(LogFiles::mpvLogPath()).size();
        quenlark::test::LogCapture log;

        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.showToolPage(QStringLiteral("네트워크")));
        auto *page = fixture.window()->findChild<NetworkBrowserWidget *>();
        QVERIFY(page);
        auto *path = page->findChild<QLineEdit *>(QStringLiteral("smbPathEdit"));
        QPushButton *open = nullptr;
        for (QPushButton *button : page->findChildren<QPushButton *>())
            open = button->text() == QStringLiteral("열기") ? button : open;
        QVERIFY(path && open);
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        path->setText(samba.address(QStringLiteral("private"), QStringLiteral("long.mp4"),
                                    QStringLiteral("alice:") + password));
        open->click();
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QTRY_COMPARE_WITH_TIMEOUT(mprisTitle(), QStringLiteral("long.mp4"), quenlark::test::kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.window()->windowTitle().endsWith(QStringLiteral("long.mp4")),
                                 quenlark::test::kEventPatienceMs);
        const QString shownPlain = samba.address(QStringLiteral("private"), QStringLiteral("long.mp4"));
        auto *status = page->findChild<QLabel *>(QStringLiteral("smbStatusLabel"));
        QVERIFY(status);
        QCOMPARE(status->text(), QStringLiteral("열기 요청: ") + shownPlain);
        QSettings player = SettingsStores::player();
        QCOMPARE(SettingKeys::RecentFiles.read(player), QStringList{shownPlain});
        // Each piece of the password, so that neither half shows.
        const QStringList secrets{password.left(3), password.mid(4)};
        const auto check = [&](const QString &where, const QString &text) {
            for (const QString &secret : secrets)
                QVERIFY2(!text.contains(secret), qPrintable(where + QStringLiteral(": ") + text.right(3000)));
        };
        check(QStringLiteral("window"), shownTexts(fixture.window()));
        const QVariantMap metadata = mprisMetadata();
        for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
            check(QStringLiteral("media controls ") + it.key(), it.value().toString());
        check(QStringLiteral("player store"), playerStoreText());
        // The engine has written every line libmpv gave it once it is gone.
        fixture.destroy();
        check(QStringLiteral("stderr"), log.lines().join(QLatin1Char('\n')));
        QVERIFY(log.count(QStringLiteral("FILE_LOADED")) > 0);
        check(QStringLiteral("app log"), QString::fromUtf8(fileBytes(LogFiles::appLogPath()).mid(appLogStart)));
        const QString engineLog = QString::fromUtf8(fileBytes(LogFiles::mpvLogPath()).mid(engineLogStart));
        QVERIFY(engineLog.contains(QStringLiteral("long.mp4")));
        check(QStringLiteral("libmpv log"), engineLog);
    }

    // A download address whose token holds an escaped "/" (a OneDrive
    // "tempauth" one): libmpv's own title for it is the token's tail, with
    // no name left to tell it is one. The media controls, the window and the
    // log get the address's shown name instead.
    void engineTitlesOfAddressesKeepNoSecret()
    {
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        quenlark::test::LogCapture log;
        const QString address =
            QStringLiteral("http://127.0.0.1:%1/_layouts/15/download.aspx?UniqueId=u1&tempauth=v1.Head9Secret%2F"
                           "Tail9Secret&ApiVersion=2.0")
                .arg(home_.port());
        QVERIFY(fixture.openAndWaitLoaded({address}));
        QCOMPARE(home_.requests().last().path, QStringLiteral("/_layouts/15/download.aspx"));
        QTRY_COMPARE_WITH_TIMEOUT(mprisTitle(), QStringLiteral("download.aspx"), quenlark::test::kEventPatienceMs);
        const QVariantMap metadata = mprisMetadata();
        for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
            QVERIFY2(!it.value().toString().contains(QLatin1String("9Secret")), qPrintable(it.key()));
        QVERIFY2(!shownTexts(fixture.window()).contains(QLatin1String("9Secret")),
                 qPrintable(shownTexts(fixture.window())));
        QVERIFY(log.count(QStringLiteral("[SMTC]")) > 0);
        QVERIFY2(log.matching(QStringLiteral("9Secret")).isEmpty(),
                 qPrintable(log.matching(QStringLiteral("9Secret")).join(QLatin1Char('\n'))));
    }

    // A catalogue song whose signed address fails leaves its shown name in
    // the music view (and for the lyrics search), not a piece of its query.
    void failedSongKeepsNoSecretInTheMusicView()
    {
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy failed(fixture.engine(), &MpvCore::loadFailed);
        PlaybackQueue::Entry song;
        // Nothing listens on port 9: the load fails at once.
        song.url = QStringLiteral("http://127.0.0.1:9/a/song.mp3?Signature=Part9Secret.x&Expires=1");
        song.source = QStringLiteral("originals");
        fixture.window()->playQueue({song}, 0);
        QVERIFY(failed.wait(quenlark::test::kEventPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(shownTexts(fixture.window()).contains(QLatin1String("song")), quenlark::test::kEventPatienceMs);
        QVERIFY2(!shownTexts(fixture.window()).contains(QLatin1String("9Secret")),
                 qPrintable(shownTexts(fixture.window())));
    }

    // Files that need a credential header (a WebDAV file, a Drive stream):
    // sent on to another host, the credential stays behind; the file plays
    // there when it needs none, and is refused with a message when it does.
    void credentialedFilesOpenOnlyWhereTheyMay()
    {
        QFile tone(MediaFixtures::toneWav());
        QVERIFY(tone.open(QIODevice::ReadOnly));
        const QByteArray wav = tone.readAll();
        home_.route("GET", QStringLiteral("/dav/a.wav"),
                    LoopbackHttpServer::redirect(elsewhere_.baseUrl().resolved(QUrl(QStringLiteral("/signed/a.wav?sig=S")))));
        elsewhere_.route("GET", QStringLiteral("/signed/a.wav"), wav, "audio/wav");
        LoopbackHttpServer::Response wants;
        wants.status = 401;
        home_.route("GET", QStringLiteral("/drive/v3/files/g1"),
                    LoopbackHttpServer::redirect(elsewhere_.baseUrl().resolved(QUrl(QStringLiteral("/private/g1")))));
        elsewhere_.route("GET", QStringLiteral("/private/g1"), wants);

        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);

        // WebDAV: a pre-signed address elsewhere plays without the password.
        const HttpHeader basic = HttpHeaderFields::basicAuthorization(QStringLiteral("alice"), QStringLiteral("DavPw"));
        fixture.window()->openFiles({home_.baseUrl().toString() + QStringLiteral("/dav/a.wav")}, {basic});
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(loaded.first().first().toString(),
                 elsewhere_.baseUrl().toString() + QStringLiteral("/signed/a.wav?sig=S"));
        QCOMPARE(home_.requests().first().headers.value("authorization"), basic.value.toLatin1());

        // Drive: the other host wants the token, which it does not get.
        const HttpHeader bearer = HttpHeaderFields::bearerAuthorization(QStringLiteral("ya29.DriveTok"));
        loaded.clear();
        fixture.window()->openFiles({home_.baseUrl().toString() + QStringLiteral("/drive/v3/files/g1?alt=media")},
                                    {bearer});
        auto *osd = fixture.window()->findChild<OsdWidget *>();
        QVERIFY(osd);
        QTRY_COMPARE(osd->text(), QStringLiteral("⚠ 열 수 없음: 서버가 다른 서버(127.0.0.2:%1)로 넘기려 해 중단했습니다. "
                                                 "인증 정보는 처음 주소의 서버에만 보냅니다.")
                                      .arg(elsewhere_.port()));
        QCOMPARE(loaded.count(), 0);
        QVERIFY(!elsewhere_.requests().isEmpty());
        for (const auto &request : elsewhere_.requests())
            QVERIFY(!request.headers.contains("authorization"));
    }

    // A WebDAV file named like a film that is an EDL list naming a file
    // elsewhere (a shared folder holds what others put there): refused with
    // the reason every such list gets, before anything is handed to libmpv,
    // so the song that plays plays on; the other server hears nothing.
    void credentialedListIsRefusedBeforeWhatPlaysStops()
    {
        home_.route("GET", QStringLiteral("/dav/film.mp4"),
                    QByteArray("# mpv EDL v0\n") + elsewhere_.baseUrl().toEncoded() + "/clip.mp4,0,1\n", "video/mp4");
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        const QString song = MediaFixtures::toneWav();
        QVERIFY(fixture.openAndWaitLoaded({song}));
        MpvCore *core = fixture.engine();
        // Held where it is: a busy machine can take longer to refuse the list
        // than the song lasts, and the song must still be there after.
        core->setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        QSignalSpy failed(core, &MpvCore::loadFailed);
        const HttpHeader basic = HttpHeaderFields::basicAuthorization(QStringLiteral("alice"), QStringLiteral("DavPw"));
        fixture.window()->openFiles({home_.baseUrl().toString() + QStringLiteral("/dav/film.mp4")}, {basic});
        auto *osd = fixture.window()->findChild<OsdWidget *>();
        QVERIFY(osd);
        QTRY_COMPARE_WITH_TIMEOUT(osd->text(),
                                  QStringLiteral("재생할 수 없습니다: film.mp4 (인증이 필요한 서버의 재생 목록(HLS·DASH·M3U·CUE·EDL)은 "
                                                 "열지 않음: 목록이 가리키는 다른 주소에 인증 정보가 전해질 수 있음)"),
                                  quenlark::test::kEventPatienceMs);
        QCOMPARE(core->currentPath(), song);
        QCOMPARE(fixture.window()->queue()->urls(), QStringList{song});
        QVERIFY(loaded.isEmpty() && failed.isEmpty());
        QVERIFY(elsewhere_.requests().isEmpty());
    }

    // A WebDAV file the server sends on to another host (a store that names
    // its copies by a key) is named as the user chose it: the window and the
    // desktop's controls read "노래.wav", not the key.
    void redirectedFileIsNamedAsChosen()
    {
        QFile tone(MediaFixtures::toneWav());
        QVERIFY(tone.open(QIODevice::ReadOnly));
        home_.route("GET", QStringLiteral("/dav/노래.wav"),
                    LoopbackHttpServer::redirect(
                        elsewhere_.baseUrl().resolved(QUrl(QStringLiteral("/blob/7f3a9c0d.wav?sig=S")))));
        elsewhere_.route("GET", QStringLiteral("/blob/7f3a9c0d.wav"), tone.readAll(), "audio/wav");

        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        const HttpHeader basic = HttpHeaderFields::basicAuthorization(QStringLiteral("alice"), QStringLiteral("DavPw"));
        fixture.window()->openFiles(
            {home_.baseUrl().toString() + QStringLiteral("/dav/") + QString::fromLatin1(QUrl::toPercentEncoding(
                                                                        QStringLiteral("노래.wav")))},
            {basic});
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QVERIFY(loaded.first().first().toString().contains(QLatin1String("/blob/7f3a9c0d.wav")));
        QCOMPARE(fixture.window()->windowTitle(), QStringLiteral("푸레담솔 — 노래.wav"));
        QTRY_COMPARE_WITH_TIMEOUT(mprisTitle(), QStringLiteral("노래.wav"), quenlark::test::kEventPatienceMs);
        QVERIFY2(!shownTexts(fixture.window()).contains(QLatin1String("7f3a9c0d")),
                 qPrintable(shownTexts(fixture.window())));
    }
};

QUENLARK_TEST_MAIN(TestMainWindowCredentials)
#include "tst_mainwindowcredentials.moc"
