// Settings that belong to one file end with it: the A-B loop and the
// subtitle delay, which is one value however it is set and wherever it is
// shown, and which every file starts without. The real window, engine and
// pages under Xvfb.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "tools/ProFeaturesWidget.h"
#include "tools/SubtitleEditorWidget.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

using quenlark::test::kEventPatienceMs;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::WindowTestMedia;
using quenlark::test::mpvText;

namespace {

QPushButton *buttonWithText(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

bool near(const QString &text, double value)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && qAbs(number - value) < 0.01;
}

} // namespace

class TestMainWindowPerFile : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fixture_;
    ProFeaturesWidget *panel_ = nullptr;
    SubtitleEditorWidget *editor_ = nullptr;

    MpvCore *core() const { return fixture_->engine(); }

    // Paused exactly at `seconds`.
    bool pausedAt(double seconds)
    {
        core()->setProperty(MpvProperty::Pause, true);
        core()->command({MpvCommand::Seek, QString::number(seconds), QStringLiteral("absolute+exact")});
        return QTest::qWaitFor(
            [&] {
                // The A-B points are the position as libmpv announced it.
                return qAbs(core()->position() - seconds) < 0.05 && qAbs(core()->announcedPosition() - seconds) < 0.05
                       && mpvText(*core(), "seeking") == QLatin1String("no");
            },
            kEventPatienceMs);
    }

    // Sets an A-B point through the panel, or through the window's menu.
    void setPoint(bool fromMenu, const QString &menuText, void (ProFeaturesWidget::*point)())
    {
        if (!fromMenu) {
            (panel_->*point)();
            return;
        }
        std::unique_ptr<QMenu> menu(fixture_->window()->buildContextMenu());
        for (QAction *action : menu->actions()) {
            if (action->menu() && action->text() == QStringLiteral("구간 반복 (A-B)")) {
                for (QAction *item : action->menu()->actions())
                    if (item->text() == menuText)
                        item->trigger();
            }
        }
    }

    QString subDelayLabel() const { return panel_->findChild<QLabel *>(QStringLiteral("proSubDelayLabel"))->text(); }
    int editorOffset() const { return editor_->findChild<QSpinBox *>(QStringLiteral("syncOffset"))->value(); }

