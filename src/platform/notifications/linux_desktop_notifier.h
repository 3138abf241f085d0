#pragma once

#include "platform/notifications/desktop_notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QStringList>

// Toasts through the freedesktop notification server (org.freedesktop.Notifications) on a D-Bus
// connection. The server's notification id is the toast id. A message toast gets an inline reply
// field where the server advertises "inline-reply", else a "Reply" button whose key is the reply
// arguments (pressing it opens the chat). Only signals about ids this notifier issued are taken.
class LinuxDesktopNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    explicit LinuxDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    QCoro::Task<> initialize(DesktopNotifierSettings settings, ActivationHandler onActivated) override;
    QCoro::Task<qint64> show(DesktopToast toast) override;

    [[nodiscard]] const QStringList &capabilities() const { return _capabilities; }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationReplied(uint id, const QString &text);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Shown {
        uint id = 0;
        std::optional<QString> replyArguments;
        std::optional<QString> payload;
    };

    [[nodiscard]] QCoro::Task<> loadCapabilities();
    [[nodiscard]] const Shown *find(uint id) const;
    void report(DesktopToastActivation activation) const;

    QDBusConnection _bus;
    DesktopNotifierSettings _settings;
    ActivationHandler _onActivated;
    QStringList _capabilities;
    bool _capabilitiesLoaded = false;
    bool _signalsConnected = false;
    QList<Shown> _shown; // oldest first, bounded
};
