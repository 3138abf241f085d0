#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The world feed on the stand-in (routes_world_feed): 60 seeded posts, newest first, in pages of
// 10 (photos, three-image galleries and MP4 clips by ffmpeg), who likes which, the comments,
// uploaded posts, share codes and counts, and each user's chosen interests. Tests script failing
// pages here (the route's own delay and failure controls serve the rest).
struct StandWorldFeed {
    struct Comment {
        qint64 id = 0;
        qint64 userId = 0;
        QString text;
        QDateTime at;
    };
    struct Post {
        qint64 id = 0;
        qint64 creatorId = 0;
        QString type = QStringLiteral("image"); // "image" or "video"
        QString caption;
        QString mediaUrl;     // a storage path ("storage/…")
        QStringList mediaUrls; // a gallery's images, in order
        QString thumbnailUrl;
        QStringList tags;
        QString shareCode; // empty: the service has no public link for it
        QSet<qint64> likedBy;
        QList<Comment> comments;
        int shares = 0;
        QDateTime createdAt;
        QByteArray media; // an uploaded post's file, served under /storage/world-feed/<id>
        QString mediaType;
    };
    struct Topic {
        QString id;
        QString label;
    };

    static constexpr int kPageSize = 10;
    static constexpr int kSeeded = 60;
    // The seeded post the service gives no share link.
    static constexpr qint64 kPostWithoutLink = 1013;

    void seedOnce();
    Post *byId(qint64 id);
    Post *byShareCode(const QString &code);
    // A new post of `userId`, put in front of the feed.
    Post &add(qint64 userId, const QString &type, const QString &caption);

    QList<Post> posts; // newest first
    qint64 lastId = 1000;
    qint64 lastCommentId = 0;
    QList<Topic> catalog;
    int minRequired = 3;
    // Each user's chosen topic ids; a user in here answered the onboarding (chose or skipped).
    QHash<qint64, QStringList> interests;
    // Feed pages answered 500 ("Server error") until the test clears them.
    QSet<int> failingPages;
    bool seeded = false;
};
