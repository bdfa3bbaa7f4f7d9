// Files from outside read whole are regular files read to a limit: a pipe no
// one writes to, a device that never ends and a folder are told apart
// without being opened in a way that could wait, and never read.
#include "base/RegularFile.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Kind = RegularFile::Kind;
using Status = RegularFile::Contents::Status;
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Status)

class TestRegularFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindsAreToldApartAndOnlyFilesRead_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("file") << "file" << Kind::Regular << Status::Read << QByteArray("0123456789");
        QTest::newRow("empty file") << "empty" << Kind::Regular << Status::Read << QByteArray();
        QTest::newRow("file at the limit") << "limit" << Kind::Regular << Status::Read
                                           << QByteArray(64, 'x');
        QTest::newRow("file over the limit") << "over" << Kind::Regular << Status::TooLarge << QByteArray();
        QTest::newRow("link to a file") << "link" << Kind::Regular << Status::Read << QByteArray("0123456789");
        QTest::newRow("pipe") << "pipe" << Kind::Pipe << Status::NotRegular << QByteArray();
        QTest::newRow("link to /dev/zero") << "zero" << Kind::Device << Status::NotRegular << QByteArray();
        QTest::newRow("socket") << "socket" << Kind::Socket << Status::NotRegular << QByteArray();
        QTest::newRow("folder") << "folder" << Kind::Folder << Status::NotRegular << QByteArray();
        QTest::newRow("missing") << "missing" << Kind::Missing << Status::Missing << QByteArray();
        QTest::newRow("link to nothing") << "dangling" << Kind::Missing << Status::Missing << QByteArray();
    }

    void kindsAreToldApartAndOnlyFilesRead()
    {
        QFETCH(QString, make);
        QFETCH(Kind, kind);
        QFETCH(Status, status);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("name"));
        const QByteArray native = QFile::encodeName(path);
        const auto write = [](const QString &file, const QByteArray &content) {
            QFile out(file);
            return out.open(QIODevice::WriteOnly) && out.write(content) == content.size();
        };
        int listening = -1;
        if (make == QLatin1String("file") || make == QLatin1String("limit")) {
            QVERIFY(write(path, bytes));
        } else if (make == QLatin1String("empty")) {
            QVERIFY(write(path, {}));
        } else if (make == QLatin1String("over")) {
            QVERIFY(write(path, QByteArray(65, 'x')));
        } else if (make == QLatin1String("link")) {
            QVERIFY(write(dir.filePath(QStringLiteral("target")), bytes));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("target")), path));
        } else if (make == QLatin1String("pipe")) {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (make == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (make == QLatin1String("socket")) {
            listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(native.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
            QVERIFY(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        } else if (make == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (make == QLatin1String("dangling")) {
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
        }
        QCOMPARE(RegularFile::kindOf(path), kind);
        const RegularFile::Contents read = RegularFile::read(path, 64);
        if (listening >= 0)
            ::close(listening);
        QCOMPARE(read.status, status);
        QCOMPARE(read.kind, kind);
        QCOMPARE(read.bytes, bytes);
        QCOMPARE(RegularFile::notRegularReason(kind).isEmpty(),
                 kind == Kind::Regular || kind == Kind::Missing || kind == Kind::Unknown);
    }
};

QUENLARK_TEST_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
