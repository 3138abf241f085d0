#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// One message that reached the signed-in user's inbox ("UserInboxMessage" or
// "UserInboxGroupMessage" on "private-user.<id>"), read once from the event's data. The message is
// flat: a broadcast that carries it under `message` has its side data laid over it. The value is
// immutable and its copies share the message, so every listener of one frame sees the same data.
class InboxEvent {
public:
    InboxEvent(QJsonObject message, qint64 messageId, std::optional<qint64> senderId, std::optional<qint64> conversationId,
               std::optional<qint64> groupId, bool isGroup);

    // The event's data as the realtime link hands it on: an object, or JSON text of one, holding
    // the message under `message`, else under `data`, else at its top level. Ids are read
    // leniently (numbers or numeric text). None when no message map is found or it has no id.
    [[nodiscard]] static std::optional<InboxEvent> read(const QJsonValue &data);

    [[nodiscard]] const QJsonObject &message() const { return _message; }
    [[nodiscard]] qint64 messageId() const { return _messageId; }
    [[nodiscard]] std::optional<qint64> senderId() const { return _senderId; }
    [[nodiscard]] std::optional<qint64> conversationId() const { return _conversationId; }
    [[nodiscard]] std::optional<qint64> groupId() const { return _groupId; }
    // A group id is present or the message says `is_group`.
    [[nodiscard]] bool isGroup() const { return _isGroup; }

private:
    QJsonObject _message;
    qint64 _messageId;
    std::optional<qint64> _senderId;
    std::optional<qint64> _conversationId;
    std::optional<qint64> _groupId;
    bool _isGroup;
};
