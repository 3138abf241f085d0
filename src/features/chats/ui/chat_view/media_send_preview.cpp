#include "features/chats/ui/chat_view/media_send_preview.h"

#include "platform/camera/qt_camera_capture.h"
#include "platform/ui/qt_file_picker.h"

const Provider<FilePicker> filePickerProvider("filePickerProvider", [](ProviderContainer &) -> std::unique_ptr<FilePicker> {
    return std::make_unique<QtFilePicker>();
});

const Provider<CameraCapture> cameraCaptureProvider("cameraCaptureProvider", [](ProviderContainer &) -> std::unique_ptr<CameraCapture> {
    return std::make_unique<QtCameraCapture>();
});

const Provider<MediaSendPreview> mediaSendPreviewProvider("mediaSendPreviewProvider", [](ProviderContainer &) -> std::unique_ptr<MediaSendPreview> {
    return std::make_unique<SendAsPickedPreview>();
});
