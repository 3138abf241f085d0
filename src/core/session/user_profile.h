#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The signed-in user's own profile as the API returns it from "/me".
struct UserProfile {
    qint64 id = 0;
    QString name = QStringLiteral("User");
    std::optional<QString> phone;
    std::optional<QString> avatarUrl;
    std::optional<QString> username;
    std::optional<int> dobMonth;
    std::optional<int> dobDay;
    std::optional<int> dobYear;

    // Reads the profile tolerantly: an id that is not a whole number becomes 0, a missing name
    // "User", birth-date parts given as text are parsed. Throws CorvessaException when `name`,
    // `phone`, `avatar_url` or `username` is present but not text (a malformed answer).
    static UserProfile fromJson(const QJsonObject &json);

    [[nodiscard]] bool hasUsername() const { return username && !username->isEmpty(); }
    // "MM/DD" or "MM/DD/YYYY"; none unless both month and day are known.
    [[nodiscard]] std::optional<QString> birthdayFormatted() const;

    bool operator==(const UserProfile &) const = default;
};
