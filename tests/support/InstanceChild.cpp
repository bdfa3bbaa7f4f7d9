/*
 * Runs this same test executable as a child process in one of several roles and controls it from
 * the parent. The parent's InstanceChild puts the role in the environment, starts the process and
 * reads the replies it prints, one line each. Inside the child, runInstanceChild picks the role,
 * runs it, and reports on stdout. Most roles keep running until the parent closes the child's
 * stdin.
 */
#include "support/InstanceChild.h"

#include "app/CommandLine.h"
#include "app/InstanceCoordinator.h"
#include "app/InstanceStartup.h"
#include "online/SMTCManager.h"
#include "platform/NamedMarker.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace quenlark::test {

namespace {

// This variable marks a process as a child and names its role.
constexpr char kRoleVariable[] = "QUENLARK_TEST_CHILD_ROLE";

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // The output is flushed after each line, because stdout into a pipe is fully buffered and the
    // parent waits for each reply as it comes.
    std::fflush(stdout);
}

// Blocks until a line arrives; false at end of input.
bool waitForInputLine()
{
    char buffer[256];
    // A line longer than the buffer comes back in pieces, and each piece counts as one line.
    return std::fgets(buffer, sizeof buffer, stdin) != nullptr;
}

void waitForEndOfInput()
{
    while (waitForInputLine()) {
    }
}

InstanceStartup::Timing timingFromEnvironment()
{
    InstanceStartup::Timing timing;
    // The value is expected as "tries,timeoutMs,retrySleepMs", for example "3,500,50". Any other
    // shape, or an unset variable, keeps the default timing.
    const QList<QByteArray> parts = qgetenv("QUENLARK_TEST_TIMING").split(',');
    if (parts.size() == 3) {
        timing.tries = parts.at(0).toInt();
        timing.timeoutMs = parts.at(1).toInt();
        timing.retrySleepMs = parts.at(2).toInt();
    }
    return timing;
}

int runStart(QCoreApplication &app)
{
    const CommandLine::Result command = CommandLine::process(app);
    InstanceCoordinator coordinator(&app);
    const InstanceStartup::Decision decision =
        InstanceStartup::decide(coordinator, command.newWindow, command.files, timingFromEnvironment());
    say(QStringLiteral("role=%1 multi=%2 exit=%3 listening=%4")
            .arg(int(decision.role))
            .arg(decision.multiSession ? 1 : 0)
            .arg(decision.exitCode)
            .arg(coordinator.isListening() ? 1 : 0)
            .toUtf8());
    // A child that would go on to run reports 100, so the parent can tell it apart from any exit
    // code the decision chose.
    return decision.shouldExit() ? decision.exitCode : 100;
}

// Ends the event loop when the parent closes this child's input.
void quitAtEndOfInput(QCoreApplication &app, QSocketNotifier &input)
{
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app, &input] {
        char buffer[256];
        // A read of zero (end of input) or an error quits. The notifier is disabled first so it
        // does not fire again while the loop winds down.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            app.quit();
        }
    });
}

int runServe(QCoreApplication &app)
{
    InstanceCoordinator coordinator(&app);
    if (!coordinator.startCoordinator()) {
        say("failed");
        return 1;
    }
    InstanceStartup::WindowActions actions;
    actions.raiseAndActivate = [] { say("raise"); };
    actions.openFiles = [](const QStringList &files) {
        // Long lists are summarised: the parent may be blocked on the socket
        // and not reading this pipe until the reply has been sent.
        const QByteArray json = QJsonDocument(QJsonArray::fromStringList(files)).toJson(QJsonDocument::Compact);
        // Lists up to 1024 bytes of JSON are printed in full. Longer ones print only their length.
        say(json.size() <= 1024 ? "open " + json : "open-long " + QByteArray::number(json.size()));
    };
    actions.enterMultiSession = [] { say("multi"); };
    coordinator.setMessageHandler(InstanceStartup::messageHandler(coordinator, std::move(actions)));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    quitAtEndOfInput(app, input);
    say("ready");
    return app.exec();
}

