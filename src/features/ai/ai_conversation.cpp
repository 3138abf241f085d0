#include "features/ai/ai_conversation.h"

#include "core/api/api_service.h"
#include "core/json/json_reader.h"

std::optional<qint64> aiConversationIdOf(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonValue data = body.toObject().value(QStringLiteral("data"));
    const QJsonObject payload = data.isObject() ? data.toObject() : body.toObject();
    return Json::lenientInt(payload.value(QStringLiteral("conversation_id")));
}

QCoro::Task<qint64> fetchAiConversationId(ApiService &api)
{
    const ApiResponse response = co_await api.get(QStringLiteral("/ai/conversation"));
    const std::optional<qint64> id = aiConversationIdOf(response.data);
    if (!id)
        throw CorvessaException(QStringLiteral("Invalid response"));
    co_return *id;
}
