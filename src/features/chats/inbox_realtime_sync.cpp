/*
 * Listens on the signed-in user's private inbox channel and turns its events into local updates.
 * initialize() reads the stored user id, gets the callback for that user, brings the link up,
 * subscribes and registers the callback last. The callback emits inboxEvent and starts
 * handleInboxEvent(), which passes on call data, reports delivery, writes the local store, patches
 * the sidebar, and then sees to the refresh tick, the badge and the toast. Each binding has its
 * own generation number, so callbacks left over after dispose() or a change of user do nothing.
 */
#include "features/chats/inbox_realtime_sync.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/session/account_scope.h"
#include "core/session/session_keys.h"
#include "features/calls/incoming_call_handler.h"
#include "features/chats/chat_providers.h"
#include "features/chats/sidebar_inbox_bump.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/desktop_notification_service.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_providers.h"
#include "services/delivery_confirmation_service.h"
#include "services/shell_providers.h"
#include "services/taskbar_badge_service.h"
#include "utils/text_cap.h"

#include <QDebug>

namespace {

// The integer form wins. Otherwise the text is trimmed before it is parsed, so " 42 " is read as
// "42".
std::optional<qint64> storedUserId(const Preferences &prefs)
{
    if (auto id = prefs.getInt(SessionKeys::userId))
        return id;
    // The id may have been stored as text.
    return Json::asInt(prefs.getString(SessionKeys::userId).value_or(QString()).trimmed());
}

// The name without the `private-` prefix that the log line in initialize() shows: user 42 gives
// "user.42".
QString channelOf(qint64 userId)
{
    return QStringLiteral("user.%1").arg(userId);
}

// The row text of an inbox message, from its JSON (the message may not parse as a Message).
QString previewBody(const QJsonObject &message)
{
    QString text = Json::stringField(message, QStringLiteral("body")).value_or(QString());
    // `message` is read only when `body` is missing or empty.
    if (text.isEmpty())
        text = Json::stringField(message, QStringLiteral("message")).value_or(QString());
    text = text.trimmed();
    if (!text.isEmpty())
        return shortenWithDots(text, 120, 117);
    const QJsonValue attachments = message.value(QStringLiteral("attachments"));
    // A value that is not an array, or an empty array, counts as no list. Then only a JSON true in
    // `has_attachments` gives the attachment text; 1 or "true" falls through to "New message".
    const bool listed = attachments.isArray() && !attachments.toArray().isEmpty();
    if (!listed)
        return message.value(QStringLiteral("has_attachments")) == QJsonValue(true) ? QStringLiteral("📎 Attachment") : QStringLiteral("New message");
    QList<MessageAttachment> kinds;
    for (const QJsonValue &entry : attachments.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject a = entry.toObject();
        const QString type = Json::stringField(a, QStringLiteral("type")).value_or(QString()).toLower();
        MessageAttachment kind;
        kind.mimeType = Json::stringField(a, QStringLiteral("mime_type")).value_or(QString());
        kind.originalName = Json::stringField(a, QStringLiteral("original_name"));
        // Either the flag or the type is enough, and the type was lowercased above, so "IMAGE"
        // counts too. A voice note is known by its flag alone.
        kind.isImage = a.value(QStringLiteral("is_image")) == QJsonValue(true) || type == QLatin1String("image");
        kind.isVideo = a.value(QStringLiteral("is_video")) == QJsonValue(true) || type == QLatin1String("video");
        kind.isAudio = a.value(QStringLiteral("is_audio")) == QJsonValue(true) || type == QLatin1String("audio");
        kind.isVoicenote = a.value(QStringLiteral("is_voicenote")) == QJsonValue(true);
        kinds.append(kind);
    }
    // Entries that are not maps still count in "N attachments".
    QString preview = SidebarInbox::previewFromAttachments(kinds);
    // The number in such a text was counted from `kinds`, which lacks the skipped entries, so it
    // is replaced by the size of the array. Two maps and one string must read as 3 attachments,
    // not 2.
    if (preview.endsWith(QLatin1String(" attachments")))
        preview = QStringLiteral("📎 %1 attachments").arg(attachments.toArray().size());
    return preview;
}

std::optional<QJsonObject> objectOrNone(const QJsonValue &value)
{
    return value.isObject() ? std::optional<QJsonObject>(value.toObject()) : std::nullopt;
}

} // namespace

InboxRealtimeSync::InboxRealtimeSync(ProviderContainer &container, PusherService &pusher, const Preferences &prefs)
    : _container(container), _pusher(pusher), _prefs(prefs)
{
    // The link forgets every channel at an account change; so does this service.
    container.read(accountScopeProvider).addCloser(this, [this]() -> QCoro::Task<> {
        dispose();
        co_return;
    });
}

InboxRealtimeSync::~InboxRealtimeSync() = default;

