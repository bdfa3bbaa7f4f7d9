#pragma once

#include "support/PrivateBus.h"
#include "support/Waits.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStringList>

namespace quenlark::test {

// playerctl, as the desktop's media controls use it, against a private bus
// for one player (its name as playerctl knows it, without
// "org.mpris.MediaPlayer2.").
class Playerctl
{
public:
    Playerctl(const PrivateBus &bus, const QString &player) : bus_(bus), player_(player) {}

    // The trimmed output, and whether it succeeded. The window answers on the
    // calling thread: its event loop keeps running meanwhile.
    QString run(const QStringList &arguments, bool *ok = nullptr) const
    {
        bool done = false;
        if (!ok)
            ok = &done;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        process.setProcessEnvironment(env);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), player_} + arguments);
        *ok = process.waitForStarted(kEventPatienceMs) && (!finished.isEmpty() || finished.wait(kEventPatienceMs))
              && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        return *ok ? QString::fromUtf8(process.readAllStandardOutput()).trimmed() : QString();
    }

private:
    const PrivateBus &bus_;
    QString player_;
};

} // namespace quenlark::test
