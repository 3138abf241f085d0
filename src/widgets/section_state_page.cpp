/*
 * Builds centred message pages from plain Qt widgets. make() stacks an icon, a title, an optional
 * text and the caller's extra widgets in one column, using label() and mutedColor() for the
 * wording; accentButton() and infoIcon() produce pieces a caller can put into the parts. Nothing
 * is kept between calls, and the widgets come back without a parent, so the caller must place or
 * delete them.
 */
#include "widgets/section_state_page.h"

#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

QLabel *SectionStatePage::label(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    // QLabel paints its text in the WindowText role, so this colours one label without a style
    // sheet.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QColor SectionStatePage::mutedColor(bool dark)
{
    return dark ? QColor(0x8696A0) : QColor(0x667781);
}

QWidget *SectionStatePage::make(const SectionStateParts &parts, bool dark)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(0);
    // This stretch and its twin at the end share the spare height equally, which keeps the group
    // in the vertical middle.
    column->addStretch(1);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("sectionStateIcon"));
    icon->setPixmap(parts.icon);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    const QColor ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
    QLabel *title = label(parts.title, DesktopTypography::_sans(ink, 600, parts.titleSize).font, ink);
    title->setObjectName(QStringLiteral("sectionStateTitle"));
    column->addWidget(title);
    // An empty text leaves out the label together with its gap, so the first extra follows the
    // title directly.
    if (!parts.text.isEmpty()) {
        column->addSpacing(8);
        QLabel *text = label(parts.text, DesktopTypography::_sans(mutedColor(dark), 400, 14).font, mutedColor(dark));
        text->setObjectName(QStringLiteral("sectionStateText"));
        column->addWidget(text);
    }
    for (QWidget *extra : parts.extras) {
        column->addSpacing(20);
        // Adding a widget to the layout makes it a child of the page, which deletes it in the end;
        // a set of extras therefore serves one page only.
        column->addWidget(extra, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

QPushButton *SectionStatePage::accentButton(const QString &text, int weight)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(DesktopTypography::_sans(Qt::white, weight, 14).font);
    // The hover fill is the accent darkened by a factor of 1.15. name() writes #rrggbb, so any
    // alpha in the accent is dropped.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 10px 22px; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(QColor::fromRgba(DesktopShellColors::accent).name(), QColor::fromRgba(DesktopShellColors::accent).darker(115).name()));
    return button;
}

QPixmap SectionStatePage::infoIcon(int size, const QColor &color)
{
    QPixmap picture(size * 2, size * 2);
    // Must be set before the painter opens: from then on coordinates are logical, and a size of 24
    // draws on 48 × 48 real pixels.
    picture.setDevicePixelRatio(2.0);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // All parts scale with the size. At 24 the stroke is 2, the ring's path runs from 2 to 22, the
    // dot sits at y 7.2 with radius 1.6, and the stem goes from 10.08 down to 17.76.
    const double stroke = size / 12.0;
    painter.setPen(QPen(color, stroke));
    painter.drawEllipse(QRectF(stroke, stroke, size - 2 * stroke, size - 2 * stroke));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double centre = size / 2.0;
    painter.drawEllipse(QPointF(centre, size * 0.3), stroke * 0.8, stroke * 0.8);
    painter.drawRoundedRect(QRectF(centre - stroke / 2, size * 0.42, stroke, size * 0.32), stroke / 2, stroke / 2);
    return picture;
}