// Makes a new callback only when there is no binding or it belongs to another user. A forced
// initialize() therefore hands the link the same callback again and not a second one, and
// initialize() can compare callbacks after a wait to see whether its binding still holds.
InboxCallback InboxRealtimeSync::callbackFor(qint64 userId)
{
    if (!_binding || _binding->userId != userId) {
        // The user id alone could not tell two sign-ins of the same user apart. If user 42 had
        // generation 5, signs out and returns with 6, the callback made for 5 finds 6 in the
        // binding and stays silent.
        const quint64 generation = ++_bindings;
        InboxCallback callback = inboxCallback(this, [this, userId, generation](const InboxEvent &event) {
            // A binding given up (another user's channel, a closed account) stays silent even
            // where the link still holds it.
            if (!_binding || _binding->generation != generation)
                return;
            Q_EMIT inboxEvent(event);
            launchGuarded(handleInboxEvent(event, userId), QStringLiteral("InboxRealtimeSync event"));
        });
        _binding = Binding{userId, generation, std::move(callback)};
    }
    return _binding->callback;
}

// Failures are logged here and don't reach the caller.
QCoro::Task<> InboxRealtimeSync::initialize(bool force)
{
    const std::optional<qint64> user = storedUserId(_prefs);
    if (!user) {
        qCDebug(lcSync).noquote() << QStringLiteral("📭 InboxRealtimeSync: no user — skipping");
        co_return;
    }
    // `force` goes through the whole sequence again for a user who is already listened to.
    if (!force && _listeningUser == user)
        co_return;
    QPointer<InboxRealtimeSync> self(this);
    try {
        if (_binding && _binding->userId != *user) {
            // The name is built before unbind() clears the binding it comes from. Unbinding comes
            // before the wait, so events that arrive during the unsubscribing are already ignored.
            const QString earlier = channelOf(_binding->userId);
            unbind();
            co_await _pusher.unsubscribe(earlier);
            if (!stillAlive(self))
                co_return;
        }
        // This copy marks the current attempt. If the binding is gone after a wait, or holds
        // another callback, the account has closed or changed and the attempt must stop.
        const InboxCallback callback = callbackFor(*user);
        co_await _pusher.connect();
        if (!stillAlive(self))
            co_return;
        co_await _pusher.waitUntilConnected();
        // The account may have closed while the link came up: its channel must not be opened
        // on the link of whoever signs in next.
        if (!stillAlive(self) || !_binding || _binding->callback != callback)
            co_return;
        // This handler is empty because the inbox events come through listenInbox() below.
        co_await _pusher.subscribePrivate(channelOf(*user), pusherCallback(this, [](const QJsonValue &) {}));
        if (!stillAlive(self) || !_binding || _binding->callback != callback)
            co_return; // disposed or moved on to another user meanwhile
        _pusher.listenInbox(*user, callback);
        // Set only after the last step, so an attempt that stopped halfway is not taken for a
        // running one by the test at the top.
        _listeningUser = user;
        qCDebug(lcSync).noquote() << QStringLiteral("✅ InboxRealtimeSync listening on private-user.%1").arg(*user);
    } catch (...) {
        qCDebug(lcSync).noquote() << QStringLiteral("❌ InboxRealtimeSync init failed: ") + describeException(std::current_exception());
        // Lets the next call without `force` try again. The binding stays, so that call uses the
        // same callback.
        if (stillAlive(self))
            _listeningUser.reset();
    }
}

// Dropping the binding is enough to silence its callback, even before the link has let go of it.
void InboxRealtimeSync::unbind()
{
    _binding.reset();
    _listeningUser.reset();
}

// The object stays usable: a later initialize() makes a new binding, and counting starts afresh.
void InboxRealtimeSync::dispose()
{
    unbind();
    _counted.clear();
}

// True for a message not seen before, false for a repeat, so an event delivered twice raises the
// unread count once. The flag is part of the key because a group message and a direct one may
// share an id: (true, 7) and (false, 7) are two entries.
bool InboxRealtimeSync::rememberCounted(bool group, qint64 messageId)
{
    const std::pair<bool, qint64> key{group, messageId};
    if (std::find(_counted.cbegin(), _counted.cend(), key) != _counted.cend())
        return false;
    _counted.push_back(key);
    // Drops the oldest entry once the limit is passed, which also keeps the linear search above
    // short.
    if (_counted.size() > kCountedMemory)
        _counted.pop_front();
    return true;
}

