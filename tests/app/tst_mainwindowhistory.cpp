// What the main window remembers: resume positions (with one real seek on
// restore and its on-screen notice), recent files, play statistics, the
// window geometry, the volume across a restart, the window title and the
// throttled taskbar progress.
#include "app/MainWindow.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "engine/PlaybackQueue.h"
#include "platform/TaskbarProgress.h"
#include "support/FreshStores.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>

#include <mpv/client.h>

#include <climits>
#include <cstring>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

// Collects libmpv's own log through a second client of the same player, so a
// test sees the commands the window sends (the "show-text" notice among them),
// and counts the seeks libmpv announces to every client.
// Trace logging is plentiful: the client is drained whenever libmpv wakes it,
// so its bounded log buffer never drops a line.
class MpvLogObserver : public QObject
{
    Q_OBJECT
public:
    explicit MpvLogObserver(MpvCore *core)
        : client_(mpv_create_client(core->handle(), "history-test"))
    {
        if (!client_)
            return;
        mpv_set_wakeup_callback(client_, &MpvLogObserver::wakeup, this);
        mpv_request_log_messages(client_, "trace"); // show-text is logged at trace level
    }
    ~MpvLogObserver() override { stop(); }

    bool isValid() const { return client_ != nullptr; }

    // Everything logged so far, one string.
    QString text()
    {
        drain();
        return text_;
    }

    // Seeks libmpv has begun so far (a file's own start is none).
    int seeks()
    {
        drain();
        return seeks_;
    }

    // Must run before the player shuts down: it waits for every client.
    void stop()
    {
        if (client_)
            mpv_destroy(client_);
        client_ = nullptr;
    }

public Q_SLOTS:
    void drain()
    {
        while (client_) {
            mpv_event *event = mpv_wait_event(client_, 0);
            if (!event || event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id == MPV_EVENT_LOG_MESSAGE) {
                const auto *msg = static_cast<const mpv_event_log_message *>(event->data);
                text_ += QString::fromUtf8(msg->text);
            } else if (event->event_id == MPV_EVENT_SEEK) {
                ++seeks_;
            }
        }
    }

private:
    static void wakeup(void *context)
    {
        QMetaObject::invokeMethod(static_cast<MpvLogObserver *>(context), "drain", Qt::QueuedConnection);
    }

    mpv_handle *client_ = nullptr;
    QString text_;
    int seeks_ = 0;
};

class Dock : public QObject
{
    Q_OBJECT
public:
    QString sender;
    QList<QPair<bool, double>> updates;

public Q_SLOTS:
    void onUpdate(const QString &uri, const QVariantMap &properties, const QDBusMessage &message)
    {
        if (message.service() != sender || uri != QLatin1String("application://quenlark.desktop"))
            return; // other test processes may share the session bus
        updates.append({properties.value(QStringLiteral("progress-visible")).toBool(),
                        properties.value(QStringLiteral("progress"), -1.0).toDouble()});
    }
};

} // namespace

class TestMainWindowHistory : public QObject
{
    Q_OBJECT

    // Long enough that a busy machine cannot play it out while a test waits
    // to look at it.
    static QString twoMinuteClip()
    {
        return MediaFixtures::make(
            QStringLiteral("resume-120s.mp4"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=160x120:rate=10:duration=120"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=700:sample_rate=44100:duration=120"), QStringLiteral("-ac"),
             QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
             QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
             QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")});
    }

    static QVariant stored(const QString &key)
    {
        QSettings s = SettingsStores::player();
        return s.value(key);
    }

private Q_SLOTS:
    void init()
    {
        quenlark::test::clearPlayerStores();
    }

    // ---- Keys ---------------------------------------------------------------

    void keysAreTheSameInEveryRun_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("resume");
        QTest::addColumn<QString>("stats");
        // Statistics keys checked against md5sum; resume keys are Qt's seed-0
        // string hash, fixed so that old entries keep being found.
        QTest::newRow("korean") << QStringLiteral("/home/사용자/음악/아이유 - 밤편지.flac")
                                << "resume/daf85f37e8e8932d" << "stats/cf7715d5ce71a5ff10b274b3d9896133";
        QTest::newRow("short") << QStringLiteral("/media/영화/a.mkv") << "resume/a5bd4dda86cf8ffa"
                               << "stats/6f45ab23c8f4be7534507c7c834e61f4";
    }

