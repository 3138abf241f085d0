/*
 * Sends the requests of the "/broadcast-lists" resource and turns each outcome into a value or a
 * BroadcastException. Create and update share listBody for the request and readSaved for the
 * answer, while the loads go through readLists and readList. Failures are worded by failWith,
 * which also records whether the request may have taken effect; only an ApiException from loading
 * all lists goes to failListsLoad, which adds the HTTP status.
 */
#include "features/broadcast_lists/broadcast_repository.h"

#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/api/api_service.h"
#include "core/logging/log_categories.h"

#include <QJsonArray>

namespace {

QJsonObject listBody(const QString &name, const std::optional<QString> &description, const QList<qint64> &recipients)
{
    QJsonArray ids;
    for (qint64 id : recipients)
        ids.append(id);
    QJsonObject body{{QStringLiteral("name"), name}};
    // No description leaves the key out, while an empty text is sent as "". The recipients go out
    // in either case, as [] when there are none.
    if (description)
        body.insert(QStringLiteral("description"), *description);
    body.insert(QStringLiteral("recipients"), ids);
    return body;
}

// The service may have acted on a request whose answer never came.
bool answerLost(const std::exception_ptr &failure)
{
    // The type of a failure held in an exception_ptr shows only when it is rethrown. The two
    // timeouts give true; other kinds of ApiException and other exceptions give false.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.kind() == ApiException::Kind::ReceiveTimeout || e.kind() == ApiException::Kind::SendTimeout;
    } catch (...) {
        return false;
    }
}

[[noreturn]] void failWith(const QString &action, const std::exception_ptr &failure)
{
    // Both texts go into one arg() call, so a "%1" inside the failure's text stays as it is;
    // chained calls would replace it.
    throw BroadcastException(QStringLiteral("Failed to %1: %2").arg(action, broadcastFailureText(failure)), answerLost(failure));
}

// The lists call words a refused request by its status and the service's own message.
[[noreturn]] void failListsLoad(const ApiException &e)
{
    const QString status = e.status() ? QString::number(*e.status()) : QStringLiteral("null");
    const QJsonValue serviceMessage = e.body().toObject().value(QStringLiteral("message"));
    QString cause = e.message().isEmpty() ? QStringLiteral("null") : e.message();
    // The service's own "message" wins over the client's. With status 403 and "Not allowed" in the
    // body, the text ends in "(HTTP 403): Not allowed"; without a usable message the client's text
    // stands there.
    if (e.body().isObject() && !serviceMessage.isNull() && !serviceMessage.isUndefined())
        cause = serviceMessage.toVariant().toString();
    throw BroadcastException(QStringLiteral("Failed to load broadcast lists (HTTP %1): %2").arg(status, cause));
}

// A create or update the service answered with success but in a form that cannot be read.
std::optional<BroadcastList> readSaved(const QJsonValue &body, const char *action)
{
    // The save has already happened by now, so an unreadable answer is logged and becomes nullopt.
    // An exception here would make the form report a failed save.
    try {
        return BroadcastRepository::readList(body);
    } catch (...) {
        qCWarning(lcChats).noquote() << QStringLiteral("Broadcast list %1 succeeded; its answer could not be read: ").arg(QLatin1String(action))
                                            + describeException(std::current_exception());
        return std::nullopt;
    }
}

} // namespace

QString broadcastFailureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BroadcastException &e) {
        return e.textForm();
    } catch (...) {
        return describeException(failure);
    }
}

QList<BroadcastList> BroadcastRepository::readLists(const QJsonValue &body)
{
    // Stays empty unless one of the two shapes matches, so {"data": null} gives no lists rather
    // than a failure.
    QJsonArray entries;
    if (body.isObject() && body.toObject().value(QStringLiteral("data")).isArray())
        entries = body.toObject().value(QStringLiteral("data")).toArray();
    else if (body.isArray())
        entries = body.toArray();
    QList<BroadcastList> lists;
    lists.reserve(entries.size());
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            throw CorvessaException(QStringLiteral("a broadcast list is not an object"));
        lists.append(BroadcastList::fromJson(entry.toObject()));
    }
    return lists;
}

