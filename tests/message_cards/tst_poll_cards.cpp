/*
 * Drives poll cards in a shown message list against a stand server, checking what they show, which
 * requests go out and which rows are laid out. A test stores a poll in the stand's world, builds
 * rows through PollHistory and waits for the card's face to become "poll"; clicks then go through
 * the list's viewport to the vote route, and the answer comes back through the PollCardStore. The
 * stand, its signed-in user and the group are shared by the whole run, so polls pile up while
 * init() clears only overrides and recorded requests. Settling before a count keeps late work out
 * of the numbers.
 */
#include "card_fixture.h"
#include "core/providers/core_providers.h"
#include "features/chats/ui/history_actions/history_cards.h"
#include "features/polls/ui/poll_card_piece.h"
#include "features/polls/poll_card_store.h"
#include "log_capture.h"
#include "stand_api_fixture.h"
#include "stand_sign_in.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/history/message_bubble.h"
#include "widgets/snackbar_helper.h"

#include <QJsonArray>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace CardFixture;

namespace {

// A message row that counts its layouts, to tell which rows a poll's change laid out again. It
// shows the bubble it wraps and passes the bubble's own change requests on to the list.
class CountingRow final : public HistoryItem, private HistoryItemHost {
public:
    // The wrapper takes the host's place, so the bubble's change requests arrive at itemChanged()
    // below and not at the list itself.
    explicit CountingRow(std::unique_ptr<HistoryItem> row) : _row(std::move(row)) { _row->setHost(this); }

    // Null when the wrapped row is not a message bubble; the pointer stays owned by this row.
    [[nodiscard]] MessageBubble *bubble() const { return dynamic_cast<MessageBubble *>(_row.get()); }
    [[nodiscard]] int layouts() const { return _layouts; }

    // The key must be the wrapped row's own, because PollHistory finds rows by it whether or not
    // they are wrapped.
    [[nodiscard]] QString anchorKey() const override { return _row->anchorKey(); }
    void paint(QPainter &painter, const HistoryPaintContext &context) const override { _row->paint(painter, context); }
    [[nodiscard]] HistoryHit hitTest(QPointF pos, bool hovered) const override { return _row->hitTest(pos, hovered); }
    [[nodiscard]] QRectF bubbleRect() const override { return _row->bubbleRect(); }
    void activate(const HistoryHit &hit) override { _row->activate(hit); }

protected:
    int layout(int width) override
    {
        // Counts each layout the wrapper is asked for. The wrapped row's own layout is dropped
        // first, so that its height is worked out anew and not taken from before the change.
        ++_layouts;
        _row->invalidateLayout();
        return _row->heightForWidth(width);
    }

private:
    // The key can go on unchanged because both rows answer to the same one. Without a host the
    // request is dropped.
    void itemChanged(const QString &key, bool relayout) override
    {
        if (host())
            host()->itemChanged(key, relayout);
    }
    [[nodiscard]] QWidget *hostWidget() override { return host() ? host()->hostWidget() : nullptr; }

    std::unique_ptr<HistoryItem> _row;
    // Only ever grows, so a test takes a snapshot and compares differences, not absolute counts.
    int _layouts = 0;
};

// Builds the client's side of a poll message; the poll's options are not in it and have to be
// loaded. An id of 0 or less means not yet stored, and such a message gets a client id instead.
// That id is fixed, so two unsent polls in one list would share it.
Message pollMessage(qint64 id, qint64 sender, const QString &question)
{
    Message m = message(id, sender, question);
    m.messageType = QStringLiteral("poll");
    if (id <= 0)
        m.clientId = QStringLiteral("poll-client-1");
    return m;
}

} // namespace

// QtTest runs initTestCase() once and init() and cleanup() around each data row, all on one
// object, so the members below live through the whole run.
class PollCardsTest : public QObject {
    Q_OBJECT

