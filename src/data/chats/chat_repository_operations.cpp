// The operations on chats and messages: one request each, the answer read where there is one,
// a failure re-thrown with the operation's own words.
#include "data/chats/chat_repository.h"

#include "core/database/local_storage_service.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "data/chats/answer_without_message.h"
#include "data/chats/chat_failure.h"
#include "data/chats/conversation_export_text.h"

#include <QDebug>

namespace {

// The tail is appended as is and brings its own slash: conversationPath(7, "/clear") gives
// "/conversations/7/clear". Without a tail the path names the conversation itself, which is what
// deleteConversation sends its DELETE to.
QString conversationPath(qint64 id, const char *tail = "")
{
    return QStringLiteral("/conversations/%1").arg(id) + QLatin1String(tail);
}

QString groupPath(qint64 id, const char *tail = "")
{
    return QStringLiteral("/groups/%1").arg(id) + QLatin1String(tail);
}

// Fits the endpoints whose tail is spelled alike for both kinds, such as "/read" or "/pin". Where
// the kinds differ, the caller has to choose the tail itself, as unpinMessageRequest does.
QString chatPath(ChatRef chat, const char *tail = "")
{
    return chat.isGroup() ? groupPath(chat.id, tail) : conversationPath(chat.id, tail);
}

// "/messages/<id>" or, for a group's message, "/group-messages/<id>".
QString messagePath(MessageKey message, const char *tail = "")
{
    return (message.chat.isGroup() ? QStringLiteral("/group-messages/%1") : QStringLiteral("/messages/%1")).arg(message.id) + QLatin1String(tail);
}

// The chat's kind in a failure's words: `words` with "%1" standing for "conversation" or "group".
QString actionFor(ChatRef chat, const char *words)
{
    return QString::fromLatin1(words).arg(chat.isGroup() ? QStringLiteral("group") : QStringLiteral("conversation"));
}

// The record of an answer: its "data" when that is an object, else the body, which must be one.
QJsonObject unwrapRecord(const QJsonValue &body)
{
    // toObject() on a body that is no object gives an empty object, so this lookup cannot fail and
    // the check of the body can wait. A "data" that is a list or null does not count as a record:
    // {"data":[1]} returns the whole body.
    const QJsonValue data = body.toObject().value(QStringLiteral("data"));
    if (data.isObject())
        return data.toObject();
    if (!body.isObject())
        throw CorvessaException(QStringLiteral("Unexpected response from the server"));
    return body.toObject();
}

// Undefined marks "no body" and is distinct from the empty object, which is a body of its own;
// markReadRequest depends on that difference.
const QJsonValue kNoBody(QJsonValue::Undefined);

// ---- The request of each behaviour, per kind of chat ----

ChatRequest markReadRequest(ChatRef chat)
{
    // The conversation endpoint takes an empty object; the group one no body at all.
    return {"POST", chatPath(chat, "/read"), chat.isGroup() ? kNoBody : QJsonValue(QJsonObject()), actionFor(chat, "mark %1 as read")};
}

ChatRequest markUnreadRequest(ChatRef chat)
{
    return {"POST", chatPath(chat, "/mark-unread"), kNoBody, actionFor(chat, "mark %1 as unread")};
}

ChatRequest pinRequest(ChatRef chat, bool pinned)
{
    // Both directions share one path and only the method tells them apart: group 5 is pinned with
    // POST /groups/5/pin and unpinned with DELETE on the same path.
    return {pinned ? "POST" : "DELETE", chatPath(chat, "/pin"), kNoBody, actionFor(chat, pinned ? "pin %1" : "unpin %1")};
}

// None for a kind the service cannot mute.
std::optional<ChatRequest> muteRequest(ChatRef chat, bool muted)
{
    static constexpr int kOneDayMinutes = 1440;
    // An empty result means that nothing may be sent. mute() turns it into a failure before the
    // network is touched, so it must test the optional before using it.
    if (!chat.isGroup())
        return std::nullopt;
    if (!muted)
        return ChatRequest{"DELETE", chatPath(chat, "/mute"), kNoBody, actionFor(chat, "unmute %1")};
    // Muting always sends a length, here 1440 minutes, which is 24 hours of 60 minutes. Unmuting
    // above needs no body.
    return ChatRequest{"POST", chatPath(chat, "/mute"), QJsonObject{{QStringLiteral("minutes"), kOneDayMinutes}}, actionFor(chat, "mute %1")};
}

// None for a kind the service cannot archive.
std::optional<ChatRequest> archiveRequest(ChatRef chat, bool archived)
{
    // The reverse of muteRequest: here the group is the kind without a request, and archive() has
    // to test for it.
    if (chat.isGroup())
        return std::nullopt;
    return ChatRequest{archived ? "POST" : "DELETE", chatPath(chat, "/archive"), kNoBody, actionFor(chat, archived ? "archive %1" : "unarchive %1")};
}

ChatRequest activityRequest(ChatRef chat, ChatRepository::Activity activity, bool on)
{
    const bool typing = activity == ChatRepository::Activity::Typing;
    const QString path = chatPath(chat, typing ? "/typing" : "/recording");
    // The group word carries its own trailing space, so the conversation form has no gap: "send
    // group typing indicator" against "send typing indicator".
    const QString action = QStringLiteral("send %1%2 indicator")
                               .arg(chat.isGroup() ? QStringLiteral("group ") : QString(), typing ? QStringLiteral("typing") : QStringLiteral("recording"));
    // A group's typing flag is posted both ways; every other indicator goes off with a DELETE.
    if (chat.isGroup() && typing)
        return {"POST", path, QJsonObject{{QStringLiteral("is_typing"), on}}, action};
    // A group's typing flag has already returned above, so this covers both conversation
    // indicators and a group's recording: switching that off for group 5 is DELETE
    // /groups/5/recording.
    if (!on)
        return {"DELETE", path, kNoBody, action};
    // Only the conversation endpoints want the flag in the body.
    const QJsonValue body = chat.isGroup() ? kNoBody : QJsonValue(QJsonObject{{typing ? QStringLiteral("is_typing") : QStringLiteral("is_recording"), true}});
    // Only switching on reaches this point, which is why the flag in the body can be the constant
    // true.
    return {"POST", path, body, action};
}

// A group names the message in the path, a conversation names it in the body as message_id. No
// action words are filled in, because pinMessage sends this through perform(), which does not read
// them.
ChatRequest pinMessageRequest(MessageKey message)
{
    if (message.chat.isGroup())
        return {"POST", QStringLiteral("/groups/%1/messages/%2/pin").arg(message.chat.id).arg(message.id)};
    return {"POST", chatPath(message.chat, "/pinned-message"), QJsonObject{{QStringLiteral("message_id"), message.id}}};
}

// Takes the chat alone: neither endpoint is told which message to unpin. The tails differ per
// kind, so chatPath gets the one that fits.
ChatRequest unpinMessageRequest(ChatRef chat)
{
    return {"DELETE", chatPath(chat, chat.isGroup() ? "/messages/pin" : "/pinned-message")};
}

// The body of the service's error answer behind `failure`; empty for a failure without one.
QJsonObject errorAnswer(const std::exception_ptr &failure)
{
    // An exception_ptr shows its type only when rethrown. Anything that is not an ApiException is
    // swallowed here and ends as the empty object, so callers can look up keys without a check of
    // their own.
    try {
        // The pointer must not be null, since rethrowing a null one is undefined behaviour. Both
        // callers pass an exception they have just caught.
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        // An error body that is no object, such as plain text, also becomes the empty object.
        return e.body().toObject();
    } catch (...) {
    }
    return {};
}

} // namespace

