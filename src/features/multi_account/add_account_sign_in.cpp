#include "features/multi_account/add_account_sign_in.h"

#include "core/api/api_service.h"
#include "features/auth/auth_notifier.h"

QCoro::Task<std::optional<QString>> AddAccountSignIn::requestCode(QString phone)
{
    QJsonObject body;
    body.insert(QStringLiteral("phone"), phone);
    try {
        co_await _api.post(QStringLiteral("/auth/phone"), body);
        co_return std::nullopt;
    } catch (...) {
        co_return AuthNotifier::formatError(std::current_exception(), _api.baseUrl());
    }
}

QCoro::Task<std::optional<QString>> AddAccountSignIn::verify(QString phone, QString code)
{
    const std::optional<QString> before = _auth.value().token;
    co_await _auth.verifyOtp(phone, code);
    const AuthState &state = _auth.value();
    if (state.error)
        co_return state.error;
    if (state.token == before)
        co_return QStringLiteral("No token received");
    co_return std::nullopt;
}
