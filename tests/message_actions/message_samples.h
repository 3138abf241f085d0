#pragma once

#include "core/models/message.h"

#include <QDateTime>

// Messages as the menus and actions meet them.
namespace MessageSamples {

inline MessageAttachment attachment(const QString &kind)
{
    MessageAttachment a;
    a.url = QStringLiteral("https://files.example/") + kind;
    a.isImage = kind == u"image";
    a.isVideo = kind == u"video";
    a.isAudio = kind == u"voice" || kind == u"voice-document";
    a.isVoicenote = kind == u"voice" || kind == u"voice-document";
    a.isDocument = kind == u"document" || kind == u"voice-document";
    a.sharedAsDocument = kind == u"voice-document";
    return a;
}

// A message from `sender` with `body`; `kinds` names its files ("image", "video", "voice",
// "document", "voice-document"); "call" as the first kind makes it a call message.
inline Message message(qint64 id, qint64 sender, const QString &body = QStringLiteral("Hello"), const QStringList &kinds = {})
{
    Message m;
    m.id = id;
    m.conversationId = 11;
    m.senderId = sender;
    m.body = body;
    m.createdAt = ChatDateTime(QDateTime::currentDateTime());
    for (const QString &kind : kinds) {
        if (kind == u"call")
            m.messageType = QStringLiteral("voice_call");
        else
            m.attachments.append(attachment(kind));
    }
    return m;
}

} // namespace MessageSamples
