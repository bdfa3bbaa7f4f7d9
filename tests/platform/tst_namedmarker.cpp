/*
 * Checks the per-user folder that RuntimeDir::path() hands out and the NamedMarker lock files kept
 * inside it. The folder must lie under XDG_RUNTIME_DIR with mode 0700, and must get that mode back
 * after it has been loosened. When the runtime entry is a link, a file or owned by another user,
 * the code must fall back to a 0700 folder of its own under XDG_CACHE_HOME, and must leave the
 * refused entry untouched. The NamedMarker tests walk create, attach and detach through their
 * error codes. They then use InstanceChild processes to show that a hold ends with the process
 * that owns it and is never passed on to its children.
 */
#include "platform/NamedMarker.h"
#include "platform/RuntimeDir.h"
#include "support/InstanceChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using quenlark::test::InstanceChild;

class TestNamedMarker : public QObject
{
    Q_OBJECT

    static QString uniqueKey()
    {
        // A static counter gives TestMarker_1, TestMarker_2 and so on, so no two tests in one run
        // share a marker.
        static int n = 0;
        return QStringLiteral("TestMarker_%1").arg(++n);
    }

private Q_SLOTS:
    void runtimeFolderIsPrivate()
    {
        const QString dir = RuntimeDir::path();
        QVERIFY(!dir.isEmpty());
        // The trailing slash demands a folder strictly inside the runtime folder, not the runtime
        // folder itself or a sibling whose name shares its prefix.
        QVERIFY(dir.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')));
        struct stat st {};
        // lstat, not stat, so a link standing at this path would show up as a link rather than as
        // its target.
        QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        // Masking with 0777 keeps only the permission bits; 0700 means read, write and search for
        // the owner alone.
        QCOMPARE(int(st.st_mode & 0777), 0700);

        // A folder that lost its restrictions is restricted again.
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
        // The look-up both returns the same path and tightens the mode again, as the next lstat
        // shows.
        QCOMPARE(RuntimeDir::path(), dir);
        QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    void refusesFolderReplacedBySymlink()
    {
        const QString dir = RuntimeDir::path();
        QVERIFY(!dir.isEmpty());
        QTemporaryDir elsewhere;
        // The real folder is removed so that the link can take its name.
        QVERIFY(QDir(dir).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), dir));

        // The link is not followed; the markers go to a private folder of our own.
        QVERIFY(RuntimeDir::path() != dir);
        NamedMarker marker(uniqueKey());
        QVERIFY(marker.create());
        // The marker's lock file must land outside the linked path.
        QVERIFY(!marker.lockFilePath().startsWith(dir + QLatin1Char('/')));
        // Nothing may have been written through the link into the folder it points at.
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(marker.detach());

        // Removing the link, not its target, lets the next look-up make the usual folder again, so
        // later tests find it as before.
        QVERIFY(QFile::remove(dir));
        QCOMPARE(RuntimeDir::path(), dir);
    }

    // Folders that are not ours stay refused, and the player falls back to a
    // private folder it makes itself in the user's cache folder; only when
    // that is impossible too is there no folder at all.
    void fallsBackToAPrivateFolderOfItsOwn_data()
    {
        // One of symlink, file, foreign or unset-foreign, each set up in the branches below.
        QTest::addColumn<QString>("runtimeSetup"); // what stands where the runtime folder would be
        QTest::addColumn<bool>("cacheUsable");
        QTest::addColumn<bool>("needsRoot");
        QTest::newRow("runtime entry is a symbolic link") << "symlink" << true << false;
        QTest::newRow("runtime entry is a file") << "file" << true << false;
        QTest::newRow("runtime entry belongs to another user") << "foreign" << true << true;
        QTest::newRow("no XDG_RUNTIME_DIR, Qt's stand-in taken by another user") << "unset-foreign" << true << true;
        // Here the runtime entry is a file, and a file also sits where the cache fallback folder
        // would go, so no folder can be had at all.
        QTest::newRow("cache fallback taken as well") << "file" << false << false;
    }

