/*
 * Decides at start-up whether this process hands its request to a running coordinator, becomes the
 * coordinator itself, or joins the shared multi-window session, and builds the handler the
 * coordinator uses to serve later starts. decide first sends to any running coordinator, then
 * tries to become coordinator, then sends once more in case another process won that race. Each
 * failure road sets its own exit code (2 to 5), which failureMessage turns into text for
 * showFailure. The handler keeps a reference to the coordinator, so the coordinator must outlive
 * it.
 */
#include "app/InstanceStartup.h"

#include "platform/RuntimeDir.h"

#include <QDebug>
#include <QMessageBox>
#include <QStandardPaths>
#include <QThread>

bool InstanceStartup::sendWithRetries(InstanceCoordinator &coordinator, const InstanceCoordinator::Message &message,
                                      const Timing &timing, bool stopWhenNobodyCoordinates)
{
    // With the default Timing, a round makes at most 3 tries, each blocking up to three 1800 ms
    // waits, and sleeps 120 ms after every failed try, the last one included.
    for (int i = 0; i < timing.tries; ++i) {
        if (coordinator.sendToRunningInstance(message, timing.timeoutMs))
            return true;
        // The sleeps give a busy or just-starting coordinator time to answer.
        // With no coordinator at all they would only delay every first start
        // by a third of a second; a process that becomes coordinator meanwhile
        // makes our own startCoordinator fail, and the second round, which
        // always sleeps, reaches it.
        if (stopWhenNobodyCoordinates && !coordinator.isCoordinatorAlive())
            return false;
        // A zero or negative sleep goes straight to the next try.
        if (timing.retrySleepMs <= 0)
            continue;
        if (timing.sleep)
            timing.sleep(timing.retrySleepMs);
        else
            QThread::msleep(static_cast<unsigned long>(timing.retrySleepMs));
    }
    return false;
}

InstanceStartup::Decision InstanceStartup::decide(InstanceCoordinator &coordinator, bool newWindow,
                                                  const QStringList &files)
{
    return decide(coordinator, newWindow, files, Timing{});
}

InstanceStartup::Decision InstanceStartup::decide(InstanceCoordinator &coordinator, bool newWindow,
                                                  const QStringList &files, const Timing &timing)
{
    using Message = InstanceCoordinator::Message;
    Decision decision;

    if (newWindow) {
        const Message message{Message::NewWindow, {}};
        // The first round stops as soon as no coordinator marker is held, so a first --new-window
        // start is not delayed by retries.
        bool reached = sendWithRetries(coordinator, message, timing, true);
        bool coordinating = false;
        if (!reached) {
            // startCoordinator can fail because another process became coordinator meanwhile; the
            // second round, without the early stop, then reaches that process.
            coordinating = coordinator.startCoordinator();
            if (!coordinating)
                reached = sendWithRetries(coordinator, message, timing, false);
            if (!coordinating && !reached) {
                qCritical().noquote() << "[Instance] 새 창 다중 재생 coordinator를 시작할 수 없습니다";
                decision.exitCode = 2;
                return decision;
            }
        }
        // Coordinator and member alike must hold the session marker; failing here exits with 3
        // even when the request was already delivered.
        if (!coordinator.joinMultiSession()) {
            qCritical().noquote() << "[Instance] 다중 재생 shared PCM 세션을 만들 수 없습니다";
            decision.exitCode = 3;
            return decision;
        }
        // coordinating stays false when the first round reached a running instance, so that start
        // becomes SessionMember.
        decision.role = coordinating ? Role::Coordinator : Role::SessionMember;
        decision.multiSession = true;
        return decision;
    }

    const Message message{Message::OpenFiles, files};
    // A request without files still hands off; the running instance then only brings its window
    // forward.
    if (sendWithRetries(coordinator, message, timing, true)) {
        decision.role = Role::HandedOff;
        decision.exitCode = 0;
        return decision;
    }
    if (!coordinator.startCoordinator()) {
        if (sendWithRetries(coordinator, message, timing, false)) {
            decision.role = Role::HandedOff;
            decision.exitCode = 0;
            return decision;
        }
        qCritical().noquote() << "[Instance] 기존 실행을 확인할 수 없고 coordinator도 시작하지 못했습니다";
        decision.exitCode = 4;
        return decision;
    }
    // A new coordinator joins a session that another live process already holds; otherwise it
    // starts in single-window mode.
    const bool sessionActive = coordinator.isMultiSessionActive();
    if (sessionActive && !coordinator.joinMultiSession()) {
        qCritical().noquote() << "[Instance] 기존 다중 재생 shared PCM 세션에 참가할 수 없습니다";
        decision.exitCode = 5;
        return decision;
    }
    decision.role = Role::Coordinator;
    decision.multiSession = sessionActive;
    return decision;
}

InstanceCoordinator::Handler InstanceStartup::messageHandler(InstanceCoordinator &coordinator,
                                                             WindowActions actions)
{
    // Actions left empty are skipped, and any type other than 1 or 2 does nothing.
    return [&coordinator, actions = std::move(actions)](const InstanceCoordinator::Message &message) {
        switch (message.type) {
        case InstanceCoordinator::Message::OpenFiles:
            if (actions.raiseAndActivate)
                actions.raiseAndActivate();
            if (!message.files.isEmpty() && actions.openFiles)
                actions.openFiles(message.files);
            break;
        case InstanceCoordinator::Message::NewWindow:
            if (coordinator.joinMultiSession() && actions.enterMultiSession)
                actions.enterMultiSession();
            break;
        default:
            break;
        }
    };
}

QString InstanceStartup::failureMessage(const Decision &decision)
{
    QString text;
    // Exit code 4, like any other unlisted value, gets the general text.
    switch (decision.exitCode) {
    case 2: text = QStringLiteral("새 창을 열 수 없습니다: 실행 중인 푸레담솔에 연결할 수 없고 새로 시작할 수도 없습니다."); break;
    case 3: text = QStringLiteral("다중 재생 세션을 만들 수 없어 새 창을 열 수 없습니다."); break;
    case 5: text = QStringLiteral("기존 다중 재생 세션에 참가할 수 없어 푸레담솔을 시작할 수 없습니다."); break;
    default: text = QStringLiteral("실행 중인 푸레담솔에 연결할 수 없고 새로 시작할 수도 없습니다."); break;
    }
    // Without a private runtime folder there is no socket path, so this process could neither send
    // nor listen; the hint names the two folders to check.
    if (RuntimeDir::path().isEmpty()) {
        text += QStringLiteral("\n\n사용자 전용 실행 폴더를 만들 수 없습니다. 실행 폴더(XDG_RUNTIME_DIR)와 "
                               "캐시 폴더(%1)가 이 사용자의 것인지, 쓸 수 있는지 확인하세요.")
                    .arg(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    }
    return text;
}

void InstanceStartup::showFailure(const Decision &decision)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("푸레담솔 시작 실패"), failureMessage(decision),
                    QMessageBox::Ok);
    box.exec();
}
