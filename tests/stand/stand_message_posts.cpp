/*
 * Takes message-creating posts through receive(): a fault pending for the chat comes first, then a
 * search for the first copy of the client uuid, and only then the route's own store callback. Both
 * ways out of receive() append one Post to _posts. Faults wait in _faults, one per chat, and
 * takeFault() counts them down as posts arrive. Routes get here through taking(), which wraps
 * their handler.
 */
#include "stand_message_posts.h"

#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_server.h"

namespace {

// Message posts name their client uuid "client_uuid"; poll posts call it "client_id".
QString clientUuidOf(const QJsonObject &body)
{
    const QString uuid = body.value(QStringLiteral("client_uuid")).toString();
    return uuid.isEmpty() ? body.value(QStringLiteral("client_id")).toString() : uuid;
}

std::optional<qint64> answeredMessageId(const StandResponse &response)
{
    // A body that is no JSON, or has no data.id number, comes through this chain as a value that
    // is no number, so the caller gets none instead of an id of 0.
    const QJsonValue id = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("data")).toObject().value(QStringLiteral("id"));
    return id.isDouble() ? std::optional(id.toInteger()) : std::nullopt;
}

} // namespace

StandResponse StandMessagePosts::receive(StandServer &s, const StandRequest &r, Kind chat, qint64 chatId, const std::function<StandResponse()> &store)
{
    Post post{chat, chatId, clientUuidOf(r.json()), {}, false, false, std::nullopt};
    // Counted off before the uuid is looked at, so a repeated post uses up a skip or a count too.
    const std::optional<Fault> fault = takeFault(chat, chatId);
    if (fault && !fault->afterTaking) {
        post.answer = faultAnswer(*fault);
        _posts.append(post);
        return faultResponse(*fault);
    }

    std::optional<StandResponse> copy = storedCopy(s, r, chat, chatId, post.clientUuid);
    post.firstCopy = copy.has_value();
    StandResponse response = copy ? *std::move(copy) : store();
    // Worked out before a late fault replaces the response: a post stored with 201 and then met by
    // a 500 is recorded as stored, with its message id, but with the answer "500".
    post.stored = !post.firstCopy && response.status >= 200 && response.status < 300;
    post.answer = QString::number(response.status);
    post.messageId = answeredMessageId(response);
    if (fault) {
        // The service took the post; only its answer is lost or replaced.
        post.answer = faultAnswer(*fault);
        response = faultResponse(*fault);
    }
    _posts.append(post);
    return response;
}

// With skip 2 and count 1, the first two posts only lower skip, the third gets the fault and
// removes it, and the fourth finds none.
std::optional<StandMessagePosts::Fault> StandMessagePosts::takeFault(Kind chat, qint64 chatId)
{
    const auto fault = _faults.find(chatKey(chat, chatId));
    if (fault == _faults.end())
        return std::nullopt;
    if (fault->skip > 0) {
        --fault->skip;
        return std::nullopt;
    }
    // A copy, because erase() below ends the life of the entry the iterator points to.
    const Fault met = *fault;
    if (--fault->count <= 0)
        _faults.erase(fault);
    return met;
}

std::optional<StandResponse> StandMessagePosts::storedCopy(StandServer &s, const StandRequest &r, Kind chat, qint64 chatId,
                                                          const QString &clientUuid) const
{
    StandChatWorld::Chat *kept = s.world().chats().chat(chat, chatId);
    const std::optional<qint64> sender = StandChatAccess::caller(s, r);
    // A post from someone who is no member is not matched here; it goes on to store, which gives
    // its own answer.
    if (!_deduplicating || clientUuid.isEmpty() || !kept || !sender || !kept->hasMember(*sender))
        return std::nullopt;
    for (const StandChatWorld::Message &m : std::as_const(kept->messages))
        if (m.clientUuid == clientUuid && m.senderId == *sender)
            return StandJson::data(s.world().chats().messageJson(*kept, m, *sender), 201);
    return std::nullopt;
}

QString StandMessagePosts::faultAnswer(const Fault &fault)
{
    switch (fault.effect) {
    case Fault::Effect::Hang: return QStringLiteral("hung");
    case Fault::Effect::Drop: return QStringLiteral("dropped");
    case Fault::Effect::Fail: break;
    }
    return QString::number(fault.status);
}

StandResponse StandMessagePosts::faultResponse(const Fault &fault)
{
    switch (fault.effect) {
    case Fault::Effect::Hang: return StandResponse::hang();
    case Fault::Effect::Drop: return StandResponse::drop();
    case Fault::Effect::Fail: break;
    }
    return StandResponse::error(fault.status, fault.message);
}

StandMessagePosts::Handler StandMessagePosts::taking(StandServer &s, Kind chat, Handler store)
{
    // The handler keeps a reference to the server, which must outlive it. The inner lambda may
    // borrow r, since receive() calls store before it returns.
    return [&s, chat, store = std::move(store)](const StandRequest &r) {
        return s.world().messagePosts.receive(s, r, chat, StandJson::id(r), [&] { return store(r); });
    };
}

void StandMessagePosts::setFault(Kind chat, qint64 chatId, const Fault &fault)
{
    // insert() replaces a fault already set for the chat, along with what was left of its skip and
    // count.
    _faults.insert(chatKey(chat, chatId), fault);
}

void StandMessagePosts::clearFaults(std::optional<QPair<Kind, qint64>> chat)
{
    if (chat)
        _faults.remove(chatKey(chat->first, chat->second));
    else
        _faults.clear();
}

QList<StandMessagePosts::Post> StandMessagePosts::posts(std::optional<QPair<Kind, qint64>> chat) const
{
    if (!chat)
        return _posts;
    QList<Post> out;
    for (const Post &post : _posts)
        if (post.chat == chat->first && post.chatId == chat->second)
            out.append(post);
    return out;
}

QJsonObject StandMessagePosts::toJson(const Post &post)
{
    QJsonObject json{{"chat", kindName(post.chat)},
                     {"chat_id", post.chatId},
                     {"client_uuid", post.clientUuid},
                     {"answer", post.answer},
                     {"stored", post.stored},
                     {"first_copy", post.firstCopy}};
    if (post.messageId)
        json.insert("message_id", *post.messageId);
    return json;
}

QString StandMessagePosts::kindName(Kind kind)
{
    return kind == Kind::Group ? QStringLiteral("group") : QStringLiteral("conversation");
}

std::optional<StandMessagePosts::Kind> StandMessagePosts::kindNamed(const QString &word)
{
    if (word == u"conversation")
        return Kind::Conversation;
    if (word == u"group")
        return Kind::Group;
    return std::nullopt;
}

QString StandMessagePosts::chatKey(Kind chat, qint64 chatId)
{
    // The kind is part of the key because ids alone could clash: conversation 7 and group 7 give
    // "conversation:7" and "group:7".
    return kindName(chat) + u':' + QString::number(chatId);
}
