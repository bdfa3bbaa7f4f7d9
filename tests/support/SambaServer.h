#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quenlark::test {

// A private Samba server for tests: smbd on 127.0.0.1 with its own
// configuration, port and state folders, serving one share named "share"
// that guests may read. A user name the server does not know is taken as a
// guest's, so addresses with any user and password open too. Stopped with
// the object.
class SambaServer
{
public:
    SambaServer();
    ~SambaServer();
    SambaServer(const SambaServer &) = delete;
    SambaServer &operator=(const SambaServer &) = delete;

    // Starts smbd and waits until it accepts connections. On failure, *why
    // says what went wrong (smbd missing, or stopped at start).
    bool start(QString *why);

    // The folder behind the share; files copied in are served at once.
    QString shareFolder() const;
    quint16 port() const { return port_; }
    // "smb://127.0.0.1:<port>/share/" followed by `name`, or with a user
    // part ("alice:pw@") when given.
    QString address(const QString &name, const QString &userInfo = {}) const;

private:
    QTemporaryDir root_;
    QProcess process_;
    quint16 port_ = 0;
};

} // namespace quenlark::test
