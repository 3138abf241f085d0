#pragma once

#include "data/groups/group_info.h"
#include "widgets/chat_kind_layer.h"

#include <optional>

class GroupInfoProvider;

// Mentions in a group's composer: an "@" at the start of the text or after a blank, with no blank
// between it and the caret, offers the members whose name or username holds what follows it
// (any case), at most 8, in the group's order. The members are those of the group information
// the provider already holds: no request of its own, and nothing to offer before the first answer.
// UI thread only.
class GroupMentionController {
public:
    static constexpr qsizetype kMaxSuggestions = 8;
    static constexpr qsizetype kMaxTokenLength = 30;

    GroupMentionController(const GroupInfoProvider *info, qint64 groupId) : _info(info), _groupId(groupId) {}

    [[nodiscard]] QList<MentionSuggestion> suggestions(const QString &text, qsizetype caret, std::optional<qint64> currentUserId) const;

    // The query of the "@" word ending at `caret` (empty right after the "@"); none when the caret
    // stands in no such word.
    [[nodiscard]] static std::optional<QString> queryAt(const QString &text, qsizetype caret);
    // The first `kMaxSuggestions` of `members` matching `query`, `currentUserId` left out.
    [[nodiscard]] static QList<MentionSuggestion> match(const QList<GroupMentionMember> &members, const QString &query,
                                                        std::optional<qint64> currentUserId);
    // What follows the "@" in the body: the username's ASCII letters, digits and underscores when
    // at least 3 remain, else the name with every other character turned into one underscore
    // (3 characters at least, padded with "user"); never longer than 30.
    [[nodiscard]] static QString tokenFor(const GroupMentionMember &member);

private:
    const GroupInfoProvider *_info;
    qint64 _groupId;
};
