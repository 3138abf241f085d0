/*
 * Binds the composers' file picker, camera and media review to their desktop implementations, each
 * built by its provider's factory, so callers depend on the interfaces alone. The review is a thin
 * adapter that passes the files on to the preview dialog, along with the preferences and image
 * loader it was given.
 */
#include "features/chats/ui/chat_view/media_send_preview.h"

#include "core/media/image_loader.h"
#include "core/prefs/preferences.h"
#include "features/chats/ui/media_preview/desktop_media_preview_dialog.h"
#include "platform/camera/qt_camera_capture.h"
#include "platform/files/xdg_file_chooser.h"
#include "platform/ui/qt_file_picker.h"

namespace {

class DialogMediaSendPreview final : public MediaSendPreview {
public:
    // Both are kept by reference, so they must outlive this object.
    DialogMediaSendPreview(Preferences &prefs, ImageLoader &images) : _prefs(prefs), _images(images) {}

    QCoro::Task<std::optional<MediaSendRequest>> review(QWidget *context, QStringList files) override
    {
        // Hands back the dialog's own task instead of awaiting it, so this method is not itself a
        // coroutine.
        return DesktopMediaPreviewDialog::show(context, _prefs, &_images, std::move(files));
    }

private:
    Preferences &_prefs;
    ImageLoader &_images;
};

} // namespace

const Provider<FilePicker> filePickerProvider("filePickerProvider", [](ProviderContainer &) -> std::unique_ptr<FilePicker> {
    // The desktop's own chooser where its portal answers, Qt's dialog otherwise.
    return std::make_unique<XdgFileChooser>(std::make_unique<QtFilePicker>());
});

const Provider<CameraCapture> cameraCaptureProvider("cameraCaptureProvider", [](ProviderContainer &) -> std::unique_ptr<CameraCapture> {
    return std::make_unique<QtCameraCapture>();
});

const Provider<MediaSendPreview> mediaSendPreviewProvider("mediaSendPreviewProvider", [](ProviderContainer &c) -> std::unique_ptr<MediaSendPreview> {
    return std::make_unique<DialogMediaSendPreview>(c.read(preferencesProvider), c.read(imageLoaderProvider));
});
