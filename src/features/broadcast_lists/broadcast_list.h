#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One recipient of a broadcast list: a user of the service. Read strictly: a value of another
// type than documented fails the read (CorvessaException) instead of being converted.
struct BroadcastRecipient {
    qint64 id = 0; // the user's id, the one create and update send in "recipients"
    QString name;
    std::optional<QString> avatarUrl; // exactly as sent, not made absolute

    // "id" an integer, "name" a text, "avatar_url" a text or null/absent, "phone" (not kept) a
    // text or null/absent.
    [[nodiscard]] static BroadcastRecipient fromJson(const QJsonObject &json);
};

// A named set of recipients the service keeps for the signed-in user. Read as strictly as its
// recipients; "created_at" and "updated_at" must be ISO 8601 date-time texts, though neither is
// kept.
struct BroadcastList {
    qint64 id = 0;
    QString name;
    std::optional<QString> description; // an empty text stays empty
    // "recipient_count" when sent, else the number of recipients; it may exceed the recipients
    // the service included.
    qint64 recipientCount = 0;
    QList<BroadcastRecipient> recipients; // in the order sent

    [[nodiscard]] static BroadcastList fromJson(const QJsonObject &json);
};

Q_DECLARE_METATYPE(BroadcastList)
