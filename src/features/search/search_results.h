#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One hit of the sidebar search.
struct SearchHit {
    enum class Kind { chat, contact, group, message };
    Kind kind = Kind::chat;
    qint64 id = 0;               // the conversation, user, group or message id
    QString title;
    QString subtitle;
    std::optional<QString> avatarUrl;
    std::optional<qint64> conversationId; // a message's chat
    std::optional<qint64> groupId;
    friend bool operator==(const SearchHit &, const SearchHit &) = default;
};

// The hits of one search answer in the sections the sidebar shows: "Chats", "Contacts", "Groups"
// and "Messages". The answer's sections may sit under "results" or at its top; contacts come
// from "contacts" and "users". Hits without an id are left out.
struct SearchResults {
    QList<SearchHit> chats;
    QList<SearchHit> contacts;
    QList<SearchHit> groups;
    QList<SearchHit> messages;

    [[nodiscard]] static SearchResults fromData(const QJsonObject &data);
    [[nodiscard]] bool isEmpty() const { return chats.isEmpty() && contacts.isEmpty() && groups.isEmpty() && messages.isEmpty(); }
    // Without the chats, and the messages of chats, whose conversation is hidden.
    [[nodiscard]] SearchResults withoutHidden(const QSet<qint64> &hiddenConversationIds) const;
    friend bool operator==(const SearchResults &, const SearchResults &) = default;
};
