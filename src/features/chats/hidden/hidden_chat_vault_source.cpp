/*
 * Loads the full conversation list from the service and, as a separate step without any request,
 * narrows it to the chats whose ids the caller holds as hidden.
 */
#include "features/chats/hidden/hidden_chat_vault_source.h"

#include "core/api/api_service.h"
#include "core/json/json_reader.h"
#include "core/json/list_rows.h"

#include <QJsonArray>

QCoro::Task<QList<ConversationSummary>> HiddenChatVaultSource::conversations()
{
    const ApiResponse response = co_await _api.get(QStringLiteral("/conversations"));
    // An answer that is not an array reads as an empty list. The row reader uses `_urls` after the
    // wait, so this source must outlive the task.
    co_return ListRows::read<ConversationSummary>(Json::unwrapData(response.data).toArray(), QStringLiteral("conversations"),
                                                  [this](const QJsonObject &row) { return ConversationSummary::fromJson(row, _urls); });
}

QList<ConversationSummary> HiddenChatVaultSource::lockedOnly(const QList<ConversationSummary> &all, const QList<qint64> &hiddenIds)
{
    QList<ConversationSummary> locked;
    for (const ConversationSummary &conversation : all)
        if (hiddenIds.contains(conversation.id))
            locked << conversation;
    return locked;
}
