// The operations on chats and messages: one request each, the answer read where there is one,
// a failure re-thrown with the operation's own words.
#include "features/chats/chat_repository.h"

#include "core/database/local_storage_service.h"
#include "core/logging/log_categories.h"
#include "features/chats/chat_failure.h"
#include "features/chats/conversation_export_text.h"

#include <QDebug>

namespace {

// Builds a path below one conversation: id 5 with "/pin" gives "/conversations/5/pin". The tail
// brings its own leading slash; left out, the path names the conversation itself, as
// `deleteConversation` needs.
QString conversationPath(qint64 id, const char *tail = "")
{
    return QStringLiteral("/conversations/%1").arg(id) + QLatin1String(tail);
}

// The same for groups: id 7 with "/mute" gives "/groups/7/mute".
QString groupPath(qint64 id, const char *tail = "")
{
    return QStringLiteral("/groups/%1").arg(id) + QLatin1String(tail);
}

// Picks the root by the kind of chat, since the id alone does not tell a group from a
// conversation.
QString chatPath(ChatRef chat, const char *tail)
{
    return chat.isGroup() ? groupPath(chat.id, tail) : conversationPath(chat.id, tail);
}

// The record of an answer: its "data" when that is an object, else the body, which must be one.
QJsonObject unwrapRecord(const QJsonValue &body)
{
    // `toObject()` on a list or plain value gives an empty object, so "data" is then Undefined and
    // the check below rejects the body. An object such as `{"data":null,"id":5}` passes and is
    // returned whole.
    const QJsonValue data = body.toObject().value(QStringLiteral("data"));
    if (data.isObject())
        return data.toObject();
    if (!body.isObject())
        throw CorvessaException(QStringLiteral("Unexpected response from the server"));
    return body.toObject();
}

// Stands for "no body" in the calls below. Undefined is a different value from an empty object,
// which `markConversationAsRead` passes.
const QJsonValue kNoBody(QJsonValue::Undefined);

// The body of the service's error answer behind `failure`; empty for a failure without one.
QJsonObject errorAnswer(const std::exception_ptr &failure)
{
    // Rethrowing is how the type behind an `exception_ptr` is found. `failure` must not be null,
    // as rethrowing a null pointer is undefined behaviour.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.body().toObject();
    } catch (...) {
    }
    return {};
}

} // namespace

// The common route for most operations here: it sends the request and turns any exception into a
// `RepositoryException` built from `action` and a description. Code that needs the HTTP status or
// the error body, such as `edit` and `startConversation`, calls `_api` directly to get the
// original exception.
QCoro::Task<ApiResponse> ChatRepository::request(QByteArray method, QString path, QJsonValue body, QString action)
{
    try {
        if (method == "POST")
            co_return co_await _api.post(path, body);
        if (method == "PUT")
            co_return co_await _api.put(path, body);
        if (method == "DELETE")
            co_return co_await _api.del(path, body);
        // Whatever is not POST, PUT or DELETE is sent as a GET, and `body` is then not used.
        co_return co_await _api.get(path);
    } catch (...) {
        throw RepositoryException(action, describeException(std::current_exception()));
    }
}

// `request` plus the reading of the answer as a `Message`. An answer that cannot be read is
// reported with the same `action` as a request that failed.
QCoro::Task<Message> ChatRepository::messageRequest(QByteArray method, QString path, QJsonValue body, QString action)
{
    try {
        const ApiResponse response = co_await request(method, path, body, action);
        co_return Message::fromJson(unwrapRecord(response.data), _urls);
    } catch (const RepositoryException &) {
        throw;
    } catch (...) {
        throw RepositoryException(action, describeException(std::current_exception()));
    }
}

// ---- Chat-list actions ----

QCoro::Task<> ChatRepository::chatListStep(ChatRef chat, QByteArray method, const char *tail, const char *words)
{
    // `words` needs a `%1` for the kind of chat: "pin %1" becomes "pin group" or "pin
    // conversation".
    const QString action = QString::fromLatin1(words).arg(chat.isGroup() ? QStringLiteral("group") : QStringLiteral("conversation"));
    co_await request(method, chatPath(chat, tail), kNoBody, action);
}

