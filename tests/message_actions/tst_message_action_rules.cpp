/*
 * Checks the rules that decide what the message menu offers and how reactions, deletions and
 * selections change, without opening a menu or a chat. The table-driven slots come in pairs: Qt
 * Test calls the slot ending in _data to fill a table, then runs its partner once per row with the
 * columns fetched by name. A case builds its messages with the samples helper, passes them to a
 * rule as plain values and compares what comes back. Nothing is carried from one slot to another,
 * so they can run in any order.
 */
#include "features/chats/bubble/message_menu_rules.h"
#include "features/chats/message_actions/message_action_rules.h"
#include "message_samples.h"
#include "test_registry.h"

#include <QTest>

using MessageSamples::message;

namespace {

// Acts as the signed-in user. The reaction rows spell this id out as the digit in "1👍", so
// changing it means changing those strings too.
constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 3;

// Joins the labels in plan order, so a single comparison covers which rows are present and how
// they are ordered. An empty plan gives an empty string.
QString labels(const MessageMenuRules::Plan &plan)
{
    QStringList out;
    for (const MessageMenuRules::Entry &e : plan.rows)
        out << e.label;
    return out.join(u'|');
}

// Writes a reaction as the user's id followed directly by the emoji: {3, 🔥} and {1, 👍} become "3🔥
// 1👍". The reaction table uses the same notation for its input, so both sides read alike.
QString reactionsText(const QList<Reaction> &reactions)
{
    QStringList out;
    for (const Reaction &r : reactions)
        out << QString::number(r.userId) + r.emoji;
    return out.join(u' ');
}

} // namespace

