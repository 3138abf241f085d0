#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class ChatView;
struct ChatViewDeps;

// Starts a voice or video call from a one-to-one chat: refuses a bot, clears a local call the
// service says is over, refuses while the user is in a call, asks the service for the call,
// fetches the media room's credentials for "call_<session id>" and opens the caller's in-call
// screen. A call placed whose screen cannot open (no credentials, the screen fails, the chat
// closed meanwhile) is ended at once, so nobody is rung for a call that nobody can end here.
// Every failure ends in a toast. Owned by the view; `deps` must outlive it.
class ChatCallStarter : public QObject {
    Q_OBJECT
public:
    ChatCallStarter(const ChatViewDeps &deps, ChatView &view);

    // `type` is "voice" or "video". Never fails.
    QCoro::Task<> startCall(QString type);

private:
    const ChatViewDeps &_deps;
    QPointer<ChatView> _view;
};
