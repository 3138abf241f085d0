// Conversations, messages, groups and channels, contacts, labels, quick replies, search, sync
// and bots. Each operation only builds its request; callers unwrap the response.
#include "core/api/api_service.h"
#include "core/api/api_path.h"

#include <QHttpMultiPart>

namespace {

// Gives the `delete_for` value used by both deleteMessage() and deleteGroupMessage(): true becomes
// "everyone", false becomes "me". Both words are plain ASCII letters, so the callers can append
// them to a URL without percent-encoding.
QString deleteFor(bool forEveryone)
{
    return forEveryone ? QStringLiteral("everyone") : QStringLiteral("me");
}

} // namespace

// ---- One-to-one conversations ----

QCoro::Task<ApiResponse> ApiService::startConversation(qint64 userId)
{
    // Takes the other user's id, not a conversation id; the conversation-specific calls below need
    // the id of the conversation itself.
    return sendFields("POST", QStringLiteral("/conversations/start"), {{QStringLiteral("user_id"), userId}});
}

QCoro::Task<ApiResponse> ApiService::getArchivedConversations()
{
    return get(QStringLiteral("/conversations/archived"));
}

QCoro::Task<ApiResponse> ApiService::markConversationRead(qint64 conversationId)
{
    return post(apiPath("/conversations/%1/read", conversationId));
}

QCoro::Task<ApiResponse> ApiService::markConversationUnread(qint64 conversationId)
{
    return post(apiPath("/conversations/%1/mark-unread", conversationId));
}

QCoro::Task<ApiResponse> ApiService::archiveConversation(qint64 conversationId)
{
    return post(apiPath("/conversations/%1/archive", conversationId));
}

QCoro::Task<ApiResponse> ApiService::unarchiveConversation(qint64 conversationId)
{
    // Same path as archiveConversation(): only the verb tells setting from undoing, so a change to
    // the path has to be made in both.
    return del(apiPath("/conversations/%1/archive", conversationId));
}

QCoro::Task<ApiResponse> ApiService::pinConversation(qint64 conversationId)
{
    return post(apiPath("/conversations/%1/pin", conversationId));
}

QCoro::Task<ApiResponse> ApiService::unpinConversation(qint64 conversationId)
{
    // Undoes pinConversation() through the same path with the other verb.
    return del(apiPath("/conversations/%1/pin", conversationId));
}

QCoro::Task<ApiResponse> ApiService::clearConversation(qint64 conversationId)
{
    return post(apiPath("/conversations/%1/clear", conversationId));
}

QCoro::Task<ApiResponse> ApiService::deleteConversation(qint64 conversationId)
{
    // The bare path addresses the whole conversation. With the same verb, the /archive and /pin
    // suffixes only undo a state, so losing a suffix in those calls would turn them into this one.
    return del(apiPath("/conversations/%1", conversationId));
}

QCoro::Task<ApiResponse> ApiService::exportConversation(qint64 conversationId)
{
    return get(apiPath("/conversations/%1/export", conversationId));
}

QCoro::Task<ApiResponse> ApiService::getConversationMedia(qint64 conversationId)
{
    return get(apiPath("/conversations/%1/media", conversationId));
}

QCoro::Task<ApiResponse> ApiService::searchInConversation(qint64 conversationId, QString query)
{
    // The text goes in as a query parameter rather than into the path, so characters such as "/"
    // cannot change which resource is addressed. Unlike search(), an empty text is still handed on
    // as `q`.
    return get(apiPath("/conversations/%1/search", conversationId), {{QStringLiteral("q"), query}});
}

QCoro::Task<ApiResponse> ApiService::shareContactInConversation(qint64 conversationId, qint64 contactId)
{
    return sendFields("POST", apiPath("/conversations/%1/share-contact", conversationId), {{QStringLiteral("contact_id"), contactId}});
}

namespace {

// Shared by the conversation and group variants so that both send the same keys. The coordinates
// are always present, while an absent optional leaves its key out altogether instead of sending
// null. For example, 52.5 and 13.4 with no address and the place name "Cafe" give latitude,
// longitude and place_name.
QList<QPair<QString, QJsonValue>> locationFields(double latitude, double longitude, const std::optional<QString> &address,
                                                 const std::optional<QString> &placeName)
{
    QList<QPair<QString, QJsonValue>> fields{{QStringLiteral("latitude"), latitude}, {QStringLiteral("longitude"), longitude}};
    // Tests only whether a value was given: an empty string that was given is still sent.
    if (address)
        fields.append({QStringLiteral("address"), *address});
    if (placeName)
        fields.append({QStringLiteral("place_name"), *placeName});
    return fields;
}

} // namespace

