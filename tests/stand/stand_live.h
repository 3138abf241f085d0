#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

// Live broadcasts (routes_live): each one hosted by a user in a media room of its own, with who
// watches it now, how many watched it in all, its likes, chat lines and gifts, and what the host
// set up on it (an encoder ingress, an RTMP restream, a recording).
struct StandLive {
    struct Broadcast {
        qint64 id = 0;
        qint64 host = 0;
        QString title;
        QString status = QStringLiteral("live"); // "live" or "ended"
        QDateTime startedAt;
        QDateTime endedAt;
        QSet<qint64> viewers; // watching now (the host not counted)
        qint64 totalViews = 0; // joins by viewers over the whole live
        qint64 peakViewers = 0;
        qint64 likes = 0;
        QList<QJsonObject> comments; // {"user_id", "user_name", "message", "created_at"}
        QList<QJsonObject> gifts;    // {"sender", "emoji", "label"}
        bool recording = false;
        QString rtmpOut;   // the restream address while one runs
        QString streamKey; // issued with the ingress; a secret of the host's
    };

    QMap<qint64, Broadcast> broadcasts; // by id, oldest first
    qint64 nextId = 701;

    [[nodiscard]] static bool isLive(const Broadcast &b) { return b.status == u"live"; }
};
