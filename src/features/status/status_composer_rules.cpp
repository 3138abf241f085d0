/*
 * Holds the status composer's decisions apart from its widgets: reading the stored audience,
 * editing and saving it, wording the labels, and alerting mentioned people after a post. An
 * audience travels from presetFrom() through choose() and canSave() to saved(), as plain values
 * that each step returns anew. The alert coroutine takes its network calls as functions and reads
 * each start answer with parseConversationIdFromStartResponse(). Its count then feeds the success
 * message.
 */
#include "features/status/status_composer_rules.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "features/status/status_audience.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

QString statusColourText(QRgb colour)
{
    // The mask drops the alpha and the width of 6 keeps leading zeros: 0xFF00A884 becomes
    // "#00a884".
    return QStringLiteral("#%1").arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

namespace StatusAudienceRules {

QList<qint64> parseIdList(const QJsonValue &value)
{
    QList<qint64> ids;
    if (!value.isArray())
        return ids;
    for (const QJsonValue &entry : value.toArray()) {
        qint64 id = 0;
        // JSON numbers are doubles, so 7.0 is taken as 7 while 7.5 leaves the id at 0.
        if (entry.isDouble() && entry.toDouble() == std::trunc(entry.toDouble()))
            id = static_cast<qint64>(entry.toDouble());
        else if (entry.isString())
            id = entry.toString().toLongLong();
        // 0 marks an entry that could not be read, such as "abc" or true, so it is dropped here
        // along with negative ids. Duplicates are kept.
        if (id > 0)
            ids.append(id);
    }
    return ids;
}

StatusAudienceChoice presetFrom(const QJsonObject &privacy)
{
    StatusAudienceChoice choice;
    const QJsonValue word = privacy.value(QStringLiteral("privacy"));
    // A missing or null word keeps the default, "contacts".
    if (!word.isUndefined() && !word.isNull()) {
        const QString text = word.toVariant().toString();
        // The settings record's words name the same choices; the composer posts its own.
        const std::optional<StatusAudience> known = StatusAudiences::parse(text);
        // "my_contacts" becomes "contacts", which the comparisons below rely on. An unknown word
        // is kept as it came, not replaced by a guess.
        choice.privacy = known ? StatusAudiences::postValue(*known) : text;
    }
    choice.included = parseIdList(privacy.value(QStringLiteral("included_user_ids")));
    choice.excluded = parseIdList(privacy.value(QStringLiteral("excluded_user_ids")));
    return choice;
}

QString summary(const StatusAudienceChoice &choice)
{
    if (choice.privacy == u"only_share_with")
        return choice.included.isEmpty() ? QStringLiteral("Only selected people…") : QStringLiteral("Only %1 contact(s)").arg(choice.included.size());
    if (choice.privacy == u"contacts_except" && !choice.excluded.isEmpty())
        return QStringLiteral("All contacts except %1").arg(choice.excluded.size());
    if (choice.privacy == u"everyone")
        return QStringLiteral("Everyone");
    // Also reached by "contacts_except" with nobody excluded, which amounts to all contacts, and
    // by unknown words.
    return QStringLiteral("All contacts");
}

StatusAudienceChoice choose(StatusAudienceChoice working, const QString &privacy)
{
    working.privacy = privacy;
    // The other choices keep both lists, so someone who picks three people, looks at another row
    // and comes back still has them. saved() drops the unused list at the end.
    if (privacy == u"contacts") {
        working.included.clear();
        working.excluded.clear();
    }
    return working;
}

bool canSave(const StatusAudienceChoice &working)
{
    // Excluding nobody is fine, but sharing only with nobody would leave the status without
    // viewers.
    return working.privacy != u"only_share_with" || !working.included.isEmpty();
}

StatusAudienceChoice saved(const StatusAudienceChoice &working)
{
    // Starts from empty lists and copies just the one in use, so "everyone" and "contacts" end
    // with both empty.
    StatusAudienceChoice kept;
    kept.privacy = working.privacy;
    if (working.privacy == u"only_share_with")
        kept.included = working.included;
    if (working.privacy == u"contacts_except")
        kept.excluded = working.excluded;
    return kept;
}

QString onlySubtitle(const StatusAudienceChoice &working)
{
    return working.included.isEmpty() ? QStringLiteral("Tap Choose…") : QStringLiteral("%1 selected").arg(working.included.size());
}

QString exceptSubtitle(const StatusAudienceChoice &working)
{
    return working.excluded.isEmpty() ? QStringLiteral("Optional") : QStringLiteral("%1 excluded").arg(working.excluded.size());
}

} // namespace StatusAudienceRules

namespace {

// An integer, a truncated number or a decimal text; `parsed` false for any other kind.
std::optional<qint64> startAnswerId(const QJsonValue &value, bool *kindFits)
{
    *kindFits = value.isDouble() || value.isString();
    if (value.isDouble())
        return static_cast<qint64>(std::trunc(value.toDouble()));
    if (value.isString()) {
        // A text of the right kind that is no number, such as "12x", gives none while `kindFits`
        // stays true. The caller can so tell an unreadable id from an absent one.
        bool ok = false;
        const qint64 id = value.toString().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(id) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> parseConversationIdFromStartResponse(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject answer = body.toObject();
    bool fits = false;
    if (answer.value(QStringLiteral("data")).isObject()) {
        const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
        // Presence decides, not kind: "conversation_id" is read only when "id" is absent.
        const QJsonValue direct = data.contains(QStringLiteral("id")) ? data.value(QStringLiteral("id")) : data.value(QStringLiteral("conversation_id"));
        const std::optional<qint64> id = startAnswerId(direct, &fits);
        // A number or text settles the search even when it cannot be parsed; only another kind,
        // such as null or an object, moves on to the next place.
        if (fits)
            return id;
        const QJsonValue conversation = data.value(QStringLiteral("conversation"));
        if (conversation.isObject()) {
            const std::optional<qint64> nested = startAnswerId(conversation.toObject().value(QStringLiteral("id")), &fits);
            if (fits)
                return nested;
        }
    }
    return startAnswerId(answer.value(QStringLiteral("id")), &fits);
}

QCoro::Task<int> sendStatusMentionAlerts(QList<StatusMentionTarget> targets, qint64 statusId,
                                         std::function<QCoro::Task<QJsonValue>(qint64 userId)> startConversation,
                                         std::function<QCoro::Task<>(qint64 conversationId, QString body, qint64 statusId)> sendMessage)
{
    // The parameters are taken by value because a coroutine can outlive the caller's variables;
    // the copies live in its frame across each co_await.
    int sent = 0;
    for (const StatusMentionTarget &target : targets) {
        // The try sits inside the loop, so one failed target does not stop those after it.
        try {
            const QJsonValue answer = co_await startConversation(target.userId);
            const std::optional<qint64> conversation = parseConversationIdFromStartResponse(answer);
            if (!conversation)
                continue;
            co_await sendMessage(*conversation, QStringLiteral("You were mentioned in my status"), statusId);
            // Reached only after the send has finished without throwing, so failures are not
            // counted.
            ++sent;
        } catch (...) {
            qCWarning(lcSync).noquote() << QStringLiteral("Failed to send status mention alert to %1: %2")
                                               .arg(target.userId)
                                               .arg(describeException(std::current_exception()));
        }
    }
    co_return sent;
}

QString statusPostedMessage(int targets, int alertsSent)
{
    // Must come first: with no targets, 0 alerts equal 0 targets and the next test would report
    // alerts sent to 0 contacts.
    if (targets == 0)
        return QStringLiteral("Status posted successfully");
    if (alertsSent == targets)
        return QStringLiteral("Status posted. Mention alerts sent to %1 contact(s).").arg(targets);
    return QStringLiteral("Status posted. Mention alerts sent to %1 of %2 contact(s).").arg(alertsSent).arg(targets);
}
