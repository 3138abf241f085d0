#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A short notice the service publishes for the signed-in user, shown as a card above the chat list.
struct InAppNotice {
    QString noticeKey;
    std::optional<QString> title;
    QString body;
    QString style = QStringLiteral("info"); // "warning" and "promo" have a look of their own
    std::optional<QString> actionLabel;
    std::optional<QString> actionUrl;

    // Every field is taken through its text form when present; other keys are ignored.
    [[nodiscard]] static InAppNotice fromJson(const QJsonObject &json);
    // The action shows only when both its label and its URL are non-empty.
    [[nodiscard]] bool hasAction() const;
    friend bool operator==(const InAppNotice &, const InAppNotice &) = default;
};
