// Update download: the bundle's part names, streaming both parts to disk,
// size and checksum checks, clean-up after failures, and the launcher only
// ever seeing a verified installer.
#include "platform/InstallerLauncher.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"
#include "web/UpdateDialog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

using quenlark::test::LoopbackHttpServer;

namespace {

// Smallest part 0 the dialog accepts. partNaming checks that bundleParts reports it as part 0's
// minimumSize, and partSizes probes exactly this size and one byte below. installer_ is built at
// exactly this length, so a full part 0 sits right on the boundary.
constexpr qint64 kMinimumInstaller = 10485760;

// Lower-case hex SHA-256, the same form the tests hand to setPartChecksums and compare against the
// digests the launcher recorded.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// An unreadable or missing file yields an empty array, so a missing part is hashed as empty input
// instead of stopping the test here.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records what would have been started, and what was on disk at that moment.
class RecordingLauncher : public InstallerLauncher
{
public:
    // One entry per launch call. The digests are taken at the moment of launch, so a test can show
    // both parts were already complete on disk before the installer would have started.
    struct Call
    {
        QString program;
        QString workingDir;
        QString programDigest;
        QString secondPartDigest;
    };

    // Part 1's path comes from replacing "-0.bin" with "-1.bin" in the program path, e.g.
    // .../Setup-0.bin gives .../Setup-1.bin.
    bool launch(const QString &program, const QString &workingDir, qint64 *pid) override
    {
        QString second = program;
        second.replace(QStringLiteral("-0.bin"), QStringLiteral("-1.bin"));
        calls.append({program, workingDir, sha256(fileBytes(program)), sha256(fileBytes(second))});
        if (pid)
            *pid = 4242;
        return succeed;
    }

    // runUpdate watches calls to tell that the launcher was reached; succeed is what launch
    // returns, and launcherFailureKeepsTheVerifiedParts sets it false.
    QList<Call> calls;
    bool succeed = true;
};

} // namespace

// The server starts once in initTestCase, and init resets its routes, its recorded requests and
// the updates folder before every test row. One row's files or requests therefore cannot pass or
// fail the next.
class TestUpdateDialog : public QObject
{
    Q_OBJECT

    LoopbackHttpServer server_;
    QByteArray installer_;
    QByteArray data_;

    // Server base URL plus /dl/ plus name. The dialog derives Setup-0.bin and Setup-1.bin beside
    // it, and servePart routes exactly those paths.
    QUrl installerUrl(const QString &name = QStringLiteral("Setup.exe")) const
    {
        return QUrl(server_.baseUrl().toString() + QStringLiteral("/dl/") + name);
    }

    // Where the dialog is expected to write part n, using the -n.bin naming that the partNaming
    // rows pin down.
    static QString partPath(int n, const QString &base = QStringLiteral("Setup"))
    {
        return QDir(UpdateDialog::updatesFolder()).absoluteFilePath(QStringLiteral("%1-%2.bin").arg(base).arg(n));
    }

    static QLabel *status(UpdateDialog &dialog) { return dialog.findChild<QLabel *>(QStringLiteral("updateStatus")); }

