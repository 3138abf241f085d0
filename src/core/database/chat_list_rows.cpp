/*
 * Maps the columns that only one kind of chat list has, and packs label ids into one text column.
 * The toRow and fromRow templates fill the shared columns first, then call writeOwn or readOwn. A
 * column added to one direction needs its counterpart in the other, or its value is lost on
 * reload.
 */
#include "core/database/chat_list_rows.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

void ChatListTable<ConversationSummary>::writeOwn(Companion &row, const ConversationSummary &c)
{
    row.otherUserId = c.otherUser.id;
    row.otherUserName = c.otherUser.name;
    row.otherUserPhone = c.otherUser.phone;
    row.otherUserAvatarUrl = c.otherUser.avatarUrl;
    row.archivedAt = c.archivedAt;
}

void ChatListTable<ConversationSummary>::readOwn(ConversationSummary &c, const Row &row)
{
    // A row without a peer id reads back as id 0, and one without a name as "Unknown".
    c.otherUser.id = row.otherUserId.value_or(0);
    c.otherUser.name = row.otherUserName.value_or(QStringLiteral("Unknown"));
    c.otherUser.phone = row.otherUserPhone;
    c.otherUser.avatarUrl = row.otherUserAvatarUrl;
    c.archivedAt = row.archivedAt;
}

void ChatListTable<GroupSummary>::writeOwn(Companion &row, const GroupSummary &g)
{
    row.name = g.name;
    row.avatarUrl = g.avatarUrl;
    row.memberCount = g.memberCount;
    row.type = g.type;
    row.isVerified = g.isVerified;
}

void ChatListTable<GroupSummary>::readOwn(GroupSummary &g, const Row &row)
{
    g.name = row.name;
    g.avatarUrl = row.avatarUrl;
    g.memberCount = row.memberCount;
    g.type = row.type;
    g.isVerified = row.isVerified;
}

namespace ChatListRows {

QString encodeLabelIds(const QList<qint64> &ids)
{
    QStringList parts;
    for (const qint64 id : ids)
        parts.append(QString::number(id));
    return u'[' + parts.join(u',') + u']';
}

QList<qint64> decodeLabelIds(const QString &json)
{
    QList<qint64> out;
    if (json.isEmpty())
        return out;
    // Text that is not a JSON array reads as no labels, so the rest of the row still loads.
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isArray())
        return out;
    for (const QJsonValue &element : doc.array()) {
        // An element that yields no number becomes 0 and fails the same check: [3,0,-2] gives only
        // 3.
        const qint64 id = Json::intOrNumericText(element).value_or(0);
        if (id > 0)
            out.append(id);
    }
    return out;
}

} // namespace ChatListRows
