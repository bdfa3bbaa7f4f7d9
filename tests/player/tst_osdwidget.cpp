// The on-screen notice box: its four entry points, placement and the hide
// timer and fade.
#include "player/OsdWidget.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QImage>

class TestOsdWidget : public QObject
{
    Q_OBJECT

    static void showHost(QWidget &host)
    {
        // The OSD sizes and places itself from its parent, so the host gets a fixed 800x600 size
        // and is shown before any notice is checked for position or visibility.
        host.resize(800, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }

private Q_SLOTS:
    // Each row names the entry point, its one or two numeric arguments and the icon, text, bar
    // state, bar value and hide-timer interval the box must end up with.
    void entryPoints_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("timeMs");

        QTest::newRow("message") << "message" << 2500.0 << 0.0 << "ℹ" << "화면 캡처 저장" << false << 37 << 2500;
        QTest::newRow("seek start no duration") << "seek" << 0.0 << 0.0 << "⏩" << "00:00" << false << 0 << 1200;
        // 64.5 s rounds up to 65 s, shown as 01:05, and 64.5 of 129 fills the bar to 50.
        QTest::newRow("seek rounds half up") << "seek" << 64.5 << 129.0 << "⏩" << "01:05" << true << 50 << 1200;
        QTest::newRow("seek one hour") << "seek" << 3600.0 << 7200.0 << "⏩" << "1:00:00" << true << 50 << 1200;
        QTest::newRow("seek h:mm:ss") << "seek" << 3725.0 << 0.0 << "⏩" << "1:02:05" << false << 0 << 1200;
        // 1 of 3 is 33.3 %, cut to a bar value of 33.
        QTest::newRow("seek bar rounds") << "seek" << 1.0 << 3.0 << "⏩" << "00:01" << true << 33 << 1200;
        QTest::newRow("speed normal") << "speed" << 1.0 << 0.0 << "▶" << "속도  x1.00" << false << 37 << 1600;
        QTest::newRow("speed slow") << "speed" << 0.5 << 0.0 << "⏪" << "속도  x0.50" << false << 37 << 1600;
        QTest::newRow("speed fast") << "speed" << 1.25 << 0.0 << "⏩" << "속도  x1.25" << false << 37 << 1600;
        // A volume above 100 still fills the bar only to 100, while the text keeps the real 150.
        QTest::newRow("volume 150") << "volume" << 150.0 << 0.0 << "🔊" << "볼륨  150%" << true << 100 << 1600;
        QTest::newRow("volume 61") << "volume" << 61.0 << 0.0 << "🔊" << "볼륨  61%" << true << 61 << 1600;
        // Rows 61/60 and 21/20 pin the icon change points: above 60 one icon, 21 to 60 another, 20
        // and below a third.
        QTest::newRow("volume 60") << "volume" << 60.0 << 0.0 << "🔉" << "볼륨  60%" << true << 60 << 1600;
        QTest::newRow("volume 21") << "volume" << 21.0 << 0.0 << "🔉" << "볼륨  21%" << true << 21 << 1600;
        QTest::newRow("volume 20") << "volume" << 20.0 << 0.0 << "🔈" << "볼륨  20%" << true << 20 << 1600;
        QTest::newRow("muted") << "muted" << 80.0 << 0.0 << "🔇" << "음소거" << true << 0 << 1600;
    }

    void entryPoints()
    {
        QFETCH(QString, call);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QFETCH(bool, bar);
        QFETCH(int, progress);
        QFETCH(int, timeMs);

        QWidget host;
        auto *osd = new OsdWidget(&host);
        // A fresh OSD starts hidden, so the later visibility check proves one of the calls showed
        // it.
        QVERIFY(osd->isHidden());
        // A volume notice first, so "leaves the bar value as it was" is visible.
        osd->showVolume(37, false);
        // The message interval comes from the row's first number; every other call has its own
        // fixed interval.
        if (call == QLatin1String("message"))
            osd->showMessage(text, int(a));
        else if (call == QLatin1String("seek"))
            osd->showSeek(a, b);
        else if (call == QLatin1String("speed"))
            osd->showSpeed(a);
        else
            osd->showVolume(int(a), call == QLatin1String("muted"));

        QCOMPARE(osd->iconText(), icon);
        QCOMPARE(osd->text(), text);
        QCOMPARE(osd->showsProgress(), bar);
        QCOMPARE(osd->progress(), progress);
        QVERIFY(osd->isHideTimerActive());
        QCOMPARE(osd->hideTimerInterval(), timeMs);
        QVERIFY(!osd->isHidden());
    }

