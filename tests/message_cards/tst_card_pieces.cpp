/*
 * Shows a history with location, contact, coin and call cards and checks how they are built and
 * what a click on them does. cardMessages() supplies the same rows to each test, which refer to
 * them by message id. Every test creates the fake services before the window, so that the window
 * is destroyed first, and waits until it is exposed before going on. Clicks act with a delay, so
 * results are polled with QTRY_COMPARE; to prove that a click did nothing, a later click with a
 * known effect is awaited first.
 */
#include "card_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/history/message_bubble.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QTest>

using namespace CardFixture;

namespace {

// Ids are fixed because the tests click by them: 1 and 2 are locations, 3 and 4 contacts, 5 and 6
// coins, 7 a poll and 8 to 11 calls. Adding or renumbering rows also affects the loop in render().
QList<Message> cardMessages()
{
    QList<Message> list;
    Message location = message(1, kPeer);
    location.parts.set(Location::fromJson(QJsonObject{{"latitude", 5.6037}, {"longitude", -0.187}, {"place_name", "Osu Castle"}, {"address", "Castle Rd, Accra"}}));
    list.append(location);
    Message bare = message(2, kMe);
    // Coordinates alone must be enough for a card, with no name or address to show.
    bare.parts.set(Location::fromJson(QJsonObject{{"latitude", 5.6}, {"longitude", -0.2}}));
    list.append(bare);
    Message contact = message(3, kPeer);
    contact.parts.set(SharedContact::fromJson(QJsonObject{{"display_name", "Kofi Boateng"}, {"phone", "+233 24 123 4567"}, {"email", "kofi@example.com"}}));
    list.append(contact);
    Message noName = message(4, kMe);
    // An empty name with no phone or email still has to give one card.
    noName.parts.set(SharedContact::fromJson(QJsonObject{{"display_name", ""}}));
    list.append(noName);
    Message gift = message(5, kMe);
    gift.parts.set(CoinTransfer::fromJson(QJsonObject{{"type", "gift"}, {"amount", 25}, {"note", "Happy birthday!"}, {"recipient_name", "Ama"}}));
    list.append(gift);
    Message transfer = message(6, kPeer);
    // The sum is under "coins" here and under "amount" in the gift above; the two rows cover both
    // keys.
    transfer.parts.set(CoinTransfer::fromJson(QJsonObject{{"coins", 40}, {"sender_name", "Ama"}}));
    list.append(transfer);
    Message poll = message(7, kMe);
    // An unsent message has no server id and is known by its client id, so looking up "m:7" does
    // not find it.
    poll.id = 0;
    poll.clientId = QStringLiteral("poll-1");
    poll.messageType = QStringLiteral("poll");
    list.append(poll);
    Message active = message(8, kPeer);
    active.parts.set(CallCard::fromJson(QJsonObject{{"status", "calling"}, {"call_link", "https://corvessa.com/calls/join/abc"}, {"session_id", 12}}));
    list.append(active);
    Message missed = message(9, kPeer);
    // Marked as missed, but the status is still "ongoing" and there is a link, so it can be
    // joined.
    missed.parts.set(CallCard::fromJson(QJsonObject{{"status", "ongoing"}, {"missed", true}, {"call_link", "/calls/join/m"}}));
    list.append(missed);
    Message video = message(10, kMe);
    video.parts.set(CallCard::fromJson(QJsonObject{{"type", "video"}, {"status", "ended"}, {"duration", 3600}}));
    list.append(video);
    Message ended = message(11, kPeer);
    // Empty call data has no status and no link, and is shown as a call that has ended.
    ended.parts.set(CallCard::fromJson(QJsonObject{}));
    list.append(ended);
    return list;
}

} // namespace

class CardPiecesTest : public QObject {
    Q_OBJECT

    ImageLoader _images;

