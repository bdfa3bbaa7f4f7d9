// The multi-view page with real video surfaces: real libmpv engines drawing
// through real OpenGL (Mesa under Xvfb).
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "player/MultiViewWidget.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

using quenlark::test::MediaFixtures;

namespace {

// Long enough that a view is still playing when the test looks at it.
QString longClip()
{
    return MediaFixtures::make(
        QStringLiteral("multiview-20s.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=160x120:rate=25:duration=20"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=660:sample_rate=44100:duration=20"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
         QStringLiteral("aac"), QStringLiteral("-shortest")});
}

void dropFile(QWidget *target, const QString &path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// The player window's arrangement: a page stack whose first page holds the
// main surface in a layout, and the multi-view page added after it.
struct PlayerWindow
{
    QWidget window;
    QStackedWidget *stack = nullptr;
    QWidget *container = nullptr;
    MpvWidget *surface = nullptr;
    MultiViewWidget *page = nullptr;

    PlayerWindow()
    {
        window.resize(800, 600);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        stack = new QStackedWidget(&window);
        outer->addWidget(stack);
        container = new QWidget(stack);
        auto *containerLayout = new QVBoxLayout(container);
        containerLayout->setContentsMargins(0, 0, 0, 0);
        surface = new MpvWidget(container);
        containerLayout->addWidget(surface, 1);
        stack->addWidget(container);
    }

    void openMultiView()
    {
        page = new MultiViewWidget(surface, stack);
        stack->addWidget(page);
        stack->setCurrentWidget(page);
    }
};

// Whether playback moves on: the position grows by more than 0.1 s, waited
// for as any event is (four software-rendered views on a loaded machine are
// slow); a short limit asks that it does not.
bool advancing(MpvCore *core, int withinMs = quenlark::test::kEventPatienceMs)
{
    const double before = core->position();
    return QTest::qWaitFor([&] { return core->position() > before + 0.1; }, withinMs);
}

} // namespace

class TestMultiView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(!longClip().isEmpty()); }

    void geometryAt800x600_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QList<QRect>>("views");
        QTest::newRow("single") << 0 << QRect(0, 0, 800, 558) << QList<QRect>{};
        QTest::newRow("picture in picture")
            << 1 << QRect(0, 0, 800, 558) << QList<QRect>{QRect(800 - 1 - 12 - 200, 557 - 12 - 139, 200, 139)};
        QTest::newRow("side by side") << 2 << QRect(0, 0, 400, 558) << QList<QRect>{QRect(400, 0, 400, 558)};
        QTest::newRow("stacked") << 3 << QRect(0, 0, 800, 279) << QList<QRect>{QRect(0, 279, 800, 279)};
        QTest::newRow("four views") << 4 << QRect(0, 0, 400, 279)
                                    << QList<QRect>{QRect(400, 0, 400, 279), QRect(0, 279, 400, 279),
                                                    QRect(400, 279, 400, 279)};
    }

    void geometryAt800x600()
    {
        QFETCH(int, layout);
        QFETCH(QRect, main);
        QFETCH(QList<QRect>, views);

        auto *surface = new MpvWidget; // never shown: no engine is started
        MultiViewWidget page(surface);  // becomes its parent
        page.resize(800, 600);
        QSignalSpy changed(&page, &MultiViewWidget::layoutChanged);
        page.setLayout(static_cast<MultiViewLayout>(layout));

        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<MultiViewLayout>(), static_cast<MultiViewLayout>(layout));
        QCOMPARE(surface->parentWidget(), &page);
        QCOMPARE(surface->geometry(), main);
        QCOMPARE(page.findChild<QWidget *>(QStringLiteral("layoutBar"))->geometry(), QRect(8, 557, 784, 34));
        QCOMPARE(page.secondaryCount(), views.size());
        for (int i = 0; i < views.size(); ++i) {
            QCOMPARE(page.secondaryView(i)->geometry(), views.at(i));
            QVERIFY(!page.secondaryView(i)->isHidden());
        }
        // The bar shows the layout in force, also when it was not chosen on the bar.
        auto *group = page.findChild<QButtonGroup *>();
        QCOMPARE(group->checkedId(), layout);
    }

    void fourToPipHidesTheOthersAndKeepsTheInset()
    {
        MultiViewWidget page(new MpvWidget);
        page.resize(800, 600);
        page.setLayout(MultiViewQuad);
        QCOMPARE(page.secondaryCount(), 3);
        page.setLayout(MultiViewPip);
        QCOMPARE(page.secondaryCount(), 3);
        QVERIFY(!page.secondaryView(0)->isHidden());
        QVERIFY(page.secondaryView(1)->isHidden());
        QVERIFY(page.secondaryView(2)->isHidden());
        QCOMPARE(page.secondaryView(0)->geometry(), QRect(587, 406, 200, 139));

        // Out-of-range closes change nothing; a closed view stays closed
        // across resizes until a layout is chosen again.
        page.closeSecondary(7);
        page.closeSecondary(-1);
        QVERIFY(!page.secondaryView(0)->isHidden());
        page.closeSecondary(0);
        QVERIFY(page.secondaryView(0)->isHidden());
        QCOMPARE(page.currentLayout(), MultiViewPip);
        page.resize(640, 480);
        QVERIFY(page.secondaryView(0)->isHidden());
        page.setLayout(MultiViewSideBySide);
        QVERIFY(!page.secondaryView(0)->isHidden());

        // A click on a bar button switches the layout and checks the button.
        QSignalSpy changed(&page, &MultiViewWidget::layoutChanged);
        page.findChild<QButtonGroup *>()->button(MultiViewStacked)->click();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(page.currentLayout(), MultiViewStacked);
    }

    void dropBeforeEngineReadyPlaysInTheInsetAndPausesWhenHidden()
    {
        const QString clip = longClip();
        PlayerWindow player;
        player.openMultiView();
        player.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player.window));
        QCOMPARE(player.page->currentLayout(), MultiViewSingle);
        QCOMPARE(player.page->secondaryCount(), 0);

        QSignalSpy changed(player.page, &MultiViewWidget::layoutChanged);
        dropFile(player.page, clip);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<MultiViewLayout>(), MultiViewPip);
        QCOMPARE(player.page->secondaryCount(), 1);
        MpvWidget *inset = player.page->secondaryView(0);
        // The new view's engine starts only after its OpenGL context: the
        // drop arrived before that and must not be lost.
        QVERIFY(!inset->isMpvReady());
        QCOMPARE(inset->geometry(), QRect(587, 406, 200, 139));

        QTRY_VERIFY_WITH_TIMEOUT(inset->isMpvReady(), quenlark::test::kEventPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(inset->core()->currentPath(), clip, quenlark::test::kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(inset->core()->position() > 0.2, quenlark::test::kEventPatienceMs);
        QVERIFY(!inset->core()->isPaused());
        // The main surface's engine plays nothing of it.
        QVERIFY(player.surface->core()->currentPath().isEmpty());

        // Single layout hides the inset: it must not keep playing unseen.
        player.page->setLayout(MultiViewSingle);
        QVERIFY(inset->isHidden());
        QTRY_VERIFY(inset->core()->isPaused());
        QVERIFY(!advancing(inset->core(), 400));

        // Shown again, it carries on with its file.
        player.page->setLayout(MultiViewSideBySide);
        QTRY_VERIFY(!inset->core()->isPaused());
        QVERIFY(advancing(inset->core()));
        QCOMPARE(inset->core()->currentPath(), clip);

        // The page itself leaving the screen pauses it too, and back again.
        player.stack->setCurrentIndex(0);
        QTRY_VERIFY(inset->core()->isPaused());
        player.stack->setCurrentWidget(player.page);
        QTRY_VERIFY(!inset->core()->isPaused());

        // A closed view is paused as well.
        player.page->closeSecondary(0);
        QTRY_VERIFY(inset->core()->isPaused());
    }

    void dropIntoHiddenViewStaysPausedUntilShown()
    {
        const QString clip = longClip();
        PlayerWindow player;
        player.openMultiView();
        player.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player.window));
        player.page->setLayout(MultiViewQuad);
        for (int i = 0; i < 3; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(player.page->secondaryView(i)->isMpvReady(), quenlark::test::kEventPatienceMs);
        player.page->setLayout(MultiViewPip);
        MpvWidget *third = player.page->secondaryView(2);
        QVERIFY(third->isHidden());

        // Index beyond the views goes to the last one, which PIP hides.
        player.page->loadSecondaryFile(clip, 5);
        QTRY_COMPARE_WITH_TIMEOUT(third->core()->currentPath(), clip, quenlark::test::kEventPatienceMs);
        QTRY_VERIFY(third->core()->isPaused());
        QVERIFY(!advancing(third->core(), 400));

        player.page->setLayout(MultiViewQuad);
        QTRY_VERIFY(!third->core()->isPaused());
        QVERIFY(advancing(third->core()));
    }

    void viewHiddenWhileItsFileOpensStaysPaused()
    {
        const QString clip = longClip();
        PlayerWindow player;
        player.openMultiView();
        player.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player.window));
        player.page->setLayout(MultiViewSideBySide);
        MpvWidget *further = player.page->secondaryView(0);
        QTRY_VERIFY_WITH_TIMEOUT(further->isMpvReady(), quenlark::test::kEventPatienceMs);

        // The page leaves the screen before libmpv has opened the file; the
        // load finishing afterwards must not start it unseen.
        QSignalSpy loaded(further->core(), &MpvCore::fileLoaded);
        player.page->loadSecondaryFile(clip, 0);
        player.stack->setCurrentIndex(0);
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QTRY_VERIFY(further->core()->isPaused());
        QVERIFY(!advancing(further->core(), 600));

        player.stack->setCurrentWidget(player.page);
        QTRY_VERIFY(!further->core()->isPaused());
        QVERIFY(advancing(further->core()));
    }

    void releasingTheMainSurfaceReturnsItToThePlayerPage()
    {
        const QString clip = longClip();
        PlayerWindow player;
        player.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player.window));
        QTRY_VERIFY_WITH_TIMEOUT(player.surface->isMpvReady(), quenlark::test::kEventPatienceMs);

        player.openMultiView();
        player.page->setLayout(MultiViewSideBySide);
        QCOMPARE(player.surface->parentWidget(), player.page);
        QTRY_COMPARE(player.surface->geometry(), QRect(0, 0, 400, 558));

        // Leaving multi view: the page hands the surface back and the player
        // page's layout takes it in again.
        MpvWidget *released = player.page->releaseMainSurface();
        QCOMPARE(released, player.surface);
        QVERIFY(!player.page->mainSurface());
        QVERIFY(!player.page->releaseMainSurface());
        static_cast<QVBoxLayout *>(player.container->layout())->addWidget(released, 1);
        player.stack->setCurrentIndex(0);
        QCOMPARE(released->parentWidget(), player.container);
        QTRY_VERIFY(released->isVisible());
        QTRY_COMPARE(released->geometry(), player.container->rect());

        // The page no longer moves it.
        player.page->resize(500, 300);
        player.page->setLayout(MultiViewQuad);
        QCOMPARE(released->parentWidget(), player.container);
        QCOMPARE(released->geometry(), player.container->rect());

        // The surface still plays after the move.
        QTRY_VERIFY_WITH_TIMEOUT(released->isMpvReady(), quenlark::test::kEventPatienceMs);
        released->loadFile(clip);
        QTRY_VERIFY_WITH_TIMEOUT(released->core()->position() > 0.2, quenlark::test::kEventPatienceMs);

        // And multi view can take it again.
        player.page->attachMainSurface(released);
        player.stack->setCurrentWidget(player.page);
        QCOMPARE(released->parentWidget(), player.page);
        QTRY_COMPARE(released->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(released->size(), QSize(player.page->width() / 2, (player.page->height() - 42) / 2));
        QVERIFY(released->isVisible());
    }
};

QUENLARK_TEST_MAIN(TestMultiView)
#include "tst_multiview.moc"
