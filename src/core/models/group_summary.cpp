/*
 * Turns one row of the group and channel list, as JSON, into a GroupSummary. Last-message fields
 * come from the reader shared with the one-to-one rows, so both lists follow the same preview,
 * status and time rules. Nothing is returned for a row that fails: a missing id or name, or a
 * value of the wrong kind, throws.
 */
#include "core/models/group_summary.h"

#include "core/json/json_reader.h"
#include "core/models/conversation_summary.h"

#include <QJsonArray>

using namespace Json;

GroupSummary GroupSummary::fromJson(const QJsonObject &json)
{
    GroupSummary g;
    g.avatarUrl = requireText(json, QStringLiteral("avatar_url"));
    // "avatar" is tried only when "avatar_url" is absent; one of the wrong kind has already
    // thrown.
    if (!g.avatarUrl)
        g.avatarUrl = requireText(json, QStringLiteral("avatar"));

    const ChatListJson::LastMessage last = ChatListJson::readLastMessage(json);
    g.lastMessagePreview = last.preview;
    g.lastMessageOutgoingStatus = last.outgoingStatus;
    g.lastMessageFromMe = last.fromMe;
    g.lastMessageAt = last.at;

    const QJsonValue labels = json.value(QStringLiteral("labels"));
    if (labels.isArray()) {
        for (const QJsonValue &element : labels.toArray()) {
            // Label ids are read leniently: {"id": "7"} gives 7, and an unreadable id drops that
            // label without failing the row.
            std::optional<qint64> id;
            if (element.isObject() && present(element.toObject(), QStringLiteral("id")))
                id = intOrNumericText(element.toObject().value(QStringLiteral("id")));
            else if (isInteger(element))
                id = static_cast<qint64>(element.toDouble());
            if (id && *id > 0)
                g.labelIds.append(*id);
        }
    }

    const std::optional<qint64> id = requireInteger(json, QStringLiteral("id"));
    const std::optional<QString> name = requireText(json, QStringLiteral("name"));
    if (!id || !name)
        throw JsonFormatException(QStringLiteral("group row needs an integer \"id\" and a text \"name\""));
    g.id = *id;
    g.name = *name;
    // The dereference relies on the present() check: for a present key requireInteger either
    // returns a value or throws. Absent in both spellings means 0.
    g.unreadCount = present(json, QStringLiteral("unread")) ? *requireInteger(json, QStringLiteral("unread"))
                                                            : requireInteger(json, QStringLiteral("unread_count")).value_or(0);
    // Unlike the unread count, a member count missing under both keys stays none, so unknown
    // differs from zero.
    g.memberCount = present(json, QStringLiteral("member_count")) ? requireInteger(json, QStringLiteral("member_count"))
                                                                  : requireInteger(json, QStringLiteral("members_count"));
    g.type = requireText(json, QStringLiteral("type"));
    g.isVerified = requireBool(json, QStringLiteral("is_verified"));
    g.isPinned = requireBool(json, QStringLiteral("pinned")).value_or(false);
    g.isMuted = requireBool(json, QStringLiteral("muted")).value_or(false);
    return g;
}
