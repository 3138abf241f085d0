/*
 * Connects a group's layer to the chat screen's section interface. Changes of the layer are passed
 * on as headerChanged, and renderHeader() writes the activity line, computed afresh from the
 * shared view state, back into the layer.
 */
#include "features/chats/ui/chat_view/chat_group_section.h"

#include "data/groups/group_info.h"
#include "features/chats/ui/chat_view/chat_view_state.h"
#include "widgets/chat_kind_layer.h"

namespace {

QStringList activityNames(const std::vector<MemberActivity> &members)
{
    QStringList names;
    for (const MemberActivity &m : members)
        names.append(m.name);
    return names;
}

} // namespace

ChatGroupSection::ChatGroupSection(ChatKindLayer &layer, const ChatViewState &state, QObject *parent)
    : ChatSection(parent), _layer(layer), _state(state)
{
    connect(&_layer, &ChatKindLayer::changed, this, &ChatSection::headerChanged);
}

QWidget *ChatGroupSection::header() const
{
    return _layer.header();
}

void ChatGroupSection::renderHeader()
{
    _layer.setActivityLine(activityLine());
}

void ChatGroupSection::refresh()
{
    _layer.opened();
}

bool ChatGroupSection::isOtherSide(std::optional<qint64> userId) const
{
    // While the current user's id is unknown, any given id counts as the other side; a missing id
    // does not. For user 5, id 5 gives false and id 8 gives true.
    return userId && (!_state.currentUserId || *userId != *_state.currentUserId);
}

QString ChatGroupSection::activityLine() const
{
    return groupActivityLabel(activityNames(_state.typingMembers), activityNames(_state.recordingMembers));
}
