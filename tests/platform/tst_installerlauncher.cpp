// The installer launcher starts a downloaded file (which arrives without
// execute permission) as a process of its own, in the folder given.
#include "platform/InstallerLauncher.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TestInstallerLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsADownloadedProgramInItsFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("Setup-0.bin"));
        {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            file.write("#!/bin/sh\npwd > started.txt\n");
        }
        QVERIFY(!(QFile::permissions(program) & QFileDevice::ExeOwner));

        qint64 pid = 0;
        QVERIFY(InstallerLauncher::system().launch(program, dir.path(), &pid));
        QVERIFY(pid > 0);
        QVERIFY(QFile::permissions(program) & QFileDevice::ExeOwner);
        const QString marker = dir.filePath(QStringLiteral("started.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile(marker).size() > 0, quenlark::test::kEventPatienceMs);
        QFile started(marker);
        QVERIFY(started.open(QIODevice::ReadOnly));
        QCOMPARE(QDir(QString::fromLocal8Bit(started.readAll().trimmed())).canonicalPath(),
                 QDir(dir.path()).canonicalPath());
    }

    void missingProgramIsReported()
    {
        QTemporaryDir dir;
        qint64 pid = 0;
        QVERIFY(!InstallerLauncher::system().launch(dir.filePath(QStringLiteral("absent.bin")), dir.path(), &pid));
    }
};

QUENLARK_TEST_MAIN(TestInstallerLauncher)
#include "tst_installerlauncher.moc"
