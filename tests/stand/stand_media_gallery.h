#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// How the stand-in words a chat's media answer (GET /conversations/{id}/media and
// /groups/{id}/media). The service has answered in several shapes over time, and the program
// reads them all:
//   "data"     {"data": [messages]}: each message with its attachments, link previews and body
//   "array"    [file records]: the bare attachments, relative "url", "type", the message id
//   "items"    {"items": [file records]} with the older keys "file_url", "thumb", "name"
//   "messages" {"messages": [messages]} with "links" in place of "link_previews"
//   "media"    {"items": null, "media": [entries]}, each entry's files under "media" or "files"
// Every chat answers "data" until a test or `--control media-shape` picks another.
struct StandMediaGallery {
    static const QStringList &shapes();

    // Keyed by "conversation:<id>" or "group:<id>".
    QHash<QString, QString> shapeByChat;
    [[nodiscard]] QString shapeOf(bool group, qint64 chatId) const
    {
        return shapeByChat.value(key(group, chatId), QStringLiteral("data"));
    }
    void setShape(bool group, qint64 chatId, const QString &shape) { shapeByChat.insert(key(group, chatId), shape); }

    static QString key(bool group, qint64 chatId) { return (group ? QStringLiteral("group:") : QStringLiteral("conversation:")) + QString::number(chatId); }
};
