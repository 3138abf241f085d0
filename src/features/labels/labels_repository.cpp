/*
 * Turns the label calls of the REST client into parsed labels or one kind of exception. Each
 * method awaits its request inside a try block, and whatever is thrown there, by the client or by
 * the checks on the answer, is rethrown as a RepositoryException naming the action. dataOf() and
 * labelOf() unwrap the answer's `data` for the methods that return labels.
 */
#include "features/labels/labels_repository.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/providers/core_providers.h"
#include "core/json/list_rows.h"

#include <QJsonArray>

namespace {

QJsonValue dataOf(const ApiResponse &response)
{
    if (!response.data.isObject())
        throw CorvessaException(QStringLiteral("Unexpected answer from the server"));
    // A missing key gives an undefined value, not an exception, so the callers check the type of
    // what they get.
    return response.data.toObject().value(QStringLiteral("data"));
}

Label labelOf(const ApiResponse &response)
{
    const QJsonValue data = dataOf(response);
    if (!data.isObject())
        throw CorvessaException(QStringLiteral("data is missing or not an object"));
    return Label::fromJson(data.toObject());
}

} // namespace

QCoro::Task<QList<Label>> LabelsRepository::getLabels()
{
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.getLabels();
        const QJsonValue data = dataOf(response);
        // Thrown inside the try block, so it too reaches the caller as a failure to "load labels".
        if (!data.isArray())
            throw CorvessaException(QStringLiteral("data is missing or not a list"));
        co_return ListRows::read<Label>(data.toArray(), QStringLiteral("labels"));
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("load labels"), describeException(failure));
}

// `name` is taken by value so that the coroutine holds its own copy while the request is under
// way.
QCoro::Task<Label> LabelsRepository::createLabel(QString name)
{
    std::exception_ptr failure;
    try {
        co_return labelOf(co_await _api.createLabel(name));
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("create label"), describeException(failure));
}

QCoro::Task<Label> LabelsRepository::updateLabel(qint64 id, QString name)
{
    std::exception_ptr failure;
    try {
        co_return labelOf(co_await _api.updateLabel(id, name));
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("update label"), describeException(failure));
}

QCoro::Task<> LabelsRepository::deleteLabel(qint64 id)
{
    std::exception_ptr failure;
    try {
        // The answer's body is not read: the call counts as done unless the client throws.
        co_await _api.deleteLabel(id);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("delete label"), describeException(failure));
}

QCoro::Task<> LabelsRepository::attachLabelToConversation(qint64 labelId, qint64 conversationId)
{
    std::exception_ptr failure;
    try {
        // As in deleteLabel(), only an exception counts as failure and the answer is ignored.
        co_await _api.attachLabelToConversation(labelId, conversationId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("attach label"), describeException(failure));
}
