/*
 * Converts the sections of a search answer into typed hits and can filter out those of hidden
 * conversations. fromData() passes each section through collect() with the converter for its kind,
 * and a converter returns none for an entry it cannot use. Chat and message hits carry the id of
 * their conversation, which withoutHidden() relies on.
 */
#include "features/search/search_results.h"

#include "core/json/json_reader.h"

namespace {

// Empty texts are skipped: {"name": "", "title": "Team"} gives "Team" for the keys "name" and
// "title".
QString textOf(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (const auto text = Json::stringField(o, QString::fromLatin1(key)); text && !text->isEmpty())
            return *text;
    return {};
}

std::optional<SearchHit> chatHit(const QJsonObject &o)
{
    const auto id = Json::intField(o, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    const QJsonObject peer = Json::objectField(o, QStringLiteral("other_user"));
    // The chat's id is stored twice, as the hit's own and as its conversation's; without the
    // second, withoutHidden() would not recognise a hidden chat. The other person's name goes
    // before the chat's own name or title.
    SearchHit hit{SearchHit::Kind::chat, *id, textOf(peer, {"name"}), {}, Json::stringField(peer, QStringLiteral("avatar_url")), id, {}};
    if (hit.title.isEmpty())
        hit.title = textOf(o, {"name", "title"});
    const QJsonValue last = Json::field(o, QStringLiteral("last_message"));
    // The last message may be an object or a plain text: {"body": "hi"} and "hi" both give "hi".
    hit.subtitle = last.isObject() ? textOf(last.toObject(), {"body", "preview"}) : Json::toString(last).value_or(QString());
    return hit;
}

std::optional<SearchHit> contactHit(const QJsonObject &o)
{
    const auto id = Json::intField(o, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    // "username" stands in for a missing name and for a missing phone, so a contact with nothing
    // else shows it on both lines. No conversation is set, as a contact need not have one.
    return SearchHit{SearchHit::Kind::contact, *id, textOf(o, {"name", "username"}), textOf(o, {"phone", "username"}),
                     Json::stringField(o, QStringLiteral("avatar_url")), {}, {}};
}

std::optional<SearchHit> groupHit(const QJsonObject &o)
{
    const auto id = Json::intField(o, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    SearchHit hit{SearchHit::Kind::group, *id, textOf(o, {"name"}), {}, Json::stringField(o, QStringLiteral("avatar_url")), {}, id};
    // A count of 12 gives "12 members"; without a count the subtitle stays empty.
    if (const auto members = Json::intField(o, QStringLiteral("member_count")))
        hit.subtitle = QStringLiteral("%1 members").arg(*members);
    return hit;
}

std::optional<SearchHit> messageHit(const QJsonObject &o)
{
    const auto id = Json::intField(o, QStringLiteral("id"));
    const auto conversation = Json::intField(o, QStringLiteral("conversation_id"));
    const auto group = Json::intField(o, QStringLiteral("group_id"));
    // A message needs a chat to open, so {"id": 5, "body": "hi"} is dropped. Either chat id is
    // enough, and both are kept when present.
    if (!id || (!conversation && !group))
        return std::nullopt;
    QString title = textOf(o, {"chat_name", "group_name"});
    // The sender's name is used only when the answer names no chat.
    if (title.isEmpty())
        title = textOf(Json::objectField(o, QStringLiteral("sender")), {"name"});
    return SearchHit{SearchHit::Kind::message, *id, title, textOf(o, {"body"}), {}, conversation, group};
}

template <typename Read>
void collect(QList<SearchHit> &into, const QJsonObject &sections, const char *key, Read read)
{
    // The entries keep their order. One that is not an object is read as an empty object, has no
    // id and is left out.
    for (const QJsonValue &value : Json::arrayField(sections, QString::fromLatin1(key)))
        if (auto hit = read(value.toObject()))
            into.append(std::move(*hit));
}

} // namespace

SearchResults SearchResults::fromData(const QJsonObject &data)
{
    const QJsonValue nested = data.value(QStringLiteral("results"));
    // The sections may sit under "results" or directly in `data`; a "results" that is not an
    // object is ignored and `data` itself is read.
    const QJsonObject sections = nested.isObject() ? nested.toObject() : data;
    SearchResults results;
    collect(results.chats, sections, "chats", chatHit);
    // Two section names feed one list, with the entries of "chats" ahead of those of
    // "conversations"; contacts and users are joined the same way.
    collect(results.chats, sections, "conversations", chatHit);
    collect(results.contacts, sections, "contacts", contactHit);
    collect(results.contacts, sections, "users", contactHit);
    collect(results.groups, sections, "groups", groupHit);
    collect(results.messages, sections, "messages", messageHit);
    return results;
}

SearchResults SearchResults::withoutHidden(const QSet<qint64> &hidden) const
{
    SearchResults kept = *this;
    // A hit without a conversation id is never hidden, so messages found in groups stay unless
    // they also name a hidden conversation. Contacts and groups are not filtered, and the original
    // results remain unchanged.
    const auto inHiddenChat = [&hidden](const SearchHit &hit) { return hit.conversationId && hidden.contains(*hit.conversationId); };
    kept.chats.removeIf(inHiddenChat);
    kept.messages.removeIf(inHiddenChat);
    return kept;
}