    // Buttons are matched by their visible text, so renaming a button in UpdateDialog breaks these
    // lookups; null when no button matches.
    static QPushButton *button(UpdateDialog &dialog, const QString &text)
    {
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    // A status other than 200 lets a test make one part fail on the server side.
    void servePart(int n, const QByteArray &body, int status = 200)
    {
        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = body;
        server_.route("GET", QStringLiteral("/dl/Setup-%1.bin").arg(n), response);
    }

    // Starts the download and waits until the dialog has either gone back to
    // its offer (a failure) or handed the installer to the launcher.
    static void runUpdate(UpdateDialog &dialog, RecordingLauncher &launcher)
    {
        QPushButton *update = button(dialog, QStringLiteral("지금 업데이트"));
        QVERIFY(update);
        update->click();
        // Returns once the update button is enabled again (back at the offer after a failure) or
        // once the launcher has a call; if neither happens within 60 s the check fails.
        QTRY_VERIFY_WITH_TIMEOUT(update->isEnabled() || !launcher.calls.isEmpty(), 60000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.start());
        // installer_ is exactly the minimum size, with its first two bytes overwritten; data_
        // serves as part 1.
        installer_ = QByteArray(kMinimumInstaller, 'I');
        installer_[0] = 'M';
        installer_[1] = 'Z';
        data_ = QByteArray(4096, 'd');
    }

    void init()
    {
        server_.clearRoutes();
        server_.clearRequests();
        QDir(UpdateDialog::updatesFolder()).removeRecursively();
    }

    // Each accepted row lists part 0's address, part 1's address, then both file names. The query
    // is carried to both parts, the extension match ignores case, and %20 stays encoded in the
    // addresses but is decoded in the file names. Refused inputs expect an empty list.
    void partNaming_data()
    {
        QTest::addColumn<QString>("installer");
        QTest::addColumn<QStringList>("parts"); // address 0, address 1, file 0, file 1; empty when refused
        QTest::newRow("plain") << "https://h.example/dl/Setup.exe"
                               << QStringList{"https://h.example/dl/Setup-0.bin", "https://h.example/dl/Setup-1.bin",
                                              "Setup-0.bin", "Setup-1.bin"};
        QTest::newRow("upper-case extension") << "https://h/dl/Setup.EXE"
                                              << QStringList{"https://h/dl/Setup-0.bin", "https://h/dl/Setup-1.bin",
                                                             "Setup-0.bin", "Setup-1.bin"};
        QTest::newRow("query kept") << "https://h/dl/Setup.exe?t=a%26b&x=1"
                                    << QStringList{"https://h/dl/Setup-0.bin?t=a%26b&x=1",
                                                   "https://h/dl/Setup-1.bin?t=a%26b&x=1", "Setup-0.bin",
                                                   "Setup-1.bin"};
        QTest::newRow("encoded name") << "https://h/dl/My%20Setup.exe"
                                      << QStringList{"https://h/dl/My%20Setup-0.bin", "https://h/dl/My%20Setup-1.bin",
                                                     "My Setup-0.bin", "My Setup-1.bin"};
        QTest::newRow("not an exe") << "https://h/dl/Setup.msi" << QStringList();
        QTest::newRow("exe only in the query") << "https://h/dl/?f=Setup.exe" << QStringList();
        QTest::newRow("folder") << "https://h/dl/" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
    }

    void partNaming()
    {
        QFETCH(QString, installer);
        QFETCH(QStringList, parts);
        // bundleParts is static, so naming is tested without building a dialog.
        const QList<UpdateDialog::BundlePart> bundle = UpdateDialog::bundleParts(QUrl(installer));
        QStringList actual;
        // An empty bundle means refusal and is compared as an empty list; otherwise there must be
        // exactly two parts, with minimum sizes of the installer minimum and 1.
        if (!bundle.isEmpty()) {
            QCOMPARE(bundle.size(), 2);
            actual = QStringList{bundle.at(0).url.toString(QUrl::FullyEncoded),
                                 bundle.at(1).url.toString(QUrl::FullyEncoded), bundle.at(0).fileName,
                                 bundle.at(1).fileName};
            QCOMPARE(bundle.at(0).minimumSize, kMinimumInstaller);
            QCOMPARE(bundle.at(1).minimumSize, qint64(1));
        }
        QCOMPARE(actual, parts);
    }

    // The release-notes box and its heading label appear only when the notes text is non-empty.
    void offerLayout()
    {
        UpdateDialog withNotes(QStringLiteral("6.22.0"), QStringLiteral("고친 점"), QString());
        QVERIFY(withNotes.findChild<QPlainTextEdit *>());
        UpdateDialog withoutNotes(QStringLiteral("6.22.0"), QString(), QString());
        QVERIFY(!withoutNotes.findChild<QPlainTextEdit *>());
        bool headingShown = false;
        for (QLabel *label : withoutNotes.findChildren<QLabel *>())
            headingShown = headingShown || label->text() == QStringLiteral("업데이트 내용:");
        QVERIFY(!headingShown);
    }

    // Part 0 one byte short of the installer minimum is a broken download;
    // exactly the minimum installs. An empty part 1 is broken too.
    void partSizes_data()
    {
        QTest::addColumn<qint64>("part0Size");
        QTest::addColumn<qint64>("part1Size");
        QTest::addColumn<bool>("installed");
        // Part 0 at 10485759 bytes is rejected and at 10485760 accepted; part 1 at 0 bytes is
        // rejected and at 1 accepted, matching the minimumSize of 1 that partNaming expects.
        QTest::newRow("part 0 one byte short") << kMinimumInstaller - 1 << qint64(4096) << false;
        QTest::newRow("part 0 exactly the minimum") << kMinimumInstaller << qint64(4096) << true;
        QTest::newRow("empty part 1") << kMinimumInstaller << qint64(0) << false;
        QTest::newRow("one-byte part 1") << kMinimumInstaller << qint64(1) << true;
    }

    void partSizes()
    {
        QFETCH(qint64, part0Size);
        QFETCH(qint64, part1Size);
        QFETCH(bool, installed);
        const QByteArray part0 = installer_.left(part0Size);
        const QByteArray part1 = data_.left(part1Size);
        servePart(0, part0);
        servePart(1, part1);

        UpdateDialog dialog(QStringLiteral("6.22.0"), QString(), installerUrl().toString());
        // Checksums are taken over the truncated bytes, so they always match. Only the size check
        // can reject these rows.
        dialog.setPartChecksums({sha256(part0), sha256(part1)});
        RecordingLauncher launcher;
        dialog.setLauncher(&launcher);
        runUpdate(dialog, launcher);

        QCOMPARE(launcher.calls.size(), installed ? 1 : 0);
        if (installed) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(launcher.calls.first().program, partPath(0));
            QCOMPARE(launcher.calls.first().workingDir, QDir(UpdateDialog::updatesFolder()).absolutePath());
            // What the launcher saw on disk was exactly what the manifest named.
            QCOMPARE(launcher.calls.first().programDigest, sha256(part0));
            QCOMPARE(launcher.calls.first().secondPartDigest, sha256(part1));
        } else {
            // A rejected row must show the damaged-download status and leave neither part on disk.
            QCOMPARE(status(dialog)->text(), QStringLiteral("⚠ 다운로드된 설치 파일이 손상됐습니다. 다시 시도해 주세요."));
            QVERIFY(!QFile::exists(partPath(0)));
            QVERIFY(!QFile::exists(partPath(1)));
        }
    }

