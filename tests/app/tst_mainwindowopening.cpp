// Opening media through the real main window: queue order in libmpv, the
// play-request token, repeat modes, parked requests and the multi-window mode.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "music/MusicWidget.h"
#include "online/YtdlpManager.h"
#include "player/ControlBar.h"
#include "player/OsdWidget.h"
#include "player/UrlDialog.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

using quenlark::test::LogCapture;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::WindowTestMedia;
using quenlark::test::mpvText;
using quenlark::test::waitPastInterval;

// Every notice the display shows, looked at before each event the
// application delivers: a notice the next one replaces within the same burst
// of events (a busy machine delivers them late and together) is still seen,
// where a timer's look would come after both.
class NoticeWatch : public QObject
{
public:
    NoticeWatch(OsdWidget *osd, QStringList *notices)
        : osd_(osd)
        , notices_(notices)
    {
        qApp->installEventFilter(this);
    }
    ~NoticeWatch() override
    {
        qApp->removeEventFilter(this);
        note();
    }

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        note();
        return false;
    }

private:
    void note()
    {
        const QString text = osd_ ? osd_->text() : QString();
        if (!text.isEmpty() && !notices_->contains(text))
            notices_->append(text);
    }

    QPointer<OsdWidget> osd_;
    QStringList *notices_;
};

class TestMainWindowOpening : public QObject
{
    Q_OBJECT

    static QStringList playlist(MpvCore *core)
    {
        QStringList files;
        for (const QVariant &entry : core->property(QStringLiteral("playlist")).toList())
            files << entry.toMap().value(QStringLiteral("filename")).toString();
        return files;
    }

    static QList<PlaybackQueue::Entry> entries(const QStringList &urls)
    {
        QList<PlaybackQueue::Entry> list;
        for (const QString &url : urls) {
            PlaybackQueue::Entry e;
            e.url = url;
            e.title = QFileInfo(url).completeBaseName();
            e.source = QStringLiteral("local");
            list << e;
        }
        return list;
    }

    QStringList threeFiles() const
    {
        return {MediaFixtures::clip(), MediaFixtures::clip2(), MediaFixtures::mkvTracks()};
    }

    static QStringList queuedUrls(MainWindow *window)
    {
        QStringList urls;
        for (const PlaybackQueue::Entry &entry : window->queue()->entries())
            urls << entry.url;
        return urls;
    }

    // Delivers a drag entering the window and, when it was accepted, the drop.
    static bool dragAndDrop(MainWindow *window, QMimeData *data)
    {
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QCoreApplication::sendEvent(window, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        return true;
    }

    static bool writeFakeYtdlp(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write("#!/bin/sh\nexit 1\n");
        f.close();
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QByteArray savedPath_;

private Q_SLOTS:
    void initTestCase() { savedPath_ = qgetenv("PATH"); }
    void cleanup() { qputenv("PATH", savedPath_); }

    void init()
    {
        quenlark::test::clearPlayerStores();
    }

    // libmpv's playlist is the queue in its order, playing from the chosen
    // entry: the entries before it stay before it.
    void queueReachesLibmpvInItsOrder_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("played");
        QTest::newRow("start 1") << 1 << 1;
        QTest::newRow("start past the end") << 7 << 2;
        QTest::newRow("negative start") << -1 << 0;
    }

    void queueReachesLibmpvInItsOrder()
    {
        QFETCH(int, start);
        QFETCH(int, played);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        const QStringList files = threeFiles();
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->playQueue(entries(files), start);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(loaded.first().at(0).toString(), files.at(played));
        QTRY_COMPARE_WITH_TIMEOUT(playlist(fixture.engine()), files, quenlark::test::kEventPatienceMs);
        QCOMPARE(fixture.engine()->property(QStringLiteral("playlist-pos")).toInt(), played);
        QCOMPARE(fixture.window()->queue()->currentEntry().url, files.at(played));
    }

    // A queue of thousands reaches libmpv whole, and the first song shows
    // what it is while it plays: its name in the title, its own format on
    // the badges, the playing state.
    void thousandsOpenWithTheFirstSongShown_data()
    {
        QTest::addColumn<bool>("asPlaylistFile");
        QTest::newRow("2,000 files") << false;
        QTest::newRow("an M3U of 2,000") << true;
    }

    void thousandsOpenWithTheFirstSongShown()
    {
        QFETCH(bool, asPlaylistFile);
        constexpr int count = 2000;
        const QStringList songs = MediaFixtures::manySongs(count);
        QCOMPARE(songs.size(), count);
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        window->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        window->openFiles(asPlaylistFile ? QStringList{MediaFixtures::manySongsPlaylist(count)} : songs);

        QTRY_VERIFY_WITH_TIMEOUT(window->windowTitle().contains(QStringLiteral("곡 0000")),
                                 quenlark::test::kEventPatienceMs);
        QCOMPARE(loaded.first().at(0).toString(), songs.first());
        auto *music = window->findChild<MusicWidget *>();
        QVERIFY(music);
        const auto badge = [music](const char *name) {
            auto *label = music->findChild<QLabel *>(QLatin1String(name));
            return label ? label->text() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(badge("musicCodecBadge"), QStringLiteral("MP3"), quenlark::test::kEventPatienceMs);
        QCOMPARE(badge("musicRateBadge"), MusicWidget::rateText(22050));
        QCOMPARE(badge("musicChannelBadge"), QStringLiteral("Mono"));
        QCOMPARE(music->trackInfo().filePath, songs.first());
        QVERIFY(music->trackInfo().title.contains(QStringLiteral("곡 0000")));
        // Playing, and shown so, while its time runs.
        QTRY_VERIFY_WITH_TIMEOUT(core->announcedPosition() > 0.5, quenlark::test::kEventPatienceMs);
        QVERIFY(music->isPlaying());
        QCOMPARE(mpvText(*core, "pause"), QStringLiteral("no"));
        QCOMPARE(mpvText(*core, "path"), songs.first());
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "playlist-count"), QString::number(count),
                                  quenlark::test::kEventPatienceMs);
        QCOMPARE(mpvText(*core, "playlist/1999/filename"), songs.last());
        QCOMPARE(loaded.count(), 1);
    }

