/*
 * Tests how the player starts up. It checks command-line parsing into absolute paths or untouched
 * addresses, the application's identity, and how InstanceStartup::decide picks a role against an
 * InstanceCoordinator. Some tests decide in this process after creating named markers by hand, so
 * that a coordinator seems alive or a multi-session window seems to be running. Others start an
 * InstanceChild that runs its own start against a coordinator listening here and prints one "role=
 * multi= exit= listening=" line, which is compared. Waits are shortened with kQuick or
 * QUENLARK_TEST_TIMING, or the sleeps are counted through countingSleeps instead of slept.
 */
#include "app/AppIdentitySetup.h"
#include "app/CommandLine.h"
#include "app/InstanceCoordinator.h"
#include "app/InstanceStartup.h"
#include "base/AppIdentity.h"
#include "platform/NamedMarker.h"
#include "support/InstanceChild.h"
#include "support/Waits.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLocalSocket>
#include <QMessageBox>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

using quenlark::test::InstanceChild;
using Message = InstanceCoordinator::Message;
using Role = InstanceStartup::Role;

namespace {

// Fast sends: a refused connection fails at once, so only the retry count matters.
const InstanceStartup::Timing kQuick{3, 3000, 0, {}};
// The child gets the same three numbers as kQuick as one comma-separated environment value, since
// a Timing cannot cross the process boundary.
const QMap<QString, QString> kQuickChild{{QStringLiteral("QUENLARK_TEST_TIMING"), QStringLiteral("3,3000,0")}};

// The player's own tries and sleep length, with the sleeps counted instead of slept.
InstanceStartup::Timing countingSleeps(int &sleeps)
{
    // Default-constructed, so the tries and waits are the player's own and only the sleep is
    // replaced.
    InstanceStartup::Timing timing;
    // The counter is captured by reference, so the caller's int must live until decide returns;
    // every sleep counts one, whatever its length.
    timing.sleep = [&sleeps](int) { ++sleeps; };
    return timing;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data feeds its rows to the slot of
// the same name without the suffix.
class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the arguments after the program name, the expected files in order, and
    // whether -n or --new-window was seen.
    void parsesCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("newWindow");

        // Relative names resolve against this non-ASCII folder, the same one parsesCommandLine
        // passes to parse.
        const QString cwd = QStringLiteral("/home/user/영상");
        QTest::newRow("nothing") << QStringList{} << QStringList{} << false;
        QTest::newRow("-n") << QStringList{"-n"} << QStringList{} << true;
        QTest::newRow("--new-window with file")
            << QStringList{"--new-window", "a.mkv"} << QStringList{cwd + "/a.mkv"} << true;
        QTest::newRow("option after file") << QStringList{"a.mkv", "-n"} << QStringList{cwd + "/a.mkv"} << true;
        QTest::newRow("absolute path") << QStringList{"/data/b c.mp4"} << QStringList{"/data/b c.mp4"} << false;
        // From /home/user/영상, ".." climbs to /home/user and "." is dropped, giving
        // /home/user/음악/노래.flac.
        QTest::newRow("relative with dots")
            << QStringList{"../음악/./노래.flac"} << QStringList{"/home/user/음악/노래.flac"} << false;
        QTest::newRow("file URL") << QStringList{"file:///tmp/a%20b.mkv"} << QStringList{"/tmp/a b.mkv"} << false;
        QTest::newRow("file URL, localhost")
            << QStringList{"file://localhost/tmp/c.mkv"} << QStringList{"/tmp/c.mkv"} << false;
        QTest::newRow("file URL, Korean")
            << QStringList{"file:///tmp/%EC%98%81%ED%99%94.mkv"} << QStringList{"/tmp/영화.mkv"} << false;
        QTest::newRow("file URL, relative")
            << QStringList{"file:sub/clip.mkv"} << QStringList{cwd + "/sub/clip.mkv"} << false;
        // A file URL with no path adds no entry, so only a.mkv is left.
        QTest::newRow("file URL without a path") << QStringList{"file://", "a.mkv"} << QStringList{cwd + "/a.mkv"}
                                                 << false;
        // A file URL naming another host is not made into a local path; like http and rtsp
        // addresses, it is kept exactly as given.
        QTest::newRow("file URL, other host")
            << QStringList{"file://nas/share/a.mkv"} << QStringList{"file://nas/share/a.mkv"} << false;
        QTest::newRow("http address")
            << QStringList{"https://example.com/watch?v=1&t=2"} << QStringList{"https://example.com/watch?v=1&t=2"}
            << false;
        QTest::newRow("rtsp address") << QStringList{"rtsp://cam.local/s"} << QStringList{"rtsp://cam.local/s"} << false;
        // "clip:" is not taken as a URL scheme, so the argument resolves as a relative file name.
        QTest::newRow("colon in a file name")
            << QStringList{"clip:01.mkv"} << QStringList{cwd + "/clip:01.mkv"} << false;
        // Empty and whitespace-only arguments add no entry and do not disturb the next one.
        QTest::newRow("blank arguments dropped") << QStringList{"", "  ", "x.mp3"} << QStringList{cwd + "/x.mp3"}
                                                 << false;
        // After "--", "-n.mkv" is a file name, not the -n option, so newWindow stays false.
        QTest::newRow("dash file after --") << QStringList{"--", "-n.mkv"} << QStringList{cwd + "/-n.mkv"} << false;
        // Qt alone takes names starting with ":" for resource paths and leaves
        // them relative; the receiving instance does not share this folder.
        QTest::newRow("colon first") << QStringList{":clip.mkv"} << QStringList{cwd + "/:clip.mkv"} << false;
        // ":.." is an ordinary folder name, so the following ".." cancels it: 영상/:.. then .. gives
        // 영상, and etc/passwd lands inside the working folder.
        QTest::newRow("colon first, climbing")
            << QStringList{":../../etc/passwd"} << QStringList{cwd + "/etc/passwd"} << false;
        // The URL path ":a/../../b.mp3" is relative: ":a" is a name, the first ".." cancels it,
        // and the second climbs to /home/user.
        QTest::newRow("file URL, colon first, climbing")
            << QStringList{"file::a/../../b.mp3"} << QStringList{"/home/user/b.mp3"} << false;
        // "/:x" is a folder name under the root, so ".." returns to "/" and the result is /y.mkv.
        QTest::newRow("absolute with a colon folder") << QStringList{"/:x/../y.mkv"} << QStringList{"/y.mkv"} << false;
        QTest::newRow("several, order kept")
            << QStringList{"b.mkv", "/a.mkv", "http://h/c"}
            << QStringList{cwd + "/b.mkv", "/a.mkv", "http://h/c"} << false;
    }

