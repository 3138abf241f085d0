#include "data/chats/optimistic_message.h"

#include "utils/clipboard_media_helper.h"

namespace OptimisticMessage {

namespace {

bool isAudioPath(const QString &lowerPath)
{
    static const QStringList kEndings{QStringLiteral(".m4a"), QStringLiteral(".aac"), QStringLiteral(".mp3"), QStringLiteral(".wav"),
                                      QStringLiteral(".ogg")};
    return std::any_of(kEndings.begin(), kEndings.end(), [&lowerPath](const QString &e) { return lowerPath.endsWith(e); });
}

MessageAttachment localAttachment(const QString &path, AttachmentKinds kinds)
{
    MessageAttachment a;
    a.url = path;
    const QString lower = path.toLower();
    if (kinds != AttachmentKinds::queuedText && ClipboardMediaHelper::isImagePath(lower)) {
        a.mimeType = QStringLiteral("image/jpeg");
        a.isImage = true;
    } else if (kinds != AttachmentKinds::queuedText && ClipboardMediaHelper::isVideoPath(lower)) {
        a.mimeType = QStringLiteral("video/mp4");
        a.isVideo = true;
    } else if (kinds == AttachmentKinds::sent && isAudioPath(lower)) {
        a.mimeType = QStringLiteral("audio/mpeg");
        a.isAudio = true;
    } else {
        a.mimeType = QStringLiteral("application/octet-stream");
        a.isDocument = true;
    }
    return a;
}

} // namespace

QList<MessageAttachment> localAttachments(const QStringList &files, AttachmentKinds kinds)
{
    QList<MessageAttachment> attachments;
    attachments.reserve(files.size());
    for (const QString &path : files)
        attachments.append(localAttachment(path, kinds));
    return attachments;
}

Message build(const Entry &entry)
{
    Message m;
    m.id = 0;
    m.clientId = entry.clientUuid;
    m.conversationId = entry.conversationId;
    m.senderId = entry.senderId;
    m.body = entry.body;
    m.createdAt = ChatDateTime(entry.createdAt);
    m.replyToId = entry.replyToId;
    m.attachments = entry.attachments;
    m.sendState = entry.sendState;
    m.referencedStatusId = entry.references.statusId;
    if (entry.referencedStatus && !entry.referencedStatus->isEmpty())
        m.parts.add(StatusRef::fromJson(*entry.referencedStatus));
    m.referencedGroupId = entry.references.groupId;
    m.referencedGroupMessageId = entry.references.groupMessageId;
    if (entry.referencedGroup && !entry.referencedGroup->isEmpty())
        m.parts.add(GroupRef::fromJson(*entry.referencedGroup));
    m.isViewOnce = entry.viewOnce;
    if (entry.poll) {
        m.messageType = QStringLiteral("poll");
        m.parts.set(*entry.poll);
    }
    return m;
}

} // namespace OptimisticMessage
