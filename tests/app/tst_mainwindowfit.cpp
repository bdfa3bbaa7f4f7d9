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

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QFile>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

QRect inWindow(QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// Why `w` cannot be seen whole without scrolling or a wider window, or an
// empty string when it can: it is shown, every widget around it (a scroll
// area's viewport, the tool panel, the window) holds all of it, and a
// button or label is at least as wide as its text needs.
QString hiddenPart(QWidget *w)
{
    if (!w->isVisible())
        return QStringLiteral("not shown");
    for (QWidget *around = w->parentWidget(); around; around = around->parentWidget()) {
        const QRect there(w->mapTo(around, QPoint(0, 0)), w->size());
        if (!around->rect().contains(there))
            return QStringLiteral("cut by %1 %2: %3,%4 %5x%6 outside %7x%8")
                .arg(QString::fromLatin1(around->metaObject()->className()), around->objectName())
                .arg(there.x()).arg(there.y()).arg(there.width()).arg(there.height())
                .arg(around->width()).arg(around->height());
        if (around->isWindow())
            break;
    }
    const bool wordWrapped = qobject_cast<QLabel *>(w) && static_cast<QLabel *>(w)->wordWrap();
    if (!wordWrapped && w->width() < w->sizeHint().width())
        return QStringLiteral("%1 wide of the %2 its text needs").arg(w->width()).arg(w->sizeHint().width());
    return {};
}

// A widget of `root` by object name, or else by its text.
QWidget *findAction(QWidget *root, const QString &name)
{
    if (auto *byName = root->findChild<QWidget *>(name))
        return byName;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const QString text = w->property("text").toString();
        if (!text.isEmpty() && text == name)
            return w;
    }
    return nullptr;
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

    // Each page shows its main action, and where the action's outcome is
    // told, without scrolling: what is secondary may scroll. At the default
    // window of a 1600x1000 screen, and that of a 1280x800 one.
    void mainActionsInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("page"); // a tool tab, "window" or "catalogue"
        QTest::addColumn<QStringList>("actions");
        for (const QSize size : {QSize(1152, 720), QSize(921, 576)}) {
            const QByteArray at = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            QTest::newRow("화면 녹화 " + at) << size << QStringLiteral("🎥 화면 녹화")
                                           << QStringList{QStringLiteral("btnRecord"), QStringLiteral("lblStatus")};
            QTest::newRow("챕터/북마크 " + at)
                << size << QStringLiteral("챕터/북마크")
                << QStringList{QStringLiteral("btnAdd"), QStringLiteral("btnDel"), QStringLiteral("btnDetect")};
            QTest::newRow("하이엔드 비디오 " + at)
                << size << QStringLiteral("하이엔드 비디오")
                << QStringList{QStringLiteral("찾아보기..."), QStringLiteral("3D LUT 비활성")};
            QTest::newRow("title bar " + at) << size << QStringLiteral("window")
                                             << QStringList{QStringLiteral("openButton"), QStringLiteral("toolsButton")};
            QTest::newRow("catalogue " + at)
                << size << QStringLiteral("catalogue")
                << QStringList{QStringLiteral("originalsPlayAll"), QStringLiteral("originalsPlaySelected"),
                               QStringLiteral("originalsSelectAll"), QStringLiteral("originalsClearSelection"),
                               QStringLiteral("originalsYouTube"), QStringLiteral("originalsRepeat"),
                               QStringLiteral("originalsSavePlaylist"), QStringLiteral("originalsSavedPlaylists"),
                               QStringLiteral("originalsLoadSaved"), QStringLiteral("originalsDeleteSaved")};
        }
    }

    void mainActionsInView()
    {
        QFETCH(QSize, size);
        QFETCH(QString, page);
        QFETCH(QStringList, actions);
        MainWindowFixture::useFreshSettingsWithoutResume();
        MainWindowFixture fixture;
        fixture.window()->resize(size);
        QVERIFY(fixture.showAndWaitReady());
        QTRY_COMPARE(fixture.window()->size(), size);
        QWidget *root = fixture.window();
        QTemporaryDir media;
        if (page == QLatin1String("window")) {
            // A long title takes what room the bar has left, not the buttons'.
            const QString named = media.filePath(
                QStringLiteral("A very long concert recording title that goes on and on - Live at the Hall.mp4"));
            QVERIFY(QFile::copy(MediaFixtures::clip(), named));
            QVERIFY(fixture.openAndWaitLoaded({named}));
            QTRY_VERIFY(fixture.window()->findChild<QLabel *>(QStringLiteral("titleLabel"))->toolTip().startsWith(
                QStringLiteral("A very long")));
        } else if (page == QLatin1String("catalogue")) {
            fixture.window()->showOriginalsPage();
        } else if (page != QLatin1String("window")) {
            QWidget *tab = fixture.showToolPage(page);
            QVERIFY(tab);
            root = tab;
        }
        QList<QWidget *> found;
        for (const QString &name : actions) {
            QWidget *action = findAction(root, name);
            QVERIFY2(action, qPrintable(name));
            found << action;
            // Bounded by the clock: a page that keeps relaying itself out
            // must not stretch a count of waits beyond the test's limit.
            QTest::qWaitFor([action] { return hiddenPart(action).isEmpty(); }, quenlark::test::kEventPatienceMs);
            QVERIFY2(hiddenPart(action).isEmpty(), qPrintable(name + QStringLiteral(": ") + hiddenPart(action)));
        }
        // Side by side or one above the other, never over each other.
        for (int i = 0; i < found.size(); ++i)
            for (int j = i + 1; j < found.size(); ++j)
                QVERIFY2(!inWindow(found.at(i)).intersects(inWindow(found.at(j))),
                         qPrintable(actions.at(i) + QStringLiteral(" overlaps ") + actions.at(j)));
    }
};

QUENLARK_TEST_MAIN(TestMainWindowFit)
#include "tst_mainwindowfit.moc"
