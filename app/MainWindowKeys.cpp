// Keyboard handling: the key table's actions (at their keys as bound now)
// first, then the fixed keys. Nothing here waits for libmpv's core: what the
// keys step from (position, volume, speed, mute, loop, shuffle) is what
// libmpv last announced, and the changes go out without waiting.
#include "app/MainWindow.h"

#include "app/TransportLink.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/KeyBindings.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "music/MusicWidget.h"
#include "platform/PlatformDefaults.h"
#include "player/OsdWidget.h"
#include "player/ShortcutOverlay.h"
#include "tools/ProFeaturesWidget.h"
#include "tools/ScreenRecorder.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QtDebug>

#include <algorithm>

// Relative seek with the seek read-out. The seek runs asynchronously, so a
// position read right after it is usually the old one: the read-out shows
// where the seek goes.
void MainWindow::seekWithOsd(double seconds)
{
    if (!filePlayingOrSay())
        return;
    MpvCore *core = engine();
    double target = std::max(0.0, core->announcedPosition() + seconds);
    if (duration_ > 0)
        target = std::min(target, duration_);
    core->seek(seconds, true);
    if (osd_)
        osd_->showSeek(target, duration_);
}

bool MainWindow::filePlayingOrSay()
{
    // As announced: a key must not wait for a busy libmpv core.
    MpvCore *core = engine();
    if (core && !core->announcedIdle())
        return true;
    showOsdMessage(QStringLiteral("재생 중인 파일이 없습니다"), 2000);
    return false;
}

namespace {

// The fixed keys that act on the file playing: its A-B loop, its subtitles
// (track, delay, cue steps) and its chapters and place. libmpv keeps what an
// idle player is told as the start of every later file (the subtitle track,
// the subtitle delay), so while nothing plays they do nothing.
bool actsOnPlayingFile(int key, bool ctrl)
{
    switch (key) {
    case Qt::Key_A:
        return !ctrl; // Ctrl+A clears the loop, which does no harm
    case Qt::Key_B:
    case Qt::Key_V:
    case Qt::Key_J:
    case Qt::Key_K:
    case Qt::Key_Z:
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false; // the arrows check in seekWithOsd, for their rebindable actions too
    }
}

} // namespace

void MainWindow::stepVolume(int delta)
{
    MpvCore *core = engine();
    const int volume = std::clamp(core->announcedVolume() + delta, 0, MpvCore::MaxVolume);
    core->setVolume(volume);
    if (osd_)
        osd_->showVolume(volume, false);
}

void MainWindow::stepSpeed(double delta)
{
    // From the speed as announced, or as the last step asked (the engine
    // counts its writes at once), so steps pressed while libmpv's core is
    // busy add up; libmpv keeps the speed within 0.01..100.
    setSpeedWithOsd(std::clamp(engine()->announcedSpeed() + delta, 0.01, 100.0));
}

void MainWindow::setSpeedWithOsd(double speed)
{
    engine()->setSpeed(speed);
    if (osd_)
        osd_->showSpeed(speed);
}

void MainWindow::showOsdMessage(const QString &text, int ms)
{
    if (osd_)
        osd_->showMessage(text, ms);
    // The display lies on the video, which music mode does not show.
    if (musicMode_ && musicView_)
        musicView_->showNotice(text, ms);
}

bool MainWindow::runShortcut(const QString &id)
{
    MpvCore *core = engine();
    if (id == QLatin1String("play_pause")) {
        requestPlayPause();
    } else if (id == QLatin1String("seek_back5") || id == QLatin1String("seek_fwd5")
               || id == QLatin1String("seek_back60") || id == QLatin1String("seek_fwd60")) {
        const double amount = id.endsWith(QLatin1String("60")) ? 60 : 5;
        seekWithOsd(id.contains(QLatin1String("back")) ? -amount : amount);
    } else if (id == QLatin1String("vol_up")) {
        stepVolume(5);
    } else if (id == QLatin1String("vol_down")) {
        stepVolume(-5);
    } else if (id == QLatin1String("fullscreen")) {
        toggleFullscreen();
    } else if (id == QLatin1String("mute")) {
        core->setMute(!core->announcedMuted());
    } else if (id == QLatin1String("pro_panel")) {
        toggleProFeatures();
    } else if (id == QLatin1String("screenshot")) {
        saveScreenshotAsEngineIsSet(); // the engine's own folder and format
    } else if (id == QLatin1String("open_file")) {
        onOpenFile();
    } else if (id == QLatin1String("open_url")) {
        onOpenUrl();
    } else if (id == QLatin1String("settings")) {
        onSettingsRequested();
    } else if (id == QLatin1String("shortcut_help")) {
        shortcutOverlay_->toggle();
    } else if (id == QLatin1String("playlist_prev")) {
        Transport::previous(core);
    } else if (id == QLatin1String("playlist_next")) {
        Transport::next(core);
    } else if (id == QLatin1String("speed_up")) {
        stepSpeed(0.1);
    } else if (id == QLatin1String("speed_down")) {
        stepSpeed(-0.1);
    } else if (id == QLatin1String("screen_record")) {
        ensureToolPage(kRecorderTab);
        if (screenRecorder_)
            screenRecorder_->toggleRecording();
    } else {
        return false;
    }
    return true;
}

