// The window never waits for libmpv's core. While the core is held busy (as
// a large lyrics file loaded beside a song as its subtitle holds it), the
// music view goes on answering: the spectrum ticks, what libmpv announces
// and what the user does in the view are handled, and nothing on those
// paths asks libmpv in a way that waits. What was asked without waiting
// arrives once the core is free. The same holds for the player's keys, the
// wheel, the right-click menu, the pop-up players and the settings' apply.
#include "app/WindowTestMedia.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "music/MusicWidget.h"
#include "music/PlaylistPanel.h"
#include "player/CompactPlayerWidget.h"
#include "player/MiniPlayerWidget.h"
#include "player/OsdWidget.h"
#include "settings/SettingsDialog.h"
#include "support/HeadlessEngine.h"
#include "support/HeldCore.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/RawHttpExchange.h"
#include "support/SecretValues.h"
#include "support/TestEnv.h"
#include "support/Waits.h"
#include "tools/ChapterWidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <memory>

using quenlark::test::HeldCore;
using quenlark::test::kEventPatienceMs;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::mpvText;
using quenlark::test::RawHttpReply;
using quenlark::test::waitPastInterval;
using quenlark::test::WindowTestMedia;

namespace {

// The pop-up players are windows of their own.
template <typename Widget>
Widget *topLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<Widget *>(widget))
            return found;
    return nullptr;
}

// A video window for the user's actions: the long fixture, loaded.
struct VideoWindow
{
    MainWindowFixture fixture;
    QString media = WindowTestMedia::longWithChapters();
    QTemporaryDir shots;
    quint16 remotePort = 0;
    RawHttpReply remoteReply; // the remote control's last answer

    MainWindow *window() const { return fixture.window(); }
    MpvCore *core() const { return fixture.engine(); }
    QString text(const char *name) const { return mpvText(*core(), name); }
    bool near(const char *name, double value, double tolerance = 0.01) const
    {
        bool ok = false;
        const double read = text(name).toDouble(&ok);
        return ok && std::abs(read - value) <= tolerance;
    }
    QString osdText() const
    {
        auto *osd = window()->videoWidget()->findChild<OsdWidget *>();
        return osd ? osd->text() : QString();
    }

    // The fixture loaded and at `seconds` (libmpv and what it announced
    // agree), then the given properties set.
    bool arrange(double seconds, const QList<QPair<const char *, QString>> &properties)
    {
        if (text("idle-active") != QLatin1String("no") || window()->currentFile() != media) {
            if (!fixture.openAndWaitLoaded({media}))
                return false;
        }
        core()->setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
        core()->seek(seconds, false);
        // Arrived while paused; only then the case's own state (it may let
        // the clip play on, and a busy machine would carry it past the
        // place before anything looked).
        const bool arrived = QTest::qWaitFor(
            [&] {
                return near("time-pos", seconds, 0.3) && text("seeking") == QLatin1String("no")
                       && std::abs(core()->announcedPosition() - seconds) <= 0.3;
            },
            quenlark::test::kEventPatienceMs);
        if (!arrived)
            return false;
        for (const auto &[name, value] : properties)
            core()->setProperty(QString::fromLatin1(name), value);
        return QTest::qWaitFor(
            [&] {
                for (const auto &[name, value] : properties) {
                    if (text(name) != value && !near(name, value.toDouble(), 0.001))
                        return false;
                }
                return true;
            },
            quenlark::test::kEventPatienceMs);
    }

