#pragma once

#include "core/providers/provider_container.h"
#include "features/labels/label.h"

#include <QCoroTask>
#include <QList>

class ApiService;

// The signed-in user's labels on the service. No cache: every call is a request. Each failure
// (network, a status outside 2xx, an answer of another form) is a CorvessaException
// "Failed to <action>: <cause>". Touches nothing of its own after an await. UI thread only; the
// REST client must outlive it.
class LabelsRepository {
public:
    explicit LabelsRepository(ApiService &api) : _api(api) {}

    // GET "/labels": the `data` list in the answer's order; one malformed element fails the whole load.
    [[nodiscard]] QCoro::Task<QList<Label>> getLabels();
    // POST "/labels" / PUT "/labels/<id>" with {name} as given: the `data` label of the answer.
    [[nodiscard]] QCoro::Task<Label> createLabel(QString name);
    [[nodiscard]] QCoro::Task<Label> updateLabel(qint64 id, QString name);
    [[nodiscard]] QCoro::Task<> deleteLabel(qint64 id);
    // POST "/labels/<label>/attach/<conversation>" with no body; any 2xx answer is success.
    [[nodiscard]] QCoro::Task<> attachLabelToConversation(qint64 labelId, qint64 conversationId);

private:
    ApiService &_api;
};

extern const Provider<LabelsRepository> labelsRepositoryProvider;
