#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class StandWorld;

// The chats of the stand-in world: one-to-one conversations, groups and channels with their
// messages, shared by their members, and each member's own view of them (read position, pins,
// mutes, archive, labels, cleared or deleted chats). Every user sees only the chats they are in.
//
// The users known when the chat world is first used get seeded chats: a dozen conversations
// each (with each other and with seeded people), four groups and two channels shared by all of
// them, with media, replies, reactions and ages; some pinned, muted, archived, labelled or
// unread. Conversation ids start at 11 and group ids at 31; message ids are numbered apart per
// kind, from 1, so conversation 11 (the first two users) holds conversation messages 1..240 and
// group 31 holds group messages 1..120.
class StandChatWorld {
public:
    enum class Kind { Conversation, Group };

    struct Message {
        qint64 id = 0;
        qint64 senderId = 0;
        QString body;
        QString type = QStringLiteral("text");
        QDateTime createdAt; // UTC
        std::optional<qint64> replyToId;
        QJsonArray attachments;
        QHash<qint64, QString> reactions; // user id -> emoji
        QString clientUuid;
        QJsonObject extra;                // location_data, contact_data, poll_data, view_once…
        std::optional<QDateTime> editedAt;
        bool deletedForEveryone = false;
        QSet<qint64> deletedFor;
        std::optional<qint64> forwardedFromId;
    };

    // One member's own view of a chat.
    struct MemberState {
        qint64 lastReadId = 0;
        bool markedUnread = false;
        bool pinned = false;
        bool muted = false;
        std::optional<QDateTime> archivedAt;
        QList<qint64> labelIds;
        qint64 clearedUpToId = 0; // messages up to this id are gone for the member
        bool removed = false;     // the member deleted the chat; a new message brings it back
        bool typing = false;
        bool recording = false;
    };

    struct Chat {
        Kind kind = Kind::Conversation;
        qint64 id = 0;
        // Groups and channels.
        QString name;
        QString type = QStringLiteral("group"); // "group" or "channel"
        QString description;
        std::optional<QString> avatarUrl;
        bool verified = false;
        qint64 ownerId = 0;
        QSet<qint64> admins;
        QList<qint64> members;
        QList<Message> messages; // ascending id
        QHash<qint64, MemberState> state;
        std::optional<qint64> pinnedMessageId;
        bool messageLock = false;  // only admins write
        QString slug;              // a channel's link name
        QSet<qint64> previewers;   // see a channel without following it (`is_member` false)
        bool inviteLink = true;    // its invite link (StandGroupInvites) was handed out and joins

        [[nodiscard]] bool isGroup() const { return kind == Kind::Group; }
        [[nodiscard]] bool hasMember(qint64 userId) const { return members.contains(userId); }
        [[nodiscard]] Message *message(qint64 messageId);
        // The member's unread count: messages of others after the read position, at least 1
        // while the chat is marked unread.
        [[nodiscard]] qint64 unreadFor(qint64 userId) const;
        // The messages the member still sees (not cleared, not deleted for them), oldest first.
        [[nodiscard]] QList<const Message *> visibleTo(qint64 userId) const;
    };

    // A label the user keeps to sort chats under.
    struct Label {
        qint64 id = 0;
        QString name;
    };

    explicit StandChatWorld(StandWorld &world) : _world(world) {}

    // The user's labels in creation order, seeded with "Work" (1), "Family" (2) and "Friends" (3)
    // at the first look; ids made later are unique across users.
    QList<Label> &labelsOf(qint64 userId);
    [[nodiscard]] qint64 nextLabelId() { return ++_lastLabelId; }

    // Seeds the known users once; `extraConversations` more conversations per user with new
    // people (corvessa-stand --seed-chats).
    void seedOnce(int extraConversations = 0);
    [[nodiscard]] bool seeded() const { return _seeded; }

    // Lists of `userId`: conversations not archived or deleted by them, archived ones, groups and
    // channels; newest activity first.
    [[nodiscard]] QList<Chat *> conversationsOf(qint64 userId, bool archived);
    [[nodiscard]] QList<Chat *> groupsOf(qint64 userId);

    [[nodiscard]] Chat *chat(Kind kind, qint64 id);
    // The chat holding the message of that kind and id.
    [[nodiscard]] Chat *chatOfMessage(Kind kind, qint64 messageId);
    // The conversation of the two users, created when there is none.
    Chat &conversationBetween(qint64 userA, qint64 userB);
    Chat &createGroup(qint64 ownerId, const QString &name, const QString &type, const QString &description, const QList<qint64> &members);

    // Appends a message; the chat comes back for members who had deleted it. `at` defaults to now.
    Message &addMessage(Chat &chat, qint64 senderId, const QString &body, std::optional<QDateTime> at = std::nullopt);
    // For tests: `count` messages from `senderId` into the chat, `at` onwards a second apart,
    // without any realtime push (as if they arrived while the program was closed).
    QList<qint64> addMessagesFrom(Kind kind, qint64 chatId, qint64 senderId, int count, std::optional<QDateTime> at = std::nullopt);

    // JSON as the service sends it, seen by `userId`.
    [[nodiscard]] QJsonObject conversationJson(const Chat &chat, qint64 userId) const;
    [[nodiscard]] QJsonObject groupJson(const Chat &chat, qint64 userId) const;
    [[nodiscard]] QJsonObject messageJson(const Chat &chat, const Message &message, qint64 userId) const;
    // The preview line of a message in a chat list.
    [[nodiscard]] static QString previewOf(const Message &message);

private:
    friend class StandWorldState;
    qint64 nextMessageId(Kind kind) { return kind == Kind::Group ? ++_lastGroupMessageId : ++_lastConversationMessageId; }
    void seedConversation(qint64 userA, qint64 userB, int messages, int minutesAgo, int index);
    void seedGroup(const QString &name, const QString &type, const QList<qint64> &members, int messages, int minutesAgo, bool verified);
    qint64 seedPerson(int index);
    [[nodiscard]] QJsonArray labelsJson(qint64 userId, const QList<qint64> &ids) const;

    StandWorld &_world;
    bool _seeded = false;
    std::vector<std::unique_ptr<Chat>> _chats; // stable addresses
    qint64 _lastConversationId = 10;
    qint64 _lastGroupId = 30;
    qint64 _lastConversationMessageId = 0;
    qint64 _lastGroupMessageId = 0;
    int _people = 0;
    QHash<qint64, QList<Label>> _labels; // by user id
    qint64 _lastLabelId = 100;
};
