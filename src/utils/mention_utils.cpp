#include "utils/mention_utils.h"

namespace MentionUtils {

namespace {

// Where the "@" of the word ending at `end` stands, or -1 when a blank or a break comes first.
qsizetype mentionStartBefore(const QString &text, qsizetype end)
{
    for (qsizetype i = end - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u'@')
            return i;
        if (c == u' ' || c == u'\n')
            break;
    }
    return -1;
}

} // namespace

QString insertMention(qsizetype cursor, const QString &text, const QString &displayName)
{
    return insertMentionAtCaret(cursor, text, displayName).text;
}

Insertion insertMentionAtCaret(qsizetype cursor, const QString &text, const QString &displayName)
{
    const qsizetype end = qBound<qsizetype>(0, cursor, text.size());
    const qsizetype at = mentionStartBefore(text, end);
    if (at < 0) {
        const QString appended = text + QStringLiteral(" @") + displayName + u' ';
        return {appended, appended.size()};
    }
    return {text.left(at) + u'@' + displayName + u' ' + text.mid(end), at + displayName.size() + 2};
}

} // namespace MentionUtils
