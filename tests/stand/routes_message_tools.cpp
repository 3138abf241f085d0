// Quick replies and auto-reply rules: each user's own, stored in the world, with the checks the
// service makes (a text field must be a non-empty text, a delay an integer, a flag a bool).
#include "stand_json.h"
#include "stand_server.h"

#include <QDateTime>

#include <functional>

namespace {

using StandJson::id;

// Serves the quick-reply and auto-reply routes from arrays that the world's messageTools keeps per
// user id. Requests pass through two wrappers: signedIn turns the bearer token into a user id, and
// onItem then finds the addressed item in that user's list. The handlers check the body first and
// change the stored array last, so a refused request leaves the items as they were. Objects read
// from a QJsonArray are copies, which is why an edit ends with replace(). Both kinds of item take
// their ids from the one counter, nextId.
QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Callers return at the first field that fails, so a body with several bad fields is told only
// about the first one checked.
StandResponse invalid(const QString &field)
{
    return StandResponse::json(QJsonObject{{"message", QStringLiteral("The %1 field is invalid.").arg(field)}}, 422);
}

// Trimming serves the test alone: a text of spaces is refused, while " hi " passes and is stored
// with its spaces. The type test comes first because toString() turns a number or an absent field
// into an empty text.
bool filledText(const QJsonValue &value)
{
    return value.isString() && !value.toString().trimmed().isEmpty();
}

// The service's length rules of the text fields.
qsizetype maxLength(QLatin1String field)
{
    if (field == QLatin1String("title"))
        return 100;
    if (field == QLatin1String("keyword"))
        return 255;
    return 1000; // message, reply_text
}

bool validText(const QJsonValue &value, const char *field)
{
    // The length is taken from the untrimmed text in UTF-16 units, so surrounding spaces count and
    // an emoji outside the basic plane counts as two. A title of 100 units passes, one of 101 is
    // refused.
    return filledText(value) && value.toString().size() <= maxLength(QLatin1String(field));
}

qsizetype indexOf(const QJsonArray &items, qint64 itemId)
{
    // The index found holds only until the array changes, so callers use it within the same
    // request.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).toObject().value("id").toInteger() == itemId)
            return i;
    return -1;
}

QJsonArray &quickRepliesOf(StandMessageTools &tools, qint64 userId)
{
    // The test is for the user's entry, not for an empty list: someone who deleted all their
    // replies keeps an empty list and does not get the starter reply again.
    if (!tools.quickReplies.contains(userId))
        tools.quickReplies.insert(userId, QJsonArray{QJsonObject{{"id", tools.nextId++}, {"title", "/thanks"}, {"message", "Thank you!"}, {"order", 0},
                                                                 {"usage_count", 3}, {"last_used_at", QJsonValue::Null}, {"created_at", now()}}});
    // Callers change the stored array through this reference; a copy would lose their appends and
    // removals.
    return tools.quickReplies[userId];
}

// The caller's own list of items (quick replies, auto-reply rules).
using ListOf = std::function<QJsonArray &(qint64 userId)>;
using SignedInHandler = std::function<StandResponse(qint64 userId, const StandRequest &r)>;
// Gets the caller's list and the index in it of the item the path's {id} names.
using ItemHandler = std::function<StandResponse(QJsonArray &items, qsizetype at, const StandRequest &r)>;

void installMessageToolsRoutes(StandServer &s)
{
    // The handlers keep this reference after the installer returns, so the world must outlive the
    // routes.
    StandMessageTools &tools = s.world().messageTools;
    // A route for signed-in callers only.
    const auto signedIn = [&s](SignedInHandler handle) -> StandServer::Handler {
        return [&s, handle = std::move(handle)](const StandRequest &r) {
            // The token is looked up on each request, and without a user the handler does not run
            // at all.
            const auto u = s.world().userForToken(r.bearerToken());
            return u ? handle(u->id, r) : StandResponse::error(401, QStringLiteral("Unauthenticated."));
        };
    };
    // A route on one item of the caller's list: `missing` (404) when the list has none with the id.
    const auto onItem = [signedIn](ListOf listOf, QString missing, ItemHandler handle) {
        // The sign-in check comes first, then the lookup. Since only the caller's own list is
        // searched, the id of another user's item gives the same 404 as an id that does not exist.
        return signedIn([listOf = std::move(listOf), missing = std::move(missing), handle = std::move(handle)](qint64 userId, const StandRequest &r) {
            QJsonArray &items = listOf(userId);
            const qsizetype at = indexOf(items, id(r));
            // Handlers run only with an index that was found, so they use `at` without checking
            // its range.
            return at < 0 ? StandResponse::error(404, missing) : handle(items, at, r);
        });
    };
    const ListOf quickReplies = [&tools](qint64 userId) -> QJsonArray & { return quickRepliesOf(tools, userId); };
    // The [] operator creates an empty array for a user who has no rules yet, so there is
    // something to refer to; the lookup then ends in the 404.
    const ListOf autoReplies = [&tools](qint64 userId) -> QJsonArray & { return tools.autoReplies[userId]; };
    const QString noQuickReply = QStringLiteral("Quick reply not found.");
    const QString noRule = QStringLiteral("Auto-reply rule not found.");

    s.api("GET", "/quick-replies", signedIn([&tools](qint64 userId, const StandRequest &) {
        // Even this read stores the starter reply on a user's first visit, so later requests can
        // address it by the id listed here.
        return StandResponse::json(QJsonObject{{"quick_replies", quickRepliesOf(tools, userId)}});
    }));
    s.api("POST", "/quick-replies", signedIn([&tools](qint64 userId, const StandRequest &r) {
        const QJsonObject body = r.json();
        // An absent field is not a string and fails the check, so both texts are required.
        for (const char *field : {"title", "message"})
            if (!validText(body.value(field), field))
                return invalid(QString::fromLatin1(field));
        // Braced initialisers run left to right, so the id is taken before the list may be seeded.
        // With nextId at 7 and a new user, this reply gets 7, the starter reply gets 8, and
        // "order" is 1, the list's size before the append.
        const QJsonObject reply{{"id", tools.nextId++}, {"title", body.value("title")}, {"message", body.value("message")},
                                {"order", quickRepliesOf(tools, userId).size()}, {"usage_count", 0}, {"last_used_at", QJsonValue::Null},
                                {"created_at", now()}};
        quickRepliesOf(tools, userId).append(reply);
        return StandResponse::json(QJsonObject{{"quick_reply", reply}}, 201);
    }));
    s.api("PUT", "/quick-replies/{id}", onItem(quickReplies, noQuickReply, [](QJsonArray &replies, qsizetype at, const StandRequest &r) {
        const QJsonObject body = r.json();
        QJsonObject reply = replies.at(at).toObject();
        // The fields go into the copy, so a good title followed by a bad message leaves the stored
        // reply unchanged. Both texts must be sent even when only one changes.
        for (const char *field : {"title", "message"}) {
            if (!validText(body.value(field), field))
                return invalid(QString::fromLatin1(field));
            reply.insert(field, body.value(field));
        }
        replies.replace(at, reply);
        return StandResponse::json(QJsonObject{{"quick_reply", reply}});
    }));
    s.api("DELETE", "/quick-replies/{id}", onItem(quickReplies, noQuickReply, [](QJsonArray &replies, qsizetype at, const StandRequest &) {
        replies.removeAt(at);
        return StandJson::done(QStringLiteral("Quick reply deleted"));
    }));
    s.api("POST", "/quick-replies/{id}/usage", onItem(quickReplies, noQuickReply, [](QJsonArray &replies, qsizetype at, const StandRequest &) {
        QJsonObject reply = replies.at(at).toObject();
        // Only the usage fields move: the starter reply's count goes from 3 to 4 and the texts
        // stay as they are.
        reply.insert("usage_count", reply.value("usage_count").toInteger() + 1);
        reply.insert("last_used_at", now());
        replies.replace(at, reply);
        return StandResponse::json(QJsonObject{{"quick_reply", reply}});
    }));

    // value() reads without creating an entry; a user without rules gets an empty list.
    s.api("GET", "/auto-replies", signedIn([&tools](qint64 userId, const StandRequest &) { return StandJson::data(tools.autoReplies.value(userId)); }));
    // Applies the fields of `body` to `rule`; the name of the first invalid field, else empty.
    const auto apply = [](const QJsonObject &body, QJsonObject &rule) -> QString {
        // Only fields present in the body are checked, which lets an update send just some of
        // them. Fields before a bad one are already in `rule` by then, so callers must pass a copy
        // and drop it on failure.
        for (const char *field : {"keyword", "reply_text"})
            if (body.contains(field)) {
                if (!validText(body.value(field), field))
                    return QString::fromLatin1(field);
                rule.insert(field, body.value(field));
            }
        if (body.contains("delay_seconds")) {
            const QJsonValue delay = body.value("delay_seconds");
            // Null is accepted and stored as no delay. For a fraction, toInteger() gives 0, so 2.5
            // differs from its integer form and is refused; 0 and 30 pass, -5 does not.
            if (!delay.isNull() && (!delay.isDouble() || delay.toDouble() != double(delay.toInteger()) || delay.toInteger() < 0))
                return QStringLiteral("delay_seconds");
            rule.insert("delay_seconds", delay);
        }
        if (body.contains("is_active")) {
            if (!body.value("is_active").isBool())
                return QStringLiteral("is_active");
            rule.insert("is_active", body.value("is_active"));
        }
        // The time moves on every accepted change, even for a body that names no known field.
        rule.insert("updated_at", now());
        return {};
    };
    s.api("POST", "/auto-replies", signedIn([&tools, apply](qint64 userId, const StandRequest &r) {
        const QJsonObject body = r.json();
        // apply() skips absent fields, so a new rule needs its own check that both texts were
        // sent.
        for (const char *field : {"keyword", "reply_text"})
            if (!body.contains(field))
                return invalid(QString::fromLatin1(field));
        // The id is only read here and counted up after validation, so a refused rule uses none.
        // The delay and the flag are defaults that apply() overwrites when the body has them.
        QJsonObject rule{{"id", tools.nextId}, {"delay_seconds", QJsonValue::Null}, {"is_active", true}, {"created_at", now()}};
        if (const QString bad = apply(body, rule); !bad.isEmpty())
            return invalid(bad);
        ++tools.nextId;
        tools.autoReplies[userId].append(rule);
        return StandJson::data(rule, 201);
    }));
    s.api("PUT", "/auto-replies/{id}", onItem(autoReplies, noRule, [apply](QJsonArray &rules, qsizetype at, const StandRequest &r) {
        // Working on a copy keeps the stored rule whole when apply() stops halfway.
        QJsonObject rule = rules.at(at).toObject();
        if (const QString bad = apply(r.json(), rule); !bad.isEmpty())
            return invalid(bad);
        rules.replace(at, rule);
        return StandJson::data(rule);
    }));
    s.api("DELETE", "/auto-replies/{id}", onItem(autoReplies, noRule, [](QJsonArray &rules, qsizetype at, const StandRequest &) {
        rules.removeAt(at);
        return StandJson::done(QStringLiteral("Auto-reply rule deleted"));
    }));
}

StandRouteModule messageToolsRoutes(installMessageToolsRoutes);

} // namespace