    void press(QKeyCombination combo)
    {
        QKeyEvent event(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
        QApplication::sendEvent(window(), &event);
    }
};

using Check = std::function<bool(VideoWindow &)>;

// The chapters page's entries, as their titles.
QStringList chapterTitles(VideoWindow &w)
{
    QStringList titles;
    if (auto *page = w.window()->findChild<ChapterWidget *>())
        for (const ChapterWidget::Chapter &c : page->chapters())
            titles << c.title;
    return titles;
}

// One thing a user does while libmpv's core is busy: what is set up first
// (position, properties), the action, the display right after it (empty:
// not looked at) and the effect once the core is free.
struct BusyAction
{
    QString name;
    double position;
    QList<QPair<const char *, QString>> properties;
    std::function<void(VideoWindow &)> act;
    QString osd;
    Check effect;
};

std::function<void(VideoWindow &)> keys(std::initializer_list<QKeyCombination> combos)
{
    const QList<QKeyCombination> list(combos);
    return [list](VideoWindow &w) {
        for (const QKeyCombination combo : list)
            w.press(combo);
    };
}

// The queue's repeat mode (which libmpv's "loop-file" follows) set while
// the core is busy, then the keys.
std::function<void(VideoWindow &)> repeatingThenKeys(PlaybackQueue::RepeatMode mode,
                                                     std::initializer_list<QKeyCombination> combos)
{
    return [mode, press = keys(combos)](VideoWindow &w) {
        w.window()->queue()->setRepeatMode(mode);
        press(w);
    };
}

Check reads(const char *name, const QString &value)
{
    return [name, value](VideoWindow &w) { return w.text(name) == value; };
}

Check readsNumber(const char *name, double value, double tolerance = 0.01)
{
    return [name, value, tolerance](VideoWindow &w) { return w.near(name, value, tolerance); };
}

constexpr Qt::KeyboardModifier Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifier Ctrl = Qt::ControlModifier;

QList<BusyAction> busyActions()
{
    const QString no = QStringLiteral("no");
    const QString yes = QStringLiteral("yes");
    return {
        {QStringLiteral("space"), 200, {{"pause", no}}, keys({Qt::Key_Space}), {}, reads("pause", yes)},
        {QStringLiteral("return"), 200, {{"pause", no}}, keys({Qt::Key_Return}), {}, reads("pause", yes)},
        {QStringLiteral("left"), 200, {}, keys({Qt::Key_Left}), QStringLiteral("03:15"), readsNumber("time-pos", 195, 0.3)},
        {QStringLiteral("ctrl+right"), 200, {}, keys({Ctrl | Qt::Key_Right}), QStringLiteral("03:30"),
         readsNumber("time-pos", 210, 0.3)},
        {QStringLiteral("shift+left"), 200, {}, keys({Shift | Qt::Key_Left}), QStringLiteral("02:20"),
         readsNumber("time-pos", 140, 0.3)},
        {QStringLiteral("up"), 200, {{"volume", QStringLiteral("50")}}, keys({Qt::Key_Up}), QStringLiteral("볼륨  55%"),
         readsNumber("volume", 55)},
        {QStringLiteral("down"), 200, {{"volume", QStringLiteral("50")}}, keys({Qt::Key_Down}),
         QStringLiteral("볼륨  45%"), readsNumber("volume", 45)},
        // Two presses add up although libmpv has announced neither.
        {QStringLiteral("up twice"), 200, {{"volume", QStringLiteral("50")}}, keys({Qt::Key_Up, Qt::Key_Up}),
         QStringLiteral("볼륨  60%"), readsNumber("volume", 60)},
        {QStringLiteral("m"), 200, {{"mute", no}}, keys({Qt::Key_M}), {}, reads("mute", yes)},
        {QStringLiteral("m twice"), 200, {{"mute", no}}, keys({Qt::Key_M, Qt::Key_M}), {}, reads("mute", no)},
        {QStringLiteral("r"), 200, {}, repeatingThenKeys(PlaybackQueue::RepeatOff, {Qt::Key_R}),
         QStringLiteral("반복: 활성화"), reads("loop-file", QStringLiteral("inf"))},
        {QStringLiteral("r twice"), 200, {}, repeatingThenKeys(PlaybackQueue::RepeatOff, {Qt::Key_R, Qt::Key_R}),
         QStringLiteral("반복: 해제"), reads("loop-file", no)},
        {QStringLiteral("ctrl+shift+r"), 200, {}, repeatingThenKeys(PlaybackQueue::RepeatOne, {Ctrl | Shift | Qt::Key_R}),
         QStringLiteral("반복: 해제"), reads("loop-file", no)},
        {QStringLiteral("x"), 200, {{"shuffle", no}}, keys({Qt::Key_X}), QStringLiteral("셔플: 활성화"),
         reads("shuffle", yes)},
        {QStringLiteral("plus"), 200, {{"speed", QStringLiteral("1")}}, keys({Qt::Key_Plus}),
         QStringLiteral("속도  x1.10"), readsNumber("speed", 1.1)},
        {QStringLiteral("plus twice"), 200, {{"speed", QStringLiteral("1")}}, keys({Qt::Key_Plus, Qt::Key_Equal}),
         QStringLiteral("속도  x1.20"), readsNumber("speed", 1.2)},
        {QStringLiteral("minus"), 200, {{"speed", QStringLiteral("1")}}, keys({Qt::Key_Minus}),
         QStringLiteral("속도  x0.90"), readsNumber("speed", 0.9)},
        {QStringLiteral("zero"), 200, {{"speed", QStringLiteral("2")}}, keys({Qt::Key_0}), QStringLiteral("속도  x1.00"),
         readsNumber("speed", 1.0)},
        {QStringLiteral("greater"), 200, {{"speed", QStringLiteral("1")}}, keys({Qt::Key_Greater}),
         QStringLiteral("속도  x1.25"), readsNumber("speed", 1.25)},
        {QStringLiteral("less"), 200, {{"speed", QStringLiteral("1")}}, keys({Qt::Key_Less}),
         QStringLiteral("속도  x0.75"), readsNumber("speed", 0.75)},
        {QStringLiteral("page up"), 350, {}, keys({Qt::Key_PageUp}), {}, readsNumber("time-pos", 50, 0.3)},
        {QStringLiteral("page down"), 20, {}, keys({Qt::Key_PageDown}), {}, readsNumber("time-pos", 320, 0.3)},
        {QStringLiteral("bracket"), 150, {}, keys({Qt::Key_BracketRight}), {}, readsNumber("time-pos", 200, 0.3)},
        {QStringLiteral("home"), 200, {}, keys({Qt::Key_Home}), {}, readsNumber("time-pos", 0, 0.3)},
        {QStringLiteral("end"), 20, {}, keys({Qt::Key_End}), {}, readsNumber("time-pos", 100, 0.3)},
        {QStringLiteral("v"), 200, {{"sid", QStringLiteral("1")}}, keys({Qt::Key_V}), {}, reads("sid", QStringLiteral("2"))},
        {QStringLiteral("w"), 200, {{"sub-scale", QStringLiteral("1")}}, keys({Qt::Key_W}), {}, readsNumber("sub-scale", 1.1)},
        {QStringLiteral("a and b"), 200, {}, keys({Qt::Key_A}), {}, readsNumber("ab-loop-a", 200, 0.3)},
        {QStringLiteral("d"), 200, {}, keys({Qt::Key_D}), {}, [](VideoWindow &) { return true; }},
        {QStringLiteral("c"), 200, {}, keys({Qt::Key_C}), {},
         [](VideoWindow &w) { return w.osdText().startsWith(QStringLiteral("화면 캡처 저장")); }},
        {QStringLiteral("ctrl+s"), 200, {}, keys({Ctrl | Qt::Key_S}), {},
         [](VideoWindow &w) { return w.osdText().startsWith(QStringLiteral("화면 캡처 저장")); }},
        // The test's output device is shared, so the answer is the refusal.
        {QStringLiteral("ctrl+shift+e"), 200, {}, keys({Ctrl | Shift | Qt::Key_E}), {},
         [](VideoWindow &w) { return w.osdText().startsWith(QStringLiteral("독점 모드를 쓸 수 없는 출력 장치입니다")); }},
        {QStringLiteral("s"), 200, {}, keys({Qt::Key_S}), {}, reads("idle-active", yes)},
        {QStringLiteral("wheel"), 200, {{"volume", QStringLiteral("50")}},
         [](VideoWindow &w) {
             const QPointF at(10, 10);
             QWheelEvent wheel(at, w.window()->videoWidget()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(w.window()->videoWidget(), &wheel);
         },
         QStringLiteral("볼륨  55%"), readsNumber("volume", 55)},
        // The menu is built from what libmpv announced; its A point is where
        // the video stands.
        {QStringLiteral("right-click menu"), 200, {{"mute", yes}},
         [](VideoWindow &w) {
             const std::unique_ptr<QMenu> menu(w.window()->buildContextMenu());
             for (QAction *action : menu->findChildren<QAction *>()) {
                 if (action->text() == QStringLiteral("음소거") && !action->isChecked())
                     return; // the effect below then fails
                 if (action->text().startsWith(QStringLiteral("A 지점 설정")))
                     action->trigger();
             }
         },
         {}, readsNumber("ab-loop-a", 200, 0.3)},
        {QStringLiteral("f twice"), 200, {}, keys({Qt::Key_F, Qt::Key_F11}), {},
         [](VideoWindow &w) { return !w.window()->isFullscreenMode(); }},
        {QStringLiteral("t twice"), 200, {}, keys({Qt::Key_T, Qt::Key_T}), QStringLiteral("항상 위에: 해제"),
         [](VideoWindow &w) { return !w.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }},
        {QStringLiteral("question mark twice"), 200, {}, keys({Qt::Key_Question, Qt::Key_Question}), {},
         [](VideoWindow &) { return true; }},
        {QStringLiteral("i, j, k, e, z"), 200, {{"sub-scale", QStringLiteral("1")}},
         keys({Qt::Key_I, Qt::Key_J, Qt::Key_K, Qt::Key_E, Qt::Key_Z}), {}, readsNumber("sub-scale", 0.9)},
        {QStringLiteral("escape"), 200, {}, keys({Qt::Key_Escape}), {}, [](VideoWindow &) { return true; }},
        // A subtitle file dropped on the window.
        {QStringLiteral("subtitle added"), 200, {},
         [](VideoWindow &w) {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(w.shots.filePath(QStringLiteral("dropped.srt")))});
             const QPoint at = w.window()->rect().center();
             QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(w.window(), &enter);
             QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(w.window(), &drop);
         },
         QStringLiteral("자막 로드: dropped.srt"),
         [](VideoWindow &w) {
             for (const QVariant &track : w.core()->trackList())
                 if (track.toMap().value(QStringLiteral("external")).toBool())
                     return true;
             return false;
         }},
        // A phone's remote control asks for the state.
        {QStringLiteral("remote control status"), 200, {{"volume", QStringLiteral("50")}},
         [](VideoWindow &w) {
             const QByteArray token = quenlark::test::readSecret(SecretStore::RemoteToken).toLatin1();
             w.remoteReply = quenlark::test::rawHttpExchange(
                 w.remotePort, {"GET /api/status?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
         },
         {},
         [](VideoWindow &w) {
             const QJsonObject status = QJsonDocument::fromJson(w.remoteReply.body).object();
             return w.remoteReply.status == 200 && status.value(QStringLiteral("vol")).toInt() == 50
                    && status.value(QStringLiteral("paused")).toBool()
                    && std::abs(status.value(QStringLiteral("pos")).toDouble() - 200) < 0.35
                    && std::abs(status.value(QStringLiteral("dur")).toDouble() - 400) < 0.6;
         }},
        // The first one opens the tool panel, whose chapters page lists the
        // file's chapters once libmpv has named them; the second one marks
        // where the video stands.
        {QStringLiteral("chapter bookmark, first"), 200, {}, [](VideoWindow &w) { w.window()->onChapterBookmark(); },
         {}, [](VideoWindow &w) { return chapterTitles(w).startsWith(QStringLiteral("Part 1")); }},
        {QStringLiteral("chapter bookmark"), 250, {}, [](VideoWindow &w) { w.window()->onChapterBookmark(); }, {},
         [](VideoWindow &w) { return chapterTitles(w).contains(QStringLiteral("북마크 04:10")); }},
        // P closes the panel again.
        {QStringLiteral("p"), 200, {}, keys({Qt::Key_P}), {},
         [](VideoWindow &w) { return !w.window()->findChild<ChapterWidget *>()->isVisible(); }},
    };
}

} // namespace

class TestMainWindowBusyCore : public QObject
{
    Q_OBJECT

