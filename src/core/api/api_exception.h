#pragma once

#include "core/async/exceptions.h"

#include <QHash>
#include <QJsonValue>

// The failure record of a REST request: what went wrong, the request path and, when the server
// answered, its status and decoded body. Statuses outside 200..299 are failures.
class ApiException : public CorvessaException {
public:
    enum class Kind { ConnectionTimeout, SendTimeout, ReceiveTimeout, BadCertificate, BadResponse, Cancelled, ConnectionError, Other };

    ApiException(Kind kind, QString message, QString path, std::optional<int> status = std::nullopt, QJsonValue body = {},
                 QHash<QByteArray, QByteArray> headers = {})
        : CorvessaException(std::move(message)), _kind(kind), _path(std::move(path)), _status(status), _body(std::move(body)),
          _headers(std::move(headers))
    {
    }

    [[nodiscard]] Kind kind() const { return _kind; }
    [[nodiscard]] const QString &path() const { return _path; }
    // The status code when the server answered; none for time-outs and connection failures.
    [[nodiscard]] std::optional<int> status() const { return _status; }
    [[nodiscard]] bool hasResponse() const { return _status.has_value(); }
    // The decoded JSON body (or the body as text when it was not JSON).
    [[nodiscard]] const QJsonValue &body() const { return _body; }
    // Response headers, names in lower case.
    [[nodiscard]] const QHash<QByteArray, QByteArray> &headers() const { return _headers; }

    static QString kindName(Kind kind);

private:
    Kind _kind;
    QString _path;
    std::optional<int> _status;
    QJsonValue _body;
    QHash<QByteArray, QByteArray> _headers;
};
