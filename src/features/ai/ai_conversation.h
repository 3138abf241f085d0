#pragma once

#include <QCoroTask>
#include <QJsonValue>

#include <optional>

class ApiService;

// The assistant's conversation id in an answer of GET "/ai/conversation": `conversation_id` of the
// body's `data` object, else of the body itself; an integer as it is, another number truncated, a
// text parsed as a decimal integer. None for any other body or value.
[[nodiscard]] std::optional<qint64> aiConversationIdOf(const QJsonValue &body);

// Asks the service which conversation the signed-in user keeps with the assistant. Throws the
// request's failure, or CorvessaException "Invalid response" when the answer names none.
[[nodiscard]] QCoro::Task<qint64> fetchAiConversationId(ApiService &api);
