#pragma once

#include "core/models/user.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class ChatSidePanelLayout;
class ChatView;
struct ChatViewDeps;
class QWidget;

// The contact information page beside (or over) a one-to-one chat. Opening it with no peer known
// asks the service for the conversation first and, when that fails, opens it for a stand-in
// person named after the chat's title. Closing it (its own control, or the scrim) forgets it.
// Owned by the view; `deps` must outlive it. UI thread only.
class ChatInfoPanel : public QObject {
    Q_OBJECT
public:
    ChatInfoPanel(const ChatViewDeps &deps, ChatView &view, ChatSidePanelLayout &layout);

    // Never fails.
    QCoro::Task<> openInfoPanel();
    void closeInfoPanel();
    [[nodiscard]] bool isOpen() const { return _show; }
    // The embedded page for the peer now known, or null when there is none to show.
    [[nodiscard]] QWidget *buildInfoSidePanel(bool dark);

Q_SIGNALS:
    // The peer learned while opening (the conversation's other user, or the stand-in).
    void peerFound(const User &peer);
    // The page cleared the conversation.
    void chatCleared();

private:
    void show();
    [[nodiscard]] std::optional<User> knownPeer() const;

    const ChatViewDeps &_deps;
    QPointer<ChatView> _view;
    ChatSidePanelLayout &_layout;
    bool _show = false;
};
