#pragma once

#include "stand_chat_world.h"
#include "stand_http.h"

#include <functional>
#include <optional>

class StandServer;

// Who may touch which chat: the routes of conversations, groups and messages answer 401 without
// a known token, 404 for a chat or message that does not exist and 403 for one the caller is not
// in, as the service does.
namespace StandChatAccess {

using Kind = StandChatWorld::Kind;
using Chat = StandChatWorld::Chat;
using Message = StandChatWorld::Message;

// The caller's user id; none for a missing or unknown token.
std::optional<qint64> caller(StandServer &s, const StandRequest &r);

StandResponse withCaller(StandServer &s, const StandRequest &r, const std::function<StandResponse(qint64 user)> &act);
StandResponse withChat(StandServer &s, const StandRequest &r, Kind kind, qint64 chatId,
                       const std::function<StandResponse(qint64 user, Chat &chat)> &act);
// The message of that kind and id, in a chat the caller is in.
StandResponse withMessage(StandServer &s, const StandRequest &r, Kind kind, qint64 messageId,
                          const std::function<StandResponse(qint64 user, Chat &chat, Message &message)> &act);

// One page of a chat's history as the caller sees it, oldest first: "limit" (1..100, default
// 50), then "after_id" (the oldest messages above it), else "before" (a message id, or for a group
// an ISO-8601 time), else the newest; "meta.has_more" says whether more lie beyond the page.
StandResponse messagePage(StandServer &s, const StandRequest &r, Chat &chat, qint64 user);

// A new message of the caller in the chat, answered as the service does (201); it keeps the
// client uuid the request carries.
StandResponse postMessage(StandServer &s, const StandRequest &r, Chat &chat, qint64 user, const QString &type, const QJsonObject &extra,
                          const QString &body = {});

// The plain fields and files of a multipart/form-data request ("members[]" repeats).
struct FormData {
    struct File {
        QString name;
        QString contentType;
        QByteArray bytes;
    };
    QList<QPair<QString, QString>> fields;
    QHash<QString, QString> fileNames;
    QHash<QString, File> files; // by field name
    [[nodiscard]] QString value(const QString &name) const;
    [[nodiscard]] QStringList values(const QString &name) const;
};
FormData parseForm(const StandRequest &r);

} // namespace StandChatAccess