    std::unique_ptr<VideoWindow> video_;

    // One video window for the tests that need one, with the remote control on.
    bool makeVideoWindow()
    {
        if (video_)
            return true;
        MainWindowFixture::useFreshSettingsWithoutResume();
        {
            QSettings s = SettingsStores::player();
            SettingKeys::AudioExclusive.remove(s);
            SettingKeys::RemoteEnabled.write(s, true);
        }
        video_ = std::make_unique<VideoWindow>();
        if (video_->media.isEmpty() || !video_->shots.isValid())
            return false;
        {
            QSettings s = SettingsStores::player();
            SettingKeys::GeneralScreenshotDir.write(s, video_->shots.path());
        }
        QFile srt(video_->shots.filePath(QStringLiteral("dropped.srt")));
        if (!srt.open(QIODevice::WriteOnly) || srt.write("1\n00:00:01,000 --> 00:00:02,000\n떨어진 자막\n\n") < 0)
            return false;
        srt.close();
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            video_->remotePort = probe.serverPort();
        }
        MainWindow *window = video_->window();
        window->setRemotePort(video_->remotePort);
        window->setRemoteAddress(QHostAddress::LocalHost);
        if (!video_->fixture.showAndWaitReady())
            return false;
        // It starts once the pairing token has been read from the secret store.
        window->startRemoteServer();
        return QTest::qWaitFor([&] { return window->remoteServer() != nullptr; }, kEventPatienceMs);
    }

private Q_SLOTS:
    void cleanupTestCase() { video_.reset(); }

