/*
 * Paints what stands in or behind a chat's message area: loading bubbles, the empty text, the drop
 * card and the patterned background. The dark flag is given at construction and has no setter,
 * while the drag setters store their flag and ask for a repaint, which paintEvent() then reads.
 * The skeleton is driven by its own looping animation, tied to being shown and hidden. The
 * background frame keeps a composed tile between paints and rebuilds it when one of its inputs
 * differs.
 */
#include "features/chats/ui/chat_view/chat_list_placeholders.h"

#include "features/chats/ui/chat_view/composer_glyphs.h"
#include "widgets/corvessa_doodle_background.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// Replaces the alpha of the shared accent colour: 0.10 gives the faint tint inside the drop
// overlay, the default an opaque line or glyph.
QColor accent(double alpha = 1.0)
{
    QColor c = QColor::fromRgba(DesktopShellColors::accent);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

} // namespace

// The animation takes _sweep from 0 to 1 in 1.5 s, over and over, and asks for a repaint at each
// step. It is not started here but in showEvent().
ChatSkeletonList::ChatSkeletonList(bool dark, QWidget *parent) : QWidget(parent), _dark(dark), _animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("ChatSkeletonList"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setDuration(1500);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _sweep = value.toDouble();
        update();
    });
}

void ChatSkeletonList::showEvent(QShowEvent *)
{
    _animation->start();
}

// With a loop count of -1 the animation never ends by itself, so without this stop a hidden
// skeleton would go on computing steps.
void ChatSkeletonList::hideEvent(QHideEvent *)
{
    _animation->stop();
}

void ChatSkeletonList::paintEvent(QPaintEvent *)
{
    // Both tables are indexed by bubble. Raising kBubbles without adding entries would leave zero
    // sizes at the end.
    static constexpr int kWidths[kBubbles] = {220, 280, 180, 240, 320, 160, 260, 200};
    static constexpr int kHeights[kBubbles] = {40, 56, 40, 40, 72, 40, 56, 40};
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = _dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE4, 0xE8, 0xEB);
    const QColor own = _dark ? QColor(0x1F, 0x4E, 0x45) : QColor(0xCF, 0xEB, 0xD9);
    // The highlight is a band 0.6 of the width wide, centred on the sweep: at width 1000 and sweep
    // 0.5 it runs from 200 to 800 and peaks at 500. Its ends are transparent, so bubbles outside
    // the band keep their plain colour.
    QLinearGradient shine(width() * (_sweep - 0.3), 0, width() * (_sweep + 0.3), 0);
    shine.setColorAt(0, QColor(255, 255, 255, 0));
    shine.setColorAt(0.5, QColor(255, 255, 255, _dark ? 18 : 70));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    int y = 16;
    // Tops follow from the heights plus a 12 px gap: 16, then 16 + 40 + 12 = 68, then 68 + 56 + 12
    // = 136. Bubbles that would start below the widget are not painted.
    for (int i = 0; i < kBubbles && y < height(); ++i) {
        const bool mine = isOwnPlaceholder(i);
        // A bubble takes at most two thirds of the width: in a 300 px widget the 280 px one
        // shrinks to 200.
        const int w = qMin(kWidths[i], width() * 2 / 3);
        const QRectF box(mine ? width() - 12 - w : 12, y, w, kHeights[i]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mine ? own : base);
        painter.drawRoundedRect(box, 10, 10);
        // The same shape is painted again with the gradient, so the shimmer keeps to the rounded
        // bubbles and leaves the gaps alone.
        painter.setBrush(shine);
        painter.drawRoundedRect(box, 10, 10);
        y += kHeights[i] + 12;
    }
}

ChatEmptyState::ChatEmptyState(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("ChatEmptyState"));
}

// The early return saves a repaint when a drag reports the same state repeatedly.
void ChatEmptyState::setDragging(bool dragging)
{
    if (dragging == _dragging)
        return;
    _dragging = dragging;
    update();
}

