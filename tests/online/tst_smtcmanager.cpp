// The desktop's media controls as MPRIS clients see them, on a private bus:
// buttons called through D-Bus and playerctl become the request signals, status
// and track read back with one change signal each, the position clamp, jumps,
// the cover picture's private file, what was told before attachment shown on
// attaching, one name per process.
#include "online/SMTCManager.h"
#include "platform/MprisService.h"
#include "platform/RuntimeDir.h"
#include "support/InstanceChild.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using quenlark::test::InstanceChild;
using quenlark::test::LogCapture;
using quenlark::test::PrivateBus;

namespace {

// One bound, 20 s, serves every wait in the file: D-Bus replies, signal spies, QTRY loops, the
// name poll in attach and the playerctl start and finish.
constexpr int kWaitMs = 20000;
// Used both as the interface for GetAll calls and as the interface of the PropertiesChanged signal
// the Listener matches.
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Waits for a call's answer while the event loop runs: the player answering
// it lives on this same thread.
QDBusMessage answerTo(const QDBusPendingCall &call)
{
    // If the reply is already in, it is returned at once; otherwise the spy's wait spins the event
    // loop, which is what lets the same-thread player handle the call. After at most kWaitMs the
    // watcher's current reply is returned, and callers judge it by its type.
    QDBusPendingCallWatcher watcher(call);
    if (!watcher.isFinished()) {
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        finished.wait(kWaitMs);
    }
    return watcher.reply();
}

// An a{sv} read from a bus message arrives as a QDBusArgument and must be demarshalled with
// qdbus_cast; a value that is already a map goes through toMap. Nested maps such as Metadata
// inside a GetAll reply stay marshalled, so callers apply this twice.
QVariantMap asMap(const QVariant &value)
{
    return value.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(value) : value.toMap();
}

// One changed-properties announcement as a client receives it.
struct Change
{
    // The unique connection name of the emitter, taken from message.service(), which tests compare
    // with Controls::uniqueName rather than the well-known MPRIS name.
    QString sender;
    QString interface;
    QVariantMap changed;
    QStringList invalidated;
};

// Records every announcement and Seeked signal in arrival order, so tests can check counts and
// pick a change by its index.
class Listener : public QObject
{
    Q_OBJECT
public:
    QList<Change> changes;
    QList<qlonglong> seeks;

public Q_SLOTS:
    // Metadata is demarshalled here so tests can compare it with toMap(); every other property is
    // stored as it came.
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated,
                             const QDBusMessage &message)
    {
        QVariantMap values;
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            values.insert(it.key(), it.key() == QLatin1String("Metadata") ? QVariant(asMap(it.value())) : it.value());
        changes.append({message.service(), interface, values, invalidated});
    }
    // Seeked positions arrive in microseconds, the unit the tests expect, for example 10000000 for
    // 10 s.
    void onSeeked(qlonglong position) { seeks.append(position); }
};

// A client connection of its own on the private bus.
class Client
{
public:
    // The fixed connection name "client" means only one Client can exist at a time; the destructor
    // drops the connection by that same name.
    explicit Client(const QString &address)
        : bus(QDBusConnection::connectToBus(address, QStringLiteral("client")))
    {
    }
    ~Client() { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

    // Every call goes to the MPRIS object path; it is sent asynchronously with kWaitMs as its
    // timeout and awaited through answerTo so the in-process player can answer.
    QDBusMessage call(const QString &service, const QString &interface, const QString &method,
                      const QVariantList &arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, MprisService::objectPath(), interface, method);
        message.setArguments(arguments);
        return answerTo(bus.asyncCall(message, kWaitMs));
    }

    // GetAll answers with one a{sv}; an error reply has no arguments, so value(0) is an invalid
    // variant and the result is an empty map.
    QVariantMap properties(const QString &service, const QString &interface) const
    {
        const QDBusMessage reply = call(service, kPropertiesInterface, QStringLiteral("GetAll"), {interface});
        return asMap(reply.arguments().value(0));
    }

    // Metadata is nested inside the GetAll map and would otherwise stay a QDBusArgument, so it is
    // demarshalled a second time here.
    QVariantMap player(const QString &service) const
    {
        QVariantMap values = properties(service, MprisService::playerInterface());
        values.insert(QStringLiteral("Metadata"), asMap(values.value(QStringLiteral("Metadata"))));
        return values;
    }

    // Asks the bus daemon itself. An error or timed-out reply carries no arguments, so the answer
    // then reads as false.
    bool hasOwner(const QString &name) const
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        return answerTo(bus.asyncCall(message << name)).arguments().value(0).toBool();
    }

    // Listens to the player's announcements. The round trip afterwards makes
    // sure the bus has the match rule before anything is announced.
    void listen(Listener *listener)
    {
        // An empty service string matches any sender, so announcements from any connection are
        // recorded; this is why tests check Change::sender.
        const QString path = MprisService::objectPath();
        QVERIFY(bus.connect(QString(), path, kPropertiesInterface, QStringLiteral("PropertiesChanged"), listener,
                            SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage))));
        QVERIFY(bus.connect(QString(), path, MprisService::playerInterface(), QStringLiteral("Seeked"), listener,
                            SLOT(onSeeked(qlonglong))));
        // A round trip to the daemon that is processed after the AddMatch calls above.
        QVERIFY(hasOwner(QStringLiteral("org.freedesktop.DBus")));
    }

    // Public so initTestCase can check that the connection came up.
    QDBusConnection bus;
};

