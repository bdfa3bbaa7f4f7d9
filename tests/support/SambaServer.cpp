/*
 * Runs a throwaway smbd for one test. start() finds the program, creates state folders under a
 * temporary root and picks a free loopback port. It then writes an smb.conf that confines the
 * server to the loopback, that port and those folders, with one read-only guest share. Finally it
 * launches smbd in the foreground and polls until the port accepts connections or the process
 * dies. The destructor terminates smbd, and kills it if it lingers.
 */
#include "support/SambaServer.h"

#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace quenlark::test {

namespace {

// Port 0 lets the kernel choose a port, which is read back before the probe closes; 0 is returned
// when listening fails, and start() treats that as failure.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Guests are served as the account running the test, which can read its own
// private temporary folder.
QString accountName()
{
    // getpwuid() can return null, in which case the guest account falls back to "nobody".
    const passwd *account = getpwuid(getuid());
    return account ? QString::fromLocal8Bit(account->pw_name) : QStringLiteral("nobody");
}

// One short connection attempt; qWaitFor in start() calls it over and over until smbd listens.
bool accepting(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

SambaServer::SambaServer() = default;

SambaServer::~SambaServer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(kEventPatienceMs))
            process_.kill();
        process_.waitForFinished(kEventPatienceMs);
    }
}

QString SambaServer::shareFolder() const
{
    return QDir(root_.path()).filePath(QStringLiteral("share"));
}

QString SambaServer::address(const QString &name, const QString &userInfo) const
{
    const QString user = userInfo.isEmpty() ? QString() : userInfo + QLatin1Char('@');
    return QStringLiteral("smb://") + user + QStringLiteral("127.0.0.1:%1/share/").arg(port_) + name;
}

bool SambaServer::start(QString *why)
{
    // With a search list given, only /usr/sbin is searched, not PATH.
    const QString smbd = QStandardPaths::findExecutable(QStringLiteral("smbd"), {QStringLiteral("/usr/sbin")});
    if (smbd.isEmpty()) {
        *why = QStringLiteral("smbd (package samba) is missing");
        return false;
    }
    const QDir dir(root_.path());
    // Each folder the configuration below names is created under the root.
    for (const char *folder : {"share", "state", "lock", "pid", "cache", "private", "log"})
        dir.mkpath(QString::fromLatin1(folder));
    port_ = freePort();
    QFile conf(dir.filePath(QStringLiteral("smb.conf")));
    // A port of 0 means freePort() could not bind one.
    if (!root_.isValid() || !port_ || !conf.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("no folder or port for smbd");
        return false;
    }
    // .arg(port_) fills %1 first, and the two-argument .arg() then fills %2 with the root and %3
    // with the account. "map to guest = Bad User" turns unknown user names into guests. The
    // interface lines keep the server on the loopback. The printing lines keep it from looking for
    // printers.
    conf.write(QStringLiteral("[global]\n"
                              "interfaces = lo\n"
                              "bind interfaces only = yes\n"
                              "smb ports = %1\n"
                              "disable netbios = yes\n"
                              "server role = standalone server\n"
                              "map to guest = Bad User\n"
                              "guest account = %3\n"
                              "state directory = %2/state\n"
                              "lock directory = %2/lock\n"
                              "pid directory = %2/pid\n"
                              "cache directory = %2/cache\n"
                              "private dir = %2/private\n"
                              "log file = %2/log/smbd.log\n"
                              "load printers = no\n"
                              "printing = bsd\n"
                              "printcap name = /dev/null\n"
                              "disable spoolss = yes\n"
                              "[share]\n"
                              "path = %2/share\n"
                              "guest ok = yes\n"
                              "read only = yes\n")
                   .arg(port_)
                   .arg(root_.path(), accountName())
                   .toUtf8());
    // Closing flushes the file before smbd reads it.
    conf.close();
    // smbd's error output goes into the test's log.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // smbd leads a process group of its own (its stop signals that group,
    // which must not hold the test).
    process_.start(smbd, {QStringLiteral("--foreground"), QStringLiteral("--configfile=") + conf.fileName()});
    // A smbd that exits also ends the wait, so the final state check tells a listening server from
    // one that died at start.
    if (!process_.waitForStarted(kEventPatienceMs)
        || !QTest::qWaitFor([this] { return accepting(port_) || process_.state() == QProcess::NotRunning; },
                            kEventPatienceMs)
        || process_.state() != QProcess::Running) {
        *why = QStringLiteral("smbd stopped at start");
        return false;
    }
    return true;
}

} // namespace quenlark::test