    void sitsCentredAtTwoThirdsOfItsParent()
    {
        QWidget host;
        auto *osd = new OsdWidget(&host);
        showHost(host);
        osd->showMessage(QStringLiteral("x"), 1000);
        QVERIFY(osd->isVisible());
        QCOMPARE(osd->size(), QSize(220, 64));
        // The box is centred across, and its centre sits at two thirds of the height: x = (800 -
        // 220) / 2 = 290, y = 600 * 2 / 3 - 64 / 2 = 368.
        QCOMPARE(osd->pos(), QPoint((800 - 220) / 2, 400 - 32));
        // A child widget, transparent to the mouse.
        QVERIFY(!osd->isWindow());
        QVERIFY(osd->testAttribute(Qt::WA_TransparentForMouseEvents));

        // The position is worked out again on the next notice, not on the resize itself.
        host.resize(1001, 701);
        osd->showSpeed(2.0);
        // Integer steps: (1001 - 220) / 2 = 390 and 701 * 2 / 3 = 1402 / 3 = 467, minus 32 gives
        // 435.
        QCOMPARE(osd->pos(), QPoint((1001 - 220) / 2, 1402 / 3 - 32));
    }

    void secondCallReplacesAndRestartsTheTimer()
    {
        QWidget host;
        auto *osd = new OsdWidget(&host);
        showHost(host);
        osd->showMessage(QStringLiteral("first"), 30);
        osd->showMessage(QStringLiteral("second"), 60000);
        QCOMPARE(osd->text(), QStringLiteral("second"));
        // Had the 30 ms timer of the first notice kept running, a fade would have started by now.
        QVERIFY(quenlark::test::waitPastInterval(30)); // the first notice's time is up
        QVERIFY(osd->isVisible());
        QVERIFY(!osd->isFading());
    }

    void fadeHidesTheBox()
    {
        QWidget host;
        auto *osd = new OsdWidget(&host);
        showHost(host);
        // A fade long enough to be seen running, shortened once it was.
        osd->setFadeDuration(60000);
        // A zero interval ends the hide timer at once, so the fade begins straight away.
        osd->showMessage(QStringLiteral("bye"), 0);
        QTRY_VERIFY(osd->isFading());
        QVERIFY(osd->isVisible());
        // The duration is changed while the fade is running; the box disappearing soon after shows
        // the running fade takes up the new length.
        osd->setFadeDuration(40);
        QTRY_VERIFY(!osd->isVisible());
        QVERIFY(!osd->isFading());
    }

    void callDuringTheFadeKeepsTheNotice()
    {
        QWidget host;
        auto *osd = new OsdWidget(&host);
        showHost(host);
        osd->setFadeDuration(60000);
        osd->showMessage(QStringLiteral("old"), 0);
        QTRY_VERIFY(osd->isFading());
        // A new notice during a fade stops it and starts a fresh hide timer instead.
        osd->showVolume(50, false);
        QVERIFY(!osd->isFading());
        QVERIFY(osd->isHideTimerActive());
        // The abandoned fade, were it still going, would now end within 40 ms;
        // a twin's fade of the same length, started after it, ends later.
        osd->setFadeDuration(40);
        auto *twin = new OsdWidget(&host);
        twin->setFadeDuration(40);
        twin->showMessage(QStringLiteral("twin"), 0);
        QVERIFY(twin->isVisible());
        QTRY_VERIFY(!twin->isVisible());
        // The twin has faded out by now, so the old fade of the first box, had it still been
        // running, would have hidden that box too.
        QVERIFY(osd->isVisible());
        QCOMPARE(osd->text(), QStringLiteral("볼륨  50%"));
    }

    void mutedNoticeDrawsTheEmptyTrack()
    {
        QWidget host;
        auto *osd = new OsdWidget(&host);
        osd->showVolume(0, true);
        QImage image(osd->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Rendering to an image needs no shown window, which is why this test never shows the
        // host.
        osd->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // Middle of the track: grey, not the fill colour.
        const QColor track = image.pixelColor(110, 58);
        QVERIFY2(track.red() == track.green() && track.green() == track.blue() && track.red() > 40,
                 qPrintable(track.name()));

        osd->showVolume(100, false);
        QImage full(osd->size(), QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::transparent);
        osd->render(&full, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QColor fill = full.pixelColor(110, 58);
        // At 100 % the same pixel lies inside the filled part and takes the fill colour.
        QCOMPARE(fill.name(), QStringLiteral("#4fc3f7"));
    }
};

QUENLARK_TEST_MAIN(TestOsdWidget)
#include "tst_osdwidget.moc"