int runMpris(QCoreApplication &app)
{
    const QString address = QString::fromUtf8(qgetenv("QUENLARK_TEST_BUS_ADDRESS"));
    const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("mpris-child"));
    SMTCManager controls(bus);
    if (!controls.initialize(WId(1))) {
        say("failed");
        return 1;
    }
    QObject::connect(&controls, &SMTCManager::playRequested, [] { say("play"); });
    QObject::connect(&controls, &SMTCManager::pauseRequested, [] { say("pause"); });
    QObject::connect(&controls, &SMTCManager::stopRequested, [] { say("stop"); });
    QObject::connect(&controls, &SMTCManager::nextRequested, [] { say("next"); });
    QObject::connect(&controls, &SMTCManager::previousRequested, [] { say("previous"); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    quitAtEndOfInput(app, input);
    say("ready " + controls.serviceName().toUtf8());
    return app.exec();
}

int runHold(QCoreApplication &app)
{
    InstanceCoordinator coordinator(&app);
    // This process becomes the coordinator and joins a multi-session, then holds both until its
    // input ends.
    if (!coordinator.startCoordinator() || !coordinator.joinMultiSession()) {
        say("failed");
        return 1;
    }
    say("ready");
    waitForEndOfInput();
    return 0;
}

int runRace(QCoreApplication &app)
{
    InstanceCoordinator coordinator(&app);
    // The coordinator is started only after a line arrives, so the parent can release several race
    // children together.
    if (!waitForInputLine())
        return 1;
    say(coordinator.startCoordinator() ? "coordinator=1" : "coordinator=0");
    waitForEndOfInput();
    return 0;
}

int runMarker()
{
    NamedMarker marker(QString::fromUtf8(qgetenv("QUENLARK_TEST_MARKER_KEY")));
    if (!marker.create()) {
        say("failed");
        return 1;
    }
    // When the variable is set, a separate sleep process is started and its pid is reported back
    // to the parent.
    if (qEnvironmentVariableIsSet("QUENLARK_TEST_SPAWN_SLEEP")) {
        // A long-lived process started while holding, as the player starts a
        // new window of itself.
        qint64 pid = 0;
        if (!QProcess::startDetached(QStandardPaths::findExecutable(QStringLiteral("sleep")),
                                     {QStringLiteral("60")}, QString(), &pid)) {
            say("failed");
            return 1;
        }
        // The pid lets the parent find that process after this child has gone.
        say("ready " + QByteArray::number(pid));
    } else {
        say("ready");
    }
    waitForEndOfInput();
    return 0;
}

} // namespace

bool isInstanceChild()
{
    return qEnvironmentVariableIsSet(kRoleVariable);
}

int runInstanceChild(int argc, char **argv)
{
    // A child only ever works inside the folders its test parent isolated.
    if (!qgetenv("XDG_RUNTIME_DIR").contains("/quenlark-test-"))
        std::abort();
    const QByteArray role = qgetenv(kRoleVariable);
    QCoreApplication app(argc, argv);
    if (role == "start")
        return runStart(app);
    if (role == "serve")
        return runServe(app);
    if (role == "hold")
        return runHold(app);
    if (role == "race")
        return runRace(app);
    if (role == "marker")
        return runMarker();
    if (role == "mpris")
        return runMpris(app);
    // 99 reports a role this code does not know.
    return 99;
}

InstanceChild::InstanceChild(const QString &role, const QStringList &arguments,
                             const QMap<QString, QString> &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRoleVariable), role);
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    process_.setProcessEnvironment(env);
    // The child is this same executable. isInstanceChild sends it into runInstanceChild.
    process_.setProgram(QCoreApplication::applicationFilePath());
    process_.setArguments(arguments);
    // The child's stderr goes straight to the parent's stderr, so only stdout carries the reply
    // lines.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

InstanceChild::~InstanceChild()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Closing the child's input lets the roles that wait on it finish on their own. It is killed
    // only if it is still running after 5 seconds.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000))
        killHard();
}

bool InstanceChild::start()
{
    process_.start();
    // Waiting for the start can take up to 20 seconds. The result is false if the program did not
    // start in that time.
    return process_.waitForStarted(20000);
}

QByteArray InstanceChild::readLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!process_.canReadLine()) {
        if (process_.state() == QProcess::NotRunning || deadline.hasExpired())
            break;
        // The wait is never 0 or negative, so each turn sleeps at least 1 ms and then checks the
        // deadline again.
        process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    if (!process_.canReadLine())
        return {};
    // An empty result means no whole line arrived in time, or the child exited first. trimmed also
    // removes the line break.
    return process_.readLine().trimmed();
}

void InstanceChild::write(const QByteArray &bytes)
{
    process_.write(bytes);
    // Waits up to 5 seconds for the bytes to reach the child. A write that does not finish in that
    // time goes unreported.
    process_.waitForBytesWritten(5000);
}

void InstanceChild::closeInput()
{
    process_.closeWriteChannel();
}

bool InstanceChild::waitForExit(int timeoutMs)
{
    // A child that has already ended counts as exited.
    if (process_.state() == QProcess::NotRunning)
        return true;
    return process_.waitForFinished(timeoutMs);
}

void InstanceChild::killHard()
{
    process_.kill(); // SIGKILL: no clean-up runs in the child
    process_.waitForFinished(20000);
}

} // namespace quenlark::test