    void musicViewAnswersWhileTheCoreIsBusy()
    {
        // 30 s, so both songs still play when the core is let go.
        const QString source = MediaFixtures::make(
            QStringLiteral("tagged-30s.flac"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:sample_rate=8000:duration=30"), QStringLiteral("-metadata"),
             QStringLiteral("title=바쁜 노래"), QStringLiteral("-c:a"), QStringLiteral("flac")});
        QVERIFY(!source.isEmpty());
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.flac"));
        const QString second = dir.filePath(QStringLiteral("second.flac"));
        QVERIFY(QFile::copy(source, first));
        QVERIFY(QFile::copy(source, second));

        MainWindowFixture::useFreshSettingsWithoutResume();
        MainWindowFixture fixture;
        const MainWindow::PlaybackTimings timings = MainWindowFixture::quickPlayback();
        fixture.window()->setPlaybackTimings(timings);
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QSignalSpy ticks(core, &MpvCore::spectrumReady);
        QVERIFY(fixture.openAndWaitLoaded({first, second}));
        QVERIFY(fixture.window()->isMusicMode());
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        QTRY_VERIFY_WITH_TIMEOUT(music->trackInfo().filePath == first && !ticks.isEmpty(), kEventPatienceMs);
        music->onRightPanelToggle(2);

        HeldCore hold(core->handle());
        QTRY_VERIFY_WITH_TIMEOUT(hold.held(), kEventPatienceMs);
        QStringList waited;
        MpvCore::setBlockingCallHookForTesting([&](const char *name) { waited << QString::fromUtf8(name); });

        // The spectrum goes on ticking from what libmpv announced.
        ticks.clear();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 10, kEventPatienceMs);

