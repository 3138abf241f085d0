#pragma once

#include <QRectF>
#include <QString>

class QPainter;

// What stands in a bubble for a picture that waits for a click because its host is not one of
// the service's: the theme's grey, a picture outline, the host's name and "Click to load", so the
// reader knows who would learn of the look before asking for it.
namespace HeldPicturePlaceholder {

inline const QString kClickToLoad = QStringLiteral("Click to load");

void paint(QPainter &painter, const QRectF &box, const QString &source, bool dark);

} // namespace HeldPicturePlaceholder
