// Pages built on first use and the switches between the window's faces,
// through the real main window with its real engine under Xvfb.
#include "app/MainWindow.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "music/MusicWidget.h"
#include "music/OriginalsWidget.h"
#include "music/PlaylistPanel.h"
#include "player/ControlBar.h"
#include "player/OsdWidget.h"
#include "player/TitleBar.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"
#include "tools/ProFeaturesWidget.h"

#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSignalSpy>
#include <QStackedWidget>

using quenlark::test::LoopbackHttpServer;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::kEventPatienceMs;
using quenlark::test::mpvText;

namespace {

// Counts the slots connected to a signal of an object: QObject::receivers is
// protected, but a pointer to it taken inside a derived class may be applied
// to any QObject.
struct ReceiverCount : QObject
{
    // Takes the address of the protected QObject::receivers through this derived class, which the
    // access rules allow, then calls it on any object through that pointer-to-member; the signal
    // must be in the SIGNAL() string form that receivers expects.
    static int of(const QObject *object, const char *signal)
    {
        return (object->*(&ReceiverCount::receivers))(signal);
    }
};

// Builds a queue entry with only its url, title and source set; every other field keeps what
// Entry's default construction gives it.
PlaybackQueue::Entry entry(const QString &url, const QString &title, const QString &source)
{
    PlaybackQueue::Entry e;
    e.url = url;
    e.title = title;
    e.source = source;
    return e;
}

// Walks two parents up from the video widget: the first is the video container page, the second
// the stack that holds it. The result is null when that grandparent is not a QStackedWidget, which
// the callers check before use.
QStackedWidget *innerStack(MainWindow *window)
{
    // The video container is page 0 of the inner page stack.
    return qobject_cast<QStackedWidget *>(window->videoWidget()->parentWidget()->parentWidget());
}

// Reads the title label of the overlay transport bar; a missing bar or label gives an empty
// string, so a comparison fails instead of crashing.
QString shelfLine(MainWindow *window)
{
    auto *bar = window->findChild<ControlBar *>(QStringLiteral("videoOverlayTransport"));
    auto *label = bar ? bar->findChild<QLabel *>(QStringLiteral("titleLabel")) : nullptr;
    return label ? label->text() : QString();
}

// Reads libmpv's "playlist" property as a list of maps and keeps each "filename" in playlist
// order; a property that is not a list yields an empty result.
QStringList playlistFiles(MpvCore *core)
{
    QStringList files;
    for (const QVariant &item : core->property(QStringLiteral("playlist")).toList())
        files << item.toMap().value(QStringLiteral("filename")).toString();
    return files;
}

// Each channel must be below 24, so near-black pixels from scaling still count as black.
bool isBlack(const QColor &c)
{
    return c.red() < 24 && c.green() < 24 && c.blue() < 24;
}

// A 9-point sample of the picture: true when any point is not black.
bool showsPicture(const QImage &image)
{
    // A failed grab gives a null image, which counts as no picture.
    if (image.isNull())
        return false;
    // Samples the quarter, half and three-quarter points on each axis; at a width of 900 the x
    // positions are 225, 450 and 675, so the edges are never sampled.
    for (int y = 1; y <= 3; ++y) {
        for (int x = 1; x <= 3; ++x) {
            if (!isBlack(image.pixelColor(image.width() * x / 4, image.height() * y / 4)))
                return true;
        }
    }
    return false;
}

} // namespace

