#include "features/chats/ui/chat_view/chat_message_sender.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/logging/log_categories.h"
#include "core/providers/provider_container.h"
#include "features/chats/conversation_message_list.h"
#include "features/chats/message_queue_service.h"
#include "features/chats/sidebar_inbox_bump.h"
#include "features/chats/ui/chat_view/chat_view_state.h"
#include "services/video_compression_service.h"
#include "widgets/snackbar_helper.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

namespace {

QString newClientUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<QJsonObject> statusPreview(const std::optional<PendingStatusReply> &status)
{
    if (!status)
        return std::nullopt;
    QJsonObject map;
    for (const auto &[key, value] : status->toPreviewMap())
        map.insert(key, QJsonValue::fromVariant(value));
    return map;
}

std::optional<QJsonObject> groupPreview(const std::optional<PendingGroupMessageReply> &group)
{
    if (!group)
        return std::nullopt;
    return QJsonObject::fromVariantMap(group->toPreviewMap());
}

// The previews a queued message keeps for the bubble that shows it after a restart.
std::optional<QString> referenceContextJson(const std::optional<QJsonObject> &status, const std::optional<QJsonObject> &group)
{
    if (!status && !group)
        return std::nullopt;
    QJsonObject context;
    if (status)
        context.insert(QStringLiteral("referenced_status"), *status);
    if (group)
        context.insert(QStringLiteral("referenced_group"), *group);
    return QString::fromUtf8(QJsonDocument(context).toJson(QJsonDocument::Compact));
}

// The peer whose answers are written while the user waits: the built-in assistant.
bool isAssistantPhone(const std::optional<QString> &phone)
{
    return phone && (*phone == u"0000000000" || *phone == u"+2330000000000");
}

} // namespace

QString failureToastText(const QString &prefix, const QString &cause)
{
    return cause.startsWith(prefix) ? cause : prefix + cause;
}

ChatMessageSender::ChatMessageSender(ProviderContainer &container, ChatSendHost &host, QObject *parent)
    : QObject(parent), _container(container), _host(host)
{
}

ChatRepository *ChatMessageSender::repository() const
{
    try {
        return &_container.read(chatRepositoryProvider);
    } catch (...) {
        return nullptr;
    }
}

bool ChatMessageSender::isOnline() const
{
    try {
        return _container.read(connectivityProvider).isOnline();
    } catch (...) {
        return false;
    }
}

bool ChatMessageSender::peerIsAssistant() const
{
    const std::optional<User> &peer = _host.sendState().otherUser;
    return peer && isAssistantPhone(peer->phone);
}

void ChatMessageSender::bumpSidebar(const Message &message)
{
    bumpConversationInSidebar(_container, _host.sendConversationId(), message);
}

std::optional<OutgoingMessage> ChatMessageSender::sendInputsOf(const QString &clientUuid) const
{
    const auto it = _inputs.constFind(clientUuid);
    return it == _inputs.constEnd() ? std::nullopt : std::optional<OutgoingMessage>(*it);
}

OutgoingReferences ChatMessageSender::pendingReferences() const
{
    const ChatViewState &state = _host.sendState();
    OutgoingReferences references;
    if (state.referencedStatus)
        references.referencedStatusId = state.referencedStatus->id;
    if (state.referencedGroupMessage) {
        references.referencedGroupId = state.referencedGroupMessage->groupId;
        references.referencedGroupMessageId = state.referencedGroupMessage->groupMessageId;
    }
    return references;
}

OutgoingReferences ChatMessageSender::consumeOutgoingReferences()
{
    const OutgoingReferences references = pendingReferences();
    ChatViewState &state = _host.sendState();
    state.referencedStatus.reset();
    state.referencedGroupMessage.reset();
    return references;
}