    void keysAreTheSameInEveryRun()
    {
        QFETCH(QString, path);
        QTEST(MainWindow::resumeKey(path), "resume");
        QTEST(MainWindow::statsKey(path), "stats");
    }

    void resumeNoticeText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("two hours") << 3725.4 << QStringLiteral("이어보기: 62:05부터 재생");
        QTest::newRow("seconds only") << 7.9 << QStringLiteral("이어보기: 0:07부터 재생");
        QTest::newRow("whole minute") << 600.0 << QStringLiteral("이어보기: 10:00부터 재생");
    }

    void resumeNoticeText()
    {
        QFETCH(double, seconds);
        QTEST(MainWindow::resumeNotice(seconds), "text");
    }

    // ---- Resume positions ------------------------------------------------------

    void resumeRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("existing"); // -1: no entry before
        QTest::addColumn<bool>("remember");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("viaClose");
        QTest::addColumn<double>("expected"); // -1: no entry after

        const QString local = QStringLiteral("/srv/영화/첫 번째.mkv");
        QTest::newRow("4.9 s keeps the old entry") << local << 42.0 << true << 100.0 << 4.9 << false << 42.0;
        QTest::newRow("4.9 s saves nothing") << local << -1.0 << true << 100.0 << 4.9 << false << -1.0;
        QTest::newRow("5.0 s is saved") << local << -1.0 << true << 100.0 << 5.0 << false << 5.0;
        QTest::newRow("95 % is still saved") << local << -1.0 << true << 100.0 << 95.0 << false << 95.0;
        QTest::newRow("96 % removes the entry") << local << 42.0 << true << 100.0 << 96.0 << false << -1.0;
        QTest::newRow("unknown duration saves") << local << -1.0 << true << 0.0 << 3000.0 << false << 3000.0;
        QTest::newRow("http address") << QStringLiteral("http://127.0.0.1:9/v.mp4") << -1.0 << true << 100.0
                                      << 50.0 << false << -1.0;
        QTest::newRow("https address") << QStringLiteral("https://127.0.0.1:9/v.mp4") << -1.0 << true << 100.0
                                       << 50.0 << true << -1.0;
        QTest::newRow("remember off") << local << 42.0 << false << 100.0 << 50.0 << false << 42.0;
        QTest::newRow("saved at close") << local << -1.0 << true << 100.0 << 61.5 << true << 61.5;
        QTest::newRow("96 % at close") << local << 42.0 << true << 100.0 << 96.0 << true << -1.0;
    }

    void resumeRules()
    {
        QFETCH(QString, path);
        QFETCH(double, existing);
        QFETCH(bool, remember);
        QFETCH(double, duration);
        QFETCH(double, position);
        QFETCH(bool, viaClose);
        QFETCH(double, expected);
        {
            QSettings s = SettingsStores::player();
            if (existing >= 0)
                s.setValue(MainWindow::resumeKey(path), existing);
            if (!remember)
                SettingKeys::GeneralRememberPos.write(s, false);
        }
        MainWindowFixture fixture; // not shown: the engine stays idle, the bookkeeping is the same
        MainWindow *w = fixture.window();
        w->onFileLoaded(path);
        w->onDurationChanged(duration);
        w->onPositionChanged(position);
        if (viaClose)
            fixture.close();
        else
            w->onFileLoaded(QStringLiteral("/srv/영화/두 번째.mkv"));
        const QVariant value = stored(MainWindow::resumeKey(path));
        if (expected < 0) {
            QVERIFY2(!value.isValid(), qPrintable(value.toString()));
        } else {
            QVERIFY(value.isValid());
            QCOMPARE(value.toDouble(), expected);
        }
    }

    void restoreSeeksWithANotice_data()
    {
        QTest::addColumn<double>("saved");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("seeks");
        QTest::newRow("7.5 s") << 7.5 << true << true;
        QTest::newRow("exactly 5 s") << 5.0 << true << false;
        QTest::newRow("remember off") << 7.5 << false << false;
    }

    void restoreSeeksWithANotice()
    {
        QFETCH(double, saved);
        QFETCH(bool, remember);
        QFETCH(bool, seeks);
        const QString clip = twoMinuteClip();
        QVERIFY(!clip.isEmpty());
        {
            QSettings s = SettingsStores::player();
            s.setValue(MainWindow::resumeKey(clip), saved);
            SettingKeys::GeneralRememberPos.write(s, remember);
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MpvLogObserver log(fixture.engine());
        QVERIFY(log.isValid());
        const auto stopLog = qScopeGuard([&log] { log.stop(); });
        // The window keeps the position the engine last reported, which can
        // trail a live read of the engine: wait for the report itself. Heard
        // from before the load: a busy machine can hand over the first reports
        // together with the load's own.
        QSignalSpy positions(fixture.engine(), &MpvCore::positionChanged);
        QVERIFY(fixture.openAndWaitLoaded({clip}));
        QCOMPARE(fixture.window()->windowTitle(), QStringLiteral("푸레담솔 — resume-120s.mp4"));
        const auto reported = [&positions] {
            return positions.isEmpty() ? 0.0 : positions.constLast().at(0).toDouble();
        };
        if (seeks) {
            QTRY_VERIFY_WITH_TIMEOUT(reported() >= 7.0, quenlark::test::kEventPatienceMs);
            QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("이어보기: 0:07부터 재생")), quenlark::test::kEventPatienceMs);
            QVERIFY(log.text().contains(QStringLiteral("Run command: show-text")));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(reported() > 0.3, quenlark::test::kEventPatienceMs);
            // Asked for at the load, a seek would have begun before playback
            // went on: the clip plays from its start, however far a busy
            // machine let it get before the test looks.
            QCOMPARE(log.seeks(), 0);
            QVERIFY(!log.text().contains(QStringLiteral("이어보기")));
        }
        // The window closes while the engine runs: the position in use is kept.
        const double at = reported();
        log.stop();
        fixture.close();
        const double kept = stored(MainWindow::resumeKey(clip)).toDouble();
        if (remember) {
            if (at >= 5.0)
                QVERIFY2(kept >= at - 0.01 && kept < 114.0, qPrintable(QString::number(kept)));
            else
                QCOMPARE(kept, saved); // below 5 s nothing is written over it
        } else {
            QCOMPARE(kept, saved);
        }
    }

    // Another file opened while one plays: the one left keeps the point it
    // was left at, though every clock goes back to nothing as the next one
    // opens (and libmpv's last reports of it reach no view); the next one,
    // just started, keeps none.
    void aFileLeftForAnotherKeepsItsPoint()
    {
        const QString clip = twoMinuteClip();
        QVERIFY(!clip.isEmpty());
        const QString song = MediaFixtures::toneWav();
        QVERIFY(!song.isEmpty());
        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QSignalSpy positions(core, &MpvCore::positionChanged);
        QVERIFY(fixture.openAndWaitLoaded({clip}));
        core->seek(30.0, false);
        const auto reported = [&positions] {
            return positions.isEmpty() ? 0.0 : positions.constLast().at(0).toDouble();
        };
        QTRY_VERIFY_WITH_TIMEOUT(reported() >= 30.0, quenlark::test::kEventPatienceMs);
        const double at = reported();
        QVERIFY(fixture.openAndWaitLoaded({song}));
        QCOMPARE(core->currentPath(), song);
        const double kept = stored(MainWindow::resumeKey(clip)).toDouble();
        QVERIFY2(kept >= at - 0.01 && kept < 114.0, qPrintable(QString::number(kept)));
        QVERIFY(!stored(MainWindow::resumeKey(song)).isValid());
    }

    // A song that played to its end keeps no point to come back to, even
    // when libmpv last told its position long before its length (here a
    // file whose header claims 80 s of 8: the end comes at a tenth of it,
    // as the last report of a short song on a busy machine can come before
    // its last stretch). Neither the next song's start nor closing the
    // window after the queue's end writes one, and one kept from before goes.
    void aSongPlayedToItsEndKeepsNoResumePoint_data()
    {
        QTest::addColumn<bool>("followed");
        QTest::newRow("another song follows") << true;
        QTest::newRow("the queue ends, the window closes") << false;
    }

    void aSongPlayedToItsEndKeepsNoResumePoint()
    {
        QFETCH(bool, followed);
        const QString made = MediaFixtures::make(
            QStringLiteral("history-8s.mka"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:sample_rate=44100:duration=8"), QStringLiteral("-c:a"),
             QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("64k")});
        QVERIFY(!made.isEmpty());
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("claims-80s.mka"));
        {
            // The Matroska "Duration" (0x4489, an 8-byte float, in milliseconds) says 80 s.
            QFile in(made);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QByteArray bytes = in.readAll();
            const qsizetype at = bytes.indexOf(QByteArray::fromHex("448988"));
            QVERIFY(at > 0);
            const double claimed = 80000.0;
            quint64 bits = 0;
            std::memcpy(&bits, &claimed, sizeof bits);
            for (int i = 0; i < 8; ++i)
                bytes[at + 3 + i] = char((bits >> (56 - 8 * i)) & 0xff);
            QFile out(song);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        }
        const QString next = twoMinuteClip();
        QVERIFY(!next.isEmpty());
        {
            QSettings s = SettingsStores::player();
            s.setValue(MainWindow::resumeKey(song), 6.0); // left from an earlier play
        }
        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        QSignalSpy ended(core, &MpvCore::playbackEnded);
        QSignalSpy positions(core, &MpvCore::positionChanged);
        fixture.window()->openFiles(followed ? QStringList{song, next} : QStringList{song});
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QTRY_COMPARE_WITH_TIMEOUT(core->announced("duration").toDouble(), 80.0, quenlark::test::kEventPatienceMs);
        QVERIFY(ended.wait(4 * quenlark::test::kEventPatienceMs) || !ended.isEmpty());
        // It played from the point kept, to its end, a tenth of its length.
        QVERIFY(!positions.isEmpty());
        const double last = positions.constLast().at(0).toDouble();
        QVERIFY2(last >= 6.0 && last < 9.0, qPrintable(QString::number(last)));
        if (followed) {
            QTRY_VERIFY_WITH_TIMEOUT(loaded.size() == 2, quenlark::test::kEventPatienceMs);
            QCOMPARE(loaded.last().at(0).toString(), next);
            QCOMPARE(fixture.window()->windowTitle(), QStringLiteral("푸레담솔 — resume-120s.mp4"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(core->announcedIdle(), quenlark::test::kEventPatienceMs);
        }
        fixture.close();
        const QVariant kept = stored(MainWindow::resumeKey(song));
        QVERIFY2(!kept.isValid(), qPrintable(kept.toString()));
    }

    // A start without files, with "마지막 재생 파일 자동 재개" ticked, plays
    // the file played last from its remembered position; otherwise nothing
    // opens, files named at start win, and a web address is not resumed.
    void lastFileResumesAtStart_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::addColumn<QString>("webAddressLast"); // empty: a local file
        QTest::addColumn<bool>("filesGiven");
        QTest::newRow("resume on") << true << QString() << false;
        QTest::newRow("resume off") << false << QString() << false;
        QTest::newRow("files given") << true << QString() << true;
        QTest::newRow("last was an address") << true << QStringLiteral("http://127.0.0.1:9/v.mp4") << false;
        QTest::newRow("last was a web video address")
            << true << QStringLiteral("ytdl://http://127.0.0.1:9/page.html") << false;
    }

    void lastFileResumesAtStart()
    {
        QFETCH(bool, resume);
        QFETCH(QString, webAddressLast);
        QFETCH(bool, filesGiven);
        const QString clip = twoMinuteClip();
        QVERIFY(!clip.isEmpty());
        const QString last = webAddressLast.isEmpty() ? clip : webAddressLast;
        {
            QSettings s = SettingsStores::player();
            SettingKeys::GeneralRememberPos.write(s, true);
            SettingKeys::GeneralResume.write(s, resume);
            SettingKeys::RecentFiles.write(s, {last, QStringLiteral("/m/older.mkv")});
            s.setValue(MainWindow::resumeKey(clip), 7.5);
        }
        quenlark::test::rereadStoresFromDisk(); // as the next start reads them
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy positions(fixture.engine(), &MpvCore::positionChanged);
        const QString given = MediaFixtures::clip();
        const qint64 requests = fixture.window()->playRequestCount();
        fixture.window()->openStartupFiles(filesGiven ? QStringList{given} : QStringList{});

        if (!filesGiven && (!resume || !webAddressLast.isEmpty())) {
            QCOMPARE(fixture.window()->playRequestCount(), requests);
            QVERIFY(fixture.window()->queue()->entries().isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(fixture.window()->queue()->entries().size(), 1, quenlark::test::kEventPatienceMs);
        const QList<PlaybackQueue::Entry> queued = fixture.window()->queue()->entries();
        if (filesGiven) {
            QCOMPARE(queued.first().url, given);
            return;
        }
        QCOMPARE(queued.first().url, clip);
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty() && positions.constLast().at(0).toDouble() >= 7.0,
                                 quenlark::test::kEventPatienceMs);
        QCOMPARE(fixture.window()->currentFile(), clip);
    }

    // ---- Recent files, statistics, title ------------------------------------------

    void recentFiles_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("loads");
        QTest::addColumn<QStringList>("after");
        QStringList eleven;
        for (int i = 1; i <= 11; ++i)
            eleven << QStringLiteral("/m/%1.mkv").arg(i);
        QStringList lastTen;
        for (int i = 11; i >= 2; --i)
            lastTen << QStringLiteral("/m/%1.mkv").arg(i);
        QStringList twelve;
        for (int i = 1; i <= 12; ++i)
            twelve << QStringLiteral("/old/%1.mkv").arg(i);

        QTest::newRow("newest first") << QStringList{} << QStringList{"/m/a.mkv", "/m/b.mkv", "/m/c.mkv"}
                                      << QStringList{"/m/c.mkv", "/m/b.mkv", "/m/a.mkv"};
        QTest::newRow("again moves to the front") << QStringList{"/m/x.mkv"}
                                                  << QStringList{"/m/a.mkv", "/m/b.mkv", "/m/a.mkv"}
                                                  << QStringList{"/m/a.mkv", "/m/b.mkv", "/m/x.mkv"};
        QTest::newRow("eleventh pushes out the oldest") << QStringList{} << eleven << lastTen;
        QTest::newRow("web addresses are not listed")
            << QStringList{"/m/a.mkv"} << QStringList{"http://127.0.0.1:9/v.mp4", "https://127.0.0.1:9/w"}
            << QStringList{"/m/a.mkv"};
        QTest::newRow("a long stored list is trimmed")
            << twelve << QStringList{"/m/new.mkv"} << (QStringList{"/m/new.mkv"} + twelve.mid(0, 9));
    }

    void recentFiles()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, loads);
        if (!before.isEmpty()) {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("recent/files"), before);
        }
        MainWindowFixture fixture;
        for (const QString &path : loads)
            fixture.window()->onFileLoaded(path);
        QTEST(stored(QStringLiteral("recent/files")).toStringList(), "after");
    }

    void statisticsUnderTheMd5Key()
    {
        const QString path = QStringLiteral("/home/사용자/음악/아이유 - 밤편지.flac");
        const QString key = QStringLiteral("stats/cf7715d5ce71a5ff10b274b3d9896133");
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        {
            MainWindowFixture fixture;
            fixture.window()->onFileLoaded(path);
            fixture.window()->onFileLoaded(QStringLiteral("https://127.0.0.1:9/stream"));
            fixture.window()->onFileLoaded(path);
        }
        QSettings s = SettingsStores::player();
        s.sync();
        QCOMPARE(s.value(key + QStringLiteral("/count")).toInt(), 2);
        QCOMPARE(s.value(key + QStringLiteral("/path")).toString(), path);
        const QString last = s.value(key + QStringLiteral("/last_played")).toString();
        const QDateTime played = QDateTime::fromString(last, Qt::ISODate);
        QVERIFY2(played.isValid(), qPrintable(last));
        QVERIFY(played >= before && played <= QDateTime::currentDateTime().addSecs(1));
        s.beginGroup(QStringLiteral("stats"));
        QCOMPARE(s.childGroups(), QStringList{QStringLiteral("cf7715d5ce71a5ff10b274b3d9896133")});
    }

    void titleFollowsTheFile()
    {
        MainWindowFixture fixture;
        MainWindow *w = fixture.window();
        QCOMPARE(w->windowTitle(), QStringLiteral("푸레담솔"));
        w->onFileLoaded(QStringLiteral("/srv/음악/노래 01.flac"));
        QCOMPARE(w->windowTitle(), QStringLiteral("푸레담솔 — 노래 01.flac"));
        w->onPlaybackStopped();
        QCOMPARE(w->windowTitle(), QStringLiteral("푸레담솔"));
    }

    // ---- Window geometry ----------------------------------------------------------

    void geometryRules_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("writeBack");
        const QRect wide(0, 0, 1920, 1040);
        QTest::newRow("tiny saved size") << wide << QSize(300, 200) << QPoint(100, 100)
                                         << QRect(268, 145, 1382, 748) << true;
        QTest::newRow("nothing saved, small screen")
            << QRect(0, 0, 1280, 680) << QSize() << QPoint(-1, -1) << QRect(179, 69, 921, 540) << true;
        QTest::newRow("fits: kept") << wide << QSize(1000, 700) << QPoint(100, 50) << QRect(100, 50, 1000, 700)
                                    << false;
        QTest::newRow("exactly the minimum") << wide << QSize(800, 540) << QPoint(0, 0)
                                             << QRect(0, 0, 800, 540) << false;
        QTest::newRow("one pixel below the minimum") << wide << QSize(799, 540) << QPoint(0, 0)
                                                     << QRect(268, 145, 1382, 748) << true;
        QTest::newRow("negative x: centred") << wide << QSize(1000, 700) << QPoint(-1500, 200)
                                             << QRect(459, 169, 1000, 700) << false;
        QTest::newRow("negative y alone is kept") << wide << QSize(1000, 700) << QPoint(100, -50)
                                                  << QRect(100, -50, 1000, 700) << false;
        QTest::newRow("oversized") << wide << QSize(2500, 1200) << QPoint(0, 0) << QRect(268, 145, 1382, 748)
                                   << true;
        QTest::newRow("taller than the area") << wide << QSize(1000, 1041) << QPoint(0, 0)
                                              << QRect(268, 145, 1382, 748) << true;
        QTest::newRow("off the screen") << wide << QSize(1000, 700) << QPoint(3000, 100)
                                        << QRect(268, 145, 1382, 748) << true;
        QTest::newRow("empty size") << wide << QSize(0, 0) << QPoint(10, 10) << QRect(268, 145, 1382, 748)
                                    << true;
        QTest::newRow("area right of the origin") << QRect(1920, 0, 1280, 1024) << QSize() << QPoint(-1, -1)
                                                  << QRect(2099, 143, 921, 737) << true;
        QTest::newRow("tiny screen") << QRect(0, 0, 640, 480) << QSize(900, 600) << QPoint(0, 0)
                                     << QRect(-1, -1, 640, 480) << true;
        // Values near the int limits, as an edited settings file may hold: no
        // sum may wrap around into a rectangle that looks on-screen.
        const QRect fallback(268, 145, 1382, 748);
        QTest::newRow("x near the int limit") << wide << QSize(800, 540) << QPoint(2147483000, 0) << fallback
                                              << true;
        QTest::newRow("y near the int limit") << wide << QSize(800, 540) << QPoint(0, 2147483000) << fallback
                                              << true;
        QTest::newRow("both at the int limit") << wide << QSize(1000, 700) << QPoint(INT_MAX, INT_MAX)
                                               << fallback << true;
        QTest::newRow("y at the lowest int") << wide << QSize(1000, 700) << QPoint(10, INT_MIN) << fallback
                                             << true;
        QTest::newRow("x at the lowest int") << wide << QSize(1000, 700) << QPoint(INT_MIN, 10) << fallback
                                             << true;
        QTest::newRow("huge size") << wide << QSize(INT_MAX, INT_MAX) << QPoint(0, 0) << fallback << true;
        QTest::newRow("negative size") << wide << QSize(-1000, -700) << QPoint(0, 0) << fallback << true;
        QTest::newRow("far right, still in range") << wide << QSize(1000, 700) << QPoint(16000000, 0)
                                                   << fallback << true;
    }

    void geometryRules()
    {
        QFETCH(QRect, area);
        QFETCH(QSize, size);
        QFETCH(QPoint, pos);
        const MainWindow::RestoredGeometry g = MainWindow::restoredGeometry(area, size, pos);
        QTEST(g.rect, "expected");
        QTEST(g.writeBack, "writeBack");
    }

    void geometryOnTheRealScreen()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect area = screen->availableGeometry();
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("window/size"), QSize(300, 200));
            s.setValue(QStringLiteral("window/pos"), QPoint(40, 40));
        }
        const QRect fallback = MainWindow::restoredGeometry(area, QSize(300, 200), QPoint(40, 40)).rect;
        {
            MainWindowFixture fixture;
            QCOMPARE(fixture.window()->size(), fallback.size());
            // Replaced at once, before anything else is saved.
            QCOMPARE(stored(QStringLiteral("window/size")).toSize(), fallback.size());
            QCOMPARE(stored(QStringLiteral("window/pos")).toPoint(), fallback.topLeft());
        }

        // A geometry that fits is used as it is, and the close writes the
        // moved window back.
        const QRect fits(area.x() + 60, area.y() + 30, 900, 600);
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("window/size"), fits.size());
            s.setValue(QStringLiteral("window/pos"), fits.topLeft());
        }
        MainWindowFixture fixture;
        fixture.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window()));
        QCOMPARE(fixture.window()->geometry(), fits);
        fixture.window()->move(fits.topLeft() + QPoint(25, 15));
        QTRY_COMPARE(fixture.window()->pos(), fits.topLeft() + QPoint(25, 15));
        fixture.close();
        QCOMPARE(stored(QStringLiteral("window/pos")).toPoint(), fits.topLeft() + QPoint(25, 15));
        QCOMPARE(stored(QStringLiteral("window/size")).toSize(), fits.size());
    }

    // The settings file as an editor left it: the window opens where a first
    // run puts it, wholly on the screen, and the file is mended.
    void geometryFromAnEditedSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("window");
        QTest::newRow("x near the int limit") << QByteArray("pos=@Point(2147483000 0)\nsize=@Size(800 540)\n");
        QTest::newRow("y near the int limit") << QByteArray("pos=@Point(0 2147483000)\nsize=@Size(800 540)\n");
        QTest::newRow("lowest ints") << QByteArray("pos=@Point(-2147483648 -2147483648)\nsize=@Size(800 540)\n");
        QTest::newRow("huge size") << QByteArray("pos=@Point(0 0)\nsize=@Size(2147483647 2147483647)\n");
    }

    void geometryFromAnEditedSettingsFile()
    {
        QFETCH(QByteArray, window);
        const QString file = SettingsStores::player().fileName();
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        {
            QFile conf(file);
            QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
            conf.write("[general]\nremember_pos=false\n\n[window]\n" + window);
        }
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect area = screen->availableGeometry();
        const QRect expected = MainWindow::restoredGeometry(area, QSize(), QPoint(-1, -1)).rect;

        MainWindowFixture fixture;
        fixture.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window()));
        QCOMPARE(fixture.window()->geometry(), expected);
        QVERIFY(area.contains(fixture.window()->geometry()));
        QCOMPARE(stored(QStringLiteral("window/pos")).toPoint(), expected.topLeft());
        QCOMPARE(stored(QStringLiteral("window/size")).toSize(), expected.size());
    }

    void pinStateIsRestored()
    {
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("window/alwaysOnTop"), true);
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // ---- Volume -------------------------------------------------------------------

    void volumeSurvivesARestart()
    {
        {
            MainWindowFixture first;
            QVERIFY(first.showAndWaitReady());
            // The default store has no volume: libmpv starts at 100.
            QTRY_COMPARE(first.engine()->volume(), 100);
            first.engine()->setVolume(63);
            QTRY_COMPARE(first.engine()->volume(), 63);
            first.close();
        }
        QCOMPARE(stored(QStringLiteral("audio/volume")).toInt(), 63);

        MainWindowFixture second;
        auto *slider = second.window()->findChild<QSlider *>(QStringLiteral("volumeSlider"));
        QVERIFY(slider);
        QCOMPARE(slider->value(), 63);
        QVERIFY(second.showAndWaitReady());
        // Applied once the engine can take it, not only shown on the slider.
        QTRY_COMPARE(second.engine()->volume(), 63);
        QTRY_COMPARE(slider->value(), 63);
        second.close();
        QCOMPARE(stored(QStringLiteral("audio/volume")).toInt(), 63);
    }

    void windowWithoutEngineKeepsTheVolume()
    {
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/volume"), 47);
        }
        {
            MainWindowFixture fixture; // never shown: the engine never starts
            fixture.close();
        }
        QCOMPARE(stored(QStringLiteral("audio/volume")).toInt(), 47);
    }

    // ---- Taskbar progress ------------------------------------------------------

    void taskbarThrottle()
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            QSKIP("no session bus (the suite runs under dbus-run-session)");
        QDBusConnection listener = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                 QStringLiteral("launcher-dock"));
        const auto done = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("launcher-dock")); });
        Dock dock;
        dock.sender = session.baseService();
        QVERIFY(listener.connect(QString(), QString(), TaskbarProgress::interfaceName(), QStringLiteral("Update"),
                                 &dock, SLOT(onUpdate(QString, QVariantMap, QDBusMessage))));

        qint64 now = 1000;
        MainWindowFixture fixture;
        MainWindow *w = fixture.window();
        w->setTaskbarClock([&now] { return now; });
        const auto at = [&now](qint64 ms) { now = ms; };
        // The dock's match rule reaches the bus on its own schedule: a stop
        // (never throttled) is sent until the dock hears it; those probes go.
        at(0);
        QTRY_VERIFY_WITH_TIMEOUT((w->onPlaybackStopped(), !dock.updates.isEmpty()), quenlark::test::kEventPatienceMs);
        dock.updates.clear();
        w->onDurationChanged(100.0);

        at(1000); w->onPositionChanged(10.0);   // first update: sent
        at(1100); w->onPositionChanged(11.0);   // 100 ms later: dropped
        at(1249); w->onPositionChanged(12.0);   // 249 ms: dropped
        at(1250); w->onPositionChanged(13.0);   // 250 ms: sent
        at(1260); w->onPlaybackPaused();        // pause always goes through (at 13 s)
        at(1300); w->onPositionChanged(14.0);   // 40 ms after the pause: dropped
        at(1510); w->onPositionChanged(15.0);   // sent
        at(1520); w->onDurationChanged(0.0);
        w->onPositionChanged(16.0);             // unknown duration: never dropped, no bar
        at(1530); w->onPlaybackStopped();       // stop clears and restarts the throttle
        w->onDurationChanged(100.0);
        at(1600); w->onPositionChanged(20.0);   // 70 ms after the stop: dropped
        at(1790); w->onPositionChanged(21.0);   // sent, and the last one

        const QList<QPair<bool, double>> expected{{true, 0.10}, {true, 0.13}, {true, 0.13}, {true, 0.15},
                                                  {false, 0.0},  {false, 0.0},  {true, 0.21}};
        QTRY_VERIFY(!dock.updates.isEmpty() && dock.updates.last() == qMakePair(true, 0.21));
        while (!dock.updates.isEmpty() && !dock.updates.first().first)
            dock.updates.removeFirst(); // late probes; the sequence starts with a bar
        QCOMPARE(dock.updates, expected);

        // Closing leaves no bar on the launcher entry.
        fixture.close();
        QTRY_COMPARE(dock.updates.size(), expected.size() + 1);
        QCOMPARE(dock.updates.last().first, false);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowHistory)
#include "tst_mainwindowhistory.moc"
