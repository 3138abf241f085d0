#include "utils/mention_utils.h"

namespace MentionUtils {

QString insertMention(qsizetype cursor, const QString &text, const QString &displayName)
{
    const qsizetype end = qBound<qsizetype>(0, cursor, text.size());
    for (qsizetype i = end - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u'@')
            return text.left(i) + u'@' + displayName + u' ' + text.mid(end);
        if (c == u' ' || c == u'\n')
            break;
    }
    return text + QStringLiteral(" @") + displayName + u' ';
}

} // namespace MentionUtils
