#pragma once

#include <QString>

// Completing an "@" mention in the group composer.
namespace MentionUtils {
// Scans back from the cursor: when an "@" comes before any blank or line break, the text from
// that "@" to the cursor becomes "@<name> "; otherwise " @<name> " is appended to the end. The
// text after the cursor is kept. Where the caret goes is the caller's affair.
[[nodiscard]] QString insertMention(qsizetype cursor, const QString &text, const QString &displayName);

// The text after `insertMention` and the caret right after the mention's blank (at the end when
// the mention was appended).
struct Insertion {
    QString text;
    qsizetype caret = 0;
};
[[nodiscard]] Insertion insertMentionAtCaret(qsizetype cursor, const QString &text, const QString &displayName);
} // namespace MentionUtils