    // A part whose bytes are not the ones the manifest named never reaches
    // the launcher, whichever part it is, and nothing stays on disk.
    void checksumMismatch_data()
    {
        QTest::addColumn<int>("tamperedPart");
        QTest::newRow("installer") << 0;
        QTest::newRow("second part") << 1;
    }

    void checksumMismatch()
    {
        QFETCH(int, tamperedPart);
        QByteArray part0 = installer_;
        QByteArray part1 = data_;
        const QStringList checksums{sha256(part0), sha256(part1)};
        (tamperedPart == 0 ? part0 : part1)[100] = 'X';
        servePart(0, part0);
        servePart(1, part1);

        UpdateDialog dialog(QStringLiteral("6.22.0"), QString(), installerUrl().toString());
        dialog.setPartChecksums(checksums);
        RecordingLauncher launcher;
        dialog.setLauncher(&launcher);
        runUpdate(dialog, launcher);

        QVERIFY(launcher.calls.isEmpty());
        // A bad part 0 stops before part 1 is requested (1 request). A bad part 1 means both parts
        // were fetched (2 requests).
        QCOMPARE(server_.requests().size(), tamperedPart + 1);
        QCOMPARE(status(dialog)->text(), QStringLiteral("⚠ 다운로드된 설치 파일이 손상됐습니다. 다시 시도해 주세요."));
        QVERIFY(!QFile::exists(partPath(0)));
        QVERIFY(!QFile::exists(partPath(1)));
        QVERIFY(dialog.result() != QDialog::Accepted);
    }

    // Part 0 downloads fully and passes its checks, then part 1 gets a 500. The already-written
    // part 0 must be removed too, and the dialog stays dismissable.
    void serverErrorOnSecondPartRemovesBoth()
    {
        servePart(0, installer_);
        servePart(1, "boom", 500);
        UpdateDialog dialog(QStringLiteral("6.22.0"), QString(), installerUrl().toString());
        dialog.setPartChecksums({sha256(installer_), sha256(data_)});
        RecordingLauncher launcher;
        dialog.setLauncher(&launcher);
        runUpdate(dialog, launcher);

        QVERIFY(launcher.calls.isEmpty());
        QCOMPARE(server_.requests().size(), 2);
        QVERIFY(status(dialog)->text().startsWith(QStringLiteral("⚠ 업데이트 파일 다운로드 실패: ")));
        QVERIFY(!QFile::exists(partPath(0)));
        QVERIFY(!QFile::exists(partPath(1)));
        QVERIFY(button(dialog, QStringLiteral("나중에"))->isEnabled());
    }

    // Leftovers of an earlier attempt are gone before the first request goes
    // out; a second press while the download runs starts nothing more.
    void leftoversRemovedAndSecondPressIgnored()
    {
        // Both part files are pre-filled with stale bytes to show that the dialog clears them
        // itself.
        QVERIFY(QDir().mkpath(UpdateDialog::updatesFolder()));
        for (int n = 0; n < 2; ++n) {
            QFile stale(partPath(n));
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("stale bytes of an earlier attempt");
        }
        // holdBody keeps the part 0 response open until releaseHeld, so the download is still
        // running when the second press happens.
        LoopbackHttpServer::Response held;
        held.body = installer_;
        held.holdBody = true;
        server_.route("GET", QStringLiteral("/dl/Setup-0.bin"), held);
        servePart(1, data_);

        UpdateDialog dialog(QStringLiteral("6.22.0"), QString(), installerUrl().toString());
        dialog.setPartChecksums({sha256(installer_), sha256(data_)});
        RecordingLauncher launcher;
        dialog.setLauncher(&launcher);
        QSignalSpy requests(&server_, &LoopbackHttpServer::requestReceived);
        dialog.onUpdateClicked();
        // Once the first request arrives, the stale part 1 is gone and part 0 has been truncated
        // to zero length. The cleanup therefore happened before any bytes came in.
        QVERIFY(requests.wait(quenlark::test::kEventPatienceMs));
        QVERIFY(!QFile::exists(partPath(1)));
        QCOMPARE(QFileInfo(partPath(0)).size(), qint64(0));
        // Second press while part 0 is still in flight.
        dialog.onUpdateClicked();

        server_.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(launcher.calls.size(), 1, 60000);
        // Exactly one request per part, so the second press started no second download.
        QCOMPARE(server_.requests().size(), 2);
        QCOMPARE(launcher.calls.first().programDigest, sha256(installer_));
    }

