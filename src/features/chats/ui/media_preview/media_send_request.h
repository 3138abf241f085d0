#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// What the user chose to send from picked, pasted or photographed media, as the send preview hands
// it to the sender: the files in order with one trimmed caption each (empty when none was typed),
// album or separate messages, the trimmed album caption (also the caption of a single file) and
// view once for all of them. The sender uses `albumCaption` when `sendAsAlbum` is set and
// `captions` otherwise.
struct MediaSendRequest {
    QStringList files{};
    QStringList captions{};
    bool sendAsAlbum = false;
    QString albumCaption{};
    bool isViewOnce = false;
};

Q_DECLARE_METATYPE(MediaSendRequest)
