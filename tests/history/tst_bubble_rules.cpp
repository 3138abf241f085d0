/*
 * Checks the rules that decide how a chat message is shown: clustering and corners, sender names,
 * delivery marks, body text, links and phone numbers, reply quotes, reference strips and date
 * labels. Most tests come in pairs: Qt Test runs the slot ending in _data first to fill a table,
 * then runs the slot of the same name once per row, where QFETCH reads the columns by name.
 * Messages are built by small helpers and then changed field by field, so a test states just what
 * matters to it. The last test changes the process time zone and sets it back at the end.
 */
#include "features/contacts/contact_display_service.h"
#include "history_fixture.h"
#include "test_registry.h"
#include "widgets/history/message_bubble_rules.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

using namespace MessageBubbleRules;

using namespace HistoryFixture;

namespace {


// Splits the microseconds between the two parts of the time: whole milliseconds go into the
// QDateTime and the rest is passed beside it. With micros = 1500 that is 1 ms and 500; with micros
// = 1 the QDateTime is unchanged and only the second part tells the two times apart.
ChatDateTime localTime(int y, int mo, int d, int h, int mi, int micros = 0)
{
    const QDateTime t(QDate(y, mo, d), QTime(h, mi));
    return ChatDateTime(t.addMSecs(micros / 1000), micros % 1000);
}

// Every message built here starts with id 1, so a test that links a reply to a quoted message has
// to use that id or set another one on both sides.
Message bubbleMessage(qint64 sender, ChatDateTime at, QString body = QStringLiteral("hi"))
{
    Message m;
    m.id = 1;
    m.senderId = sender;
    m.createdAt = at;
    m.body = std::move(body);
    return m;
}

// An image with a remote address. Tests that need a local file overwrite the url, and the quote
// tests expect this same address back as the network picture.
MessageAttachment picture()
{
    MessageAttachment a;
    a.id = 3;
    a.url = QStringLiteral("https://cdn.example/p.jpg");
    a.mimeType = QStringLiteral("image/jpeg");
    a.isImage = true;
    return a;
}

// The hosts that count as the app's own when a body is searched for special links. The rows of
// bodyText use the first one, so changing it here means changing their addresses too.
CorvessaWebHosts hosts()
{
    return {QStringLiteral("chat.corvessa.com"), QStringLiteral("app.corvessa.com")};
}

// Saved names for two people; ready or not as the test asks.
class FakeContacts final : public ContactDisplayService {
public:
    // Only isReady() reads this; resolve() answers with saved names either way. It is the caller
    // that must ask first, as the lambda in senderNamesAndColours() does.
    bool ready = true;
    [[nodiscard]] bool isReady() const override { return ready; }
    // The id is tried before the phone, so a sender with id kPeer is "Ama (saved)" even when the
    // phone belongs to Kofi. A missing phone compares unequal to the number and falls through to
    // the fallback.
    [[nodiscard]] QString resolve(const QString &fallback, qint64 userId, const std::optional<QString> &phone) const override
    {
        if (userId == kPeer)
            return QStringLiteral("Ama (saved)");
        if (phone == QStringLiteral("0241234567"))
            return QStringLiteral("Kofi (saved)");
        return fallbackName(fallback);
    }
};

} // namespace

class BubbleRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bubbleMaxWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("expected");
        QTest::newRow("65 % of a narrow list") << 400.0 << 260.0;
        // 480 / 0.65 is about 738.46, the width at which 65 % reaches the cap. Narrower lists
        // follow the percentage, as 400 × 0.65 = 260; wider ones stay at 480.
        QTest::newRow("exactly at the cap") << 480.0 / 0.65 << 480.0;
        QTest::newRow("capped at 480") << 1280.0 << 480.0;
        // From here on the widths are ones no real list has. Infinite, undefined, zero and
        // negative widths are all expected to give the full 480 rather than a bubble of no width
        // or an undefined one.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 480.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 480.0;
        QTest::newRow("zero") << 0.0 << 480.0;
        QTest::newRow("negative") << -50.0 << 480.0;
    }

    void bubbleMaxWidth()
    {
        QFETCH(double, width);
        QFETCH(double, expected);
        // The tolerance absorbs rounding, since dividing by 0.65 and multiplying again need not
        // give exactly 480. A result that is not a number also fails, because comparing it with <
        // is false.
        QVERIFY(std::abs(DesktopChatMetrics::bubbleMaxWidth(width) - expected) < 1e-9);
    }

    void clustersAndCorners_data()
    {
        QTest::addColumn<Message>("previous");
        QTest::addColumn<Message>("current");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("continuation");

        const ChatDateTime noon = localTime(2026, 1, 5, 12, 0);
        const ChatDateTime tenLater = localTime(2026, 1, 5, 12, 10);
        // One microsecond past ten minutes. It pins the limit as inclusive: exactly 10 min still
        // continues the cluster, and the smallest step beyond it does not.
        const ChatDateTime tenAndAMicro = localTime(2026, 1, 5, 12, 10, 1);
        QTest::newRow("own, 10 min apart") << bubbleMessage(kMe, noon) << bubbleMessage(kMe, tenLater) << false << true;
        QTest::newRow("own, 10 min and 1 µs apart") << bubbleMessage(kMe, noon) << bubbleMessage(kMe, tenAndAMicro) << false << false;
        // Only two minutes apart, well within the limit, but on different calendar days, so the
        // day change alone has to break the cluster.
        QTest::newRow("23:59 then 00:01") << bubbleMessage(kMe, localTime(2026, 1, 5, 23, 59)) << bubbleMessage(kMe, localTime(2026, 1, 6, 0, 1)) << false << false;
        QTest::newRow("own then peer") << bubbleMessage(kMe, noon) << bubbleMessage(kPeer, tenLater) << false << false;
        // In a one-to-one chat what matters is own or not own, so two different ids that are both
        // not kMe still continue. The next row has the same messages with the group flag set, and
        // there the ids must match.
        QTest::newRow("one-to-one peers of different ids") << bubbleMessage(kPeer, noon) << bubbleMessage(kPeer + 1, tenLater) << false << true;
        QTest::newRow("group, different senders") << bubbleMessage(kPeer, noon) << bubbleMessage(kPeer + 1, tenLater) << true << false;
        QTest::newRow("group, same sender") << bubbleMessage(kPeer, noon) << bubbleMessage(kPeer, tenLater) << true << true;
        QTest::newRow("group, own run") << bubbleMessage(kMe, noon) << bubbleMessage(kMe, tenLater) << true << true;
        // A call can be known by its card or by its message type alone. This row has the card and
        // no type, and typedCall below has the type and no card; both must stop the cluster.
        Message call = bubbleMessage(kMe, tenLater, QString());
        call.parts.set(CallCard::fromJson(QJsonObject{{"type", "voice"}}));
        QTest::newRow("a call never continues") << bubbleMessage(kMe, noon) << call << false << false;
        Message typedCall = bubbleMessage(kMe, tenLater, QString());
        typedCall.messageType = QStringLiteral("video_call");
        QTest::newRow("a typed call never continues") << bubbleMessage(kMe, noon) << typedCall << false << false;
        // Here it is the earlier message that breaks the run: sender and time would allow a
        // continuation, but a system line has no bubble to continue from.
        Message system = bubbleMessage(kMe, noon);
        system.isSystem = true;
        QTest::newRow("after a system line") << system << bubbleMessage(kMe, tenLater) << false << false;
    }

    void clustersAndCorners()
    {
        QFETCH(Message, previous);
        QFETCH(Message, current);
        QFETCH(bool, group);
        QFETCH(bool, continuation);
        // Mind the argument order: bubbleContinuation() takes the current message first, while
        // nextContinuesCluster() below takes the earlier one first. Swapping them would compare
        // the times the wrong way round.
        QCOMPARE(bubbleContinuation(current, previous, kMe, group), continuation);
        QCOMPARE(bubbleTopMargin(continuation), continuation ? 1 : 6);
        // The two functions agree except when the current message is a call. bubbleContinuation()
        // then says no, while nextContinuesCluster() looks for a call only in its first argument
        // and can say yes, as tailCornerOnTheSendersSide() checks.
        if (!Message::isCallMessage(current))
            QCOMPARE(nextContinuesCluster(previous, current, kMe, group), continuation);
        // A continuing bubble has 6 at all four corners whoever sent it. For the first bubble of a
        // cluster only the top left is compared, because the bottom corners depend on the sender's
        // side and are checked in the next test.
        const BubbleCorners corners = bubbleCorners(current.senderId == kMe, continuation, false);
        if (continuation)
            QCOMPARE(corners, (BubbleCorners{6, 6, 6, 6}));
        else
            QCOMPARE(corners.topLeft, 12.0);
    }

    void tailCornerOnTheSendersSide()
    {
        // The third argument says whether the next message continues the cluster: true gives a
        // tail corner of 6, false gives 3. For own messages the tail is the fourth value, for
        // others the third, and the opposite bottom corner stays at 14.
        QCOMPARE(bubbleCorners(true, false, true), (BubbleCorners{12, 12, 14, 6}));
        QCOMPARE(bubbleCorners(true, false, false), (BubbleCorners{12, 12, 14, 3}));
        QCOMPARE(bubbleCorners(false, false, true), (BubbleCorners{12, 12, 6, 14}));
        QCOMPARE(bubbleCorners(false, false, false), (BubbleCorners{12, 12, 3, 14}));
        // A call keeps its tail at 3 even when the next message is close and its own.
        Message call = bubbleMessage(kMe, localTime(2026, 1, 5, 12, 0), QString());
        call.parts.set(CallCard::fromJson(QJsonObject{{"type", "video"}}));
        QVERIFY(!nextContinuesCluster(call, bubbleMessage(kMe, localTime(2026, 1, 5, 12, 1)), kMe, false));
        // The message above a call still takes the short tail: that test looks only at itself.
        QVERIFY(nextContinuesCluster(bubbleMessage(kMe, localTime(2026, 1, 5, 11, 59)), call, kMe, false));
    }

    // Follows the order in which a name is looked for: the saved map, then the contacts lookup,
    // then the name sent with the message, then the phone, and last "Unknown". Each call takes
    // away the source that won before it, so the next one in line shows.
    void senderNamesAndColours()
    {
        const MessageSender sender = MessageSender::fromJson({{"name", "Ama"}, {"phone", "0241234567"}});
        FakeContacts service;
        // What the chat screen gives the history for its contacts.
        const ContactNameLookup contacts = [&service](const QString &fallback, qint64 id, const std::optional<QString> &phone) {
            return service.isReady() ? service.resolve(fallback, id, phone) : fallback;
        };
        const QHash<qint64, QString> saved{{kPeer, QStringLiteral("Ama from work")}};
        QCOMPARE(resolveSenderName(sender, kPeer, &saved, contacts), QStringLiteral("Ama from work"));
        QCOMPARE(resolveSenderName(sender, kPeer, nullptr, contacts), QStringLiteral("Ama (saved)"));
        // With id 0 the lookup cannot match kPeer, so the sender's phone decides and Kofi's saved
        // name comes back.
        QCOMPARE(resolveSenderName(sender, 0, nullptr, contacts), QStringLiteral("Kofi (saved)"));
        // The lambda holds the service by reference, so this change reaches the same lookup. It
        // now returns the fallback untouched, which is the name from the message.
        service.ready = false;
        QCOMPARE(resolveSenderName(sender, kPeer, nullptr, contacts), QStringLiteral("Ama"));
        // An empty lookup must be accepted: without contacts and without a name the phone is shown
        // as it was sent.
        QCOMPARE(resolveSenderName(MessageSender::fromJson({{"phone", "0551"}}), 3, nullptr, {}), QStringLiteral("0551"));
        QCOMPARE(resolveSenderName(std::nullopt, 3, nullptr, {}), QStringLiteral("Unknown"));

        // Without a sender the id alone picks the colour. A negative id must also land on a real
        // colour, here the same one for -13 as for 3, and id 0 has a colour of its own to fall
        // back on.
        QCOMPARE(colorForSender(std::nullopt, 3), QColor::fromRgba(0xFF00ACC1));
        QCOMPARE(colorForSender(std::nullopt, -13), QColor::fromRgba(0xFF00ACC1));
        QCOMPARE(colorForSender(std::nullopt, 0), QColor::fromRgba(0xFF1E88E5));
        // By name when the id is 0: the same name always gives the same colour.
        const MessageSender ama = MessageSender::fromJson({{"name", "Ama"}});
        QCOMPARE(colorForSender(ama, 0), colorForSender(ama, 0));
    }

    // The mark and the tooltip follow different rules, which is why each row gives both. The mark
    // weighs the status text together with the times, while the tooltip looks only at the times:
    // read first, then delivered, then created.
    void deliveryMarks_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("readAt");
        QTest::addColumn<bool>("deliveredAt");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("tooltipStart");
        QTest::newRow("queued") << "queued" << false << false << int(DeliveryMark::Clock) << "Sent at ";
        QTest::newRow("sending") << "sending" << false << false << int(DeliveryMark::Clock) << "Sent at ";
        // A failed message that has a read time keeps the Failed mark, yet its tooltip still
        // begins with "Read at ".
        QTest::newRow("failed beats read_at") << "failed" << true << false << int(DeliveryMark::Failed) << "Read at ";
        QTest::newRow("read_at") << "sent" << true << true << int(DeliveryMark::Read) << "Read at ";
        QTest::newRow("status read without read_at") << "read" << false << true << int(DeliveryMark::Read) << "Delivered at ";
        QTest::newRow("status read, nothing else") << "read" << false << false << int(DeliveryMark::Read) << "Sent at ";
        // An unknown status does not hide what the times prove: with a delivery time set, the mark
        // is Delivered.
        QTest::newRow("delivered_at, odd status") << "weird" << false << true << int(DeliveryMark::Delivered) << "Delivered at ";
        QTest::newRow("status delivered") << "delivered" << false << false << int(DeliveryMark::Delivered) << "Sent at ";
        QTest::newRow("sent") << "sent" << false << false << int(DeliveryMark::Sent) << "Sent at ";
    }

    void deliveryMarks()
    {
        QFETCH(QString, status);
        QFETCH(bool, readAt);
        QFETCH(bool, deliveredAt);
        QFETCH(int, mark);
        QFETCH(QString, tooltipStart);
        // Created at 15:04, delivered at 15:06 and read at 15:09: three different minutes, so the
        // tooltip's time shows which of the fields was used.
        Message m = bubbleMessage(kMe, localTime(2026, 1, 5, 15, 4));
        m.sendState = sendStateFromText(status);
        if (readAt)
            m.readAt = localTime(2026, 1, 5, 15, 9);
        if (deliveredAt)
            m.deliveredAt = localTime(2026, 1, 5, 15, 6);
        QCOMPARE(int(deliveryMark(m)), mark);
        const QString tooltip = statusTooltip(m);
        QVERIFY2(tooltip.startsWith(tooltipStart), qPrintable(tooltip));
        // Qt's "MMM d, h:mm AP" in the default locale.
        const ChatDateTime shown = readAt ? *m.readAt : deliveredAt ? *m.deliveredAt : m.createdAt;
        // Whatever follows the opening words must be exactly the formatted time. The start was
        // checked just above, so cutting off its length leaves only that part.
        QCOMPARE(tooltip.mid(tooltipStart.size()), QLocale().toString(shown.dateTime, QStringLiteral("MMM d, h:mm AP")));
    }

    void metaTimeShowsHourAndMinute()
    {
        // The hour is not checked, as it may be shown as 15 or 3 depending on the locale. Minute
        // 04 and second 59 cannot be confused, so finding "59" would mean that the seconds are
        // shown.
        const ChatDateTime t(QDateTime(QDate(2026, 1, 5), QTime(15, 4, 59)));
        const QString text = metaTimeText(t);
        QVERIFY2(text.contains(QLatin1String("04")) && !text.contains(QLatin1String("59")), qPrintable(text));
    }

    // Each row gives three answers: the text left after special links are handled, whether that
    // text is shown at all, and whether the time and marks fit on its last line. A hidden body
    // still has a resolved text, so the second column does not follow from the first.
    void bodyText_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("inlineMeta");
        const ChatDateTime at = localTime(2026, 1, 5, 9, 0);

        QTest::newRow("plain text") << bubbleMessage(kPeer, at, QStringLiteral("Hello")) << "Hello" << true << true;
        const QString feed = QStringLiteral("https://chat.corvessa.com/wf/ab12");
        QTest::newRow("only a world-feed link shows the link") << bubbleMessage(kPeer, at, feed) << feed << true << false;
        // The link is cut out and the blank before it trimmed, leaving "Look". With nothing but
        // the link, as in the row above, cutting it would leave an empty bubble, so the link
        // itself stays.
        QTest::newRow("world-feed link with words") << bubbleMessage(kPeer, at, QStringLiteral("Look ") + feed) << "Look" << true << false;
        QTest::newRow("only a group invite") << bubbleMessage(kPeer, at, QStringLiteral("https://chat.corvessa.com/groups/join/XyZ"))
                                             << "Shared a Corvessa group invite" << true << false;
        QTest::newRow("only a channel link") << bubbleMessage(kPeer, at, QStringLiteral("https://chat.corvessa.com/channels/12"))
                                             << "Shared a Corvessa channel" << true << false;
        // The address alone looks like a group link. The preview's entity type overrules it, so
        // the sentence names a channel.
        Message invitedChannel = bubbleMessage(kPeer, at, QStringLiteral("https://chat.corvessa.com/g/44"));
        invitedChannel.parts.add(LinkPreview{.url = QStringLiteral("https://corvessa.com/g/x"), .entityType = QStringLiteral("channel")});
        QTest::newRow("group link whose preview names a channel") << invitedChannel << "Shared a Corvessa channel" << true << false;
        // The placeholder is hidden only because a picture stands beside it. In the row without an
        // attachment the same words are all there is to see, and they are shown.
        Message photo = bubbleMessage(kPeer, at, QStringLiteral("📷 Photo"));
        photo.attachments = {picture()};
        QTest::newRow("photo placeholder beside a photo") << photo << "📷 Photo" << false << false;
        QTest::newRow("photo placeholder alone is text") << bubbleMessage(kPeer, at, QStringLiteral("📷 Photo")) << "📷 Photo" << true << true;
        // Words that merely mention a shared location must stay visible. The placeholder in the
        // next row is hidden even though that message carries no location card, so the match has
        // to be on the form of the sentence and not on the words inside it.
        QTest::newRow("an ordinary sentence about a shared location")
            << bubbleMessage(kPeer, at, QStringLiteral("I shared location with the driver already")) << "I shared location with the driver already" << true
            << true;
        QTest::newRow("placeholder sentence") << bubbleMessage(kPeer, at, QStringLiteral("📍 Shared location")) << "📍 Shared location" << false
                                              << false;
        Message location = bubbleMessage(kPeer, at, QStringLiteral("📍 Shared location: Accra Mall"));
        location.parts.set(Location::fromJson(QJsonObject{{"latitude", 5.6}, {"longitude", -0.17}}));
        QTest::newRow("a location card's own sentence") << location << "📍 Shared location: Accra Mall" << false << false;
        Message contact = bubbleMessage(kPeer, at, QStringLiteral("Shared contact"));
        contact.parts.set(SharedContact::fromJson(QJsonObject{{"name", "Kofi"}}));
        QTest::newRow("a contact card's own sentence") << contact << "Shared contact" << false << false;
        // The type alone marks a poll here; no poll data is attached. Its question is hidden as
        // body text all the same.
        Message poll = bubbleMessage(kPeer, at, QStringLiteral("Lunch?"));
        poll.messageType = QStringLiteral("poll");
        QTest::newRow("a poll's question") << poll << "Lunch?" << false << false;
        // The body is still stored and still resolves to "gone". Only the decision to show it
        // keeps deleted text off the screen.
        Message deleted = bubbleMessage(kPeer, at, QStringLiteral("gone"));
        deleted.isDeleted = true;
        QTest::newRow("deleted for everyone") << deleted << "gone" << false << false;
        Message previewed = bubbleMessage(kPeer, at, QStringLiteral("see https://news.example/a"));
        previewed.parts.add(LinkPreview{.url = QStringLiteral("https://news.example/a")});
        QTest::newRow("text with a link preview puts the meta below") << previewed << "see https://news.example/a" << true << false;
        Message reply = bubbleMessage(kPeer, at, QStringLiteral("yes"));
        reply.replyToId = 4;
        QTest::newRow("a plain reply keeps the meta inline") << reply << "yes" << true << true;
    }

    void bodyText()
    {
        QFETCH(Message, message);
        QFETCH(QString, resolved);
        QFETCH(bool, shown);
        QFETCH(bool, inlineMeta);
        // The link is parsed once and handed to both functions that need it, so they judge the
        // same match.
        const std::optional<CorvessaChatLinkMatch> link = parseFirstCorvessaSpecialLink(message.body, hosts());
        QCOMPARE(resolvedBodyText(message, link), resolved);
        // The expected text is passed on instead of the returned one. That is equivalent, because
        // a failed QCOMPARE leaves the slot and this line is reached only when the two are equal.
        QCOMPARE(shouldShowMessageBody(message, resolved), shown);
        QCOMPARE(useInlineMetaShrinkWrap(message, resolved, link), inlineMeta);
    }

    void clickableMatches_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("phones");
        QTest::newRow("www. address") << "go to www.x.org now" << QStringList{"www.x.org"} << QStringList{};
        QTest::newRow("bare domain stays text") << "see x.org" << QStringList{} << QStringList{};
        QTest::newRow("scheme address") << "https://news.site/p?q=1" << QStringList{"https://news.site/p?q=1"} << QStringList{};
        // The digits at the end would be a phone number on their own. Inside an address they
        // belong to the link and must not be reported a second time.
        QTest::newRow("number inside an address") << "https://shop.com/item/0241234567" << QStringList{"https://shop.com/item/0241234567"}
                                                  << QStringList{};
        QTest::newRow("app scheme") << "open corvessa://group/5 please" << QStringList{"corvessa://group/5"} << QStringList{};
        QTest::newRow("ten-digit number") << "call 0241234567 today" << QStringList{} << QStringList{"0241234567"};
        QTest::newRow("international number") << "+233241234567" << QStringList{} << QStringList{"+233241234567"};
        QTest::newRow("both, in order") << "0241234567 or www.x.org" << QStringList{"www.x.org"} << QStringList{"0241234567"};
    }

    void clickableMatches()
    {
        QFETCH(QString, run);
        QFETCH(QStringList, links);
        QFETCH(QStringList, phones);
        QStringList foundLinks, foundPhones;
        // Starts below 0 so that a match at the very beginning passes. Each start must then be
        // greater than the last, which rules out repeated matches and wrong order.
        qsizetype last = -1;
        for (const ClickableMatch &m : findClickableMatches(run)) {
            QVERIFY(m.start > last);
            last = m.start;
            // The end is one past the last character: a ten-digit number at the start of the run
            // has start 0 and end 10.
            QCOMPARE(run.mid(m.start, m.end - m.start), m.text);
            (m.kind == ClickableMatch::Kind::Url ? foundLinks : foundPhones).append(m.text);
        }
        // The matches are sorted by kind into two lists, so these comparisons say nothing about
        // the order between links and phones; the check on the starts covers that.
        QCOMPARE(foundLinks, links);
        QCOMPARE(foundPhones, phones);
    }

    // Numbers without a country code are taken as +233. 0241234567 loses its leading 0 and becomes
    // +233241234567, and nine bare digits get the same prefix. Longer digits that start with
    // another code only gain a plus, and blanks and dashes are dropped first.
    void normalizePhoneNumber_data()
    {
        QTest::addColumn<QString>("matched");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("leading 0") << "0241234567" << "+233241234567";
        QTest::newRow("with +233") << "+233241234567" << "+233241234567";
        QTest::newRow("with 233") << "233241234567" << "+233241234567";
        QTest::newRow("nine digits") << "241234567" << "+233241234567";
        QTest::newRow("blanks and dashes") << "024 123-4567" << "+233241234567";
        QTest::newRow("other country with +") << "+4915112345678" << "+4915112345678";
        QTest::newRow("other digits") << "4915112345678" << "+4915112345678";
    }

    void normalizePhoneNumber()
    {
        QFETCH(QString, matched);
        QFETCH(QString, normalized);
        // The namespace must be written out: inside the class the plain name finds this test slot,
        // which takes no arguments, and not the function under test.
        QCOMPARE(MessageBubbleRules::normalizePhoneNumber(matched), normalized);
    }

    void urlsOpenWithAScheme()
    {
        // An address without a scheme gets https. One that already has a scheme is kept as it is,
        // so http is not upgraded.
        QCOMPARE(urlToOpen(QStringLiteral("www.x.org")), QStringLiteral("https://www.x.org"));
        QCOMPARE(urlToOpen(QStringLiteral("http://x.org")), QStringLiteral("http://x.org"));
    }

    // Covers quotes whose original is loaded and quotes known only from the preview data. Values
    // are streamed by exact type, hence qint64(0) and not a plain 0; string literals become
    // QString by themselves.
    void replyQuotes_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QJsonObject>("replyTo");
        QTest::addColumn<qint64>("quotedSender");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accentIsGreen");
        QTest::newRow("not loaded, no preview: own") << false << false << QJsonObject{{"sender_id", kMe}} << qint64(0) << "You"
                                                     << "Original message" << true;
        // The sender id arrives as text here and as a number in the row above; both forms must be
        // understood. The name is the chat partner's from the inputs, since no message is loaded
        // to supply one.
        QTest::newRow("not loaded: peer name") << false << false << QJsonObject{{"sender_id", QString::number(kPeer)}} << qint64(0) << "Ama"
                                               << "Original message" << true;
        QTest::newRow("not loaded, no sender") << false << false << QJsonObject{} << qint64(0) << "Reply" << "Original message" << true;
        // The loaded message's body is "the quoted body", but the preview text is preferred. The
        // name does come from the loaded message: "Ama Mensah", not the "Ama" of the inputs. This
        // is the one row where the accent is not green: a loaded message from someone else.
        QTest::newRow("preview text wins") << false << true << QJsonObject{{"body_preview", "earlier"}} << kPeer << "Ama Mensah" << "earlier"
                                           << false;
        // In a group an own quote carries the user's name, "Yaw", where a one-to-one chat says
        // "You".
        QTest::newRow("group: own message by own name") << true << true << QJsonObject{} << kMe << "Yaw" << "the quoted body" << true;
        QTest::newRow("group: not loaded") << true << false << QJsonObject{{"sender_id", kPeer}} << qint64(0) << "Unknown" << "Original message"
                                           << true;
    }

    void replyQuotes()
    {
        QFETCH(bool, group);
        QFETCH(bool, found);
        QFETCH(QJsonObject, replyTo);
        QFETCH(qint64, quotedSender);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, accentIsGreen);
        Message quoted = bubbleMessage(quotedSender, localTime(2026, 1, 5, 8, 0), QStringLiteral("the quoted body"));
        quoted.id = 4;
        quoted.sender = MessageSender::fromJson(QJsonObject{{"name", quotedSender == kMe ? "Yaw" : "Ama Mensah"}});
        Message reply = bubbleMessage(kPeer, localTime(2026, 1, 5, 9, 0), QStringLiteral("yes"));
        reply.replyToId = 4;
        reply.parts.set(ReplyPreview::fromJson(replyTo));
        ReplyQuoteInputs in;
        // The quoted message is built for every row, but a row that is not found passes a null
        // pointer, and the function must then manage with the preview alone. The inputs only point
        // at the message, so it has to outlive them.
        in.quoted = found ? &quoted : nullptr;
        in.currentUserId = kMe;
        in.isGroupChat = group;
        in.peerName = QStringLiteral("Ama");
        const ReplyQuoteContent quote = replyQuoteContent(reply, in);
        QCOMPARE(quote.name, name);
        QCOMPARE(quote.text, text);
        QCOMPARE(quote.accent == QColor::fromRgba(0xFF008069), accentIsGreen);
    }

    void quotedMediaTexts()
    {
        Message quoted = bubbleMessage(kPeer, localTime(2026, 1, 5, 8, 0), QString());
        quoted.attachments = {picture()};
        ReplyQuoteInputs in;
        // The inputs keep pointing at this same object, so the changes made to it further down are
        // seen by the next call without setting the inputs again.
        in.quoted = &quoted;
        Message reply = bubbleMessage(kMe, localTime(2026, 1, 5, 9, 0));
        reply.replyToId = 1;
        QCOMPARE(replyQuoteContent(reply, in).text, QStringLiteral("📷 Photo"));
        QCOMPARE(replyQuoteContent(reply, in).thumbnail.networkUrl, std::optional<QString>(QStringLiteral("https://cdn.example/p.jpg")));
        // The picture has to go first, so that the text can come from nothing but the call card
        // set next.
        quoted.attachments = {};
        quoted.parts.set(CallCard::fromJson(QJsonObject{{"type", "video"}}));
        QCOMPARE(replyQuoteContent(reply, in).text, QStringLiteral("📞 Video call"));
        // An empty optional takes the card away again. The type "call" is then all that is left,
        // and without a kind of its own it counts as a voice call.
        quoted.parts.set(std::optional<CallCard>());
        quoted.messageType = QStringLiteral("call");
        QCOMPARE(replyQuoteContent(reply, in).text, QStringLiteral("📞 Voice call"));
    }

    void quoteThumbnails()
    {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("here.png"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file has to exist, but one byte is enough: the thumbnail step is expected to pick
        // the path without reading a picture from it.
        file.write("x");
        file.close();

        Message quoted = bubbleMessage(kPeer, localTime(2026, 1, 5, 8, 0), QString());
        MessageAttachment local = picture();
        // This path lies in the temporary folder but is never created. The quote must still report
        // a picture, so room can be kept for it, while offering neither a local nor a network
        // source.
        local.url = dir.filePath(QStringLiteral("gone.png"));
        quoted.attachments = {local};
        QuoteThumbnail thumb = quoteThumbnailFromMessage(&quoted);
        QVERIFY(thumb.hasPicture);
        QVERIFY(!thumb.localPath && !thumb.networkUrl);

        // The main path is still missing, so the compressed copy, which does exist, is used
        // instead.
        quoted.attachments.first().compressedUrl = existing;
        QCOMPARE(quoteThumbnailFromMessage(&quoted).localPath, std::optional<QString>(existing));

        // A video counts as a picture for the quote, but its address leads to a film and not to an
        // image, so it must not be offered as the network thumbnail.
        MessageAttachment video;
        video.isVideo = true;
        video.url = QStringLiteral("https://cdn.example/v.mp4");
        quoted.attachments = {video};
        thumb = quoteThumbnailFromMessage(&quoted);
        QVERIFY(thumb.hasPicture && thumb.isVideo && !thumb.networkUrl);

        MessageAttachment document;
        document.isDocument = true;
        document.mimeType = QStringLiteral("application/pdf");
        quoted.attachments = {document};
        QVERIFY(!quoteThumbnailFromMessage(&quoted).hasPicture);
        // A quote whose message is not loaded passes null, which must give an empty thumbnail.
        QVERIFY(!quoteThumbnailFromMessage(nullptr).hasPicture);
    }

    void referenceStrips()
    {
        Message m = bubbleMessage(kPeer, localTime(2026, 1, 5, 8, 0));
        // The id alone is enough for a strip: with no details about the status, the title is the
        // plain "Status" and it can still be tapped.
        m.referencedStatusId = 12;
        ReferenceStripContent strip = referencedStatusContent(m);
        QCOMPARE(strip.title, QStringLiteral("Status"));
        QVERIFY(strip.tappable);

        // The data includes a thumbnail address on purpose. Once the status has expired, the
        // picture must be held back and tapping turned off.
        m.parts.set(StatusRef::fromJson(QJsonObject{{"type", "image"}, {"expired", true}, {"thumbnail_url", "https://cdn.example/s.jpg"}}));
        strip = referencedStatusContent(m);
        QCOMPARE(strip.title, QStringLiteral("Photo"));
        QCOMPARE(strip.line, QStringLiteral("No longer available"));
        QVERIFY(strip.expired);
        QVERIFY(!strip.tappable);
        QVERIFY(!strip.pictureUrl);

        // Setting the part again replaces the expired image, so none of its state may linger in
        // the new strip. The blanks around the text are trimmed.
        m.parts.set(StatusRef::fromJson(QJsonObject{{"type", "text"}, {"text", "  good morning "}}));
        strip = referencedStatusContent(m);
        QCOMPARE(strip.title, QStringLiteral("Text status"));
        QCOMPARE(strip.line, QStringLiteral("good morning"));

        Message group = bubbleMessage(kPeer, localTime(2026, 1, 5, 8, 0));
        QVERIFY(!hasReferencedGroup(group));
        group.referencedGroupId = 3;
        group.referencedGroupMessageId = 30;
        // The group data is empty, so both texts checked below are the defaults used when nothing
        // better is known.
        group.parts.set(GroupRef::fromJson(QJsonObject{}));
        QVERIFY(hasReferencedGroup(group));
        strip = referencedGroupContent(group);
        QCOMPARE(strip.title, QStringLiteral("Group message"));
        QCOMPARE(strip.line, QStringLiteral("Tap to view in group"));
    }

    // The current day is a column and not read from the clock, so the rows hold on whatever day
    // the tests run.
    void chatDates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("label");
        QTest::newRow("today") << QDate(2026, 1, 5) << QDate(2026, 1, 5) << "Today";
        QTest::newRow("yesterday") << QDate(2026, 1, 4) << QDate(2026, 1, 5) << "Yesterday";
        QTest::newRow("two days ago") << QDate(2026, 1, 3) << QDate(2026, 1, 5) << "January 3, 2026";
        // Day and month are equal, yet this must not be "Today": the year takes part in the
        // comparison.
        QTest::newRow("same day a year earlier") << QDate(2025, 1, 5) << QDate(2026, 1, 5) << "January 5, 2025";
        QTest::newRow("across new year") << QDate(2025, 12, 31) << QDate(2026, 1, 1) << "Yesterday";
        // The days after the clocks change are 23 and 25 hours long; the day before is still
        // yesterday.
        QTest::newRow("after the spring change") << QDate(2026, 3, 29) << QDate(2026, 3, 30) << "Yesterday";
        QTest::newRow("after the autumn change") << QDate(2026, 10, 25) << QDate(2026, 10, 26) << "Yesterday";
    }

    void chatDates()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, today);
        QFETCH(QString, label);
        QCOMPARE(formatChatDate(date, today), label);
    }

    void calendarDaysAcrossAClockChange()
    {
        // In a zone with summer time, the local midnight of the day after the change minus 24
        // hours is not the midnight before it; comparing calendar days is not fooled.
        qputenv("TZ", "Europe/London");
        // Makes the C library read TZ again. The times below must be built after this, because
        // localTime() makes them in whatever zone is current.
        tzset();
        // The two times are 35 minutes apart but on either side of midnight, so a rule that looked
        // at the time between them would take them for the same day.
        const ChatDateTime lateOnChangeDay = localTime(2026, 3, 29, 23, 30);
        const ChatDateTime earlyNextDay = localTime(2026, 3, 30, 0, 5);
        QVERIFY(!sameCalendarDay(lateOnChangeDay, earlyNextDay));
        QCOMPARE(formatChatDate(lateOnChangeDay.dateTime.date(), earlyNextDay.dateTime.date()), QStringLiteral("Yesterday"));
        // The time zone belongs to the whole process, so it is cleared and read again for whatever
        // runs afterwards.
        qunsetenv("TZ");
        tzset();
    }
};

// The class is declared in a .cpp file, so the output of moc for its Q_OBJECT has to be included
// here, after the declaration.
CORVESSA_TEST(BubbleRulesTest)
#include "tst_bubble_rules.moc"
