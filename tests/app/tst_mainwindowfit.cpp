// What the window shows at its default size: the track lists above the
// transport bar leave the picture (and its subtitle line) uncovered, and the
// expert panel's columns fit without scrolling. The real window under Xvfb.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "tools/ProFeaturesWidget.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

QRect inWindow(QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

} // namespace

class TestMainWindowFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { quenlark::test::useHeadlessVideo(); }

    // The default window of a 1600x1000 screen and that of a 1280x800 one.
    void defaultWindowSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1152x720") << QSize(1152, 720);
        QTest::newRow("921x576") << QSize(921, 576);
    }

    void defaultWindowSizes()
    {
        QFETCH(QSize, size);
        MainWindowFixture::useFreshSettingsWithoutResume();
        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        fixture.window()->resize(size);
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        QTRY_COMPARE(fixture.window()->size(), size);

        // The ♫ button shows the audio and subtitle lists over the bottom of
        // the window; the picture then ends above them.
        auto *tracks = fixture.window()->findChild<QPushButton *>(QStringLiteral("tracksButton"));
        QVERIFY(tracks);
        QTRY_VERIFY(tracks->isVisible());
        tracks->click();
        auto *surface = fixture.window()->findChild<QWidget *>(QStringLiteral("trackSurface"));
        QVERIFY(surface);
        QTRY_VERIFY(surface->isVisible());
        QTRY_VERIFY2(!inWindow(fixture.surface()).intersects(inWindow(surface)),
                     qPrintable(QStringLiteral("picture bottom %1, lists top %2")
                                    .arg(inWindow(fixture.surface()).bottom())
                                    .arg(inWindow(surface).top())));
        // Hidden again, the picture takes the room back.
        const int shorter = fixture.surface()->height();
        tracks->click();
        QTRY_VERIFY(!surface->isVisible());
        QTRY_VERIFY(fixture.surface()->height() > shorter);

        // The expert panel's own page: every column whole, the screenshot
        // column last, with nothing to scroll.
        fixture.window()->toggleProFeatures();
        auto *panel = fixture.window()->findChild<ProFeaturesWidget *>();
        QVERIFY(panel && panel->isVisible());
        auto *scroller = panel->findChild<QScrollArea *>(QStringLiteral("proPageScroller"));
        QPushButton *shot = nullptr;
        for (QPushButton *b : panel->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("📷  현재 프레임 저장"))
                shot = b;
        QVERIFY(scroller && shot);
        QTRY_VERIFY(shot->isVisible());
        QTRY_COMPARE(scroller->horizontalScrollBar()->maximum(), 0);
        QVERIFY(scroller->viewport()->rect().contains(QRect(shot->mapTo(scroller->viewport(), QPoint(0, 0)),
                                                             shot->size())));
    }
};

QUENLARK_TEST_MAIN(TestMainWindowFit)
#include "tst_mainwindowfit.moc"
