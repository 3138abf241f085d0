/*
 * Turns one row of the one-to-one chat list, as JSON, into a ConversationSummary, and holds the
 * time and last-message readers that group rows use as well. The row is first taken out of its
 * "data" wrapper if it has one; then the other person, the last message, the labels and the flags
 * are read from it. Reading is mixed on purpose: ids and counts accept numeric text and fall back
 * to 0, while times, "pinned" and "muted" throw on a value of the wrong kind, which fails the
 * whole row.
 */
#include "core/models/conversation_summary.h"

#include "core/models/send_state.h"

#include "core/models/chat_date_time.h"
#include "core/json/json_reader.h"

#include <QJsonArray>

using namespace Json;

namespace ChatListJson {

std::optional<QDateTime> strictTime(const QJsonObject &json, const QString &key)
{
    if (!present(json, key))
        return std::nullopt;
    const auto parsed = ChatDateTime::parse(json.value(key));
    if (!parsed)
        throw JsonFormatException(QStringLiteral("\"%1\" is not a valid date-time").arg(key));
    return parsed->dateTime;
}

LastMessage readLastMessage(const QJsonObject &row)
{
    LastMessage out;
    const std::optional<QJsonObject> last = objectIfObject(row.value(QStringLiteral("last_message")));
    if (last) {
        out.preview = asText(last->value(QStringLiteral("body_preview")));
        const std::optional<QString> status = asText(last->value(QStringLiteral("outgoing_status")));
        // Only what the service knows: a state the client sets on its own is not the service's.
        const std::optional<SendState> state = sendStateFromText(status);
        // An empty state equals none of the three, so missing or unrecognised text leaves the
        // status none. What is stored is the service's own text, not the parsed state.
        if (state == SendState::Read || state == SendState::Delivered || state == SendState::Sent)
            out.outgoingStatus = status;
        out.fromMe = isTrue(last->value(QStringLiteral("is_from_me")));
    }
    // The message's own time wins once it is present: an invalid "created_at" throws and does not
    // fall through to "updated_at".
    if (last && present(*last, QStringLiteral("created_at")))
        out.at = strictTime(*last, QStringLiteral("created_at"));
    else
        out.at = strictTime(row, QStringLiteral("updated_at"));
    return out;
}

} // namespace ChatListJson

namespace {

QJsonObject unwrapConversationPayload(const QJsonObject &json)
{
    const std::optional<QJsonObject> data = objectIfObject(json.value(QStringLiteral("data")));
    // The inner object is taken only when it has an id and the outer one has none, so a plain row
    // that happens to carry a "data" object is still read as itself.
    if (data && present(*data, QStringLiteral("id")) && !present(json, QStringLiteral("id")))
        return *data;
    return json;
}

std::optional<QString> usableTitle(const QJsonObject &payload)
{
    const std::optional<QString> title = asText(payload.value(QStringLiteral("title")));
    // Titles such as "DM #12" are placeholders and count as no title, so callers move on to their
    // next choice of name.
    if (!title || title->isEmpty() || title->startsWith(QLatin1String("DM #")))
        return std::nullopt;
    return title;
}

User createFallbackUser(const QJsonObject &payload)
{
    User u;
    u.id = intOrNumericText(payload.value(QStringLiteral("other_user_id"))).value_or(0);
    // The name is the title if usable, then the id: 42 without a title gives "User 42", while a
    // missing or unreadable id becomes 0 and gives "Unknown".
    if (const auto title = usableTitle(payload))
        u.name = *title;
    else if (u.id >= 1)
        u.name = QStringLiteral("User %1").arg(u.id);
    else
        u.name = QStringLiteral("Unknown");
    return u;
}

} // namespace

ConversationSummary ConversationSummary::fromJson(const QJsonObject &json, const StorageUrlResolver &urls)
{
    const QJsonObject p = unwrapConversationPayload(json);
    ConversationSummary c;

    const std::optional<QJsonObject> other = objectIfObject(p.value(QStringLiteral("other_user")));
    // contains() accepts a key whose value is null, so {"name": null} still goes through
    // User::fromJson, while {} takes the fallback user.
    if (other && (other->contains(QStringLiteral("id")) || other->contains(QStringLiteral("name")) || other->contains(QStringLiteral("phone")))) {
        c.otherUser = User::fromJson(*other, urls);
        const auto title = usableTitle(p);
        if ((c.otherUser.name == u"Unknown" || c.otherUser.name.isEmpty()) && title)
            c.otherUser.name = *title;
    } else {
        c.otherUser = createFallbackUser(p);
    }

    const ChatListJson::LastMessage last = ChatListJson::readLastMessage(p);
    c.lastMessagePreview = last.preview;
    // The match ignores case and drops only the preview; the status, sender flag and time of that
    // message are kept.
    if (c.lastMessagePreview && c.lastMessagePreview->toLower().contains(QLatin1String("scaffold")))
        c.lastMessagePreview.reset();
    c.lastMessageOutgoingStatus = last.outgoingStatus;
    c.lastMessageFromMe = last.fromMe;
    c.lastMessageAt = last.at;

    const QJsonValue labels = p.value(QStringLiteral("labels"));
    if (labels.isArray()) {
        for (const QJsonValue &element : labels.toArray()) {
            qint64 id = 0;
            if (element.isObject())
                id = requireInteger(element.toObject(), QStringLiteral("id")).value_or(0);
            else if (isInteger(element))
                id = static_cast<qint64>(element.toDouble());
            // Ids start at 1. The 0 left by a label object without an id, or by an element that is
            // neither object nor integer, is skipped here.
            if (id > 0)
                c.labelIds.append(id);
        }
    }

    c.id = intOrNumericText(p.value(QStringLiteral("id"))).value_or(0);
    // The first present key decides: if "unread" holds unreadable text the count is 0, and
    // "unread_count" is not tried.
    c.unreadCount = intOrNumericText(firstPresent(p, {QStringLiteral("unread"), QStringLiteral("unread_count")})).value_or(0);
    c.isPinned = requireBool(p, QStringLiteral("pinned")).value_or(false);
    c.isMuted = requireBool(p, QStringLiteral("muted")).value_or(false);
    c.archivedAt = ChatListJson::strictTime(p, QStringLiteral("archived_at"));
    c.isSavedMessages = isTrue(p.value(QStringLiteral("is_saved_messages")));
    return c;
}
