// The frameless window's border zones, cursors and its own resize geometry.
#include "app/WindowChrome.h"
#include "support/TestEnv.h"

Q_DECLARE_METATYPE(EdgeZone)

class TestWindowChrome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hitTestEdge_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<EdgeZone>("zone");
        // Window 800 x 600.
        QTest::newRow("10 from left") << QPoint(10, 300) << false << false << EdgeZone::Left;
        QTest::newRow("11 from left") << QPoint(11, 300) << false << false << EdgeZone::None;
        QTest::newRow("x 789 right") << QPoint(789, 300) << false << false << EdgeZone::Right;
        QTest::newRow("x 788 inside") << QPoint(788, 300) << false << false << EdgeZone::None;
        QTest::newRow("top 10") << QPoint(400, 10) << false << false << EdgeZone::Top;
        QTest::newRow("top 11") << QPoint(400, 11) << false << false << EdgeZone::None;
        QTest::newRow("bottom 589") << QPoint(400, 589) << false << false << EdgeZone::Bottom;
        QTest::newRow("bottom 588") << QPoint(400, 588) << false << false << EdgeZone::None;
        QTest::newRow("top left") << QPoint(0, 0) << false << false << EdgeZone::TopLeft;
        QTest::newRow("top right") << QPoint(799, 10) << false << false << EdgeZone::TopRight;
        QTest::newRow("bottom left") << QPoint(10, 599) << false << false << EdgeZone::BottomLeft;
        QTest::newRow("bottom right") << QPoint(790, 590) << false << false << EdgeZone::BottomRight;
        QTest::newRow("corner needs both bands") << QPoint(11, 5) << false << false << EdgeZone::Top;
        QTest::newRow("outside left still left") << QPoint(-3, 300) << false << false << EdgeZone::Left;
        QTest::newRow("maximised") << QPoint(0, 0) << true << false << EdgeZone::None;
        QTest::newRow("full screen") << QPoint(5, 300) << false << true << EdgeZone::None;
    }

    void hitTestEdge()
    {
        QFETCH(QPoint, pos);
        QFETCH(bool, maximized);
        QFETCH(bool, fullScreen);
        QFETCH(EdgeZone, zone);
        QCOMPARE(WindowChrome::hitTestEdge(pos, QSize(800, 600), maximized, fullScreen), zone);
    }

    void cursorsAndEdges()
    {
        QCOMPARE(WindowChrome::cursorForZone(EdgeZone::Left), Qt::SizeHorCursor);
        QCOMPARE(WindowChrome::cursorForZone(EdgeZone::Bottom), Qt::SizeVerCursor);
        QCOMPARE(WindowChrome::cursorForZone(EdgeZone::TopLeft), Qt::SizeFDiagCursor);
        QCOMPARE(WindowChrome::cursorForZone(EdgeZone::BottomRight), Qt::SizeFDiagCursor);
        QCOMPARE(WindowChrome::cursorForZone(EdgeZone::TopRight), Qt::SizeBDiagCursor);
        QCOMPARE(WindowChrome::cursorForZone(EdgeZone::BottomLeft), Qt::SizeBDiagCursor);
        QCOMPARE(WindowChrome::edgesForZone(EdgeZone::TopRight), Qt::TopEdge | Qt::RightEdge);
        QCOMPARE(WindowChrome::edgesForZone(EdgeZone::None), Qt::Edges());
    }

    void resizedGeometry_data()
    {
        QTest::addColumn<EdgeZone>("zone");
        QTest::addColumn<QPoint>("travel");
        QTest::addColumn<QRect>("result"); // null: unchanged
        // Start 100,100 800x600; minimum 640x420.
        QTest::newRow("right grows") << EdgeZone::Right << QPoint(50, 9) << QRect(100, 100, 850, 600);
        QTest::newRow("left keeps the right edge") << EdgeZone::Left << QPoint(-30, 0) << QRect(70, 100, 830, 600);
        QTest::newRow("top left") << EdgeZone::TopLeft << QPoint(20, 40) << QRect(120, 140, 780, 560);
        QTest::newRow("bottom right") << EdgeZone::BottomRight << QPoint(-10, 25) << QRect(100, 100, 790, 625);
        QTest::newRow("below minimum width") << EdgeZone::Left << QPoint(161, 0) << QRect();
        QTest::newRow("at minimum width") << EdgeZone::Left << QPoint(160, 0) << QRect(260, 100, 640, 600);
        QTest::newRow("below minimum height") << EdgeZone::Bottom << QPoint(0, -181) << QRect();
        QTest::newRow("no zone") << EdgeZone::None << QPoint(5, 5) << QRect();
    }

    void resizedGeometry()
    {
        QFETCH(EdgeZone, zone);
        QFETCH(QPoint, travel);
        QFETCH(QRect, result);
        const auto geometry = WindowChrome::resizedGeometry(zone, QRect(100, 100, 800, 600), travel.x(),
                                                            travel.y(), QSize(640, 420));
        QCOMPARE(geometry.has_value(), !result.isNull());
        if (geometry)
            QCOMPARE(*geometry, result);
    }
};

QUENLARK_TEST_MAIN(TestWindowChrome)
#include "tst_windowchrome.moc"
