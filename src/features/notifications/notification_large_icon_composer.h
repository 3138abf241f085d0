#pragma once

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

class QNetworkAccessManager;

// Draws the large icon of a message toast: the sender's circular avatar photo (or a square of the
// name's gradient with its initial) with the program's icon as a small round badge at the lower
// right, 128 x 128, written as a PNG into a private temporary folder of this process. No cache:
// every call draws again and overwrites the file of the same sender and address.
class NotificationLargeIconComposer {
public:
    static constexpr int kSize = 128;

    // The PNG's path, or none when anything failed (logged once). The photo is fetched through
    // `network`; a photo that cannot be fetched (or whose client closes) gives the initial.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> compose(QNetworkAccessManager *network, std::optional<QString> avatarUrl,
                                                                     QString name);
    // The icon itself, for callers that do not need a file; throws when the badge is missing.
    [[nodiscard]] static QImage render(const QImage &photo, const QString &name);
    // The upper-cased first UTF-16 unit of the trimmed name, "?" when blank.
    [[nodiscard]] static QString initialOf(const QString &name);
    // Where the program's badge icon is read from (beside the executable, under assets/).
    [[nodiscard]] static QString badgeAssetPath();
    // The folder the icons are written to; created on first use, removed at exit.
    [[nodiscard]] static QString iconFolder();

private:
    [[nodiscard]] static QCoro::Task<QImage> loadImageFromUrl(QNetworkAccessManager *network, QString url);
};
