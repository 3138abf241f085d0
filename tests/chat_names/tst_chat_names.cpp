#include "../groups/group_view_fixture.h"
#include "features/chats/ui/chat_view/chat_peer_header.h"
#include "features/chats/ui/message_actions/chat_message_actions.h"
#include "features/chats/ui/message_actions/chat_reply_bar.h"
#include "features/contacts/contact_display_service.h"
#include "features/contacts/contacts_repository.h"
#include "test_registry.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/message_bubble.h"

#include <QTest>

namespace {

constexpr qint64 kBen = 2;   // Ben Sample
constexpr qint64 kChidi = 3; // Chidi Test

// The row of message `id` as the list shows it now.
const MessageBubble *shownBubble(const ChatView &view, qint64 id)
{
    HistoryListWidget *list = view.historyList();
    for (int i = 0; i < list->count(); ++i)
        if (const auto *bubble = dynamic_cast<const MessageBubble *>(list->itemAt(i)); bubble && bubble->message().id == id)
            return bubble;
    return nullptr;
}

QString quoteName(const ChatView &view, qint64 id)
{
    const MessageBubble *bubble = shownBubble(view, id);
    return bubble && bubble->replyQuote() ? bubble->replyQuote()->name : QString();
}

// Ada's directory holds `name` for `userId`, saved by id or, with `byPhoneOnly`, by number alone.
void saveContact(ChatViewFixture &f, qint64 userId, const QString &name, bool byPhoneOnly = false)
{
    const QString phone = f.server.world().userById(userId)->phone;
    (void)await(f.container.read(contactsRepositoryProvider).saveContact(name, phone, byPhoneOnly ? std::nullopt : std::optional<qint64>(userId)));
}

void warmUpNames(ChatViewFixture &f)
{
    await(f.container.read(contactDisplayServiceProvider).warmUp());
}

} // namespace

// Wherever an open chat shows a person, it shows the name the user saved for them, and shows it
// as soon as the saved names load, without the chat being opened again.
class ChatNamesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Ben is saved; Chidi is not. Before the names load, everyone shows their own name.
    void groupRowsTakeSavedNamesWhenTheyLoad()
    {
        GroupViewFixture f;
        f.server.world().contactDirectory.seeded = 0;
        StandChatWorld::Chat &chat = f.group(kBen);
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
        const qint64 fromBen = f.server.world().chats().addMessage(chat, kBen, QStringLiteral("Loom is fixed"), start).id;
        const qint64 fromChidi = f.server.world().chats().addMessage(chat, kChidi, QStringLiteral("Good news"), start.addSecs(60)).id;
        StandChatWorld::Message &answer = f.server.world().chats().addMessage(chat, kChidi, QStringLiteral("Which one?"), start.addSecs(120));
        answer.replyToId = fromBen;
        const qint64 answerId = answer.id;
        saveContact(f, kBen, QStringLiteral("Uncle Ben"));

        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        QTRY_VERIFY(shownBubble(view, fromBen));
        QCOMPARE(shownBubble(view, fromBen)->senderName(), QStringLiteral("Ben Sample"));
        QCOMPARE(quoteName(view, answerId), QStringLiteral("Ben Sample"));

        warmUpNames(f);
        QCOMPARE(shownBubble(view, fromBen)->senderName(), QStringLiteral("Uncle Ben"));
        QCOMPARE(shownBubble(view, fromChidi)->senderName(), QStringLiteral("Chidi Test"));
        QCOMPARE(quoteName(view, answerId), QStringLiteral("Uncle Ben"));
        view.messageActions().setReply(shownBubble(view, fromBen)->message());
        QCOMPARE(view.messageActions().replyBar()->name(), QStringLiteral("Uncle Ben"));

        f.waitForGroupChannel(chat.id);
        f.control(QStringLiteral("type-group %1 %2").arg(chat.id).arg(kBen));
        QTRY_COMPARE(view.groupActivityLine(), QStringLiteral("Uncle Ben is typing…"));
    }

    // The peer's header and the quotes of the peer's messages: a name saved for the user id, one
    // saved for the number alone, none.
    void oneToOneShowsTheSavedName_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("byPhoneOnly");
        QTest::addColumn<QString>("shown");
        QTest::newRow("saved for the user") << QStringLiteral("Dr Chidi") << false << QStringLiteral("Dr Chidi");
        QTest::newRow("saved for the number") << QStringLiteral("Chidi (work)") << true << QStringLiteral("Chidi (work)");
        QTest::newRow("not saved") << QString() << false << QStringLiteral("Chidi Test");
    }
    void oneToOneShowsTheSavedName()
    {
        QFETCH(QString, saved);
        QFETCH(bool, byPhoneOnly);
        QFETCH(QString, shown);
        ChatViewFixture f;
        f.server.world().contactDirectory.seeded = 0;
        StandChatWorld::Chat &chat = f.emptyConversation(kChidi);
        const qint64 fromChidi = f.server.world().chats().addMessage(chat, kChidi, QStringLiteral("Are you coming?"), QDateTime::currentDateTimeUtc().addSecs(-120)).id;
        StandChatWorld::Message &answer = f.server.world().chats().addMessage(chat, ChatViewFixture::kMe, QStringLiteral("Yes"), QDateTime::currentDateTimeUtc().addSecs(-60));
        answer.replyToId = fromChidi;
        const qint64 answerId = answer.id;
        if (!saved.isEmpty())
            saveContact(f, kChidi, saved, byPhoneOnly);

        ChatView &view = f.open(chat, kChidi);
        QTRY_VERIFY(shownBubble(view, answerId));
        QCOMPARE(view.header()->title(), QStringLiteral("Chidi Test"));

        warmUpNames(f);
        QCOMPARE(view.header()->title(), shown);
        QCOMPARE(quoteName(view, answerId), shown);
        view.messageActions().setReply(shownBubble(view, fromChidi)->message());
        QCOMPARE(view.messageActions().replyBar()->name(), shown);
    }
};

CORVESSA_TEST(ChatNamesTest)

#include "tst_chat_names.moc"
