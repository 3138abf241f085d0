#include "features/chats/ui/chat_view/chat_message_sender.h"

#include "core/async/exceptions.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/logging/log_categories.h"
#include "core/providers/provider_container.h"
#include "data/chat_session.h"
#include "features/chats/ui/chat_view/chat_view_state.h"
#include "features/chats/ui/optional_service.h"
#include "widgets/snackbar_helper.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

// The previews a message keeps of what it answers, for its bubble until the service's copy.
std::optional<QString> previewsOf(const ChatViewState &state)
{
    QJsonObject previews;
    if (state.referencedStatus) {
        QJsonObject map;
        for (const auto &[key, value] : state.referencedStatus->toPreviewMap())
            map.insert(key, QJsonValue::fromVariant(value));
        previews.insert(QStringLiteral("referenced_status"), map);
    }
    if (state.referencedGroupMessage)
        previews.insert(QStringLiteral("referenced_group"), QJsonObject::fromVariantMap(state.referencedGroupMessage->toPreviewMap()));
    if (previews.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(QJsonDocument(previews).toJson(QJsonDocument::Compact));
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

ChatSession *ChatMessageSender::session()
{
    ChatSession *current = tryRead(_container, chatSessionProvider);
    // Every account has its own session: this view hears the one it sends through.
    if (current && current != _listened) {
        _listened = current;
        connect(&current->sender(), &ChatSender::refused, this, &ChatMessageSender::onRefused);
        connect(&current->sender(), &ChatSender::delivered, this, [this](ChatRef chat, const QString &clientId) {
            _retried.remove(clientId);
            onDelivered(chat);
        });
    }
    return current;
}

bool ChatMessageSender::isOnline() const
{
    const ConnectivityNotifier *connectivity = tryRead(_container, connectivityProvider);
    return connectivity && connectivity->isOnline();
}

bool ChatMessageSender::peerIsAssistant() const
{
    const std::optional<User> &peer = _host.sendState().otherUser;
    return peer && isAssistantPhone(peer->phone);
}

SendReferences ChatMessageSender::pendingReferences() const
{
    const ChatViewState &state = _host.sendState();
    SendReferences references;
    if (state.referencedStatus)
        references.statusId = state.referencedStatus->id;
    if (state.referencedGroupMessage) {
        references.groupId = state.referencedGroupMessage->groupId;
        references.groupMessageId = state.referencedGroupMessage->groupMessageId;
    }
    references.previewJson = previewsOf(state);
    return references;
}

void ChatMessageSender::clearAnswer()
{
    ChatViewState &state = _host.sendState();
    state.replyToId.reset();
    state.replyingTo.reset();
    state.referencedStatus.reset();
    state.referencedGroupMessage.reset();
}

bool ChatMessageSender::sendDrafts(const QList<Draft> &drafts, const QString &failurePrefix)
{
    const ChatRef chat = ChatRef::conversation(_host.sendConversationId());
    try {
        ChatSession *current = session();
        if (!current)
            throw CorvessaException(QStringLiteral("No connection to the service"));
        for (const Draft &draft : drafts)
            current->sender().send(chat, draft);
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        qCDebug(lcChats).noquote() << QStringLiteral("Error sending message: ") + failure;
        SnackbarHelper::showError(_host.sendToastContext(), failureToastText(failurePrefix, failure));
        return false;
    }
    _host.scrollSendToBottom();
    return true;
}

void ChatMessageSender::sendMessage()
{
    ChatViewState &state = _host.sendState();
    const QString text = _host.composerText().trimmed();
    if (text.isEmpty() && state.pendingFiles.isEmpty())
        return;
    const SendReferences references = pendingReferences();
    const Draft draft = state.pendingFiles.isEmpty() ? Draft(TextDraft{text, state.replyToId, references})
                                                     : Draft(MediaDraft{state.pendingFiles, text, state.replyToId, references});
    // A message the sender could not keep leaves the composer as it was.
    if (!sendDrafts({draft}, QStringLiteral("Failed to send message: ")))
        return;
    _host.clearComposer();
    state.pendingFiles.clear();
    clearAnswer();
    state.canSend = false;
    _host.sendStateChanged();
    if (!isOnline())
        SnackbarHelper::showSuccess(_host.sendToastContext(), QString::fromUtf8(kQueuedToast));
}

void ChatMessageSender::sendMedia(const MediaSendRequest &request)
{
    if (request.files.isEmpty())
        return;
    const ChatViewState &state = _host.sendState();
    const SendReferences references = pendingReferences();
    QList<Draft> drafts;
    if (request.sendAsAlbum && request.files.size() >= 2) {
        drafts.append(MediaDraft{request.files, request.albumCaption.trimmed(), state.replyToId, references, request.isViewOnce});
    } else {
        for (qsizetype i = 0; i < request.files.size(); ++i) {
            const QString caption = (request.sendAsAlbum ? request.albumCaption : request.captions.value(i)).trimmed();
            // The reply target and references go with the first message only.
            drafts.append(MediaDraft{{request.files[i]}, caption, i == 0 ? state.replyToId : std::nullopt, i == 0 ? references : SendReferences{},
                                     request.isViewOnce});
        }
    }
    if (!sendDrafts(drafts, QStringLiteral("Failed to send media: ")))
        return;
    clearAnswer();
    _host.sendStateChanged();
    if (!isOnline())
        SnackbarHelper::showSuccess(_host.sendToastContext(), QString::fromUtf8(kMediaQueuedToast));
}

void ChatMessageSender::sendVoiceMessage(const QString &path)
{
    // A voice note is recorded to be heard now: it is never left waiting for the network.
    if (!isOnline()) {
        SnackbarHelper::showError(_host.sendToastContext(), QStringLiteral("Failed to send voice message: No internet connection"));
        return;
    }
    if (!sendDrafts({VoiceDraft{path, _host.sendState().replyToId, pendingReferences()}}, QStringLiteral("Failed to send voice message: ")))
        return;
    clearAnswer();
    _host.sendStateChanged();
}

void ChatMessageSender::retryFailedMessage(const Message &failed)
{
    ChatSession *current = session();
    if (!current || !failed.clientId)
        return;
    if (const std::optional<QString> gone = current->sender().retry(*failed.clientId))
        SnackbarHelper::showError(_host.sendToastContext(), QStringLiteral("Failed to resend message: the file %1 is no longer there").arg(*gone));
    else
        _retried.insert(*failed.clientId);
}

void ChatMessageSender::onRefused(ChatRef chat, const QString &clientId, const QString &text)
{
    if (chat != ChatRef::conversation(_host.sendConversationId()))
        return;
    if (_retried.remove(clientId))
        SnackbarHelper::showError(_host.sendToastContext(), QStringLiteral("Failed to resend message"));
    else
        SnackbarHelper::showError(_host.sendToastContext(), failureToastText(QStringLiteral("Failed to send message: "), text));
}

void ChatMessageSender::onDelivered(ChatRef chat)
{
    if (chat != ChatRef::conversation(_host.sendConversationId()) || !peerIsAssistant())
        return;
    _host.sendState().peerTyping = true;
    _host.sendStateChanged();
}
