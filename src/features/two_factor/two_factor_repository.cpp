/*
 * Calls the service's two-factor endpoints, turns the JSON answers into plain values and turns
 * failures into CorvessaException with a text ready to show. Each request runs in a try block that
 * returns on success; a failure is kept as an exception_ptr and thrown in its final form after the
 * block. Reading the status and fetching the set-up put a fixed prefix before the cause, while the
 * three calls that change something go through rethrowActionFailure, which prefers the service's
 * own words.
 */
#include "features/two_factor/two_factor_repository.h"

#include "core/api/api_service.h"
#include "core/providers/core_providers.h"

#include <QJsonArray>

namespace {

// The codes of an answer's "recovery_codes", each as text; none when the key is missing.
QStringList recoveryCodes(const QJsonValue &body)
{
    // A body that is no object or a value that is no list converts to an empty one, so the result
    // is an empty list and not an exception.
    QStringList codes;
    for (const QJsonValue &code : body.toObject().value(QStringLiteral("recovery_codes")).toArray())
        codes << code.toVariant().toString();
    return codes;
}

// The text an action's failure shows: the service's "error", else the client's message, else
// the action's default; a bad payload gets the default followed by the cause.
[[noreturn]] void rethrowActionFailure(const std::exception_ptr &failure, const char *action)
{
    const QString fallback = QString::fromLatin1(action);
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        const QJsonValue error = e.body().toObject().value(QStringLiteral("error"));
        // A null counts as missing, but an empty text is still used as it is. These throws leave
        // the function: the catch-all beside this handler does not see them.
        if (!error.isUndefined() && !error.isNull())
            throw CorvessaException(error.toVariant().toString());
        throw CorvessaException(e.message().isEmpty() ? fallback : e.message());
    } catch (...) {
        // Anything but an ApiException ends here and reads, for instance, "Failed to enable 2FA: "
        // and the cause.
        throw CorvessaException(fallback + QStringLiteral(": ") + describeException(std::current_exception()));
    }
}

} // namespace

TwoFactorStatus TwoFactorStatus::fromJson(const QJsonObject &json)
{
    const QJsonValue enabled = json.value(QStringLiteral("enabled"));
    const QJsonValue count = json.value(QStringLiteral("recovery_codes_count"));
    TwoFactorStatus status;
    status.enabled = (enabled.isBool() && enabled.toBool()) || (enabled.isDouble() && enabled.toDouble() == 1);
    // Only a whole number is taken directly. 7.5 goes to the text path, where "7.5" is no integer
    // and gives 0; the text " 8 " gives 8, and a missing count gives 0.
    if (count.isDouble() && count.toDouble() == static_cast<int>(count.toDouble()))
        status.recoveryCodesCount = count.toInt();
    else
        status.recoveryCodesCount = count.toVariant().toString().trimmed().toInt();
    return status;
}

TwoFactorSetup TwoFactorSetup::fromJson(const QJsonObject &json)
{
    const QJsonValue secret = json.value(QStringLiteral("secret"));
    const QJsonValue url = json.value(QStringLiteral("qr_code_url"));
    // The recovery codes are required but dropped: the codes the screen shows come from enable()
    // or regenerateRecoveryCodes().
    if (!secret.isString() || !url.isString() || !json.value(QStringLiteral("recovery_codes")).isArray())
        throw CorvessaException(QStringLiteral("The set-up answer is incomplete"));
    return {secret.toString(), url.toString()};
}

QCoro::Task<TwoFactorStatus> TwoFactorRepository::getStatus()
{
    // Filled only when the request or the reading fails; on success the co_return skips the throw
    // at the end.
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/two-factor/status"));
        const QJsonObject body = response.data.toObject();
        // Takes the status wrapped in "data" or bare, so {"data":{"enabled":true}} and
        // {"enabled":true} read the same. A "data" that is null is still chosen and then refused
        // below.
        const QJsonValue payload = response.data.isObject() && body.contains(QStringLiteral("data")) ? body.value(QStringLiteral("data")) : response.data;
        if (!payload.isObject())
            throw CorvessaException(QStringLiteral("The status answer is not an object"));
        co_return TwoFactorStatus::fromJson(payload.toObject());
    } catch (...) {
        failure = std::current_exception();
    }
    throw CorvessaException(QStringLiteral("Failed to get 2FA status: ") + describeException(failure));
}

QCoro::Task<TwoFactorSetup> TwoFactorRepository::setup()
{
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await _api.get(QStringLiteral("/two-factor/setup"));
        // Unlike getStatus, this reads the top level only and looks for no "data" wrapper.
        if (!response.data.isObject())
            throw CorvessaException(QStringLiteral("The set-up answer is not an object"));
        co_return TwoFactorSetup::fromJson(response.data.toObject());
    } catch (...) {
        failure = std::current_exception();
    }
    throw CorvessaException(QStringLiteral("Failed to setup 2FA: ") + describeException(failure));
}

QCoro::Task<QStringList> TwoFactorRepository::enable(QString code)
{
    std::exception_ptr failure;
    try {
        // Bodies are built outside the co_await: GCC 12 mishandles temporaries inside one.
        QJsonObject body;
        body.insert(QStringLiteral("code"), code);
        const ApiResponse response = co_await _api.post(QStringLiteral("/two-factor/enable"), body);
        co_return recoveryCodes(response.data);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only after a failure. The function never returns, so the coroutine cannot run off
    // its end without a value.
    rethrowActionFailure(failure, "Failed to enable 2FA");
}

QCoro::Task<> TwoFactorRepository::disable(QString password)
{
    std::exception_ptr failure;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("password"), password);
        // The answer's body is not read; a post that does not throw counts as success.
        co_await _api.post(QStringLiteral("/two-factor/disable"), body);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    rethrowActionFailure(failure, "Failed to disable 2FA");
}

// The answer has the same shape as that of enable(), so both read it with recoveryCodes().
QCoro::Task<QStringList> TwoFactorRepository::regenerateRecoveryCodes(QString password)
{
    std::exception_ptr failure;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("password"), password);
        const ApiResponse response = co_await _api.post(QStringLiteral("/two-factor/regenerate-recovery-codes"), body);
        co_return recoveryCodes(response.data);
    } catch (...) {
        failure = std::current_exception();
    }
    rethrowActionFailure(failure, "Failed to regenerate recovery codes");
}