QCoro::Task<ApiResponse> ApiService::shareLocationInConversation(qint64 conversationId, double latitude, double longitude,
                                                                 std::optional<QString> address, std::optional<QString> placeName)
{
    return sendFields("POST", apiPath("/conversations/%1/share-location", conversationId), locationFields(latitude, longitude, address, placeName));
}

// ---- Messages ----

QCoro::Task<ApiResponse> ApiService::editMessage(qint64 messageId, QString body)
{
    // The new text is the only field; it replaces the message's body under the same id.
    return sendFields("PUT", apiPath("/messages/%1", messageId), {{QStringLiteral("body"), body}});
}

QCoro::Task<ApiResponse> ApiService::deleteMessage(qint64 messageId, bool forEveryone)
{
    // The choice travels in the query string, appended by hand because del() is given just a path
    // here. Message 42 with forEveryone true becomes /messages/42?delete_for=everyone.
    return del(apiPath("/messages/%1", messageId) + QStringLiteral("?delete_for=") + deleteFor(forEveryone));
}

QCoro::Task<ApiResponse> ApiService::markMessageDelivered(qint64 messageId)
{
    return post(apiPath("/messages/%1/delivered", messageId));
}

QCoro::Task<ApiResponse> ApiService::editGroupMessage(qint64 groupMessageId, QString body)
{
    // Group messages have their own path prefix. An id from a one-to-one conversation passed here
    // would address something else, and both being qint64 the compiler cannot tell.
    return sendFields("PUT", apiPath("/group-messages/%1", groupMessageId), {{QStringLiteral("body"), body}});
}

QCoro::Task<ApiResponse> ApiService::deleteGroupMessage(qint64 groupMessageId, bool forEveryone)
{
    return del(apiPath("/group-messages/%1", groupMessageId) + QStringLiteral("?delete_for=") + deleteFor(forEveryone));
}

// ---- Groups and channels ----

QCoro::Task<ApiResponse> ApiService::lookupGroup(std::optional<QString> inviteCode, std::optional<qint64> id)
{
    // The two ways of naming a group are not exclusive here: given both, the request carries both,
    // id first, and given neither it still goes out with an empty query. Callers that need exactly
    // one have to see to it themselves.
    QueryParameters query;
    if (id)
        query.append({QStringLiteral("id"), QString::number(*id)});
    // An empty invite code counts as none, so text from a blank input field can be passed on as it
    // is. The id has no such rule: a given 0 is sent.
    if (inviteCode && !inviteCode->isEmpty())
        query.append({QStringLiteral("invite_code"), *inviteCode});
    return get(QStringLiteral("/groups/lookup"), query);
}

QCoro::Task<ApiResponse> ApiService::markGroupUnread(qint64 groupId)
{
    return post(apiPath("/groups/%1/mark-unread", groupId));
}

QCoro::Task<ApiResponse> ApiService::muteGroup(qint64 groupId)
{
    // 24 hours of 60 minutes, in the unit of the `minutes` field. The caller has no say in the
    // duration; unmuteGroup() asks for an earlier end.
    static constexpr int kOneDayMinutes = 1440;
    return sendFields("POST", apiPath("/groups/%1/mute", groupId), {{QStringLiteral("minutes"), kOneDayMinutes}});
}

QCoro::Task<ApiResponse> ApiService::unmuteGroup(qint64 groupId)
{
    return del(apiPath("/groups/%1/mute", groupId));
}

QCoro::Task<ApiResponse> ApiService::pinGroup(qint64 groupId)
{
    return post(apiPath("/groups/%1/pin", groupId));
}

QCoro::Task<ApiResponse> ApiService::unpinGroup(qint64 groupId)
{
    return del(apiPath("/groups/%1/pin", groupId));
}

QCoro::Task<ApiResponse> ApiService::leaveGroup(qint64 groupId)
{
    // Carries no user id, unlike removeGroupMember(), which names the member to take out.
    return del(apiPath("/groups/%1/leave", groupId));
}

