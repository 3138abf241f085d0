/*
 * Sends a tapped toast to its screen by pairing a route change with the section, the selected
 * conversation or a pending group jump. The live and chat openers go through go(), which needs
 * install() to have run; the world feed opener hands this navigator on instead.
 */
#include "features/notifications/notification_navigator.h"

#include "core/async/exceptions.h"

namespace {
const QString kChats = QStringLiteral("/chats");
const QString kLive = QStringLiteral("/live-broadcast");
} // namespace

void NotificationNavigator::go(const QString &location) const
{
    if (!_go)
        throw CorvessaException(QStringLiteral("no router to open ") + location);
    _go(location);
}

void NotificationNavigator::openLiveBroadcasts() const
{
    _deps.section.setSection(kLive);
    go(kLive);
}

void NotificationNavigator::openWorldFeedPost(qint64 postId) const
{
    _deps.openWorldFeedPost(*this, postId);
}

void NotificationNavigator::openGroupMessage(qint64 groupId, qint64 messageId) const
{
    _deps.pendGroupMessage(groupId, messageId);
    // Throws when no router is installed, so the section below changes only once the route call
    // has returned.
    go(kChats);
    _deps.section.setSection(kChats);
}

void NotificationNavigator::openConversation(qint64 conversationId) const
{
    _deps.selectedConversation.selectConversation(conversationId);
    go(kChats);
    _deps.section.setSection(kChats);
}
