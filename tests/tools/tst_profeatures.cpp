// Expert panel against a real engine: A-B loop points, speed and delays.
#include "engine/MpvCore.h"
#include "support/HeadlessEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "tools/ProFeaturesWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTabWidget>

#include <memory>

using quenlark::test::MediaFixtures;
using quenlark::test::mpvText;

class TestProFeatures : public QObject
{
    Q_OBJECT

    std::unique_ptr<MpvCore> core_;

    // Moves the paused playback to about `seconds` and returns the position
    // the engine then reports, once the seek has settled: the position is
    // first reported near the target and then at the frame the seek lands on.
    double seekTo(double seconds)
    {
        core_->seek(seconds, false);
        const bool settled = QTest::qWaitFor(
            [&] {
                bool ok = false;
                const double now = mpvText(*core_, "time-pos").toDouble(&ok);
                // The points are set where the video stands as libmpv
                // announced it (asking would wait for a busy core).
                return ok && mpvText(*core_, "seeking") == QLatin1String("no") && qAbs(now - seconds) < 0.2
                       && qAbs(core_->announcedPosition() - now) < 1e-6;
            },
            quenlark::test::kEventPatienceMs);
        return settled ? core_->announcedPosition() : -1.0;
    }

    // The loop point `name` libmpv set, once it lies where the playhead was
    // sent (`seconds`, give or take a frame); -1 if it never does. libmpv
    // takes the point at its playhead, and the panel must show exactly that
    // value. A position read beside the seek is no measure of it: a seek
    // first reports its target and then the frame it lands on, and on a busy
    // machine the reads around it may see either.
    double pointSetNear(const char *name, double seconds) const
    {
        double point = -1.0;
        const bool set = QTest::qWaitFor(
            [&] {
                bool ok = false;
                point = mpvText(*core_, name).toDouble(&ok);
                return ok && qAbs(point - seconds) < 0.2;
            },
            quenlark::test::kEventPatienceMs);
        return set ? point : -1.0;
    }

    static QString labelText(ProFeaturesWidget &w)
    {
        return w.findChild<QLabel *>(QStringLiteral("proAbLabel"))->text();
    }
    static bool checked(ProFeaturesWidget &w, const char *name)
    {
        return w.findChild<QPushButton *>(QString::fromLatin1(name))->isChecked();
    }
    double loopPoint(const char *name) const
    {
        return core_->property(QString::fromLatin1(name)).toDouble();
    }

private Q_SLOTS:
    void initTestCase()
    {
        quenlark::test::useHeadlessVideo();
        const QString clip = MediaFixtures::clip();
        QVERIFY(!clip.isEmpty());
        core_ = std::make_unique<MpvCore>();
        QVERIFY(core_->initialize(0));
        QSignalSpy loaded(core_.get(), &MpvCore::fileLoaded);
        core_->loadFile(clip, false);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        core_->pause();
        QTRY_VERIFY_WITH_TIMEOUT(core_->isPaused(), quenlark::test::kEventPatienceMs);
    }

    void cleanupTestCase() { core_.reset(); }

    void init()
    {
        core_->setProperty(QStringLiteral("ab-loop-a"), QStringLiteral("no"));
        core_->setProperty(QStringLiteral("ab-loop-b"), QStringLiteral("no"));
    }

    void withoutEngineNothingIsSet()
    {
        ProFeaturesWidget w;
        w.setPointA();
        w.setPointB();
        QCOMPARE(w.pointA(), -1.0);
        QCOMPARE(w.pointB(), -1.0);
        QVERIFY(!checked(w, "proPointA"));
        // A click on the checkable button must not leave it looking set.
        w.findChild<QPushButton *>(QStringLiteral("proPointA"))->click();
        QVERIFY(!checked(w, "proPointA"));
        QCOMPARE(labelText(w), QStringLiteral("--:-- ~ --:--"));
    }

    void aThenBSetsTheLoop()
    {
        ProFeaturesWidget w;
        w.setCore(core_.get());

        const double a = seekTo(0.5);
        QVERIFY(a >= 0.0);
        w.setPointA();
        QVERIFY(checked(w, "proPointA"));
        // libmpv takes the point; the panel shows it once libmpv has it.
        const double pointA = pointSetNear("ab-loop-a", a);
        QVERIFY(pointA >= 0.0);
        QTRY_COMPARE(w.pointA(), pointA);
        QCOMPARE(mpvText(*core_, "ab-loop-b"), QStringLiteral("no"));
        QCOMPARE(labelText(w), QStringLiteral("A: 00:00"));

        const double b = seekTo(1.5);
        QVERIFY(b > a);
        w.setPointB();
        QVERIFY(checked(w, "proPointB"));
        const double pointB = pointSetNear("ab-loop-b", b);
        QVERIFY(pointB > pointA);
        QTRY_COMPARE(w.pointB(), pointB);
        QCOMPARE(loopPoint("ab-loop-a"), pointA);
        QCOMPARE(labelText(w), QStringLiteral("00:00 ~ 00:01"));
    }

