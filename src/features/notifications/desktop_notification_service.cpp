/*
 * Shows desktop toasts for messages and calls, and turns clicks and typed replies on them into
 * signals. initialize() sets up the notifier, then subscribes to the user's private channel, where
 * inbox events are passed on as a signal and call invites also raise a toast.
 * showLocalNotification() retries a message toast in simpler forms when showing fails, and the
 * payloads of shown toasts are remembered. A click comes back through onNotificationTapped(),
 * which may need that memory to find the chat a reply belongs to. The object can be destroyed
 * during an await, so a QPointer is checked before members are touched again.
 */
#include "features/notifications/desktop_notification_service.h"

#include "core/async/clock.h"
#include "core/async/launch.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/secure/secure_store.h"
#include "core/session/session_keys.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/notification_avatar_helper.h"
#include "features/notifications/notification_large_icon_composer.h"
#include "features/notifications/notification_payload_text.h"
#include "features/notifications/notification_realtime_link.h"
#include "features/notifications/notification_target.h"

#include <QCoroSignal>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QUrl>

using namespace Json;

namespace {

// Settles once: with the composed icon, or empty when the patience ran out first.
class IconRace : public QObject {
    Q_OBJECT
public:
    // Both the composer and the timer call this. The first call wins; a later one neither changes
    // the result nor emits again.
    void settle(std::optional<QString> path)
    {
        if (done)
            return;
        done = true;
        result = std::move(path);
        Q_EMIT settled();
    }
    // Tells a race still open from one that ended without an icon, since the result is empty in
    // both cases.
    bool done = false;
    std::optional<QString> result;
Q_SIGNALS:
    void settled();
};

QString toJsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

DesktopNotificationService::DesktopNotificationService(NotificationRealtimeLink &link, DesktopNotifier &notifier, Clock &clock,
                                                       SecureStore &secrets, const Preferences &prefs, const EnvConfig &config,
                                                       QObject *parent)
    : NotificationService(parent), _link(link), _notifier(notifier), _clock(clock), _secrets(secrets), _prefs(prefs), _config(config),
      _iconNetwork(new QNetworkAccessManager(this))
{
}

QCoro::Task<> DesktopNotificationService::initialize()
{
    QPointer<DesktopNotificationService> self(this);
    qCDebug(lcNotifications).noquote() << QStringLiteral("🖥️ Initializing Desktop Notification Service...");
    // Arguments are built before the await: temporaries inside a co_await expression are not
    // safe with every compiler we build with.
    DesktopNotifierSettings settings{QStringLiteral("Corvessa"), QStringLiteral("corvessa.desktop")};
    // The handler holds a QPointer and not a bare this, so a toast clicked after the service is
    // gone does nothing.
    DesktopNotifier::ActivationHandler onActivated = [self](const DesktopToastActivation &activation) {
        if (self)
            self->onNotificationTapped(activation);
    };
    co_await _notifier.initialize(std::move(settings), std::move(onActivated));
    if (!stillAlive(self))
        co_return;
    co_await wireUserChannelIfReady();
    qCDebug(lcNotifications).noquote() << QStringLiteral("✅ Desktop Notification Service initialized");
}

// A missing token or user id ends this quietly, and a failure is logged and clears the wired flag,
// so a later refreshAfterLogin() can try again. The token is only tested for presence here.
QCoro::Task<> DesktopNotificationService::wireUserChannelIfReady()
{
    QPointer<DesktopNotificationService> self(this);
    try {
        const std::optional<QString> token = co_await _secrets.read(SessionKeys::authToken);
        if (!stillAlive(self))
            co_return;
        _userId = _prefs.getInt(SessionKeys::userId);
        if (!token || token->isEmpty()) {
            qCDebug(lcNotifications).noquote() << QStringLiteral("⚠️ No auth token, skipping Pusher inbox for notifications");
            co_return;
        }
        if (!_userId) {
            qCDebug(lcNotifications).noquote() << QStringLiteral("⚠️ No user_id, skipping Pusher inbox for notifications");
            co_return;
        }
        co_await wireUserChannel();
        if (!stillAlive(self))
            co_return;
        // wireUserChannel() returns at once when the channel is already wired, so the link may be
        // down at this point. The connect is started without waiting for it.
        if (!_link.isConnected())
            launchGuarded(_link.connect(), QStringLiteral("⚠️ Shared Pusher connect from notifications"));
        qCDebug(lcNotifications).noquote() << QStringLiteral("✅ Pusher inbox wired for desktop notifications (user %1)").arg(*_userId);
    } catch (...) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("❌ Pusher inbox wire for notifications: ") + describeException(std::current_exception());
        if (stillAlive(self))
            _userChannelWired = false;
    }
}

