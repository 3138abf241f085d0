/*
 * Lays an icon and a word-wrapping label side by side and paints only the tinted box behind them,
 * so the children draw themselves over it. The dark flag is fixed at construction: it picks the
 * ink and icon colours there and the strength of the tint on each paint.
 */
#include "widgets/info_note.h"

#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/section_state_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int kIconSize = 18;
constexpr double kNoteRadius = 10;

} // namespace

InfoNote::InfoNote(const QString &text, bool dark, QWidget *parent) : QWidget(parent), _text(new QLabel(text)), _dark(dark)
{
    setObjectName(QStringLiteral("infoNote"));
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
    const QColor ink = dark ? QColor(0xD1, 0xD7, 0xDB) : QColor(0x3B, 0x4A, 0x54);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 14, 10);
    row->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(SectionStatePage::infoIcon(kIconSize, dark ? accent.lighter(150) : accent));
    // Aligned to the top so the icon stays by the first line when the text wraps to several.
    row->addWidget(icon, 0, Qt::AlignTop);
    const TextStyle style = DesktopTypography::_sans(ink, 400, 13);
    _text->setFont(style.font);
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, ink);
    _text->setPalette(palette);
    _text->setWordWrap(true);
    row->addWidget(_text, 1);
}

QString InfoNote::text() const
{
    return _text->text();
}

// The row layout works out the height by asking the wrapped label. The side margins (12 + 14) and
// the spacing (10) take 36 of `width` before the icon and text share the rest.
void InfoNote::fitToWidth(int width)
{
    setFixedSize(width, heightForWidth(width));
}

void InfoNote::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(DesktopShellColors::accent);
    fill.setAlphaF(_dark ? 0.18F : 0.08F);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kNoteRadius, kNoteRadius);
}
