/*
 * Takes a photo by giving the multimedia module a new file path and turning its callback into a
 * future that the coroutine awaits. The callback brings the saved path or a failure text, and an
 * empty path becomes an exception. The folder is made for the first photo and serves the later
 * ones.
 */
#include "platform/camera/qt_camera_capture.h"

#include "core/async/exceptions.h"
#include "platform/multimedia/multimedia.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QPromise>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <utility>

// Defined here, where QTemporaryDir is a complete type, as the unique_ptr needs to delete it.
QtCameraCapture::QtCameraCapture() = default;
QtCameraCapture::~QtCameraCapture() = default;

QCoro::Task<std::optional<QString>> QtCameraCapture::capturePhoto()
{
    MultimediaModule *module = multimedia();
    if (!module)
        throw CorvessaException(multimediaMissing());
    if (!module->hasVideoInputs())
        throw CorvessaException(QStringLiteral("No camera found"));
    if (!_folder) {
        _folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvessa-camera-XXXXXX"));
        if (!_folder->isValid())
            throw CorvessaException(QStringLiteral("Cannot create a folder for the photo"));
    }
    // The time and eight hex digits of a UUID keep a new photo from replacing an earlier one in
    // the same folder.
    const QString path = _folder->filePath(QStringLiteral("camera_%1_%2.jpg")
                                               .arg(QDateTime::currentMSecsSinceEpoch())
                                               .arg(QUuid::createUuid().toString(QUuid::Id128).left(8)));
    // The module answers exactly once, so the future always holds a result.
    const auto promise = std::make_shared<QPromise<std::pair<QString, QString>>>();
    promise->start();
    const QFuture<std::pair<QString, QString>> answered = promise->future();
    // The callback shares ownership of the promise and does not capture this object, so it touches
    // no member when the answer comes.
    module->capturePhoto(path, kReadyTimeoutMs, [promise](const QString &saved, const QString &failure) {
        promise->addResult(std::pair(saved, failure));
        promise->finish();
    });
    const auto [saved, failure] = co_await answered;
    if (saved.isEmpty())
        throw CorvessaException(failure.isEmpty() ? QStringLiteral("The photo was not saved") : failure);
    co_return saved;
}
