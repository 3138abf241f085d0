#pragma once

#include "core/models/chat_ref.h"
#include "core/providers/provider_container.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

class Clock;

// When this device read each chat during this run, per account. A chat read here at or after its
// last message has nothing unread, whatever count the service still reports; a later message
// makes the service's count right again. Kept in memory only: after a restart the service's
// count is the truth.
class ChatReadMarks {
public:
    explicit ChatReadMarks(Clock &clock) : _clock(clock) {}

    void markReadNow(const QString &account, ChatRef chat);
    // Whether the chat was read here at or after `lastMessageAt` (any read counts when the chat
    // has no last message).
    [[nodiscard]] bool readSince(const QString &account, ChatRef chat, const std::optional<QDateTime> &lastMessageAt) const;

private:
    static QString key(const QString &account, ChatRef chat);

    Clock &_clock;
    QHash<QString, QDateTime> _readAt;
};

extern const Provider<ChatReadMarks> chatReadMarksProvider;
