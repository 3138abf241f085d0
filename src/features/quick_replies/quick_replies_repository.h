#pragma once

#include "core/providers/provider_container.h"
#include "core/models/quick_reply.h"

#include <QCoroTask>
#include <QList>

class ApiService;

// The signed-in user's quick replies on the service. No cache. Failures of the first four
// operations are CorvessaExceptions "Failed to <action>: <cause>", an answer of another form
// included; recordUsage never fails. Touches nothing of its own after an await, so it may go
// while a request runs. UI thread only; the REST client must outlive it.
class QuickRepliesRepository {
public:
    explicit QuickRepliesRepository(ApiService &api) : _api(api) {}

    // GET "/quick-replies": the `quick_replies` list, in the answer's order.
    [[nodiscard]] QCoro::Task<QList<QuickReply>> getQuickReplies();
    // POST / PUT with {title, message}: the `quick_reply` of the answer.
    [[nodiscard]] QCoro::Task<QuickReply> createQuickReply(QString title, QString message);
    [[nodiscard]] QCoro::Task<QuickReply> updateQuickReply(qint64 id, QString title, QString message);
    [[nodiscard]] QCoro::Task<> deleteQuickReply(qint64 id);
    // Counts one use; the answer is not read and no failure reaches the caller.
    [[nodiscard]] QCoro::Task<> recordUsage(qint64 id);

private:
    ApiService &_api;
};

extern const Provider<QuickRepliesRepository> quickRepliesRepositoryProvider;
