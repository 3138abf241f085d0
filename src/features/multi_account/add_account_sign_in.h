#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class ApiService;
class AuthNotifier;

// Signs a further account in on this device while the current one stays signed in: asking for a
// code leaves the session alone (the ordinary sign-in removes the token first), and only a
// verified code makes the new account current, through the usual completion, which then closes
// the previous one. Giving up at any point changes nothing.
class AddAccountSignIn {
public:
    AddAccountSignIn(ApiService &api, AuthNotifier &auth) : _api(api), _auth(auth) {}

    // Asks the service to send a code to `phone`; the user-facing failure, or none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> requestCode(QString phone);
    // Verifies the code and completes the sign-in; the user-facing failure, or none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> verify(QString phone, QString code);

private:
    ApiService &_api;
    AuthNotifier &_auth;
};
