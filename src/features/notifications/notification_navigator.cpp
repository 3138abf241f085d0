#include "features/notifications/notification_navigator.h"

#include "core/async/exceptions.h"
#include "core/providers/core_providers.h"
#include "features/groups/group_navigation.h"
#include "features/world_feed/world_feed_link_opener.h"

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
    _container.read(currentSectionProvider).setSection(kLive);
    go(kLive);
}

void NotificationNavigator::openWorldFeedPost(qint64 postId) const
{
    openWorldFeedInAppWithRouter(_container, *this, postId);
}

void NotificationNavigator::openGroupMessage(qint64 groupId, qint64 messageId) const
{
    _container.read(pendingDesktopGroupDeepLinkProvider).set(GroupMessageTarget{groupId, messageId});
    go(kChats);
    _container.read(currentSectionProvider).setSection(kChats);
}

void NotificationNavigator::openConversation(qint64 conversationId) const
{
    _container.read(selectedConversationProvider).selectConversation(conversationId);
    go(kChats);
    _container.read(currentSectionProvider).setSection(kChats);
}