Message ChatMessageSender::showComposedMessage(const QString &clientUuid, const QString &text, SendState sendState,
                                               OptimisticMessage::AttachmentKinds kinds)
{
    ChatViewState &state = _host.sendState();
    const OptimisticMessage::Entry entry{.clientUuid = clientUuid,
                                         .conversationId = _host.sendConversationId(),
                                         .senderId = state.currentUserId.value_or(0),
                                         .body = text,
                                         .createdAt = _container.read(clockProvider).now(),
                                         .sendState = sendState,
                                         .replyToId = state.replyToId,
                                         .attachments = OptimisticMessage::localAttachments(state.pendingFiles, kinds),
                                         .references = pendingReferences(),
                                         .referencedStatus = statusPreview(state.referencedStatus),
                                         .referencedGroup = groupPreview(state.referencedGroupMessage)};
    const Message shown = OptimisticMessage::build(entry);
    ConversationMessageList::addOptimistic(state.messages, shown);
    _host.clearComposer();
    state.pendingFiles.clear();
    state.replyToId.reset();
    state.replyingTo.reset();
    state.referencedStatus.reset();
    state.referencedGroupMessage.reset();
    state.canSend = false;
    _host.sendStateChanged();
    _host.scrollSendToBottom();
    bumpSidebar(shown);
    return shown;
}

void ChatMessageSender::markOptimisticSendFailed(const QString &clientUuid)
{
    QList<Message> &messages = _host.sendState().messages;
    for (Message &m : messages) {
        if (m.clientId == clientUuid) {
            m = m.copyWith({.sendState = SendState::Failed});
            bumpSidebar(m);
            return;
        }
    }
}

QCoro::Task<std::optional<Message>> ChatMessageSender::deliver(qint64 conversationId, OutgoingMessage outgoing, InternetCheck internet)
{
    QPointer<ChatMessageSender> self(this);
    const QString clientUuid = outgoing.clientUuid.value_or(QString());
    _inputs.insert(clientUuid, outgoing);
    ChatRepository *repo = repository();
    try {
        if (!repo)
            throw CorvessaException(QStringLiteral("No connection to the service"));
        if (internet == InternetCheck::required && !isOnline())
            throw CorvessaException(QStringLiteral("No internet connection"));
        const Message sent = co_await repo->sendMessage(ChatRef::conversation(conversationId), outgoing);
        if (!self)
            co_return std::nullopt;
        _inputs.remove(clientUuid);
        ConversationMessageList::mergeSent(_host.sendState().messages, sent, clientUuid);
        co_return sent;
    } catch (...) {
        if (self) {
            markOptimisticSendFailed(clientUuid);
            _host.sendStateChanged();
        }
        throw;
    }
}

void ChatMessageSender::showSent(const Message &sent)
{
    _host.sendStateChanged();
    _host.scrollSendToBottom();
    bumpSidebar(sent);
}

void ChatMessageSender::sendMessage()
{
    const QString text = _host.composerText().trimmed();
    if (text.isEmpty() && _host.sendState().pendingFiles.isEmpty())
        return;
    if (isOnline())
        launchGuarded(sendOnline(text), QStringLiteral("chat_view: send"));
    else
        launchGuarded(queueOffline(text), QStringLiteral("chat_view: queue"));
}

QCoro::Task<> ChatMessageSender::sendOnline(QString text)
{
    QPointer<ChatMessageSender> self(this);
    const ChatViewState &state = _host.sendState();
    const qint64 conversationId = _host.sendConversationId();
    const OutgoingReferences references = pendingReferences();
    const QString clientUuid = newClientUuid();
    const std::optional<qint64> replyTo = state.replyToId;
    const QStringList files = state.pendingFiles;
    showComposedMessage(clientUuid, text, SendState::Sending, OptimisticMessage::AttachmentKinds::sent);

    OutgoingMessage outgoing{.body = text.isEmpty() ? std::nullopt : std::optional<QString>(text),
                             .replyTo = replyTo,
                             .attachments = files,
                             .clientUuid = clientUuid,
                             .referencedStatusId = references.referencedStatusId,
                             .referencedGroupId = references.referencedGroupId,
                             .referencedGroupMessageId = references.referencedGroupMessageId};
    try {
        const std::optional<Message> sent = co_await deliver(conversationId, outgoing, InternetCheck::none);
        if (!sent)
            co_return;
        if (peerIsAssistant())
            _host.sendState().peerTyping = true;
        showSent(*sent);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        qCDebug(lcChats).noquote() << QStringLiteral("Error sending message: ") + describeException(failure);
        if (!self)
            co_return;
        SnackbarHelper::showError(_host.sendToastContext(), failureToastText(QStringLiteral("Failed to send message: "), unwrapExceptionMessage(failure)));
    }
}

