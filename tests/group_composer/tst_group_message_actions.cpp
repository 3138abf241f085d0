/*
 * Runs react, edit, pin and unpin through an open group's message actions, one per table row. Each
 * row puts a message into the server's world, opens the group, awaits the action and then checks
 * three places: the request's method and path, the stored data and, for react and edit, the
 * message in the view's state.
 */
#include "../groups/group_view_fixture.h"
#include "features/chats/ui/message_actions/chat_message_actions.h"
#include "test_registry.h"

#include <QTest>

// A group's messages acted on from its chat view: each request names the group's message (or
// the group), and the stand-in's world changes as the service's would.
class GroupMessageActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void actionsTakeTheGroupsPaths_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path"); // {g} the group, {m} the message
        QTest::newRow("react") << "react" << "POST" << "/group-messages/{m}/react";
        QTest::newRow("edit") << "edit" << "PUT" << "/group-messages/{m}";
        QTest::newRow("pin") << "pin" << "POST" << "/groups/{g}/messages/{m}/pin";
        QTest::newRow("unpin") << "unpin" << "DELETE" << "/groups/{g}/messages/pin";
    }
    void actionsTakeTheGroupsPaths()
    {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(QString, path);
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        const qint64 id = f.server.world().chats().addMessage(chat, GroupViewFixture::kMe, QStringLiteral("market at noon")).id;
        // Gives unpin something to remove; otherwise the check for no pin would hold without any
        // action.
        if (action == u"unpin")
            chat.pinnedMessageId = id;
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        // Looks the message up afresh on each call, so checks after an action see the view's
        // current state. A message that is not found gives a default one, which the id check below
        // catches.
        const auto shown = [&view, id] {
            for (const Message &m : view.state().messages)
                if (m.id == id)
                    return m;
            return Message();
        };
        QCOMPARE(shown().id, id);
        ChatMessageActions &actions = view.messageActions();
        if (action == u"react")
            await(actions.reactToMessage(shown(), QStringLiteral("👍")));
        else if (action == u"edit")
            await(actions.editMessage(shown(), QStringLiteral("market at one")));
        else
            await(actions.pinMessage(shown(), action == u"pin"));

        // The unpin path has no {m}, so that replacement changes nothing there.
        QCOMPARE(f.requests(method, path.replace(QStringLiteral("{g}"), QString::number(chat.id)).replace(QStringLiteral("{m}"), QString::number(id))).size(), 1);
        // The message added above is the chat's last one, and it is read only after the action has
        // finished.
        const StandChatWorld::Message &stored = chat.messages.constLast();
        if (action == u"react") {
            QCOMPARE(stored.reactions.value(GroupViewFixture::kMe), QStringLiteral("👍"));
            QCOMPARE(shown().reactions.size(), 1);
        } else if (action == u"edit") {
            QCOMPARE(stored.body, QStringLiteral("market at one"));
            QCOMPARE(shown().body, QStringLiteral("market at one"));
        } else {
            // Expects a pin after "pin" and none after "unpin".
            QCOMPARE(chat.pinnedMessageId.has_value(), action == u"pin");
        }
    }
};

CORVESSA_TEST(GroupMessageActionsTest)

#include "tst_group_message_actions.moc"
