/*
 * Turns a composed draft into the request that sends it, and can look up afterwards whether the
 * message arrived. Text, media and voice drafts share one body built by outgoingOf, while
 * contacts, locations, forwards and polls each take a repository call of their own. The client
 * uuid goes with each of these except a forward, and find later matches on it.
 */
#include "data/draft_post.h"

#include "core/async/exceptions.h"
#include "data/chats/chat_repository.h"

std::optional<OutgoingMessage> DraftPost::outgoingOf(const Draft &draft, const QString &clientUuid)
{
    // Fills the fields the three kinds share, so that each branch below names only what is its
    // own.
    const auto answering = [&clientUuid](OutgoingMessage message, std::optional<qint64> replyTo, const SendReferences &references) {
        message.replyTo = replyTo;
        message.clientUuid = clientUuid;
        message.referencedStatusId = references.statusId;
        message.referencedGroupId = references.groupId;
        message.referencedGroupMessageId = references.groupMessageId;
        return message;
    };
    if (const auto *text = std::get_if<TextDraft>(&draft))
        return answering({.body = text->body.trimmed()}, text->replyTo, text->references);
    if (const auto *media = std::get_if<MediaDraft>(&draft)) {
        // A caption of spaces only becomes no body at all, while " hi " is sent as "hi".
        const QString caption = media->caption.trimmed();
        return answering({.body = caption.isEmpty() ? std::nullopt : std::optional<QString>(caption),
                          .attachments = media->files,
                          .viewOnce = media->viewOnce,
                          .skipCompression = media->original},
                         media->replyTo, media->references);
    }
    if (const auto *voice = std::get_if<VoiceDraft>(&draft))
        return answering({.attachments = {voice->file}, .voiceNote = true, .skipCompression = true}, voice->replyTo, voice->references);
    // None sends post on to the kinds that have a request of their own.
    return std::nullopt;
}

// The draft and the uuid are taken by value because they must live in the coroutine across its
// waits; the get_if pointers below point into that copy. The repository is a reference and has to
// outlive the task.
QCoro::Task<Message> DraftPost::post(ChatRepository &repository, ChatRef chat, Draft draft, QString clientUuid)
{
    if (std::optional<OutgoingMessage> message = outgoingOf(draft, clientUuid))
        co_return co_await repository.postMessage(chat, std::move(*message));
    if (const auto *contact = std::get_if<ContactDraft>(&draft))
        co_return co_await repository.postMessageRequest(ChatRepository::shareContactRequest(chat, contact->contactId, clientUuid));
    if (const auto *location = std::get_if<LocationDraft>(&draft))
        co_return co_await repository.postMessageRequest(
            ChatRepository::shareLocationRequest(chat, location->latitude, location->longitude, location->address, location->placeName, clientUuid));
    // One request per target chat, so that each copy settles (or fails) in its own chat.
    if (const auto *forward = std::get_if<ForwardDraft>(&draft))
        co_return co_await repository.forwardMessageTo(forward->messageId, chat);
    // A poll is the last kind tried, so a draft that matched nothing above ends in the same
    // exception as a poll aimed at a conversation.
    const auto *poll = std::get_if<PollDraft>(&draft);
    if (!poll || !chat.isGroup())
        throw CorvessaException(QStringLiteral("Polls can only be sent to groups"));
    Message sent = co_await repository.postMessageRequest(ChatRepository::pollRequest(chat.id, poll->poll, clientUuid));
    // An answer that leaves the poll out still shows the poll the user composed.
    if (!sent.parts.has<Poll>() && !poll->poll.isEmpty())
        sent.parts.set(Poll::fromJson(poll->poll));
    // Set whatever type the answer carries, so the returned message counts as a poll in either
    // case.
    sent.messageType = QStringLiteral("poll");
    co_return sent;
}

QCoro::Task<std::optional<Message>> DraftPost::find(ChatRepository &repository, ChatRef chat, QString clientUuid)
{
    // One page is read, so none means "not among the newest", not that the service never stored
    // the message. Entries without a positive server id are passed over.
    const QList<Message> newest = co_await repository.getNewestMessagesPage(chat);
    for (const Message &m : newest)
        if (m.id > 0 && m.clientId == clientUuid)
            co_return m;
    co_return std::nullopt;
}
