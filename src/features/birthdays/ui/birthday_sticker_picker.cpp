/*
 * Lays out, paints and hit-tests a grid of emoji, and turns a chosen emoji into a PNG file. All
 * grid geometry comes from cellSide() and cellRect(), which painting, hover and clicks share, so
 * what is drawn and what reacts to the mouse stay in step. The position of an emoji in stickers()
 * is its cell index. The renderer functions keep no state: renderToFile() combines the name from
 * fileNameFor() with the picture from render().
 */
#include "features/birthdays/ui/birthday_sticker_picker.h"

#include "core/async/exceptions.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>

namespace {

const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

// Sized in pixels rather than points, so the glyph keeps its proportion to the pixel-sized cells
// and image.
QFont stickerEmojiFont(double pixelSize)
{
    QFont font(kEmojiFamily);
    font.setPixelSize(qRound(pixelSize));
    return font;
}

} // namespace

BirthdayStickerGrid::BirthdayStickerGrid(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("BirthdayStickerGrid"));
    // Without tracking, move events arrive only while a button is held, and hovering would
    // highlight nothing.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

const QStringList &BirthdayStickerGrid::stickers()
{
    // Built once, on first use. The order here is the order on screen, row by row. The heart is
    // written as code points because U+FE0F must follow it to ask for the emoji form instead of
    // the text form.
    static const QStringList all{
        QStringLiteral("🎂"), QStringLiteral("🎉"), QStringLiteral("🥳"), QStringLiteral("🎁"), QStringLiteral("🎈"), QStringLiteral("🎊"),
        QStringLiteral("🍰"), QStringLiteral("🧁"), QStringLiteral("✨"), QStringLiteral("💖"), QStringLiteral("🎆"), QStringLiteral("🪅"),
        QStringLiteral("🎇"), QStringLiteral("🌟"), QStringLiteral("💐"), QStringLiteral("🥂"), QStringLiteral("🎀"), QString::fromUtf16(u"\u2764\uFE0F"),
        QStringLiteral("🤗"), QStringLiteral("🙌"), QStringLiteral("👏"), QStringLiteral("😍"), QStringLiteral("🤩"), QStringLiteral("💯"),
    };
    return all;
}

int BirthdayStickerGrid::cellSide(int width) const
{
    // At width 340: 340 - 16 for the insets - 30 for three gaps = 294, and 294 / 4 gives 73, with
    // the remainder left at the right. The lower bound of 1 keeps the side positive in a very
    // narrow widget.
    return std::max(1, (width - 2 * kInset - (kColumns - 1) * kGap) / kColumns);
}

int BirthdayStickerGrid::heightForWidth(int width) const
{
    // Rounds up, so a partly filled last row still counts: (24 + 3) / 4 = 6.
    const int rows = static_cast<int>((stickers().size() + kColumns - 1) / kColumns);
    // The inset is added once, for the bottom, since the first row starts at y = 0. At width 340
    // this is 6 * 73 + 5 * 10 + 8 = 496.
    return rows * cellSide(width) + (rows - 1) * kGap + kInset;
}

QSize BirthdayStickerGrid::sizeHint() const
{
    return {340, heightForWidth(340)};
}

QRect BirthdayStickerGrid::cellRect(int index) const
{
    const int side = cellSide(width());
    // At width 340, index 5 is column 1 of row 1: x = 8 + 83 = 91 and y = 83.
    return {kInset + (index % kColumns) * (side + kGap), (index / kColumns) * (side + kGap), side, side};
}

int BirthdayStickerGrid::indexAt(QPoint point) const
{
    for (int i = 0; i < stickers().size(); ++i)
        if (cellRect(i).contains(point))
            return i;
    // The gaps and margins belong to no cell.
    return -1;
}

void BirthdayStickerGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont font = stickerEmojiFont(36);
    p.setFont(font);
    for (int i = 0; i < stickers().size(); ++i) {
        const QRect cell = cellRect(i);
        QColor fill = _dark ? QColor(0x26, 0x35, 0x3D) : QColor(0xF0, 0xF2, 0xF5);
        // A factor below 100 makes darker() lighten: 80 brightens the cell in the dark theme,
        // while 106 darkens it slightly in the light one.
        if (i == _hovered)
            fill = fill.darker(_dark ? 80 : 106);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(cell, 12, 12);
        // The pen was switched off for the cell's background, and text is drawn with the pen, so
        // it has to be set again for every cell.
        p.setPen(Qt::black);
        p.drawText(cell, Qt::AlignCenter, stickers().at(i));
    }
}

void BirthdayStickerGrid::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = indexAt(event->position().toPoint());
    // Repaints only when the pointer enters another cell, not on each movement.
    if (hovered != _hovered) {
        _hovered = hovered;
        update();
    }
}

void BirthdayStickerGrid::leaveEvent(QEvent *)
{
    _hovered = -1;
    update();
}

void BirthdayStickerGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        Q_EMIT picked(stickers().at(index));
}

namespace BirthdayEmojiRenderer {

QString fileNameFor(const QString &emoji)
{
    // FNV-1a over the UTF-8 bytes: the same name run after run (qHash is seeded per process).
    quint64 hash = 14695981039346656037ULL;
    for (const char byte : emoji.toUtf8()) {
        // The cast matters where char is signed: a byte such as 0xF0 would otherwise be
        // sign-extended and change all the upper bits. The multiplication is meant to wrap at 64
        // bits.
        hash ^= static_cast<quint8>(byte);
        hash *= 1099511628211ULL;
    }
    return QStringLiteral("birthday_sticker_%1.png").arg(hash);
}

QImage render(const QString &emoji)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the background must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont font = stickerEmojiFont(120);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, kSide, kSide), Qt::AlignCenter | Qt::TextSingleLine, emoji);
    // Centred by the text's own box, as a line of height 1.0 would stand.
    const double width = std::min<double>(bounds.width(), kSide);
    // The box takes the font's pixel size as its height, not the measured one: 120 in a 160 px
    // image leaves 20 above and below. A measured width of 150 would leave 5 on each side.
    const double height = font.pixelSize();
    const QRectF box((kSide - width) / 2.0, (kSide - height) / 2.0, width, height);
    p.setPen(Qt::black);
    // The font's real line may be taller than this box, so clipping to it is turned off.
    p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, emoji);
    p.end();
    return image;
}

QString renderToFile(const QString &emoji, const QString &directory)
{
    if (!QDir().mkpath(directory))
        throw CorvessaException(QStringLiteral("Cannot create the folder ") + directory);
    const QString path = QDir(directory).filePath(fileNameFor(emoji));
    QSaveFile file(path);
    // The checks run in order and stop at the first failure. Without a successful commit() the
    // target path isn't replaced, so an earlier file for the same emoji survives a failed write.
    if (!file.open(QIODevice::WriteOnly) || !render(emoji).save(&file, "PNG") || !file.commit())
        throw CorvessaException(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
    return path;
}

} // namespace BirthdayEmojiRenderer
