#include "platform/NamedMarker.h"
#include "platform/RuntimeDir.h"
#include "support/InstanceChild.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <sys/stat.h>

using quenlark::test::InstanceChild;

class TestNamedMarker : public QObject
{
    Q_OBJECT

    static QString uniqueKey()
    {
        static int n = 0;
        return QStringLiteral("TestMarker_%1").arg(++n);
    }

private Q_SLOTS:
    void runtimeFolderIsPrivate()
    {
        const QString dir = RuntimeDir::path();
        QVERIFY(!dir.isEmpty());
        QVERIFY(dir.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 0777), 0700);

        // A folder that lost its restrictions is restricted again.
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
        QCOMPARE(RuntimeDir::path(), dir);
        QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    void refusesFolderReplacedBySymlink()
    {
        const QString dir = RuntimeDir::path();
        QVERIFY(!dir.isEmpty());
        QTemporaryDir elsewhere;
        QVERIFY(QDir(dir).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), dir));

        QVERIFY(RuntimeDir::path().isEmpty());
        NamedMarker marker(uniqueKey());
        QVERIFY(!marker.create());
        QCOMPARE(marker.error(), NamedMarker::UnknownError);
        QVERIFY(!marker.isAttached());
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());

        QVERIFY(QFile::remove(dir));
        QVERIFY(!RuntimeDir::path().isEmpty());
    }

    void createAttachDetachMeaning()
    {
        const QString key = uniqueKey();
        NamedMarker first(key), second(key), third(key);

        QVERIFY(!first.attach());
        QCOMPARE(first.error(), NamedMarker::NotFound);

        QVERIFY(first.create());
        QVERIFY(first.isAttached());
        QCOMPARE(first.error(), NamedMarker::NoError);

        QVERIFY(!second.create());
        QCOMPARE(second.error(), NamedMarker::AlreadyExists);
        QVERIFY(!second.isAttached());

        QVERIFY(second.attach());
        QVERIFY(first.detach());
        QVERIFY(!first.detach());

        // The marker lives on while any holder remains.
        QVERIFY(third.attach());
        QVERIFY(third.detach());
        QVERIFY(second.detach());

        QVERIFY(!third.attach());
        QCOMPARE(third.error(), NamedMarker::NotFound);
        QVERIFY(third.create());
    }

    void destructionLetsGo()
    {
        const QString key = uniqueKey();
        {
            NamedMarker holder(key);
            QVERIFY(holder.create());
        }
        NamedMarker probe(key);
        QVERIFY(!probe.attach());
        QCOMPARE(probe.error(), NamedMarker::NotFound);
    }

    void keysStayInsideTheRuntimeFolder()
    {
        NamedMarker marker(QStringLiteral("../../escape/attempt"));
        const QString path = marker.lockFilePath();
        QCOMPARE(QFileInfo(path).absolutePath(), RuntimeDir::path());
        QVERIFY(marker.create());
        QVERIFY(QFile::exists(path));
    }

    void unopenableMarkerIsAnError()
    {
        const QString key = uniqueKey();
        NamedMarker marker(key);
        QVERIFY(QDir().mkpath(marker.lockFilePath()));
        QVERIFY(!marker.create());
        QVERIFY(marker.error() != NamedMarker::NoError);
        QVERIFY(!marker.errorString().isEmpty());
        QVERIFY(!marker.attach());
        QVERIFY(QDir().rmdir(marker.lockFilePath()));
        QVERIFY(marker.create());
    }

    void childProcessesDoNotInheritTheHold()
    {
        // The player starts itself for a new window. When the holder then dies,
        // that child must not keep the marker alive.
        const QString key = uniqueKey();
        InstanceChild holder(QStringLiteral("marker"), {},
                             {{QStringLiteral("QUENLARK_TEST_MARKER_KEY"), key},
                              {QStringLiteral("QUENLARK_TEST_SPAWN_SLEEP"), QStringLiteral("1")}});
        QVERIFY(holder.start());
        const QByteArray line = holder.readLine();
        QVERIFY2(line.startsWith("ready "), line.constData());
        const pid_t sleeper = pid_t(line.mid(6).toLongLong());
        QVERIFY(sleeper > 0);

        holder.killHard();
        NamedMarker probe(key);
        const bool attached = probe.attach();
        ::kill(sleeper, SIGKILL);
        QVERIFY(!attached);
        QCOMPARE(probe.error(), NamedMarker::NotFound);
    }

    void holdOfKilledProcessDisappears()
    {
        const QString key = uniqueKey();
        InstanceChild child(QStringLiteral("marker"), {}, {{QStringLiteral("QUENLARK_TEST_MARKER_KEY"), key}});
        QVERIFY(child.start());
        QCOMPARE(child.readLine(), QByteArray("ready"));

        NamedMarker other(key);
        QVERIFY(!other.create());
        QCOMPARE(other.error(), NamedMarker::AlreadyExists);
        QVERIFY(other.attach());
        QVERIFY(other.detach());

        child.killHard();
        QVERIFY(!other.attach());
        QCOMPARE(other.error(), NamedMarker::NotFound);
        QVERIFY(other.create());
    }
};

QUENLARK_TEST_MAIN_WITH_CHILDREN(TestNamedMarker)
#include "tst_namedmarker.moc"
