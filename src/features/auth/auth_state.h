#pragma once

#include <QString>

#include <optional>

// What copyWith() changes. A member left out keeps the old value; `token` and `error` set to an
// empty optional (AuthState::cleared) clear the field.
struct AuthStateChange {
    std::optional<bool> isLoading = std::nullopt;
    std::optional<std::optional<QString>> token = std::nullopt;
    std::optional<std::optional<QString>> error = std::nullopt;
    std::optional<bool> sessionEnded = std::nullopt;
    std::optional<bool> restoringSession = std::nullopt;
};

// The sign-in state of the app. A present, non-empty token means signed in; `error` is the last
// sign-in failure as the sign-in screens show it; `isLoading` covers a code request, a code
// verification or a QR completion until its outcome is recorded. `sessionEnded` says the last
// session was ended because the service refused its token (not by the user), until the next
// sign-in starts. `restoringSession` says a session saved on this device is being read back
// from the secure store: the screens show the signed-in program meanwhile, while services still
// see no token; the read's outcome clears it.
struct AuthState {
    bool isLoading = false;
    std::optional<QString> token;
    std::optional<QString> error;
    bool sessionEnded = false;
    bool restoringSession = false;

    static inline const std::optional<QString> cleared{};

    [[nodiscard]] bool isSignedIn() const { return token && !token->isEmpty(); }
    // What the screens go by: signed in, or a saved session still being read back.
    [[nodiscard]] bool showsSignedIn() const { return isSignedIn() || restoringSession; }

    [[nodiscard]] AuthState copyWith(const AuthStateChange &change) const
    {
        return AuthState{change.isLoading.value_or(isLoading), change.token.value_or(token), change.error.value_or(error),
                         change.sessionEnded.value_or(sessionEnded), change.restoringSession.value_or(restoringSession)};
    }

    bool operator==(const AuthState &) const = default;
};
