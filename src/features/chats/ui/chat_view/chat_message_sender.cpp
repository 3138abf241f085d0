/*
 * Turns what the composer holds into drafts, hands them to the current account's sender and tells
 * the user how it went. The send methods go through sendDrafts(), which returns client ids, or an
 * empty list on failure, and callers clear the composer state only after success. Outcomes arrive
 * later as signals carrying the client id. _refusalPrefixes and _polls, keyed by that id, link an
 * outcome to the wording it needs.
 */
#include "features/chats/ui/chat_view/chat_message_sender.h"

#include "core/async/exceptions.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/logging/log_categories.h"
#include "data/chat_session.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/chats/ui/chat_view/chat_view_state.h"
#include "widgets/snackbar_helper.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

// Has no ": " at its end and doubles as a marker: onRefused() compares with it to recognise a
// retry.
const QString kResendFailed = QStringLiteral("Failed to resend message");
const QString kPollFailed = QStringLiteral("Failed to send poll: ");

// The previews a message keeps of what it answers, for its bubble until the service's copy.
std::optional<QString> previewsOf(const ChatViewState &state)
{
    // Gives compact JSON with a key for each reference present, or nothing when there is neither,
    // so a plain message carries no empty object.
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
    // An exact match against two spellings; a number written otherwise, or a missing one, is not
    // the assistant.
    return phone && (*phone == u"0000000000" || *phone == u"+2330000000000");
}

} // namespace

// Joins prefix and cause into one sentence. "Failed to send poll: " with "timeout" gives "Failed
// to send poll: timeout"; with no cause the dangling ": " is cut off; a cause that already begins
// with the prefix is shown alone, so it is not said twice.
QString failureToastText(const QString &prefix, const QString &cause)
{
    if (cause.isEmpty())
        return prefix.endsWith(QLatin1String(": ")) ? prefix.chopped(2) : prefix;
    return cause.startsWith(prefix) ? cause : prefix + cause;
}

ChatMessageSender::ChatMessageSender(const ChatViewDeps &deps, ChatSendHost &host, QObject *parent)
    : QObject(parent), _deps(deps), _host(host)
{
}

// Asks for the session at each use instead of keeping it, since another account brings another
// one. The signals are connected before the caller gets the session, so the outcome of its very
// first send is heard. Null when there is no session, which callers must check.
ChatSession *ChatMessageSender::session()
{
    ChatSession *current = _deps.session ? _deps.session() : nullptr;
    // Every account has its own session: this view hears the one it sends through.
    if (current && current != _listened) {
        _listened = current;
        connect(&current->sender(), &ChatSender::refused, this, &ChatMessageSender::onRefused);
        connect(&current->sender(), &ChatSender::delivered, this, [this](ChatRef chat, const QString &clientId) { onDelivered(chat, clientId); });
        connect(&current->sender(), &ChatSender::attemptFailed, this, &ChatMessageSender::onAttemptFailed);
    }
    return current;
}

bool ChatMessageSender::isOnline() const
{
    // Without a connectivity notifier the view counts as offline.
    return _deps.connectivity && _deps.connectivity->isOnline();
}

bool ChatMessageSender::peerIsAssistant() const
{
    const std::optional<User> &peer = _host.sendState().otherUser;
    return peer && isAssistantPhone(peer->phone);
}

// Only reads the state; clearAnswer() empties it later. It must therefore be called before that,
// while the references are still there. The reply target is not included and is passed to the
// drafts separately.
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

// Returns the client ids in the order of the drafts. Any exception, including the one for a
// missing session, ends as an error toast and an empty list, which callers take as the sign to
// leave their state alone.
QStringList ChatMessageSender::sendDrafts(const QList<Draft> &drafts, const QString &failurePrefix)
{
    const ChatRef chat = _host.sendChat();
    QStringList sent;
    try {
        ChatSession *current = session();
        if (!current)
            throw CorvessaException(QStringLiteral("No connection to the service"));
        for (const Draft &draft : drafts) {
            sent.append(current->sender().send(chat, draft));
            // The id exists only once the draft is handed over. The wording is kept under it
            // because a refusal may come long after this method has returned.
            _refusalPrefixes.insert(sent.last(), failurePrefix);
        }
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        qCDebug(lcChats).noquote() << QStringLiteral("Error sending message: ") + failure;
        SnackbarHelper::showError(_host.sendToastContext(), failureToastText(failurePrefix, failure));
        return {};
    }
    _host.scrollSendToBottom();
    return sent;
}

void ChatMessageSender::sendMessage()
{
    ChatViewState &state = _host.sendState();
    const QString text = _host.composerText().trimmed();
    // Files alone are enough to send, and so is text alone; blank text counts as none.
    if (text.isEmpty() && state.pendingFiles.isEmpty())
        return;
    const SendReferences references = pendingReferences();
    // With pending files the text becomes their caption, so one message goes out rather than two.
    const Draft draft = state.pendingFiles.isEmpty() ? Draft(TextDraft{text, state.replyToId, references})
                                                     : Draft(MediaDraft{state.pendingFiles, text, state.replyToId, references});
    // A message the sender could not keep leaves the composer as it was.
    if (sendDrafts({draft}, QStringLiteral("Failed to send message: ")).isEmpty())
        return;
    _host.clearComposer();
    state.pendingFiles.clear();
    clearAnswer();
    state.canSend = false;
    // Told last, once files, answer and canSend have all been reset, so the view updates from a
    // finished state.
    _host.sendStateChanged();
    if (!isOnline())
        SnackbarHelper::showSuccess(_host.sendToastContext(), QString::fromUtf8(kQueuedToast));
}

