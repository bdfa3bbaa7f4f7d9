// Closing the real main window while the SMB share it plays from hangs.
//
// The bench starts a private smbd; this tool plays a file from it in the real
// main window, stops (SIGSTOP) the smbd processes that serve connections
// once the file plays, as a NAS that stopped answering, and times the close
// request (the window's close handling, as the close button runs it) until
// the window is gone. The stopped processes are let go afterwards.
//
// Output: one line of key=value pairs: close_ms (request to window gone),
// stopped (how many server processes were stopped).
//
// Usage: quenlark_bench_close --address smb://127.0.0.1:PORT/share/FILE --smbd-pid PID
#include "PlayingWindow.h"
#include "RunUntil.h"
#include "app/AppIdentitySetup.h"
#include "app/MainWindow.h"
#include "engine/EngineMetaTypes.h"
#include "engine/OpenGlDefaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <cstdio>

#include <signal.h>

namespace {

// The processes smbd (pid `listener`) forked to serve connections: its
// children named "smbd" (its helpers have names of their own).
QList<pid_t> connectionProcesses(qint64 listener)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == listener && line.mid(open + 1, close - open - 1) == "smbd")
            found.append(pid_t(pid));
    }
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    configureSharedOpenGl();
    QApplication app(argc, argv);
    AppIdentitySetup::apply();
    registerEngineMetaTypes();
    QString address;
    qint64 smbd = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--address"))
            address = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--smbd-pid"))
            smbd = args.at(i + 1).toLongLong();
    }
    if (address.isEmpty() || smbd <= 0) {
        std::fprintf(stderr, "usage: quenlark_bench_close --address SMB-ADDRESS --smbd-pid PID\n");
        return 2;
    }

    int stopped = 0;
    QList<pid_t> held;
    {
        MainWindow window(false);
        if (!bench::startPlaying(window, address, 1.0))
            return 1;
        held = connectionProcesses(smbd);
        for (pid_t pid : held) {
            if (::kill(pid, SIGSTOP) == 0)
                ++stopped;
        }
        // Let playback run on into the stopped share a moment, as a user
        // would notice the picture stall before closing.
        bench::runUntil([] { return false; }, 1000);

        QElapsedTimer clock;
        clock.start();
        window.close();
        const bool gone = bench::runUntil([&window] { return !window.isVisible(); }, 120000);
        const double closeMs = clock.nsecsElapsed() / 1e6;
        std::printf("close_ms=%.1f stopped=%d gone=%d\n", closeMs, stopped, gone ? 1 : 0);
        std::fflush(stdout);
        for (pid_t pid : held)
            ::kill(pid, SIGCONT);
        // The share answers again: libmpv's own end goes on before the process's.
        bench::runUntil([] { return false; }, 2000);
    }
    return 0;
}
