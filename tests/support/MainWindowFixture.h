#pragma once

#include "app/MainWindow.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "support/Waits.h"
#include "tools/ProFeaturesWidget.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace quenlark::test {

// A real main window with a real video surface and engine, shown under Xvfb,
// for tests of the window's behaviour. Each test process has its own settings
// (QUENLARK_TEST_MAIN), so the window starts from defaults unless a test wrote
// settings before creating it.
class MainWindowFixture
{
public:
    explicit MainWindowFixture(bool multiSession = false,
                               const MainWindow::StartupTimings &startup = MainWindow::StartupTimings{})
        : window_(std::make_unique<MainWindow>(multiSession, startup))
        , ready_(std::make_unique<QSignalSpy>(window_->videoWidget(), &MpvWidget::mpvInitialized))
    {
    }

    // Start-up steps that run as soon as the event loop does, for tests that
    // wait for one of them (the web-video manager, the remote control).
    static MainWindow::StartupTimings quickStartup()
    {
        MainWindow::StartupTimings t;
        t.ytdlpManagerMs = 0;
        t.remoteServerMs = 0;
        t.mediaControlsMs = 0;
        t.updateCheckMs = 0;
        t.splashAdMs = 0;
        return t;
    }

    // Playback steps a few milliseconds apart instead of the player's own.
    static MainWindow::PlaybackTimings quickPlayback()
    {
        MainWindow::PlaybackTimings t;
        t.loadDelayMs = 10;
        t.parkedUrlRetryMs = 20;
        t.endCheckMs = 10;
        t.mediaTitleMs = 10;
        t.musicInfoMs = 10;
        t.chaptersMs = 10;
        return t;
    }

    // A first run's settings, except that files start at their beginning
    // instead of a remembered position. Call before creating a window.
    static void useFreshSettingsWithoutResume()
    {
        QSettings player = SettingsStores::player();
        player.clear();
        SettingKeys::GeneralRememberPos.write(player, false);
    }

    MainWindow *window() const { return window_.get(); }
    MpvCore *engine() const { return window_->engine(); }
    MpvWidget *surface() const { return window_->videoWidget(); }

    // Shows the window and waits until the engine has been initialised and
    // the window's engine-ready step has run (it follows the announcement).
    bool showAndWaitReady(int timeoutMs = kEventPatienceMs)
    {
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_.get(), timeoutMs))
            return false;
        if (ready_->isEmpty() && !ready_->wait(timeoutMs))
            return false;
        QCoreApplication::processEvents(); // the ready step's own queued work
        return surface()->isMpvReady();
    }

    // Opens files and waits for libmpv to report the first one loaded.
    bool openAndWaitLoaded(const QStringList &files, int timeoutMs = kEventPatienceMs)
    {
        QSignalSpy loaded(engine(), &MpvCore::fileLoaded);
        window_->openFiles(files);
        return loaded.wait(timeoutMs);
    }

    // Opens the tool panel (when closed) and shows its tab `title`, as a
    // click on the tab does: the page is built then. Returns the tab's page
    // area, or null when there is no such tab.
    QWidget *showToolPage(const QString &title)
    {
        auto *panel = window_->findChild<ProFeaturesWidget *>();
        if (!panel || panel->isHidden())
            window_->toggleProFeatures();
        panel = window_->findChild<ProFeaturesWidget *>();
        QTabWidget *tabs = panel ? panel->tabWidget() : nullptr;
        for (int i = 0; tabs && i < tabs->count(); ++i) {
            if (tabs->tabText(i) == title) {
                tabs->setCurrentIndex(i);
                return tabs->widget(i);
            }
        }
        return nullptr;
    }

    // Closes the window the way the user does (runs the close handling).
    void close() { window_->close(); }

    // Destroys the window now (the fixture's destructor does it otherwise).
    void destroy() { window_.reset(); }

private:
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<QSignalSpy> ready_;
};

} // namespace quenlark::test
