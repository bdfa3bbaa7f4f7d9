// Opening media through the real main window: queue order in libmpv, the
// play-request token, repeat modes, parked requests and the multi-window mode.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "engine/SettingsStores.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QSignalSpy>

using quenlark::test::LogCapture;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::mpvText;

class TestMainWindowOpening : public QObject
{
    Q_OBJECT

    static QStringList playlist(MpvCore *core)
    {
        QStringList files;
        for (const QVariant &entry : core->property(QStringLiteral("playlist")).toList())
            files << entry.toMap().value(QStringLiteral("filename")).toString();
        return files;
    }

    static QList<PlaybackQueue::Entry> entries(const QStringList &urls)
    {
        QList<PlaybackQueue::Entry> list;
        for (const QString &url : urls) {
            PlaybackQueue::Entry e;
            e.url = url;
            e.title = QFileInfo(url).completeBaseName();
            e.source = QStringLiteral("local");
            list << e;
        }
        return list;
    }

    QStringList threeFiles() const
    {
        return {MediaFixtures::clip(), MediaFixtures::clip2(), MediaFixtures::mkvTracks()};
    }

private Q_SLOTS:
    void init()
    {
        QSettings p = SettingsStores::player();
        p.clear();
        QSettings d = SettingsStores::defaults();
        d.clear();
    }

    void queueIsRotatedIntoLibmpv_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("start 1") << 1 << QList<int>{1, 2, 0};
        QTest::newRow("start past the end") << 7 << QList<int>{2, 0, 1};
        QTest::newRow("negative start") << -1 << QList<int>{0, 1, 2};
    }

    void queueIsRotatedIntoLibmpv()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, order);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        const QStringList files = threeFiles();
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->playQueue(entries(files), start);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(loaded.first().at(0).toString(), files.at(order.first()));
        QStringList expected;
        for (int i : order)
            expected << files.at(i);
        QTRY_COMPARE_WITH_TIMEOUT(playlist(fixture.engine()), expected, 3000);
        QCOMPARE(fixture.engine()->property(QStringLiteral("playlist-pos")).toInt(), 0);
        QCOMPARE(fixture.window()->queue()->currentEntry().url, files.at(order.first()));
    }

    void onlyTheNewestRequestLoads()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->openFiles({MediaFixtures::clip()});
        QTest::qWait(50);
        fixture.window()->openFiles({MediaFixtures::clip2()});
        QVERIFY(loaded.wait(10000));
        QTest::qWait(500);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.first().at(0).toString(), MediaFixtures::clip2());
    }

    void blankPathsDoNothing()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QSignalSpy changed(fixture.window()->queue(), &PlaybackQueue::queueChanged);
        fixture.window()->openFiles({QStringLiteral("   "), QString()});
        QTest::qWait(300);
        QCOMPARE(changed.count(), 0);
        QVERIFY(fixture.engine()->currentPath().isEmpty());
    }

    void sourcesFromPaths()
    {
        MainWindowFixture fixture;
        fixture.window()->openFiles({QStringLiteral("HTTP://upper/x.mp4"), QStringLiteral("https://h/v.mp4"),
                                     QStringLiteral("/tmp/a.mkv")});
        const QList<PlaybackQueue::Entry> queued = fixture.window()->queue()->entries();
        QCOMPARE(queued.size(), 3);
        QCOMPARE(queued.at(0).source, QStringLiteral("local"));
        QCOMPARE(queued.at(1).source, QStringLiteral("stream"));
        QCOMPARE(queued.at(1).title, QStringLiteral("v"));
        QCOMPARE(queued.at(2).source, QStringLiteral("local"));
    }

    void repeatModesReachLibmpv_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("loopFile");
        QTest::addColumn<QString>("loopPlaylist");
        QTest::newRow("off") << 0 << "no" << "no";
        QTest::newRow("all") << 1 << "no" << "inf";
        QTest::newRow("one") << 2 << "inf" << "no";
    }

    void repeatModesReachLibmpv()
    {
        QFETCH(int, mode);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        // Start from the opposite values so each read-back proves a write.
        fixture.engine()->setProperty(QStringLiteral("loop-file"), QStringLiteral("5"));
        fixture.engine()->setProperty(QStringLiteral("loop-playlist"), QStringLiteral("5"));
        fixture.window()->queue()->setRepeatMode(PlaybackQueue::RepeatMode(mode));
        if (mode == 0)
            fixture.window()->applyRepeatMode(); // an unchanged mode is not announced
        QTEST(mpvText(*fixture.engine(), "loop-file"), "loopFile");
        QTEST(mpvText(*fixture.engine(), "loop-playlist"), "loopPlaylist");
    }

    void requestBeforeEngineReadyKeepsItsStart()
    {
        MainWindowFixture fixture;
        const QStringList files = threeFiles();
        QList<PlaybackQueue::Entry> queued = entries(files);
        queued[2].title = QStringLiteral("세 번째");
        fixture.window()->playQueue(queued, 2); // the window is not shown: no engine yet
        QVERIFY(!fixture.surface()->isMpvReady());
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(loaded.wait(10000));
        QCOMPARE(loaded.first().at(0).toString(), files.at(2));
        QCOMPARE(fixture.window()->queue()->currentEntry().title, QStringLiteral("세 번째"));
    }

    void engineReadyStepRunsOnce()
    {
        MainWindowFixture fixture;
        fixture.window()->openFiles({MediaFixtures::clip()});
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(loaded.wait(10000));
        // A second announcement (as after a sleep recovery) opens nothing again.
        Q_EMIT fixture.surface()->mpvInitialized();
        QTest::qWait(600);
        QCOMPARE(loaded.count(), 1);
    }

    void multiWindowSessionKeepsSharedOutput()
    {
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/exclusive"), true);
            s.setValue(QStringLiteral("audio/passthrough"), true);
        }
        MainWindowFixture fixture(true);
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.window()->isMultiSession());
        QCOMPARE(fixture.engine()->audioSessionMode(), int(MultiSharedPcm));
        QCOMPARE(mpvText(*fixture.engine(), "audio-exclusive"), QStringLiteral("no"));
        QCOMPARE(mpvText(*fixture.engine(), "audio-spdif"), QString());
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        QCOMPARE(fixture.engine()->audioSessionMode(), int(MultiSharedPcm));
    }

    void singleWindowAppliesExclusiveWhenReady()
    {
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/exclusive"), true);
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(*fixture.engine(), "audio-exclusive"), QStringLiteral("yes"), 2000);
    }

    void enteringTheSessionSwitchesOnce()
    {
        LogCapture log;
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        fixture.window()->enterMultiSession();
        fixture.window()->enterMultiSession();
        QCOMPARE(log.count(QStringLiteral("[MainWindow] 다중 재생 shared PCM 세션 전환")), 1);
        QCOMPARE(fixture.engine()->audioSessionMode(), int(MultiSharedPcm));
    }
};

QUENLARK_TEST_MAIN(TestMainWindowOpening)
#include "tst_mainwindowopening.moc"
