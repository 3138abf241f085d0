#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// What the media send preview hands the view that sends: the files left in the dialog, in its
// order, with one trimmed caption each (empty when none was typed), the album choice, the
// trimmed album caption (also the caption of a single file) and the view-once choice for all of
// them. The receiver uses `albumCaption` when `sendAsAlbum` is set and `captions` otherwise.
struct DesktopMediaPreviewResult {
    QStringList files;
    QStringList captions;
    bool sendAsAlbum = true;
    QString albumCaption;
    bool isViewOnce = false;
};

Q_DECLARE_METATYPE(DesktopMediaPreviewResult)
