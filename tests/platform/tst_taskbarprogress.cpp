// Taskbar progress as the launcher-entry Update signal a dock listens to, on a
// private bus: what each state sends, and nothing without a bus.
#include "platform/TaskbarProgress.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QScopeGuard>

using quenlark::test::PrivateBus;

namespace {

class Dock : public QObject
{
    Q_OBJECT
public:
    struct Update
    {
        QString sender;
        QString uri;
        bool visible = false;
        double progress = -1;
    };
    QList<Update> updates;

public Q_SLOTS:
    void onUpdate(const QString &uri, const QVariantMap &properties, const QDBusMessage &message)
    {
        updates.append({message.service(), uri, properties.value(QStringLiteral("progress-visible")).toBool(),
                        properties.value(QStringLiteral("progress"), -1.0).toDouble()});
    }
};

} // namespace

class TestTaskbarProgress : public QObject
{
    Q_OBJECT

    // Probes still on their way when the list was cleared: all "no bar".
    static qsizetype leadingProbes(const QList<Dock::Update> &updates)
    {
        qsizetype n = 0;
        while (n < updates.size() && !updates.at(n).visible)
            ++n;
        return n;
    }

    PrivateBus bus_;

private Q_SLOTS:
    void initTestCase()
    {
        if (!bus_.start())
            QSKIP("no dbus-daemon to run a private bus");
    }

    void statesReachTheDock()
    {
        QDBusConnection dockBus = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("dock"));
        QDBusConnection playerBus = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("player"));
        const auto done = qScopeGuard([] {
            QDBusConnection::disconnectFromBus(QStringLiteral("dock"));
            QDBusConnection::disconnectFromBus(QStringLiteral("player"));
        });
        Dock dock;
        QVERIFY(dockBus.connect(QString(), QString(), TaskbarProgress::interfaceName(), QStringLiteral("Update"),
                                &dock, SLOT(onUpdate(QString, QVariantMap, QDBusMessage))));

        TaskbarProgress taskbar(playerBus, QStringLiteral("quenlark.desktop"));
        QVERIFY(taskbar.isAvailable());
        // The dock's match rule reaches the bus on its own schedule: clear the
        // bar until the dock hears it, then forget those probes.
        QTRY_VERIFY_WITH_TIMEOUT((taskbar.setState(TaskbarProgress::NoProgress), !dock.updates.isEmpty()), quenlark::test::kEventPatienceMs);
        dock.updates.clear();

        taskbar.setState(TaskbarProgress::Normal);
        taskbar.setValue(30000, 120000);
        taskbar.setState(TaskbarProgress::Paused);
        taskbar.setValue(60000, 120000);
        taskbar.setValue(200, 100); // never past the end
        taskbar.setState(TaskbarProgress::NoProgress);
        taskbar.setValue(10, 100); // no bar while there is no progress

        QTRY_COMPARE(dock.updates.size() - leadingProbes(dock.updates), 5);
        dock.updates.remove(0, leadingProbes(dock.updates));
        const QList<QPair<bool, double>> expected{{true, 0.25}, {true, 0.5}, {true, 1.0}, {false, 0.0},
                                                  {false, 0.0}};
        for (int i = 0; i < expected.size(); ++i) {
            const Dock::Update &u = dock.updates.at(i);
            QCOMPARE(u.uri, QStringLiteral("application://quenlark.desktop"));
            QCOMPARE(u.sender, playerBus.baseService());
            QCOMPARE(u.visible, expected.at(i).first);
            QCOMPARE(u.progress, expected.at(i).second);
        }
    }

    void withoutABusNothingIsSent()
    {
        QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/quenlark-test-bus"), QStringLiteral("none"));
        TaskbarProgress taskbar(none, QStringLiteral("quenlark.desktop"));
        QVERIFY(!taskbar.isAvailable());
        taskbar.setState(TaskbarProgress::Normal);
        taskbar.setValue(1, 2); // must simply do nothing
        taskbar.setState(TaskbarProgress::NoProgress);
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }
};

QUENLARK_TEST_MAIN(TestTaskbarProgress)
#include "tst_taskbarprogress.moc"
