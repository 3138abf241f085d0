/*
 * Paints a round avatar: a grey disc, then the picture cropped to the circle or the first letter
 * of the name. The picture comes from the image loader's cache, and a paint that finds neither a
 * picture nor a failure requests it and leaves the bare disc for now.
 */
#include "features/status/ui/status_avatar.h"

#include "core/media/image_loader.h"
#include "widgets/desktop_typography.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr QRgb kStatusAvatarDisc = 0xFFE0E0E0;
constexpr QRgb kStatusAvatarLetter = 0xFF424242;

} // namespace

void paintStatusAvatar(QPainter &painter, const QRectF &circle, const QString &name, const std::optional<QString> &url, ImageLoader *images)
{
    // A missing address and an empty one are treated alike: both lead to the letter.
    const bool hasAddress = url && !url->isEmpty();
    // Twice the size, so the picture stays sharp on a high-density screen.
    const QSize pictureSize = (circle.size() * 2).toSize();
    QImage picture;
    bool failed = false;
    if (hasAddress && images) {
        picture = images->cached(*url, pictureSize);
        failed = images->failed(*url, pictureSize);
        if (picture.isNull() && !failed)
            images->request(*url, pictureSize);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kStatusAvatarDisc));
    painter.drawEllipse(circle);
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        // The loader covers the size asked for, so one side may be longer: its middle is shown.
        const double side = std::min(picture.width(), picture.height());
        // Takes the centred square: a 120 by 80 picture gives side 80, starting at x 20 and y 0.
        painter.drawImage(circle, picture, QRectF((picture.width() - side) / 2, (picture.height() - side) / 2, side, side));
    } else if (!hasAddress || failed) {
        painter.setPen(QColor::fromRgba(kStatusAvatarLetter));
        // A circle 40 wide gets size 16; the letter is heavier after a failed load.
        painter.setFont(DesktopTypography::sansFont(failed ? 600 : 400, circle.width() / 2 * 0.8));
        painter.drawText(circle, Qt::AlignCenter, name.left(1).toUpper());
    }
    painter.restore();
}
