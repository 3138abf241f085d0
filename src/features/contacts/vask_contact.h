#pragma once

#include "utils/storage_url.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One entry of the user's contact directory, read leniently: missing or oddly typed keys never
// fail, values of any JSON type are taken in their text form.
struct VaskContact {
    qint64 id = 0;                    // the directory entry; real entries have id >= 1
    QString displayName;              // "display_name", else "name", else "user_name"; may be empty
    std::optional<QString> phone;     // "phone", else "user_phone"
    std::optional<QString> avatarUrl; // absolute; "avatar_url", else the contact user's
    bool isRegistered = false;        // the contact is a user of the service
    std::optional<qint64> contactUserId;
    std::optional<QJsonObject> contactUser; // the registered user as the service sent it
    std::optional<QString> note;

    // The avatar address is resolved by `urls`.
    [[nodiscard]] static VaskContact fromJson(const QJsonObject &json, const StorageUrlResolver &urls);
    // An integer unchanged, another number truncated toward zero, a decimal text parsed; else none.
    [[nodiscard]] static std::optional<qint64> parseInt(const QJsonValue &value);
};