// Each test slot builds its own fixture around a real window and engine, and Qt Test runs init
// before every slot so no test inherits the stores of the one before.
class TestMainWindowPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        quenlark::test::clearPlayerStores();
    }

    // Switching to music mode replaces the placeholder at index 1 with a MusicWidget; switching
    // away and back must reuse that same view.
    void musicViewIsBuiltOnceAtIndexOne()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QStackedWidget *stack = innerStack(fixture.window());
        QVERIFY(stack);
        QCOMPARE(stack->count(), 2); // video page and the music placeholder
        // QPointer turns null once the placeholder is destroyed, so the test can tell deletion
        // apart from merely hiding it.
        QPointer<QWidget> placeholder = stack->widget(1);

        fixture.window()->switchToMusicMode();
        auto *view = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(view);
        fixture.window()->switchToVideoMode();
        fixture.window()->switchToMusicMode();

        QCOMPARE(fixture.window()->findChildren<MusicWidget *>().size(), 1);
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->indexOf(view), 1);
        QCOMPARE(stack->currentWidget(), view);
        // Retried because the deletion may only happen on a later pass of the event loop.
        QTRY_VERIFY(placeholder.isNull()); // the placeholder is deleted, not kept
        QVERIFY(fixture.window()->isMusicMode());
    }

    // Each row gives the entries, the current index and the expected shelf line: title, source
    // label and, when a next entry exists, a next-title part, joined by sep. Row one trims "  첫 곡
    // " to "첫 곡"; row two's blank next title falls back to completeBaseName, which drops only the
    // last suffix, so "two.tar.flac" gives "two.tar"; row four's empty title gives "b" and, as the
    // last entry, no next part.
    void shelfLabels_data()
    {
        QTest::addColumn<QList<PlaybackQueue::Entry>>("entries");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("line");
        const QString sep = QStringLiteral("  ·  ");
        QTest::newRow("youtube with next")
            << QList<PlaybackQueue::Entry>{entry("https://v/a", "  첫 곡 ", "youtube"),
                                           entry("https://v/b", "둘째 곡", "youtube")}
            << 0 << QStringLiteral("첫 곡") + sep + "ORIGINALS · YOUTUBE 연속 재생" + sep + "다음: 둘째 곡";
        QTest::newRow("original, untitled next uses the base name")
            << QList<PlaybackQueue::Entry>{entry("/m/one.flac", "One", "original"),
                                           entry("/m/two.tar.flac", "   ", "original")}
            << 0 << QStringLiteral("One") + sep + "QUENLARK ORIGINALS" + sep + "다음: two.tar";
        QTest::newRow("catalogue song")
            << QList<PlaybackQueue::Entry>{entry("https://cdn.example/a.mp3", "노래", "originals")} << 0
            << QStringLiteral("노래") + sep + "QUENLARK ORIGINALS";
        QTest::newRow("local, last entry has no next")
            << QList<PlaybackQueue::Entry>{entry("/v/a.mkv", "A", "local"), entry("/v/b.mkv", "", "local")} << 1
            << QStringLiteral("b") + sep + "로컬 미디어";
        QTest::newRow("stream counts as local media")
            << QList<PlaybackQueue::Entry>{entry("http://h/live.m3u8", "Live", "stream")} << 0
            << QStringLiteral("Live") + sep + "로컬 미디어";
        QTest::newRow("empty queue")
            << QList<PlaybackQueue::Entry>{} << 0 << QStringLiteral("재생할 파일을 열어 주세요") + sep + "로컬 미디어";
    }

    // The window is never shown and the engine is not awaited: setQueue fills the queue and
    // updateVideoShelf is called directly to refresh the label, and QTEST compares it with the
    // "line" column.
    void shelfLabels()
    {
        QFETCH(QList<PlaybackQueue::Entry>, entries);
        QFETCH(int, current);
        MainWindowFixture fixture;
        fixture.window()->queue()->setQueue(entries, current);
        fixture.window()->updateVideoShelf();
        QTEST(shelfLine(fixture.window()), "line");
    }

    // The queue's repeat mode must reach libmpv and be read back from it: RepeatAll sets
    // loop-playlist to inf; toggling on gives RepeatOne with loop-file inf and loop-playlist no;
    // toggling off gives RepeatOff with both no.
    void repeatToggleReadsBackFromLibmpv()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        fixture.window()->switchToMusicMode();
        auto *view = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(view);
        fixture.window()->queue()->setRepeatMode(PlaybackQueue::RepeatAll);
        QCOMPARE(mpvText(*fixture.engine(), "loop-playlist"), QStringLiteral("inf"));

        Q_EMIT view->repeatToggled(true);
        QCOMPARE(fixture.window()->queue()->repeatMode(), PlaybackQueue::RepeatOne);
        QCOMPARE(mpvText(*fixture.engine(), "loop-file"), QStringLiteral("inf"));
        QCOMPARE(mpvText(*fixture.engine(), "loop-playlist"), QStringLiteral("no"));

        Q_EMIT view->repeatToggled(false);
        QCOMPARE(fixture.window()->queue()->repeatMode(), PlaybackQueue::RepeatOff);
        QCOMPARE(mpvText(*fixture.engine(), "loop-file"), QStringLiteral("no"));
        QCOMPARE(mpvText(*fixture.engine(), "loop-playlist"), QStringLiteral("no"));
    }

    void shuffleReordersTheLoadedPlaylist()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        const QStringList files{MediaFixtures::toneFlac(), MediaFixtures::toneWav(), MediaFixtures::sixChannel()};
        QVERIFY(fixture.openAndWaitLoaded(files));
        fixture.engine()->pause();
        // Waits until libmpv holds the three files in opening order, the baseline that every later
        // comparison uses.
        QTRY_COMPARE_WITH_TIMEOUT(playlistFiles(fixture.engine()), files, quenlark::test::kEventPatienceMs);
        auto *view = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(view); // an audio file opened music mode

        // One shuffle of three entries keeps their order one time in six; a few
        // tries make a toggle that never reorders fail for certain.
        bool reordered = false;
        // With a 1-in-6 chance per try of keeping the order, twelve unchanged tries in a row
        // happen about once in 2,176,782,336 runs (6 to the 12th).
        for (int attempt = 0; attempt < 12 && !reordered; ++attempt) {
            Q_EMIT view->shuffleToggled(true);
            reordered = QTest::qWaitFor([&] { return playlistFiles(fixture.engine()) != files; }, 1000);
            if (!reordered) {
                // Shuffle is switched off and the opening order awaited, so each attempt starts
                // from the same baseline.
                Q_EMIT view->shuffleToggled(false);
                QTRY_COMPARE_WITH_TIMEOUT(playlistFiles(fixture.engine()), files, quenlark::test::kEventPatienceMs);
            }
        }
        QVERIFY2(reordered, "shuffle never changed libmpv's playlist order");
        QStringList shuffled = playlistFiles(fixture.engine());
        // Sorting both lists compares contents only: the shuffle must neither drop nor duplicate a
        // file.
        std::sort(shuffled.begin(), shuffled.end());
        QStringList sorted = files;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(shuffled, sorted); // same entries, new order

        // Turning shuffle off must put libmpv's playlist back in opening order.
        Q_EMIT view->shuffleToggled(false);
        QTRY_COMPARE_WITH_TIMEOUT(playlistFiles(fixture.engine()), files, quenlark::test::kEventPatienceMs);
    }

    // The music view's playlist page lists the play queue as libmpv plays it;
    // a row chosen while the search hides others plays that queue entry,
    // wherever libmpv's (possibly shuffled) playlist holds it.
    void musicPlaylistPlaysTheChosenEntry()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        const QStringList files{MediaFixtures::toneFlac(), MediaFixtures::toneWav(), MediaFixtures::sixChannel()};
        QVERIFY(fixture.openAndWaitLoaded(files));
        fixture.engine()->pause();
        auto *view = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(view);
        auto *list = view->playlistPanel()->findChild<QListWidget *>(QStringLiteral("playlistRows"));
        // The panel fills its rows after the load, so the count of three is awaited.
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3, quenlark::test::kEventPatienceMs);
        QVERIFY(list->item(2)->text().contains(QStringLiteral("six-channel")));

        // Reorder libmpv's playlist when the shuffle manages to (it may keep
        // the order; the row must play the right file either way).
        Q_EMIT view->shuffleToggled(true);
        static_cast<void>(QTest::qWaitFor([&] { return playlistFiles(fixture.engine()) != files; }, 2000));
        // The rows stand as libmpv's playlist does.
        const auto rowsNameTheFiles = [&] {
            const QStringList inEngine = playlistFiles(fixture.engine());
            for (int i = 0; i < list->count(); ++i) {
                if (!list->item(i)->text().startsWith(QFileInfo(inEngine.value(i)).completeBaseName()))
                    return false;
            }
            return list->count() == inEngine.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowsNameTheFiles(), quenlark::test::kEventPatienceMs);
        // Keeps the index of the last row naming the six-channel file, or -1 if none does.
        int six = -1;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text().contains(QStringLiteral("six-channel")))
                six = i;
        }
        QVERIFY(six > 0); // what plays stays first

        // Tab index 2 is the playlist tab, as in the tab names used by
        // musicViewFitsTheWindow_data.
        view->onRightPanelToggle(2);
        // The upper-case "SIX" must still match "six-channel", so the filter ignores case; the
        // loop below then requires every row except that one to be hidden.
        view->playlistPanel()->findChild<QLineEdit *>(QStringLiteral("playlistSearch"))
            ->setText(QStringLiteral("SIX"));
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->isHidden(), i != six);
        const QRect rect = list->visualItemRect(list->item(six));
        QVERIFY(rect.isValid());
        // The spy is attached before the clicks so that a fileLoaded emitted at once is not
        // missed.
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        // A single click selects the row before the double click activates it, both at the row's
        // on-screen centre.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        // Waits for a load of files.at(2), the six-channel file, whatever position the shuffle
        // gave it in libmpv's playlist.
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && loaded.last().at(0).toString() == files.at(2), quenlark::test::kEventPatienceMs);
        QCOMPARE(fixture.engine()->currentPath(), files.at(2));
    }

    // The music view lays itself out for its window: with any assistant tab
    // open the cover is neither cropped nor under its caption, and the
    // equaliser's band sliders have their whole range in view, at the
    // default window size as at the larger ones.
    void musicViewFitsTheWindow_data()
    {
        // Three sizes times four panel states give twelve rows; tab -1 maps to "no panel" through
        // tabs.at(tab + 1), and tabs 0, 1 and 2 are lyrics, equaliser and playlist.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("tab"); // -1: the panel closed
        const QList<QSize> sizes{QSize(1152, 720), QSize(1280, 800), QSize(1600, 1000)};
        const QStringList tabs{QStringLiteral("no panel"), QStringLiteral("lyrics"), QStringLiteral("equaliser"),
                               QStringLiteral("playlist")};
        for (const QSize &size : sizes) {
            for (int tab = -1; tab <= 2; ++tab) {
                QTest::addRow("%dx%d, %s", size.width(), size.height(), qPrintable(tabs.at(tab + 1)))
                    << size << tab;
            }
        }
    }

    void musicViewFitsTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(int, tab);
        MainWindowFixture fixture;
        // The size is set before showing, and the QTRY_COMPARE below waits until the window
        // manager has applied it.
        fixture.window()->resize(size);
        QVERIFY(fixture.showAndWaitReady());
        QTRY_COMPARE(fixture.window()->size(), size);
        fixture.window()->switchToMusicMode();
        auto *view = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(view);
        if (tab >= 0)
            view->onRightPanelToggle(tab);
        // True only when the widget is shown and its visible region equals its whole rect, so any
        // clipping by a parent or covering by a sibling fails the check.
        const auto wholeInView = [](const QWidget *w) {
            return w->isVisible() && w->visibleRegion() == QRegion(w->rect());
        };
        // Maps a widget's rect into window coordinates, so widgets under different parents can be
        // compared.
        const auto inWindow = [&](const QWidget *w) {
            return QRect(w->mapTo(fixture.window(), QPoint(0, 0)), w->size());
        };

        auto *cover = view->findChild<QLabel *>(QStringLiteral("musicAlbumArt"));
        auto *caption = view->findChild<QLabel *>(QStringLiteral("musicCoverCaption"));
        // Retried because the layout settles after the mode switch; the failure message reports
        // the cover's size.
        QTRY_VERIFY2(wholeInView(cover), qPrintable(QStringLiteral("cover %1x%2").arg(cover->width()).arg(cover->height())));
        // The cover must be square and at least 96 pixels wide.
        QCOMPARE(cover->width(), cover->height());
        QVERIFY(cover->width() >= 96);
        QVERIFY(wholeInView(caption));
        QVERIFY(!inWindow(cover).intersects(inWindow(caption)));

        // Only the equaliser tab goes on to the slider checks.
        if (tab != 1)
            return;
        auto *reset = view->findChild<QPushButton *>(QStringLiteral("eqReset"));
        QTRY_VERIFY(wholeInView(reset));
        // For bands eqBand0 to eqBand9, each slider is whole in view, no shorter than its minimum,
        // above the reset button, and below its value label. QRect::bottom is the last row inside,
        // so touching edges pass and only overlaps fail.
        for (int band = 0; band < 10; ++band) {
            auto *slider = view->findChild<QSlider *>(QStringLiteral("eqBand%1").arg(band));
            QVERIFY(slider);
            QVERIFY2(wholeInView(slider), qPrintable(QStringLiteral("band %1").arg(band)));
            QVERIFY(slider->height() >= slider->minimumHeight());
            QVERIFY(inWindow(slider).bottom() < inWindow(reset).top());
            auto *value = view->findChild<QLabel *>(QStringLiteral("eqValue%1").arg(band));
            QVERIFY(inWindow(value).bottom() < inWindow(slider).top());
        }
    }

    void playerModeChoosesTheFace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("music");
        QTest::newRow("flac file") << "flac" << true;
        QTest::newRow("mkv file") << "mkv" << false;
        QTest::newRow("http address of a flac") << "http" << false;
        QTest::newRow("nothing loaded") << "empty" << false;
    }

    // The server is declared before the fixture, so locals are destroyed in reverse order and the
    // window goes away while the server still exists.
    void playerModeChoosesTheFace()
    {
        QFETCH(QString, kind);
        QFETCH(bool, music);
        LoopbackHttpServer server;
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        // The "empty" kind opens nothing, so the face is chosen with no file loaded.
        if (kind == QLatin1String("flac")) {
            QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::toneFlac()}));
        } else if (kind == QLatin1String("mkv")) {
            QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::mkvTracks()}));
        } else if (kind == QLatin1String("http")) {
            QFile flac(MediaFixtures::toneFlac());
            QVERIFY(flac.open(QIODevice::ReadOnly));
            QVERIFY(server.start());
            // Serves the flac's bytes at /tone.flac as audio/flac, so the engine loads the same
            // audio over a loopback http address.
            server.route("GET", QStringLiteral("/tone.flac"), flac.readAll(), "audio/flac");
            QVERIFY(fixture.openAndWaitLoaded({server.baseUrl().toString() + QStringLiteral("/tone.flac")}));
        }
        fixture.engine()->pause();

        // The streaming face is page 1 of the outer stack, and it must leave music mode.
        window->switchToOttMode();
        // The outer stack sits two levels above the inner one, the same pattern innerStack
        // follows.
        auto *outer = qobject_cast<QStackedWidget *>(innerStack(window)->parentWidget()->parentWidget());
        QVERIFY(outer);
        QCOMPARE(outer->currentIndex(), 1);
        QVERIFY(!window->isMusicMode());

        // Back in the player, the outer stack shows page 0 and the inner stack picks the music
        // view only for the local flac; every other kind shows the video page.
        window->switchToPlayerMode();
        QCOMPARE(outer->currentIndex(), 0);
        QCOMPARE(window->isMusicMode(), music);
        QStackedWidget *inner = innerStack(window);
        if (music)
            QCOMPARE(inner->currentWidget(), window->findChild<MusicWidget *>());
        else
            QCOMPARE(inner->currentIndex(), 0);
        // Service indices used in these tests: 0 for the player, 1 for the streaming page and 2
        // for the catalogue.
        QCOMPARE(window->findChild<TitleBar *>()->activeService(), 0);
    }

    void streamingPageReplacesItsPlaceholderOnce()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        auto *outer = qobject_cast<QStackedWidget *>(innerStack(window)->parentWidget()->parentWidget());
        // Before the first switch, index 1 of the outer stack holds a placeholder.
        QPointer<QWidget> placeholder = outer->widget(1);
        window->switchToOttMode();
        QWidget *page = outer->widget(1);
        QVERIFY(page != placeholder.data());
        QCOMPARE(window->windowTitle(), QStringLiteral("푸레담솔 OTT"));
        QCOMPARE(window->findChild<TitleBar *>()->activeService(), 1);
        window->switchToPlayerMode();
        window->switchToOttMode();
        // The second switch must neither add a page nor rebuild the one already made.
        QCOMPARE(outer->count(), 2);
        QCOMPARE(outer->widget(1), page);
        QTRY_VERIFY(placeholder.isNull());
    }

    // The streaming page gets the window below the title bar: neither the
    // transport deck nor an open tool panel stays docked under it, in either
    // of the player's faces; back in the player they are as they were asked.
    void streamingPageHasTheWindow_data()
    {
        QTest::addColumn<bool>("music");
        QTest::addColumn<bool>("panelOpen");
        QTest::newRow("video") << false << false;
        QTest::newRow("video with the tool panel open") << false << true;
        QTest::newRow("music with the tool panel open") << true << true;
    }

    void streamingPageHasTheWindow()
    {
        QFETCH(bool, music);
        QFETCH(bool, panelOpen);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        // 1152x720 is the smallest of the sizes used in musicViewFitsTheWindow.
        window->resize(1152, 720);
        QVERIFY(fixture.openAndWaitLoaded({music ? MediaFixtures::toneFlac() : MediaFixtures::clip()}));
        fixture.engine()->pause();
        QWidget *deck = window->findChild<QWidget *>(QStringLiteral("videoOverlayDeck"));
        QVERIFY(deck);
        // The transport deck is shown in the video face and hidden in the music face.
        QCOMPARE(deck->isVisible(), !music);
        // The tool panel may not exist until first toggled, hence the null checks on panel.
        if (panelOpen)
            window->toggleProFeatures();
        auto *panel = window->findChild<ProFeaturesWidget *>();
        QCOMPARE(panel && panel->isVisible(), panelOpen);

        window->switchToOttMode();
        auto *outer = qobject_cast<QStackedWidget *>(innerStack(window)->parentWidget()->parentWidget());
        QWidget *page = outer->currentWidget();
        QWidget *surface = window->centralWidget();
        const int titleHeight = window->findChild<TitleBar *>()->height();
        // Waited because the layout is redone after the switch: the page must fill the central
        // widget minus the title bar's height.
        QTRY_COMPARE_WITH_TIMEOUT(page->height(), surface->height() - titleHeight, quenlark::test::kEventPatienceMs);
        // The page's top-left corner sits directly under the title bar in the central widget's
        // coordinates.
        QCOMPARE(page->mapTo(surface, QPoint(0, 0)), QPoint(0, titleHeight));
        QCOMPARE(page->width(), surface->width());
        QVERIFY(!deck->isVisible());
        QVERIFY(!panel || !panel->isVisible());
        // A pointer moving to the bottom of the page does not bring the deck back.
        QTest::mouseMove(page, QPoint(page->width() / 2, page->height() - 10));
        // Delivers the move event before the deck is checked.
        QCoreApplication::processEvents();
        QVERIFY(!deck->isVisible());

        // Returning restores the deck for its face, but the tool panel stays closed even when it
        // was open before leaving.
        window->switchToPlayerMode();
        QCOMPARE(deck->isVisible(), !music);
        QVERIFY(!panel || !panel->isVisible());
        // The title names the file that still plays, not the page left.
        const QString name = QFileInfo(music ? MediaFixtures::toneFlac() : MediaFixtures::clip()).fileName();
        // The title joins the product name and the playing file's name with an em dash.
        QCOMPARE(window->windowTitle(), QStringLiteral("푸레담솔 — ") + name);
    }

    void spectrumReachesTheMusicViewOnce()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        MpvCore *core = fixture.engine();
        // SIGNAL gives the string form that receivers() takes.
        const char *signal = SIGNAL(spectrumReady(QList<float>));
        // A baseline is taken because other objects may already be connected to the signal.
        const int before = ReceiverCount::of(core, signal);

        window->switchToMusicMode();
        // The second switch must not connect again: the count rises by exactly one.
        window->switchToMusicMode();
        auto *view = window->findChild<MusicWidget *>();
        QVERIFY(view);
        QCOMPARE(ReceiverCount::of(core, signal), before + 1);
        // Entering music mode sets libmpv's gapless-audio to weak.
        QCOMPARE(mpvText(*core, "gapless-audio"), QStringLiteral("weak"));

        // Frames arrive at the view: each raises its peaks.
        view->setModeActive(true);
        const int frames = 5;
        // Five frames of 32 bins carry 0.1 up to 0.5; each frame is higher than the last, so bin
        // 0's peak ends at the last frame's value, 0.5.
        for (int i = 1; i <= frames; ++i)
            Q_EMIT core->spectrumReady(QList<float>(32, 0.1f * float(i)));
        QVERIFY(qFuzzyCompare(view->spectrumPeaks().value(0), 0.1f * frames));

        // Leaving music mode must remove the one connection and deactivate the view.
        window->switchToVideoMode();
        QCOMPARE(ReceiverCount::of(core, signal), before);
        QVERIFY(!view->isModeActive());
    }

    // The engine's spectrum ticks on the GUI thread for the music view only
    // while someone can see the view: not while the window is minimised or
    // a pop-up player stands in for it; back in sight, it ticks again.
    void spectrumRestsOutOfSight_data()
    {
        QTest::addColumn<bool>("minimise"); // else the compact player stands in
        QTest::newRow("window minimised") << true;
        QTest::newRow("compact player") << false;
    }

    void spectrumRestsOutOfSight()
    {
        QFETCH(bool, minimise);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        MpvCore *core = fixture.engine();
        // The spy is attached before the file opens, so ticks from the start are counted.
        QSignalSpy ticks(core, &MpvCore::spectrumReady);
        // A long song keeps playback going for the whole test.
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::longSong()}));
        QVERIFY(window->isMusicMode());
        // Three ticks show the spectrum is running before the view is taken out of sight.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, kEventPatienceMs);

        if (minimise)
            window->showMinimized();
        else
            window->toggleCompactPlayer();
        QVERIFY(quenlark::test::waitPastInterval(20)); // a tick already due goes by
        ticks.clear();
        QVERIFY(quenlark::test::waitPastInterval(100)); // six of the engine's intervals
        // No tick may arrive while the view cannot be seen.
        QCOMPARE(ticks.size(), 0);
        // Playback itself is not paused: only the spectrum ticks stop.
        QVERIFY(!core->announcedPaused());

        // The view comes back the same way it left, and ticks must resume.
        if (minimise)
            window->showNormal();
        else
            window->toggleCompactPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, kEventPatienceMs);
    }

    void catalogueClosesTheToolPanel()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        // The tool panel is opened first so the test can see the catalogue close it.
        window->toggleProFeatures();
        auto *panel = window->findChild<ProFeaturesWidget *>();
        QVERIFY(panel && !panel->isHidden());
        window->switchToMusicMode();
        // Showing the catalogue from music mode leaves music mode; the inner stack shows the page
        // that wraps the OriginalsWidget, not the widget itself.
        window->showOriginalsPage();
        auto *catalogue = window->findChild<OriginalsWidget *>();
        QVERIFY(catalogue);
        QCOMPARE(innerStack(window)->currentWidget(), catalogue->parentWidget());
        QVERIFY(!window->isMusicMode());
        QCOMPARE(window->windowTitle(), QStringLiteral("푸레담솔 오리지널"));
        QCOMPARE(window->findChild<TitleBar *>()->activeService(), 2);
        QVERIFY(panel->isHidden());
        // Built once: showing it again adds no page.
        const int pages = innerStack(window)->count();
        window->showOriginalsPage();
        QCOMPARE(innerStack(window)->count(), pages);
        QCOMPARE(window->findChildren<OriginalsWidget *>().size(), 1);
    }

    void queueOverlayIsBuiltOnceAndHidden()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        // Calling it twice must still leave exactly one widget with this object name.
        window->ensureOriginalsQueueOverlay();
        window->ensureOriginalsQueueOverlay();
        const QList<QWidget *> overlays = window->findChildren<QWidget *>(QStringLiteral("originalsQueueOverlay"));
        QCOMPARE(overlays.size(), 1);
        QWidget *overlay = overlays.first();
        // The overlay lives on the video container, the surface's parent, starts hidden and sits
        // at (18, 16).
        QCOMPARE(overlay->parentWidget(), fixture.surface()->parentWidget());
        QVERIFY(overlay->isHidden());
        QCOMPARE(overlay->pos(), QPoint(18, 16));
        QCOMPARE(overlay->findChild<QLabel *>(QStringLiteral("originalsQueueKicker"))->text(),
                 QStringLiteral("QUENLARK ORIGINALS  ·  YOUTUBE 연속 재생"));

        // Its button leads back to the player face, once per click.
        window->switchToOttMode();
        auto *back = overlay->findChild<QPushButton *>(QStringLiteral("originalsQueueBack"));
        QVERIFY(back);
        back->click();
        QCOMPARE(window->findChild<TitleBar *>()->activeService(), 0);
        QVERIFY(window->windowTitle() != QStringLiteral("푸레담솔 OTT"));

        // With no queue loaded in this test, an update leaves the overlay hidden.
        window->updateOriginalsQueueOverlay();
        QVERIFY(overlay->isHidden());
    }

    // A default install has no catalogue address: the page says so, rather
    // than blaming the network.
    void catalogueWithoutAnAddressSaysSo()
    {
        // Called before the fixture exists, so the window starts from fresh settings without
        // resuming anything.
        MainWindowFixture::useFreshSettingsWithoutResume();
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        fixture.window()->showOriginalsPage();
        auto *catalogue = fixture.window()->findChild<OriginalsWidget *>();
        QVERIFY(catalogue);
        auto *status = catalogue->findChild<QLabel *>(QStringLiteral("originalsStatus"));
        auto *list = catalogue->findChild<QListWidget *>(QStringLiteral("originalsSongList"));
        QVERIFY(status && list);
        // Waited because the page settles its status after it is shown.
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("주소 없음"), quenlark::test::kEventPatienceMs);
        // A single row carries the message, and it must not mention the network.
        QCOMPARE(list->count(), 1);
        QVERIFY2(list->item(0)->text().contains(QStringLiteral("곡 목록 주소가 설정되지 않았습니다")),
                 qPrintable(list->item(0)->text()));
        QVERIFY(!list->item(0)->text().contains(QStringLiteral("네트워크")));
    }

    void deletingAnUnknownPlaylistShowsNothing()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        fixture.window()->showOriginalsPage();
        auto *catalogue = fixture.window()->findChild<OriginalsWidget *>();
        auto *osd = fixture.window()->findChild<OsdWidget *>();
        QVERIFY(catalogue && osd);
        // A playlist is saved so there is one real name to delete next to an unknown one.
        QVERIFY(PlaybackQueue::savePlaylist(QStringLiteral("있는 목록"), {entry("/a.mkv", "A", "local")}));

        // Deleting an unknown name must not put the deletion message on the OSD.
        Q_EMIT catalogue->deleteSavedPlaylistRequested(QStringLiteral("없는 목록"));
        QVERIFY(!osd->text().startsWith(QStringLiteral("재생목록 삭제")));
        // Deleting the saved name shows the message with its name and removes it from the saved
        // names.
        Q_EMIT catalogue->deleteSavedPlaylistRequested(QStringLiteral("있는 목록"));
        QCOMPARE(osd->text(), QStringLiteral("재생목록 삭제: 있는 목록"));
        QVERIFY(!PlaybackQueue::savedPlaylistNames().contains(QStringLiteral("있는 목록")));
    }

    void multiViewEndShowsVideoAgain_data()
    {
        QTest::addColumn<bool>("byVideoMode");
        QTest::newRow("single layout") << false;
        QTest::newRow("return to the video page") << true;
    }

    void multiViewEndShowsVideoAgain()
    {
        QFETCH(bool, byVideoMode);
        MainWindowFixture fixture;
        // Both ways out of multi-view start at 900x640.
        fixture.window()->resize(900, 640);
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        MpvWidget *surface = fixture.surface();
        QWidget *container = surface->parentWidget();
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        // Keep the picture still and on screen for the grabs.
        fixture.engine()->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        // A drawn picture is awaited first, so a black grab later cannot be blamed on a clip that
        // never started.
        QTRY_VERIFY_WITH_TIMEOUT(showsPicture(container->grab().toImage()), quenlark::test::kEventPatienceMs);

        // The side-by-side layout moves the surface out of its container.
        window->toggleMultiView(MultiViewSideBySide);
        QVERIFY(surface->parentWidget() != container);
        // The test leaves multi-view either by switching to video mode or by choosing the single
        // layout.
        if (byVideoMode)
            window->switchToVideoMode();
        else
            window->toggleMultiView(MultiViewSingle);

        // Either way, the inner stack is back on the video page, the surface is back in its
        // container, visible, drawing a picture again and filling the container.
        QCOMPARE(innerStack(window)->currentIndex(), 0);
        QCOMPARE(surface->parentWidget(), container);
        QTRY_VERIFY(surface->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(showsPicture(container->grab().toImage()), quenlark::test::kEventPatienceMs);
        // The surface fills its page again.
        QTRY_COMPARE(surface->geometry(), container->rect());
    }
};

QUENLARK_TEST_MAIN(TestMainWindowPages)
#include "tst_mainwindowpages.moc"