QCoro::Task<ApiResponse> ApiService::getGroupMedia(qint64 groupId)
{
    return get(apiPath("/groups/%1/media", groupId));
}

QCoro::Task<ApiResponse> ApiService::searchInGroup(qint64 groupId, QString query)
{
    return get(apiPath("/groups/%1/search", groupId), {{QStringLiteral("q"), query}});
}

QCoro::Task<ApiResponse> ApiService::addGroupMember(qint64 groupId, QJsonObject member)
{
    // The object is sent as the caller built it, so the caller is responsible for its keys; most
    // other calls here fix theirs by building the fields themselves.
    return post(apiPath("/groups/%1/members", groupId), member);
}

QCoro::Task<ApiResponse> ApiService::removeGroupMember(qint64 groupId, qint64 userId)
{
    // %1 is the group and %2 the user. Both are qint64, so swapped arguments compile and address
    // the wrong member; the promote and demote calls below share this order.
    return del(apiPath("/groups/%1/members/%2", groupId, userId));
}

QCoro::Task<ApiResponse> ApiService::promoteGroupAdmin(qint64 groupId, qint64 userId)
{
    return post(apiPath("/groups/%1/members/%2/promote", groupId, userId));
}

QCoro::Task<ApiResponse> ApiService::demoteGroupAdmin(qint64 groupId, qint64 userId)
{
    return post(apiPath("/groups/%1/members/%2/demote", groupId, userId));
}

QCoro::Task<ApiResponse> ApiService::pinGroupMessage(qint64 groupId, qint64 messageId)
{
    return post(apiPath("/groups/%1/messages/%2/pin", groupId, messageId));
}

QCoro::Task<ApiResponse> ApiService::unpinGroupMessage(qint64 groupId)
{
    // Names no message, whereas pinGroupMessage() does: the group alone says which pin is to go.
    return del(apiPath("/groups/%1/messages/pin", groupId));
}

QCoro::Task<ApiResponse> ApiService::toggleGroupMessageLock(qint64 groupId, bool enabled)
{
    // Sends the wanted state instead of flipping the current one, so callers pass the value they
    // want to end up with and a repeated call asks for the same result.
    return sendFields("PUT", apiPath("/groups/%1/message-lock", groupId), {{QStringLiteral("enabled"), enabled}});
}

QCoro::Task<ApiResponse> ApiService::generateGroupInvite(qint64 groupId)
{
    // A POST, since it asks for an invite to be made; getGroupInviteInfo() only reads.
    return post(apiPath("/groups/%1/generate-invite", groupId));
}

QCoro::Task<ApiResponse> ApiService::getGroupInviteInfo(qint64 groupId)
{
    return get(apiPath("/groups/%1/invite-info", groupId));
}

QCoro::Task<ApiResponse> ApiService::shareContactInGroup(qint64 groupId, qint64 contactId)
{
    return sendFields("POST", apiPath("/groups/%1/share-contact", groupId), {{QStringLiteral("contact_id"), contactId}});
}

QCoro::Task<ApiResponse> ApiService::shareLocationInGroup(qint64 groupId, double latitude, double longitude,
                                                          std::optional<QString> address, std::optional<QString> placeName)
{
    return sendFields("POST", apiPath("/groups/%1/share-location", groupId), locationFields(latitude, longitude, address, placeName));
}

QCoro::Task<ApiResponse> ApiService::followChannel(qint64 channelId)
{
    return post(apiPath("/channels/%1/follow", channelId));
}