        // libmpv's announcements reach the view.
        Q_EMIT core->volumeChanged(85);
        QCOMPARE(music->findChild<QSlider *>(QStringLiteral("musicVolumeSlider"))->value(), 85);
        Q_EMIT core->audioFormatChanged(QStringLiteral("flac"), 2, 8000, QStringLiteral("s16 2ch"));
        Q_EMIT core->positionChanged(3.0);
        Q_EMIT core->playbackPaused();
        Q_EMIT core->playbackStarted();

        // The user's clicks in the view: A-B through its three states, mute
        // and back, play/pause, a row of the playlist.
        auto *ab = music->findChild<QPushButton *>(QStringLiteral("musicAbRepeat"));
        for (int i = 0; i < 3; ++i)
            ab->click();
        QCOMPARE(music->abState(), 0);
        auto *mute = music->findChild<QPushButton *>(QStringLiteral("musicMute"));
        mute->click();
        mute->click();
        music->findChild<QPushButton *>(QStringLiteral("musicPlay"))->click();
        Q_EMIT music->playlistPanel()->trackSelected(1);

        // The next song starts: the steps that follow run on the window's
        // timers, and the spectrum goes on.
        Q_EMIT core->fileLoaded(second);
        QVERIFY(waitPastInterval(std::max({timings.musicInfoMs, timings.chaptersMs, timings.mediaTitleMs})));
        ticks.clear();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 5, kEventPatienceMs);
        // A song ends: whether libmpv goes on is asked after a while.
        Q_EMIT core->playbackEnded();
        QVERIFY(waitPastInterval(timings.endCheckMs));
        // The pop-up players stand in for the window at once, and back.
        MainWindow *window = fixture.window();
        window->toggleCompactPlayer();
        auto *compact = topLevel<CompactPlayerWidget>();
        QVERIFY(compact && compact->isVisible());
        window->toggleCompactPlayer();
        window->toggleMiniPlayer();
        window->toggleMiniPlayer();
        QVERIFY(window->isVisible());

        MpvCore::setBlockingCallHookForTesting({});
        QVERIFY2(waited.isEmpty(), qPrintable(QStringLiteral("waited for libmpv: ") + waited.join(QStringLiteral(", "))));
        QVERIFY2(hold.held(), "libmpv's core was let go before the checks ended");

        // Asked without waiting, answered once the core is free: the next
        // song's information.
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(music->trackInfo().filePath, second, kEventPatienceMs);
        QCOMPARE(music->trackInfo().title, QStringLiteral("바쁜 노래"));
        // The compact player's list of what the queue holds.
        auto *list = compact->findChild<QListWidget *>();
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 2, kEventPatienceMs);
        QCOMPARE(list->item(0)->text(), QStringLiteral("first"));
    }

    void userActionsAnswerWhileTheCoreIsBusy_data()
    {
        QTest::addColumn<int>("index");
        const QList<BusyAction> actions = busyActions();
        for (int i = 0; i < actions.size(); ++i)
            QTest::newRow(qPrintable(actions.at(i).name)) << i;
    }

    void userActionsAnswerWhileTheCoreIsBusy()
    {
        QFETCH(int, index);
        const BusyAction action = busyActions().at(index);
        QVERIFY(makeVideoWindow());
        VideoWindow &w = *video_;
        QVERIFY2(w.arrange(action.position, action.properties), "arranging");
        if (action.name == QLatin1String("ctrl+shift+e"))
            w.core()->setAudioExclusive(false);

        QString osd;
        QStringList waited;
        {
            HeldCore hold(w.core()->handle());
            QTRY_VERIFY_WITH_TIMEOUT(hold.held(), kEventPatienceMs);
            MpvCore::setBlockingCallHookForTesting([&](const char *name) { waited << QString::fromUtf8(name); });
            action.act(w);
            osd = w.osdText();
            MpvCore::setBlockingCallHookForTesting({});
            QVERIFY2(waited.isEmpty(),
                     qPrintable(QStringLiteral("waited for libmpv: ") + waited.join(QStringLiteral(", "))));
            QVERIFY2(hold.held(), "libmpv's core was let go before the action ended");
        }
        if (!action.osd.isEmpty())
            QCOMPARE(osd, action.osd);
        // Asked without waiting, carried out once the core is free.
        QVERIFY2(QTest::qWaitFor([&] { return action.effect(w); }, kEventPatienceMs), "no effect");
        if (action.name == QLatin1String("ctrl+shift+e"))
            w.core()->setAudioExclusive(false);
    }

    // The settings (F5) open with the output devices libmpv announced, and
    // applying them sends the output device only when it changed, which the
    // engine knows without asking libmpv.
    void settingsOpenAndApplyWithoutAsking()
    {
        QVERIFY(makeVideoWindow());
        HeldCore hold(video_->core()->handle());
        QTRY_VERIFY_WITH_TIMEOUT(hold.held(), kEventPatienceMs);
        QStringList waited;
        MpvCore::setBlockingCallHookForTesting([&](const char *name) { waited << QString::fromUtf8(name); });
        SettingsDialog dialog(video_->core());
        dialog.onApply();
        MpvCore::setBlockingCallHookForTesting({});
        QVERIFY2(waited.isEmpty(), qPrintable(QStringLiteral("waited for libmpv: ") + waited.join(QStringLiteral(", "))));
        QVERIFY(hold.held());
    }
};

QUENLARK_TEST_MAIN(TestMainWindowBusyCore)
#include "tst_mainwindowbusycore.moc"
