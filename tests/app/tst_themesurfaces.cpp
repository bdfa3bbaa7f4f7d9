// No light surface breaks into the dark theme: the combo boxes of the panels
// open their lists without white bars above and below (the application's
// style paints Qt's frame around the list), and the playlist panel's scroll
// bar is themed.
#include "app/ThemeStyle.h"
#include "music/PlaylistPanel.h"
#include "player/TrackSelector.h"
#include "support/TestEnv.h"
#include "web/OttWidget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>

namespace {

// The lightest pixel of a picture, as HSL lightness (0 black .. 255 white).
int lightest(const QImage &image)
{
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, image.pixelColor(x, y).lightness());
    return most;
}

// A dark theme's surfaces and lines stay well below this; Qt's default light
// palette (window #efefef, scroll bar handles) is far above it.
constexpr int kLightLimit = 140;

} // namespace

class TestThemeSurfaces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ThemeStyle::install(); }

    void comboPopupsHaveNoLightBars_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("streaming page's service picker") << QStringLiteral("ott");
        QTest::newRow("track selector") << QStringLiteral("tracks");
    }

    void comboPopupsHaveNoLightBars()
    {
        QFETCH(QString, view);
        std::unique_ptr<QWidget> page;
        QComboBox *combo = nullptr;
        if (view == QLatin1String("ott")) {
            page = std::make_unique<OttWidget>();
            combo = page->findChild<QComboBox *>();
        } else {
            page = std::make_unique<TrackSelector>();
            combo = page->findChild<QComboBox *>(QStringLiteral("audioTrackCombo"));
            combo->addItems({QStringLiteral("트랙 1"), QStringLiteral("트랙 2"), QStringLiteral("트랙 3")});
        }
        QVERIFY(combo);
        page->resize(900, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));

        combo->showPopup();
        QWidget *frame = combo->view()->window();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTRY_VERIFY(frame->isVisible());
        const QImage shot = frame->grab().toImage();
        // The rows above and below the list, and its left and right edges.
        const QRect list(combo->view()->mapTo(frame, QPoint(0, 0)), combo->view()->size());
        const QImage above = shot.copy(0, 0, shot.width(), list.top() + 1);
        const QImage below = shot.copy(0, list.bottom(), shot.width(), shot.height() - list.bottom());
        const QImage sides = shot.copy(0, 0, 2, shot.height());
        QVERIFY2(lightest(above) < kLightLimit, qPrintable(QString::number(lightest(above))));
        QVERIFY2(lightest(below) < kLightLimit, qPrintable(QString::number(lightest(below))));
        QVERIFY2(lightest(sides) < kLightLimit, qPrintable(QString::number(lightest(sides))));
        combo->hidePopup();
    }

    void playlistScrollBarIsThemed()
    {
        PlaylistPanel panel;
        QStringList rows;
        for (int i = 1; i <= 60; ++i)
            rows << QStringLiteral("%1. 노래 제목").arg(i);
        panel.setRows(rows, 0);
        panel.resize(320, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QScrollBar *bar = panel.findChild<QListWidget *>()->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        const QImage shot = bar->grab().toImage();
        QVERIFY2(lightest(shot) < kLightLimit, qPrintable(QString::number(lightest(shot))));
        QVERIFY(bar->width() <= 10); // thin, as the other lists of the player
    }
};

QUENLARK_TEST_MAIN(TestThemeSurfaces)
#include "tst_themesurfaces.moc"
