#include "platform/camera/qt_camera_capture.h"

#include "core/async/exceptions.h"

#include <QCamera>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>

QtCameraCapture::QtCameraCapture() = default;
QtCameraCapture::~QtCameraCapture() = default;

QCoro::Task<std::optional<QString>> QtCameraCapture::capturePhoto()
{
    if (QMediaDevices::videoInputs().isEmpty())
        throw CorvessaException(QStringLiteral("No camera found"));
    if (!_folder) {
        _folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvessa-camera-XXXXXX"));
        if (!_folder->isValid())
            throw CorvessaException(QStringLiteral("Cannot create a folder for the photo"));
    }
    QCamera camera(QMediaDevices::defaultVideoInput());
    QImageCapture capture;
    QMediaCaptureSession session;
    session.setCamera(&camera);
    session.setImageCapture(&capture);
    camera.start();
    if (camera.error() != QCamera::NoError)
        throw CorvessaException(camera.errorString());
    if (!capture.isReadyForCapture()) {
        const auto ready = co_await qCoro(&capture, &QImageCapture::readyForCaptureChanged, std::chrono::milliseconds(kReadyTimeoutMs));
        if (!ready || !capture.isReadyForCapture())
            throw CorvessaException(camera.error() != QCamera::NoError ? camera.errorString() : QStringLiteral("The camera did not start"));
    }
    const QString path = _folder->filePath(QStringLiteral("camera_%1_%2.jpg")
                                               .arg(QDateTime::currentMSecsSinceEpoch())
                                               .arg(QUuid::createUuid().toString(QUuid::Id128).left(8)));
    capture.captureToFile(path);
    const auto saved = co_await qCoro(&capture, &QImageCapture::imageSaved, std::chrono::milliseconds(kReadyTimeoutMs));
    camera.stop();
    if (!saved)
        throw CorvessaException(capture.errorString().isEmpty() ? QStringLiteral("The photo was not saved") : capture.errorString());
    co_return std::get<1>(*saved);
}