    StandApiFixture _stand;
    ImageLoader _images;
    // Stays 0 until initTestCase() has made the group; storedGroupPoll() looks the chat up by it.
    qint64 _group = 0;

    // Waits until what the last step posted has run and no poll request is under way: after it,
    // a card asks for nothing more without a new cause.
    void settled()
    {
        // Posted events run first because they may be what starts a request; asking isSettled()
        // before that could find the client idle too early.
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(_stand.api->isSettled() && _stand.server.isIdle(), kSettleMs);
    }

    // A poll message of the group, as the service stores it, and its poll.
    StandPolls::Poll &storedGroupPoll(const QString &question = QStringLiteral("Lunch where?"))
    {
        // User 2 sends the message, so for the signed-in user 1 it is somebody else's poll.
        StandChatWorld &chats = _stand.server.world().chats();
        StandChatWorld::Message &stored = chats.addMessage(*chats.chat(StandChatWorld::Kind::Group, _group), 2, question);
        stored.type = QStringLiteral("poll");
        // The poll is tied to the stored message's id, which is what cards load by. The reference
        // returned points into the stand, so copy the poll before storing another one.
        return _stand.server.world().polls.create(true, stored.id, question, {"Kitchen", "Canteen", "Out"}, false, false);
    }

    // A shown history of the group's messages (or the conversation's, `group` false) with one
    // poll store for the list, as the chat view builds it.
    struct PollHistory {
        // Must stay declared before the store: members are initialised in this order, and the
        // store's constructor takes shown.list.
        ShownHistory shown;
        PollCardStore *store;
        std::unique_ptr<FakeCardServices> services = std::make_unique<FakeCardServices>();

        PollHistory(ImageLoader *images, ApiService &api, bool dark, QSize size = QSize(760, 900))
            : shown(images, size, dark), store(new PollCardStore(api, shown.list))
        {
        }

        // Each row wrapped in a CountingRow when `counting`.
        void show(const QList<Message> &messages, bool group, bool counting = false)
        {
            HistoryBuildOptions options;
            // The same user the stand signs in, so a vote sent by the card counts as this viewer's
            // own.
            options.currentUserId = 1;
            // A fixed day keeps the built rows independent of the date the test runs on.
            options.today = QDate(2026, 1, 7);
            options.isGroupChat = group;
            options.webHosts = hosts();
            options.media.cards = services->actions.get();
            // Has to come before buildHistoryItems(), which is given the card kinds through these
            // options. Each show() registers the same store, and that is how rebuilt rows find a
            // poll loaded earlier.
            registerPollCard(options.media.cardKinds, store);
            std::vector<std::unique_ptr<HistoryItem>> rows = buildHistoryItems(messages, options);
            // Wrapping happens before the list gets the rows, so even their first layout is
            // counted.
            if (counting)
                for (std::unique_ptr<HistoryItem> &row : rows)
                    row = std::make_unique<CountingRow>(std::move(row));
            shown.list->setItems(std::move(rows));
        }

