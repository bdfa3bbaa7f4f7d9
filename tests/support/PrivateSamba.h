#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quenlark::test {

// A Samba server of one test alone: smbd in the foreground with its own
// configuration, state folders and port on 127.0.0.1. It serves one folder
// twice: as "share" to guests, read-only, and as "private" only to the
// account running the test, with the password given (password() by
// default), or to the login and password the server was made with. The
// test can then make the
// server stop answering (its connection processes stopped, as a hung NAS)
// or drop every connection (as a server that went away).
class PrivateSamba
{
public:
    explicit PrivateSamba(const QString &accountPassword = password());
    // The private share admits `login` (a name of the test's choosing, taken
    // for the account running the test) with `loginPassword`, which may hold
    // any character.
    PrivateSamba(const QString &login, const QString &loginPassword);
    // Lets stopped processes go on and stops the server.
    ~PrivateSamba();
    PrivateSamba(const PrivateSamba &) = delete;
    PrivateSamba &operator=(const PrivateSamba &) = delete;

    // Starts smbd and waits until it accepts connections; on failure `why`
    // says what went wrong.
    bool start(QString *why);

    // The folder both shares serve; files put there appear on the shares.
    QString folder() const;
    // Puts a copy of `file` on the shares as `name`.
    bool add(const QString &file, const QString &name) const;
    quint16 port() const { return port_; }
    // "smb://[userInfo@]127.0.0.1:<port>/<share>/<name>" (userInfo as given).
    QString address(const QString &share, const QString &name, const QString &userInfo = {}) const;
    // The account the private share admits, and its password.
    static QString account();
    static QString password();
    // The password this server admits the account with.
    QString accountPassword() const { return password_; }

    // The processes serving connections (not the listener or its helpers).
    QList<qint64> connectionProcesses() const;
    // Stops (SIGSTOP) every connection process: reads on an open file hang
    // until resume(). Returns how many were stopped.
    int stopConnections();
    void resume();
    // Kills every connection process: open files fail at their next read.
    // Returns how many were killed.
    int dropConnections();

private:
    QString login_ = account();
    QString password_;
    QTemporaryDir root_;
    QProcess server_;
    quint16 port_ = 0;
    QList<qint64> stopped_;
};

} // namespace quenlark::test