// Connects, subscribes and only then listens. The flag is set last, so an exception on the way
// leaves it unset and the next call starts from the beginning. User 42 gets the channel "user.42".
QCoro::Task<> DesktopNotificationService::wireUserChannel()
{
    if (!_userId || _userChannelWired)
        co_return;
    QPointer<DesktopNotificationService> self(this);
    const QString channel = QStringLiteral("user.%1").arg(*_userId);
    co_await _link.connect();
    if (!stillAlive(self))
        co_return;
    co_await _link.waitUntilConnected();
    if (!stillAlive(self))
        co_return;
    co_await _link.subscribePrivate(channel);
    if (!stillAlive(self))
        co_return;
    _link.listen(channel, QStringLiteral("CallInvite"), this, [this](const QVariant &data) { onCallInvite(data); });
    _link.listenInbox(*_userId, this, [this](const InboxEvent &event) { onUserInboxEvent(event); });
    _userChannelWired = true;
}

QCoro::Task<> DesktopNotificationService::refreshAfterLogin()
{
    QPointer<DesktopNotificationService> self(this);
    const std::optional<QString> token = co_await _secrets.read(SessionKeys::authToken);
    if (!stillAlive(self))
        co_return;
    const std::optional<qint64> userId = _prefs.getInt(SessionKeys::userId);
    if (!token || token->isEmpty() || !userId)
        co_return;
    // Nothing to do when the same user is already wired. Otherwise the flag has to be cleared
    // first: wireUserChannel() returns at once while it is set, and the new user would get no
    // channel.
    if (userId != _userId || !_userChannelWired) {
        _userId = userId;
        _userChannelWired = false;
        co_await wireUserChannelIfReady();
    }
}

void DesktopNotificationService::onUserInboxEvent(const InboxEvent &event)
{
    try {
        // Directly connected slots run inside this emit, so what they throw is caught here and
        // does not travel back into the link.
        Q_EMIT inboxMessage(event);
    } catch (...) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("DesktopNotificationService inbox event: ") + describeException(std::current_exception());
    }
}

void DesktopNotificationService::onCallInvite(const QVariant &data)
{
    if (!isMap(data))
        return;
    const QVariantMap invite = data.toMap();
    const QVariant callerValue = invite.value(QStringLiteral("caller"));
    const QVariantMap caller = isMap(callerValue) ? callerValue.toMap() : QVariantMap();
    const QString callerName = asText(caller.value(QStringLiteral("name"))).value_or(QStringLiteral("Someone"));
    const std::optional<QString> callType = asText(invite.value(QStringLiteral("type")));
    const bool video = callType == QStringLiteral("video");

    // Emitted with the invite as received, before the toast is built, so listeners learn of the
    // call whatever becomes of the toast.
    Q_EMIT callInviteReceived(invite);

    // An absent or null session_id is replaced by call_id; with neither, the payload carries a
    // null session_id.
    QVariant sessionId = invite.value(QStringLiteral("session_id"));
    if (sessionId.isNull() || !sessionId.isValid())
        sessionId = invite.value(QStringLiteral("call_id"));
    QVariantMap payload{
        {QStringLiteral("type"), QStringLiteral("incoming_call")},
        {QStringLiteral("action"), QStringLiteral("incoming_call")},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("call_type"), callType.value_or(QStringLiteral("voice"))},
        {QStringLiteral("caller_name"), callerName},
    };
    const auto copyIfPresent = [&payload](const QString &key, const QVariantMap &from, const QString &fromKey) {
        const QVariant value = from.value(fromKey);
        if (value.isValid() && !value.isNull())
            payload.insert(key, value);
    };
    copyIfPresent(QStringLiteral("caller_id"), caller, QStringLiteral("id"));
    copyIfPresent(QStringLiteral("caller_avatar"), caller, QStringLiteral("avatar"));
    copyIfPresent(QStringLiteral("conversation_id"), invite, QStringLiteral("conversation_id"));
    copyIfPresent(QStringLiteral("group_id"), invite, QStringLiteral("group_id"));

    launchGuarded(showLocalNotification(video ? QStringLiteral("Incoming video call") : QStringLiteral("Incoming call"),
                                        QStringLiteral("%1 is calling you").arg(callerName), QJsonObject::fromVariantMap(payload), std::nullopt,
                                        std::nullopt),
                  QStringLiteral("Call invite toast"));
}

