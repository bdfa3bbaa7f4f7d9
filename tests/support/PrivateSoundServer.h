#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A sound server of the test's own: pulseaudio with one null sink (a real,
// clocked output without a sound card), reachable only through a socket in a
// private folder. While it lives, PULSE_SERVER points this process (and the
// libmpv inside it) at it; the old value comes back when it goes.
class PrivateSoundServer
{
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // Before start(): one more null sink, named `name`, that describes itself
    // as `description` (as a sound card's output does: "HDA Intel PCH, HDMI
    // 0"; no quotes in it).
    void addSink(const QString &name, const QString &description) { sinks_.append({name, description}); }

    // Starts the server and waits for its socket; false (with the reason in
    // error()) when pulseaudio is missing or does not come up.
    bool start();
    QString error() const { return error_; }

private:
    QTemporaryDir home_;
    QProcess server_;
    QByteArray savedServer_;
    bool hadServer_ = false;
    bool pointed_ = false;
    QString error_;
    QList<QPair<QString, QString>> sinks_;
};