BroadcastList BroadcastRepository::readList(const QJsonValue &body)
{
    // toObject() of a body that is not an object gives an empty object, so this lookup is harmless
    // before the type check below. An object whose "data" is not an object is itself read as the
    // list.
    const QJsonValue inner = body.toObject().value(QStringLiteral("data"));
    if (body.isObject() && inner.isObject())
        return BroadcastList::fromJson(inner.toObject());
    if (!body.isObject())
        throw CorvessaException(QStringLiteral("the broadcast list is not an object"));
    return BroadcastList::fromJson(body.toObject());
}

QCoro::Task<QList<BroadcastList>> BroadcastRepository::getBroadcastLists()
{
    ApiResponse response;
    // The request has its own try, apart from the reading below, so that an ApiException gets the
    // HTTP wording and an unreadable body the general one.
    try {
        response = co_await _api.get(QStringLiteral("/broadcast-lists"));
    } catch (const ApiException &e) {
        failListsLoad(e);
    } catch (...) {
        failWith(QStringLiteral("load broadcast lists"), std::current_exception());
    }
    try {
        co_return readLists(response.data);
    } catch (...) {
        failWith(QStringLiteral("load broadcast lists"), std::current_exception());
    }
}

QCoro::Task<BroadcastList> BroadcastRepository::getBroadcastList(qint64 listId)
{
    try {
        const ApiResponse response = co_await _api.get(apiPath("/broadcast-lists/%1", listId));
        // Read inside the try, so a body that cannot be read fails with the same wording as a
        // failed request.
        co_return readList(response.data);
    } catch (...) {
        failWith(QStringLiteral("load broadcast list"), std::current_exception());
    }
}

QCoro::Task<std::optional<BroadcastList>> BroadcastRepository::createBroadcastList(QString name, std::optional<QString> description,
                                                                                     QList<qint64> recipients)
{
    ApiResponse response;
    try {
        response = co_await _api.post(QStringLiteral("/broadcast-lists"), listBody(name, description, recipients));
    } catch (...) {
        failWith(QStringLiteral("create broadcast list"), std::current_exception());
    }
    // Outside the try on purpose: only a failed request may end in failWith, and readSaved deals
    // with its own failures.
    co_return readSaved(response.data, "create");
}

QCoro::Task<std::optional<BroadcastList>> BroadcastRepository::updateBroadcastList(qint64 listId, QString name, std::optional<QString> description,
                                                                                     QList<qint64> recipients)
{
    ApiResponse response;
    try {
        response = co_await _api.put(apiPath("/broadcast-lists/%1", listId), listBody(name, description, recipients));
    } catch (...) {
        failWith(QStringLiteral("update broadcast list"), std::current_exception());
    }
    co_return readSaved(response.data, "update");
}

QCoro::Task<> BroadcastRepository::deleteBroadcastList(qint64 listId)
{
    try {
        (void)co_await _api.del(apiPath("/broadcast-lists/%1", listId));
    } catch (...) {
        failWith(QStringLiteral("delete broadcast list"), std::current_exception());
    }
}

QCoro::Task<QJsonObject> BroadcastRepository::sendMessage(qint64 listId, std::optional<QString> body, std::optional<QList<qint64>> attachments)
{
    QJsonObject request;
    if (body)
        request.insert(QStringLiteral("body"), *body);
    // An empty list counts as no attachments. With no body either, the request goes out as {}.
    if (attachments && !attachments->isEmpty()) {
        QJsonArray ids;
        for (qint64 id : *attachments)
            ids.append(id);
        request.insert(QStringLiteral("attachments"), ids);
    }
    ApiResponse response;
    try {
        response = co_await _api.post(apiPath("/broadcast-lists/%1/send", listId), request);
    } catch (...) {
        failWith(QStringLiteral("send message"), std::current_exception());
    }
    // The post did not throw, so the message counts as sent; an answer of another shape is
    // replaced by a success object instead of being reported as a failure.
    if (response.data.isObject())
        co_return response.data.toObject();
    co_return QJsonObject{{QStringLiteral("message"), QStringLiteral("Message sent successfully")}};
}