    // Every row must parse without error and without asking for help; the program name is put in
    // front, as argv would have it.
    void parsesCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        QFETCH(bool, newWindow);
        // The working folder is passed in rather than read from the process, so the expected paths
        // do not depend on where the test runs.
        const CommandLine::Result result =
            CommandLine::parse(QStringList{QStringLiteral("quenlark")} + arguments, QStringLiteral("/home/user/영상"));
        QVERIFY(result.ok);
        QCOMPARE(result.files, files);
        QCOMPARE(result.newWindow, newWindow);
        QVERIFY(!result.helpRequested);
    }

    // An unknown option fails with a message naming it, while --help succeeds and only sets
    // helpRequested.
    void unknownOptionAndHelp()
    {
        const CommandLine::Result bad = CommandLine::parse({"quenlark", "--bogus"}, QDir::currentPath());
        QVERIFY(!bad.ok);
        QVERIFY(bad.errorText.contains(QLatin1String("bogus")));

        const CommandLine::Result help = CommandLine::parse({"quenlark", "--help"}, QDir::currentPath());
        QVERIFY(help.ok);
        QVERIFY(help.helpRequested);

        // configure fills any QCommandLineParser, so the help text can be read without parsing
        // arguments.
        QCommandLineParser parser;
        CommandLine::configure(parser);
        const QString text = parser.helpText();
        QVERIFY(text.contains(QStringLiteral("-n, --new-window")));
        QVERIFY(text.contains(QStringLiteral(
            "새 플레이어 창을 열고 모든 푸레담솔를 공유 PCM 다중 재생 세션으로 전환합니다.")));
        QVERIFY(text.contains(QStringLiteral("재생할 파일 경로")));
        // The help text lists no --version option.
        QVERIFY(!text.contains(QStringLiteral("--version")));
    }

    // apply sets the application, display and organization names, the version and the window icon;
    // the exact values are asserted.
    void applicationIdentity()
    {
        AppIdentitySetup::apply();
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Quenlark"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("푸레담솔"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("6.21.13"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Quenlark"));
        // The window icon comes from the bundled resource.
        QVERIFY(QFile::exists(AppIdentity::iconResource()));
        const QIcon icon = QGuiApplication::windowIcon();
        QVERIFY(!icon.isNull());
        // The icon must offer a 32×32 size, not merely load.
        QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
        // The default settings store follows the identity.
        const QSettings settings;
        // A default-constructed QSettings takes the organization and application names set by
        // apply.
        QCOMPARE(settings.organizationName(), QStringLiteral("Quenlark"));
        QCOMPARE(settings.applicationName(), QStringLiteral("Quenlark"));
    }

    // --- roles decided in this process -------------------------------------

    void plainStartAloneBecomesCoordinator()
    {
        InstanceCoordinator coordinator;
        // With nobody coordinating there is nobody to wait for between tries.
        int sleeps = 0;
        // With no coordinator marker and nothing listening, this process becomes the coordinator
        // on the first try and never sleeps.
        const auto decision
            = InstanceStartup::decide(coordinator, false, {QStringLiteral("/a.mkv")}, countingSleeps(sleeps));
        QCOMPARE(sleeps, 0);
        QCOMPARE(decision.role, Role::Coordinator);
        QVERIFY(!decision.shouldExit());
        QVERIFY(!decision.multiSession);
        QVERIFY(coordinator.isListening());
        QVERIFY(!coordinator.isMultiSessionActive());
    }

    // -n with nobody running makes this process the coordinator and also opens the shared session.
    void newWindowAloneCreatesSession()
    {
        InstanceCoordinator coordinator;
        int sleeps = 0;
        const auto decision = InstanceStartup::decide(coordinator, true, {}, countingSleeps(sleeps));
        QCOMPARE(sleeps, 0);
        QCOMPARE(decision.role, Role::Coordinator);
        QVERIFY(decision.multiSession);
        QVERIFY(coordinator.isListening());
        // A second handle on the session key attaches, so decide left the session marker in place.
        NamedMarker probe(InstanceCoordinator::multiSessionMarkerKey());
        QVERIFY(probe.attach());
    }

    void plainStartJoinsActiveSession()
    {
        // --new-window windows still run after their coordinator went away.
        NamedMarker sessionWindow(InstanceCoordinator::multiSessionMarkerKey());
        QVERIFY(sessionWindow.create());
        InstanceCoordinator coordinator;
        // No coordinator answers, so this process becomes one, but it takes on the session that
        // the marker shows is still running.
        const auto decision = InstanceStartup::decide(coordinator, false, {}, kQuick);
        QCOMPARE(decision.role, Role::Coordinator);
        QVERIFY(decision.multiSession);
        QVERIFY(sessionWindow.detach());
        // Detaching the test's handle does not end the session, because the coordinator holds its
        // own handle.
        QVERIFY(coordinator.isMultiSessionActive()); // this process holds it now
    }

    // The coordinator marker is held but nothing listens, so sends fail and this process cannot
    // coordinate either.
    void unreachableCoordinatorExits4()
    {
        NamedMarker liveCoordinator(InstanceCoordinator::coordinatorMarkerKey());
        QVERIFY(liveCoordinator.create());
        InstanceCoordinator coordinator;
        // ignoreMessage both expects this critical log and stops it from failing the test.
        QTest::ignoreMessage(QtCriticalMsg,
                             "[Instance] 기존 실행을 확인할 수 없고 coordinator도 시작하지 못했습니다");
        // A coordinator that holds its marker but does not answer (just
        // starting, or hung) gets every try and sleep of both rounds.
        int sleeps = 0;
        const auto decision
            = InstanceStartup::decide(coordinator, false, {QStringLiteral("/a.mkv")}, countingSleeps(sleeps));
        // Six counted sleeps: the test expects every wait of both rounds to be spent before giving
        // up.
        QCOMPARE(sleeps, 6);
        QCOMPARE(decision.role, Role::Failed);
        QCOMPARE(decision.exitCode, 4);
        QVERIFY(decision.shouldExit());
        // A failed start leaves nothing listening, so a later start is not blocked.
        QVERIFY(!coordinator.isListening());
    }

    // A coordinator too busy to answer within every try (here: this very
    // thread, blocked in the start-up's waits) gets each try's request only
    // after the start has given up and said so. It serves none of them:
    // served late, they would open the files once per try.
    void busyCoordinatorServesNoRequestLeftBehind()
    {
        // This coordinator runs in this thread, so while decide blocks the thread its event loop
        // never runs and every try times out.
        InstanceCoordinator running;
        QList<Message> served;
        running.setMessageHandler([&served](const Message &message) { served << message; });
        QVERIFY(running.startCoordinator());

        InstanceCoordinator coordinator;
        QTest::ignoreMessage(QtCriticalMsg,
                             "[Instance] 기존 실행을 확인할 수 없고 coordinator도 시작하지 못했습니다");
        // A shorter wait per try, so the three timed-out tries end sooner.
        const InstanceStartup::Timing quickTimeouts{3, 200, 0, {}};
        const auto decision = InstanceStartup::decide(coordinator, false, {QStringLiteral("/a.mkv")}, quickTimeouts);
        QCOMPARE(decision.role, Role::Failed);
        QCOMPARE(decision.exitCode, 4);
        // A request sent now is taken after those left behind, and once it
        // is served and every connection closed, each of them had its turn.
        const QStringList marker{QStringLiteral("/b.mkv")};
        // This connection is made after decide has returned, so it queues behind the connections
        // decide left open.
        QLocalSocket next;
        next.connectToServer(InstanceCoordinator::serverPath());
        QVERIFY(next.waitForConnected(5000));
        // The coordinator reads framed messages, so the encoded message is wrapped the same way
        // the player sends it.
        next.write(InstanceCoordinator::frame(InstanceCoordinator::encodeMessage({Message::OpenFiles, marker})));
        next.flush();
        QTRY_VERIFY_WITH_TIMEOUT(!served.isEmpty() && served.last().files == marker, quenlark::test::kEventPatienceMs);
        // Once every connection is closed, the requests that decide left behind have been handled
        // as well.
        QTRY_COMPARE_WITH_TIMEOUT(running.openConnections(), 0, quenlark::test::kEventPatienceMs);
        // Only the request sent just now was served; none of decide's three reached the handler.
        QCOMPARE(served.size(), 1);
    }

    // Without any private folder to hold the socket and the markers, the
    // player cannot coordinate and says so where the user sees it.
    void startFailureIsShownInAMessageBox()
    {
        // Both candidate folders are redirected into this temporary folder through the XDG
        // variables.
        QTemporaryDir folders;
        QVERIFY(folders.isValid());
        // Both candidates are taken by something that is not a folder of ours.
        QVERIFY(QDir().mkpath(folders.filePath(QStringLiteral("runtime"))));
        QVERIFY(QFile::setPermissions(folders.filePath(QStringLiteral("runtime")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(folders.filePath(QStringLiteral("cache"))));
        // Plain files stand where the player's folders would go, so neither candidate folder can
        // be made.
        for (const QString &taken : {QStringLiteral("runtime/quenlark"), QStringLiteral("cache/quenlark-runtime")}) {
            QFile file(folders.filePath(taken));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The old values are saved and put back by the scope guard, even when a QVERIFY returns
        // early.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folders.filePath(QStringLiteral("runtime"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folders.filePath(QStringLiteral("cache"))));
        auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", runtime);
            qputenv("XDG_CACHE_HOME", cache);
        });

        InstanceCoordinator coordinator;
        QTest::ignoreMessage(QtCriticalMsg,
                             "[Instance] 기존 실행을 확인할 수 없고 coordinator도 시작하지 못했습니다");
        const auto decision = InstanceStartup::decide(coordinator, false, {}, kQuick);
        QCOMPARE(decision.role, Role::Failed);
        QCOMPARE(decision.exitCode, 4);

        // showFailure blocks in a modal box; a 10 ms timer polls the active modal widget, copies
        // its title and text, then accepts it so the call returns.
        QString shown;
        QString title;
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            closer.stop();
            title = box->windowTitle();
            shown = box->text();
            box->accept();
        });
        closer.start();
        // Returns only after the timer has accepted the box.
        InstanceStartup::showFailure(decision);
        QCOMPARE(title, QStringLiteral("푸레담솔 시작 실패"));
        QCOMPARE(shown, InstanceStartup::failureMessage(decision));
        QVERIFY(shown.startsWith(QStringLiteral("실행 중인 푸레담솔에 연결할 수 없고 새로 시작할 수도 없습니다.")));
        QVERIFY(shown.contains(QStringLiteral("사용자 전용 실행 폴더를 만들 수 없습니다")));
        // The message names the cache folder it could not use.
        QVERIFY(shown.contains(folders.filePath(QStringLiteral("cache"))));

        // With a usable folder again, a failure says only what failed.
        restore.dismiss();
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("XDG_CACHE_HOME", cache);
        // The same decision now gives a message without the folder sentence, so failureMessage
        // checks the folders when it is called, not during decide.
        QVERIFY(!InstanceStartup::failureMessage(decision).contains(QStringLiteral("실행 폴더")));
    }

    // With -n and an unreachable coordinator, the start fails with exit code 2 instead of 4.
    void unreachableCoordinatorWithNewWindowExits2()
    {
        NamedMarker liveCoordinator(InstanceCoordinator::coordinatorMarkerKey());
        QVERIFY(liveCoordinator.create());
        InstanceCoordinator coordinator;
        QTest::ignoreMessage(QtCriticalMsg, "[Instance] 새 창 다중 재생 coordinator를 시작할 수 없습니다");
        int sleeps = 0;
        const auto decision = InstanceStartup::decide(coordinator, true, {}, countingSleeps(sleeps));
        QCOMPARE(sleeps, 6);
        QCOMPARE(decision.role, Role::Failed);
        // The failed start did not take on a session.
        QCOMPARE(decision.exitCode, 2);
        QVERIFY(!coordinator.isMultiSessionActive());
    }

    // A folder at the marker's lock path makes the marker impossible to open, so the session
    // cannot be created and the exit code is 3.
    void unusableSessionMarkerExits3()
    {
        NamedMarker session(InstanceCoordinator::multiSessionMarkerKey());
        const QString lockPath = session.lockFilePath();
        QFile::remove(lockPath);
        // QDir().mkpath makes a folder at the lock path.
        QVERIFY(QDir().mkpath(lockPath)); // the marker file cannot be opened
        {
            // The inner scope destroys the coordinator before the folder is removed below.
            InstanceCoordinator coordinator;
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[Instance\\] 다중 재생 marker 연결 실패: ")));
            QTest::ignoreMessage(QtCriticalMsg, "[Instance] 다중 재생 shared PCM 세션을 만들 수 없습니다");
            const auto decision = InstanceStartup::decide(coordinator, true, {}, kQuick);
            QCOMPARE(decision.role, Role::Failed);
            QCOMPARE(decision.exitCode, 3);
        }
        // The folder is removed so later tests can use the session marker.
        QVERIFY(QDir().rmdir(lockPath));
    }

    // Calls the handler directly, with no socket, to see which window actions each message starts.
    void messageHandlerActions()
    {
        InstanceCoordinator coordinator;
        QStringList log;
        InstanceStartup::WindowActions actions;
        actions.raiseAndActivate = [&log] { log << QStringLiteral("raise"); };
        actions.openFiles = [&log](const QStringList &files) { log << QStringLiteral("open:") + files.join(u'|'); };
        actions.enterMultiSession = [&log] { log << QStringLiteral("multi"); };
        const auto handler = InstanceStartup::messageHandler(coordinator, std::move(actions));

        // OpenFiles with no files only raises the window.
        handler({Message::OpenFiles, {}});
        QCOMPARE(log, QStringList{"raise"});
        log.clear();
        // With files, the window is raised first, then the files open in the order given.
        handler({Message::OpenFiles, {"/a.mkv", "/b.mkv"}});
        QCOMPARE(log, (QStringList{"raise", "open:/a.mkv|/b.mkv"}));
        log.clear();

        QVERIFY(!coordinator.isMultiSessionActive());
        // NewWindow enters the session and makes the coordinator hold it, without raising the
        // window.
        handler({Message::NewWindow, {}});
        QCOMPARE(log, QStringList{"multi"});
        QVERIFY(coordinator.isMultiSessionActive());
    }

    // When joining the session fails, enterMultiSession is not called; the other actions stay
    // unset because this path never reaches them.
    void messageHandlerIgnoresNewWindowWhenJoinFails()
    {
        NamedMarker session(InstanceCoordinator::multiSessionMarkerKey());
        QFile::remove(session.lockFilePath());
        QVERIFY(QDir().mkpath(session.lockFilePath()));
        {
            InstanceCoordinator coordinator;
            bool entered = false;
            InstanceStartup::WindowActions actions;
            actions.enterMultiSession = [&entered] { entered = true; };
            const auto handler = InstanceStartup::messageHandler(coordinator, std::move(actions));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[Instance\\] 다중 재생 marker 연결 실패: ")));
            handler({Message::NewWindow, {}});
            QVERIFY(!entered);
        }
        QVERIFY(QDir().rmdir(session.lockFilePath()));
    }

    // --- roles decided by a second process -----------------------------------

    void secondStartHandsFilesOver()
    {
        InstanceCoordinator coordinator;
        QList<Message> received;
        int raised = 0;
        InstanceStartup::WindowActions actions;
        actions.raiseAndActivate = [&raised] { ++raised; };
        actions.openFiles = [&received](const QStringList &files) { received.append({Message::OpenFiles, files}); };
        // Incoming messages from the child run through the same handler as in
        // messageHandlerActions.
        coordinator.setMessageHandler(InstanceStartup::messageHandler(coordinator, std::move(actions)));
        QVERIFY(coordinator.startCoordinator());

        QTemporaryDir startFolder;
        QVERIFY(startFolder.isValid());
        // The expected paths are built from the canonical folder, the same one the child is given
        // as its working directory.
        const QString folder = QDir(startFolder.path()).canonicalPath();
        InstanceChild second(QStringLiteral("start"),
                             {QStringLiteral("clip 1.mkv"), QStringLiteral("../노래.flac"),
                              QStringLiteral("file:///srv/a%20b.mp4"), QStringLiteral("https://example.com/live.m3u8")},
                             kQuickChild);
        second.setWorkingDirectory(folder);
        QVERIFY(second.start());
        // QTRY keeps processing events while it waits, so this process can serve the child; a
        // blocking wait would leave the child unanswered.
        QTRY_VERIFY_WITH_TIMEOUT(second.process().state() == QProcess::NotRunning, 30000);
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);
        // The child handed its files over, exits with 0 and does not listen.
        QCOMPARE(second.readLine(), QByteArray("role=0 multi=0 exit=0 listening=0"));

        QCOMPARE(raised, 1);
        QCOMPARE(received.size(), 1);
        // One message carries all four arguments, resolved in the child's folder; "../노래.flac"
        // lands in that folder's parent.
        QCOMPARE(received.first().files,
                 (QStringList{folder + QStringLiteral("/clip 1.mkv"),
                              QFileInfo(folder).absolutePath() + QStringLiteral("/노래.flac"),
                              QStringLiteral("/srv/a b.mp4"), QStringLiteral("https://example.com/live.m3u8")}));
    }

    void secondStartWithoutFilesOnlyRaises()
    {
        InstanceCoordinator coordinator;
        int raised = 0;
        int opened = 0;
        InstanceStartup::WindowActions actions;
        actions.raiseAndActivate = [&raised] { ++raised; };
        actions.openFiles = [&opened](const QStringList &) { ++opened; };
        coordinator.setMessageHandler(InstanceStartup::messageHandler(coordinator, std::move(actions)));
        QVERIFY(coordinator.startCoordinator());

        // Without files, the child's message only raises the window.
        InstanceChild second(QStringLiteral("start"), {}, kQuickChild);
        QVERIFY(second.start());
        QTRY_VERIFY_WITH_TIMEOUT(second.process().state() == QProcess::NotRunning, 30000);
        QCOMPARE(second.process().exitCode(), 0);
        QCOMPARE(raised, 1);
        QCOMPARE(opened, 0);
    }

    void newWindowJoinsRunningInstance()
    {
        InstanceCoordinator coordinator;
        int entered = 0;
        InstanceStartup::WindowActions actions;
        actions.enterMultiSession = [&entered] { ++entered; };
        coordinator.setMessageHandler(InstanceStartup::messageHandler(coordinator, std::move(actions)));
        QVERIFY(coordinator.startCoordinator());

        // A -n child joins the running instance and opens its own window instead of handing files
        // over.
        InstanceChild window(QStringLiteral("start"), {QStringLiteral("-n"), QStringLiteral("/own.mkv")}, kQuickChild);
        QVERIFY(window.start());
        QTRY_VERIFY_WITH_TIMEOUT(window.process().state() == QProcess::NotRunning, 30000);
        // A window to open in the session, without listening on the socket.
        QCOMPARE(window.process().exitCode(), 100);
        // Exit code 100 with role 2 and multi set means the child goes on to open a session window
        // without listening on the socket.
        QCOMPARE(window.readLine(), QByteArray("role=2 multi=1 exit=-1 listening=0"));
        QCOMPARE(entered, 1);
        QVERIFY(coordinator.isMultiSessionActive());
    }

    // The holder runs in its own process, so this thread's event loop does not matter here, unlike
    // busyCoordinatorServesNoRequestLeftBehind.
    void silentCoordinatorExits4()
    {
        // The holder keeps the coordinator marker and accepts connections but
        // never answers.
        InstanceChild silent(QStringLiteral("hold"));
        QVERIFY(silent.start());
        // Reading "ready" waits until the holder has its marker and socket in place.
        QCOMPARE(silent.readLine(), QByteArray("ready"));

        // A 100 ms wait per try keeps the child's three unanswered tries short.
        InstanceChild second(QStringLiteral("start"), {QStringLiteral("/a.mkv")},
                             {{QStringLiteral("QUENLARK_TEST_TIMING"), QStringLiteral("3,100,0")}});
        QVERIFY(second.start());
        QVERIFY(second.waitForExit(30000));
        QCOMPARE(second.process().exitCode(), 4);
        // The child's line matches a failed start with exit code 4 that is not listening.
        QCOMPARE(second.readLine(), QByteArray("role=3 multi=0 exit=4 listening=0"));
    }
};

// Defines main for this test class.
QUENLARK_TEST_MAIN_WITH_CHILDREN(TestStartup)
#include "tst_startup.moc"
