/*
 * Turns a caught exception into text by rethrowing it; the catch for CorvessaException comes first
 * because it also derives from std::exception.
 */
#include "core/async/exceptions.h"

QString describeException(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const CorvessaException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
