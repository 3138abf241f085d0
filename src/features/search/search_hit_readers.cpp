/*
 * Reads ids and display texts from a search hit by trying its possible keys in a fixed order. An
 * id step answers with an optional around another: an empty outer one means "try the next form", a
 * set one ends the read even when it holds no id. The texts follow similar chains, where an empty
 * text may end one group of keys and still let the next group be tried. Nothing is stored between
 * calls, so the order of the tests is the whole rule.
 */
#include "features/search/search_hit_readers.h"

#include "core/json/json_reader.h"

namespace {

// How a read ends: an id, or none that stops the search for one (a final step).
struct IdStep {
    std::optional<qint64> id;
    bool final = false;
};

std::optional<qint64> idOf(const QJsonObject &hit, const char *key)
{
    return Json::lenientInt(hit.value(QLatin1String(key)));
}

// The nested object's "id" when `key` holds an object; `final` tells whether that ends the read.
std::optional<IdStep> nestedIdStep(const QJsonObject &hit, const char *key, bool final)
{
    const QJsonValue nested = hit.value(QLatin1String(key));
    if (!nested.isObject())
        return std::nullopt;
    const std::optional<qint64> id = Json::lenientInt(nested.toObject().value(QStringLiteral("id")));
    // With `final` false, an object without a readable id is passed over and the next form is
    // tried. With `final` true it ends the read: {"conversation": {}, "id": "conversation_7"}
    // gives no conversation id.
    if (!id && !final)
        return std::nullopt;
    return IdStep{id, true};
}

// An "id" whose text starts with the kind's prefix: the rest must be a whole number. Always final.
std::optional<IdStep> prefixedIdStep(const QJsonObject &hit, QLatin1String prefix)
{
    const std::optional<QString> text = Json::asText(hit.value(QStringLiteral("id")));
    if (!text || !text->startsWith(prefix))
        return std::nullopt;
    // With the prefix "user_", "user_12" gives 12, while "user_ab" gives a step without an id, so
    // the caller stops there and does not go on to other keys.
    return IdStep{Json::intOrNumericText(QJsonValue(text->mid(prefix.size()))), true};
}

std::optional<QString> textOf(const QJsonObject &o, QLatin1String key)
{
    return Json::asText(o.value(key));
}

// The first key whose text is present; an empty text counts and stops the chain.
std::optional<QString> firstPresentText(const QJsonObject &o, std::initializer_list<QLatin1String> keys)
{
    for (const QLatin1String key : keys)
        if (std::optional<QString> text = textOf(o, key))
            return text;
    return std::nullopt;
}

// The text of `key` inside the object under `outer`; none when `outer` holds no object.
std::optional<std::optional<QString>> nestedText(const QJsonObject &hit, QLatin1String outer, QLatin1String key)
{
    const QJsonValue nested = hit.value(outer);
    if (!nested.isObject())
        return std::nullopt;
    // The two layers keep "no such object" apart from "the object is there but lacks the text";
    // avatar() and subtitle() decide differently on the two.
    return textOf(nested.toObject(), key);
}

std::optional<QString> nonEmpty(std::optional<QString> text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

std::optional<qint64> SearchHitReaders::userId(const QJsonObject &hit)
{
    // The nested object wins over the other forms here: {"user": {"id": 3}, "user_id": 5} gives 3.
    // Without a readable id inside, the read goes on.
    if (const auto step = nestedIdStep(hit, "user", false))
        return step->id;
    if (const auto step = prefixedIdStep(hit, QLatin1String("user_")))
        return step->id;
    const QJsonValue userIdValue = hit.value(QStringLiteral("user_id"));
    // The bare "id" is used only when "user_id" is missing or null. A "user_id" that is present
    // but unreadable gives no id, since the bare one may belong to something else.
    if (userIdValue.isUndefined() || userIdValue.isNull())
        return idOf(hit, "id");
    return Json::lenientInt(userIdValue);
}

std::optional<qint64> SearchHitReaders::conversationId(const QJsonObject &hit)
{
    // The flat key comes first, unlike in userId(): {"conversation_id": 7, "conversation": {"id":
    // 9}} gives 7. If it cannot be read, the next forms are still tried.
    if (const auto id = idOf(hit, "conversation_id"))
        return id;
    if (const auto step = nestedIdStep(hit, "conversation", true))
        return step->id;
    if (const auto step = prefixedIdStep(hit, QLatin1String("conversation_")))
        return step->id;
    // A bare "id" is never a conversation's: it may be the person's or the message's.
    return std::nullopt;
}

namespace {

// The forms that name a group beyond doubt, shared by groupId() and groupIdOfMessage(). The bare
// "id" is left to the caller, because its meaning depends on the kind of hit.
std::optional<IdStep> namedGroupStep(const QJsonObject &hit)
{
    if (const auto id = idOf(hit, "group_id"))
        return IdStep{id, true};
    if (const auto step = nestedIdStep(hit, "group", true))
        return step;
    return prefixedIdStep(hit, QLatin1String("group_"));
}

} // namespace

std::optional<qint64> SearchHitReaders::groupId(const QJsonObject &hit)
{
    // A step without an id also ends the read: {"id": 4, "group": {}} gives none, not 4.
    if (const auto step = namedGroupStep(hit))
        return step->id;
    return idOf(hit, "id");
}

std::optional<qint64> SearchHitReaders::groupIdOfMessage(const QJsonObject &hit)
{
    // {"id": 31} gives none here, where groupId() would give 31.
    const auto step = namedGroupStep(hit);
    return step ? step->id : std::nullopt;
}

std::optional<qint64> SearchHitReaders::messageId(const QJsonObject &hit)
{
    if (const auto id = idOf(hit, "message_id"))
        return id;
    // A nested message without a readable id does not end the read, so a prefixed "id" still
    // counts. A bare 31 in "id" gives no message id.
    if (const auto step = nestedIdStep(hit, "message", false))
        return step->id;
    if (const auto step = prefixedIdStep(hit, QLatin1String("message_")))
        return step->id;
    return std::nullopt;
}

QString SearchHitReaders::name(const QJsonObject &hit, SearchColumn column)
{
    const bool sidebar = column == SearchColumn::sidebar;
    // The first key present decides, even when its text is empty: {"name": "", "title": "Team"}
    // does not reach "title" but goes on to the nested objects below.
    std::optional<QString> name = sidebar ? firstPresentText(hit, {QLatin1String("name"), QLatin1String("display_name"),
                                                                   QLatin1String("conversation_name"), QLatin1String("title")})
                                          : firstPresentText(hit, {QLatin1String("name"), QLatin1String("display_name"), QLatin1String("title")});
    QList<QPair<QLatin1String, QLatin1String>> fallbacks{{QLatin1String("user"), QLatin1String("name")}};
    if (sidebar)
        fallbacks.append({QLatin1String("conversation"), QLatin1String("title")});
    fallbacks.append({QLatin1String("contact"), QLatin1String("display_name")});
    fallbacks.append({QLatin1String("group"), QLatin1String("name")});
    for (const auto &[outer, key] : std::as_const(fallbacks)) {
        // Tested before each fallback, so a usable name is never overwritten. An object without a
        // usable text lets the next one try: {"user": {"name": ""}, "group": {"name": "Team"}}
        // gives "Team".
        if (name && !name->isEmpty())
            break;
        if (const auto nested = nestedText(hit, outer, key))
            name = *nested;
    }
    return name && !name->isEmpty() ? *name : QStringLiteral("Unknown");
}

QString SearchHitReaders::subtitle(const QJsonObject &hit, SearchColumn column)
{
    const bool sidebar = column == SearchColumn::sidebar;
    // An empty "body" hides a filled "snippet" here too; the line then comes from the nested
    // message (sidebar) or a phone number.
    const std::optional<QString> excerpt =
        sidebar ? firstPresentText(hit, {QLatin1String("body"), QLatin1String("snippet"), QLatin1String("last_message"), QLatin1String("match_snippet")})
                : firstPresentText(hit, {QLatin1String("body"), QLatin1String("snippet"), QLatin1String("last_message")});
    if (const auto text = nonEmpty(excerpt))
        return *text;
    if (sidebar)
        if (const auto body = nestedText(hit, QLatin1String("message"), QLatin1String("body")); body && nonEmpty(*body))
            return **body;
    if (const auto phone = nonEmpty(textOf(hit, QLatin1String("phone"))))
        return *phone;
    // The last resort, so a person's object without a phone simply gives an empty line.
    if (const auto phone = nestedText(hit, QLatin1String("user"), QLatin1String("phone")))
        return phone->value_or(QString());
    return {};
}

std::optional<QString> SearchHitReaders::avatar(const QJsonObject &hit)
{
    // An empty address counts as no picture, so the nested objects are asked next.
    if (const auto own = nonEmpty(textOf(hit, QLatin1String("avatar_url"))))
        return own;
    // A person's object decides even without a picture: the group's is not looked at then.
    if (const auto user = nestedText(hit, QLatin1String("user"), QLatin1String("avatar_url")))
        return nonEmpty(*user);
    if (const auto group = nestedText(hit, QLatin1String("group"), QLatin1String("avatar_url")))
        return nonEmpty(*group);
    return std::nullopt;
}