// Builds the string that parseWindowsReplyRouting() reads back: group 7 gives "reply|g=7",
// conversation 42 gives "reply|c=42". The group wins when both ids are set. Ids of zero or less
// count as absent, which leaves the bare "reply" that names no chat.
QString DesktopNotificationService::buildWindowsReplyArguments(std::optional<qint64> conversationId, std::optional<qint64> groupId)
{
    if (groupId && *groupId > 0)
        return QStringLiteral("reply|g=%1").arg(*groupId);
    if (conversationId && *conversationId > 0)
        return QStringLiteral("reply|c=%1").arg(*conversationId);
    return QStringLiteral("reply");
}

// Races the icon composer against a timer of kIconPatienceMs, so that a slow picture cannot hold
// the toast back for longer. An empty result means a toast without a picture.
QCoro::Task<std::optional<QString>> DesktopNotificationService::composeIcon(std::optional<QString> avatar, QString name)
{
    auto race = std::make_shared<IconRace>();
    // The lambda captures nothing on purpose: parameters are kept in the coroutine's frame,
    // whereas captures would die with the temporary lambda at the end of this statement. The
    // shared pointer keeps the race alive for a composer that finishes after the timer.
    launchGuarded([](QNetworkAccessManager *network, std::shared_ptr<IconRace> race, std::optional<QString> avatar, QString name) -> QCoro::Task<> {
        std::optional<QString> path = co_await NotificationLargeIconComposer::compose(network, std::move(avatar), std::move(name));
        race->settle(std::move(path));
    }(_iconNetwork, race, std::move(avatar), std::move(name)),
                  QStringLiteral("NotificationLargeIconComposer"));
    // The composer may finish without suspending. Its signal has then already been emitted, and as
    // settle() emits only once, the wait below would never end.
    if (race->done)
        co_return race->result;
    // A slow fetch goes on in the background; its file is then not used by this toast.
    IconRace *raw = race.get();
    // Also covers a failing composer: if compose() throws, settle() is not reached and only the
    // timer ends the wait. The raw pointer stays valid because this frame holds the race.
    auto patience = _clock.singleShot(kIconPatienceMs, raw, [raw] { raw->settle(std::nullopt); });
    co_await qCoro(raw, &IconRace::settled);
    co_return race->result;
}

// Keeps payloads by toast id for replies that come back without one. A repeated id has its text
// replaced in place and keeps its age; beyond kRememberedPayloads the oldest entries, at the
// front, are dropped.
void DesktopNotificationService::rememberPayload(qint64 toastId, const QString &payloadText, bool messageToast)
{
    if (payloadText.isEmpty())
        return;
    auto it = std::find_if(_payloadsByNotificationId.begin(), _payloadsByNotificationId.end(),
                           [toastId](const auto &entry) { return entry.first == toastId; });
    if (it != _payloadsByNotificationId.end())
        it->second = payloadText;
    else
        _payloadsByNotificationId.append({toastId, payloadText});
    if (messageToast)
        _lastMessagePayload = payloadText;
    while (_payloadsByNotificationId.size() > kRememberedPayloads)
        _payloadsByNotificationId.removeFirst();
}

std::optional<QString> DesktopNotificationService::payloadFor(qint64 toastId) const
{
    for (const auto &[id, text] : _payloadsByNotificationId) {
        if (id == toastId)
            return text;
    }
    return std::nullopt;
}