// The decisions behind the message menu and the chat view's message actions.
class MessageActionRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values must be streamed in the order the columns are declared. A plain literal is stored as
    // a QString, which is why the text columns have that type.
    void menuRows_data()
    {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("actions"); // which bubble actions are given: e(dit) p(in) f(orward) r(eact) s(elect)
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("bar");
        const QString all = QStringLiteral("epfrs");
        QTest::newRow("call message") << QStringList{"call"} << true << false << all << "Reply|Pin|Delete|Select" << true;
        // Edit and forward are given here, the message is the user's own and the chat is a group,
        // yet Edit, Forward, Message Info and Copy stay away: being a call outweighs them.
        QTest::newRow("call message without pin, select and react") << QStringList{"call"} << true << true << "ef" << "Reply|Delete" << false;
        QTest::newRow("one-to-one, own") << QStringList() << true << false << all << "Reply|Edit|Pin|Copy|Forward|Delete|Select" << true;
        // The edit action is given as in the row above, but Edit is missing because the message is
        // not the user's own.
        QTest::newRow("one-to-one, the peer's") << QStringList() << false << false << all << "Reply|Pin|Copy|Forward|Delete|Select" << true;
        QTest::newRow("group, own") << QStringList() << true << true << all << "Reply|Edit|Pin|Message Info|Copy|Forward|Delete|Select" << true;
        // Differs from the row above only in who sent it: Edit and Message Info go, and Reply
        // Privately takes a place after Pin.
        QTest::newRow("group, another member's") << QStringList() << false << true << all << "Reply|Pin|Reply Privately|Copy|Forward|Delete|Select"
                                                 << true;
        QTest::newRow("two images") << QStringList{"image", "image"} << false << false << all
                                    << "Reply|Pin|Copy|Forward|Download all|Delete all|Select" << true;
        // The voice note does not count as a file here: with two attachments the labels still say
        // "Download" and "Delete", without "all".
        QTest::newRow("image and voice note") << QStringList{"image", "voice"} << false << false << all
                                              << "Reply|Pin|Copy|Forward|Download|Delete|Select" << true;
        QTest::newRow("voice note only") << QStringList{"voice"} << false << false << all << "Reply|Pin|Copy|Forward|Delete|Select" << true;
        // The same kind of sound sent as a document does count as a file, so Download appears
        // where the plain voice note had none.
        QTest::newRow("voice note shared as a document") << QStringList{"voice-document"} << false << false << all
                                                         << "Reply|Pin|Copy|Forward|Download|Delete|Select" << true;
        QTest::newRow("video and document") << QStringList{"video", "document"} << true << false << all
                                            << "Reply|Edit|Pin|Copy|Forward|Download all|Delete all|Select" << true;
        // Edit needs its action as well as an own message, so it is gone here. Copy stays because
        // it depends on no action letter.
        QTest::newRow("in-chat search: no actions but reply and delete") << QStringList() << true << false << QString()
                                                                         << "Reply|Copy|Delete" << false;
    }
    void menuRows()
    {
        QFETCH(QStringList, kinds);
        QFETCH(bool, mine);
        QFETCH(bool, group);
        QFETCH(QString, actions);
        QFETCH(QString, rows);
        QFETCH(bool, bar);
        MessageMenuRules::Inputs in;
        in.isMine = mine;
        in.isGroupChat = group;
        // Reply and Delete have no letter because the table expects them in all its rows, whatever
        // actions are given.
        in.hasEdit = actions.contains(u'e');
        in.hasPin = actions.contains(u'p');
        in.hasForward = actions.contains(u'f');
        in.hasReact = actions.contains(u'r');
        in.hasEnterSelection = actions.contains(u's');
        // The sender is picked to agree with isMine, so the message and the inputs never
        // contradict each other.
        const MessageMenuRules::Plan plan = MessageMenuRules::plan(message(5, mine ? kMe : kPeer, QStringLiteral("Hi"), kinds), in);
        QCOMPARE(labels(plan), rows);
        QCOMPARE(plan.showReactionBar, bar);
        // Reads as "if the last row is Delete, it must be destructive". It bites in the rows
        // without the select action; where Select comes last it passes by the first half. The
        // label comparison above has already returned on a mismatch, so the list is not empty when
        // last() is called.
        QVERIFY(plan.rows.last().label != u"Delete" || plan.rows.last().destructive);
    }

    // The fixed emoji sets: the heart and the hands that need it carry the variation selector.
    void emojiSets()
    {
        QCOMPARE(MessageMenuRules::quickReactions().join(u' '), QStringLiteral("👍 ❤️ 🔥 😂 😮 👏"));
        // Spelled as code points because a heart with and without the selector can look the same
        // in an editor, while the strings differ.
        QCOMPARE(MessageMenuRules::quickReactions().at(1), QString::fromUtf8("\u2764\uFE0F"));
        QCOMPARE(MessageMenuRules::pickerReactions().join(u' '), QStringLiteral("👍 ❤️ 😂 😮 😢 🙏"));
        const QStringList grid = MessageMenuRules::emojiGrid();
        // The grid dialog's test expects the same number, so a change to the set has to be made in
        // both places.
        QCOMPARE(grid.size(), 110);
        QCOMPARE(grid.first(), QStringLiteral("😀"));
        QCOMPARE(grid.last(), QString::fromUtf8("\u270D\uFE0F"));
        QVERIFY(grid.contains(QString::fromUtf8("\u2639\uFE0F")));
        QVERIFY(grid.contains(QString::fromUtf8("\u261D\uFE0F")));
    }

    void editedText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("saved"); // "-" for none
        QTest::newRow("blank") << "   \n  " << "-";
        QTest::newRow("empty") << "" << "-";
        QTest::newRow("padded word") << "  fixed  " << "fixed";
        // Trimming touches the two ends and leaves the line break between the words alone.
        QTest::newRow("inner lines kept") << " one\ntwo " << "one\ntwo";
    }
    void editedText()
    {
        QFETCH(QString, field);
        QFETCH(QString, saved);
        // An empty optional means there is nothing to save, which is different from saving an
        // empty text. The "-" stands in for it so that both outcomes fit one string column.
        const std::optional<QString> text = MessageMenuRules::editedText(field);
        QCOMPARE(text.value_or(QStringLiteral("-")), saved);
    }

    void reactions_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("after");
        QTest::newRow("first reaction") << "" << "👍" << "1👍";
        // Taking the reaction back leaves the other user's entry where it was.
        QTest::newRow("same emoji again takes it back") << "3🔥 1👍" << "👍" << "3🔥";
        // A user holds one reaction at a time: the old entry 1👍 is removed and 1😂 is appended, so
        // the peer's 3🔥 moves to the front.
        QTest::newRow("another emoji replaces mine, at the end") << "1👍 3🔥" << "😂" << "3🔥 1😂";
        // The match is made on the user as well as the emoji, so an equal emoji from someone else
        // is not mistaken for a second tap.
        QTest::newRow("the peer's same emoji stays") << "3👍" << "👍" << "3👍 1👍";
    }
    void reactions()
    {
        QFETCH(QString, before);
        QFETCH(QString, emoji);
        QFETCH(QString, after);
        QList<Reaction> list;
        // The first character is the id and the rest is the emoji, so "3🔥" gives {3, 🔥}; ids here
        // must stay single digits. Skipping empty parts matters for the "first reaction" row,
        // where splitting "" would otherwise yield one empty part and add a reaction from user 0.
        for (const QString &part : before.split(u' ', Qt::SkipEmptyParts))
            list.append({part.left(1).toLongLong(), part.mid(1)});
        QCOMPARE(reactionsText(MessageActionRules::toggledReactions(list, kMe, emoji)), after);
    }

    void deleteForEveryone_data()
    {
        QTest::addColumn<qint64>("sender");
        QTest::addColumn<bool>("call");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("offered");
        QTest::newRow("own, 59 minutes") << kMe << false << 59 * 60 << true << true;
        QTest::newRow("own, 59:59") << kMe << false << 3599 << true << true;
        // The hour is exclusive: 3599 seconds is still offered, 3600 is not.
        QTest::newRow("own, 60 minutes") << kMe << false << 3600 << true << false;
        // A negative age puts the creation time two hours after now, as when clocks disagree. It
        // counts as recent, not as expired.
        QTest::newRow("own, from the future") << kMe << false << -7200 << true << true;
        QTest::newRow("the peer's") << kPeer << false << 60 << true << false;
        QTest::newRow("own call") << kMe << true << 60 << true << false;
        // Without a known user nothing can be recognised as own, so the offer is withheld even
        // though the sender is kMe.
        QTest::newRow("user not known yet") << kMe << false << 60 << false << false;
    }
    void deleteForEveryone()
    {
        QFETCH(qint64, sender);
        QFETCH(bool, call);
        QFETCH(int, ageSeconds);
        QFETCH(bool, signedIn);
        QFETCH(bool, offered);
        // The rule takes the current time as an argument, so a fixed one makes the one-second
        // boundary exact: an age of 3599 puts the message at 11:00:01, and 3600 at 11:00:00.
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
        Message m = message(7, sender, QStringLiteral("x"), call ? QStringList{"call"} : QStringList());
        m.createdAt = ChatDateTime(now.addSecs(-ageSeconds));
        QCOMPARE(MessageActionRules::offersDeleteForEveryone(m, signedIn ? std::optional<qint64>(kMe) : std::nullopt, now), offered);
    }

    // The tombstone keeps who, where, when, what it answered and its receipts; nothing else.
    void tombstoneKeepsTimeAndReceipts()
    {
        // The fields to be cleared are given non-default values first; otherwise the checks for
        // emptiness below would pass even if the rule copied everything.
        Message m = message(9, kMe, QStringLiteral("secret"), {"image"});
        m.clientId = QStringLiteral("c-9");
        m.replyToId = 4;
        m.forwardedFromId = 2;
        m.readAt = ChatDateTime(QDateTime::currentDateTime());
        m.deliveredAt = m.readAt;
        m.reactions = {{3, QStringLiteral("👍")}};
        m.parts.add(LinkPreview{.url = QStringLiteral("https://x")});
        m.sendState = SendState::Read;
        m.mentionCount = 2;
        m.isViewOnce = true;
        const Message t = MessageActionRules::tombstoneOf(m);
        QCOMPARE(t.id, 9);
        QCOMPARE(t.createdAt, m.createdAt);
        QCOMPARE(t.readAt, m.readAt);
        QCOMPARE(t.deliveredAt, m.deliveredAt);
        QCOMPARE(t.replyToId, std::optional<qint64>(4));
        QCOMPARE(t.forwardedFromId, std::optional<qint64>(2));
        QCOMPARE(t.senderId, kMe);
        QVERIFY(t.isDeleted);
        // A tombstone marks deletion for everybody, so the separate flag for hiding a message from
        // just this user must stay off.
        QVERIFY(!t.deletedForMe);
        QVERIFY(t.body.isEmpty() && t.attachments.isEmpty() && t.reactions.isEmpty() && !t.parts.has<LinkPreview>());
        QVERIFY(!t.sendState && !t.clientId && t.mentionCount == 0 && !t.isViewOnce);
    }

    void selection_data()
    {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<qint64>("tapped");
        QTest::addColumn<QList<qint64>>("after");
        // Messages 1 and 2 are ordinary, 8 and 9 are calls.
        QTest::newRow("first ordinary") << QList<qint64>{} << qint64(1) << QList<qint64>{1};
        QTest::newRow("second ordinary") << QList<qint64>{1} << qint64(2) << QList<qint64>{1, 2};
        QTest::newRow("selected one goes") << QList<qint64>{1, 2} << qint64(1) << QList<qint64>{2};
        QTest::newRow("call into an empty selection") << QList<qint64>{} << qint64(8) << QList<qint64>{8};
        QTest::newRow("call next to a message does nothing") << QList<qint64>{1} << qint64(8) << QList<qint64>{1};
        QTest::newRow("second call does nothing") << QList<qint64>{8} << qint64(9) << QList<qint64>{8};
        // Calls and ordinary messages never share a selection, but the two directions differ: a
        // call cannot push out a message, while an ordinary message replaces a selected call.
        QTest::newRow("ordinary drops the call") << QList<qint64>{8} << qint64(2) << QList<qint64>{2};
        QTest::newRow("selected call goes") << QList<qint64>{8} << qint64(8) << QList<qint64>{};
    }
    void selection()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(qint64, tapped);
        QFETCH(QList<qint64>, after);
        const QList<Message> messages{message(1, kMe), message(2, kPeer), message(8, kMe, {}, {"call"}), message(9, kPeer, {}, {"call"})};
        // The result is dereferenced without a check, so a new row may only tap an id that is in
        // the list above.
        const Message &m = *std::find_if(messages.begin(), messages.end(), [tapped](const Message &x) { return x.id == tapped; });
        QCOMPARE(MessageActionRules::toggledSelection(messages, m, before), after);
    }

    void selectionChromeAndCallOnly()
    {
        const Message call = message(8, kMe, {}, {"call"});
        const Message text = message(1, kMe);
        Message system = message(3, 0);
        system.isSystem = true;
        // A system message gets no selection chrome even when nothing is selected yet.
        QVERIFY(!MessageActionRules::showsSelectionChrome(system, {}, true));
        QVERIFY(MessageActionRules::showsSelectionChrome(text, {8}, true));
        QVERIFY(MessageActionRules::showsSelectionChrome(call, {}, true));
        QVERIFY(MessageActionRules::showsSelectionChrome(call, {8}, true));
        // Mirrors the toggle rule: a call cannot join a selected message, so it shows no chrome.
        // The next line changes the last argument alone and the chrome is back.
        QVERIFY(!MessageActionRules::showsSelectionChrome(call, {1}, true));
        QVERIFY(MessageActionRules::showsSelectionChrome(call, {1}, false));

        const QList<Message> messages{text, call};
        // An empty selection does not count as call-only, so callers need no separate check for
        // it.
        QVERIFY(!MessageActionRules::selectionIsCallOnly(messages, {}));
        QVERIFY(MessageActionRules::selectionIsCallOnly(messages, {8}));
        QVERIFY(!MessageActionRules::selectionIsCallOnly(messages, {8, 1}));
        // In list order, whatever order they were picked in.
        QCOMPARE(MessageActionRules::selectedMessages(messages, {8, 1}).first().id, 1);
    }
};

// The class is defined in a source file, so its moc output has to be included after the full
// definition, at the end.
CORVESSA_TEST(MessageActionRulesTest)

#include "tst_message_action_rules.moc"
