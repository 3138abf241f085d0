/*
 * Guards the chat routes and does the work they share. The with... helpers all pass through
 * withCaller, which turns the bearer token into a user id; the chat or message is then looked up
 * and membership checked before the route's own code runs. A failed check answers at once and that
 * code is not called. What it does receive are references into the stored chat world, so its edits
 * are kept without a save step. Paging, posting and form parsing build on the same world and
 * request types.
 */
#include "stand_chat_access.h"

#include "stand_chat_pushes.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QRegularExpression>

namespace StandChatAccess {

std::optional<qint64> caller(StandServer &s, const StandRequest &r)
{
    const auto user = s.world().userForToken(r.bearerToken());
    return user ? std::optional<qint64>(user->id) : std::nullopt;
}

StandResponse withCaller(StandServer &s, const StandRequest &r, const std::function<StandResponse(qint64 user)> &act)
{
    const auto user = caller(s, r);
    if (!user)
        return StandResponse::error(401, QStringLiteral("Unauthenticated."));
    return act(*user);
}

// The order of the checks decides the answer: token first, then existence, then membership, so an
// outsider gets 403 for a chat that exists and 404 for one that does not. The lambda may capture
// by reference because withCaller runs it before returning.
StandResponse withChat(StandServer &s, const StandRequest &r, Kind kind, qint64 chatId, const std::function<StandResponse(qint64, Chat &)> &act)
{
    return withCaller(s, r, [&](qint64 user) {
        Chat *chat = s.world().chats().chat(kind, chatId);
        const QString what = kind == Kind::Group ? QStringLiteral("group") : QStringLiteral("conversation");
        if (!chat)
            return StandResponse::error(404, QStringLiteral("No such %1.").arg(what));
        if (!chat->hasMember(user))
            return StandResponse::error(403, QStringLiteral("You are not a member of this %1.").arg(what));
        return act(user, *chat);
    });
}

// The message passed to `act` lies inside the chat's message list. Adding a message to the same
// chat may move that list's storage, so `act` must not use the reference after doing so.
StandResponse withMessage(StandServer &s, const StandRequest &r, Kind kind, qint64 messageId,
                          const std::function<StandResponse(qint64, Chat &, Message &)> &act)
{
    return withCaller(s, r, [&](qint64 user) {
        Chat *chat = s.world().chats().chatOfMessage(kind, messageId);
        Message *message = chat ? chat->message(messageId) : nullptr;
        // A message the caller deleted for themselves is answered like one that does not exist. A
        // found message also implies a found chat, which the membership test below relies on.
        if (!message || message->deletedFor.contains(user))
            return StandResponse::error(404, QStringLiteral("Message not found."));
        if (!chat->hasMember(user))
            return StandResponse::error(403, QStringLiteral("You are not a member of this chat."));
        return act(user, *chat, *message);
    });
}

StandResponse messagePage(StandServer &s, const StandRequest &r, Chat &chat, qint64 user)
{
    // Text that is no number reads as 0 and so becomes 1; 500 becomes 100.
    const int limit = std::clamp(r.query.hasQueryItem("limit") ? r.query.queryItemValue("limit").toInt() : 50, 1, 100);
    const QList<const Message *> visible = chat.visibleTo(user);
    qsizetype from = 0;
    qsizetype to = visible.size(); // exclusive
    bool hasMore = false;
    // Takes precedence over "before". With visible ids 1 to 240, after_id 100 and limit 50, `from`
    // stops at index 100 and `to` at 150, giving ids 101 to 150 and more to come.
    if (r.query.hasQueryItem("after_id")) {
        const qint64 after = r.query.queryItemValue("after_id", QUrl::FullyDecoded).toLongLong();
        while (from < visible.size() && visible.at(from)->id <= after)
            ++from;
        to = std::min<qsizetype>(visible.size(), from + limit);
        hasMore = to < visible.size();
    } else {
        if (r.query.hasQueryItem("before")) {
            const QString before = r.query.queryItemValue("before", QUrl::FullyDecoded);
            to = 0;
            if (chat.isGroup()) {
                // Microseconds beyond the millisecond do not change which stored message is older.
                static const QRegularExpression micros(QStringLiteral("(\\.\\d{3})\\d+"));
                // Message times go out with six decimals, so a client may send one back as
                // "09:30:00.123456Z"; the replacement leaves "09:30:00.123Z", which the parser
                // reads to the millisecond.
                const QDateTime t = QDateTime::fromString(QString(before).replace(micros, QStringLiteral("\\1")), Qt::ISODateWithMs);
                if (!t.isValid())
                    return StandResponse::error(422, QStringLiteral("The before field must be a date."));
                while (to < visible.size() && visible.at(to)->createdAt < t)
                    ++to;
            } else {
                bool number = false;
                const qint64 id = before.toLongLong(&number);
                if (!number)
                    return StandResponse::error(422, QStringLiteral("The before field must be a message id."));
                while (to < visible.size() && visible.at(to)->id < id)
                    ++to;
            }
        }
        // The page is the last `limit` messages below `to`. With visible ids 1 to 240 and limit
        // 50, before=101 gives `to` 100 and ids 51 to 100; without "before" the ids are 191 to
        // 240.
        from = std::max<qsizetype>(0, to - limit);
        hasMore = from > 0;
    }
    QJsonArray page;
    for (qsizetype i = from; i < to; ++i)
        page.append(s.world().chats().messageJson(chat, *visible.at(i), user));
    return StandResponse::json(QJsonObject{{"data", page}, {"meta", QJsonObject{{"has_more", hasMore}, {"limit", limit}}}});
}

StandResponse postMessage(StandServer &s, const StandRequest &r, Chat &chat, qint64 user, const QString &type, const QJsonObject &extra,
                          const QString &body)
{
    // `m` refers to the stored message, so type, extras and client uuid must be set before
    // messageJson below, or the answer and the pushes would lack them.
    Message &m = s.world().chats().addMessage(chat, user, body);
    m.type = type;
    m.extra = extra;
    m.clientUuid = r.json().value(QStringLiteral("client_uuid")).toString();
    const QJsonObject message = s.world().chats().messageJson(chat, m, user);
    StandChatPushes::pushNewMessage(s, message, chat.isGroup() ? QStringLiteral("group_id") : QStringLiteral("conversation_id"));
    return StandJson::data(message, 201);
}

// The first field of that name wins; a missing field and an empty one both give an empty string.
QString FormData::value(const QString &name) const
{
    for (const auto &[key, value] : fields)
        if (key == name)
            return value;
    return {};
}

QStringList FormData::values(const QString &name) const
{
    QStringList out;
    for (const auto &[key, value] : fields)
        if (key == name)
            out.append(value);
    return out;
}

// Cuts the body at each boundary delimiter and sorts the pieces into fields and files. Without a
// boundary in the content type the form stays empty.
FormData parseForm(const StandRequest &r)
{
    FormData form;
    static const QRegularExpression boundaryRe(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const QString boundary = boundaryRe.match(QString::fromUtf8(r.header("content-type"))).captured(1);
    if (boundary.isEmpty())
        return form;
    static const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\"(?:; filename=\"([^\"]*)\")?"));
    static const QRegularExpression contentTypeRe(QStringLiteral("content-type:([^\r\n;]*)"), QRegularExpression::CaseInsensitiveOption);
    const QByteArray delimiter = "--" + boundary.toUtf8();
    qsizetype pos = r.body.indexOf(delimiter);
    while (pos >= 0) {
        const qsizetype start = pos + delimiter.size();
        // A part needs a delimiter on both sides. The closing one ends the last part, and the next
        // pass finds none after it and stops.
        const qsizetype next = r.body.indexOf(delimiter, start);
        if (next < 0)
            break;
        const QByteArray part = r.body.mid(start, next - start);
        const qsizetype split = part.indexOf("\r\n\r\n");
        if (split >= 0) {
            const QString headers = QString::fromUtf8(part.left(split));
            QByteArray content = part.mid(split + 4);
            // The line break before a delimiter belongs to the delimiter. Just one is removed, so
            // a file that ends in its own line break keeps it.
            if (content.endsWith("\r\n"))
                content.chop(2);
            const auto match = nameRe.match(headers);
            if (match.hasMatch()) {
                // The second test catches filename="", which captures nothing but still marks a
                // file part. Files are keyed by field name, so a later file under the same name
                // replaces the earlier one, while repeated plain fields are all kept.
                if (match.capturedLength(2) > 0 || headers.contains(QStringLiteral("filename="))) {
                    form.fileNames.insert(match.captured(1), match.captured(2));
                    form.files.insert(match.captured(1), {match.captured(2), contentTypeRe.match(headers).captured(1).trimmed(), content});
                } else
                    form.fields.append({match.captured(1), QString::fromUtf8(content)});
            }
        }
        pos = next;
    }
    return form;
}

} // namespace StandChatAccess
