// "call-messages <conversation|group> <id>": the call messages a chat holds, as its members'
// programs get them, for a person (or a test) checking what a call left behind.
#include "stand_chat_world.h"
#include "stand_control.h"
#include "stand_message_posts.h"
#include "stand_server.h"

#include <QJsonObject>

namespace {

// One line per call message of the chat, oldest first: "message 241 session 501 ended 7s: 📞 Voice call · 7s".
StandControlAnswer listCallMessages(StandServer &s, const QStringList &args)
{
    const std::optional<StandChatWorld::Kind> kind = StandMessagePosts::kindNamed(args.value(0));
    bool number = false;
    const qint64 chatId = args.value(1).toLongLong(&number);
    const StandChatWorld::Chat *chat = kind && number ? s.world().chats().chat(*kind, chatId) : nullptr;
    if (!chat)
        return StandControlAnswer::refused(QStringLiteral("name the chat: conversation <id> or group <id>"));
    QStringList lines;
    for (const StandChatWorld::Message &m : chat->messages) {
        if (m.type != u"call")
            continue;
        const QJsonObject data = m.extra.value("call_data").toObject();
        QString line = QStringLiteral("message %1 session %2 %3").arg(m.id).arg(data.value("session_id").toInteger()).arg(data.value("status").toString());
        if (data.contains("duration"))
            line += QStringLiteral(" %1s").arg(data.value("duration").toInteger());
        lines.append(line + QStringLiteral(": ") + m.body);
    }
    return StandControlAnswer::done(lines.isEmpty() ? QStringLiteral("no call messages") : lines.join(u'\n'));
}

const StandControlCommand callMessagesCommand("call-messages", "<conversation|group> <id>",
                                              "the chat's call messages with their status and length, oldest first", listCallMessages);

} // namespace
