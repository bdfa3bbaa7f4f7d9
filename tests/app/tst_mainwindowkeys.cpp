// The main window's key handling with real libmpv: the key table (the
// rebindable actions at their keys as bound, from the start, and the fixed
// keys), and the key sheet checked against the handler in both directions.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "platform/PlatformDefaults.h"
#include "player/OsdWidget.h"
#include "player/ShortcutOverlay.h"
#include "settings/ShortcutConfigWidget.h"
#include "support/FreshStores.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "tools/ProFeaturesWidget.h"
#include "tools/ScreenRecorder.h"

#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

using quenlark::test::LogCapture;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::WindowTestMedia;
using quenlark::test::mpvText;

namespace {

// With the shared patience: what a key does may wait on libmpv and on a
// file's own subtitle track being read, which a busy machine makes slow.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, quenlark::test::kEventPatienceMs);
}

// One window with the long fixture, and what the key cases need of it.
class Harness
{
public:
    Harness(bool multiSession = false)
        : fixture(multiSession)
    {
    }

    MainWindowFixture fixture;
    QString media;
    QString screenshotDir;
    QString subtitleFile;
    QString osdAfterKey; // the notice right after the last key of a case

    MainWindow *window() const { return fixture.window(); }
    MpvCore *core() const { return fixture.engine(); }

