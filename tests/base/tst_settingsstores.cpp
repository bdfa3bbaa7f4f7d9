// The settings stores hold what can be secret (favourites typed with their
// password, saved playlists): each store's file is readable by this user
// alone, in a folder only this user can enter, from its first write and after
// every later one, whatever the process's umask.
#include "base/SettingsStores.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <functional>
#include <sys/stat.h>

namespace {

struct Mode
{
    int bits = -1; // permission bits, -1 when missing
    ino_t inode = 0;
};

Mode modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {int(st.st_mode & 0777), st.st_ino};
}

// The usual umask of a desktop session: without the fix, Qt would make the
// files 0644 and their folder 0755.
class SharedUmask
{
public:
    SharedUmask() : saved_(::umask(022)) {}
    ~SharedUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

using Writer = std::function<QString(const QString &key, const QString &value)>; // returns the file

// Writes through a store as the player's code does and syncs it.
Writer through(QSettings (*open)())
{
    return [open](const QString &key, const QString &value) {
        QSettings store = open();
        store.setValue(key, value);
        store.sync();
        return store.fileName();
    };
}

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestSettingsStores : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storeFilesAreUserOnly_data()
    {
        QTest::addColumn<Writer>("write");
        QTest::newRow("player") << through(&SettingsStores::player);
        QTest::newRow("account") << through(&SettingsStores::account);
        QTest::newRow("defaults") << through(&SettingsStores::defaults);
    }
    void storeFilesAreUserOnly()
    {
        QFETCH(Writer, write);
        const SharedUmask umask;
        const QString key = QStringLiteral("network/smb_favorites");

        // A fresh config folder: the store's file and folder do not exist.
        const QString file = write(key, QStringLiteral("probe"));
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        QCOMPARE(modeOf(folder).bits, -1);

        write(key, QStringLiteral("smb://alice:pa55word@nas/share/a.mkv"));
        const Mode first = modeOf(file);
        QCOMPARE(first.bits, 0600);
        QCOMPARE(modeOf(folder).bits, 0700);

        // QSettings replaces the file at a later sync: the new one is private too.
        write(key, QStringLiteral("smb://alice:pa55word@nas/share/b.mkv"));
        const Mode second = modeOf(file);
        QVERIFY(second.inode != first.inode);
        QCOMPARE(second.bits, 0600);
        QCOMPARE(modeOf(folder).bits, 0700);
    }

    // A file an earlier version left readable by everyone becomes private at
    // its next opening.
    void earlierFilesBecomeUserOnly()
    {
        const SharedUmask umask;
        QString file;
        {
            QSettings store = SettingsStores::player();
            store.setValue(QStringLiteral("network/smb_favorites"), QStringLiteral("x"));
            store.sync();
            file = store.fileName();
        }
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::ExeOther));
        QCOMPARE(modeOf(file).bits, 0644);
        QCOMPARE(SettingsStores::player().value(QStringLiteral("network/smb_favorites")).toString(),
                 QStringLiteral("x"));
        QCOMPARE(modeOf(file).bits, 0600);
        QCOMPARE(modeOf(folder).bits, 0700);
    }
};

QUENLARK_TEST_MAIN(TestSettingsStores)
#include "tst_settingsstores.moc"
