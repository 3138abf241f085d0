/*
 * Finds the mention being typed before the caret and turns matching members into suggestions.
 * suggestions() chains the steps: queryAt() cuts out the query, match() filters the members of the
 * group information already held, and tokenFor() derives the text to insert for a hit. These three
 * are static and work on their arguments alone.
 */
#include "features/groups/group_mention_controller.h"

#include "data/groups/group_info_provider.h"

#include <algorithm>

namespace {

bool isMentionBreak(QChar c)
{
    return c == u' ' || c == u'\n' || c == u'\t';
}

bool isTokenCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

} // namespace

QList<MentionSuggestion> GroupMentionController::suggestions(const QString &text, qsizetype caret, std::optional<qint64> currentUserId) const
{
    const std::optional<QString> query = queryAt(text, caret);
    if (!query || !_info)
        return {};
    const std::optional<GroupInfo> info = _info->value(_groupId);
    if (!info)
        return {};
    return match(info->mentionMembers, *query, currentUserId);
}

std::optional<QString> GroupMentionController::queryAt(const QString &text, qsizetype caret)
{
    // left() with a negative count would return the whole text, hence the clamp of the caret.
    const QString prefix = text.left(qBound<qsizetype>(0, caret, text.size()));
    const qsizetype at = prefix.lastIndexOf(u'@');
    // Only the last "@" counts: "hi @an" with the caret at 6 gives "an", while in "a@b" the letter
    // before the "@" rules it out.
    if (at < 0 || (at > 0 && !isMentionBreak(prefix.at(at - 1))))
        return std::nullopt;
    const QString query = prefix.mid(at + 1);
    if (std::any_of(query.cbegin(), query.cend(), isMentionBreak))
        return std::nullopt;
    return query;
}

QList<MentionSuggestion> GroupMentionController::match(const QList<GroupMentionMember> &members, const QString &query,
                                                       std::optional<qint64> currentUserId)
{
    // A bare "@" gives an empty needle, which any string contains, so the first members are
    // offered.
    const QString needle = query.toLower();
    QList<MentionSuggestion> found;
    for (const GroupMentionMember &m : members) {
        if (found.size() == kMaxSuggestions)
            break;
        if (currentUserId && m.id == *currentUserId)
            continue;
        if (!m.name.toLower().contains(needle) && !m.username.value_or(QString()).toLower().contains(needle))
            continue;
        found.append({.userId = m.id, .name = m.name, .username = m.username, .token = tokenFor(m)});
    }
    return found;
}

QString GroupMentionController::tokenFor(const GroupMentionMember &member)
{
    QString fromUsername;
    for (const QChar c : member.username.value_or(QString()).trimmed())
        if (isTokenCharacter(c))
            fromUsername.append(c);
    if (fromUsername.size() >= 3)
        return fromUsername.left(kMaxTokenLength);

    QString token;
    for (const QChar c : member.name.isEmpty() ? QStringLiteral("user") : member.name) {
        const QChar kept = isTokenCharacter(c) ? c : u'_';
        // Runs of underscores collapse into one, so cutting a single one at each end below is
        // enough: "Al!!" becomes "Al_", then "Al", and after the padding "Aluser".
        if (kept != u'_' || !token.endsWith(u'_'))
            token.append(kept);
    }
    if (token.startsWith(u'_'))
        token.remove(0, 1);
    if (token.endsWith(u'_'))
        token.chop(1);
    if (token.size() < 3)
        token.append(QStringLiteral("user"));
    return token.left(kMaxTokenLength);
}