// Lets the notifier's exception through, which is how showLocalNotification() learns that it must
// try a simpler toast. The payload text is copied first because the toast is moved away before its
// id is known.
QCoro::Task<bool> DesktopNotificationService::tryShow(DesktopToast toast, bool messageToast)
{
    QPointer<DesktopNotificationService> self(this);
    const QString payloadText = toast.payload.value_or(QString());
    const qint64 id = co_await _notifier.show(std::move(toast));
    if (stillAlive(self))
        rememberPayload(id, payloadText, messageToast);
    co_return true;
}

// A message toast gets up to three attempts: complete, without the picture, then without subtitle
// and reply arguments as well. Any other toast gets one. tryShow() takes the toast by value, so
// the copy here can be stripped down and shown again.
QCoro::Task<> DesktopNotificationService::showLocalNotification(QString title, QString body, QJsonObject payload, std::optional<QString> avatarUrl,
                                                                std::optional<QString> senderName, std::optional<QString> subtitle)
{
    QPointer<DesktopNotificationService> self(this);
    const NotificationTarget target = NotificationTarget::fromMap(payload.toVariantMap());
    const bool messageToast = !target.isCall() && target.namesChat;

    DesktopToast toast;
    toast.title = title;
    toast.body = body;
    if (messageToast) {
        // The type and the ids are written first and win over payload keys of the same name, which
        // are added only when missing. Ids become text, so 42 is stored as "42", the form
        // parseWindowsReplyRouting() also yields.
        QJsonObject members{{QStringLiteral("type"), QStringLiteral("message")}};
        const auto insertId = [&members](const QString &key, const std::optional<qint64> &id) {
            if (id)
                members.insert(key, QString::number(*id));
        };
        insertId(QStringLiteral("conversation_id"), target.conversationId);
        insertId(QStringLiteral("group_id"), target.groupId);
        insertId(QStringLiteral("message_id"), target.messageId);
        for (auto it = payload.constBegin(); it != payload.constEnd(); ++it) {
            if (!members.contains(it.key()))
                members.insert(it.key(), it.value());
        }
        toast.payload = toJsonText(members);
        toast.subtitle = subtitle;
        toast.replyArguments = buildWindowsReplyArguments(target.conversationId, target.groupId);

        const std::optional<QString> avatar = avatarUrl ? NotificationAvatarHelper::resolveAvatarUrl(_config, avatarUrl).value_or(*avatarUrl) : avatarUrl;
        const QString iconName = senderName.value_or(title);
        const std::optional<QString> icon = co_await composeIcon(avatar, iconName);
        if (!stillAlive(self))
            co_return;
        if (icon && !icon->isEmpty())
            toast.imagePath = icon;
    } else if (!payload.isEmpty()) {
        toast.payload = toJsonText(payload);
    }

    try {
        co_await tryShow(toast, messageToast);
        qCDebug(lcNotifications).noquote() << QStringLiteral("🔔 Desktop notification shown: ") + title;
        co_return;
    } catch (...) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("❌ showLocalNotification (with reply + avatar): ") + describeException(std::current_exception());
    }
    if (!messageToast || !stillAlive(self))
        co_return;

    toast.imagePath.reset();
    try {
        co_await tryShow(toast, true);
        co_return;
    } catch (...) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("❌ showLocalNotification reply fallback: ") + describeException(std::current_exception());
    }
    if (!stillAlive(self))
        co_return;

    toast.subtitle.reset();
    toast.replyArguments.reset();
    try {
        co_await tryShow(toast, true);
    } catch (...) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("❌ showLocalNotification plain fallback: ") + describeException(std::current_exception());
    }
}

