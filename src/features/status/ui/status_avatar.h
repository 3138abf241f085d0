#pragma once

#include <QRectF>
#include <QString>

#include <optional>

class ImageLoader;
class QPainter;

// The round avatar of the player's header and of the comments' and viewers' rows: a light grey
// disc holding the picture at `url`, cut to the circle, once `images` has it. Without a picture
// it holds the name's first character in upper case at 0.8 × the radius: semi-bold when the
// picture failed to load, regular when there is no address (an empty name shows no letter).
// Starts the picture's load when it is missing; the caller repaints on the loader's ready().
// `images` may be null: letters only. UI thread.
void paintStatusAvatar(QPainter &painter, const QRectF &circle, const QString &name, const std::optional<QString> &url, ImageLoader *images);