bool MainWindow::handleCustomShortcut(QKeyEvent *event)
{
    const QKeyCombination pressed = event->keyCombination();
    const QString id = keyBindings_->actionFor(pressed);
    if (!id.isEmpty() && runShortcut(id)) {
        event->accept();
        return true;
    }
    return false;
}

void MainWindow::toggleExclusiveOutput()
{
    if (multiSession_) {
        showOsdMessage(QStringLiteral("다중 재생 중에는 공유 PCM 모드가 고정됩니다."), 2000);
        return;
    }
    MpvCore *core = engine();
    const bool wasExclusive = core->audioExclusive();
    if (!wasExclusive && core->audioSessionMode() == OnlineSharedPcm) {
        // The engine refuses exclusive output while a web video is queued:
        // claiming the switch (and storing it) would report a change that
        // did not happen.
        showOsdMessage(QStringLiteral("온라인 재생 중에는 공유 PCM 모드가 고정됩니다."), 2000);
        return;
    }
    if (!wasExclusive && !PlatformDefaults::exclusiveOutputPossible(core->audioDevice())) {
        // The device shares its output with other programs: turning the
        // option on would change nothing that could be heard.
        showOsdMessage(QStringLiteral("독점 모드를 쓸 수 없는 출력 장치입니다. 설정 → 오디오에서 ALSA 하드웨어 장치를 고르세요."),
                       3000);
        return;
    }
    core->setAudioExclusive(!wasExclusive);
    SettingKeys::AudioExclusive.write(settings_, !wasExclusive);
    const QString output = PlatformDefaults::audioOutputName();
    showOsdMessage(wasExclusive ? QStringLiteral("%1 공유 모드 (다중 앱 동시 재생)").arg(output)
                                : QStringLiteral("%1 독점 모드 (원본 음질)").arg(output),
                   2000);
    qInfo().noquote() << "[MainWindow] Ctrl+Shift+E → WASAPI"
                      << (wasExclusive ? QStringLiteral("공유") : QStringLiteral("독점")) << "모드 전환";
}

namespace {

// Widgets the user types text into.
bool isTextEntry(const QWidget *widget)
{
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
           || (combo && combo->isEditable());
}

// The toolkit's own controls, which keep the focus a click gave them and
// would use the player's keys for themselves: a button presses on Space, a
// check box moves the focus on the arrows, a slider or a list moves. A
// widget of the player's own that reads keys (the shortcut page while it
// waits for a key) is none of these and keeps them.
bool isPlainControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QAbstractSlider *>(widget)
           || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QTabBar *>(widget)
           || qobject_cast<const QTabWidget *>(widget) || qobject_cast<const QAbstractScrollArea *>(widget);
}

} // namespace