// Sends the request and lets a failure through with its original type, for callers that need more
// than its text. The request is taken by value so that path and body live in the coroutine's frame
// while it is suspended.
QCoro::Task<ApiResponse> ChatRepository::perform(ChatRequest r)
{
    if (r.method == "POST")
        co_return co_await _api.post(r.path, r.body);
    if (r.method == "PUT")
        co_return co_await _api.put(r.path, r.body);
    if (r.method == "DELETE")
        co_return co_await _api.del(r.path, r.body);
    // Any method other than the three above ends up as a GET, and its body is dropped.
    co_return co_await _api.get(r.path);
}

// Does what perform() does, but every failure leaves as a RepositoryException with the action's
// words. The status and body of an ApiException can no longer be read from it, so edit() and
// startConversation() call _api themselves.
QCoro::Task<ApiResponse> ChatRepository::request(ChatRequest r)
{
    try {
        // The await has to stand inside the try: returning the task without awaiting it would let
        // a later failure pass the handler by.
        co_return co_await perform(r);
    } catch (...) {
        throw RepositoryException(r.action, describeException(std::current_exception()));
    }
}

// Not a coroutine itself: it moves the parts into a ChatRequest and returns the other overload's
// task, whose frame then owns them.
QCoro::Task<ApiResponse> ChatRepository::request(QByteArray method, QString path, QJsonValue body, QString action)
{
    return request(ChatRequest{std::move(method), std::move(path), std::move(body), std::move(action)});
}

