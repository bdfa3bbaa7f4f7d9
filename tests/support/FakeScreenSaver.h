#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

namespace quenlark::test {

// A stand-in for the desktop's org.freedesktop.ScreenSaver service. It hands
// out cookies, remembers which client holds which, and can keep its answers
// back so a test can act while an Inhibit call is still on its way. Several
// test processes may share a bus, so every count is per calling client
// (its unique bus name).
class FakeScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit FakeScreenSaver(QObject *parent = nullptr);

    // Exports the object and takes the well-known name on the connection.
    bool registerOn(QDBusConnection bus);

    // While set, Inhibit answers wait for answerHeldCalls().
    void setHoldAnswers(bool hold) { holdAnswers_ = hold; }
    void answerHeldCalls();
    int heldCallCount() const { return int(waiting_.size()); }

    int inhibitCalls(const QString &client) const { return inhibitCalls_.value(client); }
    int unInhibitCalls(const QString &client) const { return unInhibitCalls_.value(client); }
    // Cookies the client holds now.
    int activeFor(const QString &client) const;
    // UnInhibit calls with a cookie the caller did not hold.
    int strayUnInhibits() const { return stray_; }
    QStringList lastInhibitArguments() const { return lastArguments_; }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason);
    void UnInhibit(uint cookie);

private:
    QDBusConnection bus_{QString()};
    bool holdAnswers_ = false;
    uint nextCookie_ = 7000;
    QHash<uint, QString> active_; // cookie -> client
    QHash<QString, int> inhibitCalls_;
    QHash<QString, int> unInhibitCalls_;
    QList<QPair<QDBusMessage, uint>> waiting_;
    QStringList lastArguments_;
    int stray_ = 0;
};

} // namespace quenlark::test