    void modeFollowsTheChosenEntry_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("music");
        QTest::newRow("audio file chosen") << 1 << true;
        QTest::newRow("video file chosen") << 0 << false;
    }

    void modeFollowsTheChosenEntry()
    {
        QFETCH(int, start);
        QFETCH(bool, music);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        // Start from the other mode so the request has to switch. The mode
        // changes before the file loads: its load is waited for, so the spy
        // below hears only the request under test.
        QSignalSpy before(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->playQueue(entries({music ? MediaFixtures::clip() : MediaFixtures::toneFlac()}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.window()->isMusicMode(), !music, quenlark::test::kEventPatienceMs);
        QVERIFY(!before.isEmpty() || before.wait(quenlark::test::kEventPatienceMs));

        const QStringList files{MediaFixtures::clip(), MediaFixtures::toneFlac()};
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->playQueue(entries(files), start);
        // The mode changes once the files are found; the load follows.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.window()->isMusicMode(), music, quenlark::test::kEventPatienceMs);
        QCOMPARE(fixture.window()->currentFile(), files.at(start));
        QVERIFY(!loaded.isEmpty() || loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(loaded.first().at(0).toString(), files.at(start));
    }

    void onlyTheNewestRequestLoads()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->openFiles({MediaFixtures::clip()});
        // Pending events run, but no timer: the second request follows
        // within the first one's delay, however busy the machine.
        QCoreApplication::sendPostedEvents();
        fixture.window()->openFiles({MediaFixtures::clip2()});
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        // The first request's delay ended before the second's: a load it
        // made would have been announced first.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.first().at(0).toString(), MediaFixtures::clip2());
    }

    void blankPathsDoNothing()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy changed(fixture.window()->queue(), &PlaybackQueue::queueChanged);
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->openFiles({QStringLiteral("   "), QString()});
        QCOMPARE(changed.count(), 0);
        QVERIFY(fixture.engine()->currentPath().isEmpty());
        // A real file asked for next is the first and only one loaded.
        fixture.window()->openFiles({MediaFixtures::clip()});
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.first().at(0).toString(), MediaFixtures::clip());
    }

    void sourcesFromPaths()
    {
        MainWindowFixture fixture;
        fixture.window()->openFiles({QStringLiteral("HTTP://upper/x.mp4"), QStringLiteral("https://h/v.mp4"),
                                     QStringLiteral("/tmp/a.mkv")});
        const QList<PlaybackQueue::Entry> queued = fixture.window()->queue()->entries();
        QCOMPARE(queued.size(), 3);
        QCOMPARE(queued.at(0).source, QStringLiteral("local"));
        QCOMPARE(queued.at(1).source, QStringLiteral("stream"));
        QCOMPARE(queued.at(1).title, QStringLiteral("v"));
        QCOMPARE(queued.at(2).source, QStringLiteral("local"));
    }

    void dropsOpenLocalFiles_data()
    {
        QTest::addColumn<QList<QUrl>>("dropped");
        QTest::addColumn<QStringList>("queued");

        const QString a = MediaFixtures::clip();
        const QString b = MediaFixtures::clip2();
        const QString folder = QFileInfo(a).absolutePath();
        QTest::newRow("local files, web link skipped")
            << QList<QUrl>{QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.com/v.mp4")),
                           QUrl::fromLocalFile(b)}
            << QStringList{a, b};
        QTest::newRow("only web links") << QList<QUrl>{QUrl(QStringLiteral("https://example.com/v.mp4")),
                                                       QUrl(QStringLiteral("http://127.0.0.1:1/live.m3u8"))}
                                        << QStringList{};
        QTest::newRow("a folder") << QList<QUrl>{QUrl::fromLocalFile(folder)} << QStringList{folder};
    }

    void dropsOpenLocalFiles()
    {
        QFETCH(QList<QUrl>, dropped);
        QFETCH(QStringList, queued);
        MainWindowFixture fixture;
        // An earlier request, so a drop that opens nothing visibly leaves it alone.
        const QString earlier = MediaFixtures::mkvTracks();
        fixture.window()->openFiles({earlier});
        QSignalSpy changed(fixture.window()->queue(), &PlaybackQueue::queueChanged);

        QMimeData data;
        data.setUrls(dropped);
        QVERIFY(dragAndDrop(fixture.window(), &data));
        if (queued.isEmpty()) {
            QCOMPARE(changed.count(), 0);
            QCOMPARE(queuedUrls(fixture.window()), QStringList{earlier});
        } else {
            QCOMPARE(queuedUrls(fixture.window()), queued);
            QCOMPARE(fixture.window()->queue()->currentEntry().source, QStringLiteral("local"));
        }
    }

    void dragWithoutAddressesIsRefused()
    {
        MainWindowFixture fixture;
        QMimeData data;
        data.setText(QStringLiteral("/tmp/a.mkv"));
        QVERIFY(!dragAndDrop(fixture.window(), &data));
    }

    void droppedFilePlays()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(MediaFixtures::clip2()), QUrl::fromLocalFile(MediaFixtures::clip())});
        QVERIFY(dragAndDrop(fixture.window(), &data));
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(loaded.first().at(0).toString(), MediaFixtures::clip2());
        QTRY_COMPARE_WITH_TIMEOUT(playlist(fixture.engine()), (QStringList{MediaFixtures::clip2(), MediaFixtures::clip()}),
                                  quenlark::test::kEventPatienceMs);
    }

    // A subtitle file dropped while something plays joins it as a track and
    // is shown; the video keeps playing where it was.
    void droppedSubtitleJoinsWhatPlays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("srt") << QStringLiteral("extra.srt");
        QTest::newRow("upper-case SRT") << QStringLiteral("EXTRA.SRT");
        QTest::newRow("vtt") << QStringLiteral("extra.vtt");
    }

    void droppedSubtitleJoinsWhatPlays()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString subtitle = dir.filePath(name);
        {
            QFile file(subtitle);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.endsWith(QLatin1String("vtt"), Qt::CaseInsensitive)
                           ? "WEBVTT\n\n00:00.000 --> 09:00.000\ndropped cue\n"
                           : "1\n00:00:00,000 --> 00:09:00,000\ndropped cue\n");
        }
        const QString video = WindowTestMedia::longWithChapters();
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({video}));
        MpvCore *core = fixture.engine();
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        QSignalSpy changed(fixture.window()->queue(), &PlaybackQueue::queueChanged);

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(subtitle)});
        QVERIFY(dragAndDrop(fixture.window(), &data));
        const auto droppedTrack = [&] {
            for (const QVariant &track : core->subtitleTracks()) {
                const QVariantMap map = track.toMap();
                if (map.value(QStringLiteral("external-filename")).toString() == subtitle)
                    return map;
            }
            return QVariantMap();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!droppedTrack().isEmpty(), quenlark::test::kEventPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*core, "sid"), droppedTrack().value(QStringLiteral("id")).toString(), quenlark::test::kEventPatienceMs);
        QCOMPARE(fixture.window()->findChild<OsdWidget *>()->text(), QStringLiteral("자막 로드: %1").arg(name));
        // Nothing was opened: the same file plays, the queue is as it was.
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(core->currentPath(), video);
        QCOMPARE(queuedUrls(fixture.window()), QStringList{video});
    }

    // Dropped together with a video, the subtitle goes to that video once it
    // has loaded; dropped with nothing playing, it is not opened as media.
    void droppedSubtitleWithoutAVideo()
    {
        QTemporaryDir dir;
        const QString subtitle = dir.filePath(QStringLiteral("alone.srt"));
        {
            QFile file(subtitle);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1\n00:00:00,000 --> 00:09:00,000\ncue\n");
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QMimeData alone;
        alone.setUrls({QUrl::fromLocalFile(subtitle)});
        QVERIFY(dragAndDrop(fixture.window(), &alone));
        QVERIFY(fixture.window()->queue()->entries().isEmpty());
        QCOMPARE(fixture.window()->findChild<OsdWidget *>()->text(),
                 QStringLiteral("자막을 붙일 영상이 없습니다. 먼저 영상을 열어 주세요."));

        const QString video = WindowTestMedia::longWithChapters();
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        QMimeData both;
        both.setUrls({QUrl::fromLocalFile(subtitle), QUrl::fromLocalFile(video)});
        QVERIFY(dragAndDrop(fixture.window(), &both));
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(queuedUrls(fixture.window()), QStringList{video});
        const auto droppedShows = [&] {
            for (const QVariant &track : core->subtitleTracks()) {
                const QVariantMap map = track.toMap();
                if (map.value(QStringLiteral("external-filename")).toString() == subtitle)
                    return mpvText(*core, "sid") == map.value(QStringLiteral("id")).toString();
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(droppedShows(), quenlark::test::kEventPatienceMs);
    }

    // An entry of an M3U list plays under the list's queue entry; the bar
    // names the file that plays, not the list.
    void entryOfAListIsNamed()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath(QStringLiteral("list.m3u"));
        const QString first = MediaFixtures::clip();
        const QString second = MediaFixtures::clip2();
        {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("#EXTM3U\n" + first + "\n" + dir.filePath(QStringLiteral("missing.mp4")) + "\n" + second
                        + "\n")
                           .toUtf8());
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->openFiles({list});
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(loaded.first().at(0).toString(), first);
        auto *title = fixture.window()->findChild<ControlBar *>()->findChild<QLabel *>(QStringLiteral("titleLabel"));
        QVERIFY2(title->text().startsWith(QFileInfo(first).completeBaseName() + QStringLiteral("  ·  ")),
                 qPrintable(title->text()));
        QVERIFY2(!title->text().contains(QStringLiteral("list")), qPrintable(title->text()));
        QCOMPARE(fixture.window()->windowTitle(), QStringLiteral("푸레담솔 — ") + QFileInfo(first).fileName());

        // The missing entry is skipped with a notice; the next one is named in turn.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, quenlark::test::kEventPatienceMs);
        QCOMPARE(loaded.last().at(0).toString(), second);
        QVERIFY2(title->text().startsWith(QFileInfo(second).completeBaseName() + QStringLiteral("  ·  ")),
                 qPrintable(title->text()));
        QCOMPARE(queuedUrls(fixture.window()), QStringList{list});
    }

    void earlyUrlIsRetried()
    {
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        const QString url = QUrl::fromLocalFile(MediaFixtures::clip()).toString();
        // Right after construction the web-video manager does not exist yet:
        // the address waits for the retry instead of being queued now.
        fixture.window()->openUrl(url);
        QVERIFY(fixture.window()->queue()->entries().isEmpty());

        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(loaded.count() > 0 || loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(queuedUrls(fixture.window()), QStringList{url});
        QCOMPARE(fixture.window()->queue()->currentEntry().source, QStringLiteral("stream"));
        QCOMPARE(fixture.window()->queue()->currentEntry().title, url);
        // libmpv reports the file behind the address.
        QCOMPARE(loaded.first().at(0).toString(), MediaFixtures::clip());
    }

    void fileOpenedMeanwhileVoidsTheEarlyUrl()
    {
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        const MainWindow::PlaybackTimings timings = MainWindowFixture::quickPlayback();
        fixture.window()->setPlaybackTimings(timings);
        fixture.window()->openUrl(QUrl::fromLocalFile(MediaFixtures::clip()).toString());
        fixture.window()->openFiles({MediaFixtures::clip2()});

        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(loaded.count() > 0 || loaded.wait(quenlark::test::kEventPatienceMs));
        // Past the retry of the parked address (a retry would queue it at once).
        QTRY_VERIFY(fixture.window()->findChild<YtdlpManager *>());
        QVERIFY(waitPastInterval(timings.parkedUrlRetryMs));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.first().at(0).toString(), MediaFixtures::clip2());
        QCOMPARE(queuedUrls(fixture.window()), QStringList{MediaFixtures::clip2()});
    }

    void urlDialogOpensTrimmedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opens");
        QTest::newRow("address with spaces around") << QStringLiteral("  %1  ") << true;
        QTest::newRow("only spaces") << QStringLiteral("   ") << false;
    }

    void urlDialogOpensTrimmedText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        if (typed.contains(QLatin1String("%1")))
            typed = typed.arg(MediaFixtures::clip());
        QGuiApplication::clipboard()->clear();

        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        const MainWindow::PlaybackTimings timings = MainWindowFixture::quickPlayback();
        fixture.window()->setPlaybackTimings(timings);
        QVERIFY(fixture.showAndWaitReady());
        // Once the web-video manager exists an accepted text goes straight
        // to the queue instead of waiting for a retry.
        QTRY_VERIFY(fixture.window()->findChild<YtdlpManager *>());
        QSignalSpy changed(fixture.window()->queue(), &PlaybackQueue::queueChanged);
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        bool typedIn = false;
        QTimer::singleShot(0, fixture.window(), [&typedIn, typed] {
            auto *dialog = dynamic_cast<UrlDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto *edit = dialog->findChild<QLineEdit *>();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Return);
            typedIn = true;
        });
        fixture.window()->onOpenUrl();
        QVERIFY(typedIn);
        if (opens) {
            QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
            QCOMPARE(loaded.first().at(0).toString(), MediaFixtures::clip());
            QCOMPARE(queuedUrls(fixture.window()), QStringList{MediaFixtures::clip()});
        } else {
            QCOMPARE(changed.count(), 0);
            // Past the delay after which a queued address would be loaded.
            QVERIFY(waitPastInterval(timings.loadDelayMs));
            QCOMPARE(changed.count(), 0);
            QCOMPARE(loaded.count(), 0);
            QCOMPARE(fixture.engine()->property(QStringLiteral("playlist-count")).toLongLong(), 0LL);
        }
    }

    void ytdlpLocationReachesLibmpvIntact()
    {
        // A folder name with a comma and an option-like tail: split at the
        // comma it would hand yt-dlp an option of its own.
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString folder = QDir(base.path()).canonicalPath() + QStringLiteral("/도구,exec=true");
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/yt-dlp");
        QVERIFY(writeFakeYtdlp(program));
        qputenv("PATH", QFile::encodeName(folder) + ':' + savedPath_);

        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        for (const QString &file : {MediaFixtures::clip(), MediaFixtures::clip2()}) {
            // Local addresses need no yt-dlp, but an available yt-dlp is still
            // announced to libmpv; the second round must not pile up entries.
            QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
            fixture.window()->openUrl(file);
            QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));

            const QVariantMap scriptOpts = fixture.engine()->property(QStringLiteral("script-opts")).toMap();
            // The hook runs our runner (built beside the tests), which is told
            // where yt-dlp is.
            const QString runner = QCoreApplication::applicationDirPath() + QStringLiteral("/quenlark-ytdl");
            QCOMPARE(scriptOpts.value(QStringLiteral("ytdl_hook-ytdl_path")).toString(), runner);
            const QVariantMap rawOptions = fixture.engine()->property(QStringLiteral("ytdl-raw-options")).toMap();
            QCOMPARE(rawOptions.keys(), (QStringList{QStringLiteral("paths"), QStringLiteral("quenlark-ytdlp")}));
            QCOMPARE(rawOptions.value(QStringLiteral("paths")).toString(), QStringLiteral("home:") + folder);
            QCOMPARE(rawOptions.value(QStringLiteral("quenlark-ytdlp")).toString(), program);
        }
    }

    void repeatModesReachLibmpv_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("loopFile");
        QTest::addColumn<QString>("loopPlaylist");
        QTest::newRow("off") << 0 << "no" << "no";
        QTest::newRow("all") << 1 << "no" << "inf";
        QTest::newRow("one") << 2 << "inf" << "no";
    }

    void repeatModesReachLibmpv()
    {
        QFETCH(int, mode);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        // Start from the opposite values so each read-back proves a write.
        fixture.engine()->setProperty(QStringLiteral("loop-file"), QStringLiteral("5"));
        fixture.engine()->setProperty(QStringLiteral("loop-playlist"), QStringLiteral("5"));
        fixture.window()->queue()->setRepeatMode(PlaybackQueue::RepeatMode(mode));
        if (mode == 0)
            fixture.window()->applyRepeatMode(); // an unchanged mode is not announced
        QTEST(mpvText(*fixture.engine(), "loop-file"), "loopFile");
        QTEST(mpvText(*fixture.engine(), "loop-playlist"), "loopPlaylist");
    }

    void requestBeforeEngineReadyKeepsItsStart()
    {
        MainWindowFixture fixture;
        const QStringList files = threeFiles();
        QList<PlaybackQueue::Entry> queued = entries(files);
        queued[2].title = QStringLiteral("세 번째");
        fixture.window()->playQueue(queued, 2); // the window is not shown: no engine yet
        QVERIFY(!fixture.surface()->isMpvReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(loaded.first().at(0).toString(), files.at(2));
        QCOMPARE(fixture.window()->queue()->currentEntry().title, QStringLiteral("세 번째"));
    }

    void engineReadyStepRunsOnce()
    {
        MainWindowFixture fixture;
        const MainWindow::PlaybackTimings timings = MainWindowFixture::quickPlayback();
        fixture.window()->setPlaybackTimings(timings);
        fixture.window()->openFiles({MediaFixtures::clip()});
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        const QList<qint64> entries = quenlark::test::playlistEntryIds(*fixture.engine());
        // A second announcement (as after a sleep recovery) opens nothing
        // again: past the delay of a load, libmpv (which runs requests in
        // order, the property read below included) still has the same entry.
        Q_EMIT fixture.surface()->mpvInitialized();
        QVERIFY(waitPastInterval(timings.loadDelayMs));
        QCOMPARE(quenlark::test::playlistEntryIds(*fixture.engine()), entries);
        QCOMPARE(loaded.count(), 1);
    }

    void multiWindowSessionKeepsSharedOutput()
    {
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/exclusive"), true);
            s.setValue(QStringLiteral("audio/passthrough"), true);
        }
        MainWindowFixture fixture(true);
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.window()->isMultiSession());
        QCOMPARE(fixture.engine()->audioSessionMode(), int(MultiSharedPcm));
        QCOMPARE(mpvText(*fixture.engine(), "audio-exclusive"), QStringLiteral("no"));
        QCOMPARE(mpvText(*fixture.engine(), "audio-spdif"), QString());
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        QCOMPARE(fixture.engine()->audioSessionMode(), int(MultiSharedPcm));
    }

    void singleWindowAppliesExclusiveWhenReady()
    {
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/exclusive"), true);
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*fixture.engine(), "audio-exclusive"), QStringLiteral("yes"), quenlark::test::kEventPatienceMs);
    }

    void enteringTheSessionSwitchesOnce()
    {
        LogCapture log;
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        fixture.window()->enterMultiSession();
        fixture.window()->enterMultiSession();
        QCOMPARE(log.count(QStringLiteral("[MainWindow] 다중 재생 shared PCM 세션 전환")), 1);
        QCOMPARE(fixture.engine()->audioSessionMode(), int(MultiSharedPcm));
    }

    // An address longer than any request can carry (libavformat would ask
    // for its first 4,095 bytes) between two clips in a list: it is refused
    // at its turn with the reason shown, no server is asked for it, and the
    // list goes on to the next clip; the same whether the player reads the
    // list or libmpv does, and behind any wrapper that hands the address on
    // to libavformat. (libmpv reads no list line of megabytes as an entry:
    // its list holds one of 64 KiB.)
    void overlongAddressInAListIsRefused_data()
    {
        QTest::addColumn<bool>("listOnServer");
        QTest::addColumn<qsizetype>("chars");
        QTest::addColumn<QString>("wrapper");
        QTest::newRow("playlist file, 17 MB") << false << qsizetype(17 * 1024 * 1024) << QString();
        QTest::newRow("playlist file, just too long") << false << qsizetype(4096) << QString();
        QTest::newRow("list libmpv opens itself") << true << qsizetype(64 * 1024) << QString();
        QTest::newRow("playlist file, 17 MB behind ffmpeg://") << false << qsizetype(17 * 1024 * 1024) << "ffmpeg://";
        QTest::newRow("playlist file, 17 MB behind lavf://") << false << qsizetype(17 * 1024 * 1024) << "lavf://";
        QTest::newRow("playlist file, 17 MB behind edl://") << false << qsizetype(17 * 1024 * 1024) << "edl://";
        QTest::newRow("playlist file, just too long behind ffmpeg://") << false << qsizetype(4096) << "ffmpeg://";
    }

    void overlongAddressInAListIsRefused()
    {
        QFETCH(bool, listOnServer);
        QFETCH(qsizetype, chars);
        QFETCH(QString, wrapper);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        const QString base = server.baseUrl().toString() + QLatin1Char('/');
        const QString overlong = wrapper + base + QString(chars - base.size() - 4, QLatin1Char('A')) + ".mp4";
        // A list on a server names files on that server (libmpv opens no
        // local file a remote list names).
        QStringList clips{MediaFixtures::clip(), MediaFixtures::clip2()};
        if (listOnServer) {
            for (QString &clip : clips) {
                const QString name = QLatin1Char('/') + QFileInfo(clip).fileName();
                QFile file(MediaFixtures::make(QStringLiteral("faststart-") + QFileInfo(clip).fileName(),
                                               {QStringLiteral("-i"), clip, QStringLiteral("-c"), QStringLiteral("copy"),
                                                QStringLiteral("-movflags"), QStringLiteral("+faststart")}));
                QVERIFY(file.open(QIODevice::ReadOnly));
                server.route("GET", name, file.readAll(), "video/mp4");
                clip = server.baseUrl().toString() + name;
            }
        }
        const QByteArray list = "#EXTM3U\n" + clips.at(0).toUtf8() + '\n' + overlong.toUtf8() + '\n'
                                + clips.at(1).toUtf8() + '\n';
        QTemporaryDir folder;
        QString opened = folder.filePath(QStringLiteral("list.m3u"));
        if (listOnServer) {
            server.route("GET", QStringLiteral("/list.m3u"), list, "audio/x-mpegurl");
            opened = server.baseUrl().toString() + QStringLiteral("/list.m3u");
        } else {
            QFile file(opened);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(list);
        }

        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        auto *osd = fixture.window()->videoWidget()->findChild<OsdWidget *>();
        QVERIFY(osd);
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        QStringList notices;
        {
            const NoticeWatch watch(osd, &notices);
            fixture.window()->openFiles({opened});
            // libmpv copies a 17 MB address several times over before it is
            // refused: seconds here, minutes in a sanitizer build on a busy machine.
            QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && loaded.last().at(0).toString() == clips.at(1),
                                     5 * quenlark::test::kEventPatienceMs);
        }

        QStringList played;
        for (const QList<QVariant> &file : std::as_const(loaded))
            played << file.at(0).toString();
        QCOMPARE(played, clips);
        for (const auto &request : server.requests())
            QVERIFY2(!request.path.startsWith(QStringLiteral("/AAAA")), "the server was asked for the address");
        bool told = false;
        for (const QString &notice : std::as_const(notices)) {
            told |= notice.startsWith(QStringLiteral("재생할 수 없습니다: AAAA"))
                    && notice.endsWith(QStringLiteral("(주소가 4,095바이트보다 길어 요청할 수 없음)"));
            QVERIFY2(notice.size() < 1000, "a notice of megabytes");
        }
        QVERIFY2(told, "the reason is shown");
    }
};

QUENLARK_TEST_MAIN(TestMainWindowOpening)
#include "tst_mainwindowopening.moc"
