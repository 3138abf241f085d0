#pragma once

#include "core/providers/provider_container.h"
#include "features/chats/ui/media_preview/media_send_request.h"

#include <QCoroTask>

#include <optional>

class CameraCapture;
class FilePicker;
class QWidget;

// Where the user reviews picked, pasted or photographed media before they are sent: captions,
// album or separate messages, view once. None when the user cancels.
class MediaSendPreview {
public:
    virtual ~MediaSendPreview() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<MediaSendRequest>> review(QWidget *context, QStringList files) = 0;
};

// The desktop's file dialog, camera and media review (the send preview dialog) for the chat
// composers.
extern const Provider<FilePicker> filePickerProvider;
extern const Provider<CameraCapture> cameraCaptureProvider;
extern const Provider<MediaSendPreview> mediaSendPreviewProvider;