private Q_SLOTS:
    void initTestCase() { quenlark::test::useHeadlessVideo(); }

    void init()
    {
        MainWindowFixture::useFreshSettingsWithoutResume();
        fixture_ = std::make_unique<MainWindowFixture>();
        fixture_->window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture_->showAndWaitReady());
        // A file that cannot end while the pages open on a slow machine: at
        // its end nothing plays, and the keys and seeks the tests make would
        // rightly do nothing.
        QVERIFY(fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        QVERIFY(fixture_->showToolPage(QStringLiteral("자막 편집기")));
        fixture_->showToolPage(QStringLiteral("전문 기능"));
        panel_ = fixture_->window()->findChild<ProFeaturesWidget *>();
        editor_ = fixture_->window()->findChild<SubtitleEditorWidget *>();
        QVERIFY(panel_ && editor_);
    }

    void cleanup()
    {
        fixture_.reset();
        panel_ = nullptr;
        editor_ = nullptr;
    }

    // A loop set on one file, by the panel or the window's menu, is gone when
    // the next file starts: in libmpv and in the panel.
    void theAbLoopEndsWithItsFile_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<bool>("nextFails"); // the next file cannot be opened
        QTest::newRow("panel") << false << false;
        QTest::newRow("window menu") << true << false;
        QTest::newRow("next file fails") << false << true;
    }

    void theAbLoopEndsWithItsFile()
    {
        QFETCH(bool, fromMenu);
        QFETCH(bool, nextFails);
        // Each point is where the paused playhead stands.
        QVERIFY(pausedAt(0.5));
        const double a = core()->position();
        setPoint(fromMenu, QStringLiteral("A 지점 설정  (A)"), &ProFeaturesWidget::setPointA);
        QVERIFY(pausedAt(1.5));
        const double b = core()->position();
        setPoint(fromMenu, QStringLiteral("B 지점 설정  (B)"), &ProFeaturesWidget::setPointB);
        QTRY_VERIFY(near(mpvText(*core(), "ab-loop-a"), a) && near(mpvText(*core(), "ab-loop-b"), b));
        // The panel shows the loop however it was set, once libmpv has said
        // where it took the points.
        QTRY_VERIFY(panel_->findChild<QPushButton *>(QStringLiteral("proPointA"))->isChecked());
        QTRY_COMPARE(panel_->findChild<QLabel *>(QStringLiteral("proAbLabel"))->text(), QStringLiteral("00:00 ~ 00:01"));

        QTemporaryDir dir;
        if (nextFails) {
            const QString broken = dir.filePath(QStringLiteral("broken.mkv"));
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(64 * 1024, '\x5a'));
            file.close();
            QSignalSpy failed(core(), &MpvCore::loadFailed);
            fixture_->window()->openFiles({broken});
            QVERIFY(failed.wait(quenlark::test::kEventPatienceMs));
        } else {
            QVERIFY(fixture_->openAndWaitLoaded({MediaFixtures::clip2()}));
        }
        QTRY_COMPARE(mpvText(*core(), "ab-loop-a"), QStringLiteral("no"));
        QCOMPARE(mpvText(*core(), "ab-loop-b"), QStringLiteral("no"));
        QCOMPARE(panel_->pointA(), -1.0);
        QCOMPARE(panel_->pointB(), -1.0);
        QVERIFY(!panel_->findChild<QPushButton *>(QStringLiteral("proPointA"))->isChecked());
        QVERIFY(!panel_->findChild<QPushButton *>(QStringLiteral("proPointB"))->isChecked());
        QCOMPARE(panel_->findChild<QLabel *>(QStringLiteral("proAbLabel"))->text(), QStringLiteral("--:-- ~ --:--"));
    }

    // One subtitle delay: the editor's offset, the panel's slider and the Z
    // key all change the engine's, and every view shows it; the next file
    // starts at 0 everywhere.
    void theSubtitleDelayIsOneValuePerFile()
    {
        for (int i = 0; i < 3; ++i)
            buttonWithText(editor_, QStringLiteral("+500ms"))->click();
        QTRY_VERIFY(near(mpvText(*core(), "sub-delay"), 1.5));
        QTRY_COMPARE(subDelayLabel(), QStringLiteral("1500 ms"));
        QCOMPARE(panel_->subDelayValue(), 1500.0);

        panel_->setSubDelayValue(-300);
        QTRY_VERIFY(near(mpvText(*core(), "sub-delay"), -0.3));
        QTRY_COMPARE(editorOffset(), -300);
        QCOMPARE(editor_->syncOffset(), -300);

        // Z (+100 ms) from where the delay is, whoever set it.
        QTest::keyClick(fixture_->window(), Qt::Key_Z);
        QTRY_VERIFY(near(mpvText(*core(), "sub-delay"), -0.2));
        QTRY_COMPARE(editorOffset(), -200);

        // Beyond the panel's range the label still tells the truth.
        editor_->findChild<QSpinBox *>(QStringLiteral("syncOffset"))->setValue(5000);
        QTRY_COMPARE(subDelayLabel(), QStringLiteral("5000 ms"));

        QVERIFY(fixture_->openAndWaitLoaded({MediaFixtures::clip2()}));
        QTRY_VERIFY(near(mpvText(*core(), "sub-delay"), 0.0));
        QTRY_COMPARE(editorOffset(), 0);
        QTRY_COMPARE(subDelayLabel(), QStringLiteral("0 ms"));
        QCOMPARE(panel_->subDelayValue(), 0.0);
    }

    // Every file starts at 0 ms: not at a delay set while nothing played,
    // nor at one an earlier file started with (libmpv puts that back when a
    // file ends).
    void everyFileStartsWithoutASubtitleDelay()
    {
        QTest::keyClick(fixture_->window(), Qt::Key_S);
        QTRY_VERIFY(core()->announcedIdle());
        panel_->setSubDelayValue(1500);
        QTRY_VERIFY(near(mpvText(*core(), "sub-delay"), 1.5));

        QVERIFY(fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        QTRY_VERIFY(near(mpvText(*core(), "sub-delay"), 0.0));
        QTRY_COMPARE(subDelayLabel(), QStringLiteral("0 ms"));
        editor_->findChild<QSpinBox *>(QStringLiteral("syncOffset"))->setValue(3500);
        QTRY_VERIFY(near(mpvText(*core(), "sub-delay"), 3.5));

        QVERIFY(fixture_->openAndWaitLoaded({MediaFixtures::clip2()}));
        QTRY_VERIFY(near(mpvText(*core(), "sub-delay"), 0.0));
        QTRY_COMPARE(editorOffset(), 0);
        QTRY_COMPARE(subDelayLabel(), QStringLiteral("0 ms"));
    }
};

QUENLARK_TEST_MAIN(TestMainWindowPerFile)
#include "tst_mainwindowperfile.moc"
