// Stored state the player cannot read is left as it is, and the window says
// so once: a settings file this user may not read (mode 000), and a library
// file that is not a database. The player starts from defaults and writes
// nothing to either.
#include "app/MainWindow.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "sources/MediaLibraryDatabase.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using quenlark::test::kEventPatienceMs;
using quenlark::test::MainWindowFixture;

namespace {

// A process of root reads every file whatever its mode: for the time of a
// test the calling thread (the GUI thread, which reads the settings, and the
// threads it starts) goes without the capabilities that let it. Nothing
// changes for a process of another user, whom the mode stops anyway.
class WithoutFileOverride
{
public:
    WithoutFileOverride()
    {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutFileOverride()
    {
        if (lowered_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileOverride(const WithoutFileOverride &) = delete;
    WithoutFileOverride &operator=(const WithoutFileOverride &) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

QList<QMessageBox *> shownNotices()
{
    QList<QMessageBox *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->objectName() == QLatin1String("notReadNotice"))
            shown << box;
    }
    return shown;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestMainWindowStoresNotRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { MainWindowFixture::useFreshSettingsWithoutResume(); }

    // The player's settings file may not be read: the window starts at the
    // defaults (the stored volume of 30 is not known), says once which file
    // it could not read, and neither the file's bytes nor its mode change,
    // the settings saved at close included.
    void settingsFileNobodyMayReadIsToldAndKept()
    {
        const QString path = SettingsStores::player().fileName();
        const QByteArray stored = "[audio]\nvolume=30\n\n[window]\nalwaysOnTop=false\n";
        QVERIFY(write(path, stored));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
        {
            const WithoutFileOverride reader;
            QFile probe(path);
            QVERIFY2(!probe.open(QIODevice::ReadOnly), "the file can still be read");

            MainWindowFixture fixture;
            QVERIFY(fixture.showAndWaitReady());
            QTRY_COMPARE_WITH_TIMEOUT(shownNotices().size(), 1, kEventPatienceMs);
            QVERIFY(shownNotices().first()->text().contains(QDir::toNativeSeparators(path)));
            QVERIFY(shownNotices().first()->text().contains(QStringLiteral("설정 파일을 읽을 수 없어")));
            QTRY_COMPARE_WITH_TIMEOUT(fixture.engine()->announcedVolume(), 100, kEventPatienceMs);
            fixture.close();
            fixture.destroy();
        }
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        QCOMPARE(bytesOf(path), stored);
    }

    // The library file is not a database: opening the library page says so
    // once, and the file stays as it was, nothing made in it.
    void damagedLibraryIsToldAndKept()
    {
        const QString path = MediaLibraryDatabase::filePath();
        QByteArray damaged;
        for (int i = 0; i < 512; ++i)
            damaged += "not a database ";
        QVERIFY(write(path, damaged));

        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.showToolPage(QStringLiteral("미디어 라이브러리")));
        QTRY_COMPARE_WITH_TIMEOUT(shownNotices().size(), 1, kEventPatienceMs);
        const QString text = shownNotices().first()->text();
        QVERIFY2(text.contains(QStringLiteral("미디어 라이브러리 파일이 손상되어")), qPrintable(text));
        QVERIFY(text.contains(QDir::toNativeSeparators(path)));
        QVERIFY2(text.contains(QStringLiteral("file is not a database")), qPrintable(text));
        fixture.close();
        fixture.destroy();
        QCOMPARE(bytesOf(path), damaged);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowStoresNotRead)
#include "tst_mainwindowstoresnotread.moc"
