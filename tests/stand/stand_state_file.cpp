/*
 * Loads a server's world from a folder and writes it back as it changes. open() has to succeed
 * first: it takes the lock, fills the world, and only then listens to worldChanged. From there
 * each signal runs through changed(), the timer and flush() to write(). Three members tie these
 * together: _lock says the folder is ours, _dirty that a write is owed, and _uploadsOnDisk which
 * attachments need no further write.
 */
#include "stand_state_file.h"

#include "stand_server.h"
#include "stand_world_state.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTextStream>

namespace {

// Changes this close together are written once.
constexpr int kSaveDelayMs = 250;

const QString kStateName = QStringLiteral("state.json");
const QString kUploadsName = QStringLiteral("uploads");

// The execute bit is what lets the owner enter a folder on Unix; the files do without it.
constexpr QFileDevice::Permissions kPrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool writePrivately(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the first byte, so the content never sits in the temporary file under wider
    // permissions.
    file.setPermissions(kPrivateFile);
    // QSaveFile replaces the target only in commit(). After a short write commit() is not reached,
    // and the earlier file stays as it was.
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

StandStateFile::StandStateFile(StandServer &server, QString folder, QObject *parent)
    : QObject(parent), _server(server), _folder(std::move(folder))
{
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(kSaveDelayMs);
    connect(&_saveTimer, &QTimer::timeout, this, &StandStateFile::flush);
}

StandStateFile::~StandStateFile()
{
    // The flush reads the world through a reference, so the server must outlive this object.
    if (_lock)
        flush();
}

QString StandStateFile::statePath() const
{
    return QDir(_folder).filePath(kStateName);
}

// `error` is written without a null check, so callers must pass a valid pointer.
bool StandStateFile::open(bool fresh, QString *error)
{
    QDir folder(_folder);
    // A folder made here is the user's alone; one given that exists keeps its permissions (the
    // files in it are private either way).
    const bool made = !folder.exists();
    if (!folder.mkpath(QStringLiteral(".")) || (made && !QFile::setPermissions(_folder, kPrivateFolder))) {
        *error = QStringLiteral("cannot make the data folder %1").arg(_folder);
        return false;
    }
    // Locked before anything is read or removed, so a `fresh` start cannot delete a folder that
    // another process holds.
    _lock = std::make_unique<QLockFile>(folder.filePath(QStringLiteral("stand.lock")));
    // A timeout of 0 gives the answer at once instead of waiting for the holder to quit.
    if (!_lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        _lock->getLockInfo(&pid, &host, &app);
        *error = QStringLiteral("the data folder %1 is in use by another corvessa-stand (process %2); give this one another with --data-dir")
                     .arg(_folder)
                     .arg(pid);
        // A non-null _lock has to mean that the folder is held, since flush() and the destructor
        // test just that.
        _lock.reset();
        return false;
    }

    if (fresh) {
        QFile::remove(statePath());
        QDir(folder.filePath(kUploadsName)).removeRecursively();
        _summary = QStringLiteral("a fresh world (--fresh), kept in %1").arg(_folder);
    } else if (!QFile::exists(statePath())) {
        _summary = QStringLiteral("a new world, kept in %1").arg(_folder);
    } else {
        QFile file(statePath());
        QJsonParseError parse{};
        // A file that fails to open gives a null document, which is no object and so takes the
        // set-aside branch below.
        const QJsonDocument document = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parse) : QJsonDocument();
        file.close();
        QString reason = file.error() != QFileDevice::NoError ? file.errorString() : parse.errorString();
        if (document.isObject() && StandWorldState::restore(_server.world(), document.object(), &reason)) {
            restoreUploads();
            _summary = QStringLiteral("the world as it was left, from %1").arg(statePath());
        } else {
            // Nothing is lost: the file stays beside the new one for a person to look at.
            const QString aside = statePath() + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
            QFile::rename(statePath(), aside);
            _summary = QStringLiteral("a new world: %1 could not be read (%2) and was set aside as %3").arg(statePath(), reason, aside);
        }
    }
    connect(&_server, &StandServer::worldChanged, this, &StandStateFile::changed);
    // The first state goes down at once, so a restart right away finds the same world.
    _dirty = true;
    flush();
    return true;
}

void StandStateFile::restoreUploads()
{
    const QDir uploads(QDir(_folder).filePath(kUploadsName));
    for (StandUploads::File &file : _server.world().uploads.files) {
        // The name is the bare decimal id, as write() makes it: id 42 is "uploads/42".
        QFile bytes(uploads.filePath(QString::number(file.id)));
        if (bytes.open(QIODevice::ReadOnly)) {
            file.bytes = bytes.readAll();
            _uploadsOnDisk.insert(file.id);
        }
    }
}

void StandStateFile::changed()
{
    _dirty = true;
    // A running timer is not restarted, so steady changes cannot put the write off: changes at 0,
    // 100 and 200 ms are all written at about 250 ms.
    if (!_saveTimer.isActive())
        _saveTimer.start();
}

void StandStateFile::flush()
{
    _saveTimer.stop();
    if (!_dirty || !_lock)
        return;
    // A failed write leaves the world dirty, so the next flush tries again.
    _dirty = !write();
}

bool StandStateFile::write()
{
    QDir folder(_folder);
    bool ok = true;
    const StandUploads &uploads = _server.world().uploads;
    if (uploads.files.size() > _uploadsOnDisk.size()) {
        ok = folder.mkpath(kUploadsName);
        for (const StandUploads::File &file : uploads.files) {
            if (_uploadsOnDisk.contains(file.id))
                continue;
            if (writePrivately(folder.filePath(kUploadsName + u'/' + QString::number(file.id)), file.bytes))
                _uploadsOnDisk.insert(file.id);
            else
                ok = false;
        }
    }
    // The state after the files it names, so it never points at an upload that is not there yet.
    const QByteArray state = QJsonDocument(StandWorldState::save(_server.world())).toJson(QJsonDocument::Compact);
    // The call stands left of && so that the state is written even when an upload failed; `ok`
    // still ends up false then.
    ok = writePrivately(statePath(), state) && ok;
    if (!ok)
        QTextStream(stderr) << "corvessa-stand: cannot write the world to " << _folder << Qt::endl;
    return ok;
}
