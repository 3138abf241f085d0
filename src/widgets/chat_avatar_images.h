#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

// The round pictures of chat rows, cut to the 48 px circle: the person's or group's picture once
// it has loaded, else the initials on the name's gradient. Pictures are fetched and decoded away
// from painting; a row asks, gets what is ready, and is repainted on pictureReady().
class ChatAvatarImages : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The picture for `url` when it is ready, else a null image (and a fetch is started).
    [[nodiscard]] virtual QImage picture(const QString &url, double devicePixelRatio) = 0;

    // White initials (17 px, weight 600) on the name's two-colour gradient.
    [[nodiscard]] static QImage initials(const QString &name, double devicePixelRatio);

Q_SIGNALS:
    void pictureReady(const QString &url);
};
