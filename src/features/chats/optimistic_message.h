#pragma once

#include "core/models/message.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The ids a one-to-one message refers to besides its reply target: a status it answers, or a
// group message it answers privately.
struct OutgoingReferences {
    std::optional<qint64> referencedGroupId{};
    std::optional<qint64> referencedGroupMessageId{};
    std::optional<qint64> referencedStatusId{};
};

// The one builder of the entries a chat view shows for its own message before the service has
// stored it (text, media batches and voice notes alike): id 0, the client UUID the send or the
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
    OutgoingReferences references{};
    std::optional<QJsonObject> referencedStatus{}; // preview maps, text sends only
    std::optional<QJsonObject> referencedGroup{};
    bool viewOnce = false;
};

[[nodiscard]] Message build(const Entry &entry);

// The list entry that stands for `message`: the first with its client id when it has one, else
// the first with its id when positive. Never by text: two messages may say the same.
[[nodiscard]] qsizetype indexOf(const QList<Message> &messages, const Message &message);

} // namespace OptimisticMessage
