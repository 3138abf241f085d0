// The receipts of a message, for its sender only: the other members whose read position reached
// it have read it; those who have opened the chat since, but not this far, have it delivered; the
// rest have it sent. The stand keeps no receipt times of its own: a member read it when they
// wrote or reached their last read message, and got it a second after it was sent.
#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandJson;
using namespace StandChatAccess;

QJsonObject receiptUser(StandServer &s, qint64 userId, const std::optional<QDateTime> &at)
{
    const auto user = s.world().userById(userId);
    QJsonObject json{{"user_id", userId}, {"user_name", user ? user->name : QStringLiteral("Unknown")}};
    if (at)
        json.insert("updated_at", at->toString(Qt::ISODateWithMs));
    return json;
}

StandResponse receiptsOf(StandServer &s, const StandRequest &r, Kind kind)
{
    return withMessage(s, r, kind, id(r), [&](qint64 user, Chat &chat, Message &message) {
        if (message.senderId != user)
            return StandResponse::error(403, QStringLiteral("Only the sender sees a message's receipts."));
        QJsonArray read, delivered, sent;
        int recipients = 0;
        for (const qint64 member : chat.members) {
            if (member == user)
                continue;
            ++recipients;
            const qint64 position = chat.state.value(member).lastReadId;
            if (position >= message.id) {
                const Message *reached = chat.message(position);
                read.append(receiptUser(s, member, std::max(message.createdAt, reached ? reached->createdAt : message.createdAt)));
            } else if (position > 0) {
                delivered.append(receiptUser(s, member, message.createdAt.addSecs(1)));
            } else {
                sent.append(receiptUser(s, member, std::nullopt));
            }
        }
        const auto state = [](const QJsonArray &users) { return QJsonObject{{"count", users.size()}, {"users", users}}; };
        return StandResponse::json(QJsonObject{{"message_id", message.id},
                                               {"created_at", message.createdAt.toString(Qt::ISODateWithMs)},
                                               {"total_recipients", recipients},
                                               {"read", state(read)},
                                               {"delivered", state(delivered)},
                                               {"sent", state(sent)}});
    });
}

void installMessageInfo(StandServer &s)
{
    s.api(QStringLiteral("GET"), "/group-messages/{id}/info", [&s](const StandRequest &r) { return receiptsOf(s, r, Kind::Group); });
    s.api(QStringLiteral("GET"), "/messages/{id}/info", [&s](const StandRequest &r) { return receiptsOf(s, r, Kind::Conversation); });
}

StandRouteModule messageInfoRoutes(installMessageInfo);

} // namespace
