#pragma once

#include <QHash>
#include <QImage>
#include <QString>

// Draws the unread badge (a red disc with the count in white) and keeps each text's picture
// as a PNG in a private temporary directory of this process. UI thread only.
class BadgeIconGenerator {
public:
    static constexpr int kSize = 32;

    // "1" … "99", or "99+" from 100 on.
    [[nodiscard]] static QString badgeText(int count);
    // The 32 × 32 picture of `text`; transparent outside the disc.
    [[nodiscard]] static QImage drawBadge(const QString &text);
    // The file holding the picture of `count`'s text ("badge_<text>.png"), drawn again when the
    // file went missing. Throws CorvessaException when it cannot be drawn or written.
    [[nodiscard]] static QString generateBadgeIcon(int count);

private:
    static QHash<QString, QString> _iconCache;
};
