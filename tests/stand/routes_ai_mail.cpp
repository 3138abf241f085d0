// The assistant's conversation ("/ai/conversation": created with a greeting the first time a user
// asks) and the switch of any feature flag from a test or the "feature-flag" command, which is
// how "advanced_ai" comes on (it is off by default).
#include "stand_chat_access.h"
#include "stand_control.h"
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandChatAccess;

const QString kAssistantPhone = QStringLiteral("0000000000");
const QString kAssistantName = QStringLiteral("Corvessa AI");

// The assistant's account, made the first time it is needed.
qint64 assistantId(StandWorld &world)
{
    if (const auto existing = world.userByPhone(kAssistantPhone))
        return existing->id;
    return world.addUser(kAssistantPhone, kAssistantName).id;
}

void installAiMailRoutes(StandServer &s)
{
    s.api("GET", "/ai/conversation", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            StandChatWorld &chats = s.world().chats();
            const qint64 assistant = assistantId(s.world());
            StandChatWorld::Chat &chat = chats.conversationBetween(user, assistant);
            if (chat.messages.isEmpty())
                chats.addMessage(chat, assistant, QStringLiteral("Hi, I'm Corvessa AI. Ask me anything."));
            return StandJson::data(QJsonObject{{"conversation_id", chat.id}});
        });
    });
}

StandRouteModule aiMailRoutes(installAiMailRoutes);

StandControlAnswer switchFlag(StandServer &s, const QStringList &args)
{
    const QString key = args.value(0);
    const QString state = args.value(1).toLower();
    if (key.isEmpty() || (state != u"on" && state != u"off"))
        return StandControlAnswer::refused(QStringLiteral("usage: feature-flag <key> on|off"));
    s.world().featureFlagOverrides.insert(key, state == u"on");
    return StandControlAnswer::done(QStringLiteral("%1 is %2; the program sees it at its next flag load").arg(key, state));
}

StandControlCommand featureFlag(QStringLiteral("feature-flag"), QStringLiteral("<key> on|off"),
                                QStringLiteral("switches a feature flag (advanced_ai is off until switched on)"), switchFlag);

} // namespace
