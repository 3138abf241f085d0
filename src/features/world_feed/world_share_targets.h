#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One recent chat the share dialog offers for a one-tap send.
struct WorldFeedShareTarget {
    static constexpr int kMaxTargets = 16;

    bool isGroup = false;
    qint64 id = 0;
    QString name;
    std::optional<QString> avatarUrl; // absolute
    std::optional<QDateTime> lastActivityAt;

    // The conversations (archived ones left out) and the groups, the most recently active first
    // (those without a time after every one with one), at most 16. Storage paths of avatars are
    // resolved against `baseUrl`.
    [[nodiscard]] static QList<WorldFeedShareTarget> mergeAndRank(const QString &baseUrl, const QList<ConversationSummary> &conversations,
                                                                  const QList<GroupSummary> &groups);
    // The tile's letter: the name's first character upper-cased, "?" for an empty name.
    [[nodiscard]] QString initial() const { return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(); }
};