// A player's controls on a connection of their own, attached and named.
class Controls
{
public:
    // Members are initialised in declaration order, so connectionName_ must stay declared before
    // bus_, which is built from it. The counter gives each instance a fresh name (player-1,
    // player-2, and so on), so no test reuses a connection cached under an earlier name.
    explicit Controls(const QString &address)
        : connectionName_(QStringLiteral("player-%1").arg(++count_))
        , bus_(QDBusConnection::connectToBus(address, connectionName_))
        , smtc(std::make_unique<SMTCManager>(bus_))
    {
    }
    // The manager is destroyed first so it can release its name while its connection is still
    // open; only then is the connection closed.
    ~Controls()
    {
        smtc.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
    }

    // The unique name lets a test address the controls before, or without, the well-known name
    // being owned.
    QString uniqueName() const { return bus_.baseService(); }
    QDBusConnection bus() const { return bus_; }

private:
    // An inline static that is never reset, so connection names stay distinct across the whole
    // test run.
    static inline int count_ = 0;
    QString connectionName_;
    QDBusConnection bus_;

public:
    // Public and owned through unique_ptr so a test can destroy the manager and build another on
    // the same connection.
    std::unique_ptr<SMTCManager> smtc;
};

// The well-known name is derived from the process id; the child process's name is derived from its
// own pid.
QString ownName()
{
    return MprisService::serviceNameFor(QCoreApplication::applicationPid());
}

// The default 64×48 size is what coverArtIsAPrivateFileReplacedAndRemoved expects to find in the
// written file.
QPixmap filled(const QColor &color, const QSize &size = QSize(64, 48))
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

// Only files with the cover prefix are counted, so the tests can assert that nothing is left in
// the runtime directory once no cover is current.
QStringList artFiles()
{
    return QDir(RuntimeDir::path()).entryList({QStringLiteral("quenlark_smtc_art*")}, QDir::Files);
}

// Without an mpris:artUrl entry this gives an empty path. QImage of that is null, and its
// pixelColor is the invalid QColor() that the no-cover cases compare against.
QString artPath(const QVariantMap &metadata)
{
    return QUrl(metadata.value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile();
}

} // namespace

// One private bus and one Client serve every test; each test builds its own Controls, and cleanup
// waits for the name to be released between tests.
class TestSMTCManager : public QObject
{
    Q_OBJECT

    PrivateBus bus_;
    std::unique_ptr<Client> client_;

    // Attaches and waits until the bus knows the name.
    bool attach(Controls &controls)
    {
        // Any non-zero WId works here, since zero is refused. Name acquisition finishes later than
        // initialize returns, so the loop polls NameHasOwner every 5 ms and gives up at the
        // deadline.
        if (!controls.smtc->initialize(WId(1)))
            return false;
        QDeadlineTimer deadline(kWaitMs);
        while (!client_->hasOwner(ownName())) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    // Runs playerctl against the private bus while this thread keeps serving
    // the player; the trimmed output, or a failure.
    QString playerctl(const QStringList &arguments, bool *ok)
    {
        // Overriding DBUS_SESSION_BUS_ADDRESS points playerctl at the private bus rather than the
        // user's session.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        process.setProcessEnvironment(env);
        // The spy exists before start, and finished.size() is checked first, because a short run
        // can finish during waitForStarted. Waiting on the spy spins the event loop, while
        // waitForFinished would not.
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QStringLiteral("playerctl"), arguments);
        *ok = process.waitForStarted(kWaitMs) && (finished.size() > 0 || finished.wait(kWaitMs))
              && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        // On failure, stderr is logged so the failing command can be diagnosed, and stdout is
        // still returned to the caller.
        if (!*ok)
            qWarning() << "playerctl" << arguments << process.readAllStandardError();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without a dbus-daemon the whole test case is skipped rather than failed.
        if (!bus_.start())
            QSKIP("no dbus-daemon to run a private bus");
        client_ = std::make_unique<Client>(bus_.address());
        QVERIFY(client_->bus.isConnected());
    }

    void cleanupTestCase() { client_.reset(); }

