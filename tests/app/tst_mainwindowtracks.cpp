// The track selector as the main window wires it: inside the transport bar's
// track surface, following the engine's file loads and track changes, and
// changing the engine's tracks when the user picks an entry.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "player/ControlBar.h"
#include "player/TrackSelector.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <memory>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::WindowTestMedia;
using quenlark::test::mpvText;

namespace {

QStringList items(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

} // namespace

class TestMainWindowTracks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        MainWindowFixture::useFreshSettingsWithoutResume();
        QVERIFY(!WindowTestMedia::longWithChapters().isEmpty());
    }

    void selectorFollowsAndChangesTheEngine()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        auto *selector = window->findChild<TrackSelector *>();
        QVERIFY(selector);
        // It sits in the transport bar, inside the bottom deck.
        auto *deck = window->findChild<QWidget *>(QStringLiteral("videoOverlayDeck"));
        auto *bar = deck->findChild<ControlBar *>();
        QVERIFY(bar);
        QVERIFY(bar->isAncestorOf(selector));
        QCOMPARE(selector->audioCombo()->focusPolicy(), Qt::NoFocus);

        QVERIFY(fixture.openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        MpvCore *core = fixture.engine();
        QTRY_COMPARE(items(selector->audioCombo()), QStringList{QStringLiteral("1: AAC 2ch [eng]")});
        QTRY_COMPARE(items(selector->subtitleCombo()),
                     QStringList({QStringLiteral("자막 없음"), QStringLiteral("#1  한국어 · SRT"),
                                  QStringLiteral("#2  English · SDH · SRT")}));
        // The preferred Korean track is the engine's choice, mirrored here.
        QTRY_COMPARE(mpvText(*core, "sid"), QStringLiteral("1"));
        QTRY_COMPARE(selector->subtitleCombo()->currentIndex(), 1);

        // A pick in the combo changes the engine.
        selector->subtitleCombo()->setCurrentIndex(2);
        QTRY_COMPARE(mpvText(*core, "sid"), QStringLiteral("2"));
        // The file's own track comes on once read; the combo follows.
        QTRY_COMPARE(selector->subtitleCombo()->currentIndex(), 2);
        selector->subtitleCombo()->setCurrentIndex(0);
        QTRY_COMPARE(mpvText(*core, "sid"), QStringLiteral("no"));

        // A change made elsewhere (the V key) shows up in the combo.
        QKeyEvent cycle(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier);
        QApplication::sendEvent(window, &cycle);
        QTRY_COMPARE(mpvText(*core, "sid"), QStringLiteral("1"));
        QTRY_COMPARE(selector->subtitleCombo()->currentIndex(), 1);

        // The next file rebuilds both lists.
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::toneWav()}));
        QTRY_COMPARE(items(selector->subtitleCombo()), QStringList{QStringLiteral("자막 없음")});
        QTRY_COMPARE(selector->audioCombo()->count(), 1);
        QVERIFY(selector->audioCombo()->itemText(0).startsWith(QLatin1String("1: PCM_S16LE 2ch")));
    }

    // "자막 끄기" is for the file playing: the next file chooses its subtitle
    // track as usual, a same-named side file included.
    void subtitlesOffLastsForOneFile()
    {
        const QString plain = MediaFixtures::make(
            QStringLiteral("tracks-plain-30s.mp4"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=64x48:rate=2:duration=30"), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
             QStringLiteral("-g"), QStringLiteral("1"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
        QVERIFY(!plain.isEmpty());
        QTemporaryDir dir;
        const QString withTracks = dir.filePath(QStringLiteral("a.mkv"));
        const QString withSideFile = dir.filePath(QStringLiteral("b.mp4"));
        QVERIFY(QFile::copy(WindowTestMedia::longWithChapters(), withTracks));
        QVERIFY(QFile::copy(plain, withSideFile));
        {
            QFile side(dir.filePath(QStringLiteral("b.srt")));
            QVERIFY(side.open(QIODevice::WriteOnly));
            side.write("1\n00:00:00,000 --> 00:00:30,000\nside file\n");
        }

        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        MpvCore *core = fixture.engine();
        QVERIFY(fixture.openAndWaitLoaded({withTracks}));
        QTRY_COMPARE(mpvText(*core, "sid"), QStringLiteral("1"));

        {
            const std::unique_ptr<QMenu> menu(window->buildContextMenu());
            QMenu *subtitles = nullptr;
            for (QAction *action : menu->actions())
                if (action->menu() && action->text() == QStringLiteral("자막"))
                    subtitles = action->menu();
            QVERIFY(subtitles);
            QAction *off = nullptr;
            for (QAction *action : subtitles->actions())
                if (action->text() == QStringLiteral("자막 끄기"))
                    off = action;
            QVERIFY(off);
            off->trigger();
        }
        QTRY_COMPARE(mpvText(*core, "sid"), QStringLiteral("no"));

        const auto sideFileShows = [&] {
            for (const QVariant &track : core->subtitleTracks()) {
                const QVariantMap map = track.toMap();
                if (map.value(QStringLiteral("external")).toBool())
                    return mpvText(*core, "sid") == map.value(QStringLiteral("id")).toString();
            }
            return false;
        };
        QVERIFY(fixture.openAndWaitLoaded({withSideFile}));
        QTRY_VERIFY_WITH_TIMEOUT(sideFileShows(), quenlark::test::kEventPatienceMs);

        // And the first file, opened again, gets its preferred track back.
        QVERIFY(fixture.openAndWaitLoaded({withTracks}));
        QTRY_COMPARE(mpvText(*core, "sid"), QStringLiteral("1"));
    }
};

QUENLARK_TEST_MAIN(TestMainWindowTracks)
#include "tst_mainwindowtracks.moc"
