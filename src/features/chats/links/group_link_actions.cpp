/*
 * Runs the action button for a group or channel link in a message: it finds out the kind of
 * target, words the label and carries out the tap. The state is kept per row key, and update()
 * changes an entry and then announces it. resolveEntityType() fills in the kind, if need be
 * through lookUp(), and label() and join() both depend on it: an invite whose kind is still
 * unknown is worded and joined as a group. tap() keeps the row busy around the action and returns
 * what to show.
 */
#include "features/chats/links/group_link_actions.h"

#include "core/api/api_exception.h"
#include "core/api/api_service.h"
#include "core/async/launch.h"
#include "core/json/json_reader.h"
#include "widgets/history/message_card_rules.h"

#include <QPointer>
#include <QUrl>

namespace {

// The group id an answer names: `data.id` when `data` is a map, else `group_id`.
std::optional<qint64> groupIdIn(const QJsonValue &body, bool groupIdFallback)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject map = body.toObject();
    const QJsonValue data = map.value(QStringLiteral("data"));
    // Once `data` is a map, its `id` alone decides. An answer of {"group_id": 9} gives 9 with the
    // fallback and nothing without it.
    if (data.isObject())
        return Json::lenientInt(data.toObject().value(QStringLiteral("id")));
    return groupIdFallback ? Json::lenientInt(map.value(QStringLiteral("group_id"))) : std::nullopt;
}

} // namespace

QString GroupLinkActions::rowKey(const QString &messageKey, const CorvessaChatLinkMatch &match)
{
    return messageKey + u'|' + match.url;
}

// value() gives a default row for an unknown key and adds none; its empty type doesn't equal
// "channel", so the answer is false.
bool GroupLinkActions::targetIsChannel(const QString &key, const CorvessaChatLinkMatch &match) const
{
    return match.kind == CorvessaChatLinkKind::channel || _rows.value(key).resolvedType == QStringLiteral("channel");
}

QString GroupLinkActions::label(const QString &key, const CorvessaChatLinkMatch &match) const
{
    return MessageCardRules::ctaLabel(match.kind, targetIsChannel(key, match));
}

void GroupLinkActions::update(const QString &key, const std::function<void(GroupLinkRowState &)> &change)
{
    // Creates the row on first use. The change is complete before the signal goes out, so a
    // listener that calls state() sees the new values.
    change(_rows[key]);
    Q_EMIT stateChanged(key);
}

void GroupLinkActions::resolveEntityType(const QString &key, const CorvessaChatLinkMatch &match, const std::optional<QString> &fromPreviews)
{
    const GroupLinkRowState row = _rows.value(key);
    // Repeated calls for a row stop here, so only one lookup runs at a time. A failed lookup
    // leaves both fields unset, and the next call asks again.
    if (row.resolvedType || row.resolving)
        return;
    if (fromPreviews) {
        update(key, [&](GroupLinkRowState &s) { s.resolvedType = fromPreviews; });
        return;
    }
    if (match.kind == CorvessaChatLinkKind::channel) {
        update(key, [](GroupLinkRowState &s) { s.resolvedType = QStringLiteral("channel"); });
        return;
    }
    // This kind has no group behind it to look up.
    if (match.kind == CorvessaChatLinkKind::worldFeed)
        return;
    // Set before the launch so that a second call stops at the test above. No signal is needed, as
    // the label doesn't depend on it.
    _rows[key].resolving = true;
    const std::optional<QString> code = match.inviteCode && !match.inviteCode->isEmpty() ? match.inviteCode : std::nullopt;
    launchGuarded(lookUp(key, code, match.groupId ? match.groupId : match.channelId), QStringLiteral("Group link type lookup"));
}