    // Sends a key press to the window the way its focus would deliver it;
    // true when the window's handler took the key.
    bool send(QKeyCombination combo)
    {
        QKeyEvent event(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
        QApplication::sendEvent(window(), &event);
        return event.isAccepted();
    }

    QString text(const char *name) const { return mpvText(*core(), name); }
    double number(const char *name) const { return text(name).toDouble(); }
    bool near(const char *name, double value, double tolerance = 0.01) const
    {
        bool ok = false;
        const double read = text(name).toDouble(&ok);
        return ok && std::abs(read - value) <= tolerance;
    }
    void set(const char *name, const QString &value) { core()->setProperty(QString::fromLatin1(name), value); }

    OsdWidget *osd() const { return window()->videoWidget()->findChild<OsdWidget *>(); }
    QString osdText() const { return osd() ? osd()->text() : QString(); }
    ProFeaturesWidget *panel() const { return window()->findChild<ProFeaturesWidget *>(); }
    ShortcutOverlay *sheet() const { return window()->findChild<ShortcutOverlay *>(); }

    // Opens the files and waits until libmpv reports the first one loaded
    // (a load still under way from an earlier request does not count).
    bool open(const QStringList &files)
    {
        QSignalSpy loaded(core(), &MpvCore::fileLoaded);
        window()->openFiles(files);
        return waitFor([&] {
            for (const QList<QVariant> &signal : loaded)
                if (signal.value(0).toString() == files.first())
                    return true;
            return false;
        });
    }

    // The long fixture loaded and not at its end.
    bool ensureLoaded()
    {
        if (core()->currentPath() == media && window()->currentFile() == media
            && text("idle-active") == QLatin1String("no"))
            return true;
        return open({media});
    }

    // Loaded, paused, and standing at `seconds`.
    bool pausedAt(double seconds)
    {
        if (!ensureLoaded())
            return false;
        set("pause", QStringLiteral("yes"));
        core()->seek(seconds, false);
        // The keys step from the position libmpv announces: wait for it too.
        return waitFor([&] {
            return near("time-pos", seconds, 0.3) && text("seeking") == QLatin1String("no")
                   && std::abs(core()->announcedPosition() - seconds) <= 0.3;
        });
    }

    bool playing()
    {
        if (!ensureLoaded())
            return false;
        set("pause", QStringLiteral("no"));
        return text("pause") == QLatin1String("no");
    }

    bool setAndCheck(const char *name, const QString &value)
    {
        if (!ensureLoaded())
            return false;
        set(name, value);
        return waitFor([&] { return text(name) == value || near(name, value.toDouble(), 0.001); });
    }

    // Adds the subtitle file once and selects it.
    bool selectExternalSubtitles()
    {
        const auto externalId = [this] {
            for (const QVariant &track : core()->subtitleTracks())
                if (track.toMap().value(QStringLiteral("external")).toBool())
                    return track.toMap().value(QStringLiteral("id")).toInt();
            return 0;
        };
        if (externalId() == 0) {
            core()->command({QStringLiteral("sub-add"), subtitleFile});
            if (!waitFor([&] { return externalId() != 0; }))
                return false;
        }
        const QString id = QString::number(externalId());
        set("sid", id);
        // Shown inside a cue once the file's cues have been read.
        return waitFor([&] { return text("sid") == id; }) && pausedAt(50.5)
               && waitFor([&] { return text("sub-text") == QLatin1String("cue 6"); });
    }

    QStringList screenshots(const QString &pattern = QStringLiteral("Quenlark_*")) const
    {
        return QDir(screenshotDir).entryList({pattern}, QDir::Files);
    }

    void clearScreenshots()
    {
        QDir dir(screenshotDir);
        for (const QString &name : dir.entryList(QDir::Files))
            dir.remove(name);
    }
};

using Step = std::function<bool(Harness &)>;

struct KeyCase
{
    QString name;
    QKeyCombination combo;
    Step arrange;
    Step effect; // polled until it holds
};

Step pausedAt(double seconds) { return [seconds](Harness &h) { return h.pausedAt(seconds); }; }
Step positionNear(double seconds)
{
    return [seconds](Harness &h) { return h.near("time-pos", seconds, 0.3); };
}
Step property(const char *name, const QString &value)
{
    return [name, value](Harness &h) { return h.setAndCheck(name, value); };
}
// The queue's repeat mode, which libmpv's "loop-file" follows.
Step repeating(PlaybackQueue::RepeatMode mode, const QString &loopFile)
{
    return [mode, loopFile](Harness &h) {
        h.window()->queue()->setRepeatMode(mode);
        return QTest::qWaitFor([&] { return h.text("loop-file") == loopFile; }, quenlark::test::kEventPatienceMs);
    };
}
Step reads(const char *name, const QString &value)
{
    return [name, value](Harness &h) { return h.text(name) == value; };
}
// The file started again: what the window keeps once per file starts over.
Step reopened()
{
    return [](Harness &h) { return h.open({h.media}); };
}
// Written straight to libmpv, so the window hears of it only from libmpv's
// news, which waits for the event loop.
Step setUnannounced(const char *name, const QString &value)
{
    return [name, value](Harness &h) {
        h.core()->command({QString::fromLatin1(MpvCommand::Set), QString::fromLatin1(name), value});
        return true;
    };
}
// What the engine has been told by libmpv (its views and keys go by it).
Step announcedAs(const char *name, const QString &value)
{
    return [name, value](Harness &h) { return waitFor([&] { return h.core()->announced(name).toString() == value; }); };
}
Step readsNumber(const char *name, double value, double tolerance = 0.01)
{
    return [name, value, tolerance](Harness &h) { return h.near(name, value, tolerance); };
}
Step osdShows(const QString &text)
{
    return [text](Harness &h) { return h.osdAfterKey == text; };
}
Step both(Step a, Step b)
{
    return [a, b](Harness &h) { return a(h) && b(h); };
}
// The panel's delay sliders keep their own value; start them from zero.
Step delaysAtZero(const char *name)
{
    return [name](Harness &h) {
        if (!h.ensureLoaded())
            return false;
        if (ProFeaturesWidget *panel = h.panel()) {
            panel->setAudioDelayValue(0);
            panel->setSubDelayValue(0);
        }
        h.set(name, QStringLiteral("0"));
        return h.near(name, 0.0);
    };
}

// Screenshots go into the harness's folder in this format, with none there yet.
Step screenshotsAs(const char *format)
{
    return [format](Harness &h) {
        QSettings s = SettingsStores::player();
        SettingKeys::GeneralScreenshotFormat.write(s, QString::fromLatin1(format));
        h.clearScreenshots();
        return h.pausedAt(30);
    };
}
// One screenshot of that kind saved, and said so once libmpv has saved it.
Step oneScreenshot(const char *suffix)
{
    return [suffix](Harness &h) {
        return h.screenshots().size() == 1 && h.screenshots().first().endsWith(QLatin1String(suffix))
               && h.osdText() == MainWindow::screenshotNotice(h.screenshotDir);
    };
}

Step fullscreen(bool on)
{
    return [on](Harness &h) {
        if (h.window()->isFullscreenMode() != on)
            h.window()->toggleFullscreen();
        return h.window()->isFullscreenMode() == on;
    };
}
Step isFullscreen(bool on)
{
    return [on](Harness &h) { return h.window()->isFullscreenMode() == on; };
}

// The title of the last modal dialog a key opened (closed at once).
QString dialogSeen;

// A dialog a key opens runs modally inside the key press: a poll notes which
// one it is and closes it.
bool watchForDialog(Harness &h)
{
    dialogSeen.clear();
    auto *poll = new QTimer(h.window());
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogSeen = dialog->windowTitle();
            dialog->reject();
            poll->deleteLater();
        }
    });
    poll->start(20);
    return true;
}

Step dialogShown(const QString &title)
{
    return [title](Harness &) { return dialogSeen == title; };
}

const Qt::KeyboardModifier Shift = Qt::ShiftModifier;
const Qt::KeyboardModifier Ctrl = Qt::ControlModifier;

