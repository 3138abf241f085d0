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
};

// The sign-in state of the app. A present, non-empty token means signed in; `error` is the last
// sign-in failure as the sign-in screens show it; `isLoading` covers a code request, a code
// verification or a QR completion until its outcome is recorded. `sessionEnded` says the last
// session was ended because the service refused its token (not by the user), until the next
// sign-in starts.
struct AuthState {
    bool isLoading = false;
    std::optional<QString> token;
    std::optional<QString> error;
    bool sessionEnded = false;

    static inline const std::optional<QString> cleared{};

    [[nodiscard]] bool isSignedIn() const { return token && !token->isEmpty(); }

    [[nodiscard]] AuthState copyWith(const AuthStateChange &change) const
    {
        return AuthState{change.isLoading.value_or(isLoading), change.token.value_or(token), change.error.value_or(error),
                         change.sessionEnded.value_or(sessionEnded)};
    }

    bool operator==(const AuthState &) const = default;
};
