// A fresh sign-in whose conversation list, as the service sends it, holds one row the program
// cannot read: the chat list shows every other chat, and the odd row is logged once.
#include "data/chats/chat_list_source.h"
#include "features/chats/ui/chat_list_model.h"
#include "live_chat_fixture.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QTest>

#include <algorithm>

class UnreadableChatRowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshSignInShowsTheOtherChats()
    {
        LiveChatFixture f;
        QVERIFY(f.control(QStringLiteral("break-conversation 11")).startsWith(QStringLiteral("the conversation list now sends 1 row")));
        QList<qint64> expected;
        for (const StandChatWorld::Chat *chat : f.chats().conversationsOf(f.userId, false))
            if (chat->id != 11)
                expected.append(chat->id);
        QVERIFY(expected.size() >= 5);

        LogCapture log;
        ChatListSource &source = f.container.read(chatListSourceProvider);
        ChatListModel model(f.sandbox.clock());
        feedFromSource(model, source);
        QVERIFY(model.rowCount() > 0);

        QList<qint64> shown;
        for (int i = 0; i < model.rowCount(); ++i)
            if (!model.row(i).isGroup)
                shown.append(model.row(i).id);
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(shown, expected);
        const QString line = QStringLiteral("Skipping an unreadable row of the conversations list: ");
        const auto logged = std::count_if(log.lines().cbegin(), log.lines().cend(), [&](const QString &l) { return l.startsWith(line); });
        QVERIFY2(logged == 1, qPrintable(log.lines().join(u'\n')));
        QVERIFY(log.mentions(QStringLiteral("\"created_at\" is not a valid date-time")));
    }
};

CORVESSA_TEST(UnreadableChatRowTest)
#include "tst_unreadable_chat_row.moc"
