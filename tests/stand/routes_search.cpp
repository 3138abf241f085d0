// The service's search ("/search", "/search/filters") over the world, and the users' avatars as
// PNG pictures under "/storage/avatars/".
#include "stand_chat_access.h"
#include "stand_control.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>

#include <algorithm>

namespace {

using namespace StandJson;

// The catalogue; "media" (messages with files) is honoured too, though not offered here.
const QList<QPair<QString, QString>> kFilters{
    {"conversations", "Chats"}, {"contacts", "Contacts"}, {"users", "People"}, {"groups", "Groups"}, {"messages", "Messages"}};

// The hits of one search, by kind in the order the answer lists them.
struct SearchHits {
    // Each list is limited separately, so a search with a limit of 20 can return up to 100 hits in
    // total.
    QJsonArray conversations, contacts, users, groups, messages;
};

// No filters at all means every kind. "media" is tested separately, so it takes part only when
// named.
bool wanted(const QStringList &filters, const QString &kind)
{
    return filters.isEmpty() || filters.contains(kind);
}

// For user 7 this gives "user_7" or the number 7. Hits also carry the bare id under a key of their
// own where the client needs it, as in group_id.
QJsonValue hitId(const StandSearch &form, const char *prefix, qint64 id)
{
    return form.prefixedIds ? QJsonValue(QString::fromLatin1(prefix) + QString::number(id)) : QJsonValue(id);
}

// An empty query has to be ruled out first: every text contains the empty text, so it would match
// everything.
bool matchesQuery(const QString &text, const QString &q)
{
    return !q.isEmpty() && text.contains(q, Qt::CaseInsensitive);
}

// What the caller can reach: their chats (by the other person's name or phone, or the group's
// name), their directory entries, the other users, and the texts of messages they still see.
SearchHits searchWorld(StandServer &s, qint64 caller, const QString &q, const QStringList &filters, int limit)
{
    const StandSearch &form = s.world().search;
    StandChatWorld &chats = s.world().chats();
    SearchHits hits;
    // Asked before each append, so a list stops at exactly `limit` hits.
    const auto room = [limit](const QJsonArray &list) { return list.size() < limit; };
    if (wanted(filters, QStringLiteral("conversations")))
        for (StandChatWorld::Chat *chat : chats.conversationsOf(caller, false)) {
            // The other person's name and phone come from the JSON made for this caller, so the
            // search matches what the caller is shown.
            const QJsonObject json = chats.conversationJson(*chat, caller);
            const QJsonObject other = json.value("other_user").toObject();
            if (room(hits.conversations) && (matchesQuery(other.value("name").toString(), q) || matchesQuery(other.value("phone").toString(), q)))
                hits.conversations.append(QJsonObject{{"type", "conversation"},
                                                      {"id", hitId(form, "conversation_", chat->id)},
                                                      {"conversation_id", chat->id},
                                                      {"user_id", other.value("id")},
                                                      {"name", other.value("name")},
                                                      {"avatar_url", other.value("avatar_url")},
                                                      {"last_message", json.value("last_message").toObject().value("body_preview")}});
        }
    if (wanted(filters, QStringLiteral("contacts")))
        for (const QJsonObject &entry : s.world().contactDirectory.entries.value(caller))
            if (room(hits.contacts) && (matchesQuery(entry.value("display_name").toString(), q) || matchesQuery(entry.value("phone").toString(), q))) {
                // A contact's id is passed on as stored, without a kind prefix in either form.
                QJsonObject hit{{"type", "contact"}, {"id", entry.value("id")}, {"display_name", entry.value("display_name")}, {"phone", entry.value("phone")}};
                // Only an entry that is linked to an account has this field; for the others
                // user_id is left out.
                if (entry.contains("contact_user_id"))
                    hit.insert("user_id", entry.value("contact_user_id"));
                hits.contacts.append(hit);
            }
    if (wanted(filters, QStringLiteral("users")))
        for (const StandWorld::User &user : s.world().users())
            if (user.id != caller && room(hits.users) && (matchesQuery(user.name, q) || matchesQuery(user.phone, q))) {
                // The user's usual JSON is the base, and the id in it is then overwritten with the
                // form the settings ask for.
                QJsonObject hit = StandWorld::toJson(user);
                hit.insert("type", "user");
                hit.insert("id", hitId(form, "user_", user.id));
                hits.users.append(hit);
            }
    if (wanted(filters, QStringLiteral("groups")))
        for (StandChatWorld::Chat *group : chats.groupsOf(caller))
            if (room(hits.groups) && matchesQuery(group->name, q))
                hits.groups.append(QJsonObject{{"type", "group"},
                                               {"id", hitId(form, "group_", group->id)},
                                               {"group_id", group->id},
                                               {"name", group->name},
                                               {"avatar_url", group->avatarUrl ? QJsonValue(*group->avatarUrl) : QJsonValue()},
                                               {"group_type", group->type}});
    // "media" alone keeps only messages with attachments; together with "messages" it narrows
    // nothing. Its hits go to the messages list either way.
    const bool media = filters.contains(QStringLiteral("media"));
    if (media || wanted(filters, QStringLiteral("messages"))) {
        // Messages are searched in both sets that conversationsOf returns, while the chat hits
        // above come from the first set only. The limit is shared by all chats in this order, so
        // with a limit of 20, 25 matches in the first chat leave no room for later ones.
        QList<StandChatWorld::Chat *> reachable = chats.conversationsOf(caller, false) + chats.conversationsOf(caller, true) + chats.groupsOf(caller);
        for (StandChatWorld::Chat *chat : std::as_const(reachable)) {
            // The name is worked out once per chat, as it is the same for all of that chat's hits.
            const QString chatName = chat->isGroup() ? chat->name : chats.conversationJson(*chat, caller).value("other_user").toObject().value("name").toString();
            const QList<const StandChatWorld::Message *> visible = chat->visibleTo(caller);
            // Newest first, as a search shows them.
            for (auto it = visible.crbegin(); it != visible.crend() && room(hits.messages); ++it) {
                const StandChatWorld::Message &m = **it;
                // The text must match even under "media", so a picture sent without words is not
                // found.
                if (m.deletedForEveryone || !matchesQuery(m.body, q) || (media && !filters.contains("messages") && m.attachments.isEmpty()))
                    continue;
                QJsonObject hit{{"type", "message"},
                                {"id", hitId(form, "message_", m.id)},
                                {"message_id", m.id},
                                {"body", m.body},
                                {"name", chatName},
                                {"sender_id", m.senderId}};
                // The key tells the client which kind of chat to open, since group and
                // conversation ids are separate.
                hit.insert(chat->isGroup() ? QStringLiteral("group_id") : QStringLiteral("conversation_id"), chat->id);
                hits.messages.append(hit);
            }
        }
    }
    return hits;
}

QJsonValue answerOf(const StandSearch &form, const SearchHits &hits)
{
    // This order shows in the single list. A QJsonObject sorts its keys, so in the other form the
    // order here has no effect.
    const QList<QPair<QString, QJsonArray>> buckets{{"conversations", hits.conversations},
                                                     {"contacts", hits.contacts},
                                                     {"users", hits.users},
                                                     {"groups", hits.groups},
                                                     {"messages", hits.messages}};
    if (form.form == StandSearch::Form::List) {
        QJsonArray all;
        for (const auto &bucket : buckets)
            for (const QJsonValue &hit : bucket.second)
                all.append(hit);
        return all;
    }
    // Kinds without hits are left out: an empty list would still be a section to the client.
    QJsonObject byKind;
    for (const auto &[name, list] : buckets)
        if (!list.isEmpty())
            byKind.insert(name, list);
    // A search without any hits gives an empty object here and an empty array in the list form.
    return byKind;
}

// "search-form list|object [prefixed|bare]"
StandControlAnswer setSearchForm(StandServer &s, const QStringList &args)
{
    // A reference into the world, so the change applies to every search that follows.
    StandSearch &form = s.world().search;
    const QString shape = args.value(0);
    // The second word may be left out and then means bare ids.
    const QString ids = args.value(1, QStringLiteral("bare"));
    // Both words are checked before either setting changes, so a mistyped command leaves the
    // current form in place.
    if ((shape != u"list" && shape != u"object") || (ids != u"prefixed" && ids != u"bare"))
        return StandControlAnswer::refused(QStringLiteral("search-form list|object [prefixed|bare]"));
    form.form = shape == u"list" ? StandSearch::Form::List : StandSearch::Form::Object;
    form.prefixedIds = ids == u"prefixed";
    return StandControlAnswer::done(QStringLiteral("search answers as a %1 with %2 ids").arg(shape, ids));
}

StandControlCommand searchFormCommand(QStringLiteral("search-form"), QStringLiteral("list|object [prefixed|bare]"),
                                      QStringLiteral("how /search words its answer: one list of typed hits or lists by kind, "
                                                     "with bare or kind-prefixed ids"),
                                      setSearchForm);

// A person's picture: a soft two-tone background in the user's own hue with a light head and
// shoulders, 128 px square.
QByteArray avatarPng(qint64 userId)
{
    constexpr int size = 128;
    // The factor spreads neighbouring ids around the colour circle: user 1 gets hue 47, user 2
    // gets 94 and user 8 gets 16 (376 - 360). The id must be positive, since a negative remainder
    // is no valid hue; the route below makes sure of that.
    const int hue = static_cast<int>((userId * 47) % 360);
    const QColor top = QColor::fromHsv(hue, 110, 225);
    // The remainder keeps the shifted hue within 0 to 359: 345 becomes 15.
    const QColor bottom = QColor::fromHsv((hue + 30) % 360, 150, 170);
    const QColor figure = QColor::fromHsv(hue, 25, 250);
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        // Dividing by 127 and not by 128 lets t run from 0 to exactly 1, so the last row has the
        // full bottom colour.
        const double t = static_cast<double>(y) / (size - 1);
        // The background changes only from row to row, so its colour is mixed once per row and not
        // for each pixel.
        const QRgb line = qRgb(static_cast<int>(top.red() + (bottom.red() - top.red()) * t),
                               static_cast<int>(top.green() + (bottom.green() - top.green()) * t),
                               static_cast<int>(top.blue() + (bottom.blue() - top.blue()) * t));
        for (int x = 0; x < size; ++x) {
            // Offsets from the head's centre at (64, 50); with a radius of 22 it spans rows 28 to
            // 72.
            const double hx = x - 64.0, hy = y - 50.0;  // head
            // Distances scaled by the radii of an ellipse, so its edge lies at 1. The centre is
            // one row below the picture, which leaves only the upper half visible, from row 88
            // down and up to 44 pixels to either side.
            const double sx = (x - 64.0) / 44.0, sy = (y - 128.0) / 40.0; // shoulders
            const bool onFigure = hx * hx + hy * hy <= 22.0 * 22.0 || sx * sx + sy * sy <= 1.0;
            image.setPixel(x, y, onFigure ? figure.rgb() : line);
        }
    }
    QByteArray png;
    // The buffer writes straight into `png`, which is declared first so that it outlives the
    // buffer. It must be open before the image is saved to it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

void installSearchRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET");

