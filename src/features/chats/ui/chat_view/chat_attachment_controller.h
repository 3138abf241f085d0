#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>

class ChatMessageSender;
class ChatSendHost;
struct ChatViewDeps;

// The chat's ways of attaching files: photos and videos from a file dialog or the camera go
// through the media review and are sent at once; documents and audio files wait in the
// composer's pending strip for the next send. Each dialog opens in the user's folder for its
// kind (pictures, documents, music). A group's polls are composed here and sent at once. Lives as
// a child of the view; UI thread only.
class ChatAttachmentController : public QObject {
    Q_OBJECT
public:
    static const QStringList kMediaExtensions;
    static const QStringList kAudioExtensions;

    ChatAttachmentController(const ChatViewDeps &deps, ChatSendHost &host, ChatMessageSender &sender, QObject *parent = nullptr);

    void pickPhotoOrVideo();
    void pickFromCamera();
    void pickFiles();
    void pickAudio();
    // The review, then the send of what the user chose.
    void previewAndSendMedia(const QStringList &files);
    // The poll composer, then the send of the poll; nothing where the program has no composer.
    void createPoll();
    // Files that wait for the next send, in the order given.
    void addPendingFiles(const QStringList &files);
    void removePendingFile(int index);

private:
    QCoro::Task<> pickMedia();
    QCoro::Task<> takePhoto();
    QCoro::Task<> pickPending(QString title, QStringList extensions, QString folder);
    QCoro::Task<> review(QStringList files);
    QCoro::Task<> composePoll();

    const ChatViewDeps &_deps;
    ChatSendHost &_host;
    ChatMessageSender &_sender;
};