// Sends one of two encodings: plain JSON without an avatar, a multipart form with one, since the
// form can carry the file next to the text. A field added to one branch has to be added to the
// other too, or groups would differ by whether a picture was chosen.
QCoro::Task<ApiResponse> ApiService::createGroup(QString name, QString type, std::optional<QString> description, QList<qint64> memberIds,
                                                 std::optional<QString> avatarPath)
{
    // Decided once for both branches: a missing and an empty description are treated alike and
    // leave the field out.
    const bool withDescription = description && !description->isEmpty();
    // Built outside the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    Call call{.method = "POST", .path = QStringLiteral("/groups")};
    // Tests whether a path was given, not whether it is empty; an empty path that was given still
    // takes the form branch.
    if (!avatarPath) {
        QJsonArray members;
        // The const view keeps the loop from detaching the implicitly shared list, which would
        // copy it.
        for (const qint64 id : std::as_const(memberIds))
            members.append(id);
        JsonFields fields{{QStringLiteral("name"), name}};
        if (withDescription)
            fields.append({QStringLiteral("description"), *description});
        // Present even without members, as an empty array; the form branch then has no `members[]`
        // part at all.
        fields.append({QStringLiteral("members"), members});
        fields.append({QStringLiteral("type"), type});
        call.json = encodeFields(fields);
    } else {
        // Held by a unique_ptr while the parts are added, so an early exit through an exception
        // frees the form.
        auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        form->append(textPart(QStringLiteral("name"), name));
        form->append(textPart(QStringLiteral("type"), type));
        if (withDescription)
            form->append(textPart(QStringLiteral("description"), *description));
        // A form has no arrays, so each id becomes its own text part under the same name: ids 7
        // and 9 give two `members[]` parts, "7" and "9", where the JSON branch sends the array [7,
        // 9].
        for (const qint64 id : std::as_const(memberIds))
            form->append(textPart(QStringLiteral("members[]"), QString::number(id)));
        // filePart() needs the form itself as well, so it has to run before release() empties the
        // unique_ptr.
        form->append(filePart(QStringLiteral("avatar"), *avatarPath, form.get()));
        // Gives up ownership: otherwise the unique_ptr would delete the form at the end of this
        // branch, before send() gets to use it.
        call.form = form.release();
    }
    // `call` is moved from here on and must not be read again.
    co_return co_await send(std::move(call));
}

// Chooses between JSON and a form as createGroup() does, but always sends name and description. An
// empty description is therefore sent rather than left out, and a caller changing one field must
// pass the current value of the other.
QCoro::Task<ApiResponse> ApiService::updateGroup(qint64 groupId, QString name, QString description, std::optional<QString> avatarPath)
{
    Call call{.method = "PUT", .path = apiPath("/groups/%1", groupId)};
    if (!avatarPath) {
        call.json = encodeFields({{QStringLiteral("name"), name}, {QStringLiteral("description"), description}});
    } else {
        // Same ownership steps as in createGroup(): fill the form, pass it to filePart(), and only
        // then release it to the call.
        auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        form->append(textPart(QStringLiteral("name"), name));
        form->append(textPart(QStringLiteral("description"), description));
        form->append(filePart(QStringLiteral("avatar"), *avatarPath, form.get()));
        call.form = form.release();
    }
    co_return co_await send(std::move(call));
}

// ---- Contacts and users ----

QCoro::Task<ApiResponse> ApiService::createContact(std::optional<qint64> contactUserId, QString displayName, QString phone)
{
    // Name and phone are always sent, even when empty. The user id is added only when known, so a
    // contact can be created from a phone number alone.
    JsonFields fields{{QStringLiteral("display_name"), displayName}, {QStringLiteral("phone"), phone}};
    if (contactUserId)
        fields.append({QStringLiteral("contact_user_id"), *contactUserId});
    return sendFields("POST", QStringLiteral("/contacts"), fields);
}

// A partial update: only the given values become fields. With only an empty note given, the body
// holds just `note` with an empty string; with nothing given, the request still goes out without
// fields. The order is name, note, phone, and as all three have the same type, swapping note and
// phone compiles.
QCoro::Task<ApiResponse> ApiService::updateContact(qint64 contactId, std::optional<QString> displayName, std::optional<QString> note,
                                                   std::optional<QString> phone)
{
    JsonFields fields;
    if (displayName)
        fields.append({QStringLiteral("display_name"), *displayName});
    if (phone)
        fields.append({QStringLiteral("phone"), *phone});
    if (note)
        fields.append({QStringLiteral("note"), *note});
    return sendFields("PUT", apiPath("/contacts/%1", contactId), fields);
}

QCoro::Task<ApiResponse> ApiService::resolveContacts(QStringList phones)
{
    // The numbers are sent as one JSON array in the given order, with duplicates kept and no
    // normalising of their format.
    return sendFields("POST", QStringLiteral("/contacts/resolve"), {{QStringLiteral("phones"), QJsonArray::fromStringList(phones)}});
}

QCoro::Task<ApiResponse> ApiService::blockUser(qint64 userId)
{
    // The user is named by the path alone, with no body; reportUser() can ask for a block along
    // with the report.
    return post(apiPath("/blocks/%1", userId));
}

