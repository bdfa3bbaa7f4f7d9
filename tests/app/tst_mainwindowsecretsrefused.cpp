// Secrets the keyring will not keep: a Secret Service on a bus of this test
// alone whose every store needs a prompt the user cancels. The settings'
// API keys and the remote's pairing token are then not kept, and the user is
// told so on screen, in the window, not only in the log.
#include "app/MainWindow.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "online/RemoteControlServer.h"
#include "platform/SecretStore.h"
#include "player/OsdWidget.h"
#include "settings/SettingsDialog.h"
#include "support/MainWindowFixture.h"
#include "support/PrivateBus.h"
#include "support/RefusingSecretService.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

using quenlark::test::MainWindowFixture;

namespace {

QMessageBox *shownNotice()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->objectName() == QLatin1String("secretNotKeptNotice"))
            return box;
    }
    return nullptr;
}

QLineEdit *editWithPlaceholder(const QWidget &root, const QString &placeholder)
{
    for (QLineEdit *edit : root.findChildren<QLineEdit *>()) {
        if (edit->placeholderText() == placeholder)
            return edit;
    }
    return nullptr;
}

} // namespace

class TestMainWindowSecretsRefused : public QObject
{
    Q_OBJECT

    quenlark::test::PrivateBus bus_;
    quenlark::test::RefusingSecretService service_;

private Q_SLOTS:
    void initTestCase()
    {
        // libsecret keeps the first bus it sees: this test's own, from the start.
        QVERIFY(bus_.start());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
        QDBusConnection bus = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("keyring"));
        QVERIFY(bus.isConnected());
        QVERIFY(service_.registerOn(bus));
        SecretStore::setSecretServiceAllowed(true);
    }

    void cleanupTestCase() { SecretStore::setSecretServiceAllowed(false); }

    void init() { MainWindowFixture::useFreshSettingsWithoutResume(); }

    void cleanup()
    {
        while (QMessageBox *box = shownNotice())
            box->close();
    }

    // 설정 → 자막 → an OpenSubtitles API key → 확인, the prompt cancelled:
    // the dialog has gone, and the window it belonged to says what was lost.
    void apiKeyTheKeyringRefusedIsShown()
    {
        QWidget window;
        window.show();
        const int refusedBefore = service_.refusedItems();
        {
            SettingsDialog dialog(nullptr, nullptr, &window);
            dialog.show();
            QLineEdit *key = editWithPlaceholder(dialog, QStringLiteral("여기에 API 키를 입력하세요..."));
            QVERIFY(key);
            QTest::keyClicks(key, QStringLiteral("os-key-not-kept"));
            dialog.onOk();
        }
        QTRY_VERIFY_WITH_TIMEOUT(shownNotice(), quenlark::test::kEventPatienceMs);
        QMessageBox *notice = shownNotice();
        QCOMPARE(notice->parentWidget(), &window);
        QVERIFY2(notice->text().startsWith(QStringLiteral("다음 비밀 정보를 키링에 저장하지 못했습니다. 저장되지 않았으니 "
                                                          "다시 입력해 주세요:\nOpenSubtitles API 키\n\n")),
                 qPrintable(notice->text()));
        QVERIFY(!notice->text().contains(QStringLiteral("os-key-not-kept")));
        QVERIFY(service_.refusedItems() > refusedBefore);
    }

    // 리모컨 서버 활성화 → 적용, the prompt cancelled: the dialog says the
    // remote cannot start and why, and so does the window; nothing listens.
    void remoteWithoutAKeptTokenSaysSo()
    {
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        QVERIFY(fixture.showAndWaitReady());
        fixture.window()->setRemotePort(0);
        QString stateText;
        QString noteText;
        bool checked = false;
        QTimer::singleShot(0, this, [&] {
            SettingsDialog *dialog = fixture.window()->findChild<SettingsDialog *>();
            if (!dialog)
                return;
            for (QCheckBox *check : dialog->findChildren<QCheckBox *>()) {
                if (check->text().startsWith(QStringLiteral("리모컨 서버 활성화")))
                    check->setChecked(true);
            }
            auto *state = dialog->findChild<QLabel *>(QStringLiteral("settingsRemoteState"));
            auto *note = dialog->findChild<QLabel *>(QStringLiteral("settingsRemoteAddress"));
            dialog->onApply();
            (void)QTest::qWaitFor([&] { return state->text().startsWith(QStringLiteral("⚠ 리모컨 페어링 정보")); },
                                  quenlark::test::kEventPatienceMs);
            stateText = state->text();
            (void)QTest::qWaitFor([&] { return note->text().startsWith(QStringLiteral("⚠ 리모컨 페어링 정보")); },
                                  quenlark::test::kEventPatienceMs);
            noteText = note->text();
            checked = true;
            dialog->reject();
        });
        fixture.window()->onSettingsRequested();
        QVERIFY(checked);
        const QString notice = RemoteControlServer::tokenUnavailableNotice(QString());
        QVERIFY2(stateText.startsWith(notice) && stateText.size() > notice.size(), qPrintable(stateText));
        QVERIFY2(noteText.startsWith(notice), qPrintable(noteText));
        auto *osd = fixture.window()->findChild<OsdWidget *>();
        QVERIFY(osd);
        QVERIFY2(osd->text().startsWith(notice), qPrintable(osd->text()));
        QVERIFY(SettingKeys::RemoteEnabled.read(SettingsStores::player()));
        QVERIFY(!fixture.window()->findChild<RemoteControlServer *>());
    }
};

QUENLARK_TEST_MAIN(TestMainWindowSecretsRefused)
#include "tst_mainwindowsecretsrefused.moc"
