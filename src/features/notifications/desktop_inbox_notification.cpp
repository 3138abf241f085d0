/*
 * Turns a pushed inbox message into a desktop toast, or drops it. showFromInbox() first asks
 * shouldNotify(), which weighs the desktop flag, the sender, the memory of recent messages and
 * what is on screen; compose() then builds the texts, which go to the notification service with
 * the message itself as payload. The desktop flag stops the toast altogether, while the preview
 * flag only hides the message text. A message is remembered before the screen is consulted, so one
 * suppressed because its chat was open stays suppressed when it is pushed again.
 */
#include "features/notifications/desktop_inbox_notification.h"

#include "core/async/exceptions.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/config/env_config.h"
#include "core/prefs/preferences.h"
#include "features/notifications/desktop_notification_service.h"
#include "features/notifications/notification_avatar_helper.h"
#include "features/notifications/notification_window_probe.h"
#include "utils/text_cap.h"

#include <QDebug>

#include <cmath>


using namespace Json;

void DesktopInboxNotification::loadFromCache(const Preferences &prefs)
{
    _desktopEnabled = prefs.getBool(kDesktopPreference).value_or(true);
    _previewEnabled = prefs.getBool(kPreviewPreference).value_or(true);
}

bool DesktopInboxNotification::shouldNotify(std::optional<qint64> conversationId, qint64 currentUserId, std::optional<qint64> groupId, bool isGroup,
                                            qint64 messageId, std::optional<qint64> senderId)
{
    // Tested before the memory, so a message refused here leaves no record and can still be
    // announced if it arrives again once the flag is on.
    if (!_desktopEnabled)
        return false;
    // A message without a sender id passes as someone else's.
    if (senderId && *senderId == currentUserId)
        return false;
    const MessageKey key{isGroup, messageId};
    if (std::find(_recentMessageIds.begin(), _recentMessageIds.end(), key) != _recentMessageIds.end())
        return false;
    _recentMessageIds.push_back(key);
    // Each call adds at most one entry, so dropping one is enough: the 301st message pushes out
    // the first.
    if (_recentMessageIds.size() > size_t(kRecentMessageMemory))
        _recentMessageIds.pop_front();

    // A question the window manager cannot answer never hides a message.
    try {
        const NotificationWindowProbe &window = _deps.window;
        if (window.isMinimized() || !window.isVisible() || window.isSkipTaskbar())
            return true;
        if (!window.isFocused())
            return true;
        if (_deps.section.value() != QStringLiteral("/chats"))
            return true;
        // The id is tested first because two empty optionals compare equal: without that test a
        // one-to-one message would be hidden whenever no group is selected.
        if (groupId && _deps.selectedGroup.value() == groupId)
            return false;
        if (conversationId && _deps.selectedConversation.value() == conversationId)
            return false;
        return true;
    } catch (...) {
        return true;
    }
}

DesktopInboxNotification::Composition DesktopInboxNotification::compose(const QJsonObject &message, bool isGroup) const
{
    const auto text = [](const QJsonValue &value) { return Json::toString(value); };
    Composition c;
    const QJsonValue sender = message.value(QStringLiteral("sender"));
    c.senderName = sender.isObject() ? text(sender.toObject().value(QStringLiteral("name"))) : text(message.value(QStringLiteral("sender_name")));
    const QString groupName = text(message.value(QStringLiteral("group_name"))).value_or(QString());

    // A one-to-one toast is titled by the sender. In a group the sender takes the title and the
    // group name the subtitle: Ann writing in Team gives "Ann" over "Team", and with no sender
    // name the title is "Team" alone.
    if (!isGroup) {
        c.title = c.senderName.value_or(QStringLiteral("New message"));
    } else if (c.senderName && !c.senderName->isEmpty()) {
        c.title = *c.senderName;
        if (!groupName.isEmpty())
            c.subtitle = groupName;
    } else {
        c.title = groupName.isEmpty() ? QStringLiteral("Group") : groupName;
    }

    const QString fallback = isGroup ? QStringLiteral("New group message") : QStringLiteral("New message");
    if (!_previewEnabled) {
        c.body = fallback;
        return c;
    }
    c.body = text(message.value(QStringLiteral("body"))).value_or(QString()).trimmed();
    if (c.body.isEmpty()) {
        const QJsonValue attachments = message.value(QStringLiteral("attachments"));
        // Either sign is enough. The flag must be a JSON true, so 1 or "true" does not count,
        // while a non-empty list counts even without the flag.
        const bool hasAttachments = message.value(QStringLiteral("has_attachments")) == QJsonValue(true)
            || (attachments.isArray() && !attachments.toArray().isEmpty());
        c.body = hasAttachments ? QStringLiteral("📎 Attachment") : fallback;
    }
    c.body = shortenWithDots(c.body, kBodyLimit, kBodyLimit - 3);
    return c;
}

QCoro::Task<> DesktopInboxNotification::showFromInbox(QPointer<DesktopNotificationService> service, InboxEvent event, qint64 currentUserId)
{
    const auto idText = [](const std::optional<qint64> &id) { return id ? QString::number(*id) : QStringLiteral("null"); };
    if (!shouldNotify(event.conversationId(), currentUserId, event.groupId(), event.isGroup(), event.messageId(), event.senderId())) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("🔕 Desktop notification suppressed (message %1, conv=%2, group=%3)")
                                                  .arg(event.messageId())
                                                  .arg(idText(event.conversationId()), idText(event.groupId()));
        co_return;
    }
    if (!service) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("DesktopInboxNotification: no notification service bound");
        co_return;
    }
    const Composition c = compose(event.message(), event.isGroup());
    const std::optional<QString> avatar = NotificationAvatarHelper::avatarFromMessage(_deps.config, event.message());
    // The toast's payload is the message itself, marked as one when the server did not say.
    QJsonObject payload = event.message();
    if (!payload.contains(QStringLiteral("type")))
        payload.insert(QStringLiteral("type"), QStringLiteral("message"));
    const QString senderName = c.senderName.value_or(c.title);
    co_await service->showLocalNotification(c.title, c.body, std::move(payload), avatar, senderName, c.subtitle);
}