// Sends an album as one draft, otherwise a draft per file: three files not sent as an album make
// three messages, the first alone carrying the reply. The composer's text and pending files are
// not touched; only the answer is cleared.
void ChatMessageSender::sendMedia(const MediaSendRequest &request)
{
    if (request.files.isEmpty())
        return;
    const ChatViewState &state = _host.sendState();
    const SendReferences references = pendingReferences();
    QList<Draft> drafts;
    // A single file is no album: it takes the other branch, which still gives it the album
    // caption.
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
    if (sendDrafts(drafts, QStringLiteral("Failed to send media: ")).isEmpty())
        return;
    clearAnswer();
    _host.sendStateChanged();
    if (!isOnline())
        SnackbarHelper::showSuccess(_host.sendToastContext(), QString::fromUtf8(kMediaQueuedToast));
}

void ChatMessageSender::sendVoiceMessage(const QString &path)
{
    // Read before sending, so the choice made at the end rests on the connection as it was when
    // the note was handed in.
    const bool online = isOnline();
    const QStringList sent = sendDrafts({VoiceDraft{path, _host.sendState().replyToId, pendingReferences()}}, QStringLiteral("Failed to send voice message: "));
    if (sent.isEmpty())
        return;
    clearAnswer();
    _host.sendStateChanged();
    // A voice note is recorded to be heard now: it is never left waiting for the network. It
    // shows failed instead, and its Retry sends it.
    if (!online)
        session()->sender().fail(sent.first(), QStringLiteral("No internet connection"));
}

// A poll carries no reply target or references, so an answer being prepared stays for the next
// message. Remembering its id lets onDelivered() confirm it with a toast.
void ChatMessageSender::sendPoll(const QJsonObject &poll)
{
    const QStringList sent = sendDrafts({PollDraft{poll}}, kPollFailed);
    if (!sent.isEmpty())
        _polls.insert(sent.first());
}

// A message without a client id cannot be retried. The sender returns the name of a missing file
// when it cannot try again, and nothing when it has taken the message back; then the retry wording
// replaces any earlier one for that id.
void ChatMessageSender::retryFailedMessage(const Message &failed)
{
    ChatSession *current = session();
    if (!current || !failed.clientId)
        return;
    if (const std::optional<QString> gone = current->sender().retry(*failed.clientId))
        SnackbarHelper::showError(_host.sendToastContext(), kResendFailed + QStringLiteral(": the file %1 is no longer there").arg(*gone));
    else
        _refusalPrefixes.insert(*failed.clientId, kResendFailed);
}

void ChatMessageSender::onRefused(ChatRef chat, const QString &clientId, const QString &text)
{
    // Taken before the chat is compared, so the entry goes away even when another chat is open and
    // no toast is shown. An id not sent from here gives an empty prefix, and the general wording
    // is used below.
    const QString prefix = _refusalPrefixes.take(clientId);
    if (chat != _host.sendChat())
        return;
    // A retry that is refused again says so, without the cause (the entry showed it the first time).
    const QString toast = prefix == kResendFailed ? prefix : failureToastText(prefix.isEmpty() ? QStringLiteral("Failed to send message: ") : prefix, text);
    SnackbarHelper::showError(_host.sendToastContext(), toast);
}

void ChatMessageSender::onDelivered(ChatRef chat, const QString &clientId)
{
    _refusalPrefixes.remove(clientId);
    // remove() both tests and forgets the id. A poll ends here, so one sent to the assistant does
    // not turn on the typing sign.
    if (_polls.remove(clientId)) {
        if (chat == _host.sendChat())
            SnackbarHelper::showSuccess(_host.sendToastContext(), QStringLiteral("Poll sent"));
        return;
    }
    // The assistant is shown as typing from the moment it has the message, provided its chat is
    // the one open.
    if (chat != _host.sendChat() || !peerIsAssistant())
        return;
    _host.sendState().peerTyping = true;
    _host.sendStateChanged();
}

void ChatMessageSender::onAttemptFailed(ChatRef chat, const QString &clientId, const SendError &error)
{
    // A message still on its way is told of when it is refused; one the sender gave up (a poll,
    // a shared item) is gone now, and told of here.
    ChatSession *current = session();
    // A draft still held means the sender has not given up, so the stored prefix must stay for
    // onRefused().
    if (!current || current->sender().draftOf(clientId))
        return;
    _polls.remove(clientId);
    const QString prefix = _refusalPrefixes.take(clientId);
    // Only what was sent from here is told here. An answer with no error status held no message:
    // there is no cause to tell.
    const bool withoutMessage = error.answered && !error.status;
    // Unlike onRefused(), an empty prefix keeps this silent. An answer without a status passes an
    // empty cause, so "Failed to send poll: " is shown as "Failed to send poll".
    if (chat == _host.sendChat() && !prefix.isEmpty())
        SnackbarHelper::showError(_host.sendToastContext(), failureToastText(prefix, withoutMessage ? QString() : error.text));
}
