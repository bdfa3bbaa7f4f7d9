#include "support/PrivateSamba.h"

#include "engine/EngineTeardown.h"
#include "support/LoopbackPorts.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace quenlark::test {

namespace {

QString sambaProgram(const QString &name)
{
    // Looks only in these two folders, so smbd and pdbedit are found even when sbin is not on
    // PATH; an empty result means the program is absent.
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

// The parent and the name of a process, from /proc/<pid>/stat.
bool readStat(qint64 pid, qint64 *parent, QByteArray *name)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid ...": the name may hold blanks and brackets.
    const qsizetype open = line.indexOf('(');
    // The last ')' ends the name, since the name itself may hold one: for "42 (a) b) S 7 …" the
    // name is "a) b".
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    *name = line.mid(open + 1, close - open - 1);
    // Skips the ") " after the name, so field 0 is the state and field 1 the parent pid (7 in the
    // example above).
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 2)
        return false;
    *parent = rest.at(1).toLongLong();
    return true;
}

} // namespace

PrivateSamba::PrivateSamba(const QString &accountPassword)
    : password_(accountPassword)
{
}

PrivateSamba::PrivateSamba(const QString &login, const QString &loginPassword)
    : login_(login)
    , password_(loginPassword)
{
}

PrivateSamba::~PrivateSamba()
{
    // Comes first: a frozen connection never answers, so a teardown reading through it would hold
    // up the wait below for its whole limit.
    resume();
    // An engine the test ended just before (a window it closed) may still
    // read from the share on its teardown's thread: it finishes while the
    // share answers, within the test that played from it, instead of
    // running on beside the next one.
    QTest::qWaitFor([] { return EngineTeardown::pending() == 0; }, kEventPatienceMs);
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        // The second wait reaps smbd after a kill, or returns at once when terminate already ended
        // it.
        if (!server_.waitForFinished(kEventPatienceMs))
            server_.kill();
        server_.waitForFinished(kEventPatienceMs);
    }
}

QString PrivateSamba::account()
{
    // Guests are served as this account too: it can read its own private
    // temporary folder.
    const passwd *entry = getpwuid(getuid());
    // Falls back to "nobody" when the user id has no passwd entry.
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("nobody");
}

QString PrivateSamba::password()
{
    return QStringLiteral("s3cret:pw");
}

QString PrivateSamba::folder() const
{
    return root_.filePath(QStringLiteral("share"));
}

bool PrivateSamba::add(const QString &file, const QString &name) const
{
    const QString target = QDir(folder()).filePath(name);
    // QFile::copy does not overwrite an existing file, so any earlier file of that name is removed
    // first.
    QFile::remove(target);
    return QFile::copy(file, target);
}

QString PrivateSamba::address(const QString &share, const QString &name, const QString &userInfo) const
{
    const QString user = userInfo.isEmpty() ? QString() : userInfo + QLatin1Char('@');
    return QStringLiteral("smb://") + user + QStringLiteral("127.0.0.1:%1/%2/%3").arg(port_).arg(share, name);
}