// Matches the whole trimmed string: "reply|g=7" gives type "message" and group_id "7", while a
// bare "reply" or a JSON payload gives nothing and sends the caller on to its next source.
std::optional<QVariantMap> DesktopNotificationService::parseWindowsReplyRouting(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^reply\\|([cg])=(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(text->trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString key = match.captured(1) == QStringLiteral("g") ? QStringLiteral("group_id") : QStringLiteral("conversation_id");
    return QVariantMap{{QStringLiteral("type"), QStringLiteral("message")}, {key, match.captured(2)}};
}

std::optional<QVariantMap> DesktopNotificationService::parsePayloadString(const QString &text)
{
    return parseNotificationPayloadText(text, PayloadValues::percentDecoded);
}

// Looks for the chat from the most specific source to the weakest: routing in the arguments,
// routing in the payload, the payload text itself, the payload stored under the toast id, then
// that of the last message toast.
QString DesktopNotificationService::resolveReplyPayload(const DesktopToastActivation &activation) const
{
    auto routing = parseWindowsReplyRouting(activation.arguments);
    if (!routing)
        routing = parseWindowsReplyRouting(activation.payload);
    if (routing)
        return toJsonText(QJsonObject::fromVariantMap(*routing));
    const QString payloadText = activation.payload.value_or(QString()).trimmed();
    if (!payloadText.isEmpty() && payloadText != QStringLiteral("reply"))
        return payloadText;
    if (activation.toastId) {
        if (auto stored = payloadFor(*activation.toastId); stored && !stored->isEmpty())
            return *stored;
    }
    if (_lastMessagePayload && !_lastMessagePayload->isEmpty())
        return *_lastMessagePayload;
    return payloadText;
}

void DesktopNotificationService::onNotificationTapped(const DesktopToastActivation &activation)
{
    // The typed text and the input values are the user's words: they stay out of the log.
    qCDebug(lcNotifications).noquote() << QStringLiteral("📬 Desktop notification response: %1, %2")
                              .arg(activation.toastId ? QString::number(*activation.toastId) : QStringLiteral("null"),
                                   activation.arguments.value_or(QStringLiteral("null")));

    // Three places are searched in turn: the direct input, the fields "reply" and "text", then a
    // sole field of whatever name. Text made only of spaces counts as none.
    std::optional<QString> replyText;
    if (activation.input && !activation.input->trimmed().isEmpty()) {
        replyText = activation.input->trimmed();
    } else if (!activation.inputs.isEmpty()) {
        for (const QString &key : {QStringLiteral("reply"), QStringLiteral("text")}) {
            const QString value = activation.inputs.value(key).toString().trimmed();
            if (!value.isEmpty()) {
                replyText = value;
                break;
            }
        }
        if (!replyText && activation.inputs.size() == 1) {
            const QString only = activation.inputs.cbegin().value().toString().trimmed();
            if (!only.isEmpty())
                replyText = only;
        }
    }

    const QString action = activation.arguments.value_or(QString());
    const bool hasText = replyText && !replyText->isEmpty();
    // Text alone is not enough: the action must be one of the reply forms, or the activation be
    // marked as an action. The rest is a plain tap, including a reply button pressed with no text.
    const bool isReply = hasText
        && (action.startsWith(QStringLiteral("reply")) || action == QStringLiteral("send-reply") || action == QStringLiteral("Send")
            || activation.actionSelected);
    if (isReply) {
        handleNotificationReply(resolveReplyPayload(activation), *replyText);
        return;
    }
    // The payload goes out unparsed under "data". Without one the map is empty, and the tap is
    // still reported.
    const QString payloadText = activation.payload.value_or(QString());
    Q_EMIT notificationTapped(payloadText.isEmpty() ? QVariantMap() : QVariantMap{{QStringLiteral("data"), payloadText}});
}

void DesktopNotificationService::handleNotificationReply(const QString &payloadText, const QString &replyText)
{
    QVariantMap reply = parsePayloadString(payloadText).value_or(QVariantMap());
    reply.insert(QStringLiteral("reply_text"), replyText);
    // Written after parsing so that it replaces the payload's own type; this value marks a reply
    // on the signal that plain taps share.
    reply.insert(QStringLiteral("type"), QStringLiteral("message_reply"));
    // Parsed again because the map already holds two keys here and no longer shows whether parsing
    // worked. Text that did not parse is sent along whole.
    if (!parsePayloadString(payloadText) && !payloadText.isEmpty())
        reply.insert(QStringLiteral("payload"), payloadText);
    Q_EMIT notificationTapped(reply);
}

#include "desktop_notification_service.moc"
