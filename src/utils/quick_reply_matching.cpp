/*
 * Both functions take the last slash before the caret as the start of the query: the first filters
 * the replies by what follows it, the second replaces that stretch with the chosen message.
 */
#include "utils/quick_reply_matching.h"

namespace QuickReplyMatching {

std::optional<QList<QuickReply>> suggestionsFor(const QString &text, int caret, const QList<QuickReply> &all)
{
    if (caret <= 0 || text.isEmpty() || caret > text.size())
        return std::nullopt;
    const QString prefix = text.left(caret);
    if (prefix.endsWith(u'/'))
        return all;
    const qsizetype slash = prefix.lastIndexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const QString query = prefix.mid(slash + 1).toLower();
    QList<QuickReply> found;
    for (const QuickReply &reply : all)
        if (reply.title.toLower().contains(query) || reply.message.toLower().contains(query))
            found.append(reply);
    return found;
}

Insertion insert(const QString &text, int caret, const QuickReply &reply)
{
    const qsizetype slash = caret >= 0 ? text.left(caret).lastIndexOf(u'/') : -1;
    if (slash < 0)
        return {reply.message, static_cast<int>(reply.message.size()), false};
    const QString before = text.left(slash);
    // For "hi /th you" with the caret at 6, "hi " and " you" stay around the message.
    return {before + reply.message + text.mid(caret), static_cast<int>(before.size() + reply.message.size()), true};
}

} // namespace QuickReplyMatching