    // After every test, waits until nobody owns this process's name; otherwise the next attach
    // could see a stale owner and return before its own manager holds the name.
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(!client_->hasOwner(ownName()), kWaitMs); }

    void attachingNeedsAWindowAndABus()
    {
        Controls controls(bus_.address());
        // A zero window id is refused even when the bus is connected.
        QVERIFY(!controls.smtc->initialize(WId(0)));
        QVERIFY(!controls.smtc->isInitialized());

        // The capture spans the unconnected manager's whole life, so the expected count covers
        // initialize and both later updates.
        LogCapture log;
        const QString none = QStringLiteral("no-bus");
        {
            // Connecting to a path that does not exist yields a connection that is not connected.
            // It is named so it can be dropped once the manager's scope has ended.
            SMTCManager unconnected(QDBusConnection::connectToBus(
                QStringLiteral("unix:path=/nonexistent/quenlark-test-bus"), none));
            QVERIFY(!unconnected.initialize(WId(1)));
            QVERIFY(!unconnected.isInitialized());
            unconnected.setPlaying(true); // inert, must not crash
            // A cover passed to the unconnected manager must not produce a file, which is checked
            // below.
            unconnected.updateMetadata(QStringLiteral("t"), QString(), QString(), filled(Qt::red));
        }
        QDBusConnection::disconnectFromBus(none);
        // Exactly one such message is expected, though the manager was initialised once and then
        // updated twice.
        QCOMPARE(log.count(QStringLiteral("[SMTC] D-Bus 세션 버스에 연결할 수 없습니다")), 1);
        QVERIFY(!client_->hasOwner(ownName()));
        QVERIFY(artFiles().isEmpty());
    }

    // A file opened at start plays before the controls are attached: what
    // playback told them by then is what they show once they are, and nothing
    // reaches the bus or the disk before.
    void whatWasToldBeforeAttachingIsShownOnAttach_data()
    {
        // The rows cover nothing told, a track without a cover, and a track whose picture has to
        // be written before the metadata is ready.
        QTest::addColumn<bool>("told");
        QTest::addColumn<bool>("withCover");
        QTest::newRow("nothing told") << false << false;
        QTest::newRow("track without a cover") << true << false;
        QTest::newRow("track with a cover") << true << true;
    }

    void whatWasToldBeforeAttachingIsShownOnAttach()
    {
        QFETCH(bool, told);
        QFETCH(bool, withCover);
        Controls controls(bus_.address());
        SMTCManager &smtc = *controls.smtc;
        // The spy must stay empty: the early Next call is answered with an error, and no button is
        // pressed after attaching.
        QSignalSpy next(&smtc, &SMTCManager::nextRequested);
        if (told) {
            smtc.setPlaying(true);
            smtc.updateMetadata(QStringLiteral("Early"), QStringLiteral("Artist"), QStringLiteral("Album"),
                                withCover ? filled(Qt::red) : QPixmap());
        }
        // The timeline is stored while detached; the getters return the raw seconds given.
        smtc.updateTimeline(30.0, 100.0);
        QCOMPARE(smtc.lastPosition(), 30.0);
        QCOMPARE(smtc.lastDuration(), 100.0);
        QVERIFY(!client_->hasOwner(ownName()));
        // Addressed by unique name because no well-known name exists yet; with nothing registered
        // the bus answers with an error message.
        const QDBusMessage unanswered = client_->call(controls.uniqueName(), MprisService::playerInterface(),
                                                      QStringLiteral("Next"));
        QCOMPARE(unanswered.type(), QDBusMessage::ErrorMessage);
        QVERIFY(artFiles().isEmpty());

        QVERIFY(attach(controls));
        // The status is read at once, while the metadata may still lack its cover.
        QVariantMap player = client_->player(ownName());
        QCOMPARE(player.value(QStringLiteral("PlaybackStatus")).toString(),
                 told ? QStringLiteral("Playing") : QStringLiteral("Stopped"));
        if (withCover) // the metadata waits for its picture
            QTRY_VERIFY_WITH_TIMEOUT(
                (player = client_->player(ownName())).value(QStringLiteral("Metadata")).toMap().contains(
                    QStringLiteral("mpris:artUrl")),
                kWaitMs);
        const QVariantMap metadata = player.value(QStringLiteral("Metadata")).toMap();
        const QString trackId = metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
        // The placeholder track id appears exactly when no track was given.
        QCOMPARE(trackId == MprisService::noTrackId(), !told);
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), told ? QStringLiteral("Early") : QString());
        QCOMPARE(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
                 told ? QStringList{QStringLiteral("Artist")} : QStringList());
        QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(), told ? QStringLiteral("Album") : QString());
        // With no cover, artPath is empty and the null image yields an invalid QColor, which
        // matches QColor().
        QCOMPARE(QImage(artPath(metadata)).pixelColor(5, 5), withCover ? QColor(Qt::red) : QColor());
        QCOMPARE(artFiles().size(), withCover ? 1 : 0);
        // The timeline stored before attaching is what the controls start with.
        QCOMPARE(player.value(QStringLiteral("Position")).toLongLong(), 30000000);
        QCOMPARE(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 100000000);
        QCOMPARE(next.size(), 0);
    }

    // expected names the single request the call should raise, or is empty when the call must
    // raise none.
    void buttonsBecomeRequests_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected"); // empty: no request
        const QString player = MprisService::playerInterface();
        const QString root = MprisService::rootInterface();
        // The status column is set before the call; PlayPause turns into pause only while Playing,
        // and into play while Paused or Stopped.
        QTest::newRow("Next") << player << "Next" << QVariantList() << "Playing" << "next";
        QTest::newRow("Previous") << player << "Previous" << QVariantList() << "Playing" << "previous";
        QTest::newRow("Play") << player << "Play" << QVariantList() << "Paused" << "play";
        QTest::newRow("Pause") << player << "Pause" << QVariantList() << "Playing" << "pause";
        QTest::newRow("Stop") << player << "Stop" << QVariantList() << "Playing" << "stop";
        QTest::newRow("PlayPause while playing") << player << "PlayPause" << QVariantList() << "Playing" << "pause";
        QTest::newRow("PlayPause while paused") << player << "PlayPause" << QVariantList() << "Paused" << "play";
        QTest::newRow("PlayPause while stopped") << player << "PlayPause" << QVariantList() << "Stopped" << "play";
        // What the controls do not offer is answered and does nothing.
        QTest::newRow("Seek") << player << "Seek" << QVariantList{qlonglong(5000000)} << "Playing" << "";
        QTest::newRow("SetPosition") << player << "SetPosition"
                                     << QVariantList{QVariant::fromValue(QDBusObjectPath(MprisService::noTrackId())),
                                                     qlonglong(0)}
                                     << "Playing" << "";
        QTest::newRow("OpenUri") << player << "OpenUri" << QVariantList{QStringLiteral("file:///tmp/x.mp3")}
                                 << "Playing" << "";
        QTest::newRow("Raise") << root << "Raise" << QVariantList() << "Playing" << "";
        QTest::newRow("Quit") << root << "Quit" << QVariantList() << "Playing" << "";
    }

    void buttonsBecomeRequests()
    {
        QFETCH(QString, interface);
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, status);
        QFETCH(QString, expected);
        Controls controls(bus_.address());
        SMTCManager &smtc = *controls.smtc;
        QVERIFY(attach(controls));
        // Stopped is reached through setStopped; the other two statuses go through setPlaying.
        if (status == QLatin1String("Stopped"))
            smtc.setStopped();
        else
            smtc.setPlaying(status == QLatin1String("Playing"));

        QStringList requests;
        QList<QThread *> threads;
        // Each slot records its request name and the thread it ran on. The name is a string
        // literal, so capturing the pointer is safe for the test's length.
        const auto record = [&](const char *name) {
            return [&requests, &threads, name] {
                requests.append(QString::fromLatin1(name));
                threads.append(QThread::currentThread());
            };
        };
        connect(&smtc, &SMTCManager::playRequested, this, record("play"));
        connect(&smtc, &SMTCManager::pauseRequested, this, record("pause"));
        connect(&smtc, &SMTCManager::stopRequested, this, record("stop"));
        connect(&smtc, &SMTCManager::nextRequested, this, record("next"));
        connect(&smtc, &SMTCManager::previousRequested, this, record("previous"));
        QSignalSpy seeks(&smtc, &SMTCManager::seekRequested);

        // Any interface and method in the table must be answered with a reply, not an error.
        QCOMPARE(client_->call(ownName(), interface, method, arguments).type(), QDBusMessage::ReplyMessage);
        // Requests come in call order: the closing Stop shows that nothing
        // else is still on its way.
        QCOMPARE(client_->call(ownName(), MprisService::playerInterface(), QStringLiteral("Stop")).type(),
                 QDBusMessage::ReplyMessage);
        // For the Seek row wanted is just stop; for the Next row it is next, then stop.
        QStringList wanted;
        if (!expected.isEmpty())
            wanted << expected;
        wanted << QStringLiteral("stop");
        QTRY_COMPARE_WITH_TIMEOUT(requests.size(), wanted.size(), kWaitMs);
        QCOMPARE(requests, wanted);
        // Only the first request's thread is checked, and it must be the application's main
        // thread.
        QCOMPARE(threads.value(0), qApp->thread());
        QCOMPARE(seeks.size(), 0);
    }

    void playerctlDrivesAndReads()
    {
        // A missing playerctl fails the test instead of skipping it.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty(),
                 "playerctl is installed by scripts/setup.sh");
        Controls controls(bus_.address());
        SMTCManager &smtc = *controls.smtc;
        QVERIFY(attach(controls));
        // 30 s into 200 s, so playerctl should report a length of 200000000 µs and a position of
        // 30.
        smtc.updateTimeline(30.0, 200.0);
        smtc.updateMetadata(QStringLiteral("밤의 노래"), QStringLiteral("가수"), QStringLiteral("음반"), QPixmap());
        smtc.setPlaying(false); // playerctl moves the position on by itself while playing

        // playerctl names players by the part after the MPRIS prefix, so the prefix is cut off.
        const QString player = ownName().mid(QStringLiteral("org.mpris.MediaPlayer2.").size());
        bool ok = false;
        // -l lists every player on the bus, one per line.
        QVERIFY(playerctl({QStringLiteral("-l")}, &ok).split(QLatin1Char('\n')).contains(player));
        QVERIFY(ok);
        const QStringList p{QStringLiteral("-p"), player};
        QCOMPARE(playerctl(p + QStringList{QStringLiteral("status")}, &ok), QStringLiteral("Paused"));
        QVERIFY(ok);
        QCOMPARE(playerctl(p + QStringList{QStringLiteral("metadata"), QStringLiteral("--format"),
                                           QStringLiteral("{{title}}|{{artist}}|{{album}}|{{mpris:length}}")},
                           &ok),
                 QStringLiteral("밤의 노래|가수|음반|200000000"));
        QVERIFY(ok);
        // playerctl prints the position in seconds, so 30000000 µs reads back as 30.
        QCOMPARE(playerctl(p + QStringList{QStringLiteral("position")}, &ok).toDouble(), 30.0);
        QVERIFY(ok);
        smtc.setPlaying(true);
        QCOMPARE(playerctl(p + QStringList{QStringLiteral("status")}, &ok), QStringLiteral("Playing"));
        QVERIFY(ok);

        QStringList requests;
        connect(&smtc, &SMTCManager::playRequested, this, [&] { requests << QStringLiteral("play"); });
        connect(&smtc, &SMTCManager::pauseRequested, this, [&] { requests << QStringLiteral("pause"); });
        connect(&smtc, &SMTCManager::stopRequested, this, [&] { requests << QStringLiteral("stop"); });
        connect(&smtc, &SMTCManager::nextRequested, this, [&] { requests << QStringLiteral("next"); });
        // Each playerctl command paired with the request it must raise. The requests do not change
        // the status by themselves, so play-pause after stop still finds Playing and asks to
        // pause.
        const QList<QPair<QString, QString>> steps{{QStringLiteral("next"), QStringLiteral("next")},
                                                   {QStringLiteral("stop"), QStringLiteral("stop")},
                                                   {QStringLiteral("play-pause"), QStringLiteral("pause")}};
        for (const auto &[command, request] : steps) {
            // Cleared per step so each step's list holds only the request raised by its own
            // command.
            requests.clear();
            playerctl(p + QStringList{command}, &ok);
            QVERIFY2(ok, qPrintable(command));
            QTRY_COMPARE_WITH_TIMEOUT(requests, QStringList{request}, kWaitMs);
        }
        // Once Paused, the same play-pause command must raise play instead.
        smtc.setPlaying(false);
        QCOMPARE(playerctl(p + QStringList{QStringLiteral("status")}, &ok), QStringLiteral("Paused"));
        requests.clear();
        playerctl(p + QStringList{QStringLiteral("play-pause")}, &ok);
        QVERIFY(ok);
        QTRY_COMPARE_WITH_TIMEOUT(requests, QStringList{QStringLiteral("play")}, kWaitMs);
    }

    void statusAndTrackReadBackWithOneAnnouncementEach()
    {
        Controls controls(bus_.address());
        SMTCManager &smtc = *controls.smtc;
        QVERIFY(attach(controls));
        Listener listener;
        client_->listen(&listener);

        // Expected announcements are: the track, Playing, the track again with its length, Paused,
        // Stopped. The repeated status, the unknown length, the position-only update and the
        // second setStopped add none.
        smtc.updateMetadata(QStringLiteral("제목"), QStringLiteral("아티스트"), QStringLiteral("앨범"), QPixmap());
        smtc.setPlaying(true);
        smtc.setPlaying(true);          // no change
        smtc.updateTimeline(1.0, 0.0);  // length still unknown
        smtc.updateTimeline(5.0, 100.0);
        smtc.updateTimeline(5.2, 100.0); // the position alone is never announced
        smtc.setPlaying(false);
        smtc.setStopped();
        smtc.setStopped();

        // Waits for at least five and then demands exactly five, so an extra change already
        // delivered fails the test.
        QTRY_VERIFY_WITH_TIMEOUT(listener.changes.size() >= 5, kWaitMs);
        QCOMPARE(listener.changes.size(), 5);
        for (const Change &change : std::as_const(listener.changes)) {
            QCOMPARE(change.sender, controls.uniqueName());
            QCOMPARE(change.interface, MprisService::playerInterface());
            // Each announcement carries a single property and invalidates none.
            QCOMPARE(change.changed.size(), 1);
            QVERIFY(change.invalidated.isEmpty());
        }
        // The first track has a real id and no length, because the duration was still 0.
        const QVariantMap track = listener.changes.at(0).changed.value(QStringLiteral("Metadata")).toMap();
        QCOMPARE(track.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("제목"));
        QCOMPARE(track.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("아티스트")});
        QCOMPARE(track.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("앨범"));
        const QString trackId = track.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
        QVERIFY(!trackId.isEmpty());
        QVERIFY(trackId != MprisService::noTrackId());
        QVERIFY(!track.contains(QStringLiteral("mpris:length")));
        QCOMPARE(listener.changes.at(1).changed.value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Playing"));
        // Learning the length re-announces the metadata with the same track id, so it counts as
        // the same track.
        const QVariantMap timed = listener.changes.at(2).changed.value(QStringLiteral("Metadata")).toMap();
        QCOMPARE(timed.value(QStringLiteral("mpris:length")).toLongLong(), 100000000);
        QCOMPARE(timed.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), trackId);
        QCOMPARE(listener.changes.at(3).changed.value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Paused"));
        QCOMPARE(listener.changes.at(4).changed.value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));

        // The Position read back is 5.2 s as 5200000 µs, though it was never announced. CanSeek is
        // false, in line with Seek and SetPosition raising nothing.
        const QVariantMap player = client_->player(ownName());
        QCOMPARE(player.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
        QCOMPARE(player.value(QStringLiteral("Metadata")).toMap(), timed);
        QCOMPARE(player.value(QStringLiteral("Position")).toLongLong(), 5200000);
        QCOMPARE(player.value(QStringLiteral("CanSeek")).toBool(), false);
        QCOMPARE(player.value(QStringLiteral("CanControl")).toBool(), true);
        QCOMPARE(player.value(QStringLiteral("Rate")).toDouble(), 1.0);
        const QVariantMap root = client_->properties(ownName(), MprisService::rootInterface());
        QVERIFY(!root.value(QStringLiteral("Identity")).toString().isEmpty());
        QCOMPARE(root.value(QStringLiteral("DesktopEntry")).toString(), QStringLiteral("quenlark"));

        // The next track gets an id of its own.
        smtc.updateMetadata(QStringLiteral("다음"), QString(), QString(), QPixmap());
        // A sixth change for the new title, with a new track id and no xesam:artist key, since the
        // artist was empty.
        QTRY_COMPARE_WITH_TIMEOUT(listener.changes.size(), 6, kWaitMs);
        const QVariantMap next = listener.changes.at(5).changed.value(QStringLiteral("Metadata")).toMap();
        QVERIFY(next.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path() != trackId);
        QVERIFY(!next.contains(QStringLiteral("xesam:artist")));
    }

    void timelineIsClamped_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<qlonglong>("shownPosition");
        QTest::addColumn<qlonglong>("shownLength"); // 0: no length
        // Position is shown as 0 when it lies outside [0, duration] or the duration is not
        // positive; length is shown only for a positive duration. Microseconds are truncated, not
        // rounded: 12.3456789 s becomes 12345678 and 61.0000009 s becomes 61000000.
        QTest::newRow("before the start") << -3.0 << 100.0 << 0LL << 100000000LL;
        QTest::newRow("past the end") << 120.0 << 100.0 << 0LL << 100000000LL;
        QTest::newRow("negative duration") << 50.0 << -1.0 << 0LL << 0LL;
        QTest::newRow("unknown duration") << 50.0 << 0.0 << 0LL << 0LL;
        QTest::newRow("inside") << 50.0 << 100.0 << 50000000LL << 100000000LL;
        QTest::newRow("at the end") << 100.0 << 100.0 << 100000000LL << 100000000LL;
        QTest::newRow("truncated to microseconds") << 12.3456789 << 61.0000009 << 12345678LL << 61000000LL;
    }

    void timelineIsClamped()
    {
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(qlonglong, shownPosition);
        QFETCH(qlonglong, shownLength);
        Controls controls(bus_.address());
        QVERIFY(attach(controls));
        controls.smtc->updateTimeline(position, duration);
        // The getters keep the raw, unclamped values; only what is shown on the bus is clamped.
        QCOMPARE(controls.smtc->lastPosition(), position);
        QCOMPARE(controls.smtc->lastDuration(), duration);

        const QVariantMap player = client_->player(ownName());
        QCOMPARE(player.value(QStringLiteral("Position")).toLongLong(), shownPosition);
        const QVariantMap metadata = player.value(QStringLiteral("Metadata")).toMap();
        // The key is present exactly when a positive length is expected, and it reads as the 0
        // default otherwise.
        QCOMPARE(metadata.contains(QStringLiteral("mpris:length")), shownLength > 0);
        QCOMPARE(metadata.value(QStringLiteral("mpris:length"), 0LL).toLongLong(), shownLength);
    }

    void jumpsAreAnnouncedAsSeeks()
    {
        Controls controls(bus_.address());
        SMTCManager &smtc = *controls.smtc;
        QVERIFY(attach(controls));
        Listener listener;
        client_->listen(&listener);

        // Expected Seeked values are 10, 40, 5 and 0 s in µs. The 0.1 s frame step while paused
        // and the 0.05 s move while playing are not treated as jumps.
        smtc.setPlaying(false);
        smtc.updateTimeline(10.0, 100.0);  // from 0 while paused: a jump
        smtc.updateTimeline(10.1, 100.0);  // a frame step, not a jump
        smtc.updateTimeline(40.0, 100.0);  // a seek while paused
        smtc.setPlaying(true);
        smtc.updateTimeline(40.05, 100.0); // steady playback
        smtc.updateTimeline(5.0, 100.0);   // a seek back while playing
        smtc.updateTimeline(-1.0, 100.0);  // shown as 0: a jump again
        QTRY_VERIFY_WITH_TIMEOUT(listener.seeks.size() >= 4, kWaitMs);
        // The list is compared whole, so an extra Seeked already recorded fails the test.
        QCOMPARE(listener.seeks, (QList<qlonglong>{10000000, 40000000, 5000000, 0}));
    }

    void coverArtIsAPrivateFileReplacedAndRemoved()
    {
        // Held through a pointer so the controls can be destroyed while a cover is still being
        // written.
        auto controls = std::make_unique<Controls>(bus_.address());
        SMTCManager &smtc = *controls->smtc;
        QVERIFY(attach(*controls));
        Listener listener;
        client_->listen(&listener);
        // Returns the demarshalled Metadata of the change at index; it assumes that change carries
        // Metadata.
        const auto metadataAt = [&listener](int index) {
            return listener.changes.at(index).changed.value(QStringLiteral("Metadata")).toMap();
        };

        smtc.updateMetadata(QStringLiteral("One"), QString(), QString(), filled(Qt::red));
        QTRY_COMPARE_WITH_TIMEOUT(listener.changes.size(), 1, kWaitMs);
        const QVariantMap one = metadataAt(0);
        QCOMPARE(one.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("One"));
        const QString first = artPath(one);
        QVERIFY2(QFileInfo(first).isFile(), qPrintable(first));
        QCOMPARE(QFileInfo(first).absolutePath(), RuntimeDir::path());
        // Both the cover file and the runtime directory must belong to the effective user and have
        // no group or other permission bits.
        for (const QString &path : {first, RuntimeDir::path()}) {
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
            QCOMPARE(status.st_uid, ::geteuid());
            QCOMPARE(status.st_mode & 0077, 0u); // nobody else may read or enter
        }
        QImage picture(first);
        // The file keeps the pixmap's 64×48 size.
        QCOMPARE(picture.size(), QSize(64, 48));
        QCOMPARE(picture.pixelColor(5, 5), QColor(Qt::red));

        // The second cover gets a new path, and by the time its change is seen the first file is
        // gone.
        smtc.updateMetadata(QStringLiteral("Two"), QString(), QString(), filled(Qt::blue, QSize(32, 32)));
        QTRY_COMPARE_WITH_TIMEOUT(listener.changes.size(), 2, kWaitMs);
        const QString second = artPath(metadataAt(1));
        QVERIFY(second != first);
        QVERIFY(!QFile::exists(first));
        QCOMPARE(QImage(second).pixelColor(5, 5), QColor(Qt::blue));

        // A track without a cover shows none: not the one before it.
        smtc.updateMetadata(QStringLiteral("Three"), QString(), QString(), QPixmap());
        // Changing to a track without a cover removes the previous file and leaves no art file at
        // all.
        QTRY_COMPARE_WITH_TIMEOUT(listener.changes.size(), 3, kWaitMs);
        QCOMPARE(metadataAt(2).value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Three"));
        QVERIFY(!metadataAt(2).contains(QStringLiteral("mpris:artUrl")));
        QVERIFY(!QFile::exists(second));
        QVERIFY(artFiles().isEmpty());

        // A track that follows one whose cover is still being written gets its
        // own (here none), in one change, and the other picture is not kept.
        smtc.updateMetadata(QStringLiteral("Four"), QString(), QString(), filled(Qt::green));
        smtc.updateMetadata(QStringLiteral("Five"), QString(), QString(), QPixmap());
        smtc.updateMetadata(QStringLiteral("Six"), QString(), QString(), filled(Qt::blue));
        QTRY_COMPARE_WITH_TIMEOUT(listener.changes.size(), 5, kWaitMs);
        QCOMPARE(metadataAt(3).value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Five"));
        QVERIFY(!metadataAt(3).contains(QStringLiteral("mpris:artUrl")));
        QCOMPARE(metadataAt(4).value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Six"));
        const QString fifth = artPath(metadataAt(4));
        QCOMPARE(QImage(fifth).pixelColor(5, 5), QColor(Qt::blue));
        // Polled because the dropped picture may finish writing after Six is announced; in the end
        // only Six's file may remain.
        QTRY_COMPARE_WITH_TIMEOUT(artFiles().size(), 1, kWaitMs);

        // A cover still being written when the controls go leaves nothing behind.
        smtc.updateMetadata(QStringLiteral("Seven"), QString(), QString(), filled(Qt::yellow, QSize(2000, 2000)));
        controls.reset();
        // The current cover file is already gone when destruction returns.
        QVERIFY(!QFile::exists(fifth));
        // Waits for the pool's workers to finish, then checks that the interrupted write left no
        // file behind.
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0, kWaitMs);
        QVERIFY2(artFiles().isEmpty(), qPrintable(artFiles().join(QLatin1Char(' '))));
    }

    void aRefusedNameLeavesTheControlsInert()
    {
        // Another connection takes this process's name first, so the manager's own request is
        // refused.
        QDBusConnection squatter = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("squatter"));
        QVERIFY(squatter.registerService(ownName()));
        {
            LogCapture log;
            Controls controls(bus_.address());
            QVERIFY(controls.smtc->initialize(WId(1))); // the answer comes later
            // Polled because the refusal is only learned after initialize has returned true.
            QTRY_VERIFY_WITH_TIMEOUT(!controls.smtc->isInitialized(), kWaitMs);
            QCOMPARE(log.count(QStringLiteral("[SMTC] 버스 이름을 얻지 못했습니다:")), 1);
            // After the refusal, a cover writes no file, and the unique name still answers Next
            // with an error.
            controls.smtc->updateMetadata(QStringLiteral("t"), QString(), QString(), filled(Qt::red));
            QVERIFY(artFiles().isEmpty());
            const QDBusMessage reply = client_->call(controls.uniqueName(), MprisService::playerInterface(),
                                                     QStringLiteral("Next"));
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        }
        // Releasing the name lets cleanup's wait for a free name succeed.
        QVERIFY(squatter.unregisterService(ownName()));
        QDBusConnection::disconnectFromBus(QStringLiteral("squatter"));
    }

    void twoInstancesTwoNames()
    {
        Controls controls(bus_.address());
        QVERIFY(attach(controls));
        QSignalSpy ownNext(controls.smtc.get(), &SMTCManager::nextRequested);

        // The child joins the same private bus through the environment variable given here.
        InstanceChild child(QStringLiteral("mpris"), {}, {{QStringLiteral("QUENLARK_TEST_BUS_ADDRESS"), bus_.address()}});
        QVERIFY(child.start());
        // The child first prints "ready " followed by its bus name; mid(6) skips that prefix.
        const QByteArray ready = child.readLine();
        QVERIFY2(ready.startsWith("ready "), ready.constData());
        const QString childName = QString::fromUtf8(ready.mid(6));
        // The child's name follows from its own pid, so it differs from this process's name.
        QCOMPARE(childName, MprisService::serviceNameFor(child.process().processId()));
        QVERIFY(childName != ownName());
        QTRY_VERIFY_WITH_TIMEOUT(client_->hasOwner(childName), kWaitMs);
        QVERIFY(client_->hasOwner(ownName()));

        bool ok = false;
        const QStringList players = playerctl({QStringLiteral("-l")}, &ok).split(QLatin1Char('\n'));
        QVERIFY(ok);
        // Both instances appear to playerctl under their own suffixes.
        QVERIFY(players.contains(childName.mid(QStringLiteral("org.mpris.MediaPlayer2.").size())));
        QVERIFY(players.contains(ownName().mid(QStringLiteral("org.mpris.MediaPlayer2.").size())));

        // A button pressed for one instance reaches that one only.
        QCOMPARE(client_->call(childName, MprisService::playerInterface(), QStringLiteral("Next")).type(),
                 QDBusMessage::ReplyMessage);
        // The child reports a Next request it received by printing "next".
        QCOMPARE(child.readLine(), QByteArray("next"));
        QCOMPARE(client_->call(ownName(), MprisService::playerInterface(), QStringLiteral("Previous")).type(),
                 QDBusMessage::ReplyMessage);
        // A Previous sent to this instance raises no next here, and the child's Next never reached
        // this one.
        QCOMPARE(ownNext.size(), 0);

        // The child is expected to exit once its input is closed, after which its name must
        // disappear from the bus.
        child.closeInput();
        QVERIFY(child.waitForExit());
        QTRY_VERIFY_WITH_TIMEOUT(!client_->hasOwner(childName), kWaitMs);
    }

    void aLaterInstanceInTheSameProcessGetsTheName()
    {
        // As a second main window would, on the connection the first one used.
        Controls controls(bus_.address());
        QVERIFY(attach(controls));
        controls.smtc.reset(); // the connection stays, as the session bus does
        // The destroyed manager must release the name even though its connection stays open.
        QTRY_VERIFY_WITH_TIMEOUT(!client_->hasOwner(ownName()), kWaitMs);
        // A new manager on the same connection must be able to claim the same name again.
        controls.smtc = std::make_unique<SMTCManager>(controls.bus());
        QVERIFY(attach(controls));
        // The Stop reply shows the new manager is the one serving the name.
        QCOMPARE(client_->call(ownName(), MprisService::playerInterface(), QStringLiteral("Stop")).type(),
                 QDBusMessage::ReplyMessage);
    }
};

QUENLARK_TEST_MAIN_WITH_CHILDREN(TestSMTCManager)
#include "tst_smtcmanager.moc"