// Sends an empty JSON object, where `markGroupAsRead` sends no body. It informs the service only;
// the local mark is set by `markAsReadLocally`.
QCoro::Task<> ChatRepository::markConversationAsRead(qint64 conversationId)
{
    co_await request("POST", conversationPath(conversationId, "/read"), QJsonObject(), QStringLiteral("mark conversation as read"));
}

// Not a coroutine itself: it hands on the task of `chatListStep`, as do the pin and unpin methods.
QCoro::Task<> ChatRepository::markConversationUnread(qint64 conversationId)
{
    return chatListStep(ChatRef::conversation(conversationId), "POST", "/mark-unread", "mark %1 as unread");
}

QCoro::Task<> ChatRepository::archiveConversation(qint64 conversationId)
{
    co_await request("POST", conversationPath(conversationId, "/archive"), kNoBody, QStringLiteral("archive conversation"));
}

// Same path as `archiveConversation`; the method alone, DELETE instead of POST, reverses the
// action. Pin and mute work the same way.
QCoro::Task<> ChatRepository::unarchiveConversation(qint64 conversationId)
{
    co_await request("DELETE", conversationPath(conversationId, "/archive"), kNoBody, QStringLiteral("unarchive conversation"));
}

QCoro::Task<> ChatRepository::pinConversation(qint64 conversationId)
{
    return chatListStep(ChatRef::conversation(conversationId), "POST", "/pin", "pin %1");
}

QCoro::Task<> ChatRepository::unpinConversation(qint64 conversationId)
{
    return chatListStep(ChatRef::conversation(conversationId), "DELETE", "/pin", "unpin %1");
}

// Posts to "/clear" below the conversation, while `deleteConversation` sends DELETE to the
// conversation itself. Neither changes the local cache here.
QCoro::Task<> ChatRepository::clearConversation(qint64 conversationId)
{
    co_await request("POST", conversationPath(conversationId, "/clear"), kNoBody, QStringLiteral("clear conversation"));
}

QCoro::Task<> ChatRepository::deleteConversation(qint64 conversationId)
{
    co_await request("DELETE", conversationPath(conversationId), kNoBody, QStringLiteral("delete conversation"));
}

// Fetches the export and lets `ConversationExportText` turn the answer into text.
QCoro::Task<QString> ChatRepository::exportConversation(qint64 conversationId)
{
    const QString action = QStringLiteral("export conversation");
    const ApiResponse response = co_await request("GET", conversationPath(conversationId, "/export"), kNoBody, action);
    QString text;
    // Covers just the reading of the answer. The request stays outside because its failure already
    // carries the action.
    try {
        text = ConversationExportText::fromAnswer(response.data);
    } catch (const CorvessaException &failure) {
        throw RepositoryException(action, failure.message());
    }
    co_return text;
}

