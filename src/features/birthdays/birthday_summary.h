#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One person with a birthday today or yesterday, as the service lists them.
struct BirthdayCelebrant {
    qint64 userId = 0;
    std::optional<qint64> conversationId; // the existing one-to-one chat, if any
    QString name = QStringLiteral("Contact");
    std::optional<QString> avatarUrl;
    std::optional<QString> lastSeenLabel;
    bool isSelf = false;

    // "user_id" and "conversation_id" must be JSON integers (null or missing are allowed); any
    // other form throws CorvessaException. "name" is any value's text form.
    [[nodiscard]] static BirthdayCelebrant fromJson(const QJsonObject &json);
    friend bool operator==(const BirthdayCelebrant &, const BirthdayCelebrant &) = default;
};

// The service's birthday answer: who celebrates, and whether and how the chat list shows a banner.
struct BirthdaySummary {
    QString dismissKey;
    qint64 todayCount = 0;
    qint64 yesterdayCount = 0;
    bool showBanner = false;
    QStringList previewAvatars;
    QString bannerTitle;
    QString bannerSubtitle;
    QList<BirthdayCelebrant> today;
    QList<BirthdayCelebrant> yesterday;
    std::optional<BirthdayCelebrant> selfToday;
    // An empty summary never invites the user to add a birthday.
    bool hasBirthdaySet = true;

    // The counts must be JSON integers and the flags JSON true; a wrong count or id throws
    // CorvessaException. List elements that are not objects are skipped.
    [[nodiscard]] static BirthdaySummary fromJson(const QJsonObject &json);
    [[nodiscard]] bool hasCelebrants() const { return !today.isEmpty() || !yesterday.isEmpty(); }
    friend bool operator==(const BirthdaySummary &, const BirthdaySummary &) = default;
};
