#pragma once

#include "core/models/quick_reply.h"

#include <QList>
#include <QString>

#include <optional>

// How typing "/" in a composer offers quick replies and how a chosen one goes into the text.
namespace QuickReplyMatching {

// The replies to offer for `text` with the caret at `caret`: all of them right after a "/",
// else those whose title or message contains (ignoring case) what follows the last "/" before
// the caret, in their order. None (hide the list) for an empty text, a caret at the start, out of
// range or below 0, or no "/" before the caret. The "/" may stand anywhere, and the query may
// hold blanks.
[[nodiscard]] std::optional<QList<QuickReply>> suggestionsFor(const QString &text, int caret, const QList<QuickReply> &all);

// The composer after choosing `reply`.
struct Insertion {
    QString text;
    int caret = 0;
    bool recordsUsage = false; // only a reply that took the place of a "/" query counts as used
};

// The last "/" before the caret and what was typed after it give way to the reply's message,
// the caret right after it. Without a valid caret or a "/" before it the whole text becomes the
// message, with the caret at its end.
[[nodiscard]] Insertion insert(const QString &text, int caret, const QuickReply &reply);

} // namespace QuickReplyMatching