QCoro::Task<ApiResponse> ApiService::reportUser(qint64 userId, QString reason, std::optional<QString> details, std::optional<bool> block)
{
    JsonFields fields{{QStringLiteral("reason"), reason}};
    if (details)
        fields.append({QStringLiteral("details"), *details});
    // Three cases: not given leaves the key out, while true and false are both sent. Testing
    // `*block` instead would lose an explicit false.
    if (block)
        fields.append({QStringLiteral("block"), *block});
    return sendFields("POST", apiPath("/reports/%1", userId), fields);
}

QCoro::Task<ApiResponse> ApiService::getCommonGroups(qint64 userId)
{
    return get(apiPath("/users/%1/common-groups", userId));
}

// ---- Labels and quick replies ----

QCoro::Task<ApiResponse> ApiService::getLabels()
{
    return get(QStringLiteral("/labels"));
}

QCoro::Task<ApiResponse> ApiService::createLabel(QString name)
{
    return sendFields("POST", QStringLiteral("/labels"), {{QStringLiteral("name"), name}});
}

QCoro::Task<ApiResponse> ApiService::updateLabel(qint64 labelId, QString name)
{
    // Renaming replaces the only field a label is given here; the id stays the same.
    return sendFields("PUT", apiPath("/labels/%1", labelId), {{QStringLiteral("name"), name}});
}

QCoro::Task<ApiResponse> ApiService::deleteLabel(qint64 labelId)
{
    return del(apiPath("/labels/%1", labelId));
}

QCoro::Task<ApiResponse> ApiService::attachLabelToConversation(qint64 labelId, qint64 conversationId)
{
    // The label comes first and the conversation second. Both are qint64, so the compiler does not
    // notice a swap.
    return post(apiPath("/labels/%1/attach/%2", labelId, conversationId));
}

QCoro::Task<ApiResponse> ApiService::getQuickReplies()
{
    return get(QStringLiteral("/quick-replies"));
}

QCoro::Task<ApiResponse> ApiService::createQuickReply(QString title, QString message)
{
    return sendFields("POST", QStringLiteral("/quick-replies"), {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}});
}

QCoro::Task<ApiResponse> ApiService::updateQuickReply(qint64 quickReplyId, QString title, QString message)
{
    // Always sends both texts, unlike updateContact(): to change just the title, pass the current
    // message along with it.
    return sendFields("PUT", apiPath("/quick-replies/%1", quickReplyId), {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}});
}

QCoro::Task<ApiResponse> ApiService::deleteQuickReply(qint64 quickReplyId)
{
    return del(apiPath("/quick-replies/%1", quickReplyId));
}

QCoro::Task<ApiResponse> ApiService::recordQuickReplyUsage(qint64 quickReplyId)
{
    return post(apiPath("/quick-replies/%1/usage", quickReplyId));
}

// ---- Search, sync and bots ----

QCoro::Task<ApiResponse> ApiService::search(QString query, std::optional<QStringList> filters, int limit)
{
    // The order of the parameters follows the appends below: "ann" with filters "people" and
    // "groups" and limit 20 gives q=ann, filters=people, filters=groups, limit=20.
    QueryParameters parameters;
    // A blank search leaves `q` out, so a request can consist of filters and a limit only.
    if (!query.isEmpty())
        parameters.append({QStringLiteral("q"), query});
    // One "filters" per key: the service reads a repeated key as a list and refuses a joined one.
    if (filters)
        for (const QString &filter : std::as_const(*filters))
            parameters.append({QStringLiteral("filters"), filter});
    // Always sent and not range-checked here; zero or a negative number is passed on as it is.
    parameters.append({QStringLiteral("limit"), QString::number(limit)});
    return get(QStringLiteral("/search"), parameters);
}

QCoro::Task<ApiResponse> ApiService::getSearchFilters()
{
    return get(QStringLiteral("/search/filters"));
}

QCoro::Task<ApiResponse> ApiService::getSyncChanges(QString since)
{
    // The marker is passed on as text without being parsed, so callers should hand over a value in
    // the form the service expects.
    return get(QStringLiteral("/sync/changes"), {{QStringLiteral("since"), since}});
}

QCoro::Task<ApiResponse> ApiService::getBots()
{
    return get(QStringLiteral("/bots"));
}
