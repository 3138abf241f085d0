#include "../chats/live_chat_fixture.h"
#include "core/database/local_storage_service.h"
#include "data/chats/chat_providers.h"
#include "data/chats/message_sync_service.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// User 1 signed in to a stand-in that seeds 300 conversations more for every demo user, with an
// empty cache, as right after a sign-in on a new device.
struct ManyChatsFixture : LiveChatFixture {
    static constexpr int kSeeded = 300;
    ManyChatsFixture()
    {
        server.world().setSeedChats(kSeeded);
        // The stand-in stamps messages with the real time; the catch-up cursor must be comparable.
        sandbox.clock().setNow(QDateTime::currentDateTime());
    }
    MessageSyncService &sync() { return container.read(messageSyncServiceProvider); }
    // The history requests the stand-in received so far: one chat's messages, any page.
    QList<ChatRef> historyRequests()
    {
        static const QRegularExpression history(QStringLiteral("^/api/v1/(conversations|groups)/(\\d+)/messages$"));
        QList<ChatRef> chats;
        for (const StandRequest &request : server.requests()) {
            const QRegularExpressionMatch match = history.match(request.path);
            if (request.method == kGet && match.hasMatch()) {
                const qint64 id = match.captured(2).toLongLong();
                chats.append(match.captured(1) == u"groups" ? ChatRef::group(id) : ChatRef::conversation(id));
            }
        }
        return chats;
    }
    bool hasCachedHistory(ChatRef chat) { return await(storage->getMaxMessageId(chat)).has_value(); }
    // The conversation rows as the service lists them, the list's order.
    QList<ConversationSummary> listed() { return await(repository->getConversations()); }
};

} // namespace

// A sign-in with hundreds of chats asks for a handful of histories, not one per chat.
class SignInHistoriesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first catch-up of a new device (no cursor, nothing cached): the lists, and the newest
    // page of only the few chats at their top; every row as the service counts its unread.
    void aFreshSignInFetchesOnlyTheTopChats()
    {
        ManyChatsFixture f;
        QVERIFY(f.listed().size() > ManyChatsFixture::kSeeded);
        await(f.sync().syncInbox(false));
        const QList<ChatRef> asked = f.historyRequests();
        QVERIFY2(asked.size() <= MessageSyncService::kChatsFetchedAhead, qPrintable(QString::number(asked.size())));
        QVERIFY(!asked.isEmpty());
        for (const ChatRef &chat : asked)
            QVERIFY(f.hasCachedHistory(chat));
        const QList<ConversationSummary> rows = f.listed();
        QVERIFY(!f.hasCachedHistory(ChatRef::conversation(rows.last().id)));
        // Pages fetched ahead are history, not news: no row counts them as unread.
        ChatListSource &lists = f.container.read(chatListSourceProvider);
        QTRY_VERIFY(lists.conversations().hasValue() && !lists.conversations().isLoading());
        for (const ConversationSummary &shown : *lists.conversations().data)
            for (const ConversationSummary &served : rows)
                if (served.id == shown.id)
                    QCOMPARE(shown.unreadCount, served.unreadCount);
    }

    // A later catch-up asks each chat read here for what it missed, and nothing of the hundreds
    // never read here.
    void aLaterCatchUpPullsOnlyChatsReadHere()
    {
        ManyChatsFixture f;
        await(f.sync().syncInbox(false));
        const qint64 read = f.listed().at(ManyChatsFixture::kSeeded / 2).id;
        await(f.repository->getMessages(ChatRef::conversation(read)));
        QVERIFY(f.control(QStringLiteral("miss %1 3").arg(read)).startsWith(QStringLiteral("3 message(s)")));
        const qsizetype before = f.historyRequests().size();
        await(f.sync().syncInbox(true));
        const QList<ChatRef> asked = f.historyRequests().mid(before);
        QVERIFY(asked.contains(ChatRef::conversation(read)));
        // The chats fetched ahead the first time and the one opened: one delta request each.
        QVERIFY2(asked.size() <= MessageSyncService::kChatsFetchedAhead + 1, qPrintable(QString::number(asked.size())));
        QCOMPARE(f.cachedConversation(read)->lastMessagePreview.value_or(QString()),
                 f.chats().chat(StandChatWorld::Kind::Conversation, read)->messages.last().body);
    }
};

CORVESSA_TEST(SignInHistoriesTest)
#include "tst_signin_histories.moc"