    void bBeforeAThenEarlierA()
    {
        ProFeaturesWidget w;
        w.setCore(core_.get());
        const double b = seekTo(1.5);
        w.setPointB();
        const double pointB = pointSetNear("ab-loop-b", b);
        QVERIFY(pointB >= 0.0);
        QTRY_COMPARE(w.pointB(), pointB);
        QCOMPARE(mpvText(*core_, "ab-loop-a"), QStringLiteral("no"));
        QCOMPARE(labelText(w), QStringLiteral("--:-- ~ --:--"));

        const double a = seekTo(0.5);
        w.setPointA();
        const double pointA = pointSetNear("ab-loop-a", a);
        QVERIFY(pointA >= 0.0);
        QTRY_COMPARE(w.pointA(), pointA);
        QCOMPARE(loopPoint("ab-loop-b"), pointB);
        QCOMPARE(labelText(w), QStringLiteral("00:00 ~ 00:01"));
    }

    void aAtOrAfterBShowsOnlyA()
    {
        ProFeaturesWidget w;
        w.setCore(core_.get());
        const double b = seekTo(0.5);
        w.setPointB();
        const double pointB = pointSetNear("ab-loop-b", b);
        QVERIFY(pointB >= 0.0);
        QTRY_COMPARE(w.pointB(), pointB);
        const double a = seekTo(1.5);
        w.setPointA();
        const double pointA = pointSetNear("ab-loop-a", a);
        QVERIFY(pointA >= 0.0);
        QTRY_COMPARE(w.pointA(), pointA);
        QCOMPARE(loopPoint("ab-loop-b"), pointB);
        QCOMPARE(labelText(w), QStringLiteral("A: 00:01"));
    }

    void clearRemovesBothPoints()
    {
        ProFeaturesWidget w;
        w.setCore(core_.get());
        seekTo(0.5);
        w.setPointA();
        seekTo(1.5);
        w.setPointB();
        QTRY_VERIFY(w.pointB() > 0.0);
        w.clearAbLoop();
        QCOMPARE(w.pointA(), -1.0);
        QCOMPARE(w.pointB(), -1.0);
        QVERIFY(!checked(w, "proPointA"));
        QVERIFY(!checked(w, "proPointB"));
        QCOMPARE(labelText(w), QStringLiteral("--:-- ~ --:--"));
        QCOMPARE(mpvText(*core_, "ab-loop-a"), QStringLiteral("no"));
        QCOMPARE(mpvText(*core_, "ab-loop-b"), QStringLiteral("no"));
    }

