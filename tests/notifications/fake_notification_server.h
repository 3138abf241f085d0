/*
 * Plays the desktop's side of the org.freedesktop.Notifications interface: the public slots are
 * the methods a client calls, so their names and argument types must match it. Notify and calls()
 * may run on different threads and share the list through the mutex.
 */
#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification server for tests, registered on its own bus connection from a worker thread.
// It records every Notify call under a mutex and can emit the server's signals.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    // Not guarded by the mutex, so set it before clients can ask.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};

    // Returns a copy, which later notifications do not change.
    QList<Call> calls() const
    {
        QMutexLocker lock(&_mutex);
        return _calls;
    }

public Q_SLOTS:
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int)
    {
        QMutexLocker lock(&_mutex);
        _calls.append(Call{app, summary, body, actions, hints});
        // The first call gets 101, the second 102; a test emits signals with these ids.
        return uint(100 + _calls.size());
    }
    QStringList GetCapabilities() const { return capabilities; }
    void CloseNotification(uint) {}
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion) const
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationReplied(uint id, const QString &text);

private:
    mutable QMutex _mutex;
    QList<Call> _calls;
};
