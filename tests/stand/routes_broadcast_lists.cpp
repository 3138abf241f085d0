// Broadcast lists: each user's named sets of recipients, and sending one message to all of them.
// A send delivers a one-to-one message from the caller to every recipient (starting the
// conversation when there is none), carrying the uploaded files it names, and pushes it as any
// message is pushed.
#include "stand_chat_access.h"
#include "stand_chat_pushes.h"
#include "stand_control.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QDateTime>
#include <QJsonArray>

#include <optional>
#include <variant>

namespace {

using namespace StandJson;
using Fault = StandBroadcastLists::Fault;

// The time is UTC with milliseconds, so the text ends in Z.
QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Hands out the world's own list rather than a copy, so what callers append, edit or remove
// through the reference is kept.
QList<QJsonObject> &listsOf(StandServer &s, qint64 owner)
{
    return s.world().broadcastLists.lists[owner];
}

// Searches only the owner's lists, so the id of another user's list counts as not found. The
// pointer leads into the stored QList: edits through it are kept, and it must not be used after a
// list is added or removed. Null means no match.
QJsonObject *findList(StandServer &s, qint64 owner, qint64 listId)
{
    for (QJsonObject &list : listsOf(s, owner))
        if (list.value("id").toInteger() == listId)
            return &list;
    return nullptr;
}

// The list as the service answers it: recipients expanded to {id, name, avatar_url, phone} and
// counted, with the scripted fault applied.
QJsonObject answerOf(StandServer &s, const QJsonObject &kept, bool first)
{
    QJsonArray recipients;
    for (const QJsonValue &id : kept.value("recipients").toArray()) {
        // A recipient who is no longer a known user is skipped, and recipient_count is taken from
        // the expanded array, so count and rows agree. With 5, 6 and 7 stored and 6 unknown, the
        // answer has two rows and a count of 2.
        const auto user = s.world().userById(id.toInteger());
        if (!user)
            continue;
        recipients.append(QJsonObject{{"id", user->id}, {"name", user->name}, {"avatar_url", QJsonValue()}, {"phone", user->phone}});
    }
    // The description key is present even when none is stored; it is then null.
    QJsonObject answer{{"id", kept.value("id")},
                       {"name", kept.value("name")},
                       {"description", kept.contains("description") ? kept.value("description") : QJsonValue()},
                       {"recipient_count", recipients.size()},
                       {"recipients", recipients},
                       {"created_at", kept.value("created_at")},
                       {"updated_at", kept.value("updated_at")}};
    const Fault fault = s.world().broadcastLists.fault;
    // Only the first list of an answer gets its id as text, so an index of lists 4 and 5 mixes "4"
    // with the number 5. A single-list answer passes first as true and is affected as well.
    if (fault == Fault::textId && first)
        answer.insert("id", QString::number(kept.value("id").toInteger()));
    // The two timestamp faults take the key out altogether instead of setting it to null.
    if (fault == Fault::noUpdatedAt)
        answer.remove("updated_at");
    if (fault == Fault::noCreatedAt)
        answer.remove("created_at");
    return answer;
}

// The scripted failures that replace a whole answer; none when the answer goes out as built.
std::optional<StandResponse> faultAnswer(StandServer &s)
{
    const StandBroadcastLists &lists = s.world().broadcastLists;
    switch (lists.fault) {
    case Fault::html: {
        // Only the body and content type are set, so the status stays at the default of
        // StandResponse.
        StandResponse page;
        page.body = "<!DOCTYPE html><html><body><h1>Maintenance</h1></body></html>";
        page.contentType = "text/html";
        return page;
    }
    case Fault::serverError: return StandResponse::json(QJsonObject{{"message", lists.faultMessage}}, 500);
    // Unlike the case above, this body has no "message", so a client finds no text there to show.
    case Fault::bareServerError: return StandResponse::json(QJsonObject{{"error", "internal"}}, 500);
    // Covers the normal state and also the faults that change single fields, which answerOf
    // applies.
    default: return std::nullopt;
    }
}

// A fault that replaces the whole answer wins over the list. When save calls this, the list is
// already stored, so a create or update takes effect even if the client is told 500.
StandResponse oneList(StandServer &s, const QJsonObject &kept, int status = 200)
{
    if (auto failed = faultAnswer(s))
        return *failed;
    return data(answerOf(s, kept, true), status);
}

// The name, description and recipients of a create or update; a refusal when they do not hold.
std::variant<QJsonObject, StandResponse> readFields(StandServer &s, const StandRequest &r, qint64 caller)
{
    const QJsonObject body = r.json();
    // The name is trimmed before the check and stored trimmed, so one made only of spaces is
    // refused as missing.
    const QString name = body.value("name").toString().trimmed();
    if (!body.value("name").isString() || name.isEmpty())
        return StandResponse::error(422, QStringLiteral("The name field is required."));
    // A missing description and a null one both mean none; any other type but a string is refused.
    const QJsonValue description = body.value("description");
    if (!description.isUndefined() && !description.isNull() && !description.isString())
        return StandResponse::error(422, QStringLiteral("The description must be a string."));
    // toArray() gives an empty array for a missing or wrongly typed value, so those cases share
    // the refusal for an empty list.
    const QJsonArray recipients = body.value("recipients").toArray();
    if (recipients.isEmpty())
        return StandResponse::error(422, QStringLiteral("The recipients field is required."));
    QJsonArray ids;
    for (const QJsonValue &id : recipients) {
        // A value that is not a whole number, such as 2.5, becomes -1 and goes on to the user
        // lookup, instead of being rounded to somebody's id. A single bad entry, including the
        // caller's own id, refuses the whole request.
        const qint64 userId = id.toInteger(-1);
        if (!id.isDouble() || userId == caller || !s.world().userById(userId))
            return StandResponse::error(422, QStringLiteral("The selected recipients are invalid."));
        // Repeats are dropped and the first position kept, so 7, 9, 7 is stored as 7, 9 and nobody
        // gets a message twice.
        if (!ids.contains(userId))
            ids.append(userId);
    }
    QJsonObject fields{{"name", name}, {"recipients", ids}};
    // An empty description is left out of the fields, which save reads as an order to clear a
    // stored one.
    if (description.isString() && !description.toString().isEmpty())
        fields.insert("description", description.toString());
    return fields;
}

// Creates a list when listId is empty and updates that list otherwise. The fields are checked
// before the list is looked up, so a bad body gets 422 even when the id is unknown.
StandResponse save(StandServer &s, const StandRequest &r, std::optional<qint64> listId)
{
    return StandChatAccess::withCaller(s, r, [&](qint64 caller) {
        auto fields = readFields(s, r, caller);
        if (auto *refused = std::get_if<StandResponse>(&fields))
            return *refused;
        const QJsonObject given = std::get<QJsonObject>(fields);
        if (!listId) {
            QJsonObject kept = given;
            // The counter is raised before use, so with lastId at 3 the new list gets id 4.
            kept.insert("id", ++s.world().broadcastLists.lastId);
            kept.insert("created_at", nowIso());
            kept.insert("updated_at", nowIso());
            listsOf(s, caller).append(kept);
            return oneList(s, kept, 201);
        }
        // The pointer leads to the stored list, so the inserts below change it in place; id and
        // created_at are left as they were.
        QJsonObject *kept = findList(s, caller, *listId);
        if (!kept)
            return StandResponse::error(404, QStringLiteral("Broadcast list not found."));
        for (const char *key : {"name", "recipients"})
            kept->insert(QLatin1String(key), given.value(QLatin1String(key)));
        // An update replaces the description as well: leaving it out of the request removes the
        // old one.
        if (given.contains("description"))
            kept->insert("description", given.value("description"));
        else
            kept->remove("description");
        kept->insert("updated_at", nowIso());
        return oneList(s, *kept);
    });
}

// One message from the caller to each recipient, in the list's order: {"message", "sent_messages"}.
StandResponse send(StandServer &s, const StandRequest &r)
{
    return StandChatAccess::withCaller(s, r, [&](qint64 caller) {
        const QJsonObject *list = findList(s, caller, id(r));
        if (!list)
            return StandResponse::error(404, QStringLiteral("Broadcast list not found."));
        const QJsonObject body = r.json();
        const QString text = body.value("body").toString();
        QJsonArray attachments;
        // Each upload is resolved before the first message is added, so one bad attachment id
        // means that nobody receives anything.
        for (const QJsonValue &attachmentId : body.value("attachments").toArray()) {
            const StandUploads::File *upload = s.world().uploads.find(attachmentId.toInteger());
            if (!attachmentId.isDouble() || !upload)
                return StandResponse::error(422, QStringLiteral("The selected attachments are invalid."));
            attachments.append(StandUploads::attachmentJson(*upload));
        }
        // Trimming serves only this check. The text is sent as typed, and may be blank when there
        // is an attachment.
        if (text.trimmed().isEmpty() && attachments.isEmpty())
            return StandResponse::error(422, QStringLiteral("A message needs a body or attachments."));
        QJsonArray sent;
        StandChatWorld &chats = s.world().chats();
        for (const QJsonValue &recipient : list->value("recipients").toArray()) {
            // Recipients who are no longer users are passed over, and the number in the closing
            // message counts only those who were sent one.
            if (!s.world().userById(recipient.toInteger()))
                continue;
            StandChatWorld::Chat &chat = chats.conversationBetween(caller, recipient.toInteger());
            StandChatWorld::Message &message = chats.addMessage(chat, caller, text);
            // Attachments and type must be set before messageJson runs, because the pushed message
            // and the returned one are both that same JSON.
            message.attachments = attachments;
            // The first attachment decides the type of the whole message: an image followed by a
            // document is sent with the image's type. An attachment without a type counts as
            // "file".
            message.type = attachments.isEmpty() ? QStringLiteral("text") : attachments.first().toObject().value("type").toString(QStringLiteral("file"));
            const QJsonObject json = chats.messageJson(chat, message, caller);
            StandChatPushes::pushNewMessage(s, json, QStringLiteral("conversation_id"));
            sent.append(json);
        }
        return StandResponse::json(QJsonObject{{"message", QStringLiteral("Message sent to %1 recipients").arg(sent.size())}, {"sent_messages", sent}});
    });
}

void installBroadcastListRoutes(StandServer &s)
{
    s.api(QStringLiteral("GET"), "/broadcast-lists", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 caller) {
            if (auto failed = faultAnswer(s))
                return *failed;
            QJsonArray answers;
            // answers.isEmpty() is true only while the first list is being built, which is how
            // answerOf learns which one may get the text id.
            for (const QJsonObject &kept : listsOf(s, caller))
                answers.append(answerOf(s, kept, answers.isEmpty()));
            return data(answers);
        });
    });
    s.api(QStringLiteral("GET"), "/broadcast-lists/{id}", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 caller) {
            const QJsonObject *kept = findList(s, caller, id(r));
            // The list is looked up before any fault applies, so an unknown id gets its 404 even
            // while a fault is set.
            return kept ? oneList(s, *kept) : StandResponse::error(404, QStringLiteral("Broadcast list not found."));
        });
    });
    s.api(QStringLiteral("POST"), "/broadcast-lists", [&s](const StandRequest &r) { return save(s, r, std::nullopt); });
    s.api(QStringLiteral("PUT"), "/broadcast-lists/{id}", [&s](const StandRequest &r) { return save(s, r, id(r)); });
    s.api(QStringLiteral("DELETE"), "/broadcast-lists/{id}", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 caller) {
            QList<QJsonObject> &lists = listsOf(s, caller);
            const auto before = lists.size();
            // removeIf does not say here which list went; the change in size tells a deletion from
            // an unknown id. Scripted faults touch neither this route nor the send route.
            lists.removeIf([&r](const QJsonObject &list) { return list.value("id").toInteger() == id(r); });
            return lists.size() < before ? done(QStringLiteral("Broadcast list deleted")) : StandResponse::error(404, QStringLiteral("Broadcast list not found."));
        });
    });
    s.api(QStringLiteral("POST"), "/broadcast-lists/{id}/send", [&s](const StandRequest &r) { return send(s, r); });
}