// The arguments are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> GroupLinkActions::lookUp(QString key, std::optional<QString> inviteCode, std::optional<qint64> id)
{
    QPointer<GroupLinkActions> self(this);
    std::optional<QString> type;
    try {
        const ApiResponse response = co_await _api.lookupGroup(inviteCode, id);
        const QJsonValue data = response.data.toObject().value(QStringLiteral("data"));
        if (data.isObject())
            type = Json::asText(data.toObject().value(QStringLiteral("type")));
    } catch (const std::exception &) {
        // The kind stays unknown: the row keeps the group wording.
    }
    if (!stillAlive(self))
        co_return;
    update(key, [&](GroupLinkRowState &s) {
        // Cleared after a failure too, or the row could not be looked up again.
        s.resolving = false;
        if (type && !type->isEmpty())
            s.resolvedType = type;
    });
}

QCoro::Task<GroupLinkOutcome> GroupLinkActions::tap(QString key, CorvessaChatLinkMatch match)
{
    // There is no wait between this test and the busy mark, so the second of two quick taps finds
    // the mark and gets an empty outcome.
    if (_rows.value(key).busy)
        co_return GroupLinkOutcome{};
    QPointer<GroupLinkActions> self(this);
    update(key, [](GroupLinkRowState &s) { s.busy = true; });
    GroupLinkOutcome outcome;
    switch (match.kind) {
    case CorvessaChatLinkKind::groupOpen:
        if (match.groupId)
            _openGroup(*match.groupId);
        break;
    case CorvessaChatLinkKind::channel:
        if (match.channelId)
            _openGroup(*match.channelId);
        break;
    case CorvessaChatLinkKind::groupJoin:
        outcome = co_await join(key, match);
        break;
    case CorvessaChatLinkKind::worldFeed:
        break;
    }
    // The object may have gone during the join. The outcome is a local value and is returned
    // either way.
    if (stillAlive(self))
        update(key, [](GroupLinkRowState &s) { s.busy = false; });
    co_return outcome;
}

QCoro::Task<GroupLinkOutcome> GroupLinkActions::join(QString key, CorvessaChatLinkMatch match)
{
    const QString code = match.inviteCode.value_or(QString());
    if (code.isEmpty())
        co_return GroupLinkOutcome{};
    QPointer<GroupLinkActions> self(this);
    try {
        if (targetIsChannel(key, match)) {
            const ApiResponse response = co_await _api.lookupGroup(code);
            // A channel is only looked up and opened, not joined, and just `data.id` counts as its
            // id.
            const std::optional<qint64> id = groupIdIn(response.data, false);
            if (stillAlive(self) && id && *id > 0)
                _openGroup(*id);
            co_return GroupLinkOutcome{};
        }
        // The code becomes a single path segment: "a/b" is sent as "a%2Fb".
        const ApiResponse response = co_await _api.post(QStringLiteral("/groups/join/") + QString::fromUtf8(QUrl::toPercentEncoding(code)));
        const std::optional<qint64> id = groupIdIn(response.data, true);
        // Success is reported only when there is a group to open; an answer without a positive id
        // ends without a toast.
        if (stillAlive(self) && id && *id > 0) {
            _openGroup(*id);
            co_return GroupLinkOutcome{QStringLiteral("Joined successfully"), std::nullopt};
        }
        co_return GroupLinkOutcome{};
    } catch (const ApiException &e) {
        // Only "already a member" names the group as a way in; a refused invite (revoked, banned,
        // full) that names it too must not look like a successful join.
        const std::optional<qint64> id = groupIdIn(e.body(), true);
        // A 409 that names group 12 opens it, while a 403 with the same body gives the error text.
        if (e.status() == 409 && id && *id > 0) {
            if (stillAlive(self))
                _openGroup(*id);
            co_return GroupLinkOutcome{};
        }
        co_return GroupLinkOutcome{std::nullopt, QStringLiteral("Could not complete action: ") + e.message()};
    } catch (const std::exception &e) {
        co_return GroupLinkOutcome{std::nullopt, QStringLiteral("Could not complete action: ") + QString::fromUtf8(e.what())};
    }
}
