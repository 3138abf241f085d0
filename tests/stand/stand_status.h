#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Everybody's statuses on the stand-in (routes_status): text cards, photos, videos, each alive
// for a day, with who viewed it (stealth views are kept but never shown to the owner), its
// comments, its audience, and each user's standing audience preset.
struct StandStatuses {
    struct View {
        qint64 userId = 0;
        QDateTime at;
        bool stealth = false;
    };
    struct Comment {
        qint64 id = 0;
        qint64 userId = 0;
        QString text;
        QDateTime at;
    };
    struct Status {
        qint64 id = 0;
        qint64 userId = 0;
        QString type = QStringLiteral("text");
        QString text; // the card's text, or a photo's or video's caption
        std::optional<QString> backgroundColor;
        std::optional<int> fontSize;
        QString privacy = QStringLiteral("contacts");
        QList<qint64> excluded;
        QList<qint64> included;
        QDateTime createdAt;
        QDateTime expiresAt;
        QByteArray media; // empty for a text card, and for a seeded video until first asked for
        QByteArray mediaType;
        std::optional<bool> allowDownload;
        QList<View> views;
        QList<Comment> comments;
    };

    // Whether `viewer` may see the status: its owner always; others by its audience.
    [[nodiscard]] static bool visibleTo(const Status &status, qint64 viewer);
    [[nodiscard]] bool isActive(const Status &status) const { return status.expiresAt >= now(); }
    Status *byId(qint64 id);
    // A new status of `userId`, created now and expiring a day later.
    Status &add(qint64 userId, const QString &type, const QString &text);

    [[nodiscard]] QDateTime now() const { return clock ? clock() : QDateTime::currentDateTimeUtc(); }

    QList<Status> statuses;
    qint64 lastId = 700;
    qint64 lastCommentId = 0;
    // The standing audience preset per user, as GET /statuses/privacy answers it.
    QHash<qint64, QJsonObject> presets;
    // Tests put the stand on their virtual time; unset, the stand runs on the real one.
    std::function<QDateTime()> clock;
    bool seeded = false;
};
