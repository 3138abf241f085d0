#pragma once

#include "features/chats/ui/chat_view/chat_section.h"

class ChatKindLayer;
struct ChatViewState;

// The group or channel part of the chat screen: the group's own layer (header, membership, the
// information panel) made by the groups feature, and the members' typing and recording line in
// its subtitle. A group has no rows above its first message and learns nothing of one peer.
// `layer` and `state` must outlive the section. UI thread only.
class ChatGroupSection final : public ChatSection {
    Q_OBJECT
public:
    ChatGroupSection(ChatKindLayer &layer, const ChatViewState &state, QObject *parent = nullptr);

    [[nodiscard]] QWidget *header() const override;
    void renderHeader() override;
    [[nodiscard]] std::vector<std::unique_ptr<HistoryItem>> leadingRows() override { return {}; }
    void syncFromInputs() override {}
    void refresh() override;
    // Every member but the user.
    [[nodiscard]] bool isOtherSide(std::optional<qint64> userId) const override;
    void otherSideActive(std::optional<QDateTime>) override {}

    // The line of who types or records now ("Ama is typing…"), empty when nobody does.
    [[nodiscard]] QString activityLine() const;

private:
    ChatKindLayer &_layer;
    const ChatViewState &_state;
};
