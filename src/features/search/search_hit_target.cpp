/*
 * Turns a tapped hit into a target by testing its kind in a fixed order: group, message, then
 * conversation, and a person last. The ids mostly come from SearchHitReaders, and a hit whose id
 * cannot be read leads nowhere.
 */
#include "features/search/search_hit_target.h"

#include "core/json/json_reader.h"

SearchHitTarget SearchHitTarget::of(const QJsonObject &hit, const QString &bucket, SearchColumn column)
{
    const QString kind = Json::asText(hit.value(QStringLiteral("type"))).value_or(QString());
    const auto to = [](Kind k, std::optional<qint64> id, std::optional<qint64> messageId = std::nullopt) {
        // Without an id the default target is returned, and any message id is dropped with it.
        return id ? SearchHitTarget{k, *id, messageId} : SearchHitTarget{};
    };
    // Tested first, so a hit of type "message" shown under "groups" opens as a group.
    if (kind == u"group" || bucket == u"groups")
        return to(Kind::group, SearchHitReaders::groupId(hit));
    if (kind == u"message" || bucket == u"messages") {
        // The sidebar reads every key form and opens the chat at the message; the page reads the
        // plain "group_id" and "conversation_id" and opens the chat at its end.
        if (column == SearchColumn::sidebar) {
            const std::optional<qint64> messageId = SearchHitReaders::messageId(hit);
            // The group goes before the conversation when a message names both.
            if (const auto groupId = SearchHitReaders::groupIdOfMessage(hit))
                return {Kind::group, *groupId, messageId};
            return to(Kind::conversation, SearchHitReaders::conversationId(hit), messageId);
        }
        if (const auto groupId = Json::lenientInt(hit.value(QStringLiteral("group_id"))))
            return {Kind::group, *groupId, std::nullopt};
        return to(Kind::conversation, Json::lenientInt(hit.value(QStringLiteral("conversation_id"))));
    }
    // A contact that carries "conversation_id" 7 opens that chat directly; {"type": "contact",
    // "id": 5} leads to person 5.
    if (const auto conversationId = SearchHitReaders::conversationId(hit))
        return {Kind::conversation, *conversationId, std::nullopt};
    return to(Kind::person, SearchHitReaders::userId(hit));
}
