/*
 * Lays out and paints the day label as a rounded pill centred across the history. The constructor
 * fixes the label text, layout measures it and stores the pill's rectangle, and paint draws from
 * that rectangle, so layout has to run first. The anchor key depends on the date alone, not on the
 * label.
 */
#include "widgets/history/date_divider.h"

#include "widgets/desktop_typography.h"
#include "widgets/history/message_bubble_rules.h"
#include "widgets/kept_lines.h"

#include <QFontMetricsF>
#include <QPainter>

#include <array>
#include <cmath>

namespace {

constexpr double kPadH = 11;
constexpr double kPadV = 4;
constexpr double kRadius = 8;
constexpr double kAround = 10;

const QFont &labelFont()
{
    // Built on the first call and shared by all dividers, so measuring and painting use the same
    // font.
    static const QFont font = DesktopTypography::_sans(Qt::black, 500, 11.5, std::nullopt, 0.15).font;
    return font;
}

} // namespace

QString DateDivider::anchorKeyFor(QDate date)
{
    // Spelled out by hand: QDate::toString goes through the locale's machinery, and a long
    // history makes a key per day each time it is handed over.
    const int year = date.year();
    // The digits below have room for a four-figure year only; other dates take the slower route.
    if (!date.isValid() || year < 1 || year > 9999)
        return QStringLiteral("d:") + date.toString(Qt::ISODate);
    // Keeps the last digit of its argument: for 2024, 2024 / 10 = 202 gives '2'.
    const auto digit = [](int value) { return static_cast<char>('0' + value % 10); };
    const std::array<char, 12> key{'d', ':', digit(year / 1000), digit(year / 100), digit(year / 10), digit(year), '-',
                                   digit(date.month() / 10), digit(date.month()), '-', digit(date.day() / 10), digit(date.day())};
    return QString::fromLatin1(key.data(), key.size());
}

DateDivider::DateDivider(QDate date, QDate today) : _date(date), _label(MessageBubbleRules::formatChatDate(date, today)) {}

int DateDivider::layout(int width)
{
    const QFontMetricsF metrics(labelFont());
    const QSizeF pill(std::ceil(metrics.horizontalAdvance(_label)) + 2 * kPadH, std::ceil(metrics.height()) + 2 * kPadV);
    // A label 50.3 wide and 14.2 high gives a pill of 73 × 23; in a width of 400 it starts at
    // 163.5, and the item is 43 high.
    _pill = QRectF((width - pill.width()) / 2, kAround, pill.width(), pill.height());
    return static_cast<int>(std::ceil(pill.height() + 2 * kAround));
}

void DateDivider::paint(QPainter &painter, const HistoryPaintContext &context) const
{
    const bool dark = context.dark;
    painter.setPen(Qt::NoPen);
    // A soft shadow one pixel down, spread over two rims for the blur.
    QColor shadow = QColor::fromRgba(0xFF000000);
    shadow.setAlphaF(dark ? 0.2F : 0.06F);
    painter.setBrush(shadow);
    painter.drawRoundedRect(_pill.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), kRadius, kRadius);
    // The wider rim has half the strength, 0.1 after 0.2 in dark mode.
    shadow.setAlphaF(shadow.alphaF() / 2);
    painter.setBrush(shadow);
    painter.drawRoundedRect(_pill.translated(0, 1).adjusted(-1.5, -1, 1.5, 1.5), kRadius + 1, kRadius + 1);
    QColor fill = QColor::fromRgba(dark ? 0xFF182229 : 0xFFFFFFFF);
    fill.setAlphaF(0.92F);
    painter.setBrush(fill);
    painter.drawRoundedRect(_pill, kRadius, kRadius);
    painter.setPen(QColor::fromRgba(dark ? 0xFF8696A0 : 0xFF54656F));
    drawShapedLine(painter, _pill, Qt::AlignHCenter, _label, labelFont());
}
