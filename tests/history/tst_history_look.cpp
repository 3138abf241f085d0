/*
 * Shows one history of 23 hand-made messages in a real window, saves a screenshot of it and checks
 * pixel colours, bubble positions and hit tests. variedMessages() gives the data, fixtureRows()
 * turns it into list rows with the options a chat would pass, and render() shows the rows and
 * checks them. The four test slots differ only in the theme, the selection mode and the
 * screenshot's name. The checks find a message by its id, so the ids, senders and states in
 * variedMessages() and the expectations in render() have to change together.
 */
#include "features/chats/message_actions/message_action_rules.h"
#include "features/calls/ui/call_card_piece.h"
#include "history_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/history/date_divider.h"
#include "widgets/history/message_bubble.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>

using namespace HistoryFixture;

namespace {


// Takes the message by value and returns the changed copy, so it can wrap message(...) inside an
// append. The state is given as a word and sendStateFromText() settles which SendState it becomes.
Message withStatus(Message m, const QString &status)
{
    m.sendState = sendStateFromText(status);
    return m;
}

// One of everything the history draws so far, over three days.
QList<Message> variedMessages()
{
    const QDate first(2026, 1, 5);
    const QDate second(2026, 1, 6);
    QList<Message> list;
    list.append(message(1, kPeer, localAt(first, 8, 0), QStringLiteral("Good morning! Did you see *the news* today?")));
    list.append(message(2, kPeer, localAt(first, 8, 3), QStringLiteral("It is on www.x.org, or call me on 0241234567")));
    // Message 15 quotes this one and selection mode marks it as selected. It has to stay one of
    // kMe's messages: the quote's expected name "You" comes from that.
    Message read = message(3, kMe, localAt(first, 8, 5), QStringLiteral("Yes! _Unbelievable_ ~really~ `wow`"));
    read.readAt = localAt(first, 8, 6);
    list.append(read);
    Message call = message(4, kMe, localAt(first, 8, 7), QString());
    // The body is empty; what the message carries is the CallCard part, and fixtureRows()
    // registers that card kind with the options.
    call.parts.set(CallCard::fromJson(QJsonObject{{"type", "voice"}, {"status", "ended"}}));
    list.append(call);
    Message system = message(5, kPeer, localAt(first, 9, 0), QStringLiteral("Messages to this chat are end-to-end encrypted"));
    system.isSystem = true;
    list.append(system);
    // This message and the next are two minutes apart, 23:59 and 00:01, but fall on different
    // days, so a date divider belongs between them.
    list.append(message(6, kPeer, localAt(first, 23, 59), QStringLiteral("Still awake?")));
    list.append(message(7, kPeer, localAt(second, 0, 1), QStringLiteral("Past midnight now")));

    list.append(withStatus(message(8, kMe, localAt(second, 10, 0), QStringLiteral("Queued while offline")), QStringLiteral("queued")));
    list.append(withStatus(message(9, kMe, localAt(second, 10, 1), QStringLiteral("This one failed")), QStringLiteral("failed")));
    // Id 23 stands between 9 and 10 and shares its time with message 9, so the ids do not rise
    // steadily along this list.
    list.append(withStatus(message(23, kMe, localAt(second, 10, 1), QStringLiteral("The service keeps failing this one")), QStringLiteral("retrying")));
    // With no status, deliveredAt or readAt this is the plain sent case, whose mark render()
    // expects to be grey and not blue. Message 9 gives the red mark and message 12 the blue one.
    list.append(message(10, kMe, localAt(second, 10, 2), QStringLiteral("Sent")));
    Message delivered = message(11, kMe, localAt(second, 10, 3), QStringLiteral("Delivered"));
    delivered.deliveredAt = localAt(second, 10, 4);
    list.append(delivered);
    Message seen = message(12, kMe, localAt(second, 10, 5), QStringLiteral("Read"));
    seen.readAt = localAt(second, 10, 6);
    list.append(seen);

    Message deletedPeer = message(13, kPeer, localAt(second, 11, 0), QString());
    deletedPeer.isDeleted = true;
    list.append(deletedPeer);
    Message deletedOwn = message(14, kMe, localAt(second, 11, 20), QString());
    deletedOwn.isDeleted = true;
    list.append(deletedOwn);

    Message reply = message(15, kPeer, localAt(second, 12, 0), QStringLiteral("Sure, see you then"));
    // Message 3 is in this list, so the quote can be made from the loaded message itself.
    reply.replyToId = 3;
    list.append(reply);
    Message replyToMissing = message(16, kMe, localAt(second, 12, 30), QStringLiteral("Answering something old"));
    // No message here has id 999, so the quote has to come from the ReplyPreview part. That part
    // holds only a sender, which is why render() expects the text "Original message" and the name
    // "Ama", the peerName from the options.
    replyToMissing.replyToId = 999;
    replyToMissing.parts.set(ReplyPreview::fromJson(QJsonObject{{"sender_id", kPeer}}));
    list.append(replyToMissing);

    Message statusReply = message(17, kMe, localAt(second, 13, 0), QStringLiteral("Nice photo!"));
    statusReply.referencedStatusId = 40;
    // Expired and still with a thumbnail address: the two together let render() check that the
    // expiry alone decides whether the strip can be tapped.
    statusReply.parts.set(StatusRef::fromJson(QJsonObject{{"type", "image"}, {"expired", true}, {"thumbnail_url", "https://cdn.example/s.jpg"}}));
    list.append(statusReply);
    Message groupRef = message(18, kPeer, localAt(second, 13, 30), QStringLiteral("About what you said in the group"));
    groupRef.referencedGroupId = 3;
    groupRef.referencedGroupMessageId = 30;
    groupRef.parts.set(GroupRef::fromJson(QJsonObject{{"group_name", "Book club"}, {"body_preview", "Next meeting on Friday at the library"}}));
    list.append(groupRef);

    Message reacted = message(19, kMe, localAt(kToday, 9, 0), QStringLiteral("Lunch at one?"));
    reacted.reactions = {{kPeer, QStringLiteral("👍")}, {kPeer, QStringLiteral("👍")}, {kPeer, QStringLiteral("👍")}};
    list.append(reacted);
    Message longText = message(20, kMe, localAt(kToday, 9, 5),
                               QStringLiteral("This is a longer message that wraps over several lines so that the time and the ticks "
                                              "have to find room at the end of its last line, the way a plain text message keeps them."));
    longText.editedAt = localAt(kToday, 9, 7);
    longText.readAt = localAt(kToday, 9, 8);
    list.append(longText);
    list.append(message(21, kPeer, localAt(kToday, 9, 10), QStringLiteral("ok")));
    list.append(message(22, kPeer, localAt(kToday, 9, 11), QStringLiteral("Happy birthday! 🎉🎂 👍🏽 👨‍👩‍👧 🇬🇭 ❤️ →")));
    return list;
}

std::vector<std::unique_ptr<HistoryItem>> fixtureRows(bool selectionMode)
{
    HistoryBuildOptions options;
    options.currentUserId = kMe;
    options.today = kToday;
    options.peerName = QStringLiteral("Ama");
    options.peerTyping = true;
    options.selectionMode = selectionMode;
    // The ids are set in both modes, so the renders with and without selection differ by
    // selectionMode alone.
    options.selectedIds = {3, 15};
    registerCallCard(options.media.cardKinds);
    options.showsSelectionChrome = [](const Message &m, const QSet<qint64> &selected) {
        return MessageActionRules::showsSelectionChrome(m, selected, true);
    };
    options.callbacksFor = [](const Message &m) {
        MessageBubbleCallbacks callbacks;
        // Only a message in the Failed state gets onRetry; the other two are set for each message.
        // All three are empty functions, because render() asks hitTest() what lies under a point
        // and never fires a callback.
        if (m.sendState == SendState::Failed)
            callbacks.onRetry = [] {};
        callbacks.onJumpToMessage = [](qint64) {};
        callbacks.onOpenReferencedGroup = [] {};
        return callbacks;
    };
    return buildHistoryItems(variedMessages(), options);
}

// True when some pixel of `box` (list coordinates) has about the colour `rgb`.
bool boxHasColour(const QImage &image, QRectF box, QRgb rgb)
{
    // Cutting the box to the image keeps pixel() within bounds. A box wholly outside gives an
    // empty rectangle, the loops do not run and the answer is false.
    const QRect r = box.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (nearColour(image.pixel(x, y), rgb, 40))
                return true;
    return false;
}

} // namespace

