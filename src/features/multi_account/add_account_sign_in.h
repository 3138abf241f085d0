#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class ApiService;

// Signs a further account in on this device while the current one stays signed in: asking for a
// code leaves the session alone (the ordinary sign-in removes the token first), and only a
// verified code makes the new account current, through the usual completion, which then closes
// the previous one. Giving up at any point changes nothing.
class AddAccountSignIn {
public:
    // The program's sign-in state, as far as adding an account needs it.
    struct Session {
        std::function<std::optional<QString>()> token;
        // Verifies the code and completes the sign-in; the outcome shows in `token` and `error`.
        std::function<QCoro::Task<>(QString phone, QString code)> verifyOtp;
        std::function<std::optional<QString>()> error;
        // A failed request as the user reads it.
        std::function<QString(const std::exception_ptr &failure, const QString &baseUrl)> describe;
    };
    AddAccountSignIn(ApiService &api, Session session) : _api(api), _session(std::move(session)) {}

    // Asks the service to send a code to `phone`; the user-facing failure, or none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> requestCode(QString phone);
    // Verifies the code and completes the sign-in; the user-facing failure, or none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> verify(QString phone, QString code);

private:
    ApiService &_api;
    Session _session;
};
