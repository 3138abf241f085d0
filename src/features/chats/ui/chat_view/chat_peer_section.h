#pragma once

#include "features/chats/ui/chat_view/chat_section.h"
#include "features/chats/ui/chat_view/chat_view_state.h"

#include <QCoroTask>

class ChatPeerHeader;
class ChatView;
class Clock;
struct ChatViewDeps;

// The one-to-one part of the chat screen: the peer header (name, avatar, presence, calls), the
// peer card above the first message, the peer's profile refreshed from the service when the chat
// opens and every 45 s while shown, and whether the peer is a bot. Saved messages and bots
// show no card, no calls and no presence, and ask for no profile.
//
// Reads and changes the peer's part of the view's state; `deps`, `view`, `state` and
// `inputs` must outlive the section. UI thread only.
class ChatPeerSection final : public ChatSection {
    Q_OBJECT
public:
    ChatPeerSection(const ChatViewDeps &deps, ChatView &view, ChatViewState &state, const ChatViewInputs &inputs, bool dark);

    [[nodiscard]] QWidget *header() const override;
    [[nodiscard]] ChatPeerHeader *peerHeader() const { return _header; }
    void renderHeader() override;
    [[nodiscard]] std::vector<std::unique_ptr<HistoryItem>> leadingRows() override;
    void syncFromInputs() override;
    void refresh() override;
    [[nodiscard]] bool isOtherSide(std::optional<qint64> userId) const override;
    void otherSideActive(std::optional<QDateTime> at) override;

private:
    QCoro::Task<> refreshPeerProfile();
    [[nodiscard]] std::optional<User> peer() const;
    [[nodiscard]] bool showsPeerCard() const;

    const ChatViewDeps &_deps;
    ChatView &_view;
    ChatViewState &_state;
    const ChatViewInputs &_in;
    Clock &_clock;
    ChatPeerHeader *_header;
};
