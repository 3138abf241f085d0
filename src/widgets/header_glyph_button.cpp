#include "widgets/header_glyph_button.h"

#include <QEvent>
#include <QPainter>

namespace {

struct HeaderGlyphButtonLook {
    int button = 40;
    int glyph = 22;
};

constexpr HeaderGlyphButtonLook kHeaderButton;

} // namespace

HeaderGlyphButton::HeaderGlyphButton(ShellGlyph glyph, const QString &tooltip, bool dark, QWidget *parent) : QToolButton(parent), _dark(dark)
{
    const QColor ink = dark ? QColor(0xAE, 0xBA, 0xC1) : QColor(0x54, 0x65, 0x6F);
    setIcon(QIcon(ShellGlyphs::pixmap(glyph, kHeaderButton.glyph, ink, 2.0)));
    setIconSize(QSize(kHeaderButton.glyph, kHeaderButton.glyph));
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kHeaderButton.button, kHeaderButton.button);
}

bool HeaderGlyphButton::event(QEvent *event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update(); // the hover fill comes and goes
    return QToolButton::event(event);
}

void HeaderGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (underMouse() && isEnabled()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15));
        painter.drawEllipse(QRectF(rect()));
    }
    const QRect glyph((width() - kHeaderButton.glyph) / 2, (height() - kHeaderButton.glyph) / 2, kHeaderButton.glyph, kHeaderButton.glyph);
    icon().paint(&painter, glyph, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
