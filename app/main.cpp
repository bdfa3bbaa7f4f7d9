#include "app/AppIdentitySetup.h"
#include "app/CommandLine.h"
#include "app/InstanceCoordinator.h"
#include "app/InstanceStartup.h"
#include "app/MainWindow.h"
#include "app/ThemeStyle.h"
#include "engine/EngineMetaTypes.h"
#include "engine/EngineTeardown.h"
#include "engine/MpvCore.h"
#include "engine/OpenGlDefaults.h"
#include "platform/FreedMemory.h"
#include "platform/LogFiles.h"
#include "platform/TimerResolution.h"
#include "platform/WebViewModule.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// How long the process waits, after its window is gone, for libmpv to finish
// with its handles. A handle reading from a server that stopped answering
// can take up to the server's time-out (a minute); by then the settings are
// saved and nothing is left to lose, so the process ends without it.
constexpr int kTeardownWaitMs = 3000;

int runPlayer(QApplication &app, const CommandLine::Result &command, TimerResolution &timerResolution)
{
    InstanceCoordinator coordinator(&app);
    const InstanceStartup::Decision decision
        = InstanceStartup::decide(coordinator, command.newWindow, command.files);
    if (decision.shouldExit()) {
        if (decision.role == InstanceStartup::Role::Failed)
            InstanceStartup::showFailure(decision);
        timerResolution.release();
        return decision.exitCode;
    }

    MainWindow window(decision.multiSession);
    InstanceStartup::WindowActions actions;
    actions.raiseAndActivate = [&window] {
        if (window.isMinimized())
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.raise();
        window.activateWindow();
        MpvCore::debugLog(QStringLiteral("[Instance] 다른 실행의 요청으로 창 활성화"));
    };
    actions.openFiles = [&window](const QStringList &files) { window.openFiles(files); };
    actions.enterMultiSession = [&window] { window.enterMultiSession(); };
    coordinator.setMessageHandler(InstanceStartup::messageHandler(coordinator, std::move(actions)));

    window.show();
    window.openStartupFiles(command.files);

    const int result = app.exec();
    timerResolution.release();
    // The handler captures the window, which goes first.
    coordinator.setMessageHandler({});
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything else: the secrets in the arguments are overwritten at
    // once, so they leave the process's command line as soon as they can.
    const CommandLine::OwnArguments ownArguments(argc, argv);
    LogFiles::boundMessages();
    FreedMemory::returnLargeBlocksAtOnce();
    TimerResolution timerResolution(1);
    configureSharedOpenGl();
    // The working folder is deliberately not added to the plug-in search path:
    // a folder the user starts the player from could plant plug-ins there.
    QApplication app(argc, argv);
    ThemeStyle::install();
    WebViewModule::install(WebViewModule::besideProgram());
    AppIdentitySetup::apply();
    registerEngineMetaTypes();

    const CommandLine::Result command = CommandLine::process(ownArguments.arguments(argc, argv));
    // The window and the coordinator are gone when this returns: the next
    // start finds no instance to hand its files to.
    const int result = runPlayer(app, command, timerResolution);
    if (!EngineTeardown::waitForAll(kTeardownWaitMs)) {
        qWarning() << "[MPV] libmpv 정리가 끝나지 않아 기다리지 않고 종료합니다 (응답 없는 네트워크 파일)";
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