QCoro::Task<> ChatMessageSender::queueOffline(QString text)
{
    QPointer<ChatMessageSender> self(this);
    const ChatViewState &state = _host.sendState();
    const qint64 conversationId = _host.sendConversationId();
    // Not consumed yet: a failed write leaves the composer, and what it refers to, as it was.
    const OutgoingReferences references = pendingReferences();
    const std::optional<qint64> replyTo = state.replyToId;
    const QStringList files = state.pendingFiles;
    try {
        MessageQueueService &outbox = _container.read(messageQueueServiceProvider);
        const OutboxReferences outboxReferences{.referencedStatusId = references.referencedStatusId,
                                                .referencedGroupId = references.referencedGroupId,
                                                .referencedGroupMessageId = references.referencedGroupMessageId,
                                                .referencedContextJson = referenceContextJson(statusPreview(state.referencedStatus),
                                                                                              groupPreview(state.referencedGroupMessage))};
        const QString clientUuid = co_await outbox.queueMessage(files, text, conversationId, std::nullopt, replyTo, false, outboxReferences);
        if (!self)
            co_return;
        showComposedMessage(clientUuid, text, SendState::Queued, OptimisticMessage::AttachmentKinds::queuedText);
        SnackbarHelper::showSuccess(_host.sendToastContext(), QString::fromUtf8(kQueuedToast));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        qCDebug(lcChats).noquote() << QStringLiteral("Error sending message: ") + describeException(failure);
        if (!self)
            co_return;
        SnackbarHelper::showError(_host.sendToastContext(), failureToastText(QStringLiteral("Failed to send message: "), unwrapExceptionMessage(failure)));
    }
}

void ChatMessageSender::retryFailedMessage(const Message &failed)
{
    launchGuarded(retry(failed), QStringLiteral("chat_view: retry"));
}

QCoro::Task<> ChatMessageSender::retry(Message failed)
{
    QPointer<ChatMessageSender> self(this);
    QList<Message> &messages = _host.sendState().messages;
    qsizetype index = OptimisticMessage::indexOf(messages, failed);
    if (index < 0 && !failed.clientId && failed.id < 1) {
        // An entry without any key: the failed one with the same text. It gets a client id so
        // the answer finds this entry and no other.
        for (qsizetype i = 0; i < messages.size() && index < 0; ++i)
            if (messages[i].id < 1 && messages[i].sendState == SendState::Failed && messages[i].body == failed.body)
                index = i;
    }
    if (index < 0)
        co_return;
    const QString clientUuid = messages[index].clientId.value_or(newClientUuid());
    const Message retried = failed.copyWith({.clientId = clientUuid});

    OutgoingMessage outgoing = _inputs.value(
        clientUuid, OutgoingMessage{.body = retried.body.isEmpty() ? std::nullopt : std::optional<QString>(retried.body), .replyTo = retried.replyToId});
    outgoing.clientUuid = clientUuid;
    for (const QString &path : std::as_const(outgoing.attachments)) {
        if (!QFileInfo(path).isFile()) {
            // Sending without the file would report a photo or voice note as sent that never
            // went out.
            SnackbarHelper::showError(_host.sendToastContext(),
                                      QStringLiteral("Failed to resend message: the file %1 is no longer there").arg(QFileInfo(path).fileName()));
            co_return;
        }
    }
    messages[index] = retried.copyWith({.sendState = SendState::Sending});
    _host.sendStateChanged();

    const qint64 conversationId = _host.sendConversationId();
    ChatRepository *repo = repository();
    try {
        if (!repo)
            throw CorvessaException(QStringLiteral("No connection to the service"));
        const Message sent = co_await repo->sendMessage(ChatRef::conversation(conversationId), outgoing);
        if (!self)
            co_return;
        _inputs.remove(clientUuid);
        QList<Message> &now = _host.sendState().messages;
        const qsizetype at = OptimisticMessage::indexOf(now, retried);
        if (at >= 0)
            now[at] = sent.copyWith({.clientId = sent.clientId.value_or(clientUuid), .sendState = SendState::Sent});
        ConversationMessageList::dedupe(now);
        _host.sendStateChanged();
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Error resending message: ") + describeException(std::current_exception());
        if (!self)
            co_return;
        _inputs.insert(clientUuid, outgoing);
        QList<Message> &now = _host.sendState().messages;
        const qsizetype at = OptimisticMessage::indexOf(now, retried);
        if (at >= 0)
            now[at] = retried.copyWith({.sendState = SendState::Failed});
        _host.sendStateChanged();
        SnackbarHelper::showError(_host.sendToastContext(), QStringLiteral("Failed to resend message"));
    }
}