    void fallsBackToAPrivateFolderOfItsOwn()
    {
        QFETCH(QString, runtimeSetup);
        QFETCH(bool, cacheUsable);
        QFETCH(bool, needsRoot);
        // chown to another user's id fails without root, so those rows are skipped rather than
        // failed.
        if (needsRoot && ::geteuid() != 0)
            QSKIP("making a folder owned by another user needs root");

        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString runtime = scratch.filePath(QStringLiteral("runtime"));
        const QString cache = scratch.filePath(QStringLiteral("cache"));
        const QString tmp = scratch.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(tmp));
        const QString elsewhere = scratch.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));

        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        const QByteArray savedTmp = qgetenv("TMPDIR");
        // The guard puts all three variables back when the function returns, including an early
        // return from a failed QVERIFY.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
            qputenv("XDG_CACHE_HOME", savedCache);
            qputenv("TMPDIR", savedTmp);
        });
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        // TMPDIR points into scratch, so the path Qt falls back to when XDG_RUNTIME_DIR is unset
        // lies at a known place under tmp.
        qputenv("TMPDIR", QFile::encodeName(tmp));

        QString refused; // the entry that must be left as it is
        if (runtimeSetup == QLatin1String("unset-foreign")) {
            qunsetenv("XDG_RUNTIME_DIR");
            // Qt's stand-in for the missing runtime folder, made first by someone else.
            refused = tmp + QStringLiteral("/runtime-root");
            QVERIFY(QDir().mkpath(refused));
            // Handing the folder to another user makes Qt refuse it, which the next check confirms
            // by getting an empty runtime location.
            QCOMPARE(::chown(QFile::encodeName(refused).constData(), 65534, 65534), 0);
            QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QString());
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
            // The entry RuntimeDir would use, refused in every row below.
            refused = runtime + QStringLiteral("/quenlark");
            if (runtimeSetup == QLatin1String("symlink")) {
                QVERIFY(QFile::link(elsewhere, refused));
            } else if (runtimeSetup == QLatin1String("file")) {
                QFile file(refused);
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else {
                QVERIFY(QDir().mkpath(refused));
                QCOMPARE(::chown(QFile::encodeName(refused).constData(), 65534, 65534), 0);
            }
        }
        if (!cacheUsable) {
            QVERIFY(QDir().mkpath(cache));
            // A plain file named quenlark-runtime blocks the cache fallback folder.
            QFile file(cache + QStringLiteral("/quenlark-runtime"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        struct stat before {};
        // Owner and mode are taken now so they can be compared once RuntimeDir has run.
        QCOMPARE(::lstat(QFile::encodeName(refused).constData(), &before), 0);

        const QString dir = RuntimeDir::path();
        NamedMarker marker(uniqueKey());
        if (!cacheUsable) {
            QCOMPARE(dir, QString());
            // With no folder to hold it, the marker cannot be created.
            QVERIFY(!marker.create());
        } else {
            QCOMPARE(dir, cache + QStringLiteral("/quenlark-runtime"));
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            // The fallback folder belongs to the effective user, and only that user may enter it.
            QCOMPARE(st.st_uid, ::geteuid());
            QCOMPARE(int(st.st_mode & 0777), 0700);
            QVERIFY(marker.create());
            // The lock file sits directly in the fallback folder.
            QCOMPARE(QFileInfo(marker.lockFilePath()).absolutePath(), dir);
            QCOMPARE(RuntimeDir::path(), dir); // every later look-up agrees
            QVERIFY(marker.detach());
        }
        // The refused entry is left exactly as it was, and nothing went through a link.
        struct stat after {};
        QCOMPARE(::lstat(QFile::encodeName(refused).constData(), &after), 0);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
        // Nothing was made in the link's target, so no step followed the link.
        QVERIFY(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void createAttachDetachMeaning()
    {
        const QString key = uniqueKey();
        NamedMarker first(key), second(key), third(key);

        // Attaching before anyone has created the key fails with NotFound.
        QVERIFY(!first.attach());
        QCOMPARE(first.error(), NamedMarker::NotFound);

        QVERIFY(first.create());
        QVERIFY(first.isAttached());
        QCOMPARE(first.error(), NamedMarker::NoError);

        // A second create of a key that is already held fails with AlreadyExists and leaves that
        // object unattached.
        QVERIFY(!second.create());
        QCOMPARE(second.error(), NamedMarker::AlreadyExists);
        QVERIFY(!second.isAttached());

        // Attaching is how another holder joins an existing marker.
        QVERIFY(second.attach());
        QVERIFY(first.detach());
        // A second detach of the same object fails, since it no longer holds anything.
        QVERIFY(!first.detach());

        // The marker lives on while any holder remains.
        QVERIFY(third.attach());
        QVERIFY(third.detach());
        // After the last holder detaches, the marker is gone, so the next attach fails and a fresh
        // create succeeds.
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
            // The holder is destroyed at the closing brace, which must release the marker just as
            // detach would.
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
        // Even with .. parts in the key, the lock file sits directly in the runtime folder.
        QCOMPARE(QFileInfo(path).absolutePath(), RuntimeDir::path());
        QVERIFY(marker.create());
        QVERIFY(QFile::exists(path));
    }

    void unopenableMarkerIsAnError()
    {
        const QString key = uniqueKey();
        NamedMarker marker(key);
        // A folder made at the lock file's path cannot be opened as a file, so create fails.
        QVERIFY(QDir().mkpath(marker.lockFilePath()));
        QVERIFY(!marker.create());
        QVERIFY(marker.error() != NamedMarker::NoError);
        QVERIFY(!marker.errorString().isEmpty());
        QVERIFY(!marker.attach());
        // Once the folder is removed, the same marker can be created.
        QVERIFY(QDir().rmdir(marker.lockFilePath()));
        QVERIFY(marker.create());
    }

    void childProcessesDoNotInheritTheHold()
    {
        // The player starts itself for a new window. When the holder then dies,
        // that child must not keep the marker alive.
        const QString key = uniqueKey();
        // The environment gives the child its key and asks it to start a sleeping process of its
        // own, whose pid the child reports after "ready ".
        InstanceChild holder(QStringLiteral("marker"), {},
                             {{QStringLiteral("QUENLARK_TEST_MARKER_KEY"), key},
                              {QStringLiteral("QUENLARK_TEST_SPAWN_SLEEP"), QStringLiteral("1")}});
        QVERIFY(holder.start());
        const QByteArray line = holder.readLine();
        QVERIFY2(line.startsWith("ready "), line.constData());
        // mid(6) skips the six characters of "ready " and leaves the sleeper's pid.
        const pid_t sleeper = pid_t(line.mid(6).toLongLong());
        QVERIFY(sleeper > 0);

        holder.killHard();
        NamedMarker probe(key);
        // The probe runs while the sleeper is still alive, so NotFound shows that the sleeper
        // holds nothing.
        const bool attached = probe.attach();
        ::kill(sleeper, SIGKILL);
        // The check comes after the kill, so a failed QVERIFY cannot leave the sleeper running.
        QVERIFY(!attached);
        QCOMPARE(probe.error(), NamedMarker::NotFound);
    }

    void holdOfKilledProcessDisappears()
    {
        const QString key = uniqueKey();
        InstanceChild child(QStringLiteral("marker"), {}, {{QStringLiteral("QUENLARK_TEST_MARKER_KEY"), key}});
        QVERIFY(child.start());
        // The child prints ready once it holds the marker.
        QCOMPARE(child.readLine(), QByteArray("ready"));

        NamedMarker other(key);
        // The child's hold makes create fail here, while attach and detach still work.
        QVERIFY(!other.create());
        QCOMPARE(other.error(), NamedMarker::AlreadyExists);
        QVERIFY(other.attach());
        QVERIFY(other.detach());

        child.killHard();
        // Once the child is killed, its hold is gone without any detach, so the key can be created
        // anew.
        QVERIFY(!other.attach());
        QCOMPARE(other.error(), NamedMarker::NotFound);
        QVERIFY(other.create());
    }
};

QUENLARK_TEST_MAIN_WITH_CHILDREN(TestNamedMarker)
#include "tst_namedmarker.moc"