bool PrivateSamba::start(QString *why)
{
    const QString smbd = sambaProgram(QStringLiteral("smbd"));
    if (smbd.isEmpty()) {
        *why = QStringLiteral("smbd (package samba) is missing");
        return false;
    }
    if (!root_.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir dir(root_.path());
    // smbd keeps its state, locks, pid file, cache, password file and log in these folders, as the
    // configuration below names them.
    for (const char *sub : {"share", "state", "lock", "pid", "cache", "private", "log"})
        dir.mkpath(QString::fromLatin1(sub));
    port_ = freeLoopbackPort();
    QFile conf(dir.filePath(QStringLiteral("smb.conf")));
    // A port of 0 means freeLoopbackPort() found none.
    if (!port_ || !conf.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("no port or configuration file");
        return false;
    }
    // %1 is the port, %2 the root folder and %3 the account; "map to guest = Bad User" serves
    // unknown names as the guest account, while "valid users" keeps "private" to the account
    // alone.
    conf.write(QStringLiteral("[global]\n"
                              "interfaces = lo\n"
                              "bind interfaces only = yes\n"
                              "smb ports = %1\n"
                              "disable netbios = yes\n"
                              "server role = standalone server\n"
                              "map to guest = Bad User\n"
                              "guest account = %3\n"
                              "passdb backend = tdbsam:%2/private/passdb.tdb\n"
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
                              "username map = %2/users.map\n"
                              "[share]\n"
                              "path = %2/share\n"
                              "guest ok = yes\n"
                              "read only = yes\n"
                              "[private]\n"
                              "path = %2/share\n"
                              "guest ok = no\n"
                              "valid users = %3\n"
                              "read only = yes\n")
                   .arg(port_)
                   .arg(root_.path(), account())
                   .toUtf8());
    conf.close();
    // The login, when it is not the account's own name, is taken for the account.
    QFile users(dir.filePath(QStringLiteral("users.map")));
    // When the login equals the account name, the map stays empty, and the account's own name logs
    // in.
    if (!users.open(QIODevice::WriteOnly)
        || (login_ != account() && users.write((account() + QStringLiteral(" = ") + login_ + QLatin1Char('\n')).toUtf8()) < 0)) {
        *why = QStringLiteral("no user map");
        return false;
    }
    users.close();

    // The private share's account, with its password, in this server's own
    // password file.
    const QString pdbedit = sambaProgram(QStringLiteral("pdbedit"));
    // A missing pdbedit does not stop the server: "share" still serves guests, but no password is
    // registered for "private".
    if (!pdbedit.isEmpty()) {
        QProcess add;
        add.start(pdbedit, {QStringLiteral("--configfile=") + conf.fileName(), QStringLiteral("-a"),
                            QStringLiteral("-u"), account(), QStringLiteral("-t")});
        // With -t, pdbedit reads the new password from standard input twice, as a password and its
        // confirmation.
        add.write((password_ + QLatin1Char('\n') + password_ + QLatin1Char('\n')).toUtf8());
        add.closeWriteChannel();
        // A failure here is only warned about, so a later login failure on "private" can be traced
        // to it.
        if (!add.waitForFinished(kEventPatienceMs) || add.exitCode() != 0)
            qWarning().noquote() << "[PrivateSamba] pdbedit failed:" << add.readAllStandardError();
    }

    // smbd's error output goes straight to the test's, so its complaints show in the test log.
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // smbd leads a process group of its own (its stop signals that group,
    // which must not hold the test).
    server_.start(smbd, {QStringLiteral("--foreground"), QStringLiteral("--configfile=") + conf.fileName()});
    if (!server_.waitForStarted(kEventPatienceMs)) {
        *why = QStringLiteral("smbd did not start");
        return false;
    }
    const QDeadlineTimer limit(kEventPatienceMs);
    // Polls every 50 ms until the port answers, smbd exits, or kEventPatienceMs passes.
    while (!acceptsConnections(port_) && server_.state() == QProcess::Running && !limit.hasExpired())
        QThread::msleep(50);
    // Checked once more after the loop, so a timeout and an early exit both fail here.
    if (server_.state() != QProcess::Running || !acceptsConnections(port_)) {
        *why = QStringLiteral("smbd stopped at start");
        return false;
    }
    return true;
}

QList<qint64> PrivateSamba::connectionProcesses() const
{
    QList<qint64> found;
    const qint64 listener = server_.processId();
    // QProcess gives 0 when smbd is not running, so no process can match it as a parent.
    if (listener <= 0)
        return found;
    // The listener forks one "smbd" per connection; its helpers have names
    // of their own ("smbd-notifyd", "smbd-cleanupd").
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        qint64 parent = 0;
        QByteArray name;
        // Entries that are not numbers, or whose stat cannot be read, are skipped, and so are the
        // helpers and any process of another parent.
        if (number && readStat(pid, &parent, &name) && parent == listener && name == "smbd")
            found.append(pid);
    }
    return found;
}

int PrivateSamba::stopConnections()
{
    int count = 0;
    for (qint64 pid : connectionProcesses()) {
        // Only processes the signal reached are recorded, so resume() continues exactly those.
        if (::kill(pid_t(pid), SIGSTOP) == 0) {
            stopped_.append(pid);
            ++count;
        }
    }
    return count;
}

void PrivateSamba::resume()
{
    for (qint64 pid : std::as_const(stopped_))
        ::kill(pid_t(pid), SIGCONT);
    // Emptied so that a second resume(), as the destructor makes, sends nothing again.
    stopped_.clear();
}

int PrivateSamba::dropConnections()
{
    int count = 0;
    // Only connection processes are killed; the listener stays up.
    for (qint64 pid : connectionProcesses()) {
        if (::kill(pid_t(pid), SIGKILL) == 0)
            ++count;
    }
    return count;
}

} // namespace quenlark::test
