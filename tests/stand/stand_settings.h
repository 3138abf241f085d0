#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>

// What each user set through the settings screens, by user id: the profile fields the sign-in
// record lacks (about, e-mail, bio, date of birth, avatar, and a changed name or username), the
// privacy and media auto-download records, and every issue report as it arrived (routes_settings).
struct StandSettings {
    QHash<qint64, QJsonObject> profiles;
    QHash<qint64, QJsonObject> privacy;
    QHash<qint64, QJsonObject> mediaAutoDownload;
    // Each report's text fields, "user_id", and "screenshot" {name, content_type, size} when one came.
    QList<QJsonObject> issueReports;

    // Forgets everything of a deleted account (its issue reports stay, as support keeps them).
    void forget(qint64 userId)
    {
        profiles.remove(userId);
        privacy.remove(userId);
        mediaAutoDownload.remove(userId);
    }
};
