/*
 * Shows a count on the taskbar by two independent routes: a D-Bus signal to the launcher and a
 * badge painted into the window's icon. The signal goes first, so the count is sent even when the
 * badge picture cannot be read. Each badge is painted over the icon captured at construction, so
 * badges do not pile up and clearing just puts that icon back.
 */
#include "platform/ui/linux_taskbar_overlay.h"

#include "core/logging/log_categories.h"

#include <QDBusMessage>
#include <QDebug>
#include <QPainter>

LinuxTaskbarOverlay::LinuxTaskbarOverlay(QWidget *window, QString desktopFile, QDBusConnection bus, QObject *parent)
    : TaskbarOverlay(parent), _window(window), _appUri(QStringLiteral("application://") + desktopFile), _bus(std::move(bus)),
      _baseIcon(window ? window->windowIcon() : QIcon())
{
}

void LinuxTaskbarOverlay::setOverlay(int count, const QString &iconPath)
{
    announce(count, true);
    const QImage badge(iconPath);
    if (badge.isNull()) {
        qCDebug(lcShell).noquote() << QStringLiteral("⚠️ Badge picture unreadable: ") + iconPath;
        return;
    }
    if (_window)
        _window->setWindowIcon(compose(_baseIcon, badge));
}

void LinuxTaskbarOverlay::clearOverlay()
{
    announce(0, false);
    if (_window)
        _window->setWindowIcon(_baseIcon);
}

QIcon LinuxTaskbarOverlay::compose(const QIcon &base, const QImage &badge)
{
    constexpr int kSize = 64;
    QImage canvas(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!base.isNull())
        base.paint(&p, QRect(0, 0, kSize, kSize));
    // On the 64 pixel canvas the badge fills the square from (32, 32), scaled to 32 by 32 whatever
    // its own size.
    p.drawImage(QRect(kSize / 2, kSize / 2, kSize / 2, kSize / 2), badge);
    p.end();
    return QIcon(QPixmap::fromImage(canvas));
}

void LinuxTaskbarOverlay::announce(int count, bool visible)
{
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("Update"));
    // A plain int would travel as a 32-bit D-Bus integer; the cast makes it a 64-bit one.
    QVariantMap properties{{QStringLiteral("count"), QVariant::fromValue<qint64>(count)},
                           {QStringLiteral("count-visible"), visible}};
    signal << _appUri << properties;
    if (!_bus.isConnected() || !_bus.send(signal))
        qCDebug(lcShell).noquote() << QStringLiteral("📊 Launcher entry not reachable (no session bus)");
}
