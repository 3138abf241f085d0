#pragma once

#include "core/models/message.h"
#include "core/models/send_draft.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The one builder of the entries a chat view shows for its own message before the service has
// stored it (text, media batches, voice notes and polls alike): id 0, the client UUID the send or the
// outbox row goes under, and a local attachment per file whose url is the local path.
namespace OptimisticMessage {

// How local files are shown before upload. `sent` judges pictures, videos, audio and the rest by
// the ending; a queued text message shows every file as a document; a queued media batch knows
// pictures and videos only.
enum class AttachmentKinds { sent, queuedText, queuedMedia };

[[nodiscard]] QList<MessageAttachment> localAttachments(const QStringList &files, AttachmentKinds kinds);

struct Entry {
    QString clientUuid;
    qint64 conversationId = 0;
    qint64 senderId = 0;
    QString body;                               // trimmed; may be empty
    QDateTime createdAt;
    SendState sendState = SendState::Sending;   // Sending or Queued
    std::optional<qint64> replyToId{};
    QList<MessageAttachment> attachments{};
    SendReferences references{};
    std::optional<QJsonObject> referencedStatus{}; // preview maps, text sends only
    std::optional<QJsonObject> referencedGroup{};
    bool viewOnce = false;
    std::optional<Poll> poll{}; // a poll entry: of type "poll", showing the composed poll
};

[[nodiscard]] Message build(const Entry &entry);

} // namespace OptimisticMessage
