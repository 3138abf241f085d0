#pragma once

#include <QCoroTask>

#include <functional>

// What the root view starts or nudges in other parts of the program, filled by the composition
// root (AppComposition::shellHooks). Each hook may be empty while the part behind it is
// missing: the root view then skips that step (the notification set-up counts as failed). Tests
// fill the hooks with recorders.
struct ShellHooks {
    std::function<QCoro::Task<>()> ensureNotificationsReady;
    std::function<QCoro::Task<>()> checkAuthStatus;
    // Whether a user is signed in: the realtime link and everything the window's focus nudges
    // only run then. Empty: taken as signed in.
    std::function<bool()> isSignedIn;
    // Whether a session exists: signed in, or a saved one being read back. What belongs to an
    // account (the badge with the chat lists behind it, the notification server, the background
    // sync) starts only then. Empty: taken as one.
    std::function<bool()> hasSession;
    // Calls `changed` after every change of the sign-in state, for as long as `context` lives.
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> changed)> watchSignIn;
    std::function<bool()> isRealtimeConnected;
    std::function<void()> resetReconnectPolicyAndConnect;
    std::function<QCoro::Task<>(bool force)> initializeInboxRealtimeSync;
    std::function<QCoro::Task<>()> initializeStatusRealtimeSync;
    std::function<void()> startBackgroundSyncWorker;
    std::function<QCoro::Task<>(bool force)> triggerBackgroundSync;
    std::function<QCoro::Task<>()> handleAppResumed;
    std::function<QCoro::Task<>()> retryPendingEndCalls;
    std::function<QCoro::Task<>()> retryPendingLeaveCalls;
    std::function<QCoro::Task<>()> retryPendingDeclineCalls;
};