void ChatEmptyState::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF block(0, (height() - 240) / 2.0, width(), 240);
    if (!_dragging) {
        const TextStyle style = DesktopTypography::_sans(_dark ? QColor(0x8D, 0x99, 0xA0) : QColor(0x8A, 0x8A, 0x8A), 400, 14);
        painter.setFont(style.font);
        painter.setPen(style.color);
        painter.drawText(block, Qt::AlignCenter | Qt::TextWordWrap, kEmptyText);
        return;
    }
    const TextStyle style = DesktopTypography::_sans(_dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21), 600, 18);
    painter.setFont(style.font);
    painter.setPen(style.color);
    const int textHeight = QFontMetrics(style.font).height();
    // Text, a 16 px gap and the 48 px cloud are centred as one stack. With a text height of 22 it
    // is 86 px high and starts 43 px above the middle.
    const double top = block.center().y() - (textHeight + 16 + 48) / 2.0;
    painter.drawText(QRectF(0, top, width(), textHeight), Qt::AlignCenter, kDropText);
    ComposerGlyphs::paint(painter, ComposerGlyph::cloudUpload, QRectF(width() / 2.0 - 24, top + textHeight + 16, 48, 48), accent());
}

ChatDropOverlay::ChatDropOverlay(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("ChatDropOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatDropOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 4 px pen is centred on its path, so the 2 px inset keeps the outer half of the line inside
    // the widget.
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(accent(), 4));
    painter.setBrush(accent(0.10));
    painter.drawRoundedRect(area, 8, 8);

    const TextStyle title = DesktopTypography::_sans(_dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21), 600, 20);
    const TextStyle hint = DesktopTypography::_sans(_dark ? QColor(0x8D, 0x99, 0xA0) : QColor(0x66, 0x77, 0x81), 400, 14);
    const int titleHeight = QFontMetrics(title.font).height();
    const int hintHeight = QFontMetrics(hint.font).height();
    // The height is the sum of the steps y takes below: padding, cloud, gap, title, gap, hint,
    // padding. Title and hint heights of 24 and 17 give 193. A spacing changed in one place must
    // be changed in the other.
    const QSizeF cardSize(360, 32 + 64 + 16 + titleHeight + 8 + hintHeight + 32);
    const QRectF card(area.center().x() - cardSize.width() / 2, area.center().y() - cardSize.height() / 2, cardSize.width(), cardSize.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(_dark ? QColor(0x20, 0x2C, 0x33) : QColor(Qt::white));
    painter.drawRoundedRect(card, 16, 16);
    double y = card.top() + 32;
    ComposerGlyphs::paint(painter, ComposerGlyph::cloudUpload, QRectF(card.center().x() - 32, y, 64, 64), accent());
    y += 64 + 16;
    painter.setFont(title.font);
    painter.setPen(title.color);
    painter.drawText(QRectF(card.left(), y, card.width(), titleHeight), Qt::AlignCenter, QStringLiteral("Drop files here to send"));
    y += titleHeight + 8;
    painter.setFont(hint.font);
    painter.setPen(hint.color);
    painter.drawText(QRectF(card.left(), y, card.width(), hintHeight), Qt::AlignCenter, QStringLiteral("Images, videos, documents, and more"));
}

ChatMessageAreaFrame::ChatMessageAreaFrame(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("ChatMessageArea"));
}

void ChatMessageAreaFrame::setDragging(bool dragging)
{
    if (dragging == _dragging)
        return;
    _dragging = dragging;
    update();
}

// The border is painted after the tile, which would otherwise cover it. Its 1.5 px inset is half
// the pen width, keeping the whole line visible.
void ChatMessageAreaFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CorvessaDoodleBackground::paintComposed(painter, rect(), composedTile());
    if (_dragging) {
        painter.setPen(QPen(accent(), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

// Returns the kept tile while pixel ratio, scaffold colour and drag state match those it was made
// for. _dark needs no check, since it does not change after construction. Anything new that alters
// the picture must join this comparison, or a stale tile stays on screen.
const QImage &ChatMessageAreaFrame::composedTile()
{
    const double ratio = devicePixelRatioF();
    // Looked up at each paint, so a changed thread background is noticed without a separate
    // notification.
    const QColor scaffold = DesktopShellColors::chatThreadBackground(this, _dark);
    if (!_tile.isNull() && qFuzzyCompare(_tileRatio, ratio) && _tileScaffold == scaffold && _tileDragging == _dragging)
        return _tile;
    _tileRatio = ratio;
    _tileScaffold = scaffold;
    _tileDragging = _dragging;
    const QColor surface = _dark ? QColor(0x11, 0x1B, 0x21) : QColor(Qt::white);
    // Dark, the doodle lies straight on what is under the area.
    const QColor under = _dark ? QColor(Qt::transparent) : scaffold;
    _tile = CorvessaDoodleBackground::composedTile(_dark, ratio, under,
                                                   CorvessaDoodleBackground::chatMessageAreaOverlay(surface, scaffold, _dark, _dragging));
    // Over an opaque scaffold nothing behind the area needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent, under.alpha() == 255);
    return _tile;
}
