/*
 * Runs a private pulseaudio for one test and points this process's PULSE_SERVER at it. start()
 * gives the server its own HOME and XDG folders inside a temporary folder and launches it in the
 * foreground. It loads a default null sink, one more null sink per addSink() call, and an
 * anonymous unix socket. Once that socket file exists, start() saves the old PULSE_SERVER and
 * replaces it. The destructor puts the variable back only if start() got that far, then ends the
 * server.
 */
#include "support/PrivateSoundServer.h"

#include "platform/ProgramLocator.h"
#include "support/Waits.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

PrivateSoundServer::PrivateSoundServer() = default;

PrivateSoundServer::~PrivateSoundServer()
{
    // pointed_ is set only at the end of a successful start(); hadServer_ tells a variable that
    // was set, even to an empty value, from one that was absent, so the exact old state comes
    // back.
    if (pointed_) {
        if (hadServer_)
            qputenv("PULSE_SERVER", savedServer_);
        else
            qunsetenv("PULSE_SERVER");
    }
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        // A server that ignores the polite request within the patience time is killed, and the
        // second wait reaps it either way.
        if (!server_.waitForFinished(quenlark::test::kEventPatienceMs))
            server_.kill();
        server_.waitForFinished(quenlark::test::kEventPatienceMs);
    }
}

bool PrivateSoundServer::start()
{
    const QString program = ProgramLocator::locate(QStringLiteral("pulseaudio"), ProgramLocator::Search::PathOnly);
    if (program.isEmpty()) {
        error_ = QStringLiteral("pulseaudio is not installed (scripts/setup.sh installs it)");
        return false;
    }
    // The socket sits in the private folder, and its appearance is what start() waits for as the
    // sign that the server is ready.
    const QString socket = home_.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
    // Off the session bus: tests running at once share one bus, pulseaudio
    // claims one fixed name on it, and a second server would exit.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home_.filePath(QStringLiteral("no-bus")));
    server_.setProcessEnvironment(env);
    server_.setProcessChannelMode(QProcess::ForwardedChannels);
    // --exit-idle-time=-1 keeps the server alive while no client is connected; -n skips the
    // default script, so only the modules loaded here exist.
    QStringList arguments{QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
                          QStringLiteral("--load=module-null-sink sink_name=quenlark_null")};
    // The description is wrapped in single quotes inside a double-quoted argument, so a
    // description holding quotes would break the argument.
    for (const auto &[name, description] : std::as_const(sinks_))
        arguments << QStringLiteral("--load=module-null-sink sink_name=%1 sink_properties=\"device.description='%2'\"")
                         .arg(name, description);
    // auth-anonymous=1 lets any client of the socket connect without a cookie.
    arguments << QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket;
    server_.start(program, arguments);
    if (!server_.waitForStarted(quenlark::test::kEventPatienceMs)) {
        error_ = QStringLiteral("pulseaudio did not start: ") + server_.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // The wait ends early if pulseaudio exits, so a server that dies is reported at once rather
    // than after the whole patience time.
    while (!QFileInfo::exists(socket) && server_.state() == QProcess::Running
           && waited.elapsed() < quenlark::test::kEventPatienceMs)
        QTest::qWait(20);
    if (!QFileInfo::exists(socket)) {
        error_ = QStringLiteral("pulseaudio did not open its socket");
        return false;
    }
    // The old value is saved only here, so a failed start() leaves the environment untouched and
    // the destructor restores nothing.
    hadServer_ = qEnvironmentVariableIsSet("PULSE_SERVER");
    savedServer_ = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    pointed_ = true;
    return true;
}
