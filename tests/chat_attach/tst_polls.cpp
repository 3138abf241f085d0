#include "chat_attach_fixture.h"
#include "features/polls/poll_card_store.h"
#include "features/polls/poll_data.h"
#include "features/polls/ui/poll_message_widget.h"
#include "test_registry.h"
#include "theme_rows.h"

#include <QJsonDocument>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

// Text that does not parse gives an empty object, not an error, so a typing slip in a literal
// shows up as missing keys.
QJsonObject parseJson(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Paints poll cards on bubble-coloured cards, as a message list would, for the screenshots.
QImage paintCards(QList<PollMessageWidget *> cards, bool dark)
{
    // The cards are offered 360 - 32 = 328 units, a margin of 16 on each side. The height starts
    // with one gap of 16 and each card adds its own height plus another gap.
    const double width = 360;
    double height = 16;
    for (PollMessageWidget *card : cards)
        height += card->layout(width - 32).height() + 16;
    // The image has twice the logical size in pixels, and the ratio of 2 set next lets the
    // painting below stay in logical units.
    QImage image(QSize(int(width), int(height)) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(dark ? QColor(0xFF0B141A) : QColor(0xFFEFEAE2));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    double y = 16;
    for (PollMessageWidget *card : cards) {
        // size() is the result of the layout call in the first loop, so that loop has to run
        // before this one.
        const QRectF box(QPointF(16, y), card->size());
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(0xFF202C33) : QColor(Qt::white));
        p.drawRoundedRect(box, 8, 8);
        card->paint(p, box);
        y += card->size().height() + 16;
    }
    return image;
}

} // namespace

