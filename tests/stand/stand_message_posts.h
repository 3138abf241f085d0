#pragma once

#include "stand_chat_world.h"
#include "stand_http.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class StandServer;

// The posts that create a message in a chat (text, media, polls, shared contacts and places), as
// the service takes them: a repeat of a client uuid the chat already holds from the same sender
// gets the first copy back (same id, same body, no second push), as long as deduplication is on.
// A test can switch that off (a repeat is then stored again, so it can be counted) and make the
// next posts of one chat fail with a status, hang, or lose their connection; every post is
// recorded in arrival order with what it was answered and whether it was stored.
class StandMessagePosts {
public:
    using Kind = StandChatWorld::Kind;

    // What the next posts of a chat meet instead of the service.
    struct Fault {
        enum class Effect { Fail, Hang, Drop };
        Effect effect = Effect::Fail;
        int count = 1;   // posts still to meet it
        int skip = 0;    // posts let through first (the nth post of a run fails: skip n - 1)
        int status = 500; // Fail: the status, with {"message": message}
        QString message;
        // The post is taken first (stored, or answered by its first copy) and only its answer
        // meets the fault: a service that stored the message and then failed or fell silent.
        bool afterTaking = false;
    };

    // One post as it arrived.
    struct Post {
        Kind chat = Kind::Conversation;
        qint64 chatId = 0;
        QString clientUuid;
        // "hung", "dropped", or the status answered as a number.
        QString answer;
        bool stored = false;            // a new message was kept
        bool firstCopy = false;         // answered with the message an earlier post stored
        std::optional<qint64> messageId; // the message answered with
    };

    // Takes one post to the chat: a fault set for the chat answers in its place (nothing stored,
    // unless the fault comes after taking it); else a repeated client uuid is answered with the
    // first copy; else `store` keeps the message and answers (its 2xx answers count as stored).
    StandResponse receive(StandServer &s, const StandRequest &r, Kind chat, qint64 chatId, const std::function<StandResponse()> &store);
    // `store` as the handler of a route that creates a message in the chat of its "{id}",
    // taken through receive().
    using Handler = std::function<StandResponse(const StandRequest &)>;
    static Handler taking(StandServer &s, Kind chat, Handler store);

    void setFault(Kind chat, qint64 chatId, const Fault &fault);
    // Clears the faults of one chat, or of every chat.
    void clearFaults(std::optional<QPair<Kind, qint64>> chat = std::nullopt);
    void setDeduplicating(bool on) { _deduplicating = on; }
    [[nodiscard]] bool deduplicating() const { return _deduplicating; }

    // Every post (or those of one chat), oldest first.
    [[nodiscard]] QList<Post> posts(std::optional<QPair<Kind, qint64>> chat = std::nullopt) const;
    void clearPosts() { _posts.clear(); }
    [[nodiscard]] static QJsonObject toJson(const Post &post);
    // "conversation" or "group"; parses the same words back.
    [[nodiscard]] static QString kindName(Kind kind);
    [[nodiscard]] static std::optional<Kind> kindNamed(const QString &word);

private:
    static QString chatKey(Kind chat, qint64 chatId);
    // The fault the chat's next post meets, counted off.
    std::optional<Fault> takeFault(Kind chat, qint64 chatId);
    // The answer with the caller's stored message of that client uuid; none when there is none
    // or deduplication is off.
    std::optional<StandResponse> storedCopy(StandServer &s, const StandRequest &r, Kind chat, qint64 chatId, const QString &clientUuid) const;
    static QString faultAnswer(const Fault &fault);
    static StandResponse faultResponse(const Fault &fault);

    QHash<QString, Fault> _faults; // by chatKey
    QList<Post> _posts;
    bool _deduplicating = true;
};
