#pragma once

#include "chat_fixture.h"
#include "core/session/account_scope.h"
#include "data/chat_session.h"
#include "data/chats/chat_list_source.h"
#include "features/chats/ui/chat_list_model.h"
#include "data/chats/inbox_realtime_sync.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "stand_control.h"
#include "stand_waits.h"

#include <QTest>

// The chat providers over the stand-in with the program's realtime link to its websocket: user 1
// signed in, the inbox sync ready to listen.
struct LiveChatFixture : ChatProvidersFixture {
    LiveChatFixture()
    {
        sandbox.env().loadFromText(server.envFileText());
    }
    ~LiveChatFixture()
    {
        // Re-fetches started by the last events finish before their services go.
        settled();
        if (container.exists(pusherServiceProvider))
            await(container.read(pusherServiceProvider).disconnect());
    }

    StandRealtime &realtime() { return StandRealtime::of(server); }
    // Waits until no request is under way and the stand-in holds no answer back, and the chat
    // session (when there is one) has nothing left to send or to store.
    void settled()
    {
        QTRY_VERIFY_WITH_TIMEOUT(api->isSettled() && server.isIdle()
                                     && (!container.exists(chatSessionProvider) || container.read(chatSessionProvider).isSettled()),
                                 kSettleMs);
    }
    InboxRealtimeSync &inbox() { return container.read(inboxRealtimeSyncProvider); }
    void listen()
    {
        await(inbox().initialize());
        QTRY_COMPARE(realtime().subscriberCount(QStringLiteral("private-user.%1").arg(userId)), 1);
    }
    // A peer acting through the stand-in's commands ("say 11 hi"); fails the test when refused.
    QString control(const QString &line)
    {
        const StandControlAnswer answer = StandControlCommand::runWords(server, line.split(u' '));
        if (!answer.ok)
            qWarning("%s", qPrintable(answer.text));
        return answer.text;
    }
    // The cached list row of a conversation.
    std::optional<ConversationSummary> cachedConversation(qint64 id)
    {
        for (const ConversationSummary &c : await(storage->loadConversations()))
            if (c.id == id)
                return c;
        return std::nullopt;
    }
    void closeAccount() { await(container.read(accountScopeProvider).closeAccount(QString())); }
};

// The sidebar's model fed from the program's list source, as the chat list screen feeds it:
// a change of either list sets both again, a change of one chat updates its row. Returns once
// the first rows are in.
inline void feedFromSource(ChatListModel &model, ChatListSource &source)
{
    const auto feed = [&model, &source] {
        if (source.conversations().hasValue() && source.groups().hasValue())
            model.setLists(*source.conversations().data, *source.groups().data);
    };
    QObject::connect(&source, &ChatListSource::changed, &model, feed);
    QObject::connect(&source, &ChatListSource::conversationChanged, &model,
                     [&model](const ConversationSummary &conversation) { model.updateChat(conversation); });
    QObject::connect(&source, &ChatListSource::groupChanged, &model, [&model](const GroupSummary &group) { model.updateChat(group); });
    QTRY_VERIFY((feed(), model.rowCount() > 0));
}
