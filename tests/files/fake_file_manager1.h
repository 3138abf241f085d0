#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>

// org.freedesktop.FileManager1 for tests, registered on its own bus connection from a worker
// thread. Records the URI lists of ShowItems under a mutex.
class FakeFileManager1 : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shownItems() const
    {
        QMutexLocker lock(&_mutex);
        return _shown;
    }

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &)
    {
        QMutexLocker lock(&_mutex);
        _shown.append(uris);
    }
    void ShowFolders(const QStringList &, const QString &) {}
    void ShowItemProperties(const QStringList &, const QString &) {}

private:
    mutable QMutex _mutex;
    QList<QStringList> _shown;
};
