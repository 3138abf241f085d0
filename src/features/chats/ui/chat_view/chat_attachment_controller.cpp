/*
 * Starts each way of attaching something as a coroutine that waits for a picker, the camera, the
 * review or the poll composer and then hands on the result. Pictures and videos meet in review()
 * and leave through the message sender, and polls go to the sender too. Documents and audio are
 * appended to pendingFiles in the host's send state, where canSend has to be kept in step with
 * them. Each coroutine holds a QPointer to its controller and tests it before using a member after
 * a wait, because the controller can be destroyed while a dialog is open.
 */
#include "features/chats/ui/chat_view/chat_attachment_controller.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/chats/ui/chat_view/chat_message_sender.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/chats/ui/chat_view/chat_view_state.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "platform/camera/camera_capture.h"
#include "platform/files/file_picker.h"
#include "widgets/snackbar_helper.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

const QStringList ChatAttachmentController::kMediaExtensions{
    QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp"),
    QStringLiteral("mp4"), QStringLiteral("mov"),  QStringLiteral("avi"), QStringLiteral("mkv"), QStringLiteral("webm")};
const QStringList ChatAttachmentController::kAudioExtensions{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                                             QStringLiteral("ogg"), QStringLiteral("flac"), QStringLiteral("wma"), QStringLiteral("opus")};

namespace {

// Where a picker opens: the user's folder for the kind of file, or home where there is none.
QString pickerFolder(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    // writableLocation() can return an empty string or a folder that does not exist on disk; both
    // cases fall back to the home folder.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

} // namespace

ChatAttachmentController::ChatAttachmentController(const ChatViewDeps &deps, ChatSendHost &host, ChatMessageSender &sender, QObject *parent)
    : QObject(parent), _deps(deps), _host(host), _sender(sender)
{
}

void ChatAttachmentController::pickPhotoOrVideo()
{
    launchGuarded(pickMedia(), QStringLiteral("chat_view: pick media"));
}

void ChatAttachmentController::pickFromCamera()
{
    launchGuarded(takePhoto(), QStringLiteral("chat_view: camera"));
}

void ChatAttachmentController::pickFiles()
{
    // No extensions are listed here, while audio passes its own list. Both go through
    // pickPending(), so the files wait in the strip and skip the media review.
    launchGuarded(pickPending(QStringLiteral("Select files"), {}, pickerFolder(QStandardPaths::DocumentsLocation)), QStringLiteral("chat_view: pick files"));
}

void ChatAttachmentController::pickAudio()
{
    launchGuarded(pickPending(QStringLiteral("Select audio"), kAudioExtensions, pickerFolder(QStandardPaths::MusicLocation)),
                  QStringLiteral("chat_view: pick audio"));
}

void ChatAttachmentController::previewAndSendMedia(const QStringList &files)
{
    launchGuarded(review(files), QStringLiteral("chat_view: media review"));
}

QCoro::Task<> ChatAttachmentController::pickMedia()
{
    QPointer<ChatAttachmentController> self(this);
    const QStringList files = co_await _deps.filePicker->pickFiles(_host.sendToastContext(), QStringLiteral("Select photos or videos"),
                                                                                     kMediaExtensions, pickerFolder(QStandardPaths::PicturesLocation));
    // An empty selection ends here, before the review is opened.
    if (self && !files.isEmpty())
        co_await review(files);
}

QCoro::Task<> ChatAttachmentController::takePhoto()
{
    QPointer<ChatAttachmentController> self(this);
    // Declared outside the try so that the review runs after it: an error thrown by the review is
    // then not reported as a camera that failed to open.
    std::optional<QString> photo;
    try {
        photo = co_await _deps.camera->capturePhoto();
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        // The toast needs _host, a member, so it is shown only if the controller outlived the
        // capture.
        if (self)
            SnackbarHelper::showError(_host.sendToastContext(), QStringLiteral("Failed to open camera: ") + failure);
        co_return;
    }
    // A capture that returns no photo without throwing ends quietly, with no toast.
    if (!self || !photo)
        co_return;
    // Named: g++ 12 cannot take a braced list inside a co_await.
    const QStringList files{*photo};
    co_await review(files);
}

// The arguments are taken by value because a coroutine copies them into its frame. The callers
// pass temporaries, and references to those would dangle once the dialog suspends the coroutine.
QCoro::Task<> ChatAttachmentController::pickPending(QString title, QStringList extensions, QString folder)
{
    QPointer<ChatAttachmentController> self(this);
    const QStringList files = co_await _deps.filePicker->pickFiles(_host.sendToastContext(), title, extensions, folder);
    if (self)
        addPendingFiles(files);
}

QCoro::Task<> ChatAttachmentController::review(QStringList files)
{
    QPointer<ChatAttachmentController> self(this);
    // pickMedia() has already made this test, but previewAndSendMedia() passes its caller's list
    // straight on.
    if (files.isEmpty())
        co_return;
    const std::optional<MediaSendRequest> chosen = co_await _deps.mediaPreview->review(_host.sendToastContext(), files);
    // No request from the review means nothing is sent.
    if (self && chosen)
        _sender.sendMedia(*chosen);
}

void ChatAttachmentController::createPoll()
{
    // The composer is optional. It is tested before the launch because composePoll() calls it
    // without a test of its own.
    if (_deps.composePoll)
        launchGuarded(composePoll(), QStringLiteral("chat_view: compose poll"));
}

QCoro::Task<> ChatAttachmentController::composePoll()
{
    QPointer<ChatAttachmentController> self(this);
    const std::optional<QJsonObject> poll = co_await _deps.composePoll(_host.sendToastContext());
    if (self && poll)
        _sender.sendPoll(*poll);
}

void ChatAttachmentController::addPendingFiles(const QStringList &files)
{
    // An empty list must not get as far as canSend = true, or the send button would be enabled
    // with no file and perhaps no text.
    if (files.isEmpty())
        return;
    ChatViewState &state = _host.sendState();
    state.pendingFiles.append(files);
    state.canSend = true;
    _host.sendStateChanged();
}

void ChatAttachmentController::removePendingFile(int index)
{
    ChatViewState &state = _host.sendState();
    // With two files waiting only 0 and 1 are accepted; -1 or 2 changes nothing and notifies
    // nobody.
    if (index < 0 || index >= state.pendingFiles.size())
        return;
    state.pendingFiles.removeAt(index);
    // Text alone can still be sent after the last file goes: with "hi" in the field canSend stays
    // true, with only blanks it becomes false. ChatComposerInput::syncTrailing() applies the same
    // rule.
    state.canSend = !_host.composerText().trimmed().isEmpty() || !state.pendingFiles.isEmpty();
    _host.sendStateChanged();
}
