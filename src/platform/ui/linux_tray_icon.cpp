/*
 * Keeps one system tray icon and its menu, and turns Qt's activation reasons into the shell's own
 * tray events. create() has to come before setMenu() and setToolTip(), since both reach only an
 * icon that already exists. After remove() the menu is still held here, but an icon made later has
 * neither menu nor tooltip until they are set again.
 */
#include "platform/ui/linux_tray_icon.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

LinuxTrayIcon::LinuxTrayIcon(QObject *parent) : TrayIcon(parent) {}

LinuxTrayIcon::~LinuxTrayIcon() = default;

QIcon LinuxTrayIcon::fallbackIcon()
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF008069));
    p.drawEllipse(QRectF(2, 2, 60, 60));
    QFont font(QStringLiteral("Open Sans"));
    font.setPixelSize(38);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("C"));
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

bool LinuxTrayIcon::create(const QString &iconPath)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (!_icon) {
        QIcon icon(iconPath);
        // A QIcon made from a path is not null even when the file is missing, so the sizes it can
        // offer are checked instead.
        if (icon.availableSizes().isEmpty())
            icon = fallbackIcon();
        _icon = std::make_unique<QSystemTrayIcon>(icon);
        // Connected only when the icon is made, so a second create() shows the same icon without
        // doubling its events; its path is then ignored.
        connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger: Q_EMIT activated(TrayEvent::Click); break;
            case QSystemTrayIcon::DoubleClick: Q_EMIT activated(TrayEvent::DoubleClick); break;
            case QSystemTrayIcon::Context: Q_EMIT activated(TrayEvent::RightClick); break;
            default: break;
            }
        });
    }
    _icon->show();
    return _icon->isVisible();
}

void LinuxTrayIcon::setMenu(QList<TrayMenuItem> items)
{
    auto menu = std::make_unique<QMenu>();
    for (TrayMenuItem &item : items) {
        if (item.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.label);
        // The callback is moved into the connection, which lives as long as the menu's action; an
        // item without one does nothing when chosen.
        connect(action, &QAction::triggered, this, [fn = std::move(item.action)] {
            if (fn)
                fn();
        });
    }
    // The tray icon does not own its menu, so it is switched to the new one before the old one is
    // given up.
    if (_icon)
        _icon->setContextMenu(menu.get());
    // The old menu may be the one whose entry is running (an entry changes the window's state,
    // which brings the new menu): it goes once that has returned.
    if (_menu)
        _menu.release()->deleteLater();
    _menu = std::move(menu);
}

void LinuxTrayIcon::popUpMenu()
{
    if (_menu)
        _menu->popup(QCursor::pos());
}

void LinuxTrayIcon::setToolTip(const QString &toolTip)
{
    if (_icon)
        _icon->setToolTip(toolTip);
}

void LinuxTrayIcon::remove()
{
    if (_icon)
        _icon->hide();
    _icon.reset();
}

bool LinuxTrayIcon::isShown() const
{
    // The tray is asked again because it can go away after the icon was shown.
    return _icon && _icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}