// ---- Chat-list actions ----

QCoro::Task<> ChatRepository::markRead(ChatRef chat)
{
    const ChatRequest r = markReadRequest(chat);
    // The answer is not read; returning without an exception is the whole success. The other list
    // actions work the same way.
    co_await request(r);
}

QCoro::Task<> ChatRepository::markUnread(ChatRef chat)
{
    const ChatRequest r = markUnreadRequest(chat);
    co_await request(r);
}

QCoro::Task<> ChatRepository::pin(ChatRef chat, bool pinned)
{
    const ChatRequest r = pinRequest(chat, pinned);
    co_await request(r);
}

QCoro::Task<> ChatRepository::mute(ChatRef chat, bool muted)
{
    const std::optional<ChatRequest> r = muteRequest(chat, muted);
    // Worded like a refusal by the service, so callers handle one kind of failure: for a
    // conversation the action reads "mute conversation", with the reason beside it.
    if (!r)
        throw RepositoryException(actionFor(chat, muted ? "mute %1" : "unmute %1"), QStringLiteral("Only groups can be muted"));
    co_await request(*r);
}

QCoro::Task<> ChatRepository::archive(ChatRef chat, bool archived)
{
    const std::optional<ChatRequest> r = archiveRequest(chat, archived);
    // As in mute(), the unsupported kind fails here and no request goes out.
    if (!r)
        throw RepositoryException(actionFor(chat, archived ? "archive %1" : "unarchive %1"), QStringLiteral("Only conversations can be archived"));
    co_await request(*r);
}

QCoro::Task<> ChatRepository::clearConversation(qint64 conversationId)
{
    co_await request("POST", conversationPath(conversationId, "/clear"), kNoBody, QStringLiteral("clear conversation"));
}

QCoro::Task<> ChatRepository::deleteConversation(qint64 conversationId)
{
    co_await request("DELETE", conversationPath(conversationId), kNoBody, QStringLiteral("delete conversation"));
}

QCoro::Task<QString> ChatRepository::exportConversation(qint64 conversationId)
{
    // Shared by the two ways to fail, the request and the reading of its answer, so both carry the
    // same words.
    const QString action = QStringLiteral("export conversation");
    const ApiResponse response = co_await request("GET", conversationPath(conversationId, "/export"), kNoBody, action);
    QString text;
    // Only the reading is inside this try. A failed request has already been wrapped by request()
    // and would otherwise be wrapped a second time.
    try {
        text = ConversationExportText::fromAnswer(response.data);
    } catch (const CorvessaException &failure) {
        throw RepositoryException(action, failure.message());
    }
    co_return text;
}