void ChatMessageSender::sendMedia(MediaSendRequest request)
{
    launchGuarded(sendMediaBatches(std::move(request)), QStringLiteral("chat_view: send media"));
}

QCoro::Task<> ChatMessageSender::sendMediaBatches(MediaSendRequest request)
{
    QPointer<ChatMessageSender> self(this);
    if (request.files.isEmpty())
        co_return;
    const bool online = isOnline();
    const std::optional<qint64> replyTo = _host.sendState().replyToId;
    const OutgoingReferences references = consumeOutgoingReferences();
    const auto trimmedOrNone = [](const QString &text) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    };
    QList<Batch> batches;
    if (request.sendAsAlbum && request.files.size() >= 2) {
        batches.append({request.files, trimmedOrNone(request.albumCaption), true, replyTo, references, request.isViewOnce, online});
    } else {
        for (qsizetype i = 0; i < request.files.size(); ++i) {
            const QString caption = request.sendAsAlbum ? request.albumCaption : request.captions.value(i);
            batches.append({{request.files[i]}, trimmedOrNone(caption), i == 0, replyTo, references, request.isViewOnce, online});
        }
    }
    try {
        for (const Batch &batch : std::as_const(batches)) {
            co_await sendBatch(batch);
            if (!self)
                co_return;
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        qCDebug(lcChats).noquote() << QStringLiteral("Error sending media: ") + describeException(failure);
        if (self)
            SnackbarHelper::showError(_host.sendToastContext(), failureToastText(QStringLiteral("Failed to send media: "), unwrapExceptionMessage(failure)));
        co_return;
    }
    ChatViewState &state = _host.sendState();
    state.replyToId.reset();
    state.replyingTo.reset();
    state.referencedStatus.reset();
    state.referencedGroupMessage.reset();
    _host.sendStateChanged();
    if (!online)
        SnackbarHelper::showSuccess(_host.sendToastContext(), QString::fromUtf8(kMediaQueuedToast));
}

