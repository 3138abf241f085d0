/*
 * Keeps the answer to where secrets are stored as one fixed word in a small file, which load()
 * maps back to a Place and save() consults first to avoid a needless write.
 */
#include "core/secure/secret_location_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
constexpr char kSecretService[] = "secret-service";
constexpr char kPrivateFile[] = "private-file";
} // namespace

SecretLocationRecord::SecretLocationRecord(QString filePath) : _filePath(std::move(filePath)) {}

SecretLocationRecord::Place SecretLocationRecord::load() const
{
    QFile file(_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return Place::Unknown;
    // The longer word has 14 characters, so 64 bytes are enough; longer or different text gives
    // Unknown.
    const QByteArray text = file.read(64).trimmed();
    if (text == kSecretService)
        return Place::SecretService;
    if (text == kPrivateFile)
        return Place::PrivateFile;
    return Place::Unknown;
}

void SecretLocationRecord::save(Place place) const
{
    if (place == Place::Unknown || place == load())
        return;
    const QString dir = QFileInfo(_filePath).absolutePath();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSaveFile replaces the target only at commit(), so an interrupted save leaves the previous
    // record readable.
    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(place == Place::SecretService ? kSecretService : kPrivateFile);
    file.commit();
}
