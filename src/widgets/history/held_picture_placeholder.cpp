/*
 * Paints one block of picture outline, host name and hint, centred in the box and stacked by the
 * fixed sizes below. It keeps no state and only paints, so a click on the box is the caller's to
 * handle.
 */
#include "widgets/history/held_picture_placeholder.h"

#include "core/media/media_origin_policy.h"
#include "widgets/desktop_typography.h"
#include "widgets/history/bubble_glyphs.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr double kGlyph = 36;
constexpr double kGap = 8;
constexpr double kLine = 18;
constexpr double kSidePadding = 12;

struct HeldPictureColors {
    QColor fill;
    QColor glyph;
    QColor host;
    QColor hint;
};

HeldPictureColors heldPictureColors(bool dark)
{
    if (dark)
        return {QColor::fromRgba(0xFF2A3942), QColor::fromRgba(0xFF8696A0), QColor::fromRgba(0xFFE9EDEF), QColor::fromRgba(0xFF8696A0)};
    return {QColor::fromRgba(0xFFE0E0E0), QColor::fromRgba(0xFF9E9E9E), QColor::fromRgba(0xFF111B21), QColor::fromRgba(0xFF667781)};
}

} // namespace

namespace HeldPicturePlaceholder {

void paint(QPainter &painter, const QRectF &box, const QString &source, bool dark)
{
    const HeldPictureColors colors = heldPictureColors(dark);
    // Font and pen change below; the painter goes back to the caller as it came.
    painter.save();
    painter.fillRect(box, colors.fill);
    // The block is 36 + 8 + 2 * 18 = 80 high: in a box 200 high it starts 60 below the top edge.
    // Nothing scales it, so in a box lower than 80 it reaches past both edges.
    const double blockHeight = kGlyph + kGap + 2 * kLine;
    const double top = box.center().y() - blockHeight / 2;
    BubbleGlyphs::paint(painter, BubbleGlyph::imageOutline, QRectF(box.center().x() - kGlyph / 2, top, kGlyph, kGlyph), colors.glyph);
    const double width = box.width() - 2 * kSidePadding;
    const QFont hostFont = DesktopTypography::sansFont(600, 13);
    painter.setFont(hostFont);
    painter.setPen(colors.host);
    // Cut in the middle, a long host name keeps both its start and its ending.
    painter.drawText(QRectF(box.left() + kSidePadding, top + kGlyph + kGap, width, kLine), Qt::AlignCenter,
                     QFontMetricsF(hostFont).elidedText(MediaOriginPolicy::hostOf(source), Qt::ElideMiddle, width));
    painter.setFont(DesktopTypography::sansFont(400, 12));
    painter.setPen(colors.hint);
    painter.drawText(QRectF(box.left() + kSidePadding, top + kGlyph + kGap + kLine, width, kLine), Qt::AlignCenter, kClickToLoad);
    painter.restore();
}

} // namespace HeldPicturePlaceholder
