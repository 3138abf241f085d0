#include "features/birthdays/ui/birthday_chat_banner.h"

#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

BirthdayChatBanner::BirthdayChatBanner(bool dark, QWidget *parent) : QWidget(parent), _dark(dark), _title(new QLabel), _subtitle(new QLabel)
{
    setObjectName(QStringLiteral("BirthdayChatBanner"));
    setCursor(Qt::PointingHandCursor);
    const QColor ink = dark ? QColor(Qt::white) : QColor(0x11, 0x1B, 0x21);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 14, 8);
    auto *cake = new QLabel;
    cake->setPixmap(ShellGlyphs::pixmap(ShellGlyph::cake, 26, DesktopTheme::current().scheme.tertiary, 2.0));
    row->addWidget(cake);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    for (auto [label, style] : {std::pair{_title, DesktopTypography::_sans(ink, 600, 14)}, std::pair{_subtitle, DesktopTypography::listSubtitle(false, dark)}}) {
        label->setFont(style.font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, style.color);
        label->setPalette(palette);
        column->addWidget(label);
    }
    row->addLayout(column, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("birthdayDismiss"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Dismiss"));
    close->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::close, 18, ink, 2.0)));
    row->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QToolButton::clicked, this, &BirthdayChatBanner::dismissed);
    hide();
}

void BirthdayChatBanner::setSummary(const BirthdaySummary &summary)
{
    _title->setText(summary.bannerTitle);
    _subtitle->setText(summary.bannerSubtitle);
    _subtitle->setVisible(!summary.bannerSubtitle.isEmpty());
    setVisible(summary.showBanner && !summary.bannerTitle.isEmpty());
}

void BirthdayChatBanner::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        Q_EMIT opened();
    QWidget::mouseReleaseEvent(event);
}

void BirthdayChatBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = DesktopTheme::current().scheme.tertiaryContainer;
    fill.setAlphaF(_dark ? 0.35F : 0.6F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 12, 12);
}
