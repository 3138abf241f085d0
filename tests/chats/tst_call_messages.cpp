#include "core/models/message_parts.h"
#include "data/chats/chat_list_source.h"
#include "features/calls/call_repository.h"
#include "features/calls/ui/call_card_piece.h"
#include "live_chat_fixture.h"
#include "test_registry.h"

#include <QTest>

namespace {

constexpr qint64 kWithBen = 11; // Ada's (user 1) conversation with Ben (user 2)

// Ada signed in with her chat list live on her channel, placing calls to Ben through the
// program's call repository while the stand-in plays Ben.
struct CallMessagesFixture : LiveChatFixture {
    CallMessagesFixture() : lists(container.read(chatListSourceProvider))
    {
        QTRY_VERIFY(lists.conversations().hasValue() && lists.groups().hasValue());
        listen();
    }
    qint64 callBen(const QString &type)
    {
        const QJsonObject started = await(container.read(callRepositoryProvider).startCall(type, 2, kWithBen, std::nullopt));
        return started.value("session_id").toInteger();
    }
    // The stand-in keeps wall-clock times: Ben's answer is moved `seconds` back instead of
    // waiting that long.
    void answeredAgo(qint64 sessionId, qint64 seconds)
    {
        QJsonObject &session = server.world().calls.sessions[sessionId];
        session.insert("answered_at", QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODateWithMs));
    }
    [[nodiscard]] QString listedPreview()
    {
        for (const ConversationSummary &c : *lists.conversations().data)
            if (c.id == kWithBen)
                return c.lastMessagePreview.value_or(QString());
        return {};
    }
    QList<Message> cachedMessages() { return await(storage->loadMessages(ChatRef::conversation(kWithBen))); }
    QList<Message> history() { return await(repository->getNewestMessagesPage(ChatRef::conversation(kWithBen))); }

    ChatListSource &lists;
};

// The call card a message draws, as "title | second line" (the line empty when the card shows
// the message's time there).
QString shownCard(const Message &message)
{
    const CallCard *call = message.parts.find<CallCard>();
    if (!call)
        return QStringLiteral("no call card");
    const MessageCardRules::CallCardContent card = callCardContent(*call, true, QString());
    return card.title + QStringLiteral(" | ") + card.subtitle.value_or(QString());
}

} // namespace

// A call leaves its messages in the chat of the two people, as the service posts them: the
// chat list row says how it went, and the chat's history holds the call cards, pushed and stored.
class CallMessagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aCallLeavesItsOutcomeInTheChat_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<qint64>("seconds"); // how long ago Ben answered
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<qint64>>("duration");
        QTest::newRow("answered, eight minutes") << "voice" << "end-call" << qint64(480) << "📞 Voice call · 8:00" << "Voice call | 8:00" << "ended"
                                                  << std::optional<qint64>(480);
        QTest::newRow("answered video, 45 s") << "video" << "end-call" << qint64(45) << "📞 Video call · 45s" << "Video call | 45s" << "ended"
                                               << std::optional<qint64>(45);
        QTest::newRow("nobody answers") << "voice" << "no_answer" << qint64(-1) << "📞 Missed voice call" << "Missed Voice call | " << "missed"
                                        << std::optional<qint64>();
        QTest::newRow("Ben declines") << "video" << "decline" << qint64(-1) << "📞 Video call declined" << "Video call | " << "declined"
                                      << std::optional<qint64>();
    }
    void aCallLeavesItsOutcomeInTheChat()
    {
        QFETCH(QString, type);
        QFETCH(QString, ending);
        QFETCH(qint64, seconds);
        QFETCH(QString, preview);
        QFETCH(QString, card);
        QFETCH(QString, status);
        QFETCH(std::optional<qint64>, duration);
        CallMessagesFixture f;
        const qint64 session = f.callBen(type);
        // The started call is in the chat at once, and can be joined.
        QTRY_COMPARE(f.listedPreview(), type == u"video" ? QStringLiteral("📞 Video call") : QStringLiteral("📞 Voice call"));
        QTRY_VERIFY(!f.cachedMessages().isEmpty() && f.cachedMessages().last().parts.find<CallCard>());
        const Message started = f.cachedMessages().last();
        QCOMPARE(started.parts.find<CallCard>()->status, std::optional<QString>(QStringLiteral("calling")));
        QCOMPARE(started.parts.find<CallCard>()->sessionId, std::optional<qint64>(session));
        QVERIFY(!started.parts.find<CallCard>()->link().isEmpty());

        if (seconds >= 0) {
            QVERIFY(f.control(QStringLiteral("answer")).contains(u"answered"));
            f.answeredAgo(session, seconds);
        }
        if (ending == u"no_answer")
            await(f.container.read(callRepositoryProvider).endCall(session, ending));
        else
            f.control(ending);

        QTRY_COMPARE(f.listedPreview(), preview);
        QTRY_COMPARE(shownCard(f.cachedMessages().last()), card);
        // The service keeps it: the chat's history lists the outcome after the started call,
        // which no longer offers to join.
        const QList<Message> history = f.history();
        QVERIFY(history.size() >= 2);
        const Message &outcome = history.last();
        QCOMPARE(outcome.senderId, qint64(1));
        QCOMPARE(shownCard(outcome), card);
        const CallCard *call = outcome.parts.find<CallCard>();
        QCOMPARE(call->status, std::optional<QString>(status));
        QCOMPARE(call->durationSeconds, duration);
        QCOMPARE(call->missed, status == u"missed");
        QCOMPARE(call->sessionId, std::optional<qint64>(session));
        QCOMPARE(call->type, std::optional<QString>(type));
        const Message &first = history.at(history.size() - 2);
        QCOMPARE(first.id, started.id);
        QCOMPARE(first.parts.find<CallCard>()->status, std::optional<QString>(status));
        QVERIFY(!callCardContent(*first.parts.find<CallCard>(), true, QString()).showsJoinPill);
    }
};

CORVESSA_TEST(CallMessagesTest)

#include "tst_call_messages.moc"
