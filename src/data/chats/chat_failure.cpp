/*
 * Sorts a caught exception into what chat code reports. Each function rethrows the pointer inside
 * its own try block, because only a handler can tell the type, and lets nothing out. The pointer
 * must hold an exception: rethrowing a null one is undefined.
 */
#include "data/chats/chat_failure.h"

#include "core/api/api_exception.h"

#include <QJsonObject>

namespace ChatFailure {

QString text(const QString &action, const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // Without a status there was no answer to quote, so control drops to the general wording
        // below.
        if (e.status()) {
            // A body that is no object reads as an empty one, so the exception's own message is
            // used.
            const QJsonValue message = e.body().toObject().value(QStringLiteral("message"));
            const QString serverMessage = message.isString() ? message.toString() : e.message();
            return QStringLiteral("Failed to %1 (HTTP %2): %3").arg(action).arg(*e.status()).arg(serverMessage);
        }
    } catch (...) {
    }
    return QStringLiteral("Failed to %1: %2").arg(action, describeException(error));
}

int httpStatus(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status().value_or(0);
    } catch (...) {
    }
    return 0;
}

bool isAccountChange(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AccountChangedException &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace ChatFailure
