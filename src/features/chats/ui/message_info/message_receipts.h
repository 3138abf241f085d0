#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Who got one of the user's messages, as GET /messages/{id}/info or /group-messages/{id}/info
// answers: when it was sent, how many it went to, and the recipients the service lists as read,
// delivered and sent, each with the time of that state.
struct MessageReceipts {
    struct Recipient {
        QString name = QStringLiteral("Unknown");
        std::optional<QString> avatarUrl;
        std::optional<QString> at; // the ISO-8601 time of the state
    };
    struct State {
        qint64 count = 0;
        QList<Recipient> users;
    };

    std::optional<QString> createdAt;
    qint64 totalRecipients = 0;
    State read;
    State delivered;
    State sent;

    // Missing keys read as 0 and empty lists; a user entry that is not a map is left out.
    [[nodiscard]] static MessageReceipts fromJson(const QJsonObject &answer);
};

// A receipt time as the dialog shows it next to `now`: "Just now", "5m ago", "3h ago",
// "Yesterday", "3d ago", then the date ("Mar 4, 2026"). A time ahead of `now` (another clock
// than ours) is "Just now"; a text that is no ISO-8601 time is shown as it stands.
[[nodiscard]] QString receiptTimeText(const QString &isoTime, const QDateTime &now);