// Each slot calls render() once. The image loader is a member, so it outlives the ShownList that
// render() makes and gives its address to.
class HistoryLookTest : public QObject {
    Q_OBJECT

    ImageLoader _images;

    void render(bool dark, bool selectionMode, const QString &name)
    {
        // The height has to hold all rows at once. If messages are added and the scroll bar check
        // below fails, raise it: the later checks take a row's top as its place in the picture,
        // which is true only while nothing is scrolled.
        ShownList shown(&_images, QSize(820, 2300), dark);
        shown.list->setItems(fixtureRows(selectionMode));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        // Everything fits: nothing scrolls.
        QCOMPARE(shown.list->verticalScrollBar()->maximum(), 0);
        const QImage image = saveScreenshot(&shown.window, name);

        // The cast gives null for a row that is not a bubble, and the checks below use the pointer
        // directly, so ask only for ids that variedMessages() holds.
        const auto bubble = [&](qint64 id) {
            return dynamic_cast<MessageBubble *>(shown.list->itemAt(shown.list->indexOfKey(QStringLiteral("m:%1").arg(id))));
        };
        const auto rowTop = [&](qint64 id) { return shown.list->rowRect(shown.list->indexOfKey(QStringLiteral("m:%1").arg(id)))->top(); };
        // A bubble's rectangles are relative to its row. Rows differ only in their top, so a
        // vertical shift is enough and x stays as it is.
        const auto onScreen = [&](qint64 id, QRectF r) { return r.translated(0, rowTop(id)); };

        // Bubble colours, read in the padding where nothing else is drawn.
        MessageBubble *own = bubble(10);
        MessageBubble *peer = bubble(21);
        const QPointF ownPadding = onScreen(10, own->bubbleRect()).topLeft() + QPointF(4, own->bubbleRect().height() / 2);
        const QPointF peerPadding = onScreen(21, peer->bubbleRect()).topLeft() + QPointF(4, peer->bubbleRect().height() / 2);
        QCOMPARE(QColor(image.pixel(ownPadding.toPoint())), QColor::fromRgba(dark ? 0xFF005C4B : 0xFFD9FDD3));
        QCOMPARE(QColor(image.pixel(peerPadding.toPoint())), QColor::fromRgba(dark ? 0xFF202C33 : 0xFFFFFFFF));
        // Own bubbles sit at the right edge, others' at the left.
        QCOMPARE(own->bubbleRect().right(), shown.list->viewport()->width() - 8.0);
        QCOMPARE(peer->bubbleRect().left(), 8.0);

        // Tick colours: blue when read, red when failed, grey when only sent.
        QVERIFY(boxHasColour(image, onScreen(12, bubble(12)->deliveryMarkRect()), 0xFF53BDEB));
        QVERIFY(boxHasColour(image, onScreen(9, bubble(9)->deliveryMarkRect()), 0xFFFF5252));
        QVERIFY(!boxHasColour(image, onScreen(10, bubble(10)->deliveryMarkRect()), 0xFF53BDEB));
        QVERIFY(boxHasColour(image, onScreen(10, bubble(10)->deliveryMarkRect()), dark ? 0xFFA0A8AB : 0xFF667781));

        // The long text keeps its meta row inline; the quote of a loaded message is tappable.
        QVERIFY(bubble(20)->showsInlineMeta());
        QCOMPARE(bubble(15)->replyQuote()->name, QStringLiteral("You"));
        QCOMPARE(bubble(16)->replyQuote()->text, QStringLiteral("Original message"));
        QCOMPARE(bubble(16)->replyQuote()->name, QStringLiteral("Ama"));
        QCOMPARE(bubble(15)->hitTest(bubble(15)->replyQuoteRect().center(), false).kind, HistoryHit::Kind::ReplyQuote);
        // An expired status strip is not tappable, even with a thumbnail address.
        const QPointF onStrip = bubble(17)->bubbleRect().topRight() + QPointF(-10, -10);
        QCOMPARE(bubble(17)->hitTest(onStrip, false).kind, HistoryHit::Kind::Bubble);
        // The strips stand above the bubble, so both points lie ten pixels over the top edge of
        // bubbleRect(): at the right for the own message 17, at the left for the peer's message
        // 18. This strip can be tapped and answers with its own kind.
        const QPointF onGroupStrip = bubble(18)->bubbleRect().topLeft() + QPointF(10, -10);
        QCOMPARE(bubble(18)->hitTest(onGroupStrip, false).kind, HistoryHit::Kind::GroupStrip);
    }

private Q_SLOTS:
    void variedHistoryLight() { render(false, false, QStringLiteral("history_varied_light")); }
    void variedHistoryDark() { render(true, false, QStringLiteral("history_varied_dark")); }
    void selectionModeLight() { render(false, true, QStringLiteral("history_selection_light")); }
    void selectionModeDark() { render(true, true, QStringLiteral("history_selection_dark")); }
};

CORVESSA_TEST(HistoryLookTest)
#include "tst_history_look.moc"
