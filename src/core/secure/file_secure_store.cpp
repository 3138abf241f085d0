/*
 * Keeps secrets as string members of one JSON object in a file. Nothing is cached: a read parses
 * the whole file, and a change loads it, edits the object and replaces the file. A missing file
 * counts as an empty store, and a failed save reaches the caller as an exception.
 */
#include "core/secure/file_secure_store.h"

#include "core/async/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

FileSecureStore::FileSecureStore(QString filePath) : _filePath(std::move(filePath)) {}

QJsonObject FileSecureStore::load() const
{
    QFile file(_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void FileSecureStore::save(const QJsonObject &values) const
{
    const QString dir = QFileInfo(_filePath).absolutePath();
    QDir().mkpath(dir);
    // The owner needs the execute bit to enter the directory.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(_filePath);
    // QSaveFile writes a fresh temporary file; restrict it before any byte lands in it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw SecureStoreException(QStringLiteral("Cannot write the secret store file: ") + file.errorString());
    file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
    // commit() also fails if an earlier write() did, and the old file then stays in place.
    if (!file.commit())
        throw SecureStoreException(QStringLiteral("Cannot write the secret store file: ") + file.errorString());
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key)
{
    const QJsonValue v = load().value(key);
    co_return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

QCoro::Task<> FileSecureStore::write(QString key, QString value)
{
    // Nothing suspends between load and save, so changes made on one thread cannot interleave.
    QJsonObject values = load();
    values.insert(key, value);
    save(values);
    co_return;
}

QCoro::Task<> FileSecureStore::remove(QString key)
{
    QJsonObject values = load();
    // An absent key ends here, without creating or rewriting the file.
    if (!values.contains(key))
        co_return;
    values.remove(key);
    save(values);
}