        // Message 42 has the key "m:42". An unsent message has no id to look up this way and is
        // fetched by its index instead.
        [[nodiscard]] HistoryItem *row(qint64 id) const { return shown.list->itemAt(shown.list->indexOfKey(QStringLiteral("m:%1").arg(id))); }
        // Null when the rows were shown without `counting`.
        [[nodiscard]] CountingRow *countingRow(qint64 id) const { return dynamic_cast<CountingRow *>(row(id)); }
        [[nodiscard]] MessageBubble *bubble(qint64 id) const
        {
            // Unwraps a counting row if there is one, so the helpers below work on both kinds of
            // history.
            CountingRow *counting = countingRow(id);
            return counting ? counting->bubble() : dynamic_cast<MessageBubble *>(row(id));
        }
        [[nodiscard]] const PollCardPiece *piece(qint64 id) const
        {
            // Gives null at each missing step: no bubble, no card section, an empty section, or a
            // first card that is not a poll. Tests use this as the check that a poll card is
            // there.
            const MessageBubble *bubble = this->bubble(id);
            const MessageCardSection *cards = bubble ? bubble->cardSection() : nullptr;
            return cards && cards->count() > 0 ? dynamic_cast<const PollCardPiece *>(cards->piece(0)) : nullptr;
        }
        [[nodiscard]] int rowTop(qint64 id) const
        {
            // The message must be in the list, as the rectangle is dereferenced directly.
            return shown.list->rowRect(shown.list->indexOfKey(QStringLiteral("m:%1").arg(id)))->top();
        }
        // The middle of option `index` of message `id`'s poll card, in viewport coordinates.
        [[nodiscard]] QPoint optionPoint(qint64 id, int index) const
        {
            // Adds three offsets: the card within its row, the option's middle within the card,
            // and the row's top in the list. With a card at (60, 40), an option centred at (100,
            // 50) and a row top of 200, the point is (160, 290). Wait for the "poll" face first,
            // since the options come with the loaded poll.
            const QRectF card = bubble(id)->cardSection()->pieceRect(0);
            return (card.topLeft() + piece(id)->card().optionRect(index).center() + QPointF(0, rowTop(id))).toPoint();
        }
        // Clicks the viewport and not the card, so the list's own path from mouse position to
        // option is tested too.
        void clickOption(qint64 id, int index) const { QTest::mouseClick(shown.list->viewport(), Qt::LeftButton, {}, optionPoint(id, index)); }
    };

