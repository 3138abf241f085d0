/*
 * Requests a sign-in code and verifies it for a further account, turning failures into text for
 * the user; an empty result means success.
 */
#include "features/multi_account/add_account_sign_in.h"

#include "core/api/api_service.h"

QCoro::Task<std::optional<QString>> AddAccountSignIn::requestCode(QString phone)
{
    QJsonObject body;
    body.insert(QStringLiteral("phone"), phone);
    try {
        co_await _api.post(QStringLiteral("/auth/phone"), body);
        co_return std::nullopt;
    } catch (...) {
        co_return _session.describe(std::current_exception(), _api.baseUrl());
    }
}

QCoro::Task<std::optional<QString>> AddAccountSignIn::verify(QString phone, QString code)
{
    const Session session = _session; // copied: the dialog may close while the code is checked
    const std::optional<QString> before = session.token();
    co_await session.verifyOtp(phone, code);
    if (const std::optional<QString> error = session.error())
        co_return error;
    // verifyOtp returns no result, so success is read from the session: no error and a token that
    // differs from the earlier one.
    if (session.token() == before)
        co_return QStringLiteral("No token received");
    co_return std::nullopt;
}
