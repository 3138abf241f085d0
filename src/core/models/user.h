#pragma once

#include "utils/storage_url.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Another user as conversations, groups and member lists carry them. A User read from JSON always
// has an online flag; one built otherwise (fallback peer, cached row) has none.
struct User {
    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> avatarUrl;
    std::optional<bool> isOnline;
    std::optional<QDateTime> lastSeenAt;

    // The avatar address is resolved by `urls`.
    [[nodiscard]] static User fromJson(const QJsonObject &json, const StorageUrlResolver &urls);
    friend bool operator==(const User &, const User &) = default;
};