// What each key of the fixed table does, observed on the engine and the window.
QList<KeyCase> keyCases()
{
    const Step playing = [](Harness &h) { return h.playing(); };
    const Step paused = reads("pause", QStringLiteral("yes"));
    const Step idle = reads("idle-active", QStringLiteral("yes"));
    return {
        {QStringLiteral("space pauses"), Qt::Key_Space, playing, paused},
        {QStringLiteral("return pauses"), Qt::Key_Return, playing, paused},
        {QStringLiteral("enter pauses"), Qt::Key_Enter, playing, paused},
        {QStringLiteral("keypad enter pauses"), Qt::KeypadModifier | Qt::Key_Enter, playing, paused},
        {QStringLiteral("space resumes"), Qt::Key_Space, property("pause", QStringLiteral("yes")),
         reads("pause", QStringLiteral("no"))},

        // The read-out shows where the seek goes.
        {QStringLiteral("left 5 s"), Qt::Key_Left, pausedAt(200),
         both(positionNear(195), osdShows(QStringLiteral("03:15")))},
        {QStringLiteral("ctrl+left 10 s"), Ctrl | Qt::Key_Left, pausedAt(200),
         both(positionNear(190), osdShows(QStringLiteral("03:10")))},
        {QStringLiteral("shift+left 60 s"), Shift | Qt::Key_Left, pausedAt(200),
         both(positionNear(140), osdShows(QStringLiteral("02:20")))},
        {QStringLiteral("shift+ctrl+left 60 s"), Shift | Ctrl | Qt::Key_Left, pausedAt(200),
         both(positionNear(140), osdShows(QStringLiteral("02:20")))},
        {QStringLiteral("left near the start"), Qt::Key_Left, pausedAt(3),
         both(positionNear(0), osdShows(QStringLiteral("00:00")))},
        {QStringLiteral("right 5 s"), Qt::Key_Right, pausedAt(200),
         both(positionNear(205), osdShows(QStringLiteral("03:25")))},
        {QStringLiteral("ctrl+right 10 s"), Ctrl | Qt::Key_Right, pausedAt(200),
         both(positionNear(210), osdShows(QStringLiteral("03:30")))},
        {QStringLiteral("shift+right 60 s"), Shift | Qt::Key_Right, pausedAt(200),
         both(positionNear(260), osdShows(QStringLiteral("04:20")))},
        // The built-in keys of "이전 곡" and "다음 곡" keep their fixed
        // meaning while those actions have no key of the user's.
        {QStringLiteral("page up 5 min back"), Qt::Key_PageUp, pausedAt(350), positionNear(50)},
        {QStringLiteral("page down 5 min on"), Qt::Key_PageDown, pausedAt(20), positionNear(320)},
        {QStringLiteral("home to the start"), Qt::Key_Home, pausedAt(200), positionNear(0)},
        // A fixed point 100 s in, as the key sheet says (not the end).
        {QStringLiteral("end to 100 s"), Qt::Key_End, pausedAt(20), positionNear(100)},
        {QStringLiteral("end from further on"), Qt::Key_End, pausedAt(350), positionNear(100)},

        {QStringLiteral("volume up"), Qt::Key_Up, property("volume", QStringLiteral("100")),
         both(readsNumber("volume", 105), osdShows(QStringLiteral("볼륨  105%")))},
        {QStringLiteral("volume up to 200"), Qt::Key_Up, property("volume", QStringLiteral("198")),
         both(readsNumber("volume", 200), osdShows(QStringLiteral("볼륨  200%")))},
        {QStringLiteral("volume up at 200"), Qt::Key_Up, property("volume", QStringLiteral("200")),
         both(readsNumber("volume", 200), osdShows(QStringLiteral("볼륨  200%")))},
        {QStringLiteral("volume down to 0"), Qt::Key_Down, property("volume", QStringLiteral("3")),
         both(readsNumber("volume", 0), osdShows(QStringLiteral("볼륨  0%")))},
        // Muting is told on the display like a volume change.
        {QStringLiteral("mute"), Qt::Key_M, property("mute", QStringLiteral("no")),
         both(reads("mute", QStringLiteral("yes")), [](Harness &h) { return h.osdText() == QStringLiteral("음소거"); })},

        {QStringLiteral("plus speeds up"), Qt::Key_Plus, property("speed", QStringLiteral("1")),
         both(readsNumber("speed", 1.1), osdShows(QStringLiteral("속도  x1.10")))},
        {QStringLiteral("equals speeds up"), Qt::Key_Equal, property("speed", QStringLiteral("1")),
         readsNumber("speed", 1.1)},
        {QStringLiteral("minus slows down"), Qt::Key_Minus, property("speed", QStringLiteral("1")),
         both(readsNumber("speed", 0.9), osdShows(QStringLiteral("속도  x0.90")))},
        {QStringLiteral("zero resets"), Qt::Key_0, property("speed", QStringLiteral("2.5")),
         both(readsNumber("speed", 1.0), osdShows(QStringLiteral("속도  x1.00")))},
        {QStringLiteral("less floors at 0.25"), Qt::Key_Less, property("speed", QStringLiteral("0.4")),
         both(readsNumber("speed", 0.25), osdShows(QStringLiteral("속도  x0.25")))},
        {QStringLiteral("less at 0.25"), Qt::Key_Less, property("speed", QStringLiteral("0.25")),
         both(readsNumber("speed", 0.25), osdShows(QStringLiteral("속도  x0.25")))},
        {QStringLiteral("greater caps at 4"), Qt::Key_Greater, property("speed", QStringLiteral("3.9")),
         both(readsNumber("speed", 4.0), osdShows(QStringLiteral("속도  x4.00")))},
        // The step starts from the engine's speed, not from the panel's copy.
        {QStringLiteral("greater from the engine speed"), Qt::Key_Greater, property("speed", QStringLiteral("2")),
         both(readsNumber("speed", 2.25), osdShows(QStringLiteral("속도  x2.25")))},

        // Chapters start every 100 s. [ and ] step them while the speed
        // actions listed with those keys have no key of the user's.
        {QStringLiteral("bracket to the next chapter"), Qt::Key_BracketRight,
         both(property("speed", QStringLiteral("1")), pausedAt(150)),
         both(positionNear(200), readsNumber("speed", 1.0))},
        {QStringLiteral("bracket to the previous chapter"), Qt::Key_BracketLeft,
         both(property("speed", QStringLiteral("1")), pausedAt(201)),
         both(positionNear(100), readsNumber("speed", 1.0))},
        {QStringLiteral("next file"), Qt::Key_N,
         [](Harness &h) { return h.open({h.media, MediaFixtures::clip()}); },
         [](Harness &h) { return h.window()->currentFile() == MediaFixtures::clip(); }},
        // S stops (the screenshot is Ctrl+S and C), with any modifier but Ctrl.
        {QStringLiteral("S stops"), Qt::Key_S, screenshotsAs("JPG"),
         [](Harness &h) { return h.text("idle-active") == QLatin1String("yes") && h.screenshots().isEmpty(); }},
        {QStringLiteral("shift+S stops"), Shift | Qt::Key_S, playing, idle},
        // Ctrl+Shift+R is R: the loop, not a recording.
        {QStringLiteral("loop on with ctrl+shift+R"), Ctrl | Shift | Qt::Key_R,
         repeating(PlaybackQueue::RepeatOff, QStringLiteral("no")),
         [](Harness &h) {
             auto *recorder = h.window()->findChild<ScreenRecorder *>();
             return h.text("loop-file") == QLatin1String("inf") && h.osdAfterKey == QStringLiteral("반복: 활성화")
                    && (!recorder || !recorder->isBusy());
         }},

        {QStringLiteral("loop on"), Qt::Key_R, repeating(PlaybackQueue::RepeatOff, QStringLiteral("no")),
         both(reads("loop-file", QStringLiteral("inf")), osdShows(QStringLiteral("반복: 활성화")))},
        {QStringLiteral("loop off"), Qt::Key_R, repeating(PlaybackQueue::RepeatOne, QStringLiteral("inf")),
         both(reads("loop-file", QStringLiteral("no")), osdShows(QStringLiteral("반복: 해제")))},
        {QStringLiteral("shuffle on"), Qt::Key_X, property("shuffle", QStringLiteral("no")),
         both(reads("shuffle", QStringLiteral("yes")), osdShows(QStringLiteral("셔플: 활성화")))},
        {QStringLiteral("shuffle off"), Qt::Key_X, property("shuffle", QStringLiteral("yes")),
         both(reads("shuffle", QStringLiteral("no")), osdShows(QStringLiteral("셔플: 해제")))},

        // Each of the file's own tracks is held off until it has been read:
        // both are read once first, so the key's effect shows at once rather
        // than after a read that a busy machine makes long.
        // The key steps from the track the window was told of, which on a
        // busy machine comes a moment after libmpv has it.
        {QStringLiteral("next subtitle track"), Qt::Key_V,
         both(both(property("sid", QStringLiteral("2")), property("sid", QStringLiteral("1"))),
              announcedAs(MpvProperty::Sid, QStringLiteral("1"))),
         reads("sid", QStringLiteral("2"))},
        // ... and from the track libmpv shows when the window has not been
        // told of it yet (a held track just come on): here track 2, set
        // behind the window's back, and the key is pressed before its news
        // arrives. From 2 the next is none (the file has two).
        {QStringLiteral("next subtitle track from the one libmpv shows"), Qt::Key_V,
         both(both(reopened(), both(property("sid", QStringLiteral("2")), property("sid", QStringLiteral("1")))),
              both(announcedAs(MpvProperty::Sid, QStringLiteral("1")), setUnannounced("sid", QStringLiteral("2")))),
         reads("sid", QStringLiteral("no"))},
        {QStringLiteral("subtitles larger"), Qt::Key_W, property("sub-scale", QStringLiteral("1")),
         readsNumber("sub-scale", 1.1)},
        {QStringLiteral("subtitles smaller"), Qt::Key_E, property("sub-scale", QStringLiteral("1")),
         readsNumber("sub-scale", 0.9)},
        // Stepping needs the cue times, which libmpv knows ahead only for a
        // subtitle file: at 55 s the next cue starts at 60 s, the last one at 50 s.
        {QStringLiteral("subtitle step forward"), Qt::Key_J,
         [](Harness &h) { return delaysAtZero("sub-delay")(h) && h.selectExternalSubtitles() && h.pausedAt(55); },
         readsNumber("sub-delay", -5, 0.1)},
        {QStringLiteral("subtitle step back"), Qt::Key_K,
         [](Harness &h) { return delaysAtZero("sub-delay")(h) && h.selectExternalSubtitles() && h.pausedAt(55); },
         readsNumber("sub-delay", 5, 0.1)},
        {QStringLiteral("audio delay +100 ms"), Qt::Key_D, delaysAtZero("audio-delay"), readsNumber("audio-delay", 0.1)},
        {QStringLiteral("audio delay -100 ms"), Shift | Qt::Key_D, delaysAtZero("audio-delay"),
         readsNumber("audio-delay", -0.1)},
        {QStringLiteral("subtitle delay +100 ms"), Qt::Key_Z, delaysAtZero("sub-delay"), readsNumber("sub-delay", 0.1)},
        {QStringLiteral("subtitle delay -100 ms"), Shift | Qt::Key_Z, delaysAtZero("sub-delay"),
         readsNumber("sub-delay", -0.1)},

        {QStringLiteral("loop point A"), Qt::Key_A,
         [](Harness &h) { return h.pausedAt(120) && h.setAndCheck("ab-loop-a", "no"); },
         readsNumber("ab-loop-a", 120, 0.3)},
        {QStringLiteral("loop point B"), Qt::Key_B,
         [](Harness &h) { return h.pausedAt(130) && h.setAndCheck("ab-loop-b", "no"); },
         readsNumber("ab-loop-b", 130, 0.3)},
        {QStringLiteral("clear the loop"), Ctrl | Qt::Key_A, property("ab-loop-a", QStringLiteral("50")),
         reads("ab-loop-a", QStringLiteral("no"))},

        {QStringLiteral("screenshot C"), Qt::Key_C, screenshotsAs("JPG"), oneScreenshot(".jpg")},
        {QStringLiteral("screenshot ctrl+S"), Ctrl | Qt::Key_S, screenshotsAs("PNG"), oneScreenshot(".png")},

        {QStringLiteral("F enters full screen"), Qt::Key_F, fullscreen(false), isFullscreen(true)},
        {QStringLiteral("F11 leaves full screen"), Qt::Key_F11, fullscreen(true), isFullscreen(false)},
        {QStringLiteral("escape leaves full screen"), Qt::Key_Escape, fullscreen(true), isFullscreen(false)},
        {QStringLiteral("stay on top"), Qt::Key_T,
         [](Harness &h) {
             if (h.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
                 h.window()->setWindowFlag(Qt::WindowStaysOnTopHint, false);
                 h.window()->show();
             }
             return true;
         },
         [](Harness &h) {
             return h.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && h.window()->isVisible()
                    && h.osdAfterKey == QStringLiteral("항상 위에: 활성화")
                    && !SettingsStores::player().contains(QStringLiteral("window/alwaysOnTop"));
         }},
        {QStringLiteral("expert panel"), Qt::Key_P,
         [](Harness &h) {
             if (h.panel() && h.panel()->isVisible())
                 h.window()->toggleProFeatures();
             return !h.panel() || h.panel()->isHidden();
         },
         [](Harness &h) { return h.panel() && h.panel()->isVisible(); }},
        {QStringLiteral("key sheet, typed with Shift"), Qt::ShiftModifier | Qt::Key_Question,
         [](Harness &h) {
             if (h.sheet()->isVisible())
                 h.sheet()->toggle();
             return h.sheet()->isHidden();
         },
         [](Harness &h) { return h.sheet()->isVisible(); }},
        {QStringLiteral("key sheet"), Qt::Key_Question,
         [](Harness &h) {
             if (h.sheet()->isVisible())
                 h.sheet()->toggle();
             return h.sheet()->isHidden();
         },
         [](Harness &h) { return h.sheet()->isVisible(); }},
        // show-progress draws into libmpv's own picture; nothing to read back.
        {QStringLiteral("progress"), Qt::Key_I, [](Harness &) { return true; }, [](Harness &) { return true; }},
        {QStringLiteral("open file"), Ctrl | Qt::Key_O, watchForDialog, dialogShown(QStringLiteral("파일 열기"))},
        {QStringLiteral("open address"), Ctrl | Qt::Key_U, watchForDialog, dialogShown(QStringLiteral("URL 열기"))},
        {QStringLiteral("settings"), Qt::Key_F5, watchForDialog, dialogShown(QStringLiteral("푸레담솔 설정"))},
        {QStringLiteral("exclusive output"), Ctrl | Shift | Qt::Key_E,
         [](Harness &h) {
             SettingsStores::player().remove(QStringLiteral("audio/exclusive"));
             return h.setAndCheck("audio-exclusive", QStringLiteral("no"));
         },
         // The default device mixes through the sound server: the key says
         // so instead of claiming an exclusive output it cannot have.
         [](Harness &h) {
             return h.text("audio-exclusive") == QLatin1String("no")
                    && !SettingsStores::player().contains(QStringLiteral("audio/exclusive"))
                    && h.osdAfterKey.startsWith(QStringLiteral("독점 모드를 쓸 수 없는 출력 장치입니다."));
         }},
    };
}

} // namespace

class TestMainWindowKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<Harness> h_;
    QTemporaryDir shots_;
    QTemporaryDir subtitles_;
    QString subtitleFile_;

    static void resetStores()
    {
        MainWindowFixture::useFreshSettingsWithoutResume();
        QSettings a = SettingsStores::account();
        a.clear();
    }

    bool makeHarness(std::unique_ptr<Harness> &h, bool multiSession = false)
    {
        SettingsStores::player().remove(QStringLiteral("audio/exclusive"));
        h = std::make_unique<Harness>(multiSession);
        h->media = WindowTestMedia::longWithChapters();
        h->screenshotDir = shots_.path();
        h->subtitleFile = subtitleFile_;
        { QSettings s = SettingsStores::player(); SettingKeys::GeneralScreenshotDir.write(s, shots_.path()); }
        return !h->media.isEmpty() && h->fixture.showAndWaitReady();
    }

    void runCase(Harness &h, const KeyCase &c)
    {
        QVERIFY2(c.arrange(h), qPrintable(QStringLiteral("arranging ") + c.name));
        QVERIFY2(h.send(c.combo), qPrintable(QStringLiteral("not handled: ") + c.name));
        // Read now: later engine events may put their own notices up.
        h.osdAfterKey = h.osdText();
        QVERIFY2(waitFor([&] { return c.effect(h); }), qPrintable(QStringLiteral("no effect: ") + c.name));
    }

    static QString comboText(QKeyCombination combo)
    {
        return QKeySequence(combo).toString(QKeySequence::PortableText);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(shots_.isValid());
        QVERIFY(subtitles_.isValid());
        subtitleFile_ = subtitles_.filePath(QStringLiteral("cues.srt"));
        QFile cues(subtitleFile_);
        QVERIFY(cues.open(QIODevice::WriteOnly));
        for (int i = 0; i < 40; ++i)
            cues.write(QStringLiteral("%1\n00:%2:%3,000 --> 00:%2:%3,900\ncue %1\n\n")
                           .arg(i + 1)
                           .arg(i * 10 / 60, 2, 10, QLatin1Char('0'))
                           .arg(i * 10 % 60, 2, 10, QLatin1Char('0'))
                           .toUtf8());
        cues.close();
        resetStores();
        QVERIFY(makeHarness(h_));
        QVERIFY(h_->ensureLoaded());
    }

    void cleanupTestCase()
    {
        // Shared output again before the engine shuts down.
        h_->set("audio-exclusive", QStringLiteral("no"));
        h_.reset();
    }

    void keyTable_data()
    {
        QTest::addColumn<int>("index");
        const QList<KeyCase> cases = keyCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(qPrintable(cases.at(i).name)) << i;
    }

    void keyTable()
    {
        QFETCH(int, index);
        runCase(*h_, keyCases().at(index));
    }

    // Every key combination the sheet names has a case in the key table, so
    // it acts as the sheet says (keyTable runs each case once).
    void sheetRowsHaveCases()
    {
        const QList<KeyCase> cases = keyCases();
        int walked = 0;
        for (const QList<ShortcutOverlay::Row> &column : {h_->sheet()->column(0), h_->sheet()->column(1)}) {
            for (const ShortcutOverlay::Row &row : column) {
                for (const QKeyCombination combo : row.keys) {
                    const auto found = std::find_if(cases.begin(), cases.end(),
                                                    [&](const KeyCase &c) { return c.combo == combo; });
                    QVERIFY2(found != cases.end(),
                             qPrintable(QStringLiteral("the sheet's \"%1\" names %2, which no case covers")
                                            .arg(row.key, comboText(combo))));
                    ++walked;
                }
            }
        }
        QVERIFY(walked > 40);
    }

    // Every plain key the handler takes is on the sheet (O alone is taken and
    // does nothing, so that Ctrl+O's key never falls through).
    void handledKeysAreOnTheSheet()
    {
        QSet<int> listed;
        for (const QList<ShortcutOverlay::Row> &column : {h_->sheet()->column(0), h_->sheet()->column(1)})
            for (const ShortcutOverlay::Row &row : column)
                for (const QKeyCombination combo : row.keys)
                    if (combo.keyboardModifiers() == Qt::NoModifier)
                        listed.insert(combo.key());

        QList<int> candidates;
        for (int key = Qt::Key_Space; key <= Qt::Key_QuoteLeft; ++key)
            candidates << key;
        for (int key = Qt::Key_BraceLeft; key <= Qt::Key_AsciiTilde; ++key)
            candidates << key;
        for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key)
            candidates << key;
        // Tab and Backtab move the keyboard focus and never reach the handler.
        for (int key = Qt::Key_Escape; key <= Qt::Key_PageDown; ++key)
            if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
                candidates << key;

        std::unique_ptr<Harness> idle; // nothing loaded: the keys act on an idle engine
        QVERIFY(makeHarness(idle));
        // Keys that open a dialog (F5) find it closed again at once.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer.start(20);
        QStringList unlisted;
        for (int key : candidates) {
            if (idle->send(Qt::Key(key)) && !listed.contains(key) && key != Qt::Key_O)
                unlisted << comboText(Qt::Key(key));
            if (idle->sheet()->isVisible())
                idle->sheet()->toggle();
        }
        QCOMPARE(unlisted, QStringList());
    }

    // Keys stored in the settings act from the start, before the tool panel
    // has ever been opened; an action's built-in key, once the action has
    // moved, does nothing, unless it has a fixed meaning of its own (S stops,
    // ] steps chapters), which holds; a change on the shortcut page acts at
    // once, and once saved it is there again at the next start.
    void reboundShortcuts()
    {
        {
            QSettings a = SettingsStores::account();
            a.setValue(QStringLiteral("shortcuts/speed_up"), QStringLiteral("F2"));
            a.setValue(QStringLiteral("shortcuts/screenshot"), QStringLiteral("F4"));
            a.setValue(QStringLiteral("shortcuts/play_pause"), QStringLiteral("F6"));
        }
        quenlark::test::rereadStoresFromDisk();
        std::unique_ptr<Harness> h;
        QVERIFY(makeHarness(h));
        QVERIFY(!h->window()->findChild<ShortcutConfigWidget *>());
        QVERIFY(h->setAndCheck("speed", QStringLiteral("1")));

        QVERIFY(h->send(Qt::Key_F2));
        QCOMPARE(h->osdText(), QStringLiteral("속도  x1.10"));
        QVERIFY(waitFor([&] { return h->near("speed", 1.1); }));
        // Play/pause has moved: Space is let go and does nothing.
        QVERIFY(h->playing());
        QVERIFY(!h->send(Qt::Key_Space));
        QCOMPARE(h->text("pause"), QStringLiteral("no"));
        QVERIFY(h->send(Qt::Key_F6));
        QVERIFY(waitFor([&] { return h->text("pause") == QLatin1String("yes"); }));
        // ] keeps stepping chapters, the speed stays.
        QVERIFY(h->pausedAt(150));
        QVERIFY(h->send(Qt::Key_BracketRight));
        QVERIFY(waitFor([&] { return h->near("time-pos", 200, 0.3); }));
        QVERIFY(h->near("speed", 1.1));

        // F4: the screenshot into the settings' folder, under the player's names.
        QVERIFY(h->pausedAt(40));
        h->clearScreenshots();
        QVERIFY(h->send(Qt::Key_F4));
        QVERIFY(waitFor([&] { return h->screenshots().size() == 1; }));
        // S stops, and takes no screenshot.
        QVERIFY(h->send(Qt::Key_S));
        QVERIFY(waitFor([&] { return h->text("idle-active") == QLatin1String("yes"); }));
        QCOMPARE(h->screenshots().size(), 1);

        // The key sheet names the keys as they act.
        QStringList sheetKeys;
        for (int column = 0; column < 2; ++column)
            for (const ShortcutOverlay::Row &row : h->sheet()->column(column))
                sheetKeys << row.key;
        QVERIFY(sheetKeys.contains(QStringLiteral("— / F2")));
        QVERIFY(sheetKeys.contains(QStringLiteral("F4 / C / Ctrl+S")));
        QVERIFY(sheetKeys.contains(QStringLiteral("F6 / Enter")));
        QVERIFY(sheetKeys.contains(QStringLiteral("S")));
        QVERIFY(sheetKeys.contains(QStringLiteral("[ / ]")));

        // On the page: mute to F7 acts at once, and M no longer mutes.
        h->window()->toggleProFeatures();
        QVERIFY(waitFor([&] { return h->window()->findChild<ShortcutConfigWidget *>() != nullptr; }));
        auto *page = h->window()->findChild<ShortcutConfigWidget *>();
        const auto rowOf = [page](const char *id) {
            for (int i = 0; i < page->entries().size(); ++i)
                if (page->entries().at(i).id == QLatin1String(id))
                    return i;
            return -1;
        };
        page->onCellDoubleClicked(rowOf("mute"), 0);
        QTest::keyClick(page, Qt::Key_F7);
        QVERIFY(h->setAndCheck("mute", QStringLiteral("no")));
        QVERIFY(!h->send(Qt::Key_M));
        QCOMPARE(h->text("mute"), QStringLiteral("no"));
        QVERIFY(h->send(Qt::Key_F7));
        QVERIFY(waitFor([&] { return h->text("mute") == QLatin1String("yes"); }));
        // The next track gets a key of its own, F9; PageDown still seeks.
        page->onCellDoubleClicked(rowOf("playlist_next"), 0);
        QTest::keyClick(page, Qt::Key_F9);
        QVERIFY(h->open({h->media, MediaFixtures::clip()}));
        QVERIFY(h->pausedAt(20));
        QVERIFY(h->send(Qt::Key_PageDown));
        QVERIFY(waitFor([&] { return h->near("time-pos", 320, 0.3); }));
        QCOMPARE(h->window()->currentFile(), h->media);
        QVERIFY(h->send(Qt::Key_F9));
        QVERIFY(waitFor([&] { return h->window()->currentFile() == MediaFixtures::clip(); }));
        page->saveSettings();
        h->set("mute", QStringLiteral("no"));

        // The next start: the saved keys act at once.
        h.reset();
        quenlark::test::rereadStoresFromDisk();
        QVERIFY(makeHarness(h));
        QVERIFY(h->setAndCheck("mute", QStringLiteral("no")));
        QVERIFY(h->send(Qt::Key_F7));
        QVERIFY(waitFor([&] { return h->text("mute") == QLatin1String("yes"); }));
        h->set("mute", QStringLiteral("no"));
        QVERIFY(h->open({h->media, MediaFixtures::clip()}));
        QVERIFY(h->send(Qt::Key_F9));
        QVERIFY(waitFor([&] { return h->window()->currentFile() == MediaFixtures::clip(); }));

        QSettings a = SettingsStores::account();
        a.remove(QStringLiteral("shortcuts"));
    }

    void exclusiveOutputIsFixedInSharedSessions_data()
    {
        QTest::addColumn<bool>("multiSession");
        QTest::addColumn<QString>("message");
        QTest::newRow("multi-window session") << true << QStringLiteral("다중 재생 중에는 공유 PCM 모드가 고정됩니다.");
        QTest::newRow("web video queued") << false << QStringLiteral("온라인 재생 중에는 공유 PCM 모드가 고정됩니다.");
    }

    void exclusiveOutputIsFixedInSharedSessions()
    {
        QFETCH(bool, multiSession);
        QFETCH(QString, message);
        SettingsStores::player().remove(QStringLiteral("audio/exclusive"));
        std::unique_ptr<Harness> h;
        QVERIFY(makeHarness(h, multiSession));
        QVERIFY(h->ensureLoaded());
        if (!multiSession)
            h->core()->setAudioSessionMode(OnlineSharedPcm, false);
        LogCapture log;
        QVERIFY(h->send(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_E));
        QCOMPARE(h->osdText(), message);
        QCOMPARE(h->text("audio-exclusive"), QStringLiteral("no"));
        QVERIFY(!SettingsStores::player().contains(QStringLiteral("audio/exclusive")));
        QCOMPARE(log.count(QStringLiteral("Ctrl+Shift+E")), 0);
    }

    void exclusiveOutputSwitchesBack()
    {
        SettingsStores::player().setValue(QStringLiteral("audio/exclusive"), true);
        QVERIFY(h_->setAndCheck("audio-exclusive", QStringLiteral("yes")));
        LogCapture log;
        QVERIFY(h_->send(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_E));
        QCOMPARE(h_->text("audio-exclusive"), QStringLiteral("no"));
        QCOMPARE(SettingsStores::player().value(QStringLiteral("audio/exclusive")).toBool(), false);
        QCOMPARE(h_->osdText(), PlatformDefaults::audioOutputName() + QStringLiteral(" 공유 모드 (다중 앱 동시 재생)"));
        QCOMPARE(log.count(QStringLiteral("[MainWindow] Ctrl+Shift+E → WASAPI 공유 모드 전환")), 1);
    }

    // Return in a text field of the window (an address bar, a search) is the
    // field's: it plays or pauses nothing. The next Space press does.
    void returnInATextFieldStaysThere()
    {
        QVERIFY(h_->setAndCheck("pause", QStringLiteral("no")));
        auto *field = new QLineEdit(h_->window()->centralWidget());
        field->show();
        field->setFocus();
        QCOMPARE(h_->window()->focusWidget(), field);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QVERIFY(!enter.isAccepted());
        delete field;
        QVERIFY(h_->send(Qt::Key_Space));
        QTRY_COMPARE(h_->text("pause"), QStringLiteral("yes"));
        QVERIFY(h_->setAndCheck("pause", QStringLiteral("no")));
    }

    // The keys that act on the playing file do nothing while none plays, and
    // say so: libmpv would keep what an idle player is told for every later
    // file (V once turned the subtitles off for good). The next file starts
    // as any file does: its Korean subtitles shown, no delay, no loop.
    void fileKeysWaitForAFile_data()
    {
        QTest::addColumn<int>("combined");
        const QList<QKeyCombination> combos{Qt::Key_A, Qt::Key_B, Qt::Key_V, Qt::Key_J,
                                            Qt::Key_K, Qt::Key_Z, Qt::SHIFT | Qt::Key_Z, Qt::Key_BracketLeft,
                                            Qt::Key_BracketRight, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Left,
                                            Qt::SHIFT | Qt::Key_Right};
        for (const QKeyCombination combo : combos)
            QTest::newRow(qPrintable(comboText(combo))) << combo.toCombined();
    }

    void fileKeysWaitForAFile()
    {
        QFETCH(int, combined);
        const QKeyCombination combo = QKeyCombination::fromCombined(combined);
        QVERIFY(h_->ensureLoaded());
        QVERIFY(h_->send(Qt::Key_S));
        QVERIFY(waitFor([&] { return h_->core()->announcedIdle() && h_->text("idle-active") == QLatin1String("yes"); }));
        QVERIFY(h_->send(combo));
        QCOMPARE(h_->osdText(), QStringLiteral("재생 중인 파일이 없습니다"));

        QVERIFY(h_->open({h_->media}));
        QVERIFY(waitFor([&] { return h_->text("sid") == QLatin1String("1"); }));
        QVERIFY(h_->near("sub-delay", 0.0));
        QCOMPARE(h_->text("ab-loop-a"), QStringLiteral("no"));
        QCOMPARE(h_->text("ab-loop-b"), QStringLiteral("no"));
    }

    void escapeOutsideFullscreenIsConsumed()
    {
        if (h_->window()->isFullscreenMode())
            h_->window()->toggleFullscreen();
        QVERIFY(h_->send(Qt::Key_Escape));
        QVERIFY(!h_->window()->isFullscreenMode());
        // O without Ctrl is taken and does nothing.
        QVERIFY(h_->send(Qt::Key_O));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QUENLARK_TEST_MAIN(TestMainWindowKeys)
#include "tst_mainwindowkeys.moc"
