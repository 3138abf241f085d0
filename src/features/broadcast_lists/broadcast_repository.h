#pragma once

#include "core/async/exceptions.h"
#include "features/broadcast_lists/broadcast_list.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <optional>

class ApiService;

// The failure of a broadcast list operation. It carries only its message; its text form, the one
// screens put after their own prefix, is "Exception: " and the message.
class BroadcastException : public CorvessaException {
public:
    // `maybeDone`: the request went out and no answer came back in time, so the service may have
    // acted on it all the same.
    explicit BroadcastException(QString message, bool maybeDone = false) : CorvessaException(std::move(message)), _maybeDone(maybeDone) {}
    [[nodiscard]] bool maybeDone() const { return _maybeDone; }
    [[nodiscard]] QString textForm() const { return QStringLiteral("Exception: ") + message(); }

private:
    bool _maybeDone;
};

// The text form of any failure as a toast shows it after its prefix: a BroadcastException's
// "Exception: <message>", any other failure's own text.
[[nodiscard]] QString broadcastFailureText(const std::exception_ptr &failure);

// The client of the service's "/broadcast-lists" resource over the REST client, which must outlive
// it. It keeps no state, checks none of its arguments, retries nothing; every failure of a request
// or of reading its answer becomes a BroadcastException "Failed to <action>: <cause>". UI thread.
class BroadcastRepository {
public:
    explicit BroadcastRepository(ApiService &api) : _api(api) {}

    // GET /broadcast-lists: the lists in the service's order, from {"data": [...]} or a bare list;
    // any other body gives none. One list that cannot be read fails them all. A refused request
    // fails with "Failed to load broadcast lists (HTTP <status or null>): <the body's "message",
    // else the client's message>".
    [[nodiscard]] QCoro::Task<QList<BroadcastList>> getBroadcastLists();
    // GET /broadcast-lists/{id}: the list from {"data": {...}} or the bare object.
    [[nodiscard]] QCoro::Task<BroadcastList> getBroadcastList(qint64 listId);
    // POST /broadcast-lists {"name", "description" (only when given), "recipients"}. The created
    // list; none when the service answered 2xx with a body that cannot be read: it made the list,
    // so the caller reloads instead of trying again (which would make a second one).
    [[nodiscard]] QCoro::Task<std::optional<BroadcastList>> createBroadcastList(QString name, std::optional<QString> description,
                                                                                  QList<qint64> recipients);
    // PUT /broadcast-lists/{id} with the same body; none as for a create.
    [[nodiscard]] QCoro::Task<std::optional<BroadcastList>> updateBroadcastList(qint64 listId, QString name, std::optional<QString> description,
                                                                                  QList<qint64> recipients);
    // DELETE /broadcast-lists/{id}; the answer's body is ignored.
    [[nodiscard]] QCoro::Task<> deleteBroadcastList(qint64 listId);
    // POST /broadcast-lists/{id}/send {"body" (only when given), "attachments" (only when given
    // and not empty)}. The answer's object as it came, else {"message": "Message sent successfully"}.
    // A failure whose answer did not come back in time is marked maybeDone().
    [[nodiscard]] QCoro::Task<QJsonObject> sendMessage(qint64 listId, std::optional<QString> body, std::optional<QList<qint64>> attachments);

    // The body's lists ([] for a body of another shape); throws what a list's reading throws.
    [[nodiscard]] static QList<BroadcastList> readLists(const QJsonValue &body);
    // The body's one list: "data" when it is an object, else the body, which must be one.
    [[nodiscard]] static BroadcastList readList(const QJsonValue &body);

private:
    ApiService &_api;
};
