/*
 * Passes quick-reply requests to the REST client and turns the answers into QuickReply values.
 * Listing, creating, updating and deleting share one pattern: request and parsing run inside a try
 * block, and whatever is thrown there is replaced by a RepositoryException naming the action and
 * describing the cause. Recording a use drops its failures instead.
 */
#include "features/quick_replies/quick_replies_repository.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/providers/core_providers.h"
#include "core/json/list_rows.h"

#include <QJsonArray>

namespace {

QJsonObject bodyOf(const ApiResponse &response)
{
    // Without this test toObject() would turn an array or null into an empty object, and the error
    // would wrongly speak of a missing key.
    if (!response.data.isObject())
        throw CorvessaException(QStringLiteral("Unexpected answer from the server"));
    return response.data.toObject();
}

// The `quick_reply` object of an answer to a create or an update.
QuickReply quickReplyOf(const ApiResponse &response)
{
    const QJsonValue reply = bodyOf(response).value(QStringLiteral("quick_reply"));
    if (!reply.isObject())
        throw CorvessaException(QStringLiteral("quick_reply is missing"));
    return QuickReply::fromJson(reply.toObject());
}

} // namespace

QCoro::Task<QList<QuickReply>> QuickRepliesRepository::getQuickReplies()
{
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.getQuickReplies();
        const QJsonValue list = bodyOf(response).value(QStringLiteral("quick_replies"));
        // A missing key reads as undefined and fails here too, so a malformed answer is not
        // mistaken for an empty list; a real [] passes.
        if (!list.isArray())
            throw CorvessaException(QStringLiteral("quick_replies is missing"));
        co_return ListRows::read<QuickReply>(list.toArray(), QStringLiteral("quick replies"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only after a failure, since success leaves through co_return.
    throw RepositoryException(QStringLiteral("load quick replies"), describeException(failure));
}

QCoro::Task<QuickReply> QuickRepliesRepository::createQuickReply(QString title, QString message)
{
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.createQuickReply(title, message);
        // Parsed inside the try block, so an unreadable answer is also reported under the create
        // action.
        co_return quickReplyOf(response);
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("create quick reply"), describeException(failure));
}

QCoro::Task<QuickReply> QuickRepliesRepository::updateQuickReply(qint64 id, QString title, QString message)
{
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.updateQuickReply(id, title, message);
        co_return quickReplyOf(response);
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("update quick reply"), describeException(failure));
}

QCoro::Task<> QuickRepliesRepository::deleteQuickReply(qint64 id)
{
    std::exception_ptr failure;
    try {
        // The answer is not examined: completing without an exception counts as deleted.
        co_await _api.deleteQuickReply(id);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("delete quick reply"), describeException(failure));
}

QCoro::Task<> QuickRepliesRepository::recordUsage(qint64 id)
{
    try {
        co_await _api.recordQuickReplyUsage(id);
    } catch (...) {
        // A missed count is not worth bothering the user, who just sent the reply.
    }
}
