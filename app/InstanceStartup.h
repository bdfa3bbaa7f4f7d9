#pragma once

#include "app/InstanceCoordinator.h"

#include <QStringList>

#include <functional>

// The start-up decision between handing the files to a running instance,
// becoming the coordinator, or joining a multi-window session, and the handler
// with which the coordinator serves later starts.
class InstanceStartup
{
public:
    struct Timing
    {
        int tries = 3;          // per round of sending
        int timeoutMs = 1800;   // each of the sender's waits
        int retrySleepMs = 120; // after every failed try
        // How a retry sleeps; empty: a plain thread sleep. Tests count the sleeps.
        std::function<void(int)> sleep;
    };

    enum class Role {
        HandedOff,     // a running instance took the request: exit with exitCode (0)
        Coordinator,   // this process listens for later starts
        SessionMember, // a --new-window process whose request reached the running instance
        Failed         // coordination failed: exit with exitCode (2 to 5)
    };

    struct Decision
    {
        Role role = Role::Failed;
        bool multiSession = false; // open the window in the shared multi-window session
        int exitCode = -1;         // meaningful when shouldExit()
        bool shouldExit() const { return role == Role::HandedOff || role == Role::Failed; }
    };

    // Runs the start-up protocol on the GUI thread before any window exists; the
    // sends block for up to their time-outs. Logs the critical line of each
    // failure road itself.
    static Decision decide(InstanceCoordinator &coordinator, bool newWindow, const QStringList &files);
    static Decision decide(InstanceCoordinator &coordinator, bool newWindow, const QStringList &files,
                           const Timing &timing);

    // What the coordinator's handler does with the main window.
    struct WindowActions
    {
        std::function<void()> raiseAndActivate;
        std::function<void(const QStringList &)> openFiles;
        std::function<void()> enterMultiSession;
    };

    // Type 1 raises and activates the window and opens the files it carries (a
    // request without files only brings the window forward). Type 2 joins the
    // multi-window session and, when that works, switches the window into it.
    static InstanceCoordinator::Handler messageHandler(InstanceCoordinator &coordinator,
                                                       WindowActions actions);

    // What a failed start tells the user (the console alone is not seen when
    // the player is started from the desktop): the failure and, when there
    // is no private runtime folder, that reason.
    static QString failureMessage(const Decision &decision);
    // Shows failureMessage in a modal message box; returns when it is closed.
    static void showFailure(const Decision &decision);

private:
    // With stopWhenNobodyCoordinates, a failed try ends the round at once when
    // no coordinator lives: there is nobody to wait for.
    static bool sendWithRetries(InstanceCoordinator &coordinator, const InstanceCoordinator::Message &message,
                                const Timing &timing, bool stopWhenNobodyCoordinates);
};
