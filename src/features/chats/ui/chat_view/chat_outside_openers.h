#pragma once

#include "core/models/message.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class ChatView;
struct ChatViewDeps;

// What a one-to-one chat opens outside itself: the status or group message a message refers
// to, the coin wallet for the peer and the task web app for the peer. Owned by the view, whose
// inputs it reads; `deps` must outlive it. UI thread only.
class ChatOutsideOpeners : public QObject {
    Q_OBJECT
public:
    ChatOutsideOpeners(const ChatViewDeps &deps, ChatView &view);

    // Nothing for a message that refers to no status.
    void openReferencedStatus(const Message &message);
    // Nothing unless the message names both the group and the group message.
    void openReferencedGroup(const Message &message);
    void openVekoWallet();
    // A failure is told in the toast "Could not open Tarnvik: …". Never fails.
    QCoro::Task<> openTarnvik();

private:
    const ChatViewDeps &_deps;
    QPointer<ChatView> _view;
};
