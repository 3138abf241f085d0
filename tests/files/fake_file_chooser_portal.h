#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

// org.freedesktop.portal.FileChooser for tests, on its own bus connection in a worker thread.
// OpenFile answers on the request object named by the caller's handle_token, after the call has
// returned, with the prepared response; it records what each call asked for.
class FakeFileChooserPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    struct Call {
        QString title;
        QByteArray folder;
        bool multiple = false;
        QStringList patterns;
    };

    // 0 with the URIs: chosen; 1: cancelled by the user; 2: the portal failed.
    void prepare(uint code, const QStringList &uris = {})
    {
        QMutexLocker lock(&_mutex);
        _code = code;
        _uris = uris;
    }
    QList<Call> calls() const
    {
        QMutexLocker lock(&_mutex);
        return _calls;
    }

public Q_SLOTS:
    QDBusObjectPath OpenFile(const QString &, const QString &title, const QVariantMap &options)
    {
        Call call{title, options.value(QStringLiteral("current_folder")).toByteArray(), options.value(QStringLiteral("multiple")).toBool(), {}};
        if (options.contains(QStringLiteral("filters"))) {
            const QDBusArgument filters = options.value(QStringLiteral("filters")).value<QDBusArgument>();
            filters.beginArray();
            while (!filters.atEnd()) {
                QString name;
                filters.beginStructure();
                filters >> name;
                filters.beginArray();
                while (!filters.atEnd()) {
                    uint kind = 0;
                    QString pattern;
                    filters.beginStructure();
                    filters >> kind >> pattern;
                    filters.endStructure();
                    call.patterns.append(pattern);
                }
                filters.endArray();
                filters.endStructure();
            }
            filters.endArray();
        }
        QString sender = message().service();
        sender.remove(0, 1).replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/'
                             + options.value(QStringLiteral("handle_token")).toString();
        QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        {
            QMutexLocker lock(&_mutex);
            _calls.append(call);
            response << _code << QVariantMap{{QStringLiteral("uris"), _uris}};
        }
        QTimer::singleShot(0, this, [bus = connection(), response]() mutable { bus.send(response); });
        return QDBusObjectPath(path);
    }

private:
    mutable QMutex _mutex;
    QList<Call> _calls;
    uint _code = 1;
    QStringList _uris;
};