    // Refused before anything is fetched: addresses that are not an https
    // installer (plain http only from this machine), and a manifest without
    // checksums for the parts.
    void refusedBeforeDownload_data()
    {
        // refusedBeforeDownload swaps the LOOPBACK token for the test server's base URL. Those
        // rows are plain http on this machine, which is allowed, while the http row for another
        // host is refused.
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("checksumCount");
        QTest::addColumn<QString>("statusText");
        const QString badAddress = QStringLiteral("⚠ 업데이트 주소가 올바르지 않습니다. 나중에 다시 시도해 주세요.");
        const QString unverifiable = QStringLiteral("⚠ 업데이트 파일을 확인할 정보가 없습니다. 나중에 다시 시도해 주세요.");
        QTest::newRow("empty address") << "" << 2 << badAddress;
        QTest::newRow("not an exe") << "LOOPBACK/dl/Setup.msi" << 2 << badAddress;
        QTest::newRow("plain http elsewhere") << "http://updates.example/dl/Setup.exe" << 2 << badAddress;
        QTest::newRow("local file") << "file:///tmp/Setup.exe" << 2 << badAddress;
        QTest::newRow("no checksums") << "LOOPBACK/dl/Setup.exe" << 0 << unverifiable;
        QTest::newRow("one checksum") << "LOOPBACK/dl/Setup.exe" << 1 << unverifiable;
    }

    void refusedBeforeDownload()
    {
        QFETCH(QString, address);
        QFETCH(int, checksumCount);
        QFETCH(QString, statusText);
        address.replace(QStringLiteral("LOOPBACK"), server_.baseUrl().toString());
        servePart(0, installer_);
        servePart(1, data_);
        UpdateDialog dialog(QStringLiteral("6.22.0"), QString(), address);
        // mid(0, checksumCount) passes zero, one or both checksums.
        dialog.setPartChecksums(QStringList{sha256(installer_), sha256(data_)}.mid(0, checksumCount));
        RecordingLauncher launcher;
        dialog.setLauncher(&launcher);
        dialog.onUpdateClicked();
        QCOMPARE(status(dialog)->text(), statusText);
        QVERIFY(button(dialog, QStringLiteral("지금 업데이트"))->isEnabled());
        // Lets any request that might have been started reach the server before the count of zero
        // is checked.
        QCoreApplication::processEvents();
        QCOMPARE(server_.requests().size(), 0);
        QVERIFY(launcher.calls.isEmpty());
    }

    void launcherFailureKeepsTheVerifiedParts()
    {
        servePart(0, installer_);
        servePart(1, data_);
        UpdateDialog dialog(QStringLiteral("6.22.0"), QString(), installerUrl().toString());
        dialog.setPartChecksums({sha256(installer_), sha256(data_)});
        RecordingLauncher launcher;
        launcher.succeed = false;
        dialog.setLauncher(&launcher);
        runUpdate(dialog, launcher);
        // runUpdate returns as soon as the launcher is called, so this waits separately for the
        // dialog to re-enable the update button after the launch fails.
        QTRY_VERIFY_WITH_TIMEOUT(button(dialog, QStringLiteral("지금 업데이트"))->isEnabled(), quenlark::test::kEventPatienceMs);
        QCOMPARE(launcher.calls.size(), 1);
        QCOMPARE(status(dialog)->text(),
                 QStringLiteral("⚠ 설치 프로그램을 시작하지 못했습니다. '지금 업데이트'를 다시 눌러 재시도하세요."));
        // After a failed launch, the verified parts stay on disk byte for byte.
        QCOMPARE(fileBytes(partPath(0)), installer_);
        QCOMPARE(fileBytes(partPath(1)), data_);
        QVERIFY(dialog.result() != QDialog::Accepted);
    }
};

QUENLARK_TEST_MAIN(TestUpdateDialog)
#include "tst_updatedialog.moc"