StandRouteModule broadcastListRoutes(installBroadcastListRoutes);

StandControlAnswer setListAnswer(StandServer &s, const QStringList &args)
{
    static const QHash<QString, Fault> kFaults = {{QStringLiteral("ok"), Fault::none},
                                                  {QStringLiteral("text-id"), Fault::textId},
                                                  {QStringLiteral("no-updated-at"), Fault::noUpdatedAt},
                                                  {QStringLiteral("no-created-at"), Fault::noCreatedAt},
                                                  {QStringLiteral("html"), Fault::html},
                                                  {QStringLiteral("500"), Fault::serverError},
                                                  {QStringLiteral("500-bare"), Fault::bareServerError}};
    // With no argument, value(0) yields an empty string, which is not in the table, so the command
    // replies with the accepted words and leaves the current fault in place.
    const auto fault = kFaults.constFind(args.value(0));
    if (fault == kFaults.constEnd())
        return StandControlAnswer::refused(QStringLiteral("one of: ok, text-id, no-updated-at, no-created-at, html, 500 [message], 500-bare"));
    StandBroadcastLists &lists = s.world().broadcastLists;
    lists.fault = *fault;
    // The words after the first are joined again with single spaces, so "500 Down for now" gives
    // the message "Down for now". The text is stored for each mode, but only the serverError
    // answer uses it.
    lists.faultMessage = args.size() > 1 ? args.mid(1).join(u' ') : QStringLiteral("Server Error");
    return StandControlAnswer::done(QStringLiteral("broadcast list answers: ") + args.join(u' '));
}

const StandControlCommand listAnswerCommand(QStringLiteral("broadcast-lists-answer"), QStringLiteral("<ok|text-id|no-updated-at|no-created-at|html|500 [message]|500-bare>"),
                                            QStringLiteral("makes the next broadcast list answers go wrong that way, until \"ok\""), setListAnswer);

} // namespace