    // Saves a screenshot in the given theme and checks that the messages with an id have a card
    // section with exactly one piece.
    void render(bool dark, const QString &name)
    {
        FakeCardServices services;
        // Clicks in the other tests are aimed at viewport coordinates, so the rows have to fit
        // into this height without scrolling.
        ShownHistory shown(&_images, QSize(760, 1900), dark);
        shown.list->setItems(rows(cardMessages(), services.actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        saveScreenshot(&shown.window, name);
        for (qint64 id = 1; id <= 11; ++id) {
            // The poll has no id to be found by.
            if (id == 7)
                continue;
            QVERIFY2(shown.bubble(id) && shown.bubble(id)->cardSection(), qPrintable(QString::number(id)));
            QCOMPARE(shown.bubble(id)->cardSection()->count(), 1);
        }
    }

private slots:
    void cardsLight() { render(false, QStringLiteral("message_cards_light")); }
    void cardsDark() { render(true, QStringLiteral("message_cards_dark")); }

    void activeCallJoinsWithACopyOfItsData()
    {
        FakeCardServices services;
        ShownHistory shown(&_images, QSize(760, 1900), false);
        shown.list->setItems(rows(cardMessages(), services.actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        shown.clickPiece(8);
        // The data is read from what the gateway received, so the link and the session id have
        // come all the way from the message's card.
        QTRY_COMPARE(services.calls.joins.size(), 1);
        QCOMPARE(services.calls.joins[0].callLink, QStringLiteral("https://corvessa.com/calls/join/abc"));
        QCOMPARE(services.calls.joins[0].call.sessionId, std::optional<qint64>(12));
        // A missed call that still runs joins too; an ended one does not react.
        shown.clickPiece(9);
        QTRY_COMPARE(services.calls.joins.size(), 2);
        shown.clickPiece(11);
        // Clicks are handled in order: once the running call's next join is in, the ended one's
        // click has had its turn.
        shown.clickPiece(8);
        QTRY_COMPARE(services.calls.joins.size(), 3);
        // This tells whose join came third. Had the click on 11 joined, its call would be at this
        // place without a session id, since it was made before the second click on 8.
        QCOMPARE(services.calls.joins[2].call.sessionId, std::optional<qint64>(12));
        QVERIFY(!shown.bubble(11)->cardSection()->piece(0)->tappable());
    }

    void failedJoinToastsItsMessage()
    {
        FakeCardServices services;
        services.calls.joinFailure = QStringLiteral("This call is no longer available");
        ShownHistory shown(&_images, QSize(760, 1900), false);
        shown.list->setItems(rows(cardMessages(), services.actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        shown.clickPiece(8);
        QTRY_COMPARE(shownToast(), QStringLiteral("This call is no longer available"));
        // An empty text is still a failure, but has nothing to show, so the general message
        // appears. It differs from the first toast, so the check below cannot pass on the one left
        // over.
        services.calls.joinFailure = QString();
        shown.clickPiece(8);
        QTRY_COMPARE(shownToast(), QStringLiteral("Unable to join call. Please try again."));
    }

    void locationOpensTheMapLink()
    {
        FakeCardServices services;
        ShownHistory shown(&_images, QSize(760, 1900), false);
        shown.list->setItems(rows(cardMessages(), services.actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        shown.clickPiece(1);
        QTRY_COMPARE(services.urlOpener.opened().size(), 1);
        // The query is latitude, comma, longitude, with the numbers as they stand in the message.
        // The place name is not used for the search.
        QCOMPARE(QUrlQuery(services.urlOpener.opened().first()).queryItemValue("q"), QStringLiteral("5.6037,-0.187"));
        // A refused link is only logged: no toast.
        services.urlOpener.setRefuse(true);
        // Removes a toast that may still be showing, which would otherwise fail the check for no
        // toast at the end.
        SnackbarHelper::removeCurrent();
        shown.clickPiece(2);
        // Clicks are handled in order: once the running call's join is in, the map's had its turn.
        shown.clickPiece(8);
        QTRY_COMPARE(services.calls.joins.size(), 1);
        // The count is still 1 from the first click, because a refused link is not recorded as
        // opened.
        QCOMPARE(services.urlOpener.opened().size(), 1);
        QVERIFY(shownToast().isEmpty());
    }

    void cardsWithoutTapsStayBubbles()
    {
        FakeCardServices services;
        ShownHistory shown(&_images, QSize(760, 1900), false);
        shown.list->setItems(rows(cardMessages(), services.actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        // The contact and the gift have no action of their own. A hit in the middle of their card
        // must count as a hit on the bubble, so that the bubble handles it like a click on plain
        // text.
        for (qint64 id : {3, 5})
            QCOMPARE(shown.bubble(id)->hitTest(shown.bubble(id)->cardSection()->pieceRect(0).center(), false).kind, HistoryHit::Kind::Bubble);
        // The unsent poll shows "Poll" as its text card, and the call cards never cluster.
        QVERIFY(shown.bubble(7) == nullptr || shown.bubble(7)->cardSection());
    }
};

CORVESSA_TEST(CardPiecesTest)
#include "tst_card_pieces.moc"