    // Votes go by the poll's id, while loading goes by the message's id; mixing them up would find
    // no requests. The record is emptied before each data row, so counts start at 0.
    [[nodiscard]] QList<StandRequest> votes(qint64 pollId) const
    {
        return _stand.server.requestsTo("POST", QStringLiteral("/api/v1/polls/%1/vote").arg(pollId));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_stand.start());
        // The token is made in the stand's world and then saved in the API client, so the stand
        // must be running and this must be done before a history asks for a poll.
        const QString token = signInOnDevice(_stand.server.world(), 1, QStringLiteral("dev-1"), QStringLiteral("desktop"));
        await(_stand.api->saveToken(token));
        _group = _stand.server.world().chats().createGroup(2, QStringLiteral("Lunch club"), QStringLiteral("group"), {}, {1, 2, 3}).id;
    }

    void init()
    {
        // An override left from a failing-answer test would otherwise answer the next data row
        // too. Stored polls are not removed, which is why each test stores its own.
        _stand.server.clearOverrides();
        _stand.server.clearRequests();
    }

    // The snackbar is reached through static calls and so outlives a test; one left over would
    // break the check that a refused vote shows none.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // A stored poll loads by the path of its chat and shows its options and counts; the row
    // grows from the spinner to the poll.
    void storedPollShowsItsOptionsAndCounts_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("group") << true;
        QTest::newRow("conversation") << false;
    }
    void storedPollShowsItsOptionsAndCounts()
    {
        QFETCH(bool, group);
        qint64 messageId = 0;
        StandPolls::Poll *poll = nullptr;
        if (group) {
            poll = &storedGroupPoll();
            messageId = poll->messageId;
        } else {
            StandChatWorld &chats = _stand.server.world().chats();
            StandChatWorld::Message &stored = chats.addMessage(chats.conversationBetween(1, 2), 2, QStringLiteral("Tea?"));
            stored.type = QStringLiteral("poll");
            messageId = stored.id;
            poll = &_stand.server.world().polls.create(false, messageId, QStringLiteral("Tea?"), {"Yes", "No", "Later"}, false, false);
        }
        // Votes are set before the history is shown, because the card loads only once. Two of
        // three votes make 66.7, shown as 67%; the second option has none and shows "0%" without a
        // count.
        poll->votes.insert(2, {poll->options.at(0).id});
        poll->votes.insert(3, {poll->options.at(0).id});
        poll->votes.insert(4, {poll->options.at(2).id});
        // Holds the answer back long enough to see the "loading" face and measure the row with its
        // spinner; a quick answer could replace both before they are read.
        _stand.server.delay("GET", group ? "/api/v1/group-messages/{id}/poll" : "/api/v1/polls/{id}", 200);

        PollHistory history(&_images, *_stand.api, false);
        history.show({message(messageId - 1, 2, QStringLiteral("Hungry?")), pollMessage(messageId, 2, poll->question)}, group);
        QVERIFY(QTest::qWaitForWindowExposed(&history.shown.window));
        QVERIFY(history.piece(messageId));
        QTRY_COMPARE(history.piece(messageId)->card().face(), QStringLiteral("loading"));
        const int spinnerRow = history.shown.list->rowRect(history.shown.list->indexOfKey(QStringLiteral("m:%1").arg(messageId)))->height();

        QTRY_COMPARE(history.piece(messageId)->card().face(), QStringLiteral("poll"));
        // The two kinds of chat use different routes, yet both are filled with the message's id.
        const QString path = group ? QStringLiteral("/api/v1/group-messages/%1/poll") : QStringLiteral("/api/v1/polls/%1");
        QCOMPARE(_stand.server.requestsTo("GET", path.arg(messageId)).size(), 1);
        const PollCardState state = history.store->state(messageId);
        QCOMPARE(state.poll->options.size(), 3);
        QCOMPARE(state.poll->totalVotes, 3);
        QCOMPARE(PollTexts::figure(state.poll->options.at(0), state.poll->totalVotes), QStringLiteral("2 · 67%"));
        QCOMPARE(PollTexts::figure(state.poll->options.at(1), state.poll->totalVotes), QStringLiteral("0%"));
        QCOMPARE(PollTexts::footer(*state.poll), QStringLiteral("3 votes"));
        // The row was laid out again for the poll: three bars, each a tap target.
        const int pollRow = history.shown.list->rowRect(history.shown.list->indexOfKey(QStringLiteral("m:%1").arg(messageId)))->height();
        // Growth must exceed 3 * 36 = 108 pixels: a spinner row of 90 has to become taller than
        // 198.
        QVERIFY2(pollRow > spinnerRow + 3 * 36, qPrintable(QStringLiteral("%1 -> %2").arg(spinnerRow).arg(pollRow)));
        for (int i = 0; i < 3; ++i) {
            // optionPoint() includes the row's top, but a bubble's hitTest() takes positions
            // within the row, so the top is taken off again.
            const QPointF local = history.optionPoint(messageId, i) - QPointF(0, history.rowTop(messageId));
            const HistoryHit hit = history.bubble(messageId)->hitTest(local, true);
            QCOMPARE(hit.kind, HistoryHit::Kind::Action);
            // The value names the card by its index in the message and the option by its id, not
            // its position.
            QCOMPARE(hit.value, QStringLiteral("card:0:poll-option:%1").arg(state.poll->options.at(i).id));
        }

        // Rows built again (every change of the chat rebuilds them) show the loaded poll at once.
        history.show({message(messageId - 1, 2, QStringLiteral("Hungry?")), pollMessage(messageId, 2, poll->question)}, group);
        // Compared without waiting, since the face must be right as soon as the rows are set. The
        // request count, still 1 after settling, rules out a reload behind it.
        QCOMPARE(history.piece(messageId)->card().face(), QStringLiteral("poll"));
        settled();
        QCOMPARE(_stand.server.requestsTo("GET", path.arg(messageId)).size(), 1);
    }

    // A tap on an option votes for it, another option moves the vote, the voted option takes it
    // back; each answer lays out the poll's row and no other.
    void votesUpdateTheCardAndOnlyItsRow()
    {
        // Copies: a new poll may move the stand's earlier ones.
        const StandPolls::Poll poll = storedGroupPoll();
        const StandPolls::Poll other = storedGroupPoll(QStringLiteral("Dinner?"));
        const qint64 messageId = poll.messageId;
        const qint64 pollId = poll.id;
        const QList<qint64> optionIds = {poll.options.at(0).id, poll.options.at(1).id, poll.options.at(2).id};
        const qint64 otherMessage = other.messageId;

        PollHistory history(&_images, *_stand.api, false);
        const Message text = message(messageId - 1, 2, QStringLiteral("Hungry?"));
        // The text row and the second poll are there as controls: neither may be laid out when the
        // first poll changes.
        history.show({text, pollMessage(messageId, 2, poll.question), pollMessage(otherMessage, 2, other.question)}, true, true);
        QVERIFY(QTest::qWaitForWindowExposed(&history.shown.window));
        QTRY_COMPARE(history.piece(messageId)->card().face(), QStringLiteral("poll"));
        QTRY_COMPARE(history.piece(otherMessage)->card().face(), QStringLiteral("poll"));
        settled();
        // Kept only to compare later: the same pointer after the votes shows that the row was
        // updated in place and not rebuilt.
        const CountingRow *row = history.countingRow(messageId);
        const auto layouts = [&] {
            return QList<int>{history.countingRow(text.id)->layouts(), history.countingRow(messageId)->layouts(),
                              history.countingRow(otherMessage)->layouts()};
        };
        // Taken once both polls have loaded and settled, as loading lays rows out as well and
        // would be mistaken for the effect of a vote.
        const QList<int> before = layouts();
        // Created after loading, so it records only the changes the votes cause.
        QSignalSpy changed(history.store, &PollCardStore::changed);

        const auto voted = [&] {
            QList<bool> marks;
            // The state is held in a local so that the options stay alive while the loop walks
            // them. It needs a loaded poll.
            const PollCardState state = history.store->state(messageId);
            for (const PollOption &option : state.poll->options)
                marks.append(option.isVoted);
            return marks;
        };

        history.clickOption(messageId, 1);
        QTRY_COMPARE(votes(pollId).size(), 1);
        QCOMPARE(votes(pollId).last().json().value("option_ids").toArray(), QJsonArray{optionIds.at(1)});
        // The marks must arrive before the next click, because what a tap sends depends on the
        // option voted at that moment.
        QTRY_COMPARE(voted(), QList<bool>({false, true, false}));
        // One vote of a total of one, hence 100%.
        QCOMPARE(PollTexts::figure(history.store->state(messageId).poll->options.at(1), 1), QStringLiteral("1 · 100%"));

        history.clickOption(messageId, 2);
        QTRY_COMPARE(votes(pollId).size(), 2);
        // The request carries only the new option, not the old one beside it; that alone moves the
        // vote.
        QCOMPARE(votes(pollId).last().json().value("option_ids").toArray(), QJsonArray{optionIds.at(2)});
        QTRY_COMPARE(voted(), QList<bool>({false, false, true}));

        // The option is already voted, so the same click now sends an empty list to the same
        // route, and the total falls from 1 to 0.
        history.clickOption(messageId, 2);
        QTRY_COMPARE(votes(pollId).size(), 3);
        QCOMPARE(votes(pollId).last().json().value("option_ids").toArray(), QJsonArray{});
        QTRY_COMPARE(voted(), QList<bool>({false, false, false}));
        QCOMPARE(history.store->state(messageId).poll->totalVotes, 0);

        // Three answers give three signals, each carrying the message's id and not the poll's.
        QCOMPARE(changed.size(), 3);
        for (const QList<QVariant> &signal : changed)
            QCOMPARE(signal.at(0).toLongLong(), messageId);
        settled();
        // The same rows, only the poll's laid out again, once per answer; the other poll was
        // never voted on.
        QCOMPARE(history.countingRow(messageId), row);
        // Counts of {1, 2, 2} before the votes, for example, must now be {1, 5, 2}.
        QCOMPARE(layouts(), QList<int>({before.at(0), before.at(1) + 3, before.at(2)}));
        QVERIFY(votes(other.id).isEmpty());
        QCOMPARE(history.store->state(otherMessage).poll->totalVotes, 0);
    }

    // A refused vote is only logged; the card keeps the poll it showed and nothing is laid out.
    void failedVoteKeepsTheCard_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("server error") << 500;
        QTest::newRow("poll closed meanwhile") << 422;
    }
    void failedVoteKeepsTheCard()
    {
        QFETCH(int, status);
        StandPolls::Poll &poll = storedGroupPoll();
        // Another user's vote gives a known starting point. Had the card counted the refused vote,
        // the total would be 2 and the second option marked.
        poll.votes.insert(3, {poll.options.at(0).id});
        const qint64 messageId = poll.messageId;
        PollHistory history(&_images, *_stand.api, false);
        history.show({pollMessage(messageId, 2, poll.question)}, true);
        QVERIFY(QTest::qWaitForWindowExposed(&history.shown.window));
        QTRY_COMPARE(history.piece(messageId)->card().face(), QStringLiteral("poll"));
        const QSizeF before = history.piece(messageId)->card().size();
        // Replaces only the vote route, and only once the poll is on screen, so the load is not
        // affected.
        _stand.server.overrideRoute("POST", "/api/v1/polls/{id}/vote", [status](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"message", status == 422 ? "This poll is closed." : "Server error"}}, status);
        });
        QSignalSpy changed(history.store, &PollCardStore::changed);
        LogCapture log;

        history.clickOption(messageId, 1);
        QTRY_COMPARE(votes(poll.id).size(), 1);
        // The recorded request shows only that the vote reached the stand; the log line shows that
        // the client has dealt with the refusal. Checking for missing changes before that would
        // prove nothing.
        QTRY_VERIFY(log.anyStartsWith(QStringLiteral("Poll vote error: ")));
        QCOMPARE(changed.size(), 0);
        const PollCardState state = history.store->state(messageId);
        // The error belongs to loading: a refused vote must not set it, or the card would lose a
        // poll it can still show.
        QVERIFY(!state.error);
        QCOMPARE(state.poll->totalVotes, 1);
        QVERIFY(!state.poll->options.at(0).isVoted && !state.poll->options.at(1).isVoted);
        QCOMPARE(state.poll->options.at(0).voteCount, 1);
        QCOMPARE(history.piece(messageId)->card().face(), QStringLiteral("poll"));
        QCOMPARE(history.piece(messageId)->card().size(), before);
        QVERIFY(!SnackbarHelper::activeToast());
    }

    // A poll that cannot be loaded says so in the card and takes no taps; the rest of the
    // history is untouched.
    void failedLoadFallsBack_data()
    {
        // An answer is either an HTTP status or the name of a special body: "33.3" is a poll with
        // a fractional percentage, "list" a bare JSON array. The fractional one fails as an error
        // although it parses as JSON, while the array leaves no error and gives the "unavailable"
        // face.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("face");
        QTest::newRow("not found") << "404" << "error";
        QTest::newRow("server error") << "500" << "error";
        QTest::newRow("fractional percentage") << "33.3" << "error";
        QTest::newRow("no poll in the answer") << "list" << "unavailable";
    }
    void failedLoadFallsBack()
    {
        QFETCH(QString, answer);
        QFETCH(QString, face);
        const qint64 messageId = storedGroupPoll().messageId;
        _stand.server.overrideRoute("GET", "/api/v1/group-messages/{id}/poll", [answer](const StandRequest &) {
            // The special bodies are tested first because the last line turns the answer into a
            // status, and toInt() of "list" or "33.3" gives 0.
            if (answer == QStringLiteral("list"))
                return StandResponse::json(QJsonArray{1, 2});
            if (answer == QStringLiteral("33.3"))
                return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 3}, {"options", QJsonArray{QJsonObject{{"id", 1}, {"percentage", 33.3}}}}}}});
            return StandResponse::error(answer.toInt(), QStringLiteral("Poll not found."));
        });
        PollHistory history(&_images, *_stand.api, false);
        history.show({message(messageId - 1, 2, QStringLiteral("Hungry?")), pollMessage(messageId, 2, QStringLiteral("Lunch where?"))}, true);
        QVERIFY(QTest::qWaitForWindowExposed(&history.shown.window));
        QTRY_COMPARE(history.piece(messageId)->card().face(), face);
        QCOMPARE(history.store->state(messageId).error.has_value(), face == QStringLiteral("error"));
        const QRectF card = history.bubble(messageId)->cardSection()->pieceRect(0);
        // The middle of the card answers as plain bubble and not as an action, so a tap there
        // cannot vote.
        QCOMPARE(history.bubble(messageId)->hitTest(card.center(), true).kind, HistoryHit::Kind::Bubble);
        QVERIFY(history.bubble(messageId - 1));
        // Shown again later, it neither asks again nor changes its face.
        history.show({pollMessage(messageId, 2, QStringLiteral("Lunch where?"))}, true);
        // The store remembers the failure as it does a loaded poll: the face is right at once, and
        // the single request below shows there was no second try.
        QCOMPARE(history.piece(messageId)->card().face(), face);
        settled();
        QCOMPARE(_stand.server.requestsTo("GET", QStringLiteral("/api/v1/group-messages/%1/poll").arg(messageId)).size(), 1);
    }

    // A poll the service has not stored yet shows its text and asks for nothing; once the stored
    // copy replaces it, the card loads and shows the poll.
    void unsentPollShowsItsTextUntilStored()
    {
        // Stored in the stand from the start, so that the message shown later has a poll to load;
        // the unsent row must not ask for it.
        StandPolls::Poll &poll = storedGroupPoll();
        PollHistory history(&_images, *_stand.api, false);
        history.show({pollMessage(0, 1, QStringLiteral("Lunch where?"))}, true);
        QVERIFY(QTest::qWaitForWindowExposed(&history.shown.window));
        // Taken as the last item, since a message with id 0 has no "m:<id>" key to find it by.
        const MessageBubble *unsent = dynamic_cast<MessageBubble *>(history.shown.list->itemAt(history.shown.list->count() - 1));
        QVERIFY(unsent && unsent->cardSection());
        // The unsent poll still has a card, but of another type than the one that loads polls.
        QVERIFY(!dynamic_cast<const PollCardPiece *>(unsent->cardSection()->piece(0)));
        settled();
        // The record covers all routes, so this rules out any request and not just one for the
        // poll. It means something only after settling.
        QVERIFY(_stand.server.requests().isEmpty());

        Message stored = pollMessage(poll.messageId, 1, QStringLiteral("Lunch where?"));
        // pollMessage() sets a client id only for unsent messages, so the stored copy gets the
        // same one by hand to match the row it replaces.
        stored.clientId = QStringLiteral("poll-client-1");
        history.show({stored}, true);
        QVERIFY(history.piece(poll.messageId));
        QTRY_COMPARE(history.piece(poll.messageId)->card().face(), QStringLiteral("poll"));
    }

    // The history with a poll card before and after a vote, in both themes.
    void historyWithPollLooksRight_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void historyWithPollLooksRight()
    {
        QFETCH(bool, dark);
        StandPolls::Poll &poll = storedGroupPoll(QStringLiteral("Where do we eat on Friday?"));
        poll.votes.insert(2, {poll.options.at(0).id});
        poll.votes.insert(3, {poll.options.at(0).id});
        poll.votes.insert(4, {poll.options.at(2).id});
        const qint64 messageId = poll.messageId;
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");

        PollHistory history(&_images, *_stand.api, dark, QSize(760, 560));
        Message before = message(messageId - 1, 2, QStringLiteral("Team lunch this week, vote below"));
        Message mine = message(messageId + 100, 1, QStringLiteral("Canteen it is unless someone objects"));
        // Adds an unsent poll to the picture, so the loaded card and the text-only one are seen
        // together.
        Message unsent = pollMessage(0, 1, QStringLiteral("Coffee after?"));
        unsent.sendState = SendState::Sending;
        history.show({before, pollMessage(messageId, 2, poll.question), mine, unsent}, true);
        QVERIFY(QTest::qWaitForWindowExposed(&history.shown.window));
        QTRY_COMPARE(history.piece(messageId)->card().face(), QStringLiteral("poll"));
        settled();
        // The theme is part of the name so that the two data rows write separate pictures.
        saveScreenshot(&history.shown.window, QStringLiteral("poll_history_before_vote_") + theme);

        // The viewer's vote turns 2, 0 and 1 into 2, 1 and 1 of four: 50%, 25% and 25%. The wait
        // for the mark keeps the second picture from being taken too early.
        history.clickOption(messageId, 1);
        QTRY_VERIFY(history.store->state(messageId).poll->options.at(1).isVoted);
        settled();
        saveScreenshot(&history.shown.window, QStringLiteral("poll_history_after_vote_") + theme);
    }

    // The program's history cards: the composition registers the poll and call cards, so a group
    // history shows a stored poll's card and a call's card without the chat screen knowing either.
    void programHistoryShowsPollAndCallCards_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void programHistoryShowsPollAndCallCards()
    {
        QFETCH(bool, dark);
        StandPolls::Poll &poll = storedGroupPoll(QStringLiteral("Which day for the retro?"));
        poll.votes.insert(2, {poll.options.at(1).id});
        // Holds the message's id, not the poll's; the two call messages take the next two ids.
        const qint64 pollId = poll.messageId;
        ProviderContainer container;
        // Both replacements must be in place before the read below, so that the cards are made
        // with the stand's API and not the program's own.
        _stand.sandbox.install(container);
        container.overrideWithValue(apiServiceProvider, *_stand.api);
        const HistoryCards &cards = container.read(historyCardsProvider);

        ShownHistory shown(&_images, QSize(760, 620), dark);
        HistoryBuildOptions options;
        options.currentUserId = 1;
        options.today = QDate(2026, 1, 7);
        options.isGroupChat = true;
        options.webHosts = hosts();
        // Replaces the whole media part, so it must come before the card kinds are filled in; the
        // other way round would discard them.
        options.media = cards.services();
        // Gives a function bound to this list, which then adds its card kinds to the options. It
        // has to run before the rows are built.
        cards.cardsForList(shown.list)(options.media.cardKinds);
        Message call = message(pollId + 1, 2);
        call.parts.set(CallCard::fromJson(QJsonObject{{"status", "ongoing"}, {"call_link", "https://corvessa.com/calls/join/retro"}, {"session_id", 5}}));
        Message ended = message(pollId + 2, 1);
        ended.parts.set(CallCard::fromJson(QJsonObject{{"type", "video"}, {"status", "ended"}, {"duration", 754}}));
        shown.list->setItems(buildHistoryItems({pollMessage(pollId, 2, poll.question), call, ended}, options));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));

        // The pointer belongs to a row of the list and is good here because the rows are not set
        // again.
        const auto *pollCard = dynamic_cast<const PollCardPiece *>(shown.bubble(pollId)->cardSection()->piece(0));
        QVERIFY(pollCard);
        QTRY_COMPARE(pollCard->card().face(), QStringLiteral("poll"));
        for (qint64 id : {pollId + 1, pollId + 2}) {
            QVERIFY2(shown.bubble(id)->cardSection(), qPrintable(QString::number(id)));
            QCOMPARE(shown.bubble(id)->cardSection()->count(), 1);
        }
        settled();
        saveScreenshot(&shown.window, QStringLiteral("history_poll_and_call_cards_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
};

// The moc file is included after it because the Q_OBJECT class is defined in this source file and
// not in a header.
CORVESSA_TEST(PollCardsTest)
#include "tst_poll_cards.moc"
