/*
 * Lays out a rounded card with a title, a line naming who asks, and two buttons. The constructor
 * builds the children once; after that setRequester() changes only the label's text, and line()
 * reads it back from the label, so there is no second copy to keep in step. The buttons are not
 * connected here: the owner reaches them through the accessors and decides what a click does.
 */
#include "features/calls/ui/video_upgrade_banner.h"

#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kVideoBannerBlue(0x1E, 0x60, 0xB8);

QLabel *videoBannerLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    // The transparent background lets the card painted by paintEvent() show behind the text.
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

VideoUpgradeBanner::VideoUpgradeBanner(QWidget *parent)
    : QWidget(parent), _line(videoBannerLabel(QString(), DesktopTypography::sansFont(QFont::Normal, 14), this)),
      _decline(new QPushButton(QStringLiteral("Decline"), this)), _accept(new QPushButton(QStringLiteral("Accept"), this))
{
    setObjectName(QStringLiteral("videoUpgradeBanner"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *title = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::videoCamera, 20, Qt::white, 2.0));
    title->addWidget(icon);
    // Stretch 1 gives the title the spare width, so the icon stays at the left edge.
    title->addWidget(videoBannerLabel(QStringLiteral("Video call request"), DesktopTypography::sansFont(QFont::DemiBold, 15), this), 1);
    column->addLayout(title);
    column->addWidget(_line);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _decline->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,40); border: none; border-radius: 8px; padding: 8px; }"));
    // The text takes the card's own blue, so changing the constant recolours both.
    _accept->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white; border: none; border-radius: 8px; padding: 8px; font-weight: 600; }")
                               .arg(kVideoBannerBlue.name()));
    // Equal stretch shares the row evenly: 300 px inside the margins, less 10 of spacing, gives
    // 145 each.
    buttons->addWidget(_decline, 1);
    buttons->addWidget(_accept, 1);
    column->addLayout(buttons);
}

void VideoUpgradeBanner::setRequester(const QString &name)
{
    _line->setText((name.isEmpty() ? QStringLiteral("Someone") : name) + QStringLiteral(" wants to switch to video"));
}

QString VideoUpgradeBanner::line() const
{
    return _line->text();
}

void VideoUpgradeBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kVideoBannerBlue);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}
