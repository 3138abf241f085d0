/*
 * Turns each auto-reply action into one REST call and its answer into rules. The static builders
 * make the JSON bodies, the coroutines await the client, and dataOf and ruleOf unwrap "data"
 * before the rule readers see it. Whatever is thrown on the way, by the client or by these checks,
 * is kept as an exception_ptr and leaves as a RepositoryException naming the action. The object
 * holds no state but the client reference, so calls do not depend on one another.
 */
#include "features/auto_reply/auto_reply_repository.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/providers/core_providers.h"
#include "core/json/list_rows.h"

#include <QJsonArray>

namespace {

// Checks the envelope alone: an answer that is not an object throws, while an object without
// "data" gives an Undefined value, which the callers' isArray and isObject tests turn down.
QJsonValue dataOf(const ApiResponse &response)
{
    if (!response.data.isObject())
        throw CorvessaException(QStringLiteral("Unexpected answer from the server"));
    return response.data.toObject().value(QStringLiteral("data"));
}

AutoReplyRule ruleOf(const ApiResponse &response)
{
    const QJsonValue rule = dataOf(response);
    if (!rule.isObject())
        throw CorvessaException(QStringLiteral("data is missing"));
    return AutoReplyRule::fromJson(rule.toObject());
}

} // namespace

QJsonObject AutoReplyRepository::createBody(const QString &keyword, const QString &replyText, std::optional<qint64> delaySeconds, bool active)
{
    QJsonObject body{{QStringLiteral("keyword"), keyword}, {QStringLiteral("reply_text"), replyText}, {QStringLiteral("is_active"), active}};
    // Tests the optional, not its number: a delay of 0 is sent as 0, and with no delay the key is
    // left out.
    if (delaySeconds)
        body.insert(QStringLiteral("delay_seconds"), *delaySeconds);
    return body;
}

QJsonObject AutoReplyRepository::updateBody(const AutoReplyChanges &changes)
{
    QJsonObject body{{QStringLiteral("is_active"), changes.active}};
    if (changes.keyword)
        body.insert(QStringLiteral("keyword"), *changes.keyword);
    if (changes.replyText)
        body.insert(QStringLiteral("reply_text"), *changes.replyText);
    // A given delay wins over clearDelay: 5 with clearDelay set sends 5. With neither, the key is
    // absent, which is different from sending null.
    if (changes.delaySeconds)
        body.insert(QStringLiteral("delay_seconds"), *changes.delaySeconds);
    else if (changes.clearDelay)
        body.insert(QStringLiteral("delay_seconds"), QJsonValue::Null);
    return body;
}

QCoro::Task<QList<AutoReplyRule>> AutoReplyRepository::getAutoReplyRules()
{
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/auto-replies"));
        const QJsonValue list = dataOf(response);
        if (!list.isArray())
            throw CorvessaException(QStringLiteral("data is missing"));
        // Rows are read inside the try, so an error thrown by the reader is also reported as a
        // failed load.
        co_return ListRows::read<AutoReplyRule>(list.toArray(), QStringLiteral("auto-reply rules"));
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("load auto-reply rules"), describeException(failure));
}

QCoro::Task<AutoReplyRule> AutoReplyRepository::createAutoReplyRule(QString keyword, QString replyText, std::optional<qint64> delaySeconds,
                                                                     bool active)
{
    std::exception_ptr failure;
    try {
        // Named: g++ 12 destroys temporaries of a co_await expression twice.
        const QJsonValue body(createBody(keyword, replyText, delaySeconds, active));
        const ApiResponse response = co_await _api.post(QStringLiteral("/auto-replies"), body);
        co_return ruleOf(response);
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("create auto-reply rule"), describeException(failure));
}

// `changes` is taken by value, so the coroutine frame holds its own copy however long the request
// is suspended.
QCoro::Task<AutoReplyRule> AutoReplyRepository::updateAutoReplyRule(qint64 id, AutoReplyChanges changes)
{
    std::exception_ptr failure;
    try {
        const QJsonValue body(updateBody(changes));
        const QString path = QStringLiteral("/auto-replies/%1").arg(id);
        const ApiResponse response = co_await _api.put(path, body);
        co_return ruleOf(response);
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("update auto-reply rule"), describeException(failure));
}

QCoro::Task<> AutoReplyRepository::deleteAutoReplyRule(qint64 id)
{
    std::exception_ptr failure;
    try {
        const QString path = QStringLiteral("/auto-replies/%1").arg(id);
        // The answer's content is not looked at; the delete counts as done unless the call throws.
        co_await _api.del(path);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    throw RepositoryException(QStringLiteral("delete auto-reply rule"), describeException(failure));
}