// Takes the event by value, because the callback has only a reference to it and this coroutine may
// go on after the callback has returned.
QCoro::Task<> InboxRealtimeSync::handleInboxEvent(InboxEvent event, qint64 boundUser)
{
    QPointer<InboxRealtimeSync> self(this);
    QPointer<ProviderContainer> container(&_container);
    try {
        // The id is read again because the stored user may have changed since the binding was
        // made; an event for someone else is dropped.
        const std::optional<qint64> me = storedUserId(_prefs);
        if (!me || *me != boundUser)
            co_return;
        const QJsonObject &map = event.message();
        const bool group = event.isGroup();
        const std::optional<qint64> conversationId = event.conversationId();
        const std::optional<qint64> groupId = event.groupId();
        const std::optional<qint64> senderId = event.senderId();

        const QJsonValue callData = Json::field(map, QStringLiteral("call_data"));
        // Done before the message is parsed, so an invite is passed on even if parsing fails
        // below. The handler gets either the conversation id or the group id, depending on the
        // event, and the message then goes through the remaining steps as well.
        if (callData.isObject())
            _container.read(incomingCallHandlerProvider)
                .handleInviteFromCallMessage(callData.toObject(), group ? std::nullopt : conversationId, group ? groupId : std::nullopt,
                                             objectOrNone(map.value(QStringLiteral("sender"))), me);

        // `me` is set at this point, so a missing sender counts as someone else.
        const bool fromMe = senderId == me;
        bool open = false;
        if (!fromMe) {
            // The id is tested first so that a missing one can't match an empty selection.
            if (group)
                open = groupId && _container.read(selectedGroupIdProvider).value() == groupId;
            else
                open = conversationId && _container.read(selectedConversationProvider).value() == conversationId;
        }

        // The toast rule remembers every message it is asked about: without a started toast
        // service it is left to the notification manager, which asks it too.
        auto announce = [this, &event, me] {
            // Runs after a failed parse as well as at the very end, so a message that can't be
            // stored may still give a toast.
            if (!_container.exists(notificationManagerProvider) || !_container.read(notificationManagerProvider).isStarted())
                return;
            QPointer<DesktopNotificationService> service(&_container.read(notificationManagerProvider).service());
            launchGuarded(DesktopInboxNotification::showFromInbox(service, &_container, event, *me), QStringLiteral("Inbox toast"));
        };

        // A message that carries only "message_id" is still that message: a made-up id would
        // spoil the pulls that continue after the newest cached id.
        QJsonObject parseable = map;
        if (!parseable.value(QStringLiteral("id")).isDouble() && !parseable.value(QStringLiteral("id")).isString())
            parseable.insert(QStringLiteral("id"), event.messageId());
        Message message;
        try {
            message = Message::fromJson(parseable, _container.read(storageUrlResolverProvider));
        } catch (...) {
            qCDebug(lcSync).noquote() << QStringLiteral("InboxRealtimeSync: Message.fromJson failed: ") + describeException(std::current_exception());
            // Without a parsed message there is nothing to store, so the row, the tick and the
            // badge are left alone.
            announce();
            co_return;
        }

        // Reported here, open chat or not, so that the sender sees it reached this device.
        if (!group && !fromMe)
            _container.read(deliveryConfirmationServiceProvider).reportDelivered(message.id);

        // A group event without a group id still moves the conversation it names.
        std::optional<ChatRef> row;
        if (group && groupId)
            row = ChatRef::group(*groupId);
        else if (conversationId)
            row = ChatRef::conversation(*conversationId);
        // An event that names neither a group nor a conversation changes no row, but still moves
        // the tick and asks for the badge and the toast.
        if (row) {
            // rememberCounted() stands last because it also records the id: own messages and those
            // in the open chat stop before it. The row's kind is used, not the event's, since a
            // group event without a group id is filed under its conversation.
            const bool increment = !fromMe && !open && rememberCounted(row->isGroup(), event.messageId());
            const QString preview = previewBody(map);
            const QDateTime time = message.createdAt.dateTime;
            try {
                LocalStorageService &storage = _container.read(localStorageServiceProvider);
                co_await storage.upsertMessage(message);
                // Both are checked after each wait, because the steps below use this object and
                // the container, and either may have gone.
                if (!stillAlive(self) || !stillAlive(container))
                    co_return;
                co_await storage.bumpFromInbox(*row, fromMe, increment, preview, time);
                if (!stillAlive(self) || !stillAlive(container))
                    co_return;
            } catch (...) {
                // A failed write doesn't end the event: the sidebar below is still patched.
                qCDebug(lcSync).noquote() << QStringLiteral("InboxRealtimeSync: local cache update: ") + describeException(std::current_exception());
                if (!stillAlive(self) || !stillAlive(container))
                    co_return;
            }
            SidebarInbox::patchFromInbox(_container, *row, fromMe, preview, time);
            // With the chat not open, an own or already counted message takes neither branch and
            // leaves the override as it is.
            if (open)
                SidebarInbox::setUnreadOverride(_container, *row, 0);
            else if (increment)
                SidebarInbox::dropUnreadOverride(_container, *row); // read here earlier: the new count shows again
        }

        // Raised after the store writes, so a list that reads again on the tick can find the new
        // message.
        StateCell<int> &tick = _container.read(inboxListRefreshTickProvider);
        tick.set(tick.value() + 1);
        // The badge is updated only where its service already exists; an event doesn't bring it
        // into being.
        if (_container.exists(taskbarBadgeServiceProvider))
            launchGuarded(_container.read(taskbarBadgeServiceProvider).updateBadge(), QStringLiteral("Badge update"));
        announce();
    } catch (...) {
        qCDebug(lcSync).noquote() << QStringLiteral("InboxRealtimeSync event: ") + describeException(std::current_exception());
    }
}

// Creating the service opens no channel; listening begins with a call to initialize().
const Provider<InboxRealtimeSync> inboxRealtimeSyncProvider("inboxRealtimeSyncProvider", [](ProviderContainer &c) {
    return std::make_unique<InboxRealtimeSync>(c, c.read(pusherServiceProvider), c.read(preferencesProvider));
});
