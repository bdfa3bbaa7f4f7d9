// The A-B loop of the real window while libmpv plays: set by key, by the
// expert panel's buttons or by the window's menu while the window is slow
// (its thread held, as a loaded machine holds it, so that what libmpv
// announced lags behind the playhead), the loop holds and playback jumps back;
// a B set behind A makes the loop between the two.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "engine/MpvCore.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "tools/ProFeaturesWidget.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

using quenlark::test::kEventPatienceMs;
using quenlark::test::MainWindowFixture;
using quenlark::test::mpvText;
using quenlark::test::WindowTestMedia;

namespace {

// How far libmpv's playhead runs ahead of what it last announced while the
// window's thread is held, before a point is set.
constexpr double kLeadSeconds = 0.3;

std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

class TestMainWindowAbLoop : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fixture_;

    MainWindow *window() const { return fixture_->window(); }
    MpvCore *core() const { return fixture_->engine(); }
    ProFeaturesWidget *panel() const { return window()->findChild<ProFeaturesWidget *>(); }

    // Sets a point the way the row names: "key", "panel" or "menu".
    void setPoint(const QString &way, char point)
    {
        if (way == QLatin1String("key")) {
            QKeyEvent press(QEvent::KeyPress, point == 'A' ? Qt::Key_A : Qt::Key_B, Qt::NoModifier);
            QApplication::sendEvent(window(), &press);
        } else if (way == QLatin1String("panel")) {
            panel()->findChild<QPushButton *>(point == 'A' ? QStringLiteral("proPointA") : QStringLiteral("proPointB"))
                ->click();
        } else {
            const std::unique_ptr<QMenu> menu(window()->buildContextMenu());
            const QString text = point == 'A' ? QStringLiteral("A 지점 설정  (A)") : QStringLiteral("B 지점 설정  (B)");
            for (QAction *action : menu->actions())
                if (action->menu() && action->text() == QStringLiteral("구간 반복 (A-B)"))
                    for (QAction *item : action->menu()->actions())
                        if (item->text() == text)
                            item->trigger();
        }
    }

    // Playing (not paused) at `seconds` or later, as libmpv announced it.
    bool playingPast(double seconds)
    {
        return QTest::qWaitFor(
            [&] { return !core()->announcedPaused() && core()->announcedPosition() >= seconds; }, kEventPatienceMs);
    }

private Q_SLOTS:
    void initTestCase() { quenlark::test::useHeadlessVideo(); }

    void init()
    {
        MainWindowFixture::useFreshSettingsWithoutResume();
        fixture_ = std::make_unique<MainWindowFixture>();
        window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture_->showAndWaitReady());
        window()->toggleProFeatures();
        QVERIFY(panel());
        QVERIFY(fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
    }

    void cleanup() { fixture_.reset(); }

    void loopHoldsWhenTheWindowIsSlow_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("key") << QStringLiteral("key");
        QTest::newRow("panel") << QStringLiteral("panel");
        QTest::newRow("menu") << QStringLiteral("menu");
    }

    void loopHoldsWhenTheWindowIsSlow()
    {
        QFETCH(QString, way);
        QVERIFY(playingPast(1.0));
        QVERIFY(quenlark::test::holdUntilPlayheadLeads(*core(), kLeadSeconds));
        setPoint(way, 'A');
        QTRY_VERIFY(number(mpvText(*core(), "ab-loop-a")).has_value());
        const double a = *number(mpvText(*core(), "ab-loop-a"));
        QVERIFY(playingPast(a + 2.0));

        QSignalSpy positions(core(), &MpvCore::positionChanged);
        QVERIFY(quenlark::test::holdUntilPlayheadLeads(*core(), kLeadSeconds));
        setPoint(way, 'B');
        QTRY_VERIFY(number(mpvText(*core(), "ab-loop-b")).has_value());
        const double b = *number(mpvText(*core(), "ab-loop-b"));
        QVERIFY2(b > a + 1.0, qPrintable(QStringLiteral("A %1, B %2").arg(a).arg(b)));

        // Back near A once B is reached, or on past B for good (no loop).
        const auto jumpedBack = [&] {
            for (const QList<QVariant> &report : positions)
                if (report.at(0).toDouble() < b - 0.5)
                    return true;
            return false;
        };
        const auto ranOn = [&] { return core()->announcedPosition() > b + 5.0; };
        QVERIFY(QTest::qWaitFor([&] { return jumpedBack() || ranOn(); }, kEventPatienceMs));
        QVERIFY2(jumpedBack(), qPrintable(QStringLiteral("A %1, B %2, now %3").arg(a).arg(b).arg(
                                   core()->announcedPosition())));
        // And it goes on looping.
        QVERIFY(!ranOn());

        // The panel shows the loop libmpv holds, however it was set.
        QTRY_COMPARE(panel()->pointA(), a);
        QTRY_COMPARE(panel()->pointB(), b);
        QVERIFY(panel()->findChild<QPushButton *>(QStringLiteral("proPointA"))->isChecked());
        QVERIFY(panel()->findChild<QPushButton *>(QStringLiteral("proPointB"))->isChecked());
        QCOMPARE(panel()->findChild<QLabel *>(QStringLiteral("proAbLabel"))->text(),
                 ProFeaturesWidget::timeText(a) + QStringLiteral(" ~ ") + ProFeaturesWidget::timeText(b));
    }

    // B set after a seek back before A: libmpv loops between the two, and
    // the panel shows that loop (and can save it as a clip).
    void loopPointBBeforeAIsSwapped()
    {
        QVERIFY(quenlark::test::pauseAt(*core(), 32));
        setPoint(QStringLiteral("key"), 'A');
        QTRY_VERIFY(number(mpvText(*core(), "ab-loop-a")).has_value());
        QVERIFY(quenlark::test::pauseAt(*core(), 11));
        setPoint(QStringLiteral("key"), 'B');
        QTRY_VERIFY(number(mpvText(*core(), "ab-loop-b")).has_value());
        QTRY_VERIFY(number(mpvText(*core(), "ab-loop-a")).value_or(0) < 20.0);
        const double a = *number(mpvText(*core(), "ab-loop-a"));
        const double b = *number(mpvText(*core(), "ab-loop-b"));
        QVERIFY2(std::abs(a - 11) < 1.0 && std::abs(b - 32) < 1.0, qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
        QTRY_COMPARE(panel()->findChild<QLabel *>(QStringLiteral("proAbLabel"))->text(),
                     ProFeaturesWidget::timeText(a) + QStringLiteral(" ~ ") + ProFeaturesWidget::timeText(b));
        QVERIFY(panel()->pointA() < panel()->pointB()); // the clip export's own condition
    }
};

QUENLARK_TEST_MAIN(TestMainWindowAbLoop)
#include "tst_mainwindowabloop.moc"
