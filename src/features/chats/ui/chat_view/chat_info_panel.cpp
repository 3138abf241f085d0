/*
 * Opens, fills and closes the side panel with the chat's information page. Saved messages and a
 * known peer are shown at once; otherwise the conversation is fetched first and its peer announced
 * through peerFound. The page is always built from what the view holds at that moment.
 */
#include "features/chats/ui/chat_view/chat_info_panel.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "data/chats/chat_repository.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/chats/ui/side_panel/chat_side_panel_layout.h"
#include "widgets/desktop_theme.h"

#include <QDebug>

ChatInfoPanel::ChatInfoPanel(const ChatViewDeps &deps, ChatView &view, ChatSidePanelLayout &layout)
    : QObject(&view), _deps(deps), _view(&view), _layout(layout)
{
    connect(&_layout, &ChatSidePanelLayout::closeRequested, this, &ChatInfoPanel::closeInfoPanel);
}

std::optional<User> ChatInfoPanel::knownPeer() const
{
    return _view ? _view->effectiveOtherUser() : std::nullopt;
}

QCoro::Task<> ChatInfoPanel::openInfoPanel()
{
    QPointer<ChatInfoPanel> self(this);
    if (!_view)
        co_return;
    const ChatViewInputs in = _view->inputs();
    if (in.isSavedMessages || knownPeer()) {
        show();
        co_return;
    }
    User peer;
    try {
        ChatRepository *repo = _deps.repository ? _deps.repository() : nullptr;
        // Thrown into the handler below, so a missing repository ends in the same fallback as a
        // failed request.
        if (!repo)
            throw CorvessaException(QStringLiteral("no chat repository"));
        const ConversationSummary conversation = co_await repo->getConversation(in.chat.id);
        peer = conversation.otherUser;
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("chat_view: open info panel: ") + describeException(std::current_exception());
        // The panel can still open after a failure, with the title and avatar the chat already
        // shows and id 0.
        peer.id = 0;
        peer.name = in.title;
        peer.avatarUrl = in.avatarUrl;
    }
    if (!self || !_view || !_view->isVisible())
        co_return;
    // The order matters: show() asks the view for the peer again, so a receiver must have stored
    // it there by now, or no page is built.
    Q_EMIT peerFound(peer);
    show();
}

void ChatInfoPanel::show()
{
    _show = true;
    // The content is set before the panel is shown; closeInfoPanel() goes the other way and hides
    // the panel before removing the content.
    _layout.setSidePanel(buildInfoSidePanel(DesktopTheme::isDark()));
    _layout.setShowSidePanel(true);
}

void ChatInfoPanel::closeInfoPanel()
{
    _show = false;
    _layout.setShowSidePanel(false);
    _layout.setSidePanel(nullptr);
}

QWidget *ChatInfoPanel::buildInfoSidePanel(bool dark)
{
    if (!_view)
        return nullptr;
    const ChatViewInputs &in = _view->inputs();
    std::optional<User> user = knownPeer();
    if (!in.isSavedMessages && !user)
        return nullptr;
    // Only saved messages get here without a peer, so the page's user is made from the chat's own
    // title and avatar.
    if (!user) {
        user = User();
        user->name = in.title;
        user->avatarUrl = in.avatarUrl;
    }
    if (!_deps.peerInfoPage)
        return nullptr;
    ChatPeerInfoPage page;
    page.user = *user;
    page.isSavedMessages = in.isSavedMessages;
    page.conversationId = in.chat.id;
    QPointer<ChatInfoPanel> self(this);
    // The page may call back after this object is gone; the QPointer then turns the call into
    // nothing.
    page.onClose = [self] {
        if (self)
            self->closeInfoPanel();
    };
    // Left unset if the program offers no clearing. The lambda holds copies of the function and
    // the id, so it does not need this object to be alive.
    if (_deps.clearConversation)
        page.clearChat = [clear = _deps.clearConversation, id = in.chat.id] { return clear(id); };
    page.onChatCleared = [self] {
        if (self)
            Q_EMIT self->chatCleared();
    };
    return _deps.peerInfoPage(page, dark);
}
