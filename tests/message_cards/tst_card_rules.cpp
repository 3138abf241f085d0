/*
 * Checks the rules that turn location, contact, coin and call data, plus call and poll messages,
 * into the text and flags a card shows. Most tests come in pairs: the _data slot lists JSON
 * objects with the expected result, and the slot of the same name parses each object, passes the
 * parsed value to its rule and compares the fields. The last two tests fill a Message by hand
 * instead. Nothing is shared between tests, so they need no window, no server and no order.
 */
#include "features/calls/ui/call_card_piece.h"
#include "test_registry.h"
#include "widgets/history/message_card_rules.h"

#include <QTest>

using namespace MessageCardRules;

// Test columns hold their values as QVariant, so the enum needs a metatype before call_data() can
// use it as a column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(MessageCardRules::CallDirection)

class CardRulesTest : public QObject {
    Q_OBJECT

private slots:
    void location_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("card");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("query");
        // The query is latitude, comma, longitude, with no space and no padding: 1.5 and 2 in a
        // later row give "1.5,2".
        QTest::newRow("coordinates only") << QJsonObject{{"latitude", 5.6037}, {"longitude", -0.187}} << true << "" << "" << "5.6037,-0.187";
        // An address equal to the place name is dropped, so the card does not show "Osu" on two
        // lines.
        QTest::newRow("same address once") << QJsonObject{{"latitude", 1}, {"longitude", 2}, {"place_name", "Osu"}, {"address", "Osu"}} << true
                                           << "Osu" << "" << "1,2";
        QTest::newRow("both lines") << QJsonObject{{"latitude", 1.5}, {"longitude", 2}, {"place_name", "Osu"}, {"address", "Oxford St"}} << true
                                    << "Osu" << "Oxford St" << "1.5,2";
        // Both coordinates are required; one alone gives no location at all.
        QTest::newRow("no longitude") << QJsonObject{{"latitude", 1}} << false << "" << "" << "";
        // Text is not converted to a coordinate, although a coin amount of "5" and a call duration
        // of "3600" are accepted as text further down.
        QTest::newRow("text latitude") << QJsonObject{{"latitude", "5.6"}, {"longitude", 1}} << false << "" << "" << "";
    }
    void location()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, card);
        QFETCH(QString, place);
        QFETCH(QString, address);
        QFETCH(QString, query);
        // A location the parser cannot use is left out of the message: no card.
        const Message m = Message::fromJson(QJsonObject{{"sender_id", 1}, {"location_data", data}}, StorageUrlResolver());
        const Location *location = m.parts.find<Location>();
        // Comparing presence first makes the early return below safe for the test's meaning: a
        // location that is wrongly missing has already failed here.
        QCOMPARE(location != nullptr, card);
        if (!location)
            return;
        const std::optional<LocationCard> c = locationCard(*location, QStringLiteral("https://maps.example.com/search"));
        // An absent line and an empty one both read as an empty string here, so these two
        // comparisons do not tell them apart.
        QCOMPARE(c->placeName.value_or(QString()), place);
        QCOMPARE(c->address.value_or(QString()), address);
        // Reads q by name out of the finished link, so the order of its parameters does not
        // matter.
        QCOMPARE(QUrlQuery(QUrl(c->mapUrl)).queryItemValue("q"), query);
        QCOMPARE(QUrl(c->mapUrl).host(), QStringLiteral("maps.example.com"));
    }

    void contact_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        // Only a missing name falls back to "Contact". The next row has an empty name, which is
        // kept as it is and gets "?" as its initial.
        QTest::newRow("missing name") << QJsonObject{{"phone", "0241"}} << "Contact" << "C";
        QTest::newRow("empty name") << QJsonObject{{"display_name", ""}} << "" << "?";
        // The initial is upper-cased while the name keeps its own case.
        QTest::newRow("lower case") << QJsonObject{{"display_name", "ama"}} << "ama" << "A";
    }
    void contact()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        const ContactCard c = contactCard(SharedContact::fromJson(data));
        QCOMPARE(c.name, name);
        QCOMPARE(c.initial, initial);
    }

    void coin_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("amount");
        // An invalid QVariant means that the card has no such line, which a plain QString column
        // could not tell from a line that is there but empty.
        QTest::addColumn<QVariant>("note");
        QTest::addColumn<QVariant>("party");
        // With no "amount" the number comes from "coins", here 40; with neither key, as in the
        // next row, it is 0.
        QTest::newRow("coins fallback") << QJsonObject{{"coins", 40}} << false << "Veko Transfer" << "40 Coins" << QVariant() << QVariant();
        QTest::newRow("nothing") << QJsonObject{} << false << "Veko Transfer" << "0 Coins" << QVariant() << QVariant();
        // An empty note counts as no note, so the card gets no blank line.
        QTest::newRow("gift with empty note") << QJsonObject{{"type", "gift"}, {"amount", 25}, {"note", ""}} << true << "Veko Gift" << "25 Coins"
                                              << QVariant() << QVariant();
        // An outgoing transfer looks for the recipient. With only the sender named, the party line
        // exists but is empty, unlike the rows above where nobody is named and there is no line.
        QTest::newRow("outgoing, only the sender named") << QJsonObject{{"amount", "5"}, {"sender_name", "Ama"}} << true << "Veko Transfer"
                                                         << "5 Coins" << QVariant() << QVariant(QString(""));
        QTest::newRow("incoming") << QJsonObject{{"amount", 5}, {"sender_name", "Ama"}, {"note", "lunch"}} << false << "Veko Transfer"
                                  << "5 Coins" << QVariant("lunch") << QVariant("From: Ama");
        QTest::newRow("outgoing") << QJsonObject{{"amount", 5}, {"recipient_name", "Kofi"}} << true << "Veko Transfer" << "5 Coins" << QVariant()
                                  << QVariant("To: Kofi");
    }
    void coin()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, mine);
        QFETCH(QString, title);
        QFETCH(QString, amount);
        QFETCH(QVariant, note);
        QFETCH(QVariant, party);
        const CoinCard c = coinCard(CoinTransfer::fromJson(data), mine);
        QCOMPARE(c.title, title);
        QCOMPARE(c.amount, amount);
        // Presence is compared apart from the text, because an absent value and an empty one give
        // the same string in the next comparison.
        QCOMPARE(c.note.has_value(), note.isValid());
        QCOMPARE(c.note.value_or(QString()), note.toString());
        QCOMPARE(c.partyLine.has_value(), party.isValid());
        QCOMPARE(c.partyLine.value_or(QString()), party.toString());
    }

    void call_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QVariant>("subtitle");
        QTest::addColumn<bool>("pill");
        QTest::addColumn<CallDirection>("direction");
        // With no duration to show, the subtitle falls back to the message time that call() passes
        // in.
        QTest::newRow("no status, no duration") << QJsonObject{} << false << "Voice call" << QVariant("14:05") << false << CallDirection::Incoming;
        // A call in progress is Active even when it is the user's own, and it has no subtitle, not
        // even the time.
        QTest::newRow("calling with link") << QJsonObject{{"status", "calling"}, {"call_link", "/calls/join/x"}} << true << "Voice call - Join now"
                                           << QVariant() << true << CallDirection::Active;
        // The title depends on the status alone, while the join pill also needs a link.
        QTest::newRow("calling without link") << QJsonObject{{"status", "calling"}} << false << "Voice call - Join now" << QVariant() << false
                                              << CallDirection::Active;
        // Missed wins over ongoing for the title and the direction, yet the link still brings the
        // pill and the time stays hidden.
        QTest::newRow("missed and ongoing") << QJsonObject{{"status", "ongoing"}, {"missed", true}, {"call_link", "/calls/join/x"}} << false
                                            << "Missed Voice call" << QVariant() << true << CallDirection::Missed;
        // Below one minute the duration is plain seconds, so 59 gives "59s"; the next row shows
        // the switch to minutes at 60, "1:00".
        QTest::newRow("video 59 s") << QJsonObject{{"type", "video"}, {"duration", 59}} << true << "Video call" << QVariant("59s") << false
                                    << CallDirection::Outgoing;
        QTest::newRow("60 s") << QJsonObject{{"duration", 60}} << false << "Voice call" << QVariant("1:00") << false << CallDirection::Incoming;
        // Minutes do not roll over into hours: 3600 / 60 = 60, so the text is "60:00".
        QTest::newRow("3600 s") << QJsonObject{{"duration", "3600"}} << false << "Voice call" << QVariant("60:00") << false << CallDirection::Incoming;
        QTest::newRow("0 s is none") << QJsonObject{{"duration", 0}} << false << "Voice call" << QVariant("14:05") << false << CallDirection::Incoming;
        QTest::newRow("negative is none") << QJsonObject{{"duration", -4}} << false << "Voice call" << QVariant("14:05") << false
                                          << CallDirection::Incoming;
        // The number 1 is not taken for a JSON true, so this call stays an ordinary incoming one.
        QTest::newRow("missed as a number is not missed") << QJsonObject{{"missed", 1}} << false << "Voice call" << QVariant("14:05") << false
                                                          << CallDirection::Incoming;
    }
    void call()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, mine);
        QFETCH(QString, title);
        QFETCH(QVariant, subtitle);
        QFETCH(bool, pill);
        QFETCH(CallDirection, direction);
        const MessageCardRules::CallCardContent c = callCardContent(CallCard::fromJson(data), mine, QStringLiteral("14:05"));
        QCOMPARE(c.title, title);
        QCOMPARE(c.subtitle.has_value(), subtitle.isValid());
        QCOMPARE(c.subtitle.value_or(QString()), subtitle.toString());
        QCOMPARE(c.showsJoinPill, pill);
        QCOMPARE(c.direction, direction);
    }

    void callMessageKinds()
    {
        Message m;
        m.senderId = 1;
        m.messageType = QStringLiteral("Call");
        // The two checks are not interchangeable: "Call" is a call message but not a bubble call
        // message, while "video_call" passes the bubble check.
        QVERIFY(!isBubbleCallMessage(m));
        QVERIFY(Message::isCallMessage(m));
        m.messageType = QStringLiteral("video_call");
        QVERIFY(isBubbleCallMessage(m));
    }

    void pollText()
    {
        Message m;
        m.messageType = QStringLiteral("poll");
        QCOMPARE(unsentPollText(m), QStringLiteral("Poll"));
        // 0xD800 is the first half of a surrogate pair with no second half, so it is no valid
        // character and must be dropped from the text. The check above covers an empty body, which
        // falls back to "Poll".
        m.body = QStringLiteral("Lunch?") + QChar(0xD800);
        QCOMPARE(unsentPollText(m), QStringLiteral("Lunch?"));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below for its slots
// and meta-object to exist.
CORVESSA_TEST(CardRulesTest)
#include "tst_card_rules.moc"
