/*
 * Builds one settings row from labels and an optional trailing widget. The constructor settles the
 * layout, and with it whether a chevron exists, but leaves the pictogram and chevron labels empty:
 * they get their pixmaps from applyLook, which has to run once before the row looks complete and
 * again when the theme's colours change. A click reaches the stored action through
 * mouseReleaseEvent.
 */
#include "features/settings/ui/settings_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 22;
}

SettingsTile::SettingsTile(ShellGlyph glyph, const QString &title, const QString &subtitle, std::function<void()> action, QWidget *trailing,
                           QWidget *parent)
    : QWidget(parent), _glyph(glyph), _action(std::move(action))
{
    setObjectName(QStringLiteral("settingsTile"));
    if (_action)
        setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    _icon = new QLabel(this);
    _icon->setFixedSize(kIconSize, kIconSize);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("tileTitle"));
    _subtitle = new QLabel(subtitle, this);
    _subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    _subtitle->setWordWrap(true);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);
    // The trailing control takes the chevron's place even when an action was passed as well.
    // Reparenting makes the row own the control.
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    } else if (_action) {
        _chevron = new QLabel(this);
        _chevron->setFixedSize(18, 18);
        row->addWidget(_chevron, 0, Qt::AlignVCenter);
    }
}

QString SettingsTile::title() const
{
    return _title->text();
}

QString SettingsTile::subtitle() const
{
    return _subtitle->text();
}

void SettingsTile::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
}

bool SettingsTile::showsChevron() const
{
    return _chevron != nullptr;
}

void SettingsTile::applyLook(const QColor &icon, const QColor &muted)
{
    const double ratio = devicePixelRatioF();
    _icon->setPixmap(ShellGlyphs::pixmap(_glyph, kIconSize, icon, ratio));
    if (_chevron)
        _chevron->setPixmap(ShellGlyphs::pixmap(ShellGlyph::chevronRight, 18, muted, ratio));
}

void SettingsTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The release point must still lie inside the row, so dragging off it before letting go
    // cancels the click.
    if (_action && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _action();
}
