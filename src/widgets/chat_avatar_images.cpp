#include "widgets/chat_avatar_images.h"

#include "utils/avatar_utils.h"
#include "widgets/circular_picture.h"
#include "widgets/desktop_chat_list_item_shell.h"
#include "widgets/desktop_typography.h"

#include <QLinearGradient>
#include <QPainter>

QImage ChatAvatarImages::initials(const QString &name, double devicePixelRatio)
{
    constexpr int size = DesktopListAvatar::kSize;
    QImage image = transparentSquare(size, devicePixelRatio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF circle(0, 0, size, size);
    // The gradient runs between the square's corners, which the disc doesn't reach, so it shows
    // only about 15% to 85% of the blend.
    const auto [from, to] = AvatarUtils::getGradientForName(name);
    QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(circle);
    const TextStyle style = DesktopTypography::_sans(Qt::white, 600, 17);
    p.setFont(style.font);
    p.setPen(style.color);
    p.drawText(circle, Qt::AlignCenter, AvatarUtils::getInitials(name));
    return image;
}
