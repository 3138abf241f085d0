#pragma once

#include "core/models/user.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class ChatView;
class ChatRepository;
struct ChatViewDeps;

// The peer's safety tools and the chat's management actions of a one-to-one chat view: the
// safety sheet, blocking, adding the peer to the contacts, clearing, exporting and deleting the
// chat. Each asks its question, calls the service, and says what happened in a toast; the view
// applies the outcome it hears through the signals. Owned by the view, which it reads for the
// chat's inputs and its peer; `deps` must outlive it. UI thread only.
class ChatPeerSafety : public QObject {
    Q_OBJECT
public:
    ChatPeerSafety(const ChatViewDeps &deps, ChatView &view);

    // Complete when the user and the service are done; they never fail.
    QCoro::Task<> showPeerSafetyTools();
    QCoro::Task<> confirmBlockPeer();
    QCoro::Task<> addPeerToContacts();
    QCoro::Task<> clearChat();
    QCoro::Task<> exportChat();
    QCoro::Task<> deleteChat();

Q_SIGNALS:
    void peerCardHideRequested();
    void peerAddedToContacts();
    void chatCleared();
    void chatDeleted();

private:
    [[nodiscard]] std::optional<User> peer() const;
    // Throws while nobody is signed in.
    [[nodiscard]] ChatRepository &repository() const;

    const ChatViewDeps &_deps;
    QPointer<ChatView> _view;
};