QCoro::Task<qint64> ChatRepository::startConversation(qint64 userId)
{
    ApiResponse response;
    std::exception_ptr failure;
    // Calls _api directly and keeps the exception as it came, because errorAnswer below needs the
    // original ApiException to find the service's message.
    try {
        response = co_await _api.startConversation(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The service's own words are the whole failure.
        const QJsonObject answer = errorAnswer(failure);
        // Going through QVariant also turns a number into text, where QJsonValue::toString would
        // give an empty string. The message is looked for at the top first, then inside "error":
        // {"error":{"message":"Blocked"}} yields "Blocked". When both are empty, as after a
        // failure without an answer body, the fixed sentence is used.
        QString message = answer.value(QStringLiteral("message")).toVariant().toString();
        if (message.isEmpty() && answer.value(QStringLiteral("error")).isObject())
            message = answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toVariant().toString();
        throw CorvessaException(message.isEmpty() ? QStringLiteral("Failed to start conversation") : message);
    }
    const QJsonValue data = response.data.toObject().value(QStringLiteral("data"));
    // The id may stand inside "data" or at the top: {"data":{"id":12}} and {"id":12} both give 12.
    const QJsonValue id = (data.isObject() ? data : response.data).toObject().value(QStringLiteral("id"));
    // toInteger() returns 0 for a number that is not whole, so 12.5 compares unequal and is
    // refused. An id sent as the string "12" is refused by the first test.
    if (!id.isDouble() || id.toDouble() != double(id.toInteger()))
        throw RepositoryException(QStringLiteral("start conversation"), QStringLiteral("The answer has no conversation id"));
    co_return id.toInteger();
}

QCoro::Task<> ChatRepository::leaveGroup(qint64 groupId)
{
    co_await request("DELETE", groupPath(groupId, "/leave"), kNoBody, QStringLiteral("leave group"));
}

// ---- Group administration ----

QCoro::Task<GroupSummary> ChatRepository::createGroup(GroupDraft draft)
{
    const QString action = QStringLiteral("create group");
    try {
        // An empty description is treated like a missing one, so the API call gets either real
        // text or nothing.
        const std::optional<QString> description =
            draft.description && !draft.description->isEmpty() ? draft.description : std::nullopt;
        const ApiResponse response = co_await _api.createGroup(draft.name, draft.type, description, draft.memberIds, draft.avatarPath);
        // Read inside the try, so an answer that is no usable group also fails with the words
        // "create group".
        co_return GroupSummary::fromJson(unwrapRecord(response.data));
    } catch (...) {
        throw RepositoryException(action, describeException(std::current_exception()));
    }
}

QCoro::Task<> ChatRepository::updateGroup(qint64 groupId, GroupDraft draft)
{
    try {
        // Unlike createGroup, a missing description is passed on as the empty string. The draft's
        // type and member ids play no part in an update.
        co_await _api.updateGroup(groupId, draft.name, draft.description.value_or(QString()), draft.avatarPath);
    } catch (...) {
        throw RepositoryException(QStringLiteral("update group"), describeException(std::current_exception()));
    }
}

QCoro::Task<> ChatRepository::addGroupMembersByPhones(qint64 groupId, QStringList phones)
{
    QJsonArray cleaned;
    // Numbers are trimmed and blank entries dropped, so " 123 " and "  " leave just "123".
    // Repeated numbers are sent as often as they were given.
    for (const QString &phone : std::as_const(phones))
        if (!phone.trimmed().isEmpty())
            cleaned.append(phone.trimmed());
    // Checked before the request, so a list of blanks never reaches the service. This failure
    // carries no action words; addGroupMembers adds them when the call came through it.
    if (cleaned.isEmpty())
        throw CorvessaException(QStringLiteral("No phone numbers to add"));
    const QJsonObject body{{QStringLiteral("phones"), cleaned}};
    co_await request("POST", groupPath(groupId, "/members"), body, QStringLiteral("add group members"));
}

// The request for new members takes phone numbers, so each user id is first looked up as the other
// side of an existing conversation. Someone without a conversation cannot be added this way.
QCoro::Task<> ChatRepository::addGroupMembers(qint64 groupId, QList<qint64> userIds)
{
    try {
        const QList<ConversationSummary> conversations = co_await getConversations();
        QStringList phones;
        for (const qint64 userId : std::as_const(userIds)) {
            const auto peer = std::find_if(conversations.begin(), conversations.end(),
                                           [userId](const ConversationSummary &c) { return c.otherUser.id == userId; });
            // One unknown id ends the whole call. Nothing has been sent by then, so no part of the
            // list has been added.
            if (peer == conversations.end())
                throw CorvessaException(QStringLiteral("User not found in conversations"));
            // A peer without a phone is passed over: of users 3 and 4, where only 3 has a number,
            // just 3 is sent. If none has one, the list stays empty and addGroupMembersByPhones
            // throws.
            if (peer->otherUser.phone)
                phones.append(*peer->otherUser.phone);
        }
        co_await addGroupMembersByPhones(groupId, phones);
    } catch (...) {
        throw RepositoryException(QStringLiteral("add group members"), describeException(std::current_exception()));
    }
}

QCoro::Task<> ChatRepository::removeGroupMember(qint64 groupId, qint64 userId)
{
    // Each arg() fills the lowest marker left, so the group must come before the user: group 5 and
    // user 9 give "/groups/5/members/9".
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

QCoro::Task<Message> ChatRepository::edit(MessageKey message, QString body)
{
    const QString action = message.chat.isGroup() ? QStringLiteral("edit group message") : QStringLiteral("edit message");
    std::exception_ptr failure;
    // Goes to _api and not through request(), since the status and the body of the original
    // exception are still needed after the catch.
    try {
        const QJsonObject edited{{QStringLiteral("body"), body}};
        const ApiResponse response = co_await _api.put(messagePath(message), edited);
        co_return Message::fromJson(unwrapRecord(response.data), _urls);
    } catch (...) {
        failure = std::current_exception();
    }
    // A refused text is the user's to fix: the service's words, without a prefix.
    if (ChatFailure::httpStatus(failure) == 422) {
        // A message that is missing or not a string gives an empty text here, and the fixed
        // sentence takes its place.
        const QString refusal = errorAnswer(failure).value(QStringLiteral("message")).toString();
        throw CorvessaException(refusal.isEmpty() ? QStringLiteral("Could not edit message (text may be too long or invalid).") : refusal);
    }
    // Everything else arrives here with the action in front, including an accepted edit whose
    // answer could not be read as a message.
    throw RepositoryException(action, describeException(failure));
}

QCoro::Task<> ChatRepository::deleteMessage(MessageKey message, DeleteScope scope)
{
    // Server message ids are numbered apart per kind: the cache step names the chat, so deleting
    // group message 55 never touches conversation message 55.
    const bool forEveryone = scope == DeleteScope::Everyone;
    // The scope travels in the query and not in a body: "/messages/55?delete_for=me", or
    // "/group-messages/55?delete_for=everyone" for a group.
    const QString path = messagePath(message) + QStringLiteral("?delete_for=") + (forEveryone ? QStringLiteral("everyone") : QStringLiteral("me"));
    try {
        // The service comes first: if it refuses, the exception skips the cache step and the local
        // copy stays as it was.
        co_await _api.del(path);
        co_await _storage.applyMessageDeletion(message.chat, message.id, forEveryone);
    } catch (...) {
        throw RepositoryException(QStringLiteral("delete message"), describeException(std::current_exception()));
    }
}

QCoro::Task<> ChatRepository::react(MessageKey message, QString emoji)
{
    const QJsonObject body{{QStringLiteral("emoji"), emoji}};
    co_await request("POST", messagePath(message, "/react"), body, QStringLiteral("react to message"));
}

QCoro::Task<> ChatRepository::pinMessage(MessageKey message)
{
    const ChatRequest r = pinMessageRequest(message);
    // Sent with perform(), so the caller receives the original failure and not a
    // RepositoryException. unpinMessage does the same.
    co_await perform(r);
}

QCoro::Task<> ChatRepository::unpinMessage(ChatRef chat)
{
    const ChatRequest r = unpinMessageRequest(chat);
    co_await perform(r);
}

QCoro::Task<> ChatRepository::forwardMessage(qint64 messageId, QJsonArray targets)
{
    const QJsonObject body{{QStringLiteral("targets"), targets}};
    co_await request("POST", QStringLiteral("/messages/%1/forward").arg(messageId), body,
                     QStringLiteral("forward message"));
}

QCoro::Task<Message> ChatRepository::forwardMessageTo(qint64 messageId, ChatRef target)
{
    QJsonObject to;
    // Each target names its kind because ids alone do not tell a group from a conversation: group
    // 5 is {"type":"group","id":5}.
    to.insert(QStringLiteral("type"), target.isGroup() ? QStringLiteral("group") : QStringLiteral("conversation"));
    to.insert(QStringLiteral("id"), target.id);
    QJsonArray targets;
    targets.append(to);
    QJsonObject body;
    body.insert(QStringLiteral("targets"), targets);
    // The failure stays as the service gave it: the sender tells a refusal from a blip by it.
    ChatRequest forward{"POST", QStringLiteral("/messages/%1/forward").arg(messageId), body, QStringLiteral("forward message")};
    const ApiResponse response = co_await perform(std::move(forward));
    // The answer lists the copies, one per target.
    const QJsonArray copies = response.data.toObject().value(QStringLiteral("data")).toArray();
    // toArray() gives an empty list when "data" is missing or no list, so this one test covers
    // those cases too. Only the first copy is read, as only one target was sent.
    if (copies.isEmpty() || !copies.first().isObject())
        throw CorvessaException(QStringLiteral("Unexpected response from the server"));
    co_return Message::fromJson(copies.first().toObject(), _urls);
}

// A failed request is logged and answered with false, not thrown, so the caller has to look at the
// result to learn of it.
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

QCoro::Task<QJsonObject> ChatRepository::replyPrivatelyToGroupMessage(qint64 groupId, qint64 messageId)
{
    const ApiResponse response = co_await request("POST", QStringLiteral("/groups/%1/messages/%2/reply-private").arg(groupId).arg(messageId), kNoBody,
                                                  QStringLiteral("reply privately"));
    // A missing "data" gives an empty object and no exception, unlike unwrapRecord, so the caller
    // has to allow for absent keys.
    co_return response.data.toObject().value(QStringLiteral("data")).toObject();
}

// ---- Shared items, polls and indicators ----

namespace {

// An absent address or place name leaves its key out and does not send null. A value that is
// present but empty is still sent.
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

// Only builds the request and sends nothing, as do the location and poll builders below. An empty
// client uuid leaves the key out of the body.
ChatRequest ChatRepository::shareContactRequest(ChatRef chat, qint64 contactId, const QString &clientUuid)
{
    QJsonObject body{{QStringLiteral("contact_id"), contactId}};
    if (!clientUuid.isEmpty())
        body.insert(QStringLiteral("client_uuid"), clientUuid);
    return {"POST", chatPath(chat, "/share-contact"), body, QStringLiteral("share contact")};
}

ChatRequest ChatRepository::shareLocationRequest(ChatRef chat, double latitude, double longitude, const std::optional<QString> &address,
                                                 const std::optional<QString> &placeName, const QString &clientUuid)
{
    QJsonObject body = locationBody(latitude, longitude, address, placeName);
    if (!clientUuid.isEmpty())
        body.insert(QStringLiteral("client_uuid"), clientUuid);
    return {"POST", chatPath(chat, "/share-location"), body, QStringLiteral("share location")};
}

// The uuid goes under "client_id" here, not "client_uuid" as for contacts and locations. The poll
// is taken by value, so the insertion does not show in the caller's object, and it replaces a
// client_id already there.
ChatRequest ChatRepository::pollRequest(qint64 groupId, QJsonObject poll, const QString &clientUuid)
{
    if (!clientUuid.isEmpty())
        poll.insert(QStringLiteral("client_id"), clientUuid);
    return {"POST", groupPath(groupId, "/polls"), poll, QStringLiteral("send poll")};
}

QCoro::Task<Message> ChatRepository::postMessageRequest(ChatRequest request)
{
    // The request is copied and not moved, because its path is still needed for the log line
    // below. perform() leaves the failure of the sending itself unchanged for the caller.
    const ApiResponse response = co_await perform(request);
    const QJsonObject record = unwrapRecord(response.data);
    // Stays empty both for an empty record, such as {"data":{}}, and for one the reader refuses.
    // Both then end in the same AnswerWithoutMessageException, which keeps an accepted request
    // with an unusable answer apart from a failed one.
    std::optional<Message> made;
    if (!record.isEmpty()) {
        try {
            made = Message::fromJson(record, _urls);
        } catch (const JsonFormatException &error) {
            // The reader's words are for the log; the user learns only that it failed.
            qCDebug(lcChats).noquote() << QStringLiteral("The answer to %1 is not a message: ").arg(request.path) + error.message();
        }
    }
    if (!made)
        throw AnswerWithoutMessageException();
    co_return *made;
}

QCoro::Task<> ChatRepository::setActivity(ChatRef chat, Activity activity, bool on)
{
    const ChatRequest r = activityRequest(chat, activity, on);
    co_await request(r);
}