    void speedReachesTheEngine()
    {
        ProFeaturesWidget w;
        w.setCore(core_.get());
        w.setSpeed(1.5);
        QCOMPARE(w.speed(), 1.5);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("proSpeedLabel"))->text(), QStringLiteral("1.50x"));
        QTRY_COMPARE_WITH_TIMEOUT(core_->property(QStringLiteral("speed")).toDouble(), 1.5, quenlark::test::kEventPatienceMs);
        w.setSpeed(1.0);
        QTRY_COMPARE_WITH_TIMEOUT(core_->property(QStringLiteral("speed")).toDouble(), 1.0, quenlark::test::kEventPatienceMs);
    }

    void delaysAreClampedAndApplied()
    {
        ProFeaturesWidget w;
        w.setCore(core_.get());
        QSignalSpy audio(&w, &ProFeaturesWidget::audioDelayChanged);

        w.setAudioDelayValue(250.9); // truncated to whole milliseconds
        QCOMPARE(w.audioDelayValue(), 250.0);
        QCOMPARE(core_->property(QStringLiteral("audio-delay")).toDouble(), 0.25);

        // Six presses of +100 from 0: the sixth is past the range and changes nothing.
        w.setAudioDelayValue(0);
        audio.clear();
        for (int i = 0; i < 6; ++i)
            w.setAudioDelayValue(w.audioDelayValue() + 100);
        QCOMPARE(audio.count(), 5);
        QCOMPARE(w.audioDelayValue(), 500.0);
        QCOMPARE(core_->property(QStringLiteral("audio-delay")).toDouble(), 0.5);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("proAudioDelayLabel"))->text(), QStringLiteral("500 ms"));

        w.setSubDelayValue(-2500);
        QCOMPARE(w.subDelayValue(), -2000.0);
        QCOMPARE(core_->property(QStringLiteral("sub-delay")).toDouble(), -2.0);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("proSubDelayLabel"))->text(), QStringLiteral("-2000 ms"));

        w.setAudioDelayValue(0);
        w.setSubDelayValue(0);
    }

    // At the default window width every column of the panel's own page is
    // shown whole, the screenshot column last, without scrolling.
    void everyColumnFitsTheDefaultWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("default window (1152)") << 1152;
        QTest::newRow("1280x800 display's default (921)") << 921;
    }

    void everyColumnFitsTheDefaultWidth()
    {
        QFETCH(int, width);
        ProFeaturesWidget w;
        w.resize(width, 124);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *scroller = w.findChild<QScrollArea *>(QStringLiteral("proPageScroller"));
        QVERIFY(scroller);
        QPushButton *shot = nullptr;
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("📷  현재 프레임 저장"))
                shot = b;
        QVERIFY(shot);
        QTRY_COMPARE(scroller->horizontalScrollBar()->maximum(), 0);
        const QRect inViewport(shot->mapTo(scroller->viewport(), QPoint(0, 0)), shot->size());
        QVERIFY2(scroller->viewport()->rect().contains(inViewport),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inViewport.x()).arg(inViewport.y()).arg(inViewport.width()).arg(inViewport.height())));
        // Nor is anything cut at the bottom: the strip's height holds every row.
        QVERIFY2(scroller->widget()->minimumSizeHint().height() <= scroller->viewport()->height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(scroller->widget()->minimumSizeHint().height())
                                .arg(scroller->viewport()->height())));
    }

    void toolPagesAreAppended()
    {
        ProFeaturesWidget w;
        QCOMPARE(w.tabWidget()->count(), 1);
        QCOMPARE(w.tabWidget()->tabText(0), QStringLiteral("전문 기능"));
        auto *page = new QWidget;
        w.addToolTab(page, QStringLiteral("챕터/북마크"));
        w.addToolTab(nullptr, QStringLiteral("없음"));
        QCOMPARE(w.tabWidget()->count(), 2);
        QCOMPARE(w.tabWidget()->tabText(1), QStringLiteral("챕터/북마크"));
        QCOMPARE(page->parent() != nullptr, true);

        // The panel's own controls fit a strip; a tool page gets room for
        // its contents, and the strip comes back with the first tab.
        QCOMPARE(w.height(), 124);
        w.tabWidget()->setCurrentIndex(1);
        QVERIFY2(w.height() >= 300, qPrintable(QString::number(w.height())));
        w.tabWidget()->setCurrentIndex(0);
        QCOMPARE(w.height(), 124);

        // A page taller than the panel keeps the height its controls need
        // and scrolls, instead of being squeezed until they overlap.
        auto *tall = new QWidget;
        auto *rows = new QVBoxLayout(tall);
        for (int i = 0; i < 20; ++i)
            rows->addWidget(new QPushButton(QStringLiteral("버튼 %1").arg(i)));
        w.addToolTab(tall, QStringLiteral("긴 페이지"));
        w.resize(600, 10);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.tabWidget()->setCurrentIndex(2);
        QTRY_VERIFY(tall->isVisible());
        QVERIFY2(tall->height() >= tall->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(tall->height()).arg(tall->minimumSizeHint().height())));
        QVERIFY(tall->height() > w.height());

        QSignalSpy close(&w, &ProFeaturesWidget::closeRequested);
        w.findChild<QPushButton *>(QStringLiteral("proCloseButton"))->click();
        QCOMPARE(close.count(), 1);
    }

    // A tool page's height follows the window's as it is resized, not only
    // when the tab changes.
    void toolPageHeightFollowsTheWindow()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addStretch();
        auto *w = new ProFeaturesWidget(&window);
        layout->addWidget(w);
        w->addToolTab(new QWidget, QStringLiteral("챕터/북마크"));
        window.resize(800, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        w->tabWidget()->setCurrentIndex(1);
        const int atSevenHundred = w->height();
        window.resize(800, 500);
        QTRY_VERIFY2(w->height() < atSevenHundred, qPrintable(QStringLiteral("%1, was %2").arg(w->height()).arg(atSevenHundred)));
        QCOMPARE(w->height(), 500 * 2 / 5);
        window.resize(800, 700);
        QTRY_COMPARE(w->height(), atSevenHundred);
    }

    void closeButtonAsksToClose()
    {
        ProFeaturesWidget w;
        QSignalSpy close(&w, &ProFeaturesWidget::closeRequested);
        w.findChild<QPushButton *>(QStringLiteral("proCloseButton"))->click();
        QCOMPARE(close.count(), 1);
    }
};

QUENLARK_TEST_MAIN(TestProFeatures)
#include "tst_profeatures.moc"