QCoro::Task<> ChatMessageSender::sendBatch(Batch batch)
{
    QPointer<ChatMessageSender> self(this);
    const qint64 conversationId = _host.sendConversationId();
    const std::optional<qint64> replyTo = batch.attachReply ? batch.replyTo : std::nullopt;
    const OutgoingReferences references = batch.attachReply ? batch.references : OutgoingReferences{};
    const auto entryFor = [&](const QString &clientUuid, OptimisticMessage::AttachmentKinds kinds) {
        return OptimisticMessage::build({.clientUuid = clientUuid,
                                         .conversationId = conversationId,
                                         .senderId = _host.sendState().currentUserId.value_or(0),
                                         .body = batch.caption.value_or(QString()),
                                         .createdAt = _container.read(clockProvider).now(),
                                         .sendState = batch.online ? SendState::Sending : SendState::Queued,
                                         .replyToId = replyTo,
                                         .attachments = OptimisticMessage::localAttachments(batch.files, kinds),
                                         .references = references,
                                         .viewOnce = batch.viewOnce});
    };
    const auto show = [this](const Message &entry) {
        ConversationMessageList::addOptimistic(_host.sendState().messages, entry);
        _host.sendStateChanged();
        _host.scrollSendToBottom();
        bumpSidebar(entry);
    };

    if (!batch.online) {
        std::optional<QString> context;
        if (batch.attachReply && (references.referencedStatusId || references.referencedGroupId)) {
            QJsonObject map;
            if (references.referencedStatusId)
                map.insert(QStringLiteral("referenced_status"), QJsonObject{{QStringLiteral("id"), *references.referencedStatusId}});
            if (references.referencedGroupId)
                map.insert(QStringLiteral("referenced_group"), QJsonObject{{QStringLiteral("group_id"), *references.referencedGroupId}});
            context = QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
        }
        const OutboxReferences outboxReferences{.referencedStatusId = references.referencedStatusId,
                                                .referencedGroupId = references.referencedGroupId,
                                                .referencedGroupMessageId = references.referencedGroupMessageId,
                                                .referencedContextJson = context};
        MessageQueueService &outbox = _container.read(messageQueueServiceProvider);
        const QString clientUuid =
            co_await outbox.queueMessage(batch.files, batch.caption.value_or(QString()), conversationId, std::nullopt, replyTo, batch.viewOnce, outboxReferences);
        if (self)
            show(entryFor(clientUuid, OptimisticMessage::AttachmentKinds::queuedMedia));
        co_return;
    }

    const QString clientUuid = newClientUuid();
    show(entryFor(clientUuid, OptimisticMessage::AttachmentKinds::sent));
    const OutgoingMessage outgoing{.body = batch.caption,
                                   .replyTo = replyTo,
                                   .attachments = batch.files,
                                   .clientUuid = clientUuid,
                                   .referencedStatusId = references.referencedStatusId,
                                   .referencedGroupId = references.referencedGroupId,
                                   .referencedGroupMessageId = references.referencedGroupMessageId,
                                   .viewOnce = batch.viewOnce};
    const std::optional<Message> sent = co_await deliver(conversationId, outgoing, InternetCheck::none);
    if (sent)
        showSent(*sent);
}

void ChatMessageSender::sendVoiceMessage(const QString &path)
{
    launchGuarded(sendVoice(path), QStringLiteral("chat_view: send voice"));
}

QCoro::Task<> ChatMessageSender::sendVoice(QString path)
{
    QPointer<ChatMessageSender> self(this);
    ChatViewState &state = _host.sendState();
    const qint64 conversationId = _host.sendConversationId();
    const QString clientUuid = newClientUuid();
    const std::optional<qint64> replyTo = state.replyToId;
    const OutgoingReferences references = consumeOutgoingReferences();
    MessageAttachment audio;
    audio.url = path;
    audio.mimeType = QStringLiteral("audio/mpeg");
    audio.isAudio = true;
    const Message entry = OptimisticMessage::build({.clientUuid = clientUuid,
                                                    .conversationId = conversationId,
                                                    .senderId = state.currentUserId.value_or(0),
                                                    .body = QString(),
                                                    .createdAt = _container.read(clockProvider).now(),
                                                    .sendState = SendState::Sending,
                                                    .replyToId = replyTo,
                                                    .attachments = {audio},
                                                    .references = references});
    ConversationMessageList::addOptimistic(state.messages, entry);
    state.replyToId.reset();
    state.replyingTo.reset();
    _host.sendStateChanged();
    _host.scrollSendToBottom();

    const OutgoingMessage outgoing{.replyTo = replyTo,
                                   .attachments = {path},
                                   .clientUuid = clientUuid,
                                   .referencedStatusId = references.referencedStatusId,
                                   .referencedGroupId = references.referencedGroupId,
                                   .referencedGroupMessageId = references.referencedGroupMessageId,
                                   .voiceNote = true,
                                   .skipCompression = true};
    try {
        const std::optional<Message> sent = co_await deliver(conversationId, outgoing, InternetCheck::required);
        if (!sent)
            co_return;
        showSent(*sent);
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        qCDebug(lcChats).noquote() << QStringLiteral("Error sending voice message: ") + failure;
        if (!self)
            co_return;
        SnackbarHelper::showError(_host.sendToastContext(), failureToastText(QStringLiteral("Failed to send voice message: "), failure));
    }
}
