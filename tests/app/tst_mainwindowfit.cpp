// What the window shows at its default size: the track lists above the
// transport bar leave the picture (and its subtitle line) uncovered, and the
// expert panel's columns fit without scrolling. The real window under Xvfb.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "platform/AudioPlugins.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "tools/ProFeaturesWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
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

// A widget of `root` by object name, or else by its text; of several, the
// one on the page shown (the others may sit on hidden tabs).
QWidget *findAction(QWidget *root, const QString &name)
{
    QList<QWidget *> found;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const QString text = w->property("text").toString();
        if (w->objectName() == name || (!text.isEmpty() && text == name))
            found << w;
    }
    for (QWidget *w : found)
        if (w->isVisible())
            return w;
    return found.value(0);
}

// Shows the tab `title` of the tab widgets on `root`, as a click on it does.
bool showInnerTab(QWidget *root, const QString &title)
{
    for (QTabWidget *tabs : root->findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == title) {
                tabs->setCurrentIndex(i);
                return true;
            }
    return false;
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
        QTest::addColumn<QString>("inner"); // a tab within the page to show first, if any
        QTest::addColumn<QStringList>("actions");
        for (const QSize size : {QSize(1152, 720), QSize(921, 576)}) {
            const QByteArray at = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            QTest::newRow("화면 녹화 " + at) << size << QStringLiteral("🎥 화면 녹화") << QString()
                                           << QStringList{QStringLiteral("btnRecord"), QStringLiteral("lblStatus")};
            QTest::newRow("챕터/북마크 " + at)
                << size << QStringLiteral("챕터/북마크") << QString()
                << QStringList{QStringLiteral("btnAdd"), QStringLiteral("btnDel"), QStringLiteral("btnDetect")};
            QTest::newRow("하이엔드 비디오 " + at)
                << size << QStringLiteral("하이엔드 비디오") << QString()
                << QStringList{QStringLiteral("찾아보기..."), QStringLiteral("3D LUT 비활성")};
            QTest::newRow("title bar " + at) << size << QStringLiteral("window") << QString()
                                             << QStringList{QStringLiteral("openButton"), QStringLiteral("toolsButton")};
            QTest::newRow("catalogue " + at)
                << size << QStringLiteral("catalogue") << QString()
                << QStringList{QStringLiteral("originalsPlayAll"), QStringLiteral("originalsPlaySelected"),
                               QStringLiteral("originalsSelectAll"), QStringLiteral("originalsClearSelection"),
                               QStringLiteral("originalsYouTube"), QStringLiteral("originalsRepeat"),
                               QStringLiteral("originalsSavePlaylist"), QStringLiteral("originalsSavedPlaylists"),
                               QStringLiteral("originalsLoadSaved"), QStringLiteral("originalsDeleteSaved")};
            QTest::newRow("단축키 " + at) << size << QStringLiteral("⌨ 단축키") << QString()
                                        << QStringList{QStringLiteral("btnSave"), QStringLiteral("btnReset"),
                                                       QStringLiteral("lblStatus")};
            QTest::newRow("화질 개선 " + at)
                << size << QStringLiteral("화질 개선") << QString()
                << QStringList{QStringLiteral("statusLbl"), QStringLiteral("gpuGraph"), QStringLiteral("vramGraph"),
                               QStringLiteral("fpsGraph")};
            QTest::newRow("하이엔드 오디오 룸 코렉션 " + at)
                << size << QStringLiteral("하이엔드 오디오") << QStringLiteral("룸 코렉션")
                << QStringList{QStringLiteral("찾아보기..."), QStringLiteral("roomGain"), QStringLiteral("비활성")};
            QTest::newRow("하이엔드 오디오 플러그인 " + at)
                << size << QStringLiteral("하이엔드 오디오") << AudioPlugins::tabTitle()
                << QStringList{QStringLiteral("+ 플러그인 추가"), QStringLiteral("vstApplyButton")};
            QTest::newRow("자막 편집기 " + at)
                << size << QStringLiteral("자막 편집기") << QString()
                << QStringList{QStringLiteral("다시 불러오기"), QStringLiteral("subtitleEncoding"),
                               QStringLiteral("파일로 저장"), QStringLiteral("적용 (MPV 재로드)")};
            QTest::newRow("클라우드 " + at)
                << size << QStringLiteral("☁ 클라우드") << QString()
                << QStringList{QStringLiteral("oneDriveSignIn"), QStringLiteral("oneDrivePlay"),
                               QStringLiteral("cloudStatus")};
            QTest::newRow("네트워크 SMB " + at)
                << size << QStringLiteral("네트워크") << QStringLiteral("SMB/NAS")
                << QStringList{QStringLiteral("열기"), QStringLiteral("즐겨찾기 추가"),
                               QStringLiteral("즐겨찾기 제거")};
            QTest::newRow("네트워크 WebDAV " + at)
                << size << QStringLiteral("네트워크") << QStringLiteral("☁ WebDAV")
                << QStringList{QStringLiteral("webDavConnectButton"), QStringLiteral("webDavSaveButton"),
                               QStringLiteral("webDavPlayButton"), QStringLiteral("webDavStatusLabel")};
            QTest::newRow("네트워크 360° VR " + at)
                << size << QStringLiteral("네트워크") << QStringLiteral("360° VR")
                << QStringList{QStringLiteral("vrCheckBox"), QStringLiteral("vrStatusLabel")};
            QTest::newRow("AI 자막 " + at) << size << QStringLiteral("AI 자막") << QString()
                                          << QStringList{QStringLiteral("btnStart")};
        }
    }

    void mainActionsInView()
    {
        QFETCH(QSize, size);
        QFETCH(QString, page);
        QFETCH(QString, inner);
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
            QVERIFY2(inner.isEmpty() || showInnerTab(root, inner), qPrintable(inner));
        }
        QList<QWidget *> found;
        for (const QString &name : actions) {
            QWidget *action = findAction(root, name);
            QVERIFY2(action, qPrintable(name));
            found << action;
            // Bounded by the clock: a page that keeps relaying itself out
            // must not stretch a count of waits beyond the test's limit.
            (void)QTest::qWaitFor([action] { return hiddenPart(action).isEmpty(); }, quenlark::test::kEventPatienceMs);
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