    // The hits under "results", in the form the world's search settings pick. "filters" is given
    // once per kind; a joined value is refused as the service does.
    s.api(get, "/search", [&s](const StandRequest &r) {
        // Trimming after decoding turns a query of spaces into an empty one, which matches
        // nothing.
        const QString q = r.query.queryItemValue("q", QUrl::FullyDecoded).trimmed();
        const QStringList filters = r.query.allQueryItemValues("filters", QUrl::FullyDecoded);
        // "filters=users&filters=groups" passes; "filters=users,groups" is refused here, where it
        // would otherwise be taken as one unknown kind and find nothing.
        for (const QString &filter : filters)
            if (filter.contains(u','))
                return StandResponse::error(422, QStringLiteral("Give each filter as its own \"filters\" value."));
        // A limit that is missing or not a number reads as 0 and becomes 1, so such a search gives
        // at most one hit per kind; 500 becomes 100.
        const int limit = std::clamp(r.query.queryItemValue("limit").toInt(), 1, 100);
        // Without a known caller only the directory of users is searched, as before sign-in.
        const SearchHits hits = searchWorld(s, StandChatAccess::caller(s, r).value_or(0), q, filters, limit);
        // The query is returned trimmed, as it was searched.
        return data(QJsonObject{{"query", q}, {"results", answerOf(s.world().search, hits)}});
    });
    s.api(get, "/search/filters", [](const StandRequest &) {
        QJsonArray available;
        for (const auto &[key, label] : kFilters)
            available.append(QJsonObject{{"key", key}, {"label", label}});
        return StandResponse::json(QJsonObject{{"available_filters", available}});
    });
    // The capture is named "file" as in the tests that put their own pictures here.
    s.route(get, QStringLiteral("/storage/avatars/{file}"), [](const StandRequest &r) {
        const QString name = r.params.value(QStringLiteral("file"));
        bool ok = false;
        // `ok` stays false unless the name ends in ".png" and the rest is a number: "12.png" gives
        // user 12, while "12.jpg" and "me.png" both end in the 404.
        const qint64 userId = name.endsWith(QLatin1String(".png")) ? name.chopped(4).toLongLong(&ok) : 0;
        if (!ok || userId <= 0)
            return StandResponse::error(404, QStringLiteral("File not found"));
        StandResponse response;
        // The picture depends on the id alone and the world is not asked, so any positive id gets
        // one, and the same id gets the same picture each time.
        response.body = avatarPng(userId);
        response.contentType = "image/png";
        return response;
    });
}

StandRouteModule searchRoutes(installSearchRoutes);

} // namespace