// Returns the id of the conversation with `userId`. It calls `_api` directly because the error
// body is needed for the message.
QCoro::Task<qint64> ChatRepository::startConversation(qint64 userId)
{
    ApiResponse response;
    std::exception_ptr failure;
    try {
        response = co_await _api.startConversation(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The service's own words are the whole failure.
        const QJsonObject answer = errorAnswer(failure);
        // Looks for the text in "message" first, then in "error.message". Going through
        // `toVariant()` also lets a number become text. A failure without an answer, such as a
        // lost connection, leaves it empty and the fixed sentence is used.
        QString message = answer.value(QStringLiteral("message")).toVariant().toString();
        if (message.isEmpty() && answer.value(QStringLiteral("error")).isObject())
            message = answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toVariant().toString();
        throw CorvessaException(message.isEmpty() ? QStringLiteral("Failed to start conversation") : message);
    }
    const QJsonValue data = response.data.toObject().value(QStringLiteral("data"));
    // Takes the id from "data" when that is an object, otherwise from the body itself.
    const QJsonValue id = (data.isObject() ? data : response.data).toObject().value(QStringLiteral("id"));
    // JSON numbers may have fractions, and an id must be whole. For 12.5 `toInteger()` gives its
    // default 0, which differs from 12.5, so the answer is refused; 12 compares equal and passes.
    // A missing id or one sent as a string fails `isDouble()`.
    if (!id.isDouble() || id.toDouble() != double(id.toInteger()))
        throw RepositoryException(QStringLiteral("start conversation"), QStringLiteral("The answer has no conversation id"));
    co_return id.toInteger();
}

QCoro::Task<> ChatRepository::markGroupAsRead(qint64 groupId)
{
    co_await request("POST", groupPath(groupId, "/read"), kNoBody, QStringLiteral("mark group as read"));
}

QCoro::Task<> ChatRepository::markGroupUnread(qint64 groupId)
{
    return chatListStep(ChatRef::group(groupId), "POST", "/mark-unread", "mark %1 as unread");
}

QCoro::Task<> ChatRepository::pinGroup(qint64 groupId)
{
    return chatListStep(ChatRef::group(groupId), "POST", "/pin", "pin %1");
}

QCoro::Task<> ChatRepository::unpinGroup(qint64 groupId)
{
    return chatListStep(ChatRef::group(groupId), "DELETE", "/pin", "unpin %1");
}

// Mutes for a fixed period: 24 hours of 60 minutes make the 1440 sent as "minutes". `unmuteGroup`
// ends it with a DELETE on the same path.
QCoro::Task<> ChatRepository::muteGroup(qint64 groupId)
{
    static constexpr int kOneDayMinutes = 1440;
    const QJsonObject body{{QStringLiteral("minutes"), kOneDayMinutes}};
    co_await request("POST", groupPath(groupId, "/mute"), body, QStringLiteral("mute group"));
}

QCoro::Task<> ChatRepository::unmuteGroup(qint64 groupId)
{
    co_await request("DELETE", groupPath(groupId, "/mute"), kNoBody, QStringLiteral("unmute group"));
}

// Leaving is a DELETE on "/leave" below the group, not on the group itself.
QCoro::Task<> ChatRepository::leaveGroup(qint64 groupId)
{
    co_await request("DELETE", groupPath(groupId, "/leave"), kNoBody, QStringLiteral("leave group"));
}

// ---- Group administration ----

QCoro::Task<GroupSummary> ChatRepository::createGroup(GroupDraft draft)
{
    const QString action = QStringLiteral("create group");
    try {
        // An empty description is passed on as no description, so the two look alike to
        // `_api.createGroup`.
        const std::optional<QString> description =
            draft.description && !draft.description->isEmpty() ? draft.description : std::nullopt;
        const ApiResponse response = co_await _api.createGroup(draft.name, draft.type, description, draft.memberIds, draft.avatarPath);
        // The new group is read inside the `try`, so an unreadable answer is also reported as a
        // failure to create the group.
        co_return GroupSummary::fromJson(unwrapRecord(response.data));
    } catch (...) {
        throw RepositoryException(action, describeException(std::current_exception()));
    }
}

// Here an absent description becomes an empty text, the reverse of `createGroup`. `draft.type` and
// `draft.memberIds` are not sent.
QCoro::Task<> ChatRepository::updateGroup(qint64 groupId, GroupDraft draft)
{
    try {
        co_await _api.updateGroup(groupId, draft.name, draft.description.value_or(QString()), draft.avatarPath);
    } catch (...) {
        throw RepositoryException(QStringLiteral("update group"), describeException(std::current_exception()));
    }
}

// Trims the numbers and drops blank ones: " 123 " and "  " become the single entry "123".
// Duplicates are kept.
QCoro::Task<> ChatRepository::addGroupMembersByPhones(qint64 groupId, QStringList phones)
{
    QJsonArray cleaned;
    for (const QString &phone : std::as_const(phones))
        if (!phone.trimmed().isEmpty())
            cleaned.append(phone.trimmed());
    // Nothing usable is left, so it stops before any request is sent. Called directly, this text
    // reaches the caller without an action in front.
    if (cleaned.isEmpty())
        throw CorvessaException(QStringLiteral("No phone numbers to add"));
    const QJsonObject body{{QStringLiteral("phones"), cleaned}};
    co_await request("POST", groupPath(groupId, "/members"), body, QStringLiteral("add group members"));
}

// The members endpoint is given phone numbers, so each user id is first looked up among the peers
// in the conversation list. That list comes from `getConversations` and may therefore be the
// cached one.
QCoro::Task<> ChatRepository::addGroupMembers(qint64 groupId, QList<qint64> userIds)
{
    try {
        const QList<ConversationSummary> conversations = co_await getConversations();
        QStringList phones;
        for (const qint64 userId : std::as_const(userIds)) {
            const auto peer = std::find_if(conversations.begin(), conversations.end(),
                                           [userId](const ConversationSummary &c) { return c.otherUser.id == userId; });
            // One id without a conversation stops the whole call. The request is sent after the
            // loop, so no member has been added by then.
            if (peer == conversations.end())
                throw CorvessaException(QStringLiteral("User not found in conversations"));
            // A peer without a phone is passed over: of two users where one has a number, that one
            // is sent. If none has, the list is empty and `addGroupMembersByPhones` throws.
            if (peer->otherUser.phone)
                phones.append(*peer->otherUser.phone);
        }
        co_await addGroupMembersByPhones(groupId, phones);
    } catch (...) {
        throw RepositoryException(QStringLiteral("add group members"), describeException(std::current_exception()));
    }
}

// Each `arg` fills the lowest-numbered placeholder left, so the group id must come first: group 7
// and user 42 give "/groups/7/members/42". The promote and demote paths depend on the same order.
QCoro::Task<> ChatRepository::removeGroupMember(qint64 groupId, qint64 userId)
{
    co_await request("DELETE", QStringLiteral("/groups/%1/members/%2").arg(groupId).arg(userId), kNoBody, QStringLiteral("remove member"));
}

QCoro::Task<> ChatRepository::promoteGroupAdmin(qint64 groupId, qint64 userId)
{
    co_await request("POST", QStringLiteral("/groups/%1/members/%2/promote").arg(groupId).arg(userId), kNoBody, QStringLiteral("promote admin"));
}

QCoro::Task<> ChatRepository::demoteGroupAdmin(qint64 groupId, qint64 userId)
{
    co_await request("POST", QStringLiteral("/groups/%1/members/%2/demote").arg(groupId).arg(userId), kNoBody, QStringLiteral("demote admin"));
}

// ---- Message actions ----

QCoro::Task<Message> ChatRepository::edit(QString path, QString body, QString action)
{
    std::exception_ptr failure;
    try {
        const QJsonObject edited{{QStringLiteral("body"), body}};
        const ApiResponse response = co_await _api.put(path, edited);
        co_return Message::fromJson(unwrapRecord(response.data), _urls);
    } catch (...) {
        failure = std::current_exception();
    }
    // A refused text is the user's to fix: the service's words, without a prefix.
    if (ChatFailure::httpStatus(failure) == 422) {
        // The service's "message" is used when it is a non-empty string; otherwise the fixed
        // sentence stands in.
        const QString message = errorAnswer(failure).value(QStringLiteral("message")).toString();
        throw CorvessaException(message.isEmpty() ? QStringLiteral("Could not edit message (text may be too long or invalid).") : message);
    }
    // Every other failure, including an answer that is not a message record, gets the action's
    // words.
    throw RepositoryException(action, describeException(failure));
}

QCoro::Task<Message> ChatRepository::editMessage(qint64 messageId, QString body)
{
    co_return co_await edit(QStringLiteral("/messages/%1").arg(messageId), body, QStringLiteral("edit message"));
}

// Differs from `editMessage` in the path root, since group messages have their own endpoint.
QCoro::Task<Message> ChatRepository::editGroupMessage(qint64 messageId, QString body)
{
    co_return co_await edit(QStringLiteral("/group-messages/%1").arg(messageId), body, QStringLiteral("edit group message"));
}

QCoro::Task<> ChatRepository::deleteMessage(ChatRef chat, qint64 messageId, bool forEveryone)
{
    // Server message ids are numbered apart per kind: the cache step names the chat, so deleting
    // group message 55 never touches conversation message 55.
    const QString path = (chat.isGroup() ? QStringLiteral("/group-messages/%1?delete_for=%2") : QStringLiteral("/messages/%1?delete_for=%2"))
                             .arg(messageId)
                             .arg(forEveryone ? QStringLiteral("everyone") : QStringLiteral("me"));
    try {
        // The service goes first: if it refuses, the exception skips the cache step and the
        // message stays in the local store.
        co_await _api.del(path);
        co_await _storage.applyMessageDeletion(chat, messageId, forEveryone);
    } catch (...) {
        throw RepositoryException(QStringLiteral("delete message"), describeException(std::current_exception()));
    }
}

// The flag selects the endpoint and must match the message, because the same id can exist in both
// kinds.
QCoro::Task<> ChatRepository::reactToMessage(qint64 messageId, QString emoji, bool isGroupMessage)
{
    const QString path = (isGroupMessage ? QStringLiteral("/group-messages/%1/react") : QStringLiteral("/messages/%1/react")).arg(messageId);
    const QJsonObject body{{QStringLiteral("emoji"), emoji}};
    co_await request("POST", path, body, QStringLiteral("react to message"));
}

// `targets` is sent as given; the caller builds its entries.
QCoro::Task<> ChatRepository::forwardMessage(qint64 messageId, QJsonArray targets)
{
    const QJsonObject body{{QStringLiteral("targets"), targets}};
    co_await request("POST", QStringLiteral("/messages/%1/forward").arg(messageId), body,
                     QStringLiteral("forward message"));
}

// Reports a failure as `false` and a debug log line, so callers need no handler for a failed
// request. `true` means the post completed without an exception.
QCoro::Task<bool> ChatRepository::markViewOnceOpened(qint64 messageId)
{
    try {
        co_await _api.post(QStringLiteral("/messages/%1/view-once").arg(messageId), QJsonObject());
        co_return true;
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Failed to mark view-once as opened: ") + describeException(std::current_exception());
    }
    co_return false;
}

// Calls `_api` directly, as do the three pin methods after it, so a failure arrives as it was
// raised, without the action wording `request` adds.
QCoro::Task<> ChatRepository::pinMessageInConversation(qint64 conversationId, qint64 messageId)
{
    const QJsonObject body{{QStringLiteral("message_id"), messageId}};
    co_await _api.post(conversationPath(conversationId, "/pinned-message"), body);
}

// Takes no message id: the path names the conversation's pinned message as such.
QCoro::Task<> ChatRepository::unpinMessageInConversation(qint64 conversationId)
{
    co_await _api.del(conversationPath(conversationId, "/pinned-message"));
}

QCoro::Task<> ChatRepository::pinMessageInGroup(qint64 groupId, qint64 messageId)
{
    co_await _api.post(QStringLiteral("/groups/%1/messages/%2/pin").arg(groupId).arg(messageId));
}

// The path has no message id either, although `pinMessageInGroup` puts one in its own: group 7
// gives "/groups/7/messages/pin".
QCoro::Task<> ChatRepository::unpinMessageInGroup(qint64 groupId)
{
    co_await _api.del(groupPath(groupId, "/messages/pin"));
}

// Returns the answer's "data" object for the caller to read. When it is missing or not an object
// the result is an empty object, not an exception, so check for that.
QCoro::Task<QJsonObject> ChatRepository::replyPrivatelyToGroupMessage(qint64 groupId, qint64 messageId)
{
    const ApiResponse response = co_await request("POST", QStringLiteral("/groups/%1/messages/%2/reply-private").arg(groupId).arg(messageId), kNoBody,
                                                  QStringLiteral("reply privately"));
    co_return response.data.toObject().value(QStringLiteral("data")).toObject();
}

// ---- Shared items, polls and indicators ----

namespace {

// The two optional texts get a key only when they are set, so an absent one is left out instead of
// sent as null. A set but empty text is still sent.
QJsonObject locationBody(double latitude, double longitude, const std::optional<QString> &address, const std::optional<QString> &placeName)
{
    QJsonObject body{{QStringLiteral("latitude"), latitude}, {QStringLiteral("longitude"), longitude}};
    if (address)
        body.insert(QStringLiteral("address"), *address);
    if (placeName)
        body.insert(QStringLiteral("place_name"), *placeName);
    return body;
}

} // namespace

// The answer is read as the `Message` that was created, so the caller can use it without fetching
// again. The other share methods do the same through `messageRequest`.
QCoro::Task<Message> ChatRepository::shareContactInConversation(qint64 conversationId, qint64 contactId)
{
    const QJsonObject body{{QStringLiteral("contact_id"), contactId}};
    co_return co_await messageRequest("POST", conversationPath(conversationId, "/share-contact"), body,
                                      QStringLiteral("share contact"));
}

QCoro::Task<Message> ChatRepository::shareContactInGroup(qint64 groupId, qint64 contactId)
{
    const QJsonObject body{{QStringLiteral("contact_id"), contactId}};
    co_return co_await messageRequest("POST", groupPath(groupId, "/share-contact"), body,
                                      QStringLiteral("share contact"));
}

QCoro::Task<Message> ChatRepository::shareLocationInConversation(qint64 conversationId, double latitude, double longitude, std::optional<QString> address,
                                                                 std::optional<QString> placeName)
{
    co_return co_await messageRequest("POST", conversationPath(conversationId, "/share-location"), locationBody(latitude, longitude, address, placeName),
                                      QStringLiteral("share location"));
}

QCoro::Task<Message> ChatRepository::shareLocationInGroup(qint64 groupId, double latitude, double longitude, std::optional<QString> address,
                                                          std::optional<QString> placeName)
{
    co_return co_await messageRequest("POST", groupPath(groupId, "/share-location"), locationBody(latitude, longitude, address, placeName),
                                      QStringLiteral("share location"));
}

// Posts the caller's poll object and returns the message if the answer holds one. A failed request
// reaches the caller unwrapped.
QCoro::Task<std::optional<Message>> ChatRepository::sendPollToGroup(qint64 groupId, QJsonObject poll, QString clientId)
{
    // Added to this method's own copy of `poll`, replacing any "client_id" already there. An empty
    // id leaves the object as it came.
    if (!clientId.isEmpty())
        poll.insert(QStringLiteral("client_id"), clientId);
    const ApiResponse response = co_await _api.post(groupPath(groupId, "/polls"), poll);
    const QJsonValue data = response.data.toObject().value(QStringLiteral("data"));
    // The request itself succeeded here; `nullopt` says that the answer carried no message record,
    // not that sending failed.
    if (!data.isObject())
        co_return std::nullopt;
    co_return Message::fromJson(data.toObject(), _urls);
}

// On is a POST with `onBody`, off is a DELETE on the same path without a body.
QCoro::Task<> ChatRepository::switchIndicator(bool on, QString path, QJsonValue onBody, QString action)
{
    if (on)
        co_await request("POST", path, onBody, action);
    else
        co_await request("DELETE", path, kNoBody, action);
}

QCoro::Task<> ChatRepository::sendTypingIndicator(qint64 conversationId, bool typing)
{
    // Fixed at true because the body is used only when switching on; switching off is expressed by
    // the DELETE.
    const QJsonObject body{{QStringLiteral("is_typing"), true}};
    co_await switchIndicator(typing, conversationPath(conversationId, "/typing"), body, QStringLiteral("send typing indicator"));
}

QCoro::Task<> ChatRepository::sendRecordingIndicator(qint64 conversationId, bool recording)
{
    const QJsonObject body{{QStringLiteral("is_recording"), true}};
    co_await switchIndicator(recording, conversationPath(conversationId, "/recording"), body, QStringLiteral("send recording indicator"));
}

// Unlike the other indicators, this one posts in both cases and carries the state in "is_typing",
// so it does not go through `switchIndicator`.
QCoro::Task<> ChatRepository::sendGroupTypingIndicator(qint64 groupId, bool typing)
{
    const QJsonObject body{{QStringLiteral("is_typing"), typing}};
    co_await request("POST", groupPath(groupId, "/typing"), body, QStringLiteral("send group typing indicator"));
}

// Needs no body even when switching on: the method alone carries the state.
QCoro::Task<> ChatRepository::sendGroupRecordingIndicator(qint64 groupId, bool recording)
{
    co_await switchIndicator(recording, groupPath(groupId, "/recording"), kNoBody, QStringLiteral("send group recording indicator"));
}
