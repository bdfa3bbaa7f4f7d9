// The transport of the real main window once libmpv has unloaded its file
// (after the end, after Stop, before anything was opened) and when a file
// cannot be played: the play button, Space, Home, the seek bar and the music
// view's button start the last entry again; a failed file is named on the
// display and leaves nothing of the file before it behind.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "kit/ClickSeekSlider.h"
#include "music/MusicWidget.h"
#include "player/OsdWidget.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::WindowTestMedia;
using quenlark::test::mpvText;

namespace {

// One window, and what the cases read of it.
class Window
{
public:
    MainWindowFixture fixture;

    MainWindow *window() const { return fixture.window(); }
    MpvCore *core() const { return fixture.engine(); }

    QPushButton *button(const char *name) const
    {
        return window()->findChild<QPushButton *>(QLatin1String(name));
    }
    QString playTip() const { return button("playPauseButton")->toolTip(); }
    QString timeText() const { return window()->findChild<QLabel *>(QStringLiteral("timeLabel"))->text(); }
    ClickSeekSlider *seekBar() const { return window()->findChild<ClickSeekSlider *>(QStringLiteral("seekSlider")); }
    QLabel *placeholder() const
    {
        return fixture.surface()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).value(0);
    }
    OsdWidget *osd() const { return fixture.surface()->findChild<OsdWidget *>(); }
    bool idle() const { return mpvText(*core(), "idle-active") == QLatin1String("yes"); }

    void key(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window(), &press);
    }
    void click(QWidget *widget, QPoint at = {})
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }

    // Waits until the engine has handled everything asked of it so far: a
    // mute change made now is reported after every earlier event. Each step
    // waits for its own value: libmpv's first announcement of the property
    // (its value when the engine began to watch it) may still be on its way,
    // and taken for the answer it would let the second change fold back into
    // a value libmpv has already announced, which it does not announce again.
    bool settled()
    {
        const bool muted = mpvText(*core(), "mute") == QLatin1String("yes");
        return changeMuteTo(!muted) && changeMuteTo(muted);
    }

    bool changeMuteTo(bool muted)
    {
        QSignalSpy changes(core(), &MpvCore::muteChanged);
        core()->setMute(muted);
        const QDeadlineTimer patience(quenlark::test::kEventPatienceMs);
        for (qsizetype seen = 0;;) {
            for (; seen < changes.size(); ++seen) {
                if (changes.at(seen).at(0).toBool() == muted)
                    return true;
            }
            if (patience.hasExpired() || !changes.wait(int(patience.remainingTime())))
                return false;
        }
    }
};

} // namespace

class TestMainWindowTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { MainWindowFixture::useFreshSettingsWithoutResume(); }

    // Nothing opened yet: the button offers to play, and a toggle of the empty
    // engine does not make it claim playback.
    void emptyStartShowsPlay()
    {
        Window w;
        QVERIFY(w.fixture.showAndWaitReady());
        // (Before anything sets it the button reads "재생/일시정지"; never "일시정지".)
        const QString pauseTip = QStringLiteral("일시정지 (Space)");
        QVERIFY(w.settled());
        QVERIFY(w.playTip() != pauseTip);
        for (int i = 0; i < 2; ++i) {
            w.key(Qt::Key_Space);
            QVERIFY(w.settled());
            QVERIFY(w.playTip() != pauseTip);
        }
        QVERIFY(w.window()->queue()->entries().isEmpty());
    }

    // The file has ended and libmpv has unloaded it: Space in video mode, the
    // music view's own button in music mode, starts it again from the beginning.
    void playsAgainAfterTheEnd_data()
    {
        QTest::addColumn<bool>("music");
        QTest::newRow("video, Space") << false;
        QTest::newRow("music view's button") << true;
    }

    void playsAgainAfterTheEnd()
    {
        QFETCH(bool, music);
        const QString file = music ? MediaFixtures::toneWav() : MediaFixtures::clip();
        Window w;
        QVERIFY(w.fixture.showAndWaitReady());
        QSignalSpy loaded(w.core(), &MpvCore::fileLoaded);
        QSignalSpy ended(w.core(), &MpvCore::playbackEnded);
        w.window()->openFiles({file});
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(w.window()->isMusicMode(), music);
        QTRY_VERIFY_WITH_TIMEOUT(w.idle(), quenlark::test::kEventPatienceMs);

        QSignalSpy positions(w.core(), &MpvCore::positionChanged);
        if (music) {
            auto *play = w.window()->findChild<MusicWidget *>()->findChild<QPushButton *>(QStringLiteral("musicPlay"));
            QVERIFY(play && play->isVisible());
            w.click(play);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(w.placeholder()->isVisible(), quenlark::test::kEventPatienceMs);
            QCOMPARE(w.playTip(), QStringLiteral("재생 (Space)"));
            w.key(Qt::Key_Space);
        }
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 2, quenlark::test::kEventPatienceMs);
        QCOMPARE(loaded.last().at(0).toString(), file);
        QTRY_VERIFY_WITH_TIMEOUT(!w.core()->isPaused() && !w.idle(), quenlark::test::kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty(), quenlark::test::kEventPatienceMs);
        QVERIFY(positions.first().at(0).toDouble() < 1.0); // from the start
        if (!music) {
            QTRY_COMPARE_WITH_TIMEOUT(w.playTip(), QStringLiteral("일시정지 (Space)"), quenlark::test::kEventPatienceMs);
            QVERIFY(!w.placeholder()->isVisible());
        }
        // And it plays on to its end again.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, quenlark::test::kEventPatienceMs);
    }

    // After Stop: the play button starts from the beginning, a click on the
    // seek bar from the clicked point, Home from the beginning.
    void afterStopTheControlsPlayAgain()
    {
        const QString clip = WindowTestMedia::twelveSeconds();
        QVERIFY(!clip.isEmpty());
        Window w;
        QVERIFY(w.fixture.showAndWaitReady());
        MpvCore *core = w.core();
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        QVERIFY(w.fixture.openAndWaitLoaded({clip}));
        QTRY_VERIFY_WITH_TIMEOUT(core->duration() > 11.0, quenlark::test::kEventPatienceMs);

        const auto stopAt = [&](double seconds) {
            // Paused first: on a busy machine the 12 s clip could otherwise
            // play out before the seek, and an ended file has no position.
            core->pause();
            core->seek(seconds, false);
            if (!QTest::qWaitFor([&] { return core->position() >= seconds - 0.5; }, quenlark::test::kEventPatienceMs))
                return false;
            w.click(w.button("stopButton"));
            // The button follows the engine's stop signal, which may come after libmpv is idle.
            return QTest::qWaitFor([&] { return w.idle() && w.playTip() == QStringLiteral("재생 (Space)"); },
                                   quenlark::test::kEventPatienceMs);
        };

        QVERIFY(stopAt(6.0));
        int loads = int(loaded.size());
        w.click(w.button("playPauseButton"));
        QTRY_COMPARE_WITH_TIMEOUT(int(loaded.size()), loads + 1, quenlark::test::kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!core->isPaused() && core->position() > 0.0, quenlark::test::kEventPatienceMs);
        QVERIFY2(core->position() < 4.0, qPrintable(QString::number(core->position())));
        QTRY_COMPARE_WITH_TIMEOUT(w.playTip(), QStringLiteral("일시정지 (Space)"), quenlark::test::kEventPatienceMs);

        // Three quarters along the bar: 9 s of the 12.
        QVERIFY(stopAt(2.0));
        loads = int(loaded.size());
        ClickSeekSlider *bar = w.seekBar();
        w.click(bar, QPoint(bar->width() * 3 / 4, bar->height() / 2));
        QTRY_COMPARE_WITH_TIMEOUT(int(loaded.size()), loads + 1, quenlark::test::kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(core->position() >= 8.0, quenlark::test::kEventPatienceMs);

        QVERIFY(stopAt(7.0));
        loads = int(loaded.size());
        w.key(Qt::Key_Home);
        QTRY_COMPARE_WITH_TIMEOUT(int(loaded.size()), loads + 1, quenlark::test::kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!core->isPaused() && core->position() > 0.0, quenlark::test::kEventPatienceMs);
        QVERIFY2(core->position() < 5.0, qPrintable(QString::number(core->position())));
        QCOMPARE(w.window()->queue()->entries().size(), 1);
    }

    // Files that cannot be played are named on the display with libmpv's
    // reason in Korean, and nothing of the file before stays: no title, no
    // time, no picture. The queue goes on.
    void failedFilesAreToldAndClearTheScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // "cut" for a truncated clip
        QTest::addColumn<QString>("reason");
        QTest::newRow("text named .mp4") << QStringLiteral("notes.mp4") << QByteArray("not a video, just notes\n")
                                         << QStringLiteral("알 수 없는 파일 형식");
        QTest::newRow("empty file") << QStringLiteral("empty.mp4") << QByteArray()
                                    << QStringLiteral("알 수 없는 파일 형식");
        QTest::newRow("truncated clip") << QStringLiteral("cut.mp4") << QByteArray("cut")
                                        << QStringLiteral("알 수 없는 파일 형식");
    }

    void failedFilesAreToldAndClearTheScreen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString good = WindowTestMedia::twelveSeconds();
        QVERIFY(!good.isEmpty());
        QTemporaryDir dir;
        const QString bad = dir.filePath(name);
        {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (content == "cut") {
                QFile source(good);
                QVERIFY(source.open(QIODevice::ReadOnly));
                content = source.read(source.size() / 3); // the index at the end is missing
            }
            file.write(content);
        }

        Window w;
        QVERIFY(w.fixture.showAndWaitReady());
        MainWindow *window = w.window();
        MpvCore *core = w.core();
        QVERIFY(w.fixture.openAndWaitLoaded({good}));
        QTRY_VERIFY_WITH_TIMEOUT(core->position() > 0.5, quenlark::test::kEventPatienceMs);
        QCOMPARE(window->windowTitle(), QStringLiteral("푸레담솔 — window-12s.mp4"));

        QSignalSpy errors(core, &MpvCore::errorOccurred);
        window->openFiles({bad});
        QVERIFY(errors.wait(quenlark::test::kEventPatienceMs));
        const QString notice = QStringLiteral("재생할 수 없습니다: %1 (%2)").arg(name, reason);
        QCOMPARE(errors.first().at(0).toString(), notice);
        QCOMPARE(w.osd()->text(), notice);
        QVERIFY(w.osd()->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("푸레담솔"));
        QCOMPARE(w.timeText(), QStringLiteral("00:00 / 00:00"));
        QCOMPARE(w.seekBar()->value(), 0);
        QVERIFY(w.placeholder()->isVisible());
        QCOMPARE(w.playTip(), QStringLiteral("재생 (Space)"));

        // In a queue the next entry plays after the failed one and the
        // window shows it again.
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        window->openFiles({bad, good});
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 2, quenlark::test::kEventPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(loaded.first().at(0).toString(), good);
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), QStringLiteral("푸레담솔 — window-12s.mp4"), quenlark::test::kEventPatienceMs);
        QVERIFY(!w.placeholder()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(w.timeText() != QLatin1String("00:00 / 00:00"), quenlark::test::kEventPatienceMs);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowTransport)
#include "tst_mainwindowtransport.moc"