class TestPolls : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatAttachFixture> _fixture;
    std::unique_ptr<ApiService> _api;

    ApiService &api() { return _fixture->container.read(apiServiceProvider); }

    // A poll message in group 31 made through the service, as the group view would post it.
    qint64 createGroupPoll(bool multiple = false, bool anonymous = false)
    {
        // The body uses the same keys as the composer's JSON, plus client_id. The three options
        // matter to later tests, which address them by index 0 to 2.
        QJsonObject body{{"question", "Lunch where?"},
                         {"options", QJsonArray{"Kitchen", "Canteen", "Out"}},
                         {"allow_multiple", multiple},
                         {"is_anonymous", anonymous},
                         {"client_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}}; // a repeat would get the first poll back
        const ApiResponse answer = await(api().post(QStringLiteral("/groups/31/polls"), body));
        // The message sits in a data object inside the reply. If a level is missing, the chain of
        // empty values ends in id 0, which the cards treat as a message without a server id.
        return answer.data.toObject().value("data").toObject().value("id").toInteger();
    }

    // Hands out the server's own poll, so a test can close it or add votes behind the client's
    // back. The message must have a poll, since the lookup result is dereferenced unchecked.
    StandPolls::Poll &poll(bool inGroup, qint64 messageId) { return *_fixture->server.world().polls.byMessage(inGroup, messageId); }

private Q_SLOTS:
    void init() { _fixture = std::make_unique<ChatAttachFixture>(); }
    void cleanup() { _fixture.reset(); }

    void readsPollsStrictly_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("whole") << QByteArray(R"({"id": 5, "message_id": 9, "question": "Q", "total_votes": 3,
            "options": [{"id": 1, "text": "A", "vote_count": 1, "percentage": 34, "is_voted": true}]})") << true;
        // Null and absent are both accepted for everything but the id. The rows below show the
        // other side: a value that is present with the wrong type rejects the whole poll.
        QTest::newRow("nulls and absences") << QByteArray(R"({"id": 5, "question": null, "total_votes": null, "options": null})") << true;
        QTest::newRow("fractional percentage") << QByteArray(R"({"id": 5, "options": [{"id": 1, "percentage": 33.3}]})") << false;
        QTest::newRow("textual percentage") << QByteArray(R"({"id": 5, "options": [{"id": 1, "percentage": "34"}]})") << false;
        QTest::newRow("missing id") << QByteArray(R"({"question": "Q"})") << false;
        QTest::newRow("textual id") << QByteArray(R"({"id": "5"})") << false;
        QTest::newRow("option without id") << QByteArray(R"({"id": 5, "options": [{"text": "A"}]})") << false;
        QTest::newRow("fractional message id") << QByteArray(R"({"id": 5, "message_id": 1.5})") << false;
        QTest::newRow("options not a list") << QByteArray(R"({"id": 5, "options": {"id": 1}})") << false;
        QTest::newRow("option not a map") << QByteArray(R"({"id": 5, "options": [3]})") << false;
    }
    void readsPollsStrictly()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        const QJsonObject map = QJsonDocument::fromJson(json).object();
        // The valid rows pass simply by not throwing; the values read are checked in the next
        // test.
        if (valid)
            (void)PollData::fromJson(map);
        else
            QVERIFY_THROWS_EXCEPTION(CorvessaException, (void)PollData::fromJson(map));
    }

    void readsDefaultsAndOnlyTrueFlags()
    {
        // A numeric question becomes text, but flags are not coerced: 1 and the string "true" both
        // count as false, and only a JSON true sets them.
        const PollData poll = PollData::fromJson(parseJson(R"({"id": 7, "question": 42, "allow_multiple": 1, "is_anonymous": "true",
            "is_closed": true, "options": [{"id": 2, "text": null, "is_voted": 1}]})"));
        QCOMPARE(poll.question, QStringLiteral("42"));
        QVERIFY(!poll.allowMultiple);
        QVERIFY(!poll.isAnonymous);
        QVERIFY(poll.isClosed);
        QCOMPARE(poll.options.first().text, QString());
        QVERIFY(!poll.options.first().isVoted);
        QCOMPARE(PollData::fromJson(parseJson(R"({"id": 1})")).question, QStringLiteral("Poll"));
        // unwrap gives nothing for a list. It steps into data when that is a map, giving id 3;
        // when data is a list it keeps the outer map, giving id 4.
        QCOMPARE(PollData::unwrap(QJsonValue(QJsonArray{})), std::nullopt);
        QCOMPARE(PollData::unwrap(parseJson(R"({"data": {"id": 3}})"))->value("id").toInt(), 3);
        QCOMPARE(PollData::unwrap(parseJson(R"({"data": [1], "id": 4})"))->value("id").toInt(), 4);
    }

    void figuresAndFooter_data()
    {
        QTest::addColumn<int>("votes");
        QTest::addColumn<int>("percentage");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("figure");
        QTest::addColumn<double>("share");
        QTest::newRow("no votes at all") << 0 << 0 << 0 << "0%" << 0.0;
        QTest::newRow("none for this option") << 0 << 0 << 5 << "0%" << 0.0;
        // With a percentage of 0 the share is worked out from the votes: 2 of 5 gives 0.4 and 40%.
        // In the next row the given 34 is used although 1 of 3 would count as 33.
        QTest::newRow("counted share") << 2 << 0 << 5 << "2 · 40%" << 0.4;
        QTest::newRow("service's percentage wins") << 1 << 34 << 3 << "1 · 34%" << 0.34;
        QTest::newRow("counted third") << 1 << 0 << 3 << "1 · 33%" << 1.0 / 3;
        // 1 of 8 is 12.5%, shown as 13%, while the share keeps the unrounded 0.125.
        QTest::newRow("half rounds up") << 1 << 0 << 8 << "1 · 13%" << 0.125;
        // The share is not capped here: 3 of 2 must come back as 1.5, so any limit on the bar's
        // length belongs to the drawing.
        QTest::newRow("over full is drawn full") << 3 << 0 << 2 << "3 · 150%" << 1.5;
    }
    void figuresAndFooter()
    {
        QFETCH(int, votes);
        QFETCH(int, percentage);
        QFETCH(int, total);
        QFETCH(QString, figure);
        QFETCH(double, share);
        PollOption option;
        option.id = 1;
        option.voteCount = votes;
        option.percentage = percentage;
        QCOMPARE(PollTexts::figure(option, total), figure);
        // qFuzzyCompare works relative to its operands, so a comparison with exactly 0 would
        // tolerate no difference at all. Adding 1 to both sides keeps the zero rows meaningful.
        QVERIFY(qFuzzyCompare(1 + PollTexts::share(option, total), 1 + share));
    }

    void footerCountsVotes()
    {
        PollData poll;
        QCOMPARE(PollTexts::footer(poll), QStringLiteral("0 votes"));
        poll.totalVotes = 1;
        QCOMPARE(PollTexts::footer(poll), QStringLiteral("1 vote"));
        poll.totalVotes = 5;
        // One poll object is changed step by step, so each check builds on the fields set before
        // it.
        poll.allowMultiple = true;
        QCOMPARE(PollTexts::footer(poll), QStringLiteral("5 votes · Multiple answers"));
        QCOMPARE(PollTexts::header(poll), QStringLiteral("Poll"));
        poll.isAnonymous = true;
        QCOMPARE(PollTexts::header(poll), QStringLiteral("Anonymous Poll"));
    }

    // A group's poll comes from the group message, any other from /polls by the message id.
    void loadsByThePathOfItsChat()
    {
        const qint64 groupMessage = createGroupPoll();
        StandChatWorld::Chat &conversation = _fixture->server.world().chats().conversationBetween(1, 2);
        // The poll is hung on a message that already exists, the last one between users 1 and 2,
        // so that conversation must not be empty.
        const qint64 conversationMessage = conversation.messages.last().id;
        _fixture->server.world().polls.create(false, conversationMessage, "Tea?", {"Yes", "No"}, false, false);

        PollCardStore store(api());
        await(store.load(groupMessage, true));
        await(store.load(conversationMessage, false));
        QCOMPARE(_fixture->requests("GET", QStringLiteral("/group-messages/%1/poll").arg(groupMessage)).size(), 1);
        QCOMPARE(_fixture->requests("GET", QStringLiteral("/polls/%1").arg(conversationMessage)).size(), 1);
        QCOMPARE(store.state(groupMessage).poll->question, QStringLiteral("Lunch where?"));
        QCOMPARE(store.state(groupMessage).poll->options.size(), 3);
        QCOMPARE(store.state(conversationMessage).poll->question, QStringLiteral("Tea?"));
        QVERIFY(!store.state(groupMessage).loading);

        // Loaded once: a card painted again does not ask again.
        store.ensureLoaded(groupMessage, true);
        // An absent request cannot be waited for, so the event loop gets 50 ms in which an
        // unwanted second one would show up.
        QTest::qWait(50);
        QCOMPARE(_fixture->requests("GET", QStringLiteral("/group-messages/%1/poll").arg(groupMessage)).size(), 1);
    }

    void messageWithoutServerIdIsUnavailableWithoutRequest()
    {
        PollCardStore store(api());
        // Message id 0 stands for a message the server has not numbered yet. Painting the card is
        // what starts the load, and the store must settle it without the network.
        PollMessageWidget card(0, true, false, &store);
        QSignalSpy changed(&store, &PollCardStore::changed);
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        card.layout(300);
        card.paint(p, QRectF(QPointF(0, 0), card.size()));
        // The change arrives through the event loop, not during paint, so it is waited for. The
        // second layout then picks up the new state before the face is read.
        QTRY_COMPARE(changed.size(), 1);
        card.layout(300);
        QCOMPARE(card.face(), QStringLiteral("unavailable"));
        QVERIFY(_fixture->server.requestsTo("GET", "/api/v1/group-messages/0/poll").isEmpty());
        QVERIFY(_fixture->server.requestsTo("GET", "/api/v1/polls/0").isEmpty());
    }

    void failedOrMalformedLoadCannotBeShown_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("error status") << "500";
        QTest::newRow("fractional percentage") << "33.3";
        QTest::newRow("not a map") << "list";
    }
    void failedOrMalformedLoadCannotBeShown()
    {
        QFETCH(QString, answer);
        _fixture->server.overrideRoute("GET", "/api/v1/polls/{id}", [answer](const StandRequest &) {
            if (answer == QStringLiteral("500"))
                return StandResponse::error(500, QStringLiteral("Server error"));
            if (answer == QStringLiteral("list"))
                return StandResponse::json(QJsonArray{1, 2});
            // All but the percentage is well formed here, so 33.3 alone has to make the load fail.
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 3}, {"options", QJsonArray{QJsonObject{{"id", 1}, {"percentage", 33.3}}}}}}});
        });
        PollCardStore store(api());
        await(store.load(12, false));
        PollMessageWidget card(12, false, false, &store);
        card.layout(300);
        // A list holds no poll map, so the card says unavailable. A failed request and a poll that
        // cannot be parsed both end as an error with a text.
        QCOMPARE(card.face(), answer == QStringLiteral("list") ? QStringLiteral("unavailable") : QStringLiteral("error"));
        if (answer != QStringLiteral("list"))
            QCOMPARE(store.state(12).error, std::optional<QString>(QStringLiteral("Could not load poll")));
    }

    void tappingVotesAndTappingAgainTakesItBack()
    {
        const qint64 message = createGroupPoll();
        PollCardStore store(api());
        await(store.load(message, true));
        PollMessageWidget card(message, true, false, &store);
        card.layout(300);
        QCOMPARE(card.face(), QStringLiteral("poll"));
        // Option ids are assigned by the server, so the id is read from the loaded poll and later
        // compared with the one sent.
        const qint64 canteen = store.state(message).poll->options.at(1).id;

        QSignalSpy changed(&store, &PollCardStore::changed);
        // optionRect and hitTest both work from the last layout. Over a votable option the hit is
        // an Action, which activate turns into a vote.
        const HistoryHit hit = card.hitTest(card.optionRect(1).center());
        QCOMPARE(hit.kind, HistoryHit::Kind::Action);
        card.activate(hit);
        QTRY_COMPARE(changed.size(), 1);
        QList<StandRequest> votes = _fixture->requests("POST", QStringLiteral("/polls/%1/vote").arg(store.state(message).poll->id));
        QCOMPARE(votes.size(), 1);
        QCOMPARE(votes.first().json().value("option_ids").toArray(), QJsonArray{canteen});
        QVERIFY(store.state(message).poll->options.at(1).isVoted);
        QCOMPARE(store.state(message).poll->totalVotes, 1);
        QCOMPARE(PollTexts::figure(store.state(message).poll->options.at(1), 1), QStringLiteral("1 · 100%"));

        card.layout(300);
        // The poll now has a vote, so the card is laid out again before the rectangle is reused. A
        // tap on the chosen option sends an empty option_ids list, and the total goes from 1 back
        // to 0.
        card.activate(card.hitTest(card.optionRect(1).center()));
        QTRY_COMPARE(changed.size(), 2);
        votes = _fixture->requests("POST", QStringLiteral("/polls/%1/vote").arg(store.state(message).poll->id));
        QCOMPARE(votes.last().json().value("option_ids").toArray(), QJsonArray{});
        QCOMPARE(store.state(message).poll->totalVotes, 0);
    }

    void closedPollIgnoresTaps()
    {
        const qint64 message = createGroupPoll();
        // Closing happens on the server before the load, so the store learns of it in the ordinary
        // way.
        poll(true, message).isClosed = true;
        PollCardStore store(api());
        await(store.load(message, true));
        PollMessageWidget card(message, true, false, &store);
        card.layout(300);
        const HistoryHit hit = card.hitTest(card.optionRect(0).center());
        QCOMPARE(hit.kind, HistoryHit::Kind::Bubble);
        // Calling the store directly goes round the card's hit test and shows that the store
        // itself refuses to vote on a closed poll.
        await(store.sendVote(message, store.state(message).poll->options.first().id));
        QVERIFY(_fixture->requests("POST", QStringLiteral("/polls/%1/vote").arg(store.state(message).poll->id)).isEmpty());
    }

    void failedVoteLeavesTheBarsAsTheyWere_data()
    {
        QTest::addColumn<bool>("malformed");
        QTest::newRow("error status") << false;
        QTest::newRow("fractional percentage in the answer") << true;
    }
    void failedVoteLeavesTheBarsAsTheyWere()
    {
        QFETCH(bool, malformed);
        const qint64 message = createGroupPoll();
        PollCardStore store(api());
        await(store.load(message, true));
        // Taken as a copy, so it still holds the old figures whatever the store does to its own
        // poll.
        const PollData before = *store.state(message).poll;
        _fixture->server.overrideRoute("POST", "/api/v1/polls/{id}/vote", [malformed](const StandRequest &) {
            if (!malformed)
                return StandResponse::error(500, QStringLiteral("Server error"));
            // This answer succeeds as HTTP and claims one vote, so applying it even in part would
            // change the total.
            return StandResponse::json(QJsonObject{{"id", 1}, {"total_votes", 1}, {"options", QJsonArray{QJsonObject{{"id", 1}, {"percentage", 33.3}}}}});
        });
        QSignalSpy changed(&store, &PollCardStore::changed);
        await(store.sendVote(message, before.options.first().id));
        // A failed vote is silent: no change signal, the old poll in place and no error, since an
        // error would replace the bars with the error face.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(store.state(message).poll->options.size(), before.options.size());
        QCOMPARE(store.state(message).poll->totalVotes, before.totalVotes);
        QVERIFY(!store.state(message).poll->options.first().isVoted);
        QVERIFY(!store.state(message).error);
    }

    void cardsLookInBothThemes_data()
    {
        addThemeRows();
    }
    void cardsLookInBothThemes()
    {
        const ThemeRow theme = themeRow();
        const qint64 open = createGroupPoll();
        // Made with multiple answers because the first entry below picks two options at once.
        const qint64 voted = createGroupPoll(true);
        const qint64 closed = createGroupPoll();
        const qint64 anonymous = createGroupPoll(false, true);
        StandPolls::Poll &votedPoll = poll(true, voted);
        // The three entries give option 0 two votes and options 1 and 2 one each, so the bars in
        // the picture differ in length.
        votedPoll.votes.insert(1, {votedPoll.options.at(0).id, votedPoll.options.at(2).id});
        votedPoll.votes.insert(2, {votedPoll.options.at(0).id});
        votedPoll.votes.insert(3, {votedPoll.options.at(1).id});
        StandPolls::Poll &closedPoll = poll(true, closed);
        closedPoll.isClosed = true;
        closedPoll.votes.insert(2, {closedPoll.options.at(1).id});
        poll(true, anonymous).votes.insert(3, {poll(true, anonymous).options.at(2).id});

        PollCardStore store(api());
        // The delay is set after the polls are created and before the first paint, so the loading
        // face lasts long enough to be captured.
        _fixture->server.delay("GET", "/api/v1/group-messages/{id}/poll", 300);
        PollMessageWidget loading(open, true, theme.dark, &store);
        PollMessageWidget unavailable(0, true, theme.dark, &store);
        paintCards({&loading, &unavailable}, theme.dark); // the first paint asks for the polls
        QImage first = paintCards({&loading, &unavailable}, theme.dark);
        QCOMPARE(loading.face(), QStringLiteral("loading"));
        saveScreenshot(first, theme.picture(QStringLiteral("poll_card_loading")));
        // Awaiting each load means the final picture holds no card that is still waiting for its
        // answer.
        for (qint64 id : {open, voted, closed, anonymous})
            await(store.load(id, true));
        PollMessageWidget openCard(open, true, theme.dark, &store), votedCard(voted, true, theme.dark, &store), closedCard(closed, true, theme.dark, &store),
            anonymousCard(anonymous, true, theme.dark, &store);
        const QImage image = paintCards({&openCard, &votedCard, &closedCard, &anonymousCard, &unavailable}, theme.dark);
        QCOMPARE(votedCard.face(), QStringLiteral("poll"));
        // paintCards offers 328 units of width, yet the card has to settle at its own maximum.
        QCOMPARE(openCard.size().width(), PollMessageWidget::kMaxWidth);
        saveScreenshot(image, theme.picture(QStringLiteral("poll_cards")));
    }
};

CORVESSA_TEST(TestPolls)
#include "tst_polls.moc"
