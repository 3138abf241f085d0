/*
 * Takes the text out of an export answer one level at a time, throwing as soon as a level has the
 * wrong shape.
 */
#include "data/chats/conversation_export_text.h"

#include "core/async/exceptions.h"

#include <QJsonObject>

namespace ConversationExportText {

QString fromAnswer(const QJsonValue &answer)
{
    const QJsonValue data = answer.toObject().value(QStringLiteral("data"));
    if (!data.isObject())
        throw CorvessaException(QStringLiteral("The answer has no data"));
    const QJsonValue content = data.toObject().value(QStringLiteral("content"));
    // Has to come before the string test, which would refuse a missing or null content.
    if (content.isUndefined() || content.isNull())
        return {};
    if (!content.isString())
        throw CorvessaException(QStringLiteral("The content is not text"));
    return content.toString();
}

} // namespace ConversationExportText
