#include "app/AppIdentity.h"
#include "app/CommandLine.h"
#include "app/InstanceCoordinator.h"
#include "app/InstanceStartup.h"
#include "app/MainWindow.h"
#include "app/ThemeStyle.h"
#include "engine/EngineMetaTypes.h"
#include "engine/MpvCore.h"
#include "engine/OpenGlDefaults.h"
#include "platform/TimerResolution.h"
#include "platform/WebViewModule.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    TimerResolution timerResolution(1);
    configureSharedOpenGl();
    // The working folder is deliberately not added to the plug-in search path:
    // a folder the user starts the player from could plant plug-ins there.
    QApplication app(argc, argv);
    ThemeStyle::install();
    WebViewModule::install(WebViewModule::besideProgram());
    AppIdentity::apply();
    registerEngineMetaTypes();

    const CommandLine::Result command = CommandLine::process(app);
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