bool MainWindow::routePlayerKey(QObject *receiver, QKeyEvent *event)
{
    // Only the first delivery, to the widget with the focus: the event then
    // travels up to the window by itself when that widget leaves it.
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget || !toolPanel_ || widget != QApplication::focusWidget() || !toolPanel_->isAncestorOf(widget)
        || isTextEntry(widget) || !isPlainControl(widget))
        return false;
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   ushort(event->count()));
    copy.setAccepted(false);
    keyPressEvent(&copy);
    return copy.isAccepted(); // keys the player has no use for stay the control's (Tab)
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    MpvCore *core = engine();
    if (!core) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // A text field hands Return on once it has taken its text (an address, a
    // search): that press was the field's and must not also play or pause.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && isTextEntry(focusWidget())) {
        event->ignore();
        return;
    }
    if (handleCustomShortcut(event))
        return;
    // An action's built-in key without a fixed meaning acts only through the
    // action: once the user has moved the action, the key does nothing. The
    // built-in keys that have a fixed meaning (S, PageUp, PageDown, [, ],
    // Ctrl+Shift+R) go on to the fixed keys below.
    if (KeyBindings::isActionOnlyKey(event->keyCombination())) {
        QMainWindow::keyPressEvent(event);
        return;
    }

    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool shift = mods.testFlag(Qt::ShiftModifier);

    if (actsOnPlayingFile(key, ctrl) && !filePlayingOrSay()) {
        event->accept();
        return;
    }
    // These keys act on the expert panel, which is created hidden when missing.
    if (key == Qt::Key_A || key == Qt::Key_Less || key == Qt::Key_Greater || key == Qt::Key_B
        || key == Qt::Key_D || key == Qt::Key_Z)
        ensureProFeaturesPanel();

    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        requestPlayPause();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        stepSpeed(0.1);
        break;
    case Qt::Key_Minus:
        stepSpeed(-0.1);
        break;
    case Qt::Key_0:
        setSpeedWithOsd(1.0);
        break;
    case Qt::Key_Less:
    case Qt::Key_Greater: {
        // Step from the speed the engine really plays at: the panel's copy is
        // stale after speed changes made by other keys or the menu.
        const double current = core->announcedSpeed();
        const double speed = key == Qt::Key_Less ? std::max(0.25, current - 0.25) : std::min(4.0, current + 0.25);
        toolPanel_->setSpeed(speed);
        if (osd_)
            osd_->showSpeed(toolPanel_->speed());
        break;
    }
    case Qt::Key_A:
        if (ctrl)
            toolPanel_->clearAbLoop();
        else
            toolPanel_->setPointA();
        break;
    case Qt::Key_B:
        toolPanel_->setPointB();
        break;
    case Qt::Key_C:
        takeScreenshotWithNotice();
        break;
    case Qt::Key_D:
        toolPanel_->setAudioDelayValue(toolPanel_->audioDelayValue() + (shift ? -100 : 100));
        break;
    case Qt::Key_E:
        if (ctrl && shift)
            toggleExclusiveOutput();
        else
            core->command({MpvCommand::Add, MpvProperty::SubScale, QStringLiteral("-0.1")});
        break;
    case Qt::Key_F11:
        toggleFullscreen();
        break;
    case Qt::Key_I:
        // libmpv's own progress display does not reach the picture the
        // window draws (and libmpv logs the command only at its trace
        // level): the window's display says where playback stands.
        core->command({MpvCommand::ShowProgress});
        if (filePlayingOrSay() && osd_)
            osd_->showPosition(position_, duration_);
        break;
    case Qt::Key_J:
        core->command({MpvCommand::SubStep, QStringLiteral("1")});
        break;
    case Qt::Key_K:
        core->command({MpvCommand::SubStep, QStringLiteral("-1")});
        break;
    case Qt::Key_N:
        Transport::next(core);
        break;
    case Qt::Key_O:
        break; // taken, so that a slip off Ctrl+O does nothing
    case Qt::Key_F4:
        // Alt+F4, printed beside "푸레담솔 종료": most window managers close the
        // window themselves, this serves where none does.
        if (!mods.testFlag(Qt::AltModifier)) {
            QMainWindow::keyPressEvent(event);
            return;
        }
        close();
        break;
    case Qt::Key_R: {
        // With any modifiers, as the key sheet says: Ctrl+Shift+R loops too.
        // The queue's mode is what libmpv loops by and what ↺ shows.
        const bool looping = queue_->repeatMode() == PlaybackQueue::RepeatOne;
        setRepeatOne(!looping);
        showOsdMessage(looping ? QStringLiteral("반복: 해제") : QStringLiteral("반복: 활성화"), 2000);
        break;
    }
    case Qt::Key_S:
        if (ctrl)
            takeScreenshotWithNotice();
        else
            core->stop();
        break;
    case Qt::Key_T: {
        const bool wasOnTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        setWindowFlag(Qt::WindowStaysOnTopHint, !wasOnTop);
        show();
        showOsdMessage(wasOnTop ? QStringLiteral("항상 위에: 해제") : QStringLiteral("항상 위에: 활성화"), 2000);
        break;
    }
    case Qt::Key_V:
        core->keepSubtitleChoiceForThisFile();
        core->command({MpvCommand::Cycle, MpvProperty::Sub});
        break;
    case Qt::Key_W:
        core->command({MpvCommand::Add, MpvProperty::SubScale, QStringLiteral("0.1")});
        break;
    case Qt::Key_X: {
        const bool shuffled = core->announced(MpvProperty::Shuffle).toBool();
        setShuffle(!shuffled);
        showOsdMessage(shuffled ? QStringLiteral("셔플: 해제") : QStringLiteral("셔플: 활성화"), 2000);
        break;
    }
    case Qt::Key_Z:
        toolPanel_->setSubDelayValue(toolPanel_->subDelayValue() + (shift ? -100 : 100));
        break;
    case Qt::Key_Escape:
        if (fullscreen_)
            toggleFullscreen();
        break;
    case Qt::Key_Home:
        requestSeek(0);
        break;
    case Qt::Key_End:
        requestSeek(100); // a fixed point 100 seconds in, as the key sheet says (not the end)
        break;
    case Qt::Key_BracketLeft:
        core->command({MpvCommand::Add, MpvProperty::Chapter, QStringLiteral("-1")});
        break;
    case Qt::Key_BracketRight:
        core->command({MpvCommand::Add, MpvProperty::Chapter, QStringLiteral("1")});
        break;
    case Qt::Key_PageUp:
        core->seek(-300, true);
        break;
    case Qt::Key_PageDown:
        core->seek(300, true);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const double amount = shift ? 60 : ctrl ? 10 : 5;
        seekWithOsd(key == Qt::Key_Left ? -amount : amount);
        break;
    }
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause:
        requestPlayPause(); // play and pause keys both toggle, as the media keys always did
        break;
    case Qt::Key_MediaStop:
        core->stop();
        break;
    case Qt::Key_MediaNext:
        Transport::next(core);
        break;
    case Qt::Key_MediaPrevious:
        Transport::previous(core);
        break;
    default:
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
}
